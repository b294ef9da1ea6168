#pragma once

#include <QMetaObject>

#include <functional>
#include <mutex>

// Hands steps from a worker thread to a QObject on its own thread, until the
// object detaches the relay as it goes: a worker that outlives it posts to
// nobody, and the object never waits for the worker.
template <class T>
class CQueuedRelay {
public:
    explicit CQueuedRelay(T* target) : m_target(target) {}
    void Detach()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_target = nullptr;
    }
    // False when the object is gone (or detached the relay).
    bool Post(std::function<void(T&)> step)
    {
        // Under the lock the object cannot go (Detach waits); the queued call
        // is dropped with it.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_target == nullptr) return false;
        T* target = m_target;
        QMetaObject::invokeMethod(target, [target, step] { step(*target); }, Qt::QueuedConnection);
        return true;
    }

private:
    std::mutex m_lock;
    T* m_target;
};
