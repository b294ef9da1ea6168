#pragma once

#include <atomic>
#include <mutex>

// Process-wide objects. Those created on first use go through Get(); those the
// start-up sequence constructs register themselves from their constructor and
// unregister from their destructor.
template <typename T>
class CSingleton {
public:
    template <typename... Args>
    static T* Get(Args&&... args) {
        T* p = s_instance.load(std::memory_order_acquire);
        if (p) return p;
        std::lock_guard<std::mutex> lock(s_creation);
        p = s_instance.load(std::memory_order_relaxed);
        if (!p) {
            p = new T(std::forward<Args>(args)...);
            s_instance.store(p, std::memory_order_release);
        }
        return p;
    }

    static T* Instance() { return s_instance.load(std::memory_order_acquire); }
    static void Register(T* object) { s_instance.store(object, std::memory_order_release); }
    // Clears the pointer only when it still names `object`.
    static void Unregister(T* object) {
        T* expected = object;
        s_instance.compare_exchange_strong(expected, nullptr);
    }
    // Deletes an object created by Get().
    static void Destroy() {
        std::lock_guard<std::mutex> lock(s_creation);
        delete s_instance.exchange(nullptr);
    }

private:
    static inline std::atomic<T*> s_instance{nullptr};
    static inline std::mutex s_creation;
};
