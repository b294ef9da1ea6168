/*
 * Sleeps on address notifications in its own thread and, after each one, compares a fresh IPv4
 * snapshot with the one taken in Start. The first real difference sets the restart flag, requests
 * the stop and ends the thread. Stop ends the wait from outside, leaving the flag alone.
 */
#include "server/runtime/AddressChangeWatcher.h"

#include <netinet/in.h>
#include <sys/socket.h>

CAddressChangeWatcher::CAddressChangeWatcher(std::atomic<bool>* restartFlag, StopRequest requestStop)
    : CThread(0), m_restartFlag(restartFlag), m_requestStop(std::move(requestStop)) {
    SetName("CAddressChangeWatcher");
}

CAddressChangeWatcher::~CAddressChangeWatcher() {
    // Run uses this object's members, so the thread must have ended before they are destroyed.
    Stop();
    Join();
}

bool CAddressChangeWatcher::Start(CSemaphoreObject* endSemaphore) {
    // Subscribe first: a change between the snapshot and the subscription
    // would otherwise go unseen.
    if (!m_monitor.Open(&m_error)) return false;
    if (!fw::netwatch::TakeSnapshot(AF_INET, m_reference, &m_error)) {
        m_monitor.Close();
        return false;
    }
    if (!CThread::Start(endSemaphore, 0, 0)) {
        m_error = "thread not started";
        m_monitor.Close();
        return false;
    }
    return true;
}

void CAddressChangeWatcher::Stop() {
    m_monitor.Stop();
}

int CAddressChangeWatcher::Run() {
    for (;;) {
        const auto result = m_monitor.Wait();
        if (result != fw::netwatch::AddressMonitor::WaitResult::Changed) break;
        std::vector<fw::netwatch::Address> now;
        // A failed snapshot proves nothing; keep watching.
        if (!fw::netwatch::TakeSnapshot(AF_INET, now)) continue;
        // Compared with the snapshot from Start, not the previous one: an address that is back by
        // the time of the snapshot causes no restart.
        if (AddressesDiffer(m_reference, now)) {
            // The flag goes first, so shutdown code started by the request already sees it.
            if (m_restartFlag) m_restartFlag->store(true);
            if (m_requestStop) m_requestStop();
            break;
        }
    }
    return 0;
}

bool CAddressChangeWatcher::AddressesDiffer(const std::vector<fw::netwatch::Address>& before,
                                            const std::vector<fw::netwatch::Address>& after) {
    // From {A, B}, {B, A} is no difference, {A} differs by size and {A, C} differs because C is
    // unknown.
    if (before.size() != after.size()) return true;
    for (const auto& address : after) {
        bool known = false;
        for (const auto& old : before) {
            if (old.SameAddress(address)) {
                known = true;
                break;
            }
        }
        if (!known) return true;
    }
    return false;
}
