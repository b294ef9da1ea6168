#pragma once

// Delivers SIGINT and SIGTERM through a descriptor instead of a handler, so
// the stop request runs as ordinary code on an ordinary thread.
//
// Construct it before any other thread of the process exists: the signals
// are blocked in the constructing thread and in every thread it creates
// afterwards. They stay blocked after the object is gone, so a late signal
// cannot kill the process while it finishes.
namespace fw::service {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // 0, or the errno of the failed set-up.
    int Error() const { return m_error; }
    // Blocks until a stop signal arrives (returns its number) or Cancel()
    // was called (returns 0, also on every later call); -1 on failure.
    int Wait();
    // Makes Wait() return 0; callable from any thread.
    void Cancel();

private:
    int m_signalFd = -1;
    int m_cancelFd = -1;
    int m_error = 0;
};

} // namespace fw::service
