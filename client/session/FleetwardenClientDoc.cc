/*
 * Ties one session to the caches built on it and keeps them in step when units come and go.
 * LinkSession copies the session and reloads; the unit list is read first because the group and
 * data caches take their numbering from it. Adding or deleting a unit goes to the server first,
 * and the caches change only once it has agreed. The caches reach the session, the views and the
 * error report through this object.
 */
#include "client/session/FleetwardenClientDoc.h"

#include "client/model/IdlText.h"

CFleetwardenClientDoc::CFleetwardenClientDoc()
{
    m_units.SetDocument(this);
    m_info.SetDocument(this);
    m_data.SetDocument(this);
    m_filters.SetDocument(this);
    m_groups.SetDocument(this);
    m_groupInfo.SetDocument(this);
    m_hierarchies.SetDocument(this);
}

void CFleetwardenClientDoc::LinkSession(const CFleetwarden& session)
{
    m_session = session;
    Reload();
}

bool CFleetwardenClientDoc::Reload()
{
    // The result depends on the unit list alone; the other loads still run after a failure, and
    // theirs are not returned.
    const bool loaded = m_units.LoadUnits(true);
    m_groupInfo.LoadVirtualGroups();
    m_groups.Reset(m_units.GetFirstUnitNumber(), m_units.GetUnitSlotCount());
    m_hierarchies.LoadHierarchies();
    m_filters.LoadFilters();
    m_data.Reset(m_units.GetFirstUnitNumber(), m_units.GetUnitSlotCount());
    return loaded;
}

bool CFleetwardenClientDoc::IsUnitPresent(int unitNumber, bool requireOnline)
{
    return m_units.IsUnitPresent(unitNumber, requireOnline);
}

VxCore::UnitCollectionEx_ptr CFleetwardenClientDoc::GetUnitCollectionModule()
{
    return m_session.GetUnitCollectionEx();
}

bool CFleetwardenClientDoc::AddUnit(const std::string& mac, const VxCore::UnitInfoEx& info, CUnitId& unit,
                                    std::string& error)
{
    if (!CallUnitCollection([&](VxCore::UnitCollectionEx_ptr m) { m->AddUnitInfoEx(mac.c_str(), info); }, error)) {
        return false;
    }
    CUnitInfo record;
    record.CopyFrom(info);
    m_units.AddOrUpdateUnit(mac, record, unit);
    m_groups.AddUnit(unit);
    // AddUnit leaves a slot that already exists untouched, so invalidating it is what clears links
    // held for that unit number before.
    m_groups.InvalidateUnit(unit);
    m_data.AddUnit(unit);
    m_data.InvalidateUnit(unit);
    return true;
}

bool CFleetwardenClientDoc::DeleteUnit(const CUnitId& unit, std::string& error)
{
    const std::string mac = unit.GetMacAddress();
    // A separate text keeps the caller's error unchanged when the call fails without a reason; in
    // that case nothing is reported either.
    std::string refused;
    if (!CallUnitCollection([&](VxCore::UnitCollectionEx_ptr m) { m->DeleteUnitInfo(mac.c_str()); }, refused)) {
        if (!refused.empty()) {
            error = refused;
            ReportError(refused);
        }
        return false;
    }
    m_units.RemoveUnit(unit);
    // The slot is emptied but stays, since slots are found by unit number and taking one out would
    // shift those after it.
    m_groups.InvalidateUnit(unit);
    m_data.RemoveUnit(unit);
    return true;
}

std::vector<CUnitId> CFleetwardenClientDoc::RemoveUnitsNotListed()
{
    const std::vector<CUnitId> removed = m_units.RemoveUnitsNotListed();
    for (const CUnitId& unit : removed) {
        m_groups.InvalidateUnit(unit);
        m_data.RemoveUnit(unit);
        PostMessageToAllViews(unit.m_unitNumber, IUnitUpdateSink::kRemoved);
    }
    return removed;
}

bool CFleetwardenClientDoc::RemoveUnitIfDeleted(const CUnitId& unit)
{
    if (m_units.IsUnitPresent(unit.m_unitNumber, false) && !m_units.IsUnitListed(unit)) {
        RemoveUnitsNotListed();
    }
    return !m_units.IsUnitPresent(unit.m_unitNumber, false);
}

void CFleetwardenClientDoc::PostMessageToAllViews(int unitNumber, int code)
{
    // The pointer is loaded once, so the one tested is the one called even if the sink is changed
    // meanwhile.
    if (IUnitUpdateSink* sink = m_unitSink.load()) {
        sink->OnUnitUpdated(unitNumber, code);
    }
}

void CFleetwardenClientDoc::MarkUnitOffline(const std::string& mac)
{
    m_units.MarkUnitOffline(mac);
}

void CFleetwardenClientDoc::ReportError(const std::string& text)
{
    if (IErrorReporter* reporter = m_errorReporter.load()) {
        reporter->ReportError(text);
    }
}

std::vector<CUnitId> CFleetwardenClientDoc::GetPolledUnitIds()
{
    RemoveUnitsNotListed();
    return m_units.GetUnitIds();
}

bool CFleetwardenClientDoc::RefreshPolledUnit(const CUnitId& unit)
{
    return m_units.RefreshUnit(unit, true, false);
}
