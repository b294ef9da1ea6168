#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "VxCore.h"
#include "client/model/GroupHolders.h"
#include "client/model/UnitAbstractionDataGroup.h"
#include "client/session/DocumentPart.h"
#include "client/session/ReadsInFlight.h"
#include "client/session/AbstractionInfoCollection.h"
#include "client/session/CorbaException.h"
#include "client/session/Sinks.h"
#include "client/session/UnitInfo.h"

// Result lines for the message log: "MAC : " then "Success ", "WARNING - "
// or "ERROR - " and a text.
std::string FormatUnitPrefix(const std::string& mac);
std::string FormatErrorResult(const std::string& mac, const std::string& text);
std::string FormatWarningResult(const std::string& mac, const std::string& text);
std::string FormatSuccessResult(const std::string& mac, const std::string& text);
std::string FormatUnsupportedValueWarning(const std::string& mac, const std::string& text, const std::string& value);
// The lines of an action that returned warnings (fewer than two: one
// success line; otherwise a summary, the indented warnings, an empty line).
void AppendConversionResults(const std::string& mac, const VxCore::SeqString& warnings,
                             std::vector<std::string>& lines);

// Sends the end of a multi-unit apply on every way out once armed.
class CProgressEndGuard {
public:
    explicit CProgressEndGuard(IProgressSink* sink) : m_sink(sink) {}
    CProgressEndGuard(const CProgressEndGuard&) = delete;
    CProgressEndGuard& operator=(const CProgressEndGuard&) = delete;
    ~CProgressEndGuard();
    // Sends the start with the number of steps and arms the guard.
    void Start(int steps);

private:
    IProgressSink* m_sink;
    bool m_armed = false;
};

// An enumerated member of a settings group's structure, for the translation
// by label between unit types.
template <class TStruct>
struct CEnumMember {
    const char* field;        // the IDL member name, as in the descriptions
    const char* description;  // what the warning line calls it
    CORBA::Long TStruct::*member;
};

// The document's access to the units' settings groups: one cache of holders
// per unit slot (slot = unit number - first unit number), result lines per
// unit, progress of multi-unit writes.
//
// A settings group is described to the templates below by its holder class
// H (a CStructHolder) with its static Key() (the repository id) and
// Default() (the default instance).
//
// Lock: one recursive mutex guarding the slots, every cached holder and the
// reads in flight; never held across a remote read, action or write. A
// group, condition or row count being read is "Loading" under the lock, read
// without it, and stored under it only while the entry still names that
// read (CReadsInFlight): an invalidation, a newer (fresh) read or the end of
// a write of the entry meanwhile wins. A write invalidates its entries before
// it and again once it returns, ending their reads in flight, so that no
// read made meanwhile leaves the values from before it. A second
// reader of an entry in flight waits for that read alone, never for the
// collection; the windows read off the GUI thread and draw the copies they
// hold meanwhile. Order: this lock, then the unit collection's, then the
// metadata cache's, then the session's. A CORBA failure leaves an operation
// as CCorbaException* after the lock is released.
class CAbstractionDataCollection : public CDocumentPart {
public:
    CAbstractionDataCollection() = default;
    CAbstractionDataCollection(const CAbstractionDataCollection&) = delete;
    CAbstractionDataCollection& operator=(const CAbstractionDataCollection&) = delete;
    virtual ~CAbstractionDataCollection() = default;

    void Reset(int firstUnitNumber, int slotCount);
    bool AddUnit(const CUnitId& unit);
    bool RemoveUnit(const CUnitId& unit);
    int GetUnitSlotCount();
    bool IsUnitOnline(int unitNumber, bool requireOnline);
    bool IsAbstractionSupported(const CUnitId& unit, const std::string& name, bool& supported);
    void InvalidateUnit(const CUnitId& unit);
    // From the metadata already cached; never asks the server.
    bool GetAbstractionInfo(long unitType, const std::string& name, CUnitAbstractionInfo& info);

    bool ExecuteUnitAction(const CUnitId& unit, const std::string& action, std::string& line);
    bool ExecuteUnitActionWithWarnings(const CUnitId& unit, const std::string& action,
                                       std::vector<std::string>& lines);
    CAbstractionCondition GetSipProtocolCondition(const CUnitId& unit);
    CAbstractionCondition GetMgcpProtocolCondition(const CUnitId& unit);
    CAbstractionCondition GetNcsProtocolCondition(const CUnitId& unit);
    CLastResult GetLastResult(const CUnitId& unit);
    void NotifyUnitTimeout(const std::string& mac);

    // A unit's cached scalar group (or condition) as it stands, never read:
    // its load state and the readers waiting for its read in flight.
    struct SCachedState {
        int loadState = CUnitData::kNotLoaded;
        int waiting = 0;
    };
    SCachedState PeekGroup(const CUnitId& unit, const std::string& key);

    // While one lives, the reads its thread makes of the unit through this
    // collection ask the unit once per group instead of answering from the
    // cache (a table's rows are counted again); what they read is cached as
    // usual. A copy that a write starts from is read under one: the cache
    // may be older than a change made on the unit since.
    class CFreshReads {
    public:
        CFreshReads(CAbstractionDataCollection& owner, const CUnitId& unit);
        CFreshReads(const CFreshReads&) = delete;
        CFreshReads& operator=(const CFreshReads&) = delete;
        ~CFreshReads();

    private:
        friend class CAbstractionDataCollection;
        const CAbstractionDataCollection* m_owner;
        int m_unitNumber;
        std::set<std::string> m_read;
        CFreshReads* m_outer;
    };

    // Reads this thread has had refused by the server (not timed out): the
    // refusal a unit deleted by another client gets.
    static unsigned RefusedReadsOnThisThread();

    // The common read of a scalar group: the cached holder (read from the
    // server on first use) or the default when unsupported or offline.
    template <class H>
    H GetScalarGroup(const CUnitId& unit);
    // Table groups: the row count (asked once, then cached) and one row.
    template <class H>
    int GetTableRowCount(const CUnitId& unit);
    template <class H>
    H GetTableRow(const CUnitId& unit, int row);

    // The access pattern of the settings groups and the groups' own
    // operations; the templates are defined in client/access/AccessPattern.h.
    // What a writable group's result lines say and what its write touches.
    struct SGroupTexts {
        const char* unsupported;      // warning: the unit's type lacks the group
        const char* success;          // a table's takes %s (the success prefix) and %d (row from 1)
        const char* timeout;
        const char* exception;        // %s the server's message, %d a table's row from 1
        const char* typeUnsupported;  // multi-unit set, target type without the group; null: `unsupported`
        std::vector<const char*> companions;  // read-only views invalidated by a write
        bool table;
        bool companionsWithOwnRow;  // views invalidated only when the written row was cached
        bool companionsSameRow;     // only the companions' row of the written number
        bool unsupportedIsError;    // the unsupported line is an error line
        bool supportFirst;          // multi-unit set: the target's support before any translation
        bool copiesCredentials;     // multi-unit set: the rows carry secrets to every target
    };

    // One unit: invalidate (own holder or cached row, then the companions),
    // then write; a table refuses a negative row.
    template <class H>
    bool AccessSet(const CUnitId& unit, int row, const H& value, std::string& line, const SGroupTexts& texts);
    template <class H>
    bool AccessSave(const std::string& mac, const H& value, int row, std::string& line, const SGroupTexts& texts);
    // Several units; with translated members, targets of another type get
    // the values of the same labels in their own type's description. True
    // only when every target was written.
    template <class H>
    bool AccessSetForUnits(const CUnitId& source, const std::vector<CUnitId>& targets, const H& value,
                           std::vector<std::string>& lines, const SGroupTexts& texts,
                           const std::vector<CEnumMember<typename H::Struct>>& translated);
    // Row j of `rows` to row j of every target; one progress step per target
    // and given row.
    template <class H>
    void AccessSetRowsForUnits(const CUnitId& source, const std::vector<CUnitId>& targets, const std::vector<H>& rows,
                               std::vector<std::string>& lines, const SGroupTexts& texts,
                               const std::vector<CEnumMember<typename H::Struct>>& translated);

    // The unit type's description of an abstraction, asked from the server
    // when the type's descriptions are not cached yet.
    bool FindDescription(long unitType, const char* key, CUnitAbstractionInfo& info);
    // Every translated member's label looked up before any is tested; the
    // first failing one gives the warning line.
    template <class S>
    bool TranslateMembers(const CUnitAbstractionInfo& sourceInfo, const CUnitAbstractionInfo& targetInfo, S& data,
                          const std::vector<CEnumMember<S>>& members, const std::string& mac, std::string& line);
    void SendProgressStep();
    bool Supports(const CUnitId& unit, const char* key);

    // Each other target keeps its own static FQDN.
    bool SetUnitFqdnForUnits(const CUnitId& source, const std::vector<CUnitId>& targets, const CUnitFqdn& value,
                             std::vector<std::string>& lines);
    // Asks the server to forget the item OIDs it cached for the unit's type.
    bool ClearItemUnitOidsCache(const CUnitId& unit);

    // Every other unit keeps its own local address.
    bool SetUnitIpConfigForUnits(const CUnitId& source, const std::vector<CUnitId>& targets,
                                 const CUnitIpConfig& value, std::vector<std::string>& lines);
    // With `perUnitFileName` each target's path is its MAC address and ".cfg".
    bool SetStartupConfigurationUploadDigitalForUnits(const CUnitId& source, const std::vector<CUnitId>& targets,
                                                      const CStartupConfigurationUploadDigital& value,
                                                      bool perUnitFileName, std::vector<std::string>& lines);

    // The operations of every settings group, generated from the group table.
#include "client/session/AbstractionDataMembers.inc"

private:
    using Guard = std::lock_guard<std::recursive_mutex>;

    CUnitAbstractionDataGroup* GroupOf(const CUnitId& unit);
    CAbstractionInfoCollection* DocumentInfo();
    VxCore::SnmpAbstraction_ptr Module();
    IProgressSink* Progress();
    template <class H>
    void LoadGroup(const std::string& mac, H& holder, int row);
    CAbstractionCondition GetCondition(const CUnitId& unit, const char* name);
    // True the first time the thread's fresh reads of `unit` meet `key`:
    // the cached copy is then not to be answered.
    bool FirstFreshRead(const CUnitId& unit, const char* key) const;
    static void CountRefusedRead();

    // A read in flight: the entry it marked "Loading" (unit number, key,
    // row; kCountRow for a table's row count) and what its readers get:
    // the holder or row count as read, null when the read failed outright.
    using Result = std::shared_ptr<const void>;
    using LoadKey = std::tuple<int, std::string, int>;
    struct SLoad {
        std::shared_future<Result> result;
        int waiting = 0;
    };
    static constexpr int kCountRow = -2;
    // Under the lock: the entry's read in flight, or a new one that this
    // caller makes (`promise` set, `waitFor` left invalid).
    void BeginRead(const LoadKey& key, bool waitAllowed, std::promise<Result>& promise, uint64_t& ticket,
                   std::shared_future<Result>& waitFor);
    // Under the lock: true when `key` still names the read `ticket`, which
    // then ends.
    bool EndRead(const LoadKey& key, uint64_t ticket);
    // Under the lock: the reads in flight of a unit (or of all) stop
    // counting; they store nothing.
    void ForgetReads(const int* unitNumber);
    // Under the lock: the reads in flight of the unit's `key` end, of row
    // `row` or, with null, of every row (not the row count).
    void ForgetReads(int unitNumber, const std::string& key, const int* row);
    // One cached holder read without the lock: `locate` finds it under the
    // lock (null: none, the result is `absent`), `read` fills a copy from
    // the server. `fresh`: not answered from the cache nor from a read that
    // was in flight before.
    template <class H, class Locate, class Read>
    H ReadHolder(const LoadKey& key, bool fresh, const H& absent, Locate&& locate, Read&& read);
    // A table's row count, read the same way; `reset` refills the cached
    // rows of the group with that many.
    int ReadRowCount(const CUnitId& unit, const char* key, bool fresh,
                     void (*reset)(CUnitAbstractionDataGroup&, const char*, int));
    template <class H>
    static void ResetRowsOf(CUnitAbstractionDataGroup& group, const char* key, int count)
    {
        group.template ResetRows<H>(key, count);
    }

    std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<CUnitAbstractionDataGroup>> m_groups;
    int m_firstUnitNumber = 0;
    CReadsInFlight<LoadKey, SLoad> m_reads;
};

template <class H, class Locate, class Read>
H CAbstractionDataCollection::ReadHolder(const LoadKey& key, bool fresh, const H& absent, Locate&& locate,
                                         Read&& read)
{
    std::promise<Result> promise;
    std::shared_future<Result> waitFor;
    uint64_t ticket = 0;
    {
        Guard guard(m_lock);
        H* cached = locate();
        if (cached == nullptr) {
            return absent;
        }
        if (fresh) {
            cached->Invalidate();
        }
        const int before = cached->BeginLoad();
        if (before == CUnitData::kLoaded) {
            return *cached;
        }
        BeginRead(key, before == CUnitData::kLoading, promise, ticket, waitFor);
    }
    if (waitFor.valid()) {
        const Result result = waitFor.get();
        return result ? *static_cast<const H*>(result.get()) : H();
    }
    H copy;
    copy.SetLoadState(CUnitData::kLoading);
    try {
        read(copy);
    } catch (...) {
        {
            Guard guard(m_lock);
            H* cached = EndRead(key, ticket) ? locate() : nullptr;
            if (cached != nullptr && cached->GetLoadState() == CUnitData::kLoading) {
                cached->Invalidate();
            }
        }
        promise.set_value(nullptr);
        throw;
    }
    {
        Guard guard(m_lock);
        H* cached = EndRead(key, ticket) ? locate() : nullptr;
        if (cached != nullptr && cached->GetLoadState() == CUnitData::kLoading) {
            if (copy.GetLoadState() == CUnitData::kLoaded) {
                *cached = copy;
            } else {
                cached->Invalidate();
            }
        }
    }
    promise.set_value(std::make_shared<const H>(copy));
    return copy;
}

template <class H>
void CAbstractionDataCollection::LoadGroup(const std::string& mac, H& holder, int row)
{
    try {
        VxCore::SnmpAbstraction_var module = Module();
        if (CORBA::is_nil(module)) {
            holder.Invalidate();
            return;
        }
        CORBA::Any any;
        any <<= typename H::Struct();
        CallRemote([&] { module->GetSnmpAbstractionStruct(mac.c_str(), any, row); });
        const typename H::Struct* read = nullptr;
        if (any >>= read) {
            holder.SetFromStruct(*read);
        } else {
            // The wrong structure: not loaded, so the next read asks again.
            holder.Invalidate();
        }
    } catch (const VxCore::SnmpTimeOutException&) {
        holder.Invalidate();
        NotifyUnitTimeout(mac);
    } catch (const VxCore::WardenException&) {
        holder.Invalidate();
        CountRefusedRead();
    } catch (CCorbaException*) {
        holder.Invalidate();
        throw;
    }
}

template <class H>
H CAbstractionDataCollection::GetScalarGroup(const CUnitId& unit)
{
    H copy = H::Default();
    bool supported = false;
    IsAbstractionSupported(unit, H::Key(), supported);
    if (supported && IsUnitOnline(unit.m_unitNumber, true)) {
        const std::string mac = unit.GetMacAddress();
        copy = ReadHolder<H>(
            LoadKey(unit.m_unitNumber, H::Key(), -1), FirstFreshRead(unit, H::Key()), H::Default(),
            [&]() -> H* {
                CUnitAbstractionDataGroup* group = GroupOf(unit);
                return group != nullptr ? &group->template GetScalar<H>(H::Key()) : nullptr;
            },
            [&](H& read) { LoadGroup(mac, read, -1); });
    }
    copy.SetInfoCollection(DocumentInfo());
    return copy;
}

template <class H>
int CAbstractionDataCollection::GetTableRowCount(const CUnitId& unit)
{
    bool supported = false;
    IsAbstractionSupported(unit, H::Key(), supported);
    if (!supported || !IsUnitOnline(unit.m_unitNumber, true)) {
        return 0;
    }
    return ReadRowCount(unit, H::Key(), FirstFreshRead(unit, H::Key()), &ResetRowsOf<H>);
}

template <class H>
H CAbstractionDataCollection::GetTableRow(const CUnitId& unit, int row)
{
    const int count = GetTableRowCount<H>(unit);
    H copy = H::Default();
    bool supported = false;
    IsAbstractionSupported(unit, H::Key(), supported);
    if (supported && IsUnitOnline(unit.m_unitNumber, true) && row >= 0 && row < count) {
        const std::string mac = unit.GetMacAddress();
        copy = ReadHolder<H>(
            LoadKey(unit.m_unitNumber, H::Key(), row), false, H::Default(),
            [&]() -> H* {
                CUnitAbstractionDataGroup* group = GroupOf(unit);
                return group != nullptr ? group->template GetRow<H>(H::Key(), row) : nullptr;
            },
            [&](H& read) { LoadGroup(mac, read, row); });
    }
    copy.SetInfoCollection(DocumentInfo());
    return copy;
}
