/*
 * Runs posted writes one at a time on a single thread and lets callers wait until a unit has none
 * left. m_lock guards the queue, the keys of waiting writes and the counts per MAC, but is
 * released while a write runs. The thread and the waiters share one condition variable, hence
 * notify_all.
 */
#include "server/config/traps/TrapWriteQueue.h"

CTrapWriteQueue::CTrapWriteQueue() : m_thread([this] { Run(); }) {}

CTrapWriteQueue::~CTrapWriteQueue()
{
    Stop();
}

void CTrapWriteQueue::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    // A Stop called from inside a write runs on this very thread, which cannot join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CTrapWriteQueue::Post(const std::string& mac, const std::string& address, const std::string& value,
                           std::function<void()> write)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stop || !m_waiting.insert(Key(mac, address, value)).second)
            return;
        m_queue.push_back(CWrite{mac, address, value, std::move(write)});
        ++m_pending[mac];
    }
    m_changed.notify_all();
}

std::string CTrapWriteQueue::Key(const std::string& mac, const std::string& address, const std::string& value)
{
    return mac + '\n' + address + '\n' + value;
}

void CTrapWriteQueue::Await(const std::string& mac)
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_stop || m_pending.find(mac) == m_pending.end(); });
}

bool CTrapWriteQueue::Idle()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pending.empty();
}

void CTrapWriteQueue::Run()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [&] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            break;
        CWrite next = std::move(m_queue.front());
        m_queue.pop_front();
        // Removed before the write starts, so an equal one posted meanwhile is queued, not merged.
        m_waiting.erase(Key(next.mac, next.address, next.value));
        guard.unlock();
        next.write();
        guard.lock();
        // Two writes queued for one MAC count 2, then 1; the entry goes after the second, which
        // releases Await.
        auto pending = m_pending.find(next.mac);
        if (pending != m_pending.end() && --pending->second <= 0)
            m_pending.erase(pending);
        m_changed.notify_all();
    }
    m_queue.clear();
    m_waiting.clear();
    m_pending.clear();
    m_changed.notify_all();
}
