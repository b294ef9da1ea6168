#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "client/session/CollectionPollingManager.h"

// Seconds move only when the test says so; the thread's waits are visible.
class CManualClock : public IPollingClock {
public:
    int64_t NowSeconds() override
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_now;
    }
    bool WaitForWake(CWakeSignal& wake, int seconds) override
    {
        std::unique_lock<std::mutex> g(m_lock);
        const int64_t deadline = m_now + seconds;
        m_waits.push_back(seconds);
        m_changed.notify_all();
        for (;;) {
            g.unlock();
            const bool woken = wake.WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
            g.lock();
            if (woken || m_now >= deadline) {
                ++m_waitsDone;
                m_changed.notify_all();
                return woken;
            }
        }
    }
    void Pause(int milliseconds) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_pauses.push_back(milliseconds);
    }

    void Advance(int64_t seconds)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_now += seconds;
    }
    // Until the thread is in its n-th wait (from 1); that wait's seconds.
    int AwaitWait(size_t n)
    {
        std::unique_lock<std::mutex> g(m_lock);
        EXPECT_TRUE(m_changed.wait_for(g, std::chrono::seconds(60), [&] { return m_waits.size() >= n; })) << "no wait " << n;
        return m_waits.size() >= n ? m_waits[n - 1] : -1;
    }
    std::vector<int> Pauses()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_pauses;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int64_t m_now = 1000;
    std::vector<int> m_waits;
    size_t m_waitsDone = 0;
    std::vector<int> m_pauses;
};

// A document registered without handing it over: for a test whose document
// outlives the manager and which stops polling between steps.
inline std::shared_ptr<IPolledDocument> Unowned(IPolledDocument& document)
{
    return std::shared_ptr<IPolledDocument>(&document, [](IPolledDocument*) {});
}
