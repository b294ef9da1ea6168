#pragma once

#include <shared_mutex>

// The SNMP library keeps one MIB tree per process. Printing values and OIDs
// reads it (shared); loading or unloading modules changes it (exclusive).
class CMibTreeLock {
public:
    static std::shared_mutex& Get();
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

private:
    std::unique_lock<std::shared_mutex> m_lock;
};
