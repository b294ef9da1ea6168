#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include "tests/fixtures/process/ChildProcess.h"

// The server process stopped (SIGSTOP) while this lives, resumed at Resume,
// at its end, or after a bound (`fired` then), so that a step that waits for
// it fails instead of hanging.
class CServerStopped {
public:
    explicit CServerStopped(pid_t server, std::chrono::seconds bound = std::chrono::seconds(90))
        : stopped(fwtest::SuspendProcess(server)),
          m_watchdog([this, server, bound, resumed = m_resumed.get_future()] {
              if (resumed.wait_for(bound) == std::future_status::timeout) {
                  fired = true;
              }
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
    std::atomic<bool> fired{false};

private:
    std::promise<void> m_resumed;
    std::thread m_watchdog;
    bool m_done = false;
};
