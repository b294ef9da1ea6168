#include "client/shell/ConnectionDocument.h"

#include <QMetaObject>

#include "client/session/CollectionPollingManager.h"

void CDocumentSinkRelay::Detach()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_target = nullptr;
}

template <class F>
void CDocumentSinkRelay::Post(F&& f)
{
    // Under the lock the target cannot be destroyed (Detach waits).
    std::lock_guard<std::mutex> g(m_lock);
    if (m_target) {
        QMetaObject::invokeMethod(m_target, std::forward<F>(f), Qt::QueuedConnection);
    }
}

void CDocumentSinkRelay::OnUnitUpdated(int unitNumber, int code)
{
    CConnectionDocument* t = m_target;
    Post([t, unitNumber, code] { emit t->UnitUpdated(unitNumber, code); });
}

void CDocumentSinkRelay::OnProgressStart(int steps)
{
    CConnectionDocument* t = m_target;
    Post([t, steps] { emit t->ProgressStart(steps); });
}

void CDocumentSinkRelay::OnProgressStep()
{
    CConnectionDocument* t = m_target;
    Post([t] { emit t->ProgressStep(); });
}

void CDocumentSinkRelay::OnProgressEnd()
{
    CConnectionDocument* t = m_target;
    Post([t] { emit t->ProgressEnd(); });
}

void CDocumentSinkRelay::ReportError(const std::string& text)
{
    CConnectionDocument* t = m_target;
    const QString message = QString::fromStdString(text);
    Post([t, message] { emit t->ErrorReported(message); });
}

CConnectionDocument::CConnectionDocument(const QString& pathName, CCollectionPollingManager* polling,
                                         QObject* parent)
    : QObject(parent), m_pathName(pathName), m_polling(polling), m_doc(std::make_shared<CFleetwardenClientDoc>()),
      m_relay(std::make_shared<CDocumentSinkRelay>(this))
{
    m_doc->SetUnitUpdateSink(m_relay.get());
    m_doc->SetProgressSink(m_relay.get());
    m_doc->SetErrorReporter(m_relay.get());
    // Registered before anything is loaded; polling starts when enabled.
    if (m_polling) {
        m_polling->RegisterDocument(m_doc.get());
        m_polling->Start();
    }
}

CConnectionDocument::~CConnectionDocument()
{
    if (m_polling) m_polling->UnregisterDocument(m_doc.get());
    m_relay->Detach();
    // Work still running off the GUI thread holds the model and the relay.
}

QString CConnectionDocument::GetTitle() const
{
    return m_pathName;
}

bool CConnectionDocument::AttachSession(const CFleetwarden& session)
{
    m_doc->LinkSession(session);
    return m_doc->GetUnitCollection().IsLoaded();
}

bool CConnectionDocument::ReloadUnits(bool quiet)
{
    CFleetwardenClientDoc& d = *m_doc;
    const bool loaded = d.GetUnitCollection().LoadUnits(quiet);
    d.GetGroupInfoCollection().LoadVirtualGroups();
    d.GetGroupCollection().Reset(d.GetUnitCollection().GetFirstUnitNumber(),
                                 d.GetUnitCollection().GetUnitSlotCount());
    d.GetHierarchiesManager().LoadHierarchies();
    d.GetFiltersManager().LoadFilters();
    d.GetAbstractionDataCollection().Reset(d.GetUnitCollection().GetFirstUnitNumber(),
                                           d.GetUnitCollection().GetUnitSlotCount());
    return loaded;
}

void CConnectionDocument::InvalidateUnitData(const std::string& mac)
{
    CUnitId unit;
    if (m_doc->GetUnitCollection().FindUnitIdByMacAddress(mac, unit)) {
        m_doc->GetAbstractionDataCollection().InvalidateUnit(unit);
    }
}

void CConnectionDocument::MarkUnitOffline(const std::string& mac)
{
    m_doc->MarkUnitOffline(mac);
}

void CConnectionDocument::OnClearOidsCache()
{
    try {
        VxCore::SnmpAbstraction_var module = m_doc->GetSession().GetSnmpAbstraction();
        if (!CORBA::is_nil(module)) module->ClearOidsCache();
    } catch (CCorbaException* e) {
        e->Delete();
    } catch (...) {
    }
}

void CConnectionDocument::GetHierarchyNames(std::vector<std::string>& names)
{
    m_doc->GetHierarchiesManager().GetHierarchyNames(names);
}

void CConnectionDocument::GetFilterNames(std::vector<std::string>& names)
{
    m_doc->GetFiltersManager().GetFilterNames(names);
}

void CConnectionDocument::OnCloseDocument()
{
    if (m_closing) return;
    m_closing = true;
    emit Closing();
    deleteLater();
}
