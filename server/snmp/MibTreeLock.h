#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>

// The SNMP library keeps one MIB tree per process. Printing values and OIDs
// reads it (shared); loading or unloading modules changes it (exclusive).
class CMibTreeLock {
public:
    static std::shared_mutex& Get();
    // Moves on with every change of the tree: what was learnt from the tree
    // at one generation holds until the next. Never 0.
    static std::atomic<uint64_t>& Generation();
};

class CMibTreeReadGuard {
public:
    CMibTreeReadGuard() : m_lock(CMibTreeLock::Get()) {}

private:
    std::shared_lock<std::shared_mutex> m_lock;
};

class CMibTreeWriteGuard {
public:
    CMibTreeWriteGuard() : m_lock(CMibTreeLock::Get()) {}
    // Still holding the lock: a reader that sees the new generation sees the
    // changed tree.
    ~CMibTreeWriteGuard() { CMibTreeLock::Generation().fetch_add(1, std::memory_order_release); }

private:
    std::unique_lock<std::shared_mutex> m_lock;
};
