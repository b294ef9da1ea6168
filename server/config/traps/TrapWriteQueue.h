#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

// Writes to units that a trap lane does not wait for, made on a thread of
// their own in the order they were asked. A write still waiting takes in a
// new one of the same value to the same unit at the same address: a storm of
// boot traps costs the unit one write at a time, and the last trap's write
// still comes after it.
class CTrapWriteQueue {
public:
    CTrapWriteQueue();
    ~CTrapWriteQueue();
    void Post(const std::string& mac, const std::string& address, const std::string& value,
              std::function<void()> write);
    // Returns once no write to the unit is waiting or under way.
    void Await(const std::string& mac);
    // Whether nothing is waiting or under way.
    bool Idle();
    // Ends the thread; writes still waiting are not made.
    void Stop();

private:
    struct CWrite {
        std::string mac;
        std::string address;
        std::string value;
        std::function<void()> write;
    };
    void Run();
    static std::string Key(const std::string& mac, const std::string& address, const std::string& value);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<CWrite> m_queue;
    // The queue's writes by what they write: a storm from a large fleet
    // posts one per trap, and each must not scan the whole queue.
    std::unordered_set<std::string> m_waiting;
    std::map<std::string, int> m_pending;  // by MAC: waiting or under way
    bool m_stop = false;
    std::thread m_thread;
};
