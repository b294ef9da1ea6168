/*
 * Keeps the client's list of units and their records in step with the server. A unit's number is
 * its slot position plus m_firstUnitNumber; m_unitIds and m_records run in parallel, and a removed
 * unit keeps its slot with m_present false. LoadUnits fills the slots, GetUnitInfo reads a record
 * on first need, and the refresh and set methods replace or invalidate it. Server calls are made
 * outside m_lock, so code that takes the lock again afterwards looks its slot up anew. Tickets in
 * m_reads decide whether GetUnitInfo's result may still be stored; m_additions tells
 * RemoveUnitsNotListed whether its answer is out of date.
 */
#include "client/session/UnitCollection.h"

#include <cctype>
#include <cstring>
#include <unordered_set>

#include "client/model/IdlText.h"
#include "client/session/AbstractionDataCollection.h"
#include "client/session/CollectionDocument.h"
#include "client/session/CorbaException.h"
#include "client/session/Fleetwarden.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Reads n bytes of both arguments without looking for an end, so the caller checks the lengths
// first. The cast matters for bytes above 127: tolower is undefined for negative values other than
// EOF.
bool EqualNoCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}


}  // namespace

// A negative length means the pattern runs to its terminating null. Only a star in last place is a
// wildcard: "ab*" gives n = 3 and prefix = 2, so "ABcd" matches and "a" is too short. "*" alone
// has prefix 0 and matches any text; an empty pattern matches only an empty text.
bool MatchesSearchPattern(const std::string& text, const char* pattern, int length)
{
    const size_t n = length < 0 ? std::strlen(pattern) : static_cast<size_t>(length);
    if (n > 0 && pattern[n - 1] == '*') {
        const size_t prefix = n - 1;
        return text.size() >= prefix && EqualNoCase(text.data(), pattern, prefix);
    }
    return text.size() == n && EqualNoCase(text.data(), pattern, n);
}

// One matching piece is enough. For "ab*|cd" the first bar is at offset 3, so "ab*" is tried with
// length 3, then "cd" with length -1 as the last piece. A trailing bar leaves an empty last piece,
// which matches an empty text.
bool MatchesSearchPatterns(const std::string& text, const char* patterns)
{
    const char* piece = patterns;
    for (;;) {
        const char* bar = std::strchr(piece, '|');
        if (bar == nullptr) {
            return MatchesSearchPattern(text, piece, -1);
        }
        if (MatchesSearchPattern(text, piece, static_cast<int>(bar - piece))) {
            return true;
        }
        piece = bar + 1;
    }
}

// The callers put the reference in a _var, which releases it. Without a document the result is
// nil, which they test before any call.
VxCore::UnitCollectionEx_ptr CUnitCollection::Module()
{
    if (GetDocument() == nullptr) {
        return VxCore::UnitCollectionEx::_nil();
    }
    return GetDocument()->GetSession().GetUnitCollectionEx();
}

// Callers hold the lock, as the list may be replaced at any time. With m_firstUnitNumber 10 and
// three slots, 12 gives 2, while 9 and 13 give -1. The slot found may belong to a removed unit, so
// m_present is a separate check.
int CUnitCollection::IndexOf(int unitNumber) const
{
    const long index = static_cast<long>(unitNumber) - m_firstUnitNumber;
    return index >= 0 && index < static_cast<long>(m_unitIds.size()) ? static_cast<int>(index) : -1;
}

// Finds removed units as well, which lets AddOrUpdateUnit revive their slots; other callers must
// check m_present. The comparison is exact, unlike the search patterns, and the caller holds the
// lock.
int CUnitCollection::FindSlot(const std::string& mac) const
{
    for (size_t i = 0; i < m_unitIds.size(); ++i) {
        if (m_unitIds[i].m_macAddress == mac) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CUnitCollection::Notify(int unitNumber, int code)
{
    if (GetDocument() != nullptr) {
        GetDocument()->PostMessageToAllViews(unitNumber, code);
    }
}

void CUnitCollection::Report(const std::string& text)
{
    if (GetDocument() != nullptr) {
        GetDocument()->ReportError(text);
    }
}

// A caller that passes a string gets the text there and nothing goes to the document; with null
// the document reports it.
void CUnitCollection::ReportTo(std::string* failure, const std::string& text)
{
    if (failure != nullptr) {
        *failure = text;
    } else {
        Report(text);
    }
}

// Both steps are needed: without Forget, a read begun before the change could still store its old
// answer over the invalidated record. The caller holds the lock and passes a valid slot index.
void CUnitCollection::InvalidateRecord(int index)
{
    m_records[static_cast<size_t>(index)].Invalidate();
    m_reads.Forget(m_unitIds[static_cast<size_t>(index)].m_unitNumber);
}

// Moves the numbering past the old slots so that a number from the old list cannot name a unit of
// the new one. With first number 10 and three slots, the next list starts at 13, and an old 11
// falls below the range. The size must be added before the list is cleared. The product cache is
// left as it is.
void CUnitCollection::StartFromEmpty()
{
    ++m_additions;
    m_firstUnitNumber += static_cast<int>(m_unitIds.size());
    m_unitIds.clear();
    m_records.clear();
    m_reads.Clear();
    m_loaded = false;
}

// On failure the list ends up empty and not loaded, even if an earlier load had succeeded. With
// swallowErrors the result is then false; otherwise the exception goes on to the caller.
bool CUnitCollection::LoadUnits(bool swallowErrors)
{
    // The list is read without the lock: readers, the windows among them,
    // keep the old list meanwhile instead of waiting on the server.
    VxCore::SeqUnitIdEntry_var units;
    try {
        VxCore::UnitCollectionEx_var module = Module();
        if (CORBA::is_nil(module)) {
            throw VxCore::WardenException("No unit collection module");
        }
        // The first read of a session: connections the ORB still holds to a
        // server that restarted are gone past, as the connect's reads are.
        CallRemote([&] { CallPastStaleConnections([&] { module->GetUnits(units.out()); }); });
    } catch (...) {
        {
            // Always from empty: a load that failed keeps nothing.
            Guard guard(m_lock);
            // The lock is released before the rethrow, so the caller handles the error without it.
            StartFromEmpty();
        }
        if (!swallowErrors) {
            throw;
        }
        // Rethrown only to sort the exception by type: a CCorbaException comes as a pointer, and
        // whoever swallows it has to release it through Delete.
        try {
            throw;
        } catch (CCorbaException* e) {
            e->Delete();
        } catch (...) {
        }
        return false;
    }
    Guard guard(m_lock);
    // Emptied and refilled under one hold of the lock, so a reader sees either the old list or the
    // complete new one. Slot i gets the number m_firstUnitNumber + i, which is what IndexOf
    // reverses.
    StartFromEmpty();
    m_unitIds.reserve(units->length());
    m_records.reserve(units->length());
    for (CORBA::ULong i = 0; i < units->length(); ++i) {
        m_unitIds.emplace_back(IdlText(units[i].strMacAddress), units[i].lUnitId,
                               m_firstUnitNumber + static_cast<int>(i), true);
        m_records.emplace_back();
    }
    m_loaded = true;
    return m_loaded;
}

bool CUnitCollection::IsLoaded() const
{
    Guard guard(m_lock);
    return m_loaded;
}

// Serves the held record where it can and otherwise reads it in three steps: claim the record
// under the lock, ask the server without it, and let KeepLoaded store the answer if the ticket
// still counts. An unknown or removed unit gives the empty record. While another reader is at work
// the caller gets the unfinished record at once instead of waiting, so the load state has to be
// checked.
CUnitInfo CUnitCollection::GetUnitInfo(int unitNumber, bool live, bool force)
{
    CUnitId unit;
    uint64_t ticket = 0;
    {
        Guard guard(m_lock);
        const int index = IndexOf(unitNumber);
        if (index < 0 || !m_unitIds[static_cast<size_t>(index)].m_present) {
            return m_emptyRecord;
        }
        CUnitInfo& record = m_records[static_cast<size_t>(index)];
        // A held record that was not read live does not satisfy a live request, but a live one
        // satisfies either kind. Invalidating also lets this call start a read of its own beside
        // one in flight; Begin then makes the older ticket worthless.
        if (force || (live && !record.IsLive())) {
            record.Invalidate();
        }
        // Loaded, or "Loading" by another reader: as it stands.
        if (record.BeginLoad() != CUnitData::kNotLoaded) {
            return record;
        }
        // Copied, because the slot may move or vanish once the lock is released.
        unit = m_unitIds[static_cast<size_t>(index)];
        ticket = m_reads.Begin(unitNumber);
    }
    // Read without the lock: every other reader, the windows among them,
    // would otherwise wait on this unit's answer, however long it took.
    CUnitInfo fresh;
    try {
        LoadUnitInfo(unit, fresh, live);
    } catch (...) {
        // Unlike a refused read, a lost connection must not leave the
        // record "Loading" for good.
        KeepLoaded(unitNumber, ticket, nullptr);
        throw;
    }
    // Fetched for its effect on m_products: GetHeldProductInfo answers from that cache alone. The
    // result is ignored, so a refused product query does not spoil the record.
    if (fresh.GetLoadState() == CUnitData::kLoaded) {
        VxCore::ProductInfo product;
        GetProductInfo(fresh.GetRecord().lProductId, product);
    }
    // The caller gets its own answer even if KeepLoaded drops it because something newer has taken
    // the record.
    KeepLoaded(unitNumber, ticket, &fresh);
    return fresh;
}

// Never asks the server, so the record may be unread or still loading. This suits callers that
// must not wait.
CUnitInfo CUnitCollection::GetHeldUnitInfo(int unitNumber)
{
    Guard guard(m_lock);
    const int index = IndexOf(unitNumber);
    if (index < 0 || !m_unitIds[static_cast<size_t>(index)].m_present) {
        return m_emptyRecord;
    }
    return m_records[static_cast<size_t>(index)];
}

// Null, or a record that is not loaded, means the read failed; the held record is then invalidated
// so that the next GetUnitInfo tries again.
void CUnitCollection::KeepLoaded(int unitNumber, uint64_t ticket, const CUnitInfo* fresh)
{
    Guard guard(m_lock);
    // Removed, the list read again, a refresh stored or a newer read begun
    // meanwhile: the record is no longer this read's.
    if (!m_reads.End(unitNumber, ticket)) {
        return;
    }
    // IndexOf cannot give -1 here: emptying the list clears all tickets under the same lock, so a
    // ticket that still counts proves the number is in range.
    CUnitInfo& record = m_records[static_cast<size_t>(IndexOf(unitNumber))];
    if (fresh != nullptr && fresh->GetLoadState() == CUnitData::kLoaded) {
        record = *fresh;
    } else {
        record.Invalidate();
    }
}

// Fills the caller's record, not the collection's, and so needs no lock; only the offline mark
// reaches the held record, through MarkUnitOffline. The SNMP and WardenException refusals end
// here, while a lost connection passes through to the caller.
void CUnitCollection::LoadUnitInfo(const CUnitId& unit, CUnitInfo& record, bool live, std::string* failure)
{
    const std::string mac = unit.GetMacAddress();
    VxCore::UnitCollectionEx_var module = Module();
    if (CORBA::is_nil(module)) {
        record.Invalidate();
        return;
    }
    try {
        VxCore::UnitInfoEx_var info;
        CallRemote([&] { module->GetUnitInfoEx(mac.c_str(), live, info.out()); });
        record.SetLive(live);
        record.CopyFrom(info.in());
    } catch (const VxCore::SnmpTimeOutException& e) {
        // A timeout is handed over only through `failure`; without it nothing is reported and the
        // offline mark alone tells the views.
        record.Invalidate();
        if (failure != nullptr) {
            *failure = IdlText(e.strMessage);
        }
        record.MarkOffline();
        MarkUnitOffline(mac);
    } catch (const VxCore::Snmpv3Exception& e) {
        // After an SNMPv3 refusal the record is asked for again with live false, so the unit's
        // data can still be shown, marked offline. The first refusal's text is the one reported,
        // and only if this second read succeeds.
        try {
            VxCore::UnitInfoEx_var info;
            CallRemote([&] { module->GetUnitInfoEx(mac.c_str(), false, info.out()); });
            record.SetLive(false);
            record.CopyFrom(info.in());
        } catch (const CORBA::UserException&) {
            record.Invalidate();
            return;
        }
        ReportTo(failure, IdlText(e.strMessage));
        record.MarkOffline();
        MarkUnitOffline(mac);
    } catch (const VxCore::WardenException& e) {
        record.Invalidate();
        if (failure != nullptr) {
            *failure = IdlText(e.strMessage);
        }
    }
}

// Reads the unit afresh and compares the answer with the held record. The result tells whether
// they differ. `read`, when given, receives the fresh record whether or not it is stored.
bool CUnitCollection::RefreshUnit(const CUnitId& unit, bool notify, bool live, CUnitInfo* read, std::string* failure)
{
    {
        Guard guard(m_lock);
        if (IndexOf(unit.m_unitNumber) < 0) {
            return false;
        }
    }
    // A live read can wait seconds on an offline unit: readers (the
    // windows among them) must not wait on the lock meanwhile.
    CUnitInfo fresh;
    LoadUnitInfo(unit, fresh, live, failure);
    if (read != nullptr) {
        *read = fresh;
    }
    // A record not read yet is read first, also without the lock.
    const CUnitInfo current = GetUnitInfo(unit.m_unitNumber, false, false);
    Guard guard(m_lock);
    // Looked up again because the list may have been emptied during the two reads; the number then
    // falls outside the new range and the answer is dropped.
    const int index = IndexOf(unit.m_unitNumber);
    if (index < 0) {
        return false;
    }
    const bool changed = !current.IsSameAs(fresh.GetRecord());
    if (changed && fresh.GetLoadState() == CUnitData::kLoaded) {
        // Posted while the lock is held and before the record is replaced: a view on another
        // thread that asks for the record at once waits for the lock and then finds the new one.
        if (notify) {
            Notify(unit.m_unitNumber, current.IsOnline() == fresh.IsOnline() ? IUnitUpdateSink::kRecordChanged
                                                                              : IUnitUpdateSink::kOnlineChanged);
        }
        m_records[static_cast<size_t>(index)] = fresh;
        // The record is this read's now: one in flight stores nothing over it.
        m_reads.Forget(unit.m_unitNumber);
    }
    return changed;
}

// Goes by MAC address because LoadUnitVersion knows no unit number. The views are told on each
// call, even if the unit was already marked offline.
void CUnitCollection::MarkUnitOffline(const std::string& mac)
{
    Guard guard(m_lock);
    const int index = FindSlot(mac);
    if (index < 0 || !m_unitIds[static_cast<size_t>(index)].m_present) {
        return;
    }
    m_records[static_cast<size_t>(index)].MarkOffline();
    Notify(m_unitIds[static_cast<size_t>(index)].m_unitNumber, IUnitUpdateSink::kOnlineChanged);
}

std::vector<CUnitId> CUnitCollection::GetUnitIds()
{
    Guard guard(m_lock);
    std::vector<CUnitId> units;
    if (!m_loaded) {
        return units;
    }
    for (const CUnitId& id : m_unitIds) {
        if (id.m_present) {
            units.push_back(id);
        }
    }
    return units;
}

// Keeps one element per slot: excluded units are blanked instead of erased, so element i still
// belongs to number m_firstUnitNumber + i. Removed units stay in the result with m_present false,
// so callers have to check it.
std::vector<CUnitId> CUnitCollection::GetUnitIdsExcluding(const std::vector<CUnitId>& excluded)
{
    Guard guard(m_lock);
    std::vector<CUnitId> units = m_unitIds;
    for (const CUnitId& id : excluded) {
        const int index = IndexOf(id.m_unitNumber);
        if (index >= 0) {
            units[static_cast<size_t>(index)] = CUnitId();
        }
    }
    return units;
}

bool CUnitCollection::FindUnitIdByMacAddress(const std::string& mac, CUnitId& unit)
{
    Guard guard(m_lock);
    const int index = FindSlot(mac);
    if (index < 0 || !m_unitIds[static_cast<size_t>(index)].m_present) {
        return false;
    }
    unit = m_unitIds[static_cast<size_t>(index)];
    return true;
}

// For a removed unit the result is false but `unit` is still filled, with its old MAC address and
// type. It is left untouched only when the number is out of range.
bool CUnitCollection::GetUnitIdByNumber(int unitNumber, CUnitId& unit)
{
    Guard guard(m_lock);
    const int index = IndexOf(unitNumber);
    if (index < 0) {
        return false;
    }
    unit = m_unitIds[static_cast<size_t>(index)];
    return unit.m_present;
}

bool CUnitCollection::IsUnitPresent(int unitNumber, bool requireOnline)
{
    Guard guard(m_lock);
    const int index = IndexOf(unitNumber);
    if (index < 0 || !m_unitIds[static_cast<size_t>(index)].m_present) {
        return false;
    }
    return !requireOnline || m_records[static_cast<size_t>(index)].IsOnline();
}

// Counts removed units too: it is the length of the number range that starts at
// GetFirstUnitNumber, not the number of units present.
int CUnitCollection::GetUnitSlotCount()
{
    Guard guard(m_lock);
    return static_cast<int>(m_unitIds.size());
}

int CUnitCollection::GetFirstUnitNumber()
{
    Guard guard(m_lock);
    return m_firstUnitNumber;
}

// Every field but the MAC address may cost a server read if the record is not loaded yet, so it
// should be called without the lock. An unknown field gives an empty text.
std::string CUnitCollection::GetUnitFieldText(const CUnitId& unit, int field)
{
    switch (field) {
    case kFieldMac:
        return unit.GetMacAddress();
    case kFieldIp:
        return GetUnitInfo(unit.m_unitNumber, false, false).GetIpAddress();
    case kFieldSysName:
        return GetUnitInfo(unit.m_unitNumber, false, false).GetSysName();
    case kFieldFriendlyName:
        return GetUnitInfo(unit.m_unitNumber, false, false).GetFriendlyName();
    default:
        return "";
    }
}

// Works on a copy of the list, so a unit removed during the search can still appear in the result.
void CUnitCollection::FindUnits(int field, const char* patterns, std::vector<CUnitId>& units)
{
    units.clear();
    std::vector<CUnitId> snapshot;
    {
        // Records not read yet are read without the lock.
        Guard guard(m_lock);
        snapshot = m_unitIds;
    }
    for (const CUnitId& id : snapshot) {
        if (id.m_present && MatchesSearchPatterns(GetUnitFieldText(id, field), patterns)) {
            units.push_back(id);
        }
    }
}

bool CUnitCollection::IsUnitTypeSupportingAbstraction(long unitType, const std::string& name)
{
    return GetDocument() != nullptr && GetDocument()->GetAbstractionInfoCollection().IsAbstractionSupported(unitType, name);
}

// Appends to `units` without clearing it. With skipKnown, a unit whose MAC address is already
// there is left out; without it, the same unit can be listed twice.
void CUnitCollection::GetUnitsSupportingAbstraction(const std::string& name, std::vector<CUnitId>& units,
                                                    bool skipKnown)
{
    for (const CUnitId& id : GetUnitIds()) {
        if (!IsUnitTypeSupportingAbstraction(id.m_unitType, name)) {
            continue;
        }
        bool known = false;
        for (const CUnitId& listed : units) {
            known = known || listed.m_macAddress == id.m_macAddress;
        }
        if (!skipKnown || !known) {
            units.push_back(id);
        }
    }
}

// Gives the union of the names: a unit that supports both the first and the second name appears
// once, at the place the first name gave it.
void CUnitCollection::GetUnitsSupportingAbstractions(const std::vector<std::string>& names,
                                                     std::vector<CUnitId>& units)
{
    units.clear();
    for (const std::string& name : names) {
        GetUnitsSupportingAbstraction(name, units, true);
    }
}

// An unknown MAC address gets a new slot at the end, a removed unit gets its old slot and number
// back, and a unit already present is left alone. Only the last case returns false; `unit` is
// filled in all three.
bool CUnitCollection::AddOrUpdateUnit(const std::string& mac, const CUnitInfo& record, CUnitId& unit)
{
    Guard guard(m_lock);
    // Counted before the outcome is known, so that a RemoveUnitsNotListed waiting on the server
    // discards its list, which may predate this unit.
    ++m_additions;
    const int index = FindSlot(mac);
    if (index < 0) {
        unit = CUnitId(mac, record.GetRecord().lUnitId,
                       m_firstUnitNumber + static_cast<int>(m_unitIds.size()), true);
        m_unitIds.push_back(unit);
        CUnitInfo copy = record;
        // The new record starts as not loaded, so the first GetUnitInfo asks the server instead of
        // relying on the caller's copy.
        copy.Invalidate();
        m_records.push_back(copy);
        return true;
    }
    CUnitId& slot = m_unitIds[static_cast<size_t>(index)];
    if (slot.m_present) {
        unit = slot;
        return false;
    }
    slot.m_unitType = record.GetRecord().lUnitId;
    slot.m_present = true;
    InvalidateRecord(index);
    unit = slot;
    return true;
}

// The slot is only marked: erasing it would shift every later unit to another number. Removing a
// unit twice returns true both times.
bool CUnitCollection::RemoveUnit(const CUnitId& unit)
{
    Guard guard(m_lock);
    const int index = IndexOf(unit.m_unitNumber);
    if (index < 0) {
        return false;
    }
    m_unitIds[static_cast<size_t>(index)].m_present = false;
    InvalidateRecord(index);
    return true;
}

// Asks the server for its list and marks the units missing from it as removed. Nothing is posted
// to the views from here; the caller gets the removed units, with m_present already false, and can
// tell them. A missing module or a refused query removes nothing.
std::vector<CUnitId> CUnitCollection::RemoveUnitsNotListed()
{
    std::vector<CUnitId> removed;
    uint64_t additions = 0;
    {
        Guard guard(m_lock);
        if (!m_loaded) {
            return removed;
        }
        additions = m_additions;
    }
    VxCore::UnitCollectionEx_var module = Module();
    if (CORBA::is_nil(module)) {
        return removed;
    }
    VxCore::SeqUnitIdEntry_var units;
    try {
        CallRemote([&] { module->GetUnits(units.out()); });
    } catch (const CORBA::UserException&) {
        return removed;
    }
    std::unordered_set<std::string> listed;
    listed.reserve(units->length());
    for (CORBA::ULong i = 0; i < units->length(); ++i) {
        listed.insert(IdlText(units[i].strMacAddress));
    }
    Guard guard(m_lock);
    // A unit added after the server made its list would look deleted, and a reloaded list would be
    // judged by an old answer. Either one raises m_additions, and this round is given up.
    if (additions != m_additions) {
        return removed;
    }
    for (size_t i = 0; i < m_unitIds.size(); ++i) {
        CUnitId& slot = m_unitIds[i];
        if (slot.m_present && listed.count(slot.m_macAddress) == 0) {
            slot.m_present = false;
            InvalidateRecord(static_cast<int>(i));
            removed.push_back(slot);
        }
    }
    return removed;
}

// Asks the server for the unit's type merely to see whether it answers; the local list plays no
// part and the type is dropped.
bool CUnitCollection::IsUnitListed(const CUnitId& unit)
{
    VxCore::UnitCollectionEx_var module = Module();
    if (CORBA::is_nil(module)) {
        return false;
    }
    const std::string mac = unit.GetMacAddress();
    try {
        CORBA::Long type = 0;
        CallRemote([&] { module->GetUnitId(mac.c_str(), type); });
        return true;
    } catch (const CORBA::UserException&) {
        return false;
    }
}

// Shared path of the text setters. failureFormat must contain "%s", which the server's reason
// replaces; without it the replace would throw. A call that fails without a reason returns false
// and reports nothing.
bool CUnitCollection::SetUnitText(const CUnitId& unit, const char* failureFormat,
                                  const std::function<void(VxCore::UnitCollectionEx_ptr)>& call,
                                  std::string* failure)
{
    {
        Guard guard(m_lock);
        const int index = IndexOf(unit.m_unitNumber);
        if (index < 0 || !m_unitIds[static_cast<size_t>(index)].m_present) {
            return false;
        }
        // Drops the old texts and any read already in flight. The second invalidation below is
        // still needed for reads begun while the call runs.
        InvalidateRecord(index);
    }
    // Not under the lock: the server may wait seconds on a unit that does
    // not answer, and the views read the collection meanwhile.
    std::string refused;
    const bool done = GetDocument() != nullptr && GetDocument()->CallUnitCollection(call, refused);
    {
        // A read made during the call may hold the old texts.
        Guard guard(m_lock);
        // The slot is looked up again, since the list may have been reloaded during the call; the
        // new list's records start unread anyway.
        const int index = IndexOf(unit.m_unitNumber);
        if (index >= 0) {
            InvalidateRecord(index);
        }
    }
    if (done) {
        return true;
    }
    if (!refused.empty()) {
        std::string text = failureFormat;
        text.replace(text.find("%s"), 2, refused);
        ReportTo(failure, text);
    }
    return false;
}

bool CUnitCollection::SetFriendlyName(const CUnitId& unit, const std::string& name, std::string* failure)
{
    const std::string mac = unit.GetMacAddress();
    return SetUnitText(
        unit, "Unable to set the friendly name (%s).",
        [&](VxCore::UnitCollectionEx_ptr m) { m->SetFriendlyName(mac.c_str(), name.c_str()); }, failure);
}

bool CUnitCollection::SetSnmpSysInfo(const CUnitId& unit, const std::string& sysName,
                                     const std::string& sysLocation, const std::string& sysContact,
                                     std::string* failure)
{
    const std::string mac = unit.GetMacAddress();
    return SetUnitText(
        unit, "Unable to set SNMP System Information (%s).",
        [&](VxCore::UnitCollectionEx_ptr m) {
            m->SetSnmpSysInfo(mac.c_str(), sysName.c_str(), sysLocation.c_str(), sysContact.c_str());
        },
        failure);
}

// resultLine is set for success, for a refusal and for a unit that cannot be reached; a missing
// module also counts as "Offline". A lost connection leaves as an exception without setting it.
bool CUnitCollection::UploadConfigFile(const CUnitId& unit, std::string& resultLine)
{
    const std::string mac = unit.GetMacAddress();
    {
        Guard guard(m_lock);
        // IsUnitPresent takes the lock a second time, which works only because the mutex is
        // recursive.
        if (!IsUnitPresent(unit.m_unitNumber, true)) {
            resultLine = FormatErrorResult(mac, "Offline");
            return false;
        }
    }
    // Found off the lock: finding a module may ask the server.
    VxCore::UnitCollectionEx_var module = Module();
    if (CORBA::is_nil(module)) {
        resultLine = FormatErrorResult(mac, "Offline");
        return false;
    }
    // The upload waits on the unit: the collection's readers, the windows
    // among them, must not wait with it.
    try {
        CallRemote([&] { module->UploadConfigFile(mac.c_str()); });
        resultLine = FormatSuccessResult(mac, "");
        return true;
    } catch (const VxCore::WardenException& e) {
        resultLine = FormatErrorResult(mac, std::string("WardenException ") + IdlText(e.strMessage));
        return false;
    }
}

// True means the server answered and the unit still has a slot, not that the type changed.
bool CUnitCollection::RefreshUnitType(CUnitId& unit)
{
    {
        Guard guard(m_lock);
        if (IndexOf(unit.m_unitNumber) < 0) {
            return false;
        }
    }
    // Asked without the lock, like every other wait on the server. A lost
    // connection leaves as CCorbaException*, as from the other calls.
    CORBA::Long type = 0;
    VxCore::UnitCollectionEx_var module = Module();
    if (CORBA::is_nil(module)) {
        return false;
    }
    try {
        CallRemote([&] { module->GetUnitId(unit.GetMacAddress().c_str(), type); });
    } catch (const CORBA::UserException&) {
        return false;
    }
    bool changed = false;
    {
        Guard guard(m_lock);
        const int index = IndexOf(unit.m_unitNumber);
        if (index < 0) {
            return false;
        }
        CUnitId& slot = m_unitIds[static_cast<size_t>(index)];
        if (type != slot.m_unitType) {
            slot.m_unitType = type;
            unit.m_unitType = type;
            changed = true;
        }
    }
    // Outside this collection's lock: the abstraction collection's lock
    // comes first in the lock order.
    if (changed && GetDocument() != nullptr) {
        GetDocument()->GetAbstractionDataCollection().InvalidateUnit(unit);
    }
    return true;
}

// The version ends up filled or invalidated, except that without a document it is left as it was.
// A timeout also marks the unit offline.
void CUnitCollection::LoadUnitVersion(const std::string& mac, CUnitVersion& version)
{
    if (GetDocument() == nullptr) {
        return;
    }
    try {
        VxCore::SnmpAbstraction_var module = GetDocument()->GetSession().GetSnmpAbstraction();
        if (CORBA::is_nil(module)) {
            version.Invalidate();
            return;
        }
        CORBA::Any any;
        // The Any goes in holding an empty UnitVersion, and the answer is taken out of the same
        // Any.
        any <<= VxCore::UnitVersion();
        CallRemote([&] { module->GetSnmpAbstractionStruct(mac.c_str(), any, -1); });
        // The extracted pointer refers to memory the Any owns, so it is used before `any` goes out
        // of scope. Extraction fails if the Any holds another type.
        const VxCore::UnitVersion* read = nullptr;
        if (any >>= read) {
            version.SetFromStruct(*read);
        } else {
            version.Invalidate();
        }
    } catch (const VxCore::SnmpTimeOutException&) {
        version.Invalidate();
        MarkUnitOffline(mac);
    } catch (const VxCore::WardenException&) {
        version.Invalidate();
    } catch (CCorbaException*) {
        // The bare throw passes on the same pointer, so the exception must not be deleted here.
        version.Invalidate();
        throw;
    }
}

// Answers from m_products once a product is known. Refusals are not remembered, so the next call
// asks again. Two threads may ask for the same product at once; the later answer simply replaces
// the earlier one.
bool CUnitCollection::GetProductInfo(long productId, VxCore::ProductInfo& product)
{
    {
        Guard guard(m_lock);
        auto it = m_products.find(productId);
        if (it != m_products.end()) {
            product = it->second;
            return true;
        }
    }
    VxCore::UnitCollectionEx_var module = Module();
    if (CORBA::is_nil(module)) {
        return false;
    }
    try {
        VxCore::ProductInfo_var read;
        CallRemote([&] { module->GetProductInfo(productId, read.out()); });
        Guard guard(m_lock);
        m_products[productId] = read.in();
        product = read.in();
        return true;
    } catch (const VxCore::WardenException&) {
        return false;
    }
}

// A record read for this question is used once and not stored in the collection, so it disturbs no
// read in flight.
bool CUnitCollection::GetUnitProductInfo(const CUnitId& unit, VxCore::ProductInfo& product)
{
    CUnitInfo held;
    {
        Guard guard(m_lock);
        if (!IsUnitPresent(unit.m_unitNumber, false)) {
            return false;
        }
        held = m_records[static_cast<size_t>(IndexOf(unit.m_unitNumber))];
    }
    // The record already read serves (one GetUnitInfoEx per unit, not one
    // per question); a unit not read yet is read for this, without the lock.
    if (held.GetLoadState() == CUnitData::kLoaded) {
        return GetProductInfo(held.GetRecord().lProductId, product);
    }
    CUnitInfo record;
    LoadUnitInfo(unit, record, false);
    return GetProductInfo(record.GetRecord().lProductId, product);
}

// Uses only what is held, hence false if either the record or its product has not been read yet.
// It makes no server call, which is why it can keep the lock throughout.
bool CUnitCollection::GetHeldProductInfo(const CUnitId& unit, VxCore::ProductInfo& product)
{
    Guard guard(m_lock);
    if (!IsUnitPresent(unit.m_unitNumber, false)) {
        return false;
    }
    const CUnitInfo& record = m_records[static_cast<size_t>(IndexOf(unit.m_unitNumber))];
    if (record.GetLoadState() != CUnitData::kLoaded) {
        return false;
    }
    const auto it = m_products.find(record.GetRecord().lProductId);
    if (it == m_products.end()) {
        return false;
    }
    product = it->second;
    return true;
}

// Appends the names of the products asked for so far, not of every product the server knows. Two
// product ids with the same name give it twice.
void CUnitCollection::GetProductNames(std::vector<std::string>& names)
{
    Guard guard(m_lock);
    for (const auto& entry : m_products) {
        names.emplace_back(IdlText(entry.second.strProductName));
    }
}

// The server names the unit types of the MIB module, and the present units of those types are
// appended. `units` is not cleared, and a refusal leaves it unchanged.
void CUnitCollection::GetUnitsOfMibModule(long mibVersion, std::vector<CUnitId>& units)
{
    if (GetDocument() == nullptr) {
        return;
    }
    VxCore::SeqLong_var types;
    try {
        VxCore::MibManager_var module = GetDocument()->GetSession().GetMibManager();
        if (CORBA::is_nil(module)) {
            return;
        }
        CallRemote([&] { module->GetUnitId(mibVersion, types.out()); });
    } catch (const VxCore::WardenException&) {
        return;
    }
    Guard guard(m_lock);
    for (const CUnitId& id : m_unitIds) {
        if (!id.m_present) {
            continue;
        }
        for (CORBA::ULong i = 0; i < types->length(); ++i) {
            if (types[i] == id.m_unitType) {
                units.push_back(id);
            }
        }
    }
}

// False leaves `prefs` untouched. With showError false a refusal is silent, even if `failure` is
// given.
bool CUnitCollection::GetUnitSnmpPrefs(const std::string& mac, VxCore::UnitSnmpPref& prefs, bool showError,
                                       std::string* failure)
{
    VxCore::UnitCollectionEx_var module = Module();
    if (CORBA::is_nil(module)) {
        return false;
    }
    try {
        VxCore::UnitSnmpPref_var read;
        CallRemote([&] { module->GetUnitSnmpPref(mac.c_str(), read.out()); });
        prefs = read.in();
        return true;
    } catch (const VxCore::WardenException& e) {
        if (showError) {
            ReportTo(failure, FormatErrorResult(mac, IdlText(e.strMessage)));
        }
        return false;
    }
}

// An empty password is not sent, so it does not clear the one on the server. The preferences go
// first; if a password is then refused, the result is false although they were already accepted.
bool CUnitCollection::SetUnitSnmpPrefs(const std::string& mac, const VxCore::UnitSnmpPref& prefs,
                                       const std::string& authPassword, const std::string& privPassword,
                                       bool showError, std::string* failure)
{
    VxCore::UnitCollectionEx_var module = Module();
    if (CORBA::is_nil(module)) {
        return false;
    }
    try {
        CallRemote([&] {
            module->SetUnitSnmpPref(mac.c_str(), prefs);
            if (!authPassword.empty()) {
                module->SetAuthPassword(mac.c_str(), authPassword.c_str());
            }
            if (!privPassword.empty()) {
                module->SetPrivacyPassword(mac.c_str(), privPassword.c_str());
            }
        });
        return true;
    } catch (const VxCore::WardenException& e) {
        if (showError) {
            ReportTo(failure, FormatErrorResult(mac, IdlText(e.strMessage)));
        }
        return false;
    }
}

// Nothing is caught here, unlike in the preference calls above: a refusal reaches the caller as an
// exception, and false means only that there is no module.
bool CUnitCollection::GetSupportedSnmpVersions(long unitType, VxCore::SeqSnmpVersion& versions)
{
    VxCore::UnitCollectionEx_var module = Module();
    if (CORBA::is_nil(module)) {
        return false;
    }
    VxCore::SeqSnmpVersion_var read;
    CallRemote([&] { module->GetListOfSnmpVersionSupported(unitType, read.out()); });
    versions = read.in();
    return true;
}

// Costs one server query per candidate unit, after one for the reference. The given unit is not
// left out, so it can be in the result itself. A unit whose preferences cannot be read is reported
// and skipped.
void CUnitCollection::GetUnitsWithSameSnmpVersion(const CUnitId& unit, std::vector<CUnitId>& units)
{
    VxCore::UnitSnmpPref reference;
    if (!GetUnitSnmpPrefs(unit.GetMacAddress(), reference, true)) {
        return;
    }
    std::vector<CUnitId> snapshot;
    {
        // Each unit's preferences are asked without the lock.
        Guard guard(m_lock);
        snapshot = m_unitIds;
    }
    for (const CUnitId& id : snapshot) {
        // Tested before the query, so excluded unit types cost no preference read.
        if (!id.m_present || IsUnitTypeSupportingAbstraction(id.m_unitType, "ExcludeInMultipleUnitSNMPV3Parametres")) {
            continue;
        }
        VxCore::UnitSnmpPref prefs;
        if (GetUnitSnmpPrefs(id.GetMacAddress(), prefs, true) && prefs.lSnmpVersion == reference.lSnmpVersion) {
            units.push_back(id);
        }
    }
}
