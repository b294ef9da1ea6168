#pragma once

#include <functional>
#include <string>

// Starts, stops and queries the server's service through the platform's
// service manager (systemd, or the pid-file runner).
class CServiceController {
public:
    // Service states as the helper counts them.
    enum { kStopped = 1, kStartPending = 2, kStopPending = 3, kRunning = 4 };

    virtual ~CServiceController() = default;
    // 0 or an errno value.
    virtual int Start(const std::string& name);
    virtual int Stop(const std::string& name);
    // "Stopped", "Running", "Unable to find service" (state stopped) or
    // "<Unknown>" (state 0) when the query fails.
    virtual std::string GetStateText(const std::string& name, int& state);
};

struct CRestartTimings {
    int polls = 10;
    int pollWaitMs = 1000;
    int settleMs = 1000;
};

struct CRestartOutcome {
    int stopError = 0;   // ESRCH (not running) does not count
    int startError = 0;
    std::string finalState;
    int state = 0;
    bool Ok() const { return stopError == 0 && startError == 0 && state == CServiceController::kRunning; }
};

// Stop, wait up to `polls` times for the stopped state, settle, start; then
// the state it ended in. `sleep` waits the given milliseconds.
CRestartOutcome RestartService(CServiceController& controller, const std::string& name,
                               const CRestartTimings& timings, const std::function<void(int)>& sleep);

// The operator's text for a failed restart, with the final state.
std::string RestartFailureText(const CRestartOutcome& outcome);
