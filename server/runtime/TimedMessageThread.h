#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "server/runtime/MessageThread.h"
#include "server/runtime/Thread.h"

// Fixed-rate tick on the steady clock. A late tick does not make up for
// the ones it missed: the next one is a full period later.
class CPeriodicTimer {
public:
    void Begin(uint32_t periodMs);
    // Waits for the next tick; returns early after Interrupt.
    void WaitTick();
    void End();
    // Wakes a WaitTick in progress (and the next one); Begin clears it.
    void Interrupt();

private:
    using Clock = std::chrono::steady_clock;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::chrono::milliseconds m_period{0};
    Clock::time_point m_lastTick;
    bool m_interrupted = false;
};

// Receiver of a publisher's ticks, called on the publisher's thread.
class CTickSubscriber {
public:
    virtual ~CTickSubscriber() = default;
    virtual void OnTick() = 0;
};

// A thread that calls its subscriber's OnTick every period while its timer is
// started. It never holds its own lock while calling the subscriber.
class CTimerPublisher : public CThread {
public:
    explicit CTimerPublisher(CTickSubscriber* subscriber);
    // Quits and waits for the thread to end.
    ~CTimerPublisher() override;

    // Starts the thread; it waits for StartTimer.
    bool Start();
    void StartTimer(uint32_t periodMs);
    void StopTimer();
    // Ends the thread.
    void Quit();
    // Quits and waits until the thread has ended; after it no tick comes.
    void QuitAndWait();

    void Stop() override { Quit(); }
    int Run() override;

private:
    void RunTimer();

    CTickSubscriber* m_subscriber;
    CPeriodicTimer m_timer;
    uint32_t m_period = 0;
    int m_pendingStops = 0;
    bool m_active = false;
    bool m_quit = false;
    bool m_started = false;
    bool m_ended = false;
    CSemaphoreObject m_wake{0, 2147483647L};
    CSemaphoreObject m_end{0, 1};
    CCriticalSectionObject m_lock;
};

// A message thread that also gets a periodic tick: OnTimerTick runs on the
// thread between messages. Ticks that arrive while one is still pending are
// dropped, so a slow thread sees at most one.
class CTimedMessageThread : public CMessageThread, public CTickSubscriber {
public:
    CTimedMessageThread(long tag, uint32_t tickPeriodMs, uint16_t boundedLimit);
    ~CTimedMessageThread() override;

    void StartTick();
    void StopTick();

    // Tick sink, called on the publisher's thread.
    void OnTick() override;

protected:
    // Ends the publisher when the loop ends, before the end semaphore is
    // released, so that no tick reaches an object being destroyed.
    void MessageLoop() override;
    virtual void OnTimerTick() {}

private:
    bool m_tickRunning = false;
    bool m_tickPending = false;
    uint32_t m_tickPeriod;
    std::unique_ptr<CTimerPublisher> m_publisher;
};
