/*
 * Gives a message thread a periodic tick without running its work on the timer's thread. The
 * publisher thread sleeps in WaitTick and calls OnTick, which only marks a tick as pending and
 * releases the queue semaphore; the message loop then runs OnTimerTick itself. StartTick and
 * StopTick hold the queue lock while they take the publisher's lock, so the publisher must call
 * OnTick with its own lock released. When the loop ends, it ends the publisher too.
 */
#include "server/runtime/TimedMessageThread.h"

void CPeriodicTimer::Begin(uint32_t periodMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_period = std::chrono::milliseconds(periodMs);
    m_lastTick = Clock::now();
    m_interrupted = false;
}

void CPeriodicTimer::WaitTick() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const Clock::time_point due = m_lastTick + m_period;
    if (Clock::now() < due) {
        if (m_cv.wait_until(lock, due, [this] { return m_interrupted; })) return;
        // Counts from the due time, not the wake-up time, so delays do not add up. With a period
        // of 1000 ms and the last tick at 0, a wake-up at 1003 still makes the next tick due at
        // 2000.
        m_lastTick = due;
    } else {
        // Already late, so this tick comes at once and the period restarts here: a call at 2500
        // makes the next tick due at 3500.
        m_lastTick = Clock::now();
    }
}

void CPeriodicTimer::End() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_period = std::chrono::milliseconds(0);
    m_lastTick = Clock::time_point();
}

void CPeriodicTimer::Interrupt() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_interrupted = true;
    }
    m_cv.notify_all();
}

CTimerPublisher::CTimerPublisher(CTickSubscriber* subscriber) : CThread(0), m_subscriber(subscriber) {
    SetName("CTimerPublisher");
}

CTimerPublisher::~CTimerPublisher() {
    QuitAndWait();
    Join();
}

void CTimerPublisher::QuitAndWait() {
    Quit();
    // m_end is released once, when Run returns. m_ended keeps a second call, such as the
    // destructor's after the message loop's, from waiting forever.
    if (m_started && !m_ended) {
        m_end.Wait();
        m_ended = true;
    }
}

bool CTimerPublisher::Start() {
    // The small stack once asked for here is below the Linux minimum.
    m_started = CThread::Start(&m_end, 0, 0);
    return m_started;
}

void CTimerPublisher::StartTimer(uint32_t periodMs) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    if (m_active) return;
    m_active = true;
    m_period = periodMs;
    m_wake.Release();
}

void CTimerPublisher::StopTimer() {
    CLockGuard guard(&m_lock);
    guard.Lock();
    if (!m_active) return;
    // Each stop is counted against the wake-up of its start. With start, stop, start before the
    // thread wakes, the first wake-up uses up the stop and the second runs the timer.
    ++m_pendingStops;
    m_active = false;
    m_period = 0;
    m_timer.Interrupt();
}

void CTimerPublisher::Quit() {
    CLockGuard guard(&m_lock);
    guard.Lock();
    m_active = false;
    ++m_pendingStops;
    m_period = 0;
    m_quit = true;
    m_timer.Interrupt();
    // Wakes a thread that has no timer running; one inside RunTimer leaves through the pending
    // stop.
    m_wake.Release();
}

int CTimerPublisher::Run() {
    for (;;) {
        {
            CLockGuard guard(&m_lock);
            guard.Lock();
            if (m_quit) break;
        }
        m_wake.Wait();
        bool quit;
        {
            CLockGuard guard(&m_lock);
            guard.Lock();
            quit = m_quit;
        }
        if (!quit) RunTimer();
    }
    return 0;
}

void CTimerPublisher::RunTimer() {
    bool began = false;
    {
        CLockGuard guard(&m_lock);
        guard.Lock();
        if (m_pendingStops == 0) {
            // Begin clears the interrupt flag. Under m_lock and with no stop pending, it cannot
            // wipe out the interrupt of a stop.
            m_timer.Begin(m_period);
            began = true;
        }
    }
    while (began) {
        m_timer.WaitTick();
        {
            CLockGuard guard(&m_lock);
            guard.Lock();
            if (m_pendingStops > 0) {
                m_timer.End();
                break;
            }
        }
        m_subscriber->OnTick();
    }
    CLockGuard guard(&m_lock);
    guard.Lock();
    if (m_pendingStops > 0) --m_pendingStops;
}

CTimedMessageThread::CTimedMessageThread(long tag, uint32_t tickPeriodMs, uint16_t boundedLimit)
    : CMessageThread(tag, boundedLimit), m_tickPeriod(tickPeriodMs),
      m_publisher(std::make_unique<CTimerPublisher>(this)) {
    m_publisher->Start();
}

CTimedMessageThread::~CTimedMessageThread() {
    // The message loop must have ended before the publisher it uses is deleted.
    Join();
    m_publisher.reset();
}

void CTimedMessageThread::StartTick() {
    CLockGuard guard(&QueueLock());
    guard.Lock();
    if (m_tickRunning) return;
    m_tickRunning = true;
    m_publisher->StartTimer(m_tickPeriod);
}

void CTimedMessageThread::StopTick() {
    CLockGuard guard(&QueueLock());
    guard.Lock();
    if (!m_tickRunning) return;
    m_tickRunning = false;
    m_publisher->StopTimer();
}

void CTimedMessageThread::OnTick() {
    CLockGuard guard(&QueueLock());
    guard.Lock();
    if (!m_tickRunning || !AcceptingLocked() || m_tickPending) return;
    m_tickPending = true;
    // One release for each pending tick, so the loop's wait is matched by either a tick or a queue
    // entry.
    QueueSemaphore().Release();
}

void CTimedMessageThread::MessageLoop() {
    EnterLoop();
    while (!IsStopFlagSet()) {
        QueueSemaphore().Wait();
        bool tick;
        {
            CLockGuard guard(&QueueLock());
            guard.Lock();
            tick = m_tickPending;
            m_tickPending = false;
        }
        if (tick) {
            OnTimerTick();
            // The tick has used up this wake-up. Messages have their own, and the stop flag is
            // checked again before the next wait.
            continue;
        }
        CMessageQueue::SEntry entry;
        if (PopEntry(entry)) Dispatch(entry);
    }
    {
        CLockGuard guard(&QueueLock());
        guard.Lock();
        m_tickRunning = false;
        m_tickPending = false;
    }
    // Called without the queue lock: the publisher may be waiting for that lock in OnTick and
    // could not end otherwise.
    m_publisher->QuitAndWait();
    LeaveLoop();
}
