#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "VxCore.h"
#include "client/model/GroupHolders.h"
#include "client/model/UnitAbstractionDataGroup.h"
#include "client/session/DocumentPart.h"
#include "client/session/AbstractionInfoCollection.h"
#include "client/session/CorbaException.h"
#include "client/session/Sinks.h"
#include "client/session/UnitInfo.h"

class CFleetwardenClientDoc;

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
// Lock: one recursive mutex guarding the slots and every cached holder,
// held across the remote calls of reads, loads, row counts, actions and
// conditions and released before a write's save. Order: this lock, then the
// unit collection's, then the metadata cache's, then the session's. A
// CORBA failure leaves an operation as CCorbaException* after the lock is
// released.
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

#include "client/access/AccessPattern.inc"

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

    std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<CUnitAbstractionDataGroup>> m_groups;
    int m_firstUnitNumber = 0;
};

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
    {
        Guard guard(m_lock);
        bool supported = false;
        IsAbstractionSupported(unit, H::Key(), supported);
        if (supported && IsUnitOnline(unit.m_unitNumber, true)) {
            H& cached = GroupOf(unit)->template GetScalar<H>(H::Key());
            if (FirstFreshRead(unit, H::Key())) {
                cached.Invalidate();
            }
            if (cached.BeginLoad() == CUnitData::kNotLoaded) {
                LoadGroup(unit.GetMacAddress(), cached, -1);
            }
            copy = cached;
        }
    }
    copy.SetInfoCollection(DocumentInfo());
    return copy;
}

template <class H>
int CAbstractionDataCollection::GetTableRowCount(const CUnitId& unit)
{
    Guard guard(m_lock);
    bool supported = false;
    IsAbstractionSupported(unit, H::Key(), supported);
    if (!supported || !IsUnitOnline(unit.m_unitNumber, true)) {
        return 0;
    }
    CUnitAbstractionDataGroup* group = GroupOf(unit);
    if (FirstFreshRead(unit, H::Key())) {
        group->template ResetRows<H>(H::Key(), 0);
    }
    const int cached = group->GetRowCount(H::Key());
    if (cached != 0) {
        return cached;
    }
    VxCore::SnmpAbstraction_var module = Module();
    if (CORBA::is_nil(module)) {
        return 0;
    }
    const std::string mac = unit.GetMacAddress();
    CORBA::Long count = 0;
    try {
        CallRemote([&] { module->GetSnmpAbstractionItemCount(mac.c_str(), H::Key(), count); });
    } catch (const VxCore::SnmpTimeOutException&) {
        NotifyUnitTimeout(mac);
        return 0;
    } catch (const VxCore::WardenException&) {
        CountRefusedRead();
        return 0;
    }
    group->template ResetRows<H>(H::Key(), count < 0 ? 0 : static_cast<int>(count));
    return group->GetRowCount(H::Key());
}

template <class H>
H CAbstractionDataCollection::GetTableRow(const CUnitId& unit, int row)
{
    const int count = GetTableRowCount<H>(unit);
    H copy = H::Default();
    {
        Guard guard(m_lock);
        bool supported = false;
        IsAbstractionSupported(unit, H::Key(), supported);
        if (supported && IsUnitOnline(unit.m_unitNumber, true) && row >= 0 && row < count) {
            H* cached = GroupOf(unit)->template GetRow<H>(H::Key(), row);
            if (cached != nullptr) {
                if (cached->BeginLoad() == CUnitData::kNotLoaded) {
                    LoadGroup(unit.GetMacAddress(), *cached, row);
                }
                copy = *cached;
            }
        }
    }
    copy.SetInfoCollection(DocumentInfo());
    return copy;
}
