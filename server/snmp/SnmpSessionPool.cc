/*
 * Lends open SNMP sessions to requests and takes them back for reuse, with one slot per unit or
 * per network address. LeaseSlot finds the slot and hands out an idle session that still fits the
 * preferences, or opens a new one with no pool or slot lock held. When the lease ends, Return puts
 * the session on the slot's idle list or closes it, and TrimIdle closes older idle ones past the
 * pool-wide limit. A lease keeps a plain pointer to the pool, so it must end before the pool is
 * destroyed.
 */
#include "server/snmp/SnmpSessionPool.h"

#include <cstring>

#include <openssl/crypto.h>

#include "server/snmp/MacAddress.h"
#include "server/snmp/SnmpLibrary.h"

// Everything but the key and kind is guarded by the slot's own lock; nothing
// that waits on the network runs under it.
struct CSnmpSessionPool::CUnitSlot {
    std::mutex lock;
    std::string key;
    // An address slot is dropped once it holds no session; a unit's slot stays until ForgetUnit or
    // CloseAll.
    bool byAddress = false;
    std::string address;
    CSnmpPreferences prefs;          // what the idle sessions were opened with
    bool opened = false;             // address and prefs are set
    std::vector<CKept> idle;
    // Raised before a new session is opened, so a slot whose first session is still opening does
    // not look unused.
    size_t lent = 0;
    std::shared_ptr<const CInterface> ifFound;   // null until an interface is remembered
    std::vector<u_char> engineId;
    uint64_t generation = 0;         // counts preference and address changes
    bool removed = false;            // out of the pool's map; set under both locks
};

namespace {
void Wipe(VxCore::CString& text)
{
    const std::string& bytes = text.str();
    if (!bytes.empty())
        OPENSSL_cleanse(const_cast<char*>(bytes.data()), bytes.size());
    text = VxCore::CString();
}

// The caller holds the slot's lock and also clears opened or sets removed, so the emptied
// preferences are not compared with a later request's.
void WipeSecrets(CSnmpPreferences& prefs)
{
    Wipe(prefs.community);
    Wipe(prefs.authPassword);
    Wipe(prefs.privPassword);
}

// The library keeps a user entry, with keys localised to the unit's engine,
// for every SNMPv3 session it opened; a deleted unit's are wiped and unlinked
// (not freed: an exchange still running may read them).
void ForgetEngineUsers(const std::vector<u_char>& engineId)
{
    // An empty ID would match every user entry whose engine ID has length zero.
    if (engineId.empty())
        return;
    std::lock_guard<std::mutex> lock(CSnmpLibrary::V3SessionMutex());
    // Matches are collected first because unlinking changes the list this loop walks.
    std::vector<usmUser*> gone;
    for (usmUser* user = usm_get_userList(); user != nullptr; user = user->next) {
        if (user->engineIDLen == engineId.size() &&
            std::memcmp(user->engineID, engineId.data(), engineId.size()) == 0)
            gone.push_back(user);
    }
    SnmpSession::UnlinkUsers(gone);
}
} // namespace

// A false result makes LeaseSlot close the slot's idle sessions. A new setting that is fixed when
// a session opens belongs in this comparison; one that may vary per exchange does not.
bool CSnmpSessionPool::SameSession(const CSnmpPreferences& a, const CSnmpPreferences& b)
{
    return a.version == b.version && a.port == b.port && a.community.str() == b.community.str() &&
           a.nonRepeaters == b.nonRepeaters && a.maxRepetitions == b.maxRepetitions &&
           a.securityName.str() == b.securityName.str() &&
           a.contextName.str() == b.contextName.str() && a.authProtocol == b.authProtocol &&
           a.authPassword.str() == b.authPassword.str() && a.privProtocol == b.privProtocol &&
           a.privPassword.str() == b.privPassword.str() && a.securityLevel == b.securityLevel &&
           a.unreadable == b.unreadable;
}

std::string CSnmpSessionPool::CLease::RememberedMac() const
{
    return m_interface != nullptr ? m_interface->mac : std::string();
}

void CSnmpSessionPool::CLease::RememberInterface(const std::vector<oid>& index,
                                                 const std::string& macAddress)
{
    if (m_pool == nullptr || m_slot == nullptr)
        return;
    // A new object replaces the old one instead of changing it, since other leases may be reading
    // the old one without a lock.
    auto found = std::make_shared<CInterface>();
    found->mac = macAddress;
    if (!index.empty())
        found->cells = CSnmpMacAddressReader::CheckCells(index);
    // The copy for this lease comes before the move below, which leaves found null. Leases already
    // out keep what they were lent with.
    m_interface = found;
    std::lock_guard<std::mutex> lock(m_slot->lock);
    m_slot->ifFound = std::move(found);
}

const CSnmpVariableList* CSnmpSessionPool::CLease::CheckCells() const
{
    if (m_interface == nullptr || m_interface->cells.empty())
        return nullptr;
    return &m_interface->cells;
}

SnmpSimpleRequest& CSnmpSessionPool::CLease::Request()
{
    if (m_kept.request == nullptr)
        m_kept.request = std::make_unique<SnmpSimpleRequest>(m_kept.session.get());
    return *m_kept.request;
}

void CSnmpSessionPool::CLease::Return()
{
    // The pool moves out what it keeps, so the resets below close only what it refused. Clearing
    // m_pool at the end makes a second call, such as the destructor's after an explicit Return, do
    // nothing.
    if (m_pool != nullptr)
        m_pool->Return(m_slot, m_kept, m_generation);
    m_kept.request.reset();
    m_kept.session.reset();
    m_slot.reset();
    m_interface.reset();
    m_pool = nullptr;
}

CResult CSnmpSessionPool::Lease(const std::string& macAddress, const std::string& address,
                                const CSnmpPreferences& prefs, CLease& lease)
{
    return LeaseSlot(macAddress, false, address, prefs, lease);
}

CResult CSnmpSessionPool::LeaseByAddress(const std::string& address,
                                         const CSnmpPreferences& prefs, CLease& lease)
{
    // The prefix keeps address slots apart from unit slots in the one map: host1 is stored as
    // @host1.
    return LeaseSlot(AddressKey(address), true, address, prefs, lease);
}

std::shared_ptr<CSnmpSessionPool::CUnitSlot> CSnmpSessionPool::FindOrAddSlot(const std::string& key,
                                                                             bool byAddress)
{
    {
        std::shared_lock<std::shared_mutex> reading(m_slotsLock);
        auto found = m_slots.find(key);
        if (found != m_slots.end())
            return found->second;
    }
    // A shared lock cannot be upgraded, so another thread may add the key between the two locks;
    // the null check then finds its slot. The slot returned can still be removed before the caller
    // locks it, which LeaseSlot handles by looking again.
    std::unique_lock<std::shared_mutex> writing(m_slotsLock);
    std::shared_ptr<CUnitSlot>& slot = m_slots[key];
    if (slot == nullptr) {
        slot = std::make_shared<CUnitSlot>();
        slot->key = key;
        slot->byAddress = byAddress;
    }
    return slot;
}

CResult CSnmpSessionPool::LeaseSlot(const std::string& key, bool byAddress,
                                    const std::string& address, const CSnmpPreferences& prefs,
                                    CLease& lease)
{
    // A reused lease gives back its earlier session first, which also leaves m_kept empty for the
    // null checks below.
    lease.Return();
    std::shared_ptr<CUnitSlot> slot;
    std::vector<CKept> stale;
    std::vector<u_char> engineId;
    for (;;) {
        slot = FindOrAddSlot(key, byAddress);
        std::lock_guard<std::mutex> lock(slot->lock);
        // Dropped or forgotten since it was found: the map holds another now.
        if (slot->removed)
            continue;
        if (slot->opened && (slot->address != address || !SameSession(slot->prefs, prefs))) {
            // Changed preferences or address: the kept sessions and what
            // they knew of the unit's engine go.
            m_idle -= slot->idle.size();
            stale.swap(slot->idle);
            WipeSecrets(slot->prefs);
            slot->opened = false;
            // Sessions still lent out belong to the old settings. One lent at generation 0 comes
            // back when the slot is at 1, and Return closes it instead of keeping it.
            ++slot->generation;
            // A change of preferences alone keeps the engine ID, so the next open can still skip
            // discovery.
            if (slot->address != address)
                slot->engineId.clear();
        }
        if (!slot->opened) {
            slot->address = address;
            slot->prefs = prefs;
            slot->opened = true;
        }
        // The most recently returned session is taken from the back, while TrimIdle closes from
        // the front.
        if (!slot->idle.empty()) {
            lease.m_kept = std::move(slot->idle.back());
            slot->idle.pop_back();
            --m_idle;
        }
        ++slot->lent;
        if (lease.m_kept.session == nullptr)
            engineId = slot->engineId;
        lease.m_generation = slot->generation;
        lease.m_interface = slot->ifFound;
        break;
    }
    // Closes the outdated sessions now that the slot's lock is released.
    stale.clear();
    lease.m_pool = this;
    lease.m_slot = std::move(slot);
    if (lease.m_kept.session != nullptr)
        return CResult();
    const uint64_t generation = lease.m_generation;

    auto session = std::make_unique<SnmpSession>();
    CSnmpPreferenceRules::ApplyPreferences(false, address.c_str(), prefs, *session);
    session->PrepareSession();
    if (prefs.version == 3) {
        session->PrepareV3();
        // Has to come before Open, which is where discovery would run. The ID is empty when the
        // slot has learnt none.
        session->SetKnownEngineId(engineId);
    }
    if (!session->Open()) {
        CResult failure = session->MapSessionError();
        // The lease has no session yet, so this only lowers the lent count and lets an empty
        // address slot be dropped.
        lease.Return();
        return failure;
    }
    if (prefs.version == 3) {
        std::vector<u_char> learnt = session->GetOpenSecurityEngineId();
        CUnitSlot& own = *lease.m_slot;
        // The lock was free during the open, so the slot may have been removed meanwhile; a
        // removed slot gets no engine ID.
        std::lock_guard<std::mutex> lock(own.lock);
        if (!own.removed)
            own.engineId = learnt;
    }
    lease.m_kept.session = std::move(session);
    lease.m_generation = generation;
    return CResult();
}

void CSnmpSessionPool::Return(const std::shared_ptr<CUnitSlot>& slot, CKept& kept,
                              uint64_t generation)
{
    // A lease that was moved from still has its pool pointer but no slot, and has nothing to give
    // back.
    if (slot == nullptr)
        return;
    bool isKept = false;
    bool unused = false;
    {
        std::lock_guard<std::mutex> lock(slot->lock);
        if (slot->lent > 0)
            --slot->lent;
        // The null test comes first because a failed open returns a lease without a session, and
        // HasFailed needs one.
        if (kept.session == nullptr || slot->removed || generation != slot->generation ||
            kept.session->HasFailed() || slot->idle.size() >= kIdlePerUnit) {
            // Only a hint: dropping needs the map's lock, which must be taken before the slot's,
            // so DropIfUnused checks again.
            unused = slot->byAddress && !slot->removed && slot->lent == 0 && slot->idle.empty();
        } else {
            slot->idle.push_back(std::move(kept));
            ++m_idle;
            isKept = true;
        }
    }
    // The request was built on the session's raw pointer, so it goes first. Both are already null
    // when the slot kept them.
    kept.request.reset();
    kept.session.reset();
    if (unused)
        DropIfUnused(slot);
    if (!isKept)
        return;
    {
        std::lock_guard<std::mutex> order(m_orderLock);
        // Each return adds an entry for the slot, not for a particular session, and taking a
        // session out leaves its entry behind. With a limit of 256, the 1029th entry triggers a
        // cut of the 515 oldest, leaving 514.
        m_idleOrder.push_back(slot);
        // Entries of sessions taken again meanwhile pile up: the oldest go.
        if (m_idleOrder.size() > 4 * (m_idleLimit + 1))
            m_idleOrder.erase(m_idleOrder.begin(),
                              m_idleOrder.begin() +
                                  static_cast<long>(m_idleOrder.size() - 2 * (m_idleLimit + 1)));
    }
    if (m_idle.load() > m_idleLimit)
        TrimIdle();
}

void CSnmpSessionPool::TrimIdle()
{
    // Oldest returns first; entries whose sessions were taken again meanwhile
    // are skipped. Closing has no network wait.
    std::vector<CKept> closing;
    std::vector<std::shared_ptr<CUnitSlot>> emptied;
    {
        std::lock_guard<std::mutex> order(m_orderLock);
        // The count rises before Return queues its entry, so the queue can run empty while the
        // count is still over the limit. The loop then stops, and the return that queues the entry
        // checks the limit again.
        while (m_idle.load() > m_idleLimit && !m_idleOrder.empty()) {
            std::shared_ptr<CUnitSlot> slot = m_idleOrder.front().lock();
            m_idleOrder.pop_front();
            if (slot == nullptr)
                continue;
            std::lock_guard<std::mutex> lock(slot->lock);
            if (slot->idle.empty())
                continue;
            closing.push_back(std::move(slot->idle.front()));
            slot->idle.erase(slot->idle.begin());
            --m_idle;
            // Only noted here, because DropIfUnused takes the map's lock, which must not be taken
            // while m_orderLock is held.
            if (slot->byAddress && !slot->removed && slot->lent == 0 && slot->idle.empty())
                emptied.push_back(slot);
        }
    }
    closing.clear();
    for (const std::shared_ptr<CUnitSlot>& slot : emptied)
        DropIfUnused(slot);
}

void CSnmpSessionPool::DropIfUnused(const std::shared_ptr<CUnitSlot>& slot)
{
    std::unique_lock<std::shared_mutex> writing(m_slotsLock);
    std::lock_guard<std::mutex> lock(slot->lock);
    // Another thread may have leased from the slot or removed it since the caller looked, so the
    // conditions are tested again under both locks.
    if (!slot->byAddress || slot->removed || slot->lent != 0 || !slot->idle.empty())
        return;
    auto found = m_slots.find(slot->key);
    if (found != m_slots.end() && found->second == slot)
        m_slots.erase(found);
    // A LeaseSlot call that found this slot earlier and waits for its lock sees the flag and looks
    // the key up again.
    slot->removed = true;
    WipeSecrets(slot->prefs);
}

void CSnmpSessionPool::ForgetUnit(const std::string& macAddress)
{
    std::vector<CKept> closing;
    std::vector<u_char> engineId;
    {
        std::unique_lock<std::shared_mutex> writing(m_slotsLock);
        auto found = m_slots.find(macAddress);
        if (found == m_slots.end())
            return;
        // This copy keeps the slot alive after the erase, so its lock can still be taken and
        // released.
        std::shared_ptr<CUnitSlot> slot = found->second;
        m_slots.erase(found);
        std::lock_guard<std::mutex> lock(slot->lock);
        slot->removed = true;
        m_idle -= slot->idle.size();
        closing.swap(slot->idle);
        WipeSecrets(slot->prefs);
        engineId.swap(slot->engineId);
    }
    // The idle sessions are closed before their user entries are wiped, and both happen after the
    // pool's locks are released, as ForgetEngineUsers takes the SNMPv3 session lock.
    closing.clear();
    ForgetEngineUsers(engineId);
}

void CSnmpSessionPool::CloseAll()
{
    std::vector<CKept> closing;
    {
        std::unique_lock<std::shared_mutex> writing(m_slotsLock);
        for (auto& entry : m_slots) {
            CUnitSlot& slot = *entry.second;
            std::lock_guard<std::mutex> lock(slot.lock);
            // Sessions still lent out are closed by Return, which sees this flag.
            slot.removed = true;
            m_idle -= slot.idle.size();
            for (auto& session : slot.idle)
                closing.push_back(std::move(session));
            slot.idle.clear();
            WipeSecrets(slot.prefs);
        }
        m_slots.clear();
    }
    // Taken only after the map's lock is released, as the lock order demands.
    std::lock_guard<std::mutex> order(m_orderLock);
    m_idleOrder.clear();
}

size_t CSnmpSessionPool::OpenSessions(const std::string& macAddress) const
{
    std::shared_lock<std::shared_mutex> reading(m_slotsLock);
    auto found = m_slots.find(macAddress);
    if (found == m_slots.end())
        return 0;
    std::lock_guard<std::mutex> lock(found->second->lock);
    // Leases whose session is still opening count as well: two idle and one opening give 3.
    return found->second->idle.size() + found->second->lent;
}

size_t CSnmpSessionPool::OpenSessionsByAddress(const std::string& address) const
{
    return OpenSessions(AddressKey(address));
}

bool CSnmpSessionPool::Knows(const std::string& macAddress) const
{
    std::shared_lock<std::shared_mutex> reading(m_slotsLock);
    // True even when the unit has no open session, for instance after its only open failed.
    return m_slots.count(macAddress) != 0;
}
