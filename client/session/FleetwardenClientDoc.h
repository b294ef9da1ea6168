#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "client/session/AbstractionDataCollection.h"
#include "client/session/AbstractionInfoCollection.h"
#include "client/session/CollectionDocument.h"
#include "client/session/Fleetwarden.h"
#include "client/session/FiltersManager.h"
#include "client/session/GroupCollection.h"
#include "client/session/GroupInfoCollection.h"
#include "client/session/Hierarchies.h"
#include "client/session/Sinks.h"
#include "client/session/UnitCollection.h"

// What the polling manager asks of a document.
class IPolledDocument {
public:
    virtual ~IPolledDocument() = default;
    virtual std::vector<CUnitId> GetPolledUnitIds() = 0;
    // True when the unit's record changed.
    virtual bool RefreshPolledUnit(const CUnitId& unit) = 0;
};

// One server connection's fleet model: the session and every cache built
// on it, linked to each other and to the shell's sinks.
//
// Lock order of the caches, first taken first:
//   abstraction collection -> unit collection -> metadata cache -> session;
//   group collection, group info, filters, hierarchies -> session.
// No cache takes a lock that comes before its own; the sinks never call
// back. Every operation of the caches is safe from any thread; LinkSession
// and the sink setters run before the document is shared with other threads.
class CFleetwardenClientDoc : public IPolledDocument, public ICollectionDocument {
public:
    CFleetwardenClientDoc();
    CFleetwardenClientDoc(const CFleetwardenClientDoc&) = delete;
    CFleetwardenClientDoc& operator=(const CFleetwardenClientDoc&) = delete;
    ~CFleetwardenClientDoc() override = default;

    // Sinks are set before the document is used and outlive it.
    void SetUnitUpdateSink(IUnitUpdateSink* sink) { m_unitSink = sink; }
    void SetProgressSink(IProgressSink* sink) { m_progressSink = sink; }
    void SetErrorReporter(IErrorReporter* reporter) { m_errorReporter = reporter; }
    IProgressSink* GetProgressSink() const override { return m_progressSink; }

    // Takes a copy of a logged-in session, then loads the fleet model.
    void LinkSession(const CFleetwarden& session);
    // Units, virtual groups, group links, hierarchies, filters and the
    // abstraction cache, in this order. False when the unit list failed.
    bool Reload();

    CFleetwarden& GetSession() override { return m_session; }
    CUnitCollection& GetUnitCollection() override { return m_units; }
    CAbstractionInfoCollection& GetAbstractionInfoCollection() override { return m_info; }
    CAbstractionDataCollection& GetAbstractionDataCollection() override { return m_data; }
    CFiltersManager& GetFiltersManager() { return m_filters; }
    CGroupCollection& GetGroupCollection() { return m_groups; }
    CGroupInfoCollection& GetGroupInfoCollection() { return m_groupInfo; }
    CHierarchiesManager& GetHierarchiesManager() { return m_hierarchies; }

    bool IsUnitPresent(int unitNumber, bool requireOnline) override;
    VxCore::UnitCollectionEx_ptr GetUnitCollectionModule() override;

    // A unit added on the server (AddUnitInfoEx) gets its slot in every
    // cache; false with `error` when the server refused.
    bool AddUnit(const std::string& mac, const VxCore::UnitInfoEx& info, CUnitId& unit, std::string& error);
    // The server deletes the unit first; only then do the caches drop it.
    bool DeleteUnit(const CUnitId& unit, std::string& error);
    // Units the server no longer lists leave every cache, each told to the
    // views (kRemoved); returns them. A lost connection leaves as
    // CCorbaException*.
    std::vector<CUnitId> RemoveUnitsNotListed();
    // Whether another client deleted the unit: the server is asked for the
    // unit alone, and only when it no longer knows it is the whole list read,
    // which removes it (and any other unit gone) as a fleet re-read does.
    // True when the unit is no longer present. A lost connection leaves as
    // CCorbaException*.
    bool RemoveUnitIfDeleted(const CUnitId& unit);

    void PostMessageToAllViews(int unitNumber, int code) override;
    void MarkUnitOffline(const std::string& mac) override;
    void ReportError(const std::string& text) override;

    // The units of a polling pass: the server's list is read first, so
    // that units deleted elsewhere leave.
    std::vector<CUnitId> GetPolledUnitIds() override;
    bool RefreshPolledUnit(const CUnitId& unit) override;

private:
    CFleetwarden m_session;
    CUnitCollection m_units;
    CAbstractionInfoCollection m_info;
    CAbstractionDataCollection m_data;
    CFiltersManager m_filters;
    CGroupCollection m_groups;
    CGroupInfoCollection m_groupInfo;
    CHierarchiesManager m_hierarchies;
    std::atomic<IUnitUpdateSink*> m_unitSink{nullptr};
    std::atomic<IProgressSink*> m_progressSink{nullptr};
    std::atomic<IErrorReporter*> m_errorReporter{nullptr};
};
