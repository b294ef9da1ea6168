/*
 * Serves the units' settings groups from a cache with one slot per unit, and sends actions to the
 * units. A read checks support and presence, registers itself under the lock, calls the server
 * without the lock, and stores its result under the lock only if its ticket still counts. Callers
 * that meet a read in flight wait on its future instead of asking again. Invalidating, removing or
 * resetting units forgets their reads in flight, so a late answer cannot refill the cache.
 * Timeouts are passed to the document, which marks the unit offline.
 */
#include "client/session/AbstractionDataCollection.h"

#include "client/model/IdlText.h"
#include "client/session/CollectionDocument.h"
#include "client/session/Fleetwarden.h"

std::string FormatUnitPrefix(const std::string& mac)
{
    return mac + " : ";
}

std::string FormatErrorResult(const std::string& mac, const std::string& text)
{
    return FormatUnitPrefix(mac) + "ERROR - " + text;
}

std::string FormatWarningResult(const std::string& mac, const std::string& text)
{
    return FormatUnitPrefix(mac) + "WARNING - " + text;
}

std::string FormatSuccessResult(const std::string& mac, const std::string& text)
{
    return FormatUnitPrefix(mac) + "Success " + text;
}

std::string FormatUnsupportedValueWarning(const std::string& mac, const std::string& text, const std::string& value)
{
    return FormatWarningResult(mac, text + " (" + value + ")");
}

void AppendConversionResults(const std::string& mac, const VxCore::SeqString& warnings,
                             std::vector<std::string>& lines)
{
    if (warnings.length() < 2) {
        lines.push_back(FormatSuccessResult(mac, ""));
        return;
    }
    lines.push_back(FormatSuccessResult(
        mac, " - Conversion completed with " + std::to_string(warnings.length()) + " warning(s)"));
    for (CORBA::ULong i = 0; i < warnings.length(); ++i) {
        // A null entry becomes an empty text, since adding a null char pointer to a std::string is
        // undefined.
        lines.push_back(std::string(19, ' ') + (warnings[i].in() != nullptr ? warnings[i].in() : ""));
    }
    lines.emplace_back();
}

CProgressEndGuard::~CProgressEndGuard()
{
    // An unarmed guard stays silent, so the sink gets no end without a start.
    if (m_armed && m_sink != nullptr) {
        m_sink->OnProgressEnd();
    }
}

void CProgressEndGuard::Start(int steps)
{
    if (m_sink != nullptr) {
        m_sink->OnProgressStart(steps);
    }
    // Armed after the start was sent: if the sink throws there, no end follows.
    m_armed = true;
}

CAbstractionInfoCollection* CAbstractionDataCollection::DocumentInfo()
{
    return GetDocument() != nullptr ? &GetDocument()->GetAbstractionInfoCollection() : nullptr;
}

VxCore::SnmpAbstraction_ptr CAbstractionDataCollection::Module()
{
    if (GetDocument() == nullptr) {
        // Callers keep the result in a _var and test it with is_nil, so a detached collection
        // needs no separate check.
        return VxCore::SnmpAbstraction::_nil();
    }
    return GetDocument()->GetSession().GetSnmpAbstraction();
}

IProgressSink* CAbstractionDataCollection::Progress()
{
    return GetDocument() != nullptr ? GetDocument()->GetProgressSink() : nullptr;
}

void CAbstractionDataCollection::Reset(int firstUnitNumber, int slotCount)
{
    Guard guard(m_lock);
    m_groups.clear();
    // The slots start empty and a negative count gives none; GroupOf creates a unit's group on
    // first use.
    m_groups.resize(static_cast<size_t>(slotCount < 0 ? 0 : slotCount));
    m_firstUnitNumber = firstUnitNumber;
    // Reads begun under the old numbering must not store into the new slots.
    ForgetReads(nullptr);
}

bool CAbstractionDataCollection::AddUnit(const CUnitId& unit)
{
    Guard guard(m_lock);
    // Only the unit that directly follows the last slot is accepted. With first number 1 and three
    // slots that is unit 4, since 4 - 1 equals the size 3; a gap or a repeated number is refused.
    if (static_cast<long>(unit.m_unitNumber) - m_firstUnitNumber != static_cast<long>(m_groups.size())) {
        return false;
    }
    m_groups.emplace_back();
    return true;
}

bool CAbstractionDataCollection::RemoveUnit(const CUnitId& unit)
{
    Guard guard(m_lock);
    const long index = static_cast<long>(unit.m_unitNumber) - m_firstUnitNumber;
    if (index < 0 || index >= static_cast<long>(m_groups.size())) {
        return false;
    }
    // The slot is emptied, not erased: erasing it would shift the index of every later unit.
    m_groups[static_cast<size_t>(index)].reset();
    ForgetReads(&unit.m_unitNumber);
    return true;
}

int CAbstractionDataCollection::GetUnitSlotCount()
{
    Guard guard(m_lock);
    return static_cast<int>(m_groups.size());
}

bool CAbstractionDataCollection::IsUnitOnline(int unitNumber, bool requireOnline)
{
    Guard guard(m_lock);
    return GetDocument() != nullptr && GetDocument()->IsUnitPresent(unitNumber, requireOnline);
}

// Call under the lock. Creates the group when the slot is empty, so null means only that the
// number lies outside the slots: with first number 5, unit 7 uses slot 2.
CUnitAbstractionDataGroup* CAbstractionDataCollection::GroupOf(const CUnitId& unit)
{
    const long index = static_cast<long>(unit.m_unitNumber) - m_firstUnitNumber;
    if (index < 0 || index >= static_cast<long>(m_groups.size())) {
        return nullptr;
    }
    std::unique_ptr<CUnitAbstractionDataGroup>& slot = m_groups[static_cast<size_t>(index)];
    if (!slot) {
        slot = std::make_unique<CUnitAbstractionDataGroup>();
    }
    return slot.get();
}

bool CAbstractionDataCollection::IsAbstractionSupported(const CUnitId& unit, const std::string& name,
                                                        bool& supported)
{
    supported = false;
    // Presence is enough here, so a unit that is offline can still count as supported; callers
    // that need it online test that themselves. A missing document also ends here, before
    // DocumentInfo() is dereferenced.
    if (!IsUnitOnline(unit.m_unitNumber, false)) {
        return false;
    }
    {
        // A unit outside the slots (the unit collection grew without
        // AddUnit) counts as unsupported.
        Guard guard(m_lock);
        const long index = static_cast<long>(unit.m_unitNumber) - m_firstUnitNumber;
        if (index < 0 || index >= static_cast<long>(m_groups.size())) {
            return false;
        }
    }
    // Not under the lock: the type's descriptions may be asked from the
    // server first.
    supported = DocumentInfo()->IsAbstractionSupported(unit.m_unitType, name);
    if (supported) {
        Guard guard(m_lock);
        // Called only for its side effect of creating the unit's group.
        GroupOf(unit);
    }
    return supported;
}

namespace {

// The innermost fresh reads of this thread; null when it reads from the cache.
thread_local CAbstractionDataCollection::CFreshReads* t_freshReads = nullptr;
// This count only grows, so the difference between two values taken on one thread tells how many
// reads were refused in between.
thread_local unsigned t_refusedReads = 0;

}  // namespace

unsigned CAbstractionDataCollection::RefusedReadsOnThisThread()
{
    return t_refusedReads;
}

void CAbstractionDataCollection::CountRefusedRead()
{
    ++t_refusedReads;
}

CAbstractionDataCollection::CFreshReads::CFreshReads(CAbstractionDataCollection& owner, const CUnitId& unit)
    : m_owner(&owner), m_unitNumber(unit.m_unitNumber), m_outer(t_freshReads)
{
    // The scopes form a chain through m_outer, so they must end on the thread that made them and
    // in reverse order, as local variables do.
    t_freshReads = this;
}

CAbstractionDataCollection::CFreshReads::~CFreshReads()
{
    t_freshReads = m_outer;
}

bool CAbstractionDataCollection::FirstFreshRead(const CUnitId& unit, const char* key) const
{
    for (CFreshReads* reads = t_freshReads; reads != nullptr; reads = reads->m_outer) {
        if (reads->m_owner == this && reads->m_unitNumber == unit.m_unitNumber) {
            // The innermost scope for this collection and unit decides. insert().second is true
            // just once per key, so the first read goes to the unit and later ones in that scope
            // may use the cache. A nested scope has its own set and asks again.
            return reads->m_read.insert(key).second;
        }
    }
    return false;
}

void CAbstractionDataCollection::InvalidateUnit(const CUnitId& unit)
{
    Guard guard(m_lock);
    const long index = static_cast<long>(unit.m_unitNumber) - m_firstUnitNumber;
    if (!IsUnitOnline(unit.m_unitNumber, false) || index < 0 || index >= static_cast<long>(m_groups.size())) {
        return;
    }
    if (m_groups[static_cast<size_t>(index)]) {
        m_groups[static_cast<size_t>(index)]->InvalidateAll();
    }
    // Done even when the slot holds no group, so that reads in flight for the unit store nothing.
    ForgetReads(&unit.m_unitNumber);
}

CAbstractionDataCollection::SCachedState CAbstractionDataCollection::PeekGroup(const CUnitId& unit,
                                                                              const std::string& key)
{
    Guard guard(m_lock);
    SCachedState state;
    const long index = static_cast<long>(unit.m_unitNumber) - m_firstUnitNumber;
    // Looks at the slot directly instead of through GroupOf, so that peeking never creates a
    // group.
    if (index < 0 || index >= static_cast<long>(m_groups.size()) || !m_groups[static_cast<size_t>(index)]) {
        return state;
    }
    state.loadState = m_groups[static_cast<size_t>(index)]->GetLoadState(key);
    // Row -1 is the key of scalar groups and conditions; table rows use their index and row counts
    // kCountRow.
    if (const auto* read = m_reads.Find(LoadKey(unit.m_unitNumber, key, -1))) {
        state.waiting = read->shared.waiting;
    }
    return state;
}

void CAbstractionDataCollection::BeginRead(const LoadKey& key, bool waitAllowed, std::promise<Result>& promise,
                                           uint64_t& ticket, std::shared_future<Result>& waitFor)
{
    // A fresh read must not join one that began earlier, since that one may carry values from
    // before a change on the unit. It registers its own read instead.
    auto* read = waitAllowed ? m_reads.Find(key) : nullptr;
    if (read != nullptr) {
        waitFor = read->shared.result;
        ++read->shared.waiting;
        return;
    }
    ticket = m_reads.Begin(key, SLoad{promise.get_future().share()});
}

bool CAbstractionDataCollection::EndRead(const LoadKey& key, uint64_t ticket)
{
    // False means the read was forgotten or replaced meanwhile; the caller then leaves the cache
    // alone but still hands its result to its waiters.
    return m_reads.End(key, ticket);
}

void CAbstractionDataCollection::ForgetReads(const int* unitNumber)
{
    m_reads.ForgetIf([&](const LoadKey& key) { return unitNumber == nullptr || std::get<0>(key) == *unitNumber; });
}

void CAbstractionDataCollection::ForgetReads(int unitNumber, const std::string& key, const int* row)
{
    m_reads.ForgetIf([&](const LoadKey& read) {
        // With a null row everything but the row count matches, including the -1 of a scalar
        // group.
        return std::get<0>(read) == unitNumber && std::get<1>(read) == key &&
               (row != nullptr ? std::get<2>(read) == *row : std::get<2>(read) != kCountRow);
    });
}

int CAbstractionDataCollection::ReadRowCount(const CUnitId& unit, const char* key, bool fresh,
                                             void (*reset)(CUnitAbstractionDataGroup&, const char*, int))
{
    const LoadKey id(unit.m_unitNumber, key, kCountRow);
    std::promise<Result> promise;
    std::shared_future<Result> waitFor;
    uint64_t ticket = 0;
    {
        Guard guard(m_lock);
        CUnitAbstractionDataGroup* group = GroupOf(unit);
        if (group == nullptr) {
            return 0;
        }
        if (fresh) {
            // Dropping to zero rows discards the cached rows along with the count, which forces
            // the read below.
            reset(*group, key, 0);
        }
        const int cached = group->GetRowCount(key);
        // Zero stands for "not known", so a table that is really empty is asked for again on each
        // call.
        if (cached != 0) {
            return cached;
        }
        // Registered under the same lock as the cache check, so two threads cannot both find
        // nothing and both start an ordinary read.
        BeginRead(id, !fresh, promise, ticket, waitFor);
    }
    if (waitFor.valid()) {
        // Waits without the lock, because the reading thread needs it to finish. A null result
        // means that read threw, and counts as zero rows.
        const Result result = waitFor.get();
        return result ? *static_cast<const int*>(result.get()) : 0;
    }
    const std::string mac = unit.GetMacAddress();
    int count = 0;
    try {
        VxCore::SnmpAbstraction_var module = Module();
        if (!CORBA::is_nil(module)) {
            CORBA::Long read = 0;
            CallRemote([&] { module->GetSnmpAbstractionItemCount(mac.c_str(), key, read); });
            count = read < 0 ? 0 : static_cast<int>(read);
        }
    } catch (const VxCore::SnmpTimeOutException&) {
        // After a timeout or a refusal the count stays 0 and the normal path goes on: waiters get
        // 0, and the next call asks again.
        NotifyUnitTimeout(mac);
    } catch (const VxCore::WardenException&) {
        CountRefusedRead();
    } catch (...) {
        {
            Guard guard(m_lock);
            // The entry has to end before the exception leaves, or later callers would join a read
            // that never delivers. Waiters are then released with null.
            EndRead(id, ticket);
        }
        promise.set_value(nullptr);
        throw;
    }
    {
        Guard guard(m_lock);
        CUnitAbstractionDataGroup* group = EndRead(id, ticket) ? GroupOf(unit) : nullptr;
        // The rows are set up only while the count is still unknown; resetting a table filled
        // meanwhile would throw away its rows.
        if (group != nullptr && group->GetRowCount(key) == 0) {
            reset(*group, key, count);
        }
    }
    promise.set_value(std::make_shared<const int>(count));
    return count;
}

bool CAbstractionDataCollection::GetAbstractionInfo(long unitType, const std::string& name,
                                                    CUnitAbstractionInfo& info)
{
    Guard guard(m_lock);
    bool known = false;
    return DocumentInfo() != nullptr && DocumentInfo()->FindAbstractionInfo(unitType, name, &info, known);
}

void CAbstractionDataCollection::NotifyUnitTimeout(const std::string& mac)
{
    if (GetDocument() != nullptr) {
        GetDocument()->MarkUnitOffline(mac);
    }
}

namespace {

// What one action sent to the unit ended in; lines go through `emit`.
template <class Send, class Emit>
void RunAction(const std::string& mac, Send&& send, Emit&& emit, CAbstractionDataCollection& owner)
{
    try {
        // Only timeouts and server refusals become result lines; other exceptions, such as a
        // CCorbaException*, pass through to the caller.
        CallRemote(send);
    } catch (const VxCore::SnmpTimeOutException&) {
        emit(FormatErrorResult(mac, "Timeout"));
        owner.NotifyUnitTimeout(mac);
    } catch (const VxCore::WardenException& e) {
        emit(FormatErrorResult(mac, std::string("WardenException ") + IdlText(e.strMessage)));
    }
}

}  // namespace

bool CAbstractionDataCollection::ExecuteUnitAction(const CUnitId& unit, const std::string& action, std::string& line)
{
    // The checks take the lock each; the action is sent without it.
    const std::string mac = unit.GetMacAddress();
    if (!IsUnitOnline(unit.m_unitNumber, true)) {
        line = FormatErrorResult(mac, "Offline");
        return false;
    }
    bool supported = false;
    // The return value can be ignored, because supported is set to false before any early return.
    IsAbstractionSupported(unit, action, supported);
    if (!supported) {
        line = "Unsupported action.";
        return false;
    }
    VxCore::SnmpAbstraction_var module = Module();
    if (CORBA::is_nil(module)) {
        line = FormatErrorResult(mac, "Offline");
        return false;
    }
    RunAction(
        mac,
        [&] {
            CORBA::Any none;
            module->SetSnmpAbstractionFunction(mac.c_str(), action.c_str(), none);
            // Stands inside the sent action, so the success line is written only when the remote
            // call came back without an exception.
            line = FormatSuccessResult(mac, "");
        },
        [&](const std::string& text) { line = text; }, *this);
    // True means that the action was sent, not that it succeeded: after a timeout or a refusal the
    // result is also true and the line carries the error.
    return true;
}

bool CAbstractionDataCollection::ExecuteUnitActionWithWarnings(const CUnitId& unit, const std::string& action,
                                                               std::vector<std::string>& lines)
{
    // The checks take the lock each; the action is sent without it.
    const std::string mac = unit.GetMacAddress();
    if (!IsUnitOnline(unit.m_unitNumber, true)) {
        lines.push_back(FormatErrorResult(mac, "Offline"));
        return false;
    }
    bool supported = false;
    IsAbstractionSupported(unit, action, supported);
    if (!supported) {
        lines.emplace_back("Unsupported action.");
        return false;
    }
    VxCore::SnmpAbstraction_var module = Module();
    if (CORBA::is_nil(module)) {
        lines.push_back(FormatErrorResult(mac, "Offline"));
        return false;
    }
    RunAction(
        mac,
        [&] {
            CORBA::Any none;
            // The _var owns the sequence that the call hands back through out() and frees it, also
            // when an exception is thrown.
            VxCore::SeqString_var warnings;
            module->SetSnmpAbstractionFunctionWithReturnWarning(mac.c_str(), action.c_str(), none, warnings.out());
            AppendConversionResults(mac, warnings.in(), lines);
        },
        [&](const std::string& text) { lines.push_back(text); }, *this);
    return true;
}

// Reads a yes/no condition through ReadHolder, like a scalar group but with its own remote call.
// The default is returned when the unit is offline or its type lacks the condition.
CAbstractionCondition CAbstractionDataCollection::GetCondition(const CUnitId& unit, const char* name)
{
    CAbstractionCondition copy = g_defaultAbstractionCondition;
    bool supported = false;
    IsAbstractionSupported(unit, name, supported);
    if (supported && IsUnitOnline(unit.m_unitNumber, true)) {
        const std::string mac = unit.GetMacAddress();
        copy = ReadHolder<CAbstractionCondition>(
            LoadKey(unit.m_unitNumber, name, -1), false, g_defaultAbstractionCondition,
            [&]() -> CAbstractionCondition* {
                CUnitAbstractionDataGroup* group = GroupOf(unit);
                return group != nullptr ? &group->GetScalar<CAbstractionCondition>(name) : nullptr;
            },
            [&](CAbstractionCondition& read) {
                try {
                    VxCore::SnmpAbstraction_var module = Module();
                    if (CORBA::is_nil(module)) {
                        // An invalidated copy is not stored by ReadHolder, which resets the cached
                        // entry instead, so the next request asks the server again.
                        read.Invalidate();
                        return;
                    }
                    CORBA::Boolean result = false;
                    CallRemote([&] { module->GetSnmpAbstractionCondition(mac.c_str(), name, result); });
                    read.SetFromValue(result ? 1 : 0);
                } catch (const VxCore::SnmpTimeOutException&) {
                    read.Invalidate();
                    NotifyUnitTimeout(mac);
                } catch (const VxCore::WardenException&) {
                    read.Invalidate();
                }
            });
    }
    // Set on the returned copy in every case, so that a default copy gets the document's
    // descriptions too.
    copy.SetInfoCollection(DocumentInfo());
    return copy;
}

CAbstractionCondition CAbstractionDataCollection::GetSipProtocolCondition(const CUnitId& unit)
{
    return GetCondition(unit, g_nameIsCurrentSignalingProtocolSip);
}

CAbstractionCondition CAbstractionDataCollection::GetMgcpProtocolCondition(const CUnitId& unit)
{
    return GetCondition(unit, g_nameIsCurrentSignalingProtocolMgcp);
}

CAbstractionCondition CAbstractionDataCollection::GetNcsProtocolCondition(const CUnitId& unit)
{
    return GetCondition(unit, g_nameIsCurrentSignalingProtocolNcs);
}

CLastResult CAbstractionDataCollection::GetLastResult(const CUnitId& unit)
{
    CLastResult result = g_defaultLastResult;
    bool supported = false;
    IsAbstractionSupported(unit, g_keyLastResult, supported);
    if (supported && IsUnitOnline(unit.m_unitNumber, true)) {
        // Never cached: every request reads the unit, without the lock.
        CLastResult fresh;
        // Puts the local holder in the state that ReadHolder gives its copies before loading.
        // LoadGroup then fills it, or invalidates it on a timeout or a refusal.
        fresh.SetLoadState(CUnitData::kLoading);
        LoadGroup(unit.GetMacAddress(), fresh, -1);
        result = fresh;
    }
    result.SetInfoCollection(DocumentInfo());
    return result;
}
