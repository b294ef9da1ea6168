#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/SnmpRequest.h"
#include "server/snmp/SnmpSession.h"
#include "server/snmp/SnmpVariable.h"

// Open sessions kept per registered unit between requests, so a request
// costs its own exchanges and no socket, key derivation or engine discovery.
// A unit's sessions are reopened when its address or preferences change and
// after an exchange that timed out or failed; ForgetUnit closes them.
class CSnmpSessionPool {
public:
    static constexpr size_t kDefaultIdleLimit = 256;
    static constexpr size_t kIdlePerUnit = 32;

    struct CUnitSlot;
    // Where the unit showed its MAC address; shared by the unit's leases, so
    // a read appends the check's cells without taking the pool's lock.
    struct CInterface {
        std::string mac;
        CSnmpVariableList cells;     // the MAC check's cells; none when the index is unknown
    };
    // A kept session and the request object its reads reuse (made on first
    // use), so a read builds no request of its own.
    struct CKept {
        std::unique_ptr<SnmpSession> session;
        std::unique_ptr<SnmpSimpleRequest> request;
    };

    // One session lent to one request; goes back to the pool when destroyed.
    class CLease {
    public:
        CLease() = default;
        CLease(CLease&&) = default;
        CLease& operator=(CLease&&) = default;
        ~CLease() { Return(); }

        SnmpSession* Session() const { return m_kept.session.get(); }
        explicit operator bool() const { return m_kept.session != nullptr; }
        // The request object kept with the session, on it; used by one
        // exchange at a time, as the session is.
        SnmpSimpleRequest& Request();
        // The MAC address last found at an ifTable index of the unit's (for a
        // unit's sessions, the unit's own key), as known when the session was
        // lent or remembered through this lease since.
        std::string RememberedMac() const;
        void RememberInterface(const std::vector<oid>& index, const std::string& macAddress);
        // The MAC check's cells at the remembered index (made once, when it was
        // remembered; valid while the lease is); null when none is.
        const CSnmpVariableList* CheckCells() const;
        void Return();

    private:
        friend class CSnmpSessionPool;
        CSnmpSessionPool* m_pool = nullptr;
        std::shared_ptr<CUnitSlot> m_slot;
        CKept m_kept;
        uint64_t m_generation = 0;
        std::shared_ptr<const CInterface> m_interface;   // as the slot knew it when lent
    };

    explicit CSnmpSessionPool(size_t idleLimit = kDefaultIdleLimit) : m_idleLimit(idleLimit) {}
    CSnmpSessionPool(const CSnmpSessionPool&) = delete;
    CSnmpSessionPool& operator=(const CSnmpSessionPool&) = delete;
    ~CSnmpSessionPool() { CloseAll(); }

    // An open session to the unit at `address` with `prefs`; the open's
    // failure code otherwise.
    CResult Lease(const std::string& macAddress, const std::string& address,
                  const CSnmpPreferences& prefs, CLease& lease);
    // The same for requests by network address alone. These are kept only
    // while they hold an idle session, so scanning many addresses leaves
    // nothing behind.
    CResult LeaseByAddress(const std::string& address, const CSnmpPreferences& prefs,
                           CLease& lease);
    // Closes the unit's sessions (those lent out when they come back) and
    // wipes what was kept of its secrets.
    void ForgetUnit(const std::string& macAddress);
    void CloseAll();

    // Open sessions of the unit, idle and lent out.
    size_t OpenSessions(const std::string& macAddress) const;
    bool Knows(const std::string& macAddress) const;

    // Everything a session is opened with; retries and time-out are set per
    // exchange and do not count.
    static bool SameSession(const CSnmpPreferences& a, const CSnmpPreferences& b);

    // Idle and lent sessions kept for requests by `address`.
    size_t OpenSessionsByAddress(const std::string& address) const;

private:
    static std::string AddressKey(const std::string& address) { return "@" + address; }
    CResult LeaseSlot(const std::string& key, bool byAddress, const std::string& address,
                      const CSnmpPreferences& prefs, CLease& lease);
    // The slot of `key`, made when missing; never one already removed.
    std::shared_ptr<CUnitSlot> FindOrAddSlot(const std::string& key, bool byAddress);
    // Drops an address slot that holds no session; the caller holds no lock.
    void DropIfUnused(const std::shared_ptr<CUnitSlot>& slot);
    // Takes what it keeps out of `kept`; closes the rest.
    void Return(const std::shared_ptr<CUnitSlot>& slot, CKept& kept, uint64_t generation);
    // Closes the oldest idle sessions past the limit; the caller holds no lock.
    void TrimIdle();

    // Lock order: m_slotsLock, then a slot's own lock; m_orderLock is taken
    // alone or before a slot's lock, never with m_slotsLock. Readers of
    // different units share no lock but the map's, held shared.
    size_t m_idleLimit;
    mutable std::shared_mutex m_slotsLock;
    std::unordered_map<std::string, std::shared_ptr<CUnitSlot>> m_slots;
    std::mutex m_orderLock;
    std::deque<std::weak_ptr<CUnitSlot>> m_idleOrder;   // oldest return first
    std::atomic<size_t> m_idle{0};
};
