#pragma once

#include <string>

#include "VxCore.h"
#include "client/model/IdlText.h"
#include "client/session/CorbaException.h"

class CAbstractionDataCollection;
class CAbstractionInfoCollection;
class CFleetwarden;
class CUnitCollection;
class IProgressSink;

// What a collection asks of the document that holds it: the session, the
// few sibling caches it reads, and the document's reports to the views.
// The document includes every collection, so a collection sees it only
// through this.
class ICollectionDocument {
public:
    virtual ~ICollectionDocument() = default;

    virtual CFleetwarden& GetSession() = 0;
    virtual CUnitCollection& GetUnitCollection() = 0;
    virtual CAbstractionInfoCollection& GetAbstractionInfoCollection() = 0;
    virtual CAbstractionDataCollection& GetAbstractionDataCollection() = 0;
    virtual IProgressSink* GetProgressSink() const = 0;
    // The unit collection's IsUnitPresent, for a cache that cannot include it.
    virtual bool IsUnitPresent(int unitNumber, bool requireOnline) = 0;

    // The session's unit collection module (caller owns), nil when absent.
    virtual VxCore::UnitCollectionEx_ptr GetUnitCollectionModule() = 0;
    // One edit through the unit collection module: false without a module,
    // false with the server's text in `error` when it refuses; a CORBA
    // failure leaves as CCorbaException*.
    template <class F>
    bool CallUnitCollection(F&& call, std::string& error);
    // A whole load through the module: false without a module or when
    // anything failed on the way (nothing is reported).
    template <class F>
    bool LoadThroughUnitCollection(F&& load);

    virtual void PostMessageToAllViews(int unitNumber, int code) = 0;
    virtual void MarkUnitOffline(const std::string& mac) = 0;
    virtual void ReportError(const std::string& text) = 0;
};

template <class F>
bool ICollectionDocument::CallUnitCollection(F&& call, std::string& error)
{
    VxCore::UnitCollectionEx_var module = GetUnitCollectionModule();
    if (CORBA::is_nil(module)) {
        return false;
    }
    try {
        CallRemote([&] { call(module.in()); });
        return true;
    } catch (const VxCore::WardenException& e) {
        error = IdlText(e.strMessage);
        return false;
    }
}

template <class F>
bool ICollectionDocument::LoadThroughUnitCollection(F&& load)
{
    try {
        VxCore::UnitCollectionEx_var module = GetUnitCollectionModule();
        if (CORBA::is_nil(module)) {
            return false;
        }
        load(module.in());
        return true;
    } catch (CCorbaException* e) {
        e->Delete();
    } catch (...) {
    }
    return false;
}
