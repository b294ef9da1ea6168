#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "server/config/traps/TrapDispatcher.h"
#include "server/runtime/Thread.h"

class CTrapLogWriter;
class CTrapProcessor;
struct CTrapServices;

// Runs the whole trap side for the start-up sequence: owns the trap
// processor, the dispatcher (which is also the trap session) and the trap-log
// writer, starts their threads, opens the trap port and runs the receive loop
// on a thread of its own.
class CTrapListener : public CThread {
public:
    CTrapListener(const std::string& logFolder, uint16_t trapPort, const CTrapQueueLimits& limits = CTrapQueueLimits());
    ~CTrapListener() override;

    // Starts the consumers, then opens the trap port and starts the receive
    // loop. False when the port cannot be opened; the consumers then run
    // until Stop.
    bool Start(CSemaphoreObject* endSemaphore);
    // Ends the consumers (queued traps and lines are discarded), then the
    // receive loop when it runs, and waits for all of them.
    void Stop() override;
    int Run() override;

    // The server's objects the processor works with; traps received before
    // wait in the queue.
    void SetServices(const CTrapServices& services);

    uint16_t GetTrapPort() const { return m_trapPort; }
    CTrapDispatcher& Dispatcher() { return *m_dispatcher; }
    CTrapLogWriter& LogWriter() { return *m_logWriter; }
    CTrapProcessor& Processor() { return *m_processor; }
    // The receive loop's bound on one wait.
    void SetWaitLimit(std::chrono::milliseconds limit);

private:
    std::unique_ptr<CTrapProcessor> m_processor;
    std::unique_ptr<CTrapDispatcher> m_dispatcher;
    std::unique_ptr<CTrapLogWriter> m_logWriter;
    CSemaphoreObject m_dispatcherEnd{0, 1};
    CSemaphoreObject m_writerEnd{0, 1};
    uint16_t m_trapPort;
    bool m_listening = false;
    bool m_consumersStarted = false;
    bool m_stopped = false;
};
