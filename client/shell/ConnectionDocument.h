#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "client/async/WorkOwner.h"
#include "client/session/FleetwardenClientDoc.h"

class CCollectionPollingManager;
class QWidget;

// The model's sinks, called from any thread, handed to the GUI thread as
// queued signals of the document. Detached before the document goes, so a
// late call from the polling thread finds nobody.
class CDocumentSinkRelay : public IUnitUpdateSink, public IProgressSink, public IErrorReporter {
public:
    explicit CDocumentSinkRelay(class CConnectionDocument* target) : m_target(target) {}
    void Detach();
    void OnUnitUpdated(int unitNumber, int code) override;
    void OnProgressStart(int steps) override;
    void OnProgressStep() override;
    void OnProgressEnd() override;
    void ReportError(const std::string& text) override;
    // The watch found the server gone.
    void OnConnectionLost(const std::string& reason);

private:
    template <class F>
    void Post(F&& f);
    std::mutex m_lock;
    class CConnectionDocument* m_target;
};

// One logged-in connection: the fleet model of one server, registered with
// the polling manager for its whole life, shown in one or more child frames.
// Its session watch and what outlives it run on the application's workers.
class CConnectionDocument : public QObject {
    Q_OBJECT
public:
    CConnectionDocument(const QString& pathName, CCollectionPollingManager* polling,
                        std::shared_ptr<fwwait::CWorkOwner> work, QObject* parent = nullptr);
    ~CConnectionDocument() override;

    CFleetwardenClientDoc& Doc() { return *m_doc; }
    // For work run off the GUI thread: keeps the model alive meanwhile.
    std::shared_ptr<CFleetwardenClientDoc> SharedDoc() const { return m_doc; }
    const QString& GetPathName() const { return m_pathName; }
    QString GetTitle() const;

    // The model and its relay, without the document: what work off the GUI
    // thread holds, since a cancelled wait's worker may outlive the document.
    class CModel {
    public:
        // Copies the session and loads the model; false when the unit list
        // could not be loaded.
        bool AttachSession(const CFleetwarden& session) const;
        // Units, virtual groups, group links, hierarchies, filters,
        // abstraction cache. Quiet: a failed unit load gives false;
        // otherwise a remote failure leaves as CCorbaException*.
        bool ReloadUnits(bool quiet) const;

    private:
        friend class CConnectionDocument;
        // Reads every unit's record (with progress), so that filling the
        // tree and the list makes no remote call.
        void PreloadRecords() const;
        std::shared_ptr<CFleetwardenClientDoc> m_doc;
        std::shared_ptr<CDocumentSinkRelay> m_relay;
    };
    CModel Model() const;

    // As CModel's, for this document. Safe off the GUI thread while the
    // document lives.
    bool ReloadUnits(bool quiet) { return Model().ReloadUnits(quiet); }

    // The unit with that MAC address drops its cached settings.
    void InvalidateUnitData(const std::string& mac);
    void MarkUnitOffline(const std::string& mac);
    // Asks the server to clear its OIDs cache, a write off the GUI thread
    // with `window` held; `then(cleared, reason)` runs while `context` is
    // there. A lost session goes to the failure sink of `window`.
    void ClearOidsCache(QObject* context, QWidget* window, std::function<void(bool, const std::string&)> then);

    void GetHierarchyNames(std::vector<std::string>& names);
    void GetFilterNames(std::vector<std::string>& names);

    void UpdateAllViews(int hint, int unitNumber = -1) { emit ViewHint(hint, unitNumber); }
    void PostMessageToAllViews(int unitNumber, int code) { m_doc->PostMessageToAllViews(unitNumber, code); }

    // Closes every frame of the document, then the document itself; the
    // waits bound to them are dropped with them.
    void OnCloseDocument();

    // A fleet Refresh: reloads the model off the GUI thread, `window` held
    // with Cancel meanwhile; then every window of the document shows what
    // it loaded (ReloadEnded). A cancelled reload goes on: the windows grey
    // out (ReloadWaitChanged) until it ends. A failure goes to the failure
    // sink of `window` once the windows had the end, to none once `window`
    // went. False when a reload runs already.
    bool Reload(QWidget* window);
    // A reload runs (held or cancelled): what acts on the model waits.
    bool IsReloading() const { return m_reloading; }

    // The watch: a loop of the workers' that every period asks the server
    // whether the session's objects still exist; the first failure marks
    // the document lost. It ends with the document, or at its next wake
    // once a call under way returned. Tests shorten the period; 0 turns the
    // watch off.
    static void SetWatchPeriodMs(int ms);
    void StartWatch();
    // Calls of the watches (of every document, closed ones included) that
    // wait on their server now.
    static int WatchCallsUnderWay();
    // Lost: the server went away (or forgot the session); the windows say
    // so and offer Reconnect. The watch rests meanwhile.
    bool IsLost() const { return m_lost; }
    const QString& GetLostReason() const { return m_lostReason; }
    void SetLost(bool lost, const QString& reason = QString());
    // Reconnects the session off the GUI thread, `window` held meanwhile
    // (its windows then reload); `then` runs while the document is there.
    // kFailed (still lost): the server refused or did not answer. A
    // cancelled reconnection leaves the session as it was, whatever the
    // server answers later.
    enum class EReconnect { kBack, kFailed, kCancelled };
    void Reconnect(PortableServer::POA_ptr poa, QWidget* window, std::function<void(EReconnect)> then);

signals:
    void ViewHint(int hint, int unitNumber);
    void UnitUpdated(int unitNumber, int code);
    void ProgressStart(int steps);
    void ProgressStep();
    void ProgressEnd();
    void ErrorReported(const QString& text);
    void Closing();
    void ConnectionStateChanged(bool lost, const QString& reason);
    // A cancelled reload runs on (true) or has ended (false).
    void ReloadWaitChanged(bool waiting);
    // A reload ended; `loaded`: without a failure.
    void ReloadEnded(bool loaded);

private:
    friend class CDocumentSinkRelay;
    struct CReloadEnd;
    void WaitForReload(const std::shared_ptr<CReloadEnd>& end);
    void EndReload(const std::shared_ptr<CReloadEnd>& end);
    bool m_reloading = false;
    bool m_reloadWaits = false;
    QString m_pathName;
    CCollectionPollingManager* m_polling;
    const std::shared_ptr<fwwait::CWorkOwner> m_work;
    const std::shared_ptr<fwwait::CSynchronizer> m_workers;
    std::shared_ptr<CFleetwardenClientDoc> m_doc;
    std::shared_ptr<CDocumentSinkRelay> m_relay;
    bool m_closing = false;
    bool m_lost = false;
    QString m_lostReason;
    struct CWatchState {
        std::mutex lock;
        std::condition_variable wake;
        bool resting = false;
    };
    std::shared_ptr<CWatchState> m_watchState = std::make_shared<CWatchState>();
    // Asked by the watch; set as the document goes.
    fwwait::CStopToken m_watchStop;
    bool m_watching = false;
};
