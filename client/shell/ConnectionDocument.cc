#include "client/shell/ConnectionDocument.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

#include "client/session/CollectionPollingManager.h"
#include "client/session/CorbaException.h"
#include "client/model/IdlText.h"
#include "client/async/BackgroundCall.h"

void CDocumentSinkRelay::Detach()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_target = nullptr;
}

// The target is read under the lock, where it cannot be detached or
// destroyed (Detach waits); what runs later is bound to it as context.
template <class F>
void CDocumentSinkRelay::Post(F&& f)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (CConnectionDocument* t = m_target) {
        QMetaObject::invokeMethod(t, [t, f = std::forward<F>(f)] { f(t); }, Qt::QueuedConnection);
    }
}

void CDocumentSinkRelay::OnUnitUpdated(int unitNumber, int code)
{
    Post([unitNumber, code](CConnectionDocument* t) { emit t->UnitUpdated(unitNumber, code); });
}

void CDocumentSinkRelay::OnProgressStart(int steps)
{
    Post([steps](CConnectionDocument* t) { emit t->ProgressStart(steps); });
}

void CDocumentSinkRelay::OnProgressStep()
{
    Post([](CConnectionDocument* t) { emit t->ProgressStep(); });
}

void CDocumentSinkRelay::OnProgressEnd()
{
    Post([](CConnectionDocument* t) { emit t->ProgressEnd(); });
}

void CDocumentSinkRelay::ReportError(const std::string& text)
{
    const QString message = QString::fromStdString(text);
    Post([message](CConnectionDocument* t) { emit t->ErrorReported(message); });
}

void CDocumentSinkRelay::OnConnectionLost(const std::string& reason)
{
    const QString text = QString::fromStdString(reason);
    Post([text](CConnectionDocument* t) {
        if (!t->IsLost()) t->SetLost(true, text);
    });
}

namespace {

std::atomic<int> g_watchPeriodMs{10000};
std::atomic<int> g_watchCallsUnderWay{0};

// Whether the server still holds the session: false with the reason in an
// operator's words.
bool SessionAnswers(CFleetwardenClientDoc& doc, std::string& reason)
{
    try {
        VxCore::UnitCollectionEx_var module = doc.GetSession().GetUnitCollectionEx();
        if (CORBA::is_nil(module)) {
            reason = "the session has no unit collection";
            return false;
        }
        if (CallRemote([&] { return module->_non_existent(); })) {
            reason = "the server no longer knows this session (it was restarted)";
            return false;
        }
        return true;
    } catch (CCorbaException* e) {
        const std::string id = e->GetRepositoryId();
        e->Delete();
        reason = id.find("OBJECT_NOT_EXIST") != std::string::npos
                     ? "the server no longer knows this session (it was restarted)"
                     : "the server does not answer";
        if (id.find("TRANSIENT") != std::string::npos) reason = "the server does not answer (connection refused or lost)";
        return false;
    } catch (const CORBA::Exception&) {
        reason = "the server does not answer";
        return false;
    }
}

} // namespace

void CConnectionDocument::SetWatchPeriodMs(int ms)
{
    g_watchPeriodMs.store(ms);
}

int CConnectionDocument::WatchCallsUnderWay()
{
    return g_watchCallsUnderWay.load();
}

void CConnectionDocument::StartWatch()
{
    const int period = g_watchPeriodMs.load();
    if (period <= 0 || m_watching) return;
    m_watching = true;
    auto state = m_watchState;
    auto doc = m_doc;
    auto relay = m_relay;
    // The document's token: the application's close reaches the watch
    // through the document, which goes with the windows.
    m_workers->StartLoop(
        [state, doc, relay, period](const fwwait::CStopToken& stop) {
            std::unique_lock<std::mutex> lock(state->lock);
            while (!state->wake.wait_for(lock, std::chrono::milliseconds(period),
                                         [&] { return stop.StopRequested(); })) {
                if (state->resting) continue;
                lock.unlock();
                std::string reason;
                ++g_watchCallsUnderWay;
                const bool alive = SessionAnswers(*doc, reason);
                --g_watchCallsUnderWay;
                lock.lock();
                if (!alive && !stop.StopRequested()) {
                    state->resting = true;
                    relay->OnConnectionLost(reason);
                }
            }
        },
        m_watchStop);
}

void CConnectionDocument::SetLost(bool lost, const QString& reason)
{
    m_lost = lost;
    m_lostReason = lost ? reason : QString();
    {
        std::lock_guard<std::mutex> g(m_watchState->lock);
        m_watchState->resting = lost;
    }
    emit ConnectionStateChanged(lost, m_lostReason);
}

void CConnectionDocument::Reconnect(PortableServer::POA_ptr poa, QWidget* window, std::function<void(EReconnect)> then)
{
    // The reconnection logs in on a session of its own, which the model
    // takes only when the wait ends with it: one cancelled, which may still
    // succeed on the server later, is dropped whole with its worker.
    auto fresh = std::make_shared<CFleetwarden>(m_doc->GetSession().Unconnected());
    PortableServer::POA_var adapter = PortableServer::POA::_duplicate(poa);
    // A failure is a reconnection that did not come back, said by the caller.
    fwwait::SWait wait{this, window, "Reconnecting to the server\u2026", [then](fwwait::CFailure&) {
                           then(EReconnect::kFailed);
                       }};
    wait.onCancel = [then] { then(EReconnect::kCancelled); };
    fwwait::Read(
        *m_work, wait, [fresh, adapter] { return fresh->Reconnect(adapter.in()); },
        [this, fresh, then](bool back) {
            if (!back) {
                then(EReconnect::kFailed);
                return;
            }
            m_doc->GetSession().Adopt(*fresh);
            // A window that said "Not connected" reloads as it says so no more.
            if (m_lost) SetLost(false);
            then(EReconnect::kBack);
        });
}

// How a reload's worker ended, for the wait that follows a cancelled one.
struct CConnectionDocument::CReloadEnd {
    std::promise<std::shared_ptr<fwwait::CFailure>> promise;
    std::shared_future<std::shared_ptr<fwwait::CFailure>> ended = promise.get_future().share();
    QPointer<QWidget> window;
};

bool CConnectionDocument::Reload(QWidget* window)
{
    if (m_reloading) return false;
    auto end = std::make_shared<CReloadEnd>();
    end->window = window;
    fwwait::SWait wait{this, window, "Reading the unit list from the server\u2026", {}};
    wait.onCancel = [this, end] { WaitForReload(end); };
    // The failure is kept beside the answer, not thrown: a cancelled wait
    // drops what its work threw, and this one must still be said.
    m_reloading = fwwait::Read(
        *m_work, wait,
        [model = Model(), end] {
            std::shared_ptr<fwwait::CFailure> failure;
            try {
                model.ReloadUnits(false);
            } catch (...) {
                failure = std::make_shared<fwwait::CFailure>(std::current_exception());
            }
            end->promise.set_value(failure);
            return failure;
        },
        [this, end](const std::shared_ptr<fwwait::CFailure>&) { EndReload(end); });
    return m_reloading;
}

void CConnectionDocument::WaitForReload(const std::shared_ptr<CReloadEnd>& end)
{
    m_reloadWaits = true;
    emit ReloadWaitChanged(true);
    fwwait::Background(
        *m_work, fwwait::SWait{this, nullptr, "Reading the unit list from the server\u2026", {}},
        [ended = end->ended] { ended.wait(); }, [this, end] { EndReload(end); });
}

void CConnectionDocument::EndReload(const std::shared_ptr<CReloadEnd>& end)
{
    const std::shared_ptr<fwwait::CFailure> failure = end->ended.get();
    m_reloading = false;
    if (m_reloadWaits) {
        m_reloadWaits = false;
        emit ReloadWaitChanged(false);
    }
    emit ReloadEnded(failure == nullptr);
    // Said on the window that asked, unless it went meanwhile.
    if (failure && end->window) m_work->TakeFailure(*failure, end->window);
}

CConnectionDocument::CConnectionDocument(const QString& pathName, CCollectionPollingManager* polling,
                                         std::shared_ptr<fwwait::CWorkOwner> work, QObject* parent)
    : QObject(parent), m_pathName(pathName), m_polling(polling), m_work(std::move(work)),
      m_workers(m_work->Workers().shared_from_this()), m_doc(std::make_shared<CFleetwardenClientDoc>()),
      m_relay(std::make_shared<CDocumentSinkRelay>(this))
{
    m_doc->SetUnitUpdateSink(m_relay.get());
    m_doc->SetProgressSink(m_relay.get());
    m_doc->SetErrorReporter(m_relay.get());
    // Registered before anything is loaded; polling starts when enabled.
    if (m_polling) {
        // A poll step under way when the document closes ends on the polling
        // thread: it holds the model and the relay the model reports to.
        auto model = std::make_shared<CModel>(Model());
        m_polling->RegisterDocument(std::shared_ptr<IPolledDocument>(model, model->m_doc.get()));
        m_polling->Start();
    }
}

CConnectionDocument::~CConnectionDocument()
{
    {
        std::lock_guard<std::mutex> g(m_watchState->lock);
        m_watchStop.RequestStop();
    }
    m_watchState->wake.notify_all();
    // The watch may be in a call to a server that does not answer (no call
    // time-out bounds it): it holds what it uses and ends once the call
    // returns; nobody waits for it, the exit included.
    // A cancelled wait's worker may still use the model: it goes with the
    // last of the workers running now, not with the document.
    m_workers->KeepUntilWorkersEnd(m_doc);
    m_workers->KeepUntilWorkersEnd(m_relay);
    // Returns at once; a poll step under way keeps the model until it ends.
    if (m_polling) m_polling->UnregisterDocument(m_doc.get());
    m_relay->Detach();
}

QString CConnectionDocument::GetTitle() const
{
    return m_pathName;
}

CConnectionDocument::CModel CConnectionDocument::Model() const
{
    CModel model;
    model.m_doc = m_doc;
    model.m_relay = m_relay;
    return model;
}

bool CConnectionDocument::CModel::AttachSession(const CFleetwarden& session) const
{
    m_doc->LinkSession(session);
    PreloadRecords();
    return m_doc->GetUnitCollection().IsLoaded();
}

void CConnectionDocument::CModel::PreloadRecords() const
{
    CUnitCollection& units = m_doc->GetUnitCollection();
    const std::vector<CUnitId> ids = units.GetUnitIds();
    if (ids.empty()) return;
    // About a hundred steps, whatever the fleet's size.
    const size_t every = std::max<size_t>(1, ids.size() / 100);
    m_relay->OnProgressStart(static_cast<int>((ids.size() + every - 1) / every));
    struct End {
        CDocumentSinkRelay& relay;
        ~End() { relay.OnProgressEnd(); }
    } end{*m_relay};
    for (size_t i = 0; i < ids.size(); ++i) {
        units.GetUnitInfo(ids[i].m_unitNumber, false, false);
        if ((i + 1) % every == 0) m_relay->OnProgressStep();
    }
}

bool CConnectionDocument::CModel::ReloadUnits(bool quiet) const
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
    PreloadRecords();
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

void CConnectionDocument::ClearOidsCache(QObject* context, QWidget* window,
                                         std::function<void(bool, const std::string&)> then)
{
    using SAnswer = std::pair<bool, std::string>;
    auto doc = m_doc;
    fwwait::Write(
        *m_work, fwwait::SWait{context, window, "Clearing the server's OIDs cache\u2026", {}}, std::string(),
        [doc]() -> SAnswer {
            VxCore::SnmpAbstraction_var module = doc->GetSession().GetSnmpAbstraction();
            if (CORBA::is_nil(module)) {
                return {false, "the session has no SNMP abstraction module"};
            }
            try {
                CallRemote([&] { module->ClearOidsCache(); });
                return {true, std::string()};
            } catch (const VxCore::WardenException& e) {
                return {false, std::string(IdlText(e.strMessage))};
            } catch (const CORBA::UserException& e) {
                return {false, std::string(e._name())};
            }
        },
        [](const SAnswer& a) { return a.first ? std::string() : a.second; },
        [then](const SAnswer& a) { then(a.first, a.second); });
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
    // The waits are bound to the windows and the document and go with them.
    emit Closing();
    deleteLater();
}
