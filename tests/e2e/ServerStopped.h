#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include "tests/fixtures/process/ChildProcess.h"

// The server process stopped (SIGSTOP) while this lives, resumed at Resume,
// at its end, or after a bound, so that a step that waits for it fails
// instead of hanging.
class CServerStopped {
public:
    explicit CServerStopped(pid_t server)
        : stopped(fwtest::SuspendProcess(server)), m_watchdog([server, resumed = m_resumed.get_future()] {
              resumed.wait_for(std::chrono::seconds(90));
              kill(server, SIGCONT);
          })
    {
    }
    ~CServerStopped() { Resume(); }
    CServerStopped(const CServerStopped&) = delete;
    CServerStopped& operator=(const CServerStopped&) = delete;
    void Resume()
    {
        if (!m_done) {
            m_done = true;
            m_resumed.set_value();
            m_watchdog.join();
        }
    }
    const bool stopped;

private:
    std::promise<void> m_resumed;
    std::thread m_watchdog;
    bool m_done = false;
};
