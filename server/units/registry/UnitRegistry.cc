/*
 * Keeps the fleet's units in memory as packed entries, found through an index by MAC and another
 * by IP address, and carries their changes to the unit-collection store. m_lock guards the entries
 * and m_index, m_addressLock the address lists and m_behindLock the write-behind queue; where they
 * nest, m_lock is taken first. A store call for a unit runs with m_lock released and its MAC in
 * m_rowWrites, so a second writer of that row waits while other units go on. An entry's rowMatches
 * says whether its database row is known to hold the same values. Rows are written within the call
 * or queued for the writer thread.
 */
#include "server/units/registry/UnitRegistry.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>

#include "server/config/ConfigProcessor.h"
#include "server/db/AppDataStore.h"
#include "server/db/CachedTable.h"
#include "server/db/GroupStore.h"
#include "server/db/Odbc.h"
#include "server/db/RecordSet.h"
#include "server/db/UnitCollectionStore.h"
#include "server/runtime/Singleton.h"

namespace {
// Runs a database-writing step, turning its exceptions into result codes.
template <class Fn>
CResult Guarded(Fn fn)
{
    // Other exceptions pass through; StoreReleased catches those to clean up before it throws them
    // on.
    try {
        return fn();
    } catch (const CDBException&) {
        return CUnitRegistry::kDatabaseError;
    } catch (const std::bad_alloc&) {
        return CUnitRegistry::kMemoryError;
    }
}

} // namespace

CUnitRegistry::CUnitRegistry()
{
    CSingleton<CUnitRegistry>::Register(this);
}

CUnitRegistry::~CUnitRegistry()
{
    // A write under way is waited for: its statement has a bound of its own.
    StopWritingBehind(std::chrono::seconds(10));
    // Comes after the writer thread is joined: that thread works on this object's members, and a
    // std::thread destroyed while still joinable ends the process.
    CSingleton<CUnitRegistry>::Unregister(this);
}

CUnitRegistry* CUnitRegistry::Instance()
{
    return CSingleton<CUnitRegistry>::Instance();
}

// Copies what the database keeps of an entry. statusDetail and updateTime have no part in it, so a
// change to them alone needs no write.
CUnitCollectionRecord CUnitRegistry::ToUnitCollectionRecord(const CUnitEntry& entry)
{
    CUnitCollectionRecord row;
    row.m_UNIT_MAC_ADDRESS = entry.macAddress;
    row.m_DISPLAY_NAME = entry.displayName;
    row.m_UNIT_ID = entry.unitTypeId;
    row.m_IP_ADDRESS = entry.ipAddress;
    row.m_IS_ONLINE = entry.online ? 1 : 0;
    row.m_SNMP_PREF_ID = entry.snmpPrefId;
    row.m_CONFIG_STATUS = entry.configStatus;
    row.m_SNMP_SYS_NAME = entry.sysName;
    row.m_SNMP_SYS_CONTACT = entry.sysContact;
    row.m_SNMP_SYS_LOCATION = entry.sysLocation;
    row.m_SNMP_SYS_DESCRIPTION = entry.sysDescr;
    row.m_SNMP_SYS_UPTIME = entry.sysUpTime;
    row.m_SNMP_SYS_OBJECTID = entry.sysObjectId;
    row.m_SOFTWARE_VERSION = entry.softwareVersion;
    row.m_HARDWARE_VERSION = entry.hardwareVersion;
    return row;
}

CSnmpPreferences CUnitRegistry::ToPreferences(const CSnmpPrefRecord& row)
{
    CSnmpPreferences prefs;
    prefs.version = row.m_SNMP_VERSION;
    prefs.timeout = row.m_TIMEOUT;
    prefs.retries = row.m_RETRIES;
    // The cast keeps the low 16 bits, so a column value comes through unchanged only from 0 to
    // 65535.
    prefs.port = static_cast<uint16_t>(row.m_REMOTE_PORT);
    prefs.community = VxCore::CString(std::string_view(row.m_COMMUNITY_NAME));
    prefs.nonRepeaters = row.m_NON_REPETEARS;
    prefs.maxRepetitions = row.m_MAX_REPETITION;
    prefs.securityName = VxCore::CString(std::string_view(row.m_SECURITY_NAME));
    prefs.contextName = VxCore::CString(std::string_view(row.m_CONTEXT_NAME));
    prefs.authProtocol = row.m_AUTH_PROTOCOL;
    prefs.authPassword = VxCore::CString(std::string_view(row.m_AUTH_PASSWORD));
    prefs.privProtocol = row.m_PRIV_PROTOCOL;
    prefs.privPassword = VxCore::CString(std::string_view(row.m_PRIV_PASSWORD));
    prefs.securityLevel = row.m_SECURITY_LEVEL;
    prefs.unreadable = row.m_unreadable;
    return prefs;
}

int32_t CUnitRegistry::Now() const
{
    // Whole seconds: SetUnitState compares these stamps for equality, so two calls within one
    // second look the same to it.
    return static_cast<int32_t>(std::time(nullptr));
}

CResult CUnitRegistry::DeleteUnitConfigFile(const std::string& macAddress)
{
    // Waited for under the registry's lock: the processor never calls back.
    CConfigProcessor* processor = CConfigProcessor::GetInstance();
    // Without a processor the call succeeds, so that DeleteUnit can still finish.
    if (processor == nullptr)
        return CResult();
    return processor->DeleteUnitConfigFile(macAddress);
}

namespace {
// The entry's texts in the order they are packed.
template <class Entry, class Fn>
void ForEachText(Entry& entry, Fn fn)
{
    // A text's place here is its index in CStoredUnit::ends: the MAC comes first, as Mac() and
    // Text(0) expect, and the IP address second, as View(kAddressText) expects. FromRow lists the
    // row's columns in the same order by hand, so a text added or moved here must be added or
    // moved there too.
    fn(entry.macAddress);
    fn(entry.ipAddress);
    fn(entry.displayName);
    fn(entry.sysName);
    fn(entry.sysLocation);
    fn(entry.sysDescr);
    fn(entry.sysContact);
    fn(entry.sysUpTime);
    fn(entry.sysObjectId);
    fn(entry.softwareVersion);
    fn(entry.hardwareVersion);
}
} // namespace

CUnitRegistry::CStoredUnit CUnitRegistry::CStoredUnit::PackTexts(const TextList& texts)
{
    CStoredUnit stored;
    size_t total = 0;
    for (const std::string* text : texts)
        total += text->size();
    // Reserved for the sum of all lengths, so the appends below do not allocate again.
    stored.texts.reserve(total);
    size_t i = 0;
    for (const std::string* text : texts) {
        stored.texts += *text;
        stored.ends[i++] = static_cast<uint32_t>(stored.texts.size());
    }
    return stored;
}

// rowMatches is not set here, because an entry alone does not tell what its row holds; CopyIn and
// ChangeStored set it once the packed entry is in place.
CUnitRegistry::CStoredUnit CUnitRegistry::CStoredUnit::Pack(const CUnitEntry& entry)
{
    TextList texts;
    size_t i = 0;
    ForEachText(entry, [&](const std::string& text) { texts[i++] = &text; });
    CStoredUnit stored = PackTexts(texts);
    stored.unitTypeId = entry.unitTypeId;
    stored.snmpPrefId = entry.snmpPrefId;
    stored.configStatus = entry.configStatus;
    stored.statusDetail = entry.statusDetail;
    stored.updateTime = entry.updateTime;
    stored.online = entry.online;
    return stored;
}

CUnitRegistry::CStoredUnit CUnitRegistry::CStoredUnit::FromRow(const CUnitCollectionRecord& row)
{
    // The texts in ForEachText's order; state detail and update time start
    // at 0 (never stored).
    CStoredUnit stored = PackTexts({&row.m_UNIT_MAC_ADDRESS, &row.m_IP_ADDRESS, &row.m_DISPLAY_NAME,
                                    &row.m_SNMP_SYS_NAME, &row.m_SNMP_SYS_LOCATION, &row.m_SNMP_SYS_DESCRIPTION,
                                    &row.m_SNMP_SYS_CONTACT, &row.m_SNMP_SYS_UPTIME, &row.m_SNMP_SYS_OBJECTID,
                                    &row.m_SOFTWARE_VERSION, &row.m_HARDWARE_VERSION});
    stored.unitTypeId = row.m_UNIT_ID;
    stored.snmpPrefId = row.m_SNMP_PREF_ID;
    stored.configStatus = row.m_CONFIG_STATUS;
    stored.statusDetail = 0;
    stored.updateTime = 0;
    stored.online = row.m_IS_ONLINE == 1;
    // An IS_ONLINE of 2 loads as offline and would go back as 0. Turning the entry into a row
    // again shows this: rowMatches is then false, and the next save writes the row even if the
    // caller changed nothing.
    const CUnitCollectionRecord again = ToUnitCollectionRecord(stored.Unpack());
    stored.rowMatches = again.m_IS_ONLINE == row.m_IS_ONLINE;
    return stored;
}

bool CUnitRegistry::SameRow(const CUnitEntry& a, const CUnitEntry& b)
{
    // Compared in row form. After a write made with the lock released, this tells whether the
    // entry in memory still gives the row that was written.
    return SameStoredRow(ToUnitCollectionRecord(a), ToUnitCollectionRecord(b));
}

// A view into this entry's own texts: it is good only while the entry stays in place unchanged, so
// it must not be kept after the lock is let go.
std::string_view CUnitRegistry::CStoredUnit::Mac() const
{
    return std::string_view(texts).substr(0, ends[0]);
}

std::string_view CUnitRegistry::CStoredUnit::View(size_t i) const
{
    // Each text begins where the one before it ends: with the ends 12, 20 and 23, text 1 starts at
    // 12 and has 20 - 12 = 8 characters.
    const uint32_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(texts).substr(begin, ends[i] - begin);
}

std::string CUnitRegistry::CStoredUnit::Text(size_t i) const
{
    return std::string(View(i));
}

// rowMatches does not travel into the copy, so whoever packs the copy again has to settle that
// flag anew.
CUnitEntry CUnitRegistry::CStoredUnit::Unpack() const
{
    CUnitEntry entry;
    size_t i = 0;
    ForEachText(entry, [&](std::string& text) {
        text = Text(i);
        ++i;
    });
    entry.unitTypeId = unitTypeId;
    entry.snmpPrefId = snmpPrefId;
    entry.configStatus = configStatus;
    entry.statusDetail = statusDetail;
    entry.updateTime = updateTime;
    entry.online = online;
    return entry;
}

// Builds the list and both indexes without a lock and swaps them in at the end, so readers are not
// held up while the database is read. An exception before the swap leaves the present contents as
// they are; without a store the registry ends up empty.
void CUnitRegistry::Load()
{
    CUnitCollectionStore* store = CUnitCollectionStore::Instance();
    std::vector<CStoredUnit> units;
    std::unordered_map<std::string, size_t, CTextKeyHash> index;
    if (store != nullptr) {
        // Packed as they are read: a large fleet's rows are never all held
        // in their wide form.
        // Sized once: growing would move every packed entry again.
        const size_t count = store->CountUnits();
        units.reserve(count);
        // Indexed as they are read too, while the store fetches the next rows.
        index.reserve(count);
        // One look-up per unit type instead of one per row: later rows of a type reuse the first
        // answer.
        std::unordered_map<int32_t, bool> typeKnown;
        store->ForEachUnit([&](const CUnitCollectionRecord& row) {
            auto known = typeKnown.find(row.m_UNIT_ID);
            if (known == typeKnown.end())
                known = typeKnown.emplace(row.m_UNIT_ID, UnitTypeKnown(row.m_UNIT_ID)).first;
            // A unit of a type the server does not manage stays in the database.
            if (!known->second)
                return;
            units.push_back(CStoredUnit::FromRow(row));
            // A MAC read twice keeps its first entry, as IndexFrom does.
            index.emplace(std::string(units.back().Mac()), units.size() - 1);
        });
    }
    // Registry order is ascending MAC address, byte-wise, whatever order the
    // database's collation gave.
    auto byMac = [](const CStoredUnit& a, const CStoredUnit& b) { return a.Mac() < b.Mac(); };
    const bool inOrder = std::is_sorted(units.begin(), units.end(), byMac);
    if (!inOrder) {
        // Stable, so that of two rows with the same MAC the one read first stays first and is the
        // one IndexFrom picks.
        std::stable_sort(units.begin(), units.end(), byMac);
        // The positions moved: indexed again below.
        index.clear();
    }
    // Units of unmanaged types leave room behind.
    if (units.capacity() - units.size() > units.size() / 8)
        units.shrink_to_fit();
    std::unordered_map<std::string, std::vector<std::string>, CTextKeyHash> byAddress;
    // In MAC order already: each address's list is built sorted.
    for (const CStoredUnit& stored : units) {
        // Units without an address gather under the empty key. The address queries turn an empty
        // address away before they search, so these units are never reported as sharing one.
        std::vector<std::string>& macs = byAddress[std::string(stored.View(kAddressText))];
        // Equal MACs stand next to each other in sorted order, so comparing with the last one
        // added is enough to keep the list free of duplicates.
        if (macs.empty() || macs.back() != stored.Mac())
            macs.emplace_back(stored.Mac());
    }
    std::unique_lock<std::shared_mutex> guard(m_lock);
    // The old contents move into the locals. Those were declared before guard and so are destroyed
    // after it, which frees a large old list with the lock already released.
    m_units.swap(units);
    m_index.swap(index);
    {
        // Taken inside m_lock, as in IndexAddress and UnindexAddress when they are called under
        // it; the opposite order elsewhere could deadlock.
        std::unique_lock<std::shared_mutex> addresses(m_addressLock);
        m_byAddress.swap(byAddress);
    }
    // The index was cleared before the swap when the rows had to be sorted, so it is filled here,
    // before the lock lets any reader look a unit up.
    if (!inOrder)
        IndexFrom(0);
}

void CUnitRegistry::IndexAddress(std::string_view address, std::string_view mac)
{
    std::unique_lock<std::shared_mutex> addresses(m_addressLock);
    std::vector<std::string>& macs = m_byAddress[std::string(address)];
    // Inserting at the lower bound keeps the list sorted and free of duplicates; the binary search
    // in IsUnitAtAddress depends on that order.
    auto at = std::lower_bound(macs.begin(), macs.end(), mac);
    if (at == macs.end() || *at != mac)
        macs.emplace(at, mac);
}

void CUnitRegistry::UnindexAddress(std::string_view address, std::string_view mac)
{
    std::unique_lock<std::shared_mutex> addresses(m_addressLock);
    auto found = m_byAddress.find(std::string(address));
    if (found == m_byAddress.end())
        return;
    std::vector<std::string>& macs = found->second;
    auto at = std::lower_bound(macs.begin(), macs.end(), mac);
    if (at != macs.end() && *at == mac)
        macs.erase(at);
    // An emptied list must go: HasUnitsAtAddress takes the mere presence of the key for a unit at
    // that address.
    if (macs.empty())
        m_byAddress.erase(found);
}

// Replaces an entry and keeps the address lists in step; the caller holds m_lock exclusively. When
// address and MAC are unchanged, m_addressLock is not taken, so an ordinary update holds up no
// address query.
void CUnitRegistry::Place(size_t index, CStoredUnit packed)
{
    CStoredUnit& slot = m_units[index];
    if (slot.View(kAddressText) != packed.View(kAddressText) || slot.Mac() != packed.Mac()) {
        // Both calls come before the move below, since the views still point into the texts of
        // slot and packed.
        UnindexAddress(slot.View(kAddressText), slot.Mac());
        IndexAddress(packed.View(kAddressText), packed.Mac());
    }
    slot = std::move(packed);
}

void CUnitRegistry::IndexFrom(size_t first)
{
    // A MAC loaded twice keeps its first entry, as a scan in order would find.
    for (size_t i = first; i < m_units.size(); ++i) {
        // After a deletion the later entries still carry their old, higher positions. With A, B, C
        // and D at 0 to 3 and B erased, IndexFrom(1) finds C noted at 2 and D at 3 and lowers them
        // to 1 and 2. A MAC whose noted position lies before first is left alone, since its
        // earlier entry did not move.
        auto placed = m_index.emplace(m_units[i].Text(0), i);
        if (!placed.second && placed.first->second >= first)
            placed.first->second = std::min(placed.first->second, i);
    }
}

// Gives -1 for a MAC that is not registered. The caller holds m_lock, and the position is good
// only as long as it does: a deletion moves later entries down, so methods that let the lock go
// look the unit up again.
int CUnitRegistry::FindUnitIndex(const std::string& macAddress) const
{
    auto found = m_index.find(macAddress);
    return found == m_index.end() ? -1 : static_cast<int>(found->second);
}

// Null when the MAC is not registered. The pointer goes stale once the lock is let go, because a
// unit added or deleted meanwhile can move the entries.
CUnitRegistry::CStoredUnit* CUnitRegistry::FindStored(const std::string& macAddress)
{
    int index = FindUnitIndex(macAddress);
    return index < 0 ? nullptr : &m_units[static_cast<size_t>(index)];
}

void CUnitRegistry::SetRemovalListener(ISnmpUnitRemovalListener* listener)
{
    // Only the pointer is kept, so the listener has to stay alive until another one or null is set
    // here.
    m_removalListener.store(listener);
}

// Fills identity, which may be null, only when the type is found. A missing application store or
// table counts as an unknown type: Load then takes in no unit and SaveUnit refuses each one.
bool CUnitRegistry::UnitTypeKnown(int32_t unitTypeId, CUnitIdentityRecord* identity) const
{
    CAppDataStore* appData = CAppDataStore::Instance();
    CUnitIdentityTable* table = appData != nullptr ? appData->GetUnitIdentityTable() : nullptr;
    CUnitIdentityRecord row;
    if (table == nullptr || !table->Find(unitTypeId, row))
        return false;
    if (identity != nullptr)
        *identity = row;
    return true;
}

// Goes from the type to its identity row, and by that row's SNMP_PREF_ID to the default
// preferences. Each step has its own failure code, and prefs is written only when both succeed.
CResult CUnitRegistry::TypePreferences(int32_t unitTypeId, CSnmpPreferences& prefs) const
{
    CUnitIdentityRecord identity;
    if (!UnitTypeKnown(unitTypeId, &identity))
        return kUnitTypeNotFound;
    CAppDataStore* appData = CAppDataStore::Instance();
    CSnmpPrefTable* defaults = appData != nullptr ? appData->GetSnmpPrefDefaultTable() : nullptr;
    CSnmpPrefRecord row;
    if (defaults == nullptr || !defaults->Find(identity.m_SNMP_PREF_ID, row))
        return kDefaultPrefNotFound;
    prefs = ToPreferences(row);
    return CResult();
}

// Hands out a pointer instead of a copy, for callers that need only a few fields; stored is left
// alone when the MAC is not registered.
CResult CUnitRegistry::StoredUnit(const std::string& macAddress, const CStoredUnit*& stored) const
{
    const int index = FindUnitIndex(macAddress);
    if (index < 0)
        return kUnitNotFound;
    if (static_cast<size_t>(index) >= m_units.size())
        return kBadIndex;
    stored = &m_units[static_cast<size_t>(index)];
    return CResult();
}

CResult CUnitRegistry::CopyOut(const std::string& macAddress, CUnitEntry& entry) const
{
    const CStoredUnit* stored = nullptr;
    CResult result = StoredUnit(macAddress, stored);
    if (result.IsSuccess())
        entry = stored->Unpack();
    return result;
}

// Takes just two of the packed texts. assign writes into the caller's strings, so a record used
// again for the next unit can reuse their memory.
void CUnitRegistry::CopySnmpRecord(const CStoredUnit& stored, CSnmpUnitRecord& unit)
{
    unit.macAddress.assign(stored.Mac());
    unit.ipAddress.assign(stored.View(kAddressText));
    unit.unitTypeId = stored.unitTypeId;
    unit.configStatus = stored.configStatus;
    unit.statusDetail = stored.statusDetail;
}

CResult CUnitRegistry::CopyIn(const std::string& macAddress, const CUnitEntry& entry, bool rowMatches)
{
    int index = FindUnitIndex(macAddress);
    if (index < 0 || static_cast<size_t>(index) >= m_units.size())
        return kBadIndex;
    Place(static_cast<size_t>(index), CStoredUnit::Pack(entry));
    // Set after Place, which overwrites the slot's flag together with the rest of the entry.
    m_units[static_cast<size_t>(index)].rowMatches = rowMatches;
    return CResult();
}

CResult CUnitRegistry::UnitPreferences(const std::string& macAddress, CUnitEntry& entry,
                                       CSnmpPreferences& prefs) const
{
    // entry is filled here even if finding the preferences then fails.
    CResult result = CopyOut(macAddress, entry);
    if (result.IsFailure())
        return result;
    return PreferencesOf(entry.snmpPrefId, entry.unitTypeId, prefs);
}

CResult CUnitRegistry::PreferencesOf(int32_t snmpPrefId, int32_t unitTypeId, CSnmpPreferences& prefs) const
{
    // The entry's SNMP_PREF_ID is the unit row's: the store's preference
    // table answers without a look-up of the row.
    CUnitCollectionStore* store = CUnitCollectionStore::Instance();
    CSnmpPrefRecord own;
    if (store != nullptr && store->FindSnmpPref(snmpPrefId, own)) {
        prefs = ToPreferences(own);
        return CResult();
    }
    // The unit has no preference row of its own, so the defaults of its type apply.
    return TypePreferences(unitTypeId, prefs);
}

// Runs with m_lock let go, so it works on the entry it was handed and touches nothing the registry
// guards. why is filled only from a database exception; after other failures it stays as the
// caller passed it.
CResult CUnitRegistry::WriteRow(const CUnitEntry& entry, std::string* why)
{
    try {
        CUnitCollectionStore* store = CUnitCollectionStore::Instance();
        if (store == nullptr)
            return kDatabaseError;
        CUnitCollectionRecord row = ToUnitCollectionRecord(entry);
        return store->UpdateUnit(row, false);
    } catch (const CDBException& e) {
        if (why != nullptr)
            *why = e.what();
        return kDatabaseError;
    } catch (const std::bad_alloc&) {
        return kMemoryError;
    }
}

void CUnitRegistry::AwaitRowWrite(std::unique_lock<std::shared_mutex>& guard, const std::string& macAddress)
{
    // The wait lets m_lock go and takes it again, so whatever was read from the registry before
    // may be outdated. Callers therefore wait first and look the unit up afterwards.
    m_rowWritten.wait(guard, [&] { return m_rowWrites.count(macAddress) == 0; });
}

// Runs fn with m_lock let go and returns with it held again, after success, failure and exception
// alike. The caller must hold the lock and have been through AwaitRowWrite, so that two writes of
// one row never overlap.
template <class Fn>
CResult CUnitRegistry::StoreReleased(std::unique_lock<std::shared_mutex>& guard, const std::string& macAddress, Fn fn)
{
    // Entered while the lock is still held: no other writer can get between the check in
    // AwaitRowWrite and this mark.
    m_rowWrites.insert(macAddress);
    guard.unlock();
    auto done = [&] {
        guard.lock();
        m_rowWrites.erase(macAddress);
        // All are woken, since the waiters may be waiting for different MACs and each checks its
        // own.
        m_rowWritten.notify_all();
    };
    CResult result;
    try {
        result = Guarded(fn);
    } catch (...) {
        // Without this the MAC would stay in m_rowWrites, and later writers of the unit would wait
        // for ever.
        done();
        throw;
    }
    done();
    return result;
}

// preferences is read back as well: after a success the callers take m_SNMP_PREF_ID from it for
// the unit's entry.
CResult CUnitRegistry::StorePrefsReleased(std::unique_lock<std::shared_mutex>& guard, const std::string& macAddress,
                                          CSnmpPrefRecord& preferences)
{
    return StoreReleased(guard, macAddress, [&]() -> CResult {
        CUnitCollectionStore* store = CUnitCollectionStore::Instance();
        if (store == nullptr)
            return kDatabaseError;
        return store->SetUnitSnmpPref(macAddress, preferences);
    });
}

CResult CUnitRegistry::WriteRowReleased(std::unique_lock<std::shared_mutex>& guard, const std::string& macAddress,
                                        const CUnitEntry& entry, std::string* why)
{
    // Whatever a failed write left in the database, the row is written
    // again next time.
    const auto unknownRow = [&] {
        if (CStoredUnit* stored = FindStored(macAddress))
            stored->rowMatches = false;
    };
    CResult result;
    try {
        result = StoreReleased(guard, macAddress, [&] { return WriteRow(entry, why); });
    } catch (...) {
        // StoreReleased has locked the registry again before it throws, so the entry may be
        // touched here.
        unknownRow();
        throw;
    }
    if (result.IsFailure())
        unknownRow();
    // Success leaves rowMatches to the caller: the entry in memory may have changed while the row
    // was being written, and only the caller compares the two.
    return result;
}

// Writes the row first and changes memory only after a success, so a failed write leaves the
// values in memory as they were. The caller has waited for any write of this row under way.
CResult CUnitRegistry::WriteAndTakeIn(std::unique_lock<std::shared_mutex>& guard, const std::string& macAddress,
                                      CUnitEntry& entry)
{
    const CStoredUnit* current = FindStored(macAddress);
    if (current == nullptr)
        return kBadIndex;
    // Copied, because current may be stale after the write has let the lock go.
    const std::string before = current->Text(kAddressText);
    CResult result = WriteRowReleased(guard, macAddress, entry);
    if (result.IsFailure())
        return result;
    entry.updateTime = Now();
    // The entry just written replaces the one in memory as a whole, so row and entry agree and
    // rowMatches can be true.
    result = CopyIn(macAddress, entry, true);
    if (result.IsSuccess())
        LogAddressChange(macAddress, before, entry.ipAddress);
    return result;
}

// Runs change twice: on a copy, which is written to the database with the lock let go, and after a
// success on the entry as it then stands. change must therefore have the same effect both times
// and must not count on being called once.
template <class Change>
CResult CUnitRegistry::ChangeStored(const std::string& macAddress, Change change)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    AwaitRowWrite(guard, macAddress);
    CUnitEntry copy;
    CResult result = CopyOut(macAddress, copy);
    if (result.IsFailure())
        return result;
    change(copy);
    result = WriteRowReleased(guard, macAddress, copy);
    if (result.IsFailure())
        return result;
    // Changed again on the entry as it is now: the in-memory state set
    // while the row was written stays.
    const int index = FindUnitIndex(macAddress);
    if (index < 0)
        return kBadIndex;
    CUnitEntry current = m_units[static_cast<size_t>(index)].Unpack();
    change(current);
    Place(static_cast<size_t>(index), CStoredUnit::Pack(current));
    // If SetUnitState turned the unit offline during the write, current says offline and the
    // written copy online: the row does not match, and the next save writes it again.
    m_units[static_cast<size_t>(index)].rowMatches = SameRow(current, copy);
    return CResult();
}

// Units come in the order they are held: by MAC as loaded, with those added since at the end.
void CUnitRegistry::GetUnits(CUnitEntryVector& units)
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    // Filled apart and swapped in last, so that units keeps its former contents if memory runs out
    // on the way.
    CUnitEntryVector copy;
    copy.reserve(m_units.size());
    for (const CStoredUnit& stored : m_units)
        copy.push_back(stored.Unpack());
    units.swap(copy);
}

CResult CUnitRegistry::GetUnit(const std::string& macAddress, CUnitEntry& entry)
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return CopyOut(macAddress, entry);
}

std::vector<std::string> CUnitRegistry::FindUnitsAtAddress(const std::string& ipAddress)
{
    if (ipAddress.empty())
        return {};
    // Takes m_addressLock alone, so an address query does not wait for whoever holds m_lock.
    std::shared_lock<std::shared_mutex> guard(m_addressLock);
    auto found = m_byAddress.find(ipAddress);
    return found == m_byAddress.end() ? std::vector<std::string>() : found->second;
}

bool CUnitRegistry::HasUnitsAtAddress(const std::string& ipAddress) const
{
    if (ipAddress.empty())
        return false;
    std::shared_lock<std::shared_mutex> guard(m_addressLock);
    return m_byAddress.find(ipAddress) != m_byAddress.end();
}

bool CUnitRegistry::IsUnitAtAddress(const std::string& macAddress, const std::string& ipAddress) const
{
    if (ipAddress.empty())
        return false;
    std::shared_lock<std::shared_mutex> guard(m_addressLock);
    auto found = m_byAddress.find(ipAddress);
    return found != m_byAddress.end() && std::binary_search(found->second.begin(), found->second.end(), macAddress);
}

CResult CUnitRegistry::GetUnitTypeId(const std::string& macAddress, int32_t& unitTypeId)
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    const int index = FindUnitIndex(macAddress);
    if (index < 0)
        return kUnitNotFound;
    // Read straight from the packed entry, which spares unpacking its eleven texts.
    unitTypeId = m_units[static_cast<size_t>(index)].unitTypeId;
    return CResult();
}

CResult CUnitRegistry::GetUnitSnmpPref(const std::string& macAddress, CUnitEntry& entry,
                                       CSnmpPreferences& prefs)
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return UnitPreferences(macAddress, entry, prefs);
}

CResult CUnitRegistry::GetUnitTypeSnmpPref(int32_t unitTypeId, CSnmpPreferences& prefs)
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return TypePreferences(unitTypeId, prefs);
}

CResult CUnitRegistry::GetTypeSnmpPref(int32_t unitTypeId, CSnmpPreferences& prefs)
{
    return GetUnitTypeSnmpPref(unitTypeId, prefs);
}

CResult CUnitRegistry::GetSnmpUnit(const std::string& macAddress, CSnmpUnitRecord& unit)
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    const CStoredUnit* stored = nullptr;
    CResult result = StoredUnit(macAddress, stored);
    if (result.IsSuccess())
        CopySnmpRecord(*stored, unit);
    return result;
}

// Joins the two ids on which a unit's preferences depend, so units with the same pair share one
// remembered result. Preference id 5 and type 3 give 0x0000000500000003. The casts to 32 bits
// without sign keep a negative type id from filling the upper half with ones.
uint64_t CUnitRegistry::PreferenceKey(const CStoredUnit& stored)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(stored.snmpPrefId)) << 32) |
           static_cast<uint32_t>(stored.unitTypeId);
}

CResult CUnitRegistry::GetSnmpUnitPref(const std::string& macAddress, CSnmpUnitRecord& unit,
                                       CSnmpPreferences& prefs)
{
    std::shared_ptr<const CSnmpPreferences> shared;
    CResult result = GetSnmpUnitSharedPref(macAddress, unit, shared);
    // A copy, so the caller may change it without touching the object other requests share.
    if (result.IsSuccess())
        prefs = *shared;
    return result;
}

// Looks first under the shared lock for preferences already worked out, and takes the exclusive
// lock only when there are none or a cached table has changed since. Callers share the result,
// which is const because many requests may read it at once.
CResult CUnitRegistry::GetSnmpUnitSharedPref(const std::string& macAddress, CSnmpUnitRecord& unit,
                                             std::shared_ptr<const CSnmpPreferences>& prefs)
{
    // Every request of a registered unit asks: its other texts stay packed,
    // and its preferences are worked out again only after a table changed.
    {
        std::shared_lock<std::shared_mutex> reading(m_lock);
        const CStoredUnit* stored = nullptr;
        CResult result = StoredUnit(macAddress, stored);
        if (result.IsFailure())
            return result;
        auto known = m_knownPreferences.find(PreferenceKey(*stored));
        // A remembered result counts only while the generation noted with it is still the current
        // one.
        if (known != m_knownPreferences.end() &&
            known->second.generation == CCachedTables::Generation()) {
            prefs = known->second.prefs;
            CopySnmpRecord(*stored, unit);
            return result;
        }
    }
    std::unique_lock<std::shared_mutex> guard(m_lock);
    // Read before the tables: a change meanwhile leaves the entry outdated.
    const uint64_t generation = CCachedTables::Generation();
    // Looked up again: a shared lock cannot be turned into an exclusive one, and between the two
    // the unit may have been changed or deleted.
    const CStoredUnit* stored = nullptr;
    CResult result = StoredUnit(macAddress, stored);
    auto made = std::make_shared<CSnmpPreferences>();
    if (result.IsSuccess())
        result = PreferencesOf(stored->snmpPrefId, stored->unitTypeId, *made);
    // Failures are not remembered, so the next request tries again.
    if (result.IsFailure())
        return result;
    CopySnmpRecord(*stored, unit);
    // At the limit the whole map is emptied rather than trimmed. Requests under way keep their
    // preferences through their own shared pointers, and later ones fill the map again.
    if (m_knownPreferences.size() >= kKnownPreferencesLimit)
        m_knownPreferences.clear();
    m_knownPreferences[PreferenceKey(*stored)] = {generation, made};
    prefs = std::move(made);
    return result;
}

CResult CUnitRegistry::SaveUnit(const std::string& macAddress, CUnitEntry& entry)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    AwaitRowWrite(guard, macAddress);
    if (!UnitTypeKnown(entry.unitTypeId))
        return kUnitTypeNotFound;
    CUnitCollectionStore* store = CUnitCollectionStore::Instance();
    if (store == nullptr)
        return kDatabaseError;
    if (const int index = FindUnitIndex(macAddress); index >= 0) {
        CStoredUnit& current = m_units[static_cast<size_t>(index)];
        if (current.rowMatches && SameRow(current.Unpack(), entry)) {
            // The row holds these values already: only the entry's own
            // fields (its stamp, its state detail) change.
            entry.updateTime = Now();
            return CopyIn(macAddress, entry, true);
        }
        // Different from the row, or not known to match it: the row is written before memory
        // changes.
        return WriteAndTakeIn(guard, macAddress, entry);
    }
    // A new unit starts online, with status and detail 0, whatever the caller's entry says; the
    // caller sees these values in entry only after a success.
    CUnitEntry added = entry;
    added.online = true;
    added.configStatus = 0;
    added.statusDetail = 0;
    added.updateTime = Now();
    CUnitCollectionRecord row = ToUnitCollectionRecord(added);
    CResult result = StoreReleased(guard, macAddress, [&] { return store->AddUnit(row); });
    if (result.IsFailure())
        return result;
    // Nothing else adds this MAC meanwhile: its writers waited for this one.
    result = Guarded([&]() -> CResult {
        // Taken from the row after AddUnit and not from the caller's entry, so that an id the
        // store has put there reaches memory.
        added.snmpPrefId = row.m_SNMP_PREF_ID;
        // Appended and not sorted in: look-ups go through m_index, which gets the new last
        // position.
        m_units.push_back(CStoredUnit::Pack(added));
        m_index[added.macAddress] = m_units.size() - 1;
        IndexAddress(added.ipAddress, added.macAddress);
        return CResult();
    });
    if (result.IsSuccess())
        entry = added;
    return result;
}

// Takes the entry into memory at once and leaves its row to the writer thread, so the caller does
// not wait for the database. A unit not yet registered is the exception: SaveUnit adds it, row
// first.
CResult CUnitRegistry::SaveUnitBehind(const std::string& macAddress, CUnitEntry& entry)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    if (!UnitTypeKnown(entry.unitTypeId))
        return kUnitTypeNotFound;
    if (CUnitCollectionStore::Instance() == nullptr)
        return kDatabaseError;
    const int index = FindUnitIndex(macAddress);
    if (index < 0) {
        // SaveUnit takes this same lock, and a thread must not lock a shared_mutex it already
        // holds.
        guard.unlock();
        return SaveUnit(macAddress, entry);
    }
    // Taken now, even while a write of the unit's row is under way: the
    // writer and the single-field setters end it with the row marked as not
    // matching, and this one is written after; a whole entry saved meanwhile
    // (the servant's) replaces it, as a later save would.
    CStoredUnit& current = m_units[static_cast<size_t>(index)];
    // This and the old address are read before CopyIn, which overwrites the slot current refers
    // to.
    const bool unchanged = current.rowMatches && SameRow(current.Unpack(), entry);
    const std::string before = current.Text(kAddressText);
    entry.updateTime = Now();
    // A changed entry goes in with rowMatches false. WriteBehind looks for just that; with true it
    // would pass over the queued unit as already written.
    const CResult result = CopyIn(macAddress, entry, unchanged);
    if (result.IsFailure())
        return result;
    if (!unchanged)
        MarkPending(macAddress);
    LogAddressChange(macAddress, before, entry.ipAddress);
    return result;
}

// gather is how long the first pending row waits for others to join its batch, retry the pause
// after a failed one. A due time already set is not moved.
void CUnitRegistry::SetWriteBehindPauses(std::chrono::milliseconds gather, std::chrono::milliseconds retry)
{
    std::lock_guard<std::mutex> lock(m_behindLock);
    m_gather = gather;
    m_retry = retry;
}

size_t CUnitRegistry::RowsPending() const
{
    std::lock_guard<std::mutex> lock(m_behindLock);
    // Counts the batch in hand too, which has left m_pending. A unit marked again while its batch
    // is being written counts in both.
    return m_pending.size() + m_writing;
}

size_t CUnitRegistry::RowsBeingWritten() const
{
    std::lock_guard<std::mutex> lock(m_behindLock);
    return m_writing;
}

uint64_t CUnitRegistry::FailedRowWrites() const
{
    std::lock_guard<std::mutex> lock(m_behindLock);
    // Counts batches that stopped at a failure, not rows: one such batch adds 1 however many rows
    // it held.
    return m_failedWrites;
}

// Queues a unit by its MAC alone; may be called with m_lock held, as this lock comes second.
void CUnitRegistry::MarkPending(const std::string& macAddress)
{
    std::lock_guard<std::mutex> lock(m_behindLock);
    // Already queued: the writer reads the entry only when its turn comes, so one write carries
    // the latest values.
    if (!m_pendingSet.insert(macAddress).second)
        return;
    // While writes fail the next attempt is already set.
    if (m_pending.empty() && !m_failing)
        m_due = std::chrono::steady_clock::now() + m_gather;
    m_pending.push_back(macAddress);
    // The thread starts with the first pending row, and again after StopWritingBehind has taken
    // the last one away.
    if (!m_writer.joinable())
        m_writer = std::thread([this] { WriteBehindLoop(); });
    m_behindChanged.notify_all();
}

// Sleeps until something is pending, waits for the due time, then takes the whole queue as one
// batch. After a full success it starts over; after a failure it puts back what was not written
// and waits for the retry pause. m_behindLock is held except while sleeping and writing.
void CUnitRegistry::WriteBehindLoop()
{
    std::unique_lock<std::mutex> lock(m_behindLock);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // A stop ends the loop once the queue is empty, or at m_stopBy with rows still in it.
        if (m_stopping && (m_pending.empty() || now >= m_stopBy))
            return;
        if (m_pending.empty()) {
            m_behindChanged.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            continue;
        }
        // A stop writes at once what is pending, failed writes after their pause.
        const auto due = m_stopping && !m_failing ? now : m_stopping ? std::min(m_due, m_stopBy) : m_due;
        // If a stop comes while writes fail, with the retry 30 s off and the stop's bound 10 s
        // off, due is the bound: the loop wakes after 10 s and ends at its first check without
        // another try.
        if (now < due) {
            // A new mark or a stop can end this wait early; the loop then works everything out
            // again from the top.
            m_behindChanged.wait_until(lock, due);
            continue;
        }
        std::vector<std::string> batch;
        batch.swap(m_pending);
        // Cleared together with the queue, so that a unit changed while this batch is being
        // written can be queued again.
        m_pendingSet.clear();
        m_writing = batch.size();
        // WriteBehind takes m_lock and then this lock. Keeping it across the call would reverse
        // that order and could deadlock with a caller that marks a unit under m_lock.
        lock.unlock();
        std::string why;
        size_t written = 0;
        // The first failure keeps the rest: the store is not answering.
        while (written < batch.size() && WriteBehind(batch[written], why).IsSuccess())
            ++written;
        lock.lock();
        m_writing = 0;
        if (written == batch.size()) {
            if (m_failing)
                std::fprintf(stderr, "Unit rows are written again\n");
            m_failing = false;
            continue;
        }
        ++m_failedWrites;
        // Unwritten rows come first, then those marked meanwhile, each once. With the batch A, B,
        // C failing at B while A and C were marked again, kept starts as B, C; C is there already,
        // A is added, and the queue becomes B, C, A.
        std::vector<std::string> kept(batch.begin() + static_cast<std::ptrdiff_t>(written), batch.end());
        for (std::string& mac : m_pending) {
            if (std::find(kept.begin(), kept.end(), mac) == kept.end())
                kept.push_back(std::move(mac));
        }
        m_pending.swap(kept);
        // Filled again from the new queue, because MarkPending relies on set and queue holding the
        // same MACs.
        m_pendingSet.clear();
        m_pendingSet.insert(m_pending.begin(), m_pending.end());
        m_due = std::chrono::steady_clock::now() + m_retry;
        // Logged only when the failing begins, and once more above when it ends, so that repeated
        // tries do not fill the log.
        if (!m_failing)
            std::fprintf(stderr, "Unit rows not written (%s): %zu kept, tried again every %lld ms\n", why.c_str(),
                         m_pending.size(), static_cast<long long>(m_retry.count()));
        m_failing = true;
    }
}

// Writes one queued unit: first its pending preferences, if any, then its row if that does not
// match. Having nothing to write is a success; a failure ends the batch in WriteBehindLoop, with
// why for its log line.
CResult CUnitRegistry::WriteBehind(const std::string& macAddress, std::string& why)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    AwaitRowWrite(guard, macAddress);
    if (FindStored(macAddress) == nullptr)
        return CResult();  // deleted meanwhile
    CSnmpPrefRecord prefs;
    bool prefsPending = false;
    {
        std::lock_guard<std::mutex> lock(m_behindLock);
        auto found = m_pendingPrefs.find(macAddress);
        if (found != m_pendingPrefs.end()) {
            // Taken out before the store is called, so preferences set during that call become a
            // new pending entry and are not removed with these.
            prefs = std::move(found->second);
            m_pendingPrefs.erase(found);
            prefsPending = true;
        }
    }
    if (prefsPending) {
        CResult stored = StorePrefsReleased(guard, macAddress, prefs);
        CStoredUnit* entry = FindStored(macAddress);
        if (entry == nullptr)
            return CResult();
        if (stored.IsFailure()) {
            // Kept for the next try, unless newer ones came meanwhile.
            std::lock_guard<std::mutex> lock(m_behindLock);
            m_pendingPrefs.emplace(macAddress, std::move(prefs));
            why = stored.GetMessage();
            return stored;
        }
        // The store wrote the row's id into the unit's row as well.
        entry->snmpPrefId = prefs.m_SNMP_PREF_ID;
        // Because of this the unit's row is written in full further down, in the same call.
        entry->rowMatches = false;
    }
    const CStoredUnit* stored = FindStored(macAddress);
    // Written by another save.
    if (stored == nullptr || stored->rowMatches)
        return CResult();
    const CUnitEntry written = stored->Unpack();
    const CResult result = WriteRowReleased(guard, macAddress, written, &why);
    if (result.IsSuccess()) {
        // Stays false if the entry was changed during the write.
        if (CStoredUnit* now = FindStored(macAddress))
            now->rowMatches = SameRow(now->Unpack(), written);
    }
    return result;
}

// Ends the writer thread and returns how many rows remain unwritten. The loop checks the bound
// between batches only, so a batch already begun is waited for even past it.
size_t CUnitRegistry::StopWritingBehind(std::chrono::milliseconds bound)
{
    std::thread writer;
    {
        std::lock_guard<std::mutex> lock(m_behindLock);
        m_stopping = true;
        m_stopBy = std::chrono::steady_clock::now() + bound;
        m_behindChanged.notify_all();
        // Taken out under the lock but joined without it, since the writer needs the lock to reach
        // its end.
        writer.swap(m_writer);
    }
    if (writer.joinable())
        writer.join();
    std::lock_guard<std::mutex> lock(m_behindLock);
    // Reset so that a writer started later does not stop at once.
    m_stopping = false;
    if (!m_pending.empty()) {
        std::string macs;
        // At most ten MACs are named: with 13 pending, the text ends in "and 3 more".
        for (size_t i = 0; i < m_pending.size() && i < 10; ++i)
            macs += (i == 0 ? "" : " ") + m_pending[i];
        if (m_pending.size() > 10)
            macs += " and " + std::to_string(m_pending.size() - 10) + " more";
        std::fprintf(stderr, "Unit rows not written at stop, the database did not answer: %zu (%s)\n",
                     m_pending.size(), macs.c_str());
    }
    return m_pending.size();
}

// Removes the group links, then the unit's row, then the entry in memory, and last the
// configuration file. A failure in the database leaves the unit registered; a failure with the
// file is returned although the unit itself is already gone.
CResult CUnitRegistry::DeleteUnit(const std::string& macAddress)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    AwaitRowWrite(guard, macAddress);
    if (FindUnitIndex(macAddress) < 0)
        return kUnitNotFound;
    // The store calls with the lock let go: a delete the database holds up
    // holds up no other unit's reads or writes, and this unit's wait.
    CResult result = StoreReleased(guard, macAddress, [&]() -> CResult {
        CGroupStore* groups = CGroupStore::Instance();
        if (groups != nullptr) {
            CResult links = groups->RemoveAllLink(macAddress);
            if (links.IsFailure())
                return links;
        }
        CUnitCollectionStore* store = CUnitCollectionStore::Instance();
        if (store == nullptr)
            return kDatabaseError;
        return store->DeleteUnit(macAddress);
    });
    if (result.IsFailure())
        return result;
    // Looked up afresh: another unit deleted during the store calls may have moved this one.
    const int index = FindUnitIndex(macAddress);
    if (index < 0 || static_cast<size_t>(index) >= m_units.size())
        return kBadIndex;
    // Comes before the erase, while the view still points into the entry.
    UnindexAddress(m_units[static_cast<size_t>(index)].View(kAddressText), macAddress);
    m_units.erase(m_units.begin() + index);
    m_index.erase(macAddress);
    IndexFrom(static_cast<size_t>(index));
    {
        std::lock_guard<std::mutex> lock(m_behindLock);
        // Left here, these preferences would be stored for a unit added later under the same MAC.
        // The MAC may stay in the queue, as WriteBehind passes over a unit it does not find.
        m_pendingPrefs.erase(macAddress);
    }
    // Called with m_lock held exclusively, so OnUnitRemoved must not call a registry method that
    // takes that lock.
    if (ISnmpUnitRemovalListener* listener = m_removalListener.load())
        listener->OnUnitRemoved(macAddress);
    // The configuration processor is waited for with the lock let go.
    guard.unlock();
    CResult removal = DeleteUnitConfigFile(macAddress);
    // A unit that had no configuration file counts as fully deleted.
    if (removal.GetCode() == kConfigFileNotFound)
        return CResult();
    return removal;
}

CResult CUnitRegistry::SetFriendlyName(const std::string& macAddress, const std::string& name)
{
    return ChangeStored(macAddress, [&](CUnitEntry& entry) { entry.displayName = name; });
}

CResult CUnitRegistry::SetSnmpSysInfo(const std::string& macAddress, const std::string& sysName,
                                      const std::string& sysLocation,
                                      const std::string& sysContact)
{
    return ChangeStored(macAddress, [&](CUnitEntry& entry) {
        entry.sysName = sysName;
        entry.sysLocation = sysLocation;
        entry.sysContact = sysContact;
    });
}

CResult CUnitRegistry::SetUnitSnmpPref(const std::string& macAddress, CSnmpPrefRecord& preferences)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    // The store writes the unit's row too.
    AwaitRowWrite(guard, macAddress);
    if (FindStored(macAddress) == nullptr)
        return kUnitNotFound;
    CResult result = StorePrefsReleased(guard, macAddress, preferences);
    // Its deletion waited for the store.
    CStoredUnit* entry = FindStored(macAddress);
    if (entry == nullptr)
        return kUnitNotFound;
    // The store wrote the row's id into the unit's row as well.
    if (result.IsSuccess())
        entry->snmpPrefId = preferences.m_SNMP_PREF_ID;
    // Cleared after success and failure alike: the store has worked on the unit's row, and after a
    // failure it is not known how far it got.
    entry->rowMatches = false;
    return result;
}

CResult CUnitRegistry::SetUnitSnmpPrefBehind(const std::string& macAddress, const CSnmpPrefRecord& preferences)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    if (FindStored(macAddress) == nullptr)
        return kUnitNotFound;
    {
        std::lock_guard<std::mutex> lock(m_behindLock);
        // The latest preferences win: a second call before the writer gets here replaces the
        // first. Until they are stored, reads still give the old ones.
        m_pendingPrefs[macAddress] = preferences;
    }
    // Outside the block above, because MarkPending locks m_behindLock itself and a std::mutex
    // cannot be locked twice by one thread.
    MarkPending(macAddress);
    return CResult();
}

CResult CUnitRegistry::StoreUnitOnlineState(const std::string& macAddress, bool online)
{
    // Written to the database within the call, unlike SetUnitState, which changes memory only.
    return ChangeStored(macAddress, [&](CUnitEntry& entry) { entry.online = online; });
}

CResult CUnitRegistry::SetUnitState(const std::string& macAddress, bool online)
{
    const int32_t now = Now();
    {
        // Every read of a unit lands here: one already in this state and
        // stamped this second leaves the registry to the other readers.
        std::shared_lock<std::shared_mutex> reading(m_lock);
        const CStoredUnit* entry = FindStored(macAddress);
        if (entry == nullptr)
            return kUnitNotFound;
        if (entry->online == online && entry->updateTime == now)
            return CResult();
    }
    std::unique_lock<std::shared_mutex> guard(m_lock);
    CStoredUnit* entry = FindStored(macAddress);
    if (entry == nullptr)
        return kUnitNotFound;
    // The row is now out of date but is not queued; the next save that reaches this unit sees the
    // flag and writes it.
    if (entry->online != online)
        entry->rowMatches = false;
    entry->online = online;
    entry->updateTime = now;
    return CResult();
}

CResult CUnitRegistry::SetUnitStatus(const std::string& macAddress, int32_t configStatus,
                                     int32_t statusDetail)
{
    // Only these three values are written to the database here: a status of 3 changes memory and
    // returns, while 7 first waits for a write under way and then writes the row.
    const bool stored = configStatus == 6 || configStatus == 7 || configStatus == 8;
    std::unique_lock<std::shared_mutex> guard(m_lock);
    if (stored)
        AwaitRowWrite(guard, macAddress);
    CStoredUnit* entry = FindStored(macAddress);
    if (entry == nullptr)
        return kUnitNotFound;
    if (entry->configStatus != configStatus)
        entry->rowMatches = false;
    entry->configStatus = configStatus;
    entry->statusDetail = statusDetail;
    // Default file and reviewed states must survive a restart.
    if (!stored)
        return CResult();
    // Copied, and entry is not used again, since the pointer may be stale once the write has let
    // the lock go.
    const CUnitEntry written = entry->Unpack();
    const CResult result = WriteRowReleased(guard, macAddress, written);
    if (result.IsSuccess()) {
        if (CStoredUnit* now = FindStored(macAddress))
            now->rowMatches = SameRow(now->Unpack(), written);
    }
    return result;
}

// Unlike SaveUnit, this never adds a unit, and it writes the row even when nothing differs.
CResult CUnitRegistry::ReplaceUnit(const std::string& macAddress, CUnitEntry& entry)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    AwaitRowWrite(guard, macAddress);
    const int index = FindUnitIndex(macAddress);
    if (index < 0)
        return kUnitNotFound;
    if (!UnitTypeKnown(entry.unitTypeId))
        return kUnitTypeNotFound;
    return WriteAndTakeIn(guard, macAddress, entry);
}

CResult CUnitRegistry::MoveUnitToAddress(const std::string& macAddress, const std::string& ipAddress)
{
    // Read once, so that both runs of the change below set the same stamp.
    const int32_t now = Now();
    std::string before;
    bool first = true;
    const CResult result = ChangeStored(macAddress, [&](CUnitEntry& entry) {
        // ChangeStored runs this twice. The old address is taken on the first run only, from the
        // entry as it was before the write.
        if (first)
            before = entry.ipAddress;
        first = false;
        entry.online = true;
        entry.ipAddress = ipAddress;
        entry.updateTime = now;
    });
    if (result.IsSuccess())
        LogAddressChange(macAddress, before, ipAddress);
    return result;
}

void CUnitRegistry::LogAddressChange(const std::string& macAddress, const std::string& before,
                                     const std::string& after)
{
    if (before != after)
        std::fprintf(stderr, "Unit %s address changed from %s to %s\n", macAddress.c_str(), before.c_str(),
                     after.c_str());
}

void CUnitRegistry::GetUnitKeys(std::vector<CUnitKey>& keys)
{
    std::vector<CUnitKey> out;
    std::shared_lock<std::shared_mutex> guard(m_lock);
    out.reserve(m_units.size());
    for (const CStoredUnit& stored : m_units)
        out.push_back({stored.unitTypeId, stored.Text(0), stored.updateTime});
    // Let go before the swap, so the caller's former list, which ends up in out, is freed without
    // holding up writers.
    guard.unlock();
    keys.swap(out);
}
