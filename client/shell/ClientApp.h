#pragma once

#include "common/qt/DialogRunner.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "VxCore.h"
#include "client/shell/ClientSettings.h"
#include "client/shell/ShellDialogs.h"

class CChildFrame;
class CCollectionPollingManager;
class CComApplicationEntryPoint;
class CConnectionDocument;
class CCorbaException;
class CFleetwarden;
class CMainFrame;
class CPrompter;
class QDialog;
class QUrl;
class QWidget;

// Command ids the shell's menus and toolbars use.
enum EShellCommand {
    kIdConnect = 57601,
    kIdAbout = 57664,
    kIdViewOptions = 32810,
    kIdClearMibCache = 32848,
    kIdSettings = 32859,
    kIdPolling = 209,
    kIdHelpContents = 57670,
    kIdRefresh = 32785,
    kIdRefreshTree = 32843,
    kIdAutodetect = 32805,
    kIdReports = 32839,
    kIdGroups = 32821,
    kIdHierarchies = 32826,
    kIdFilters = 32833,
    kIdShowUnits = 32828,
    kIdFindUnit = 32835,
    kIdClearOidsCache = 32850,
    kIdNewWindow = 57648,
    kIdToolbarMain = 59392,
    kIdToolbarView = 32837,
    kIdStatusBar = 59393,
};

// The help context of a tree item kind, and the topic a context opens.
constexpr unsigned kHelpContextBase = 0x20000;
int HelpTopicFor(unsigned context);
// True when an argument after the program name begins with "-local".
bool HasLocalArgument(const QStringList& arguments);

// The client application: start-up, the connect and login flow, the loss of
// a server session, the automation activation and the commands that need no
// connection. One per process.
namespace fwwait {
class CFailure;
class CFailureFunction;
class CSynchronizer;
class CWorkOwner;
}

class CFleetwardenClientApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The ORB and adapter to use; nil: the application makes its own.
        CORBA::ORB_ptr orb = CORBA::ORB::_nil();
        PortableServer::POA_ptr poa = PortableServer::POA::_nil();
        // Started for automation: no connection is restored or asked for.
        bool automation = false;
        // The single-instance socket's name; empty: none is served.
        QString automationName;
    };

    CFleetwardenClientApp(CPrompter& prompter, CClientRegistry& registry);
    ~CFleetwardenClientApp() override;

    static CFleetwardenClientApp* Instance();

    bool InitInstance(const QStringList& arguments, const Options& options);
    // Waits for nothing but a write the operator started, and for that
    // within kExitBound; what is still in a call then is left running (see
    // CallsAbandoned).
    int ExitInstance();
    // Half a second short of the 5 s a write under way has from the last
    // close: the close's delivery and the process's own end take the rest.
    static constexpr std::chrono::milliseconds kExitBound{4500};
    // True after an exit that left threads in a call: the process must end
    // without tearing down the ORB and its statics under them.
    bool CallsAbandoned() const { return m_callsAbandoned; }
    // What of the application's background work faces its windows, and
    // the workers it runs on.
    fwwait::CWorkOwner& Work() const { return *m_work; }
    std::shared_ptr<fwwait::CWorkOwner> WorkOwner() const { return m_work; }
    fwwait::CSynchronizer& Workers() const { return *m_workers; }

    // Connects and logs in off the GUI thread, the main window held, then
    // opens the connection window; `then(connected)` runs when that ended.
    // False (nothing started) while another connection is under way.
    bool ConnectToServer(const QString& address, int port, const QString& userName, const QString& password,
                         std::function<void(bool connected)> then = nullptr);
    // The connect dialog; after a failure it comes again with what was
    // typed, until a connection or Cancel. Returns at once.
    void OnConnect();
    void OnAppAbout();
    void OnViewOptions();
    void OnSettings();
    void OnPolling();
    void OnClearMibCache();
    void WinHelp(unsigned context);

    // A CORBA failure that reached an event handler of `receiver`: the loss
    // of the server session of `frame` (null: of the active window's).
    // Takes ownership of the exception.
    void ProcessCorbaException(CCorbaException* e, QWidget* receiver, CChildFrame* frame = nullptr);
    // What a wait of `window`'s threw when its caller left it to the window
    // (`frame`'s, or none: the active one's), said once no window is held:
    // the lost session's offer or an error box. Nothing is said once
    // `frame` went meanwhile.
    void TakeFailure(fwwait::CFailure& failure, QWidget* window, CChildFrame* frame);
    // Runs a handler of `receiver`; a CORBA failure goes to
    // ProcessCorbaException.
    template <class F>
    void Guarded(QWidget* receiver, F&& f);

    // Owns and deletes the pattern (may be null).
    long ActivateFromAutomation(QString* pattern);
    bool SelectUnitByMacAddress(const QString& pattern);

    // Opens a document with the system's viewer (tests put their own in).
    using UrlOpener = std::function<bool(const QUrl&)>;
    void SetUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    // The README the help opens: installed beside the program, else in the
    // source tree of a build-tree run; empty when neither exists.
    static QString FindDocumentation();

    // Opens a dialog of the application (made on the heap) without a loop of
    // its own; `done` follows its answer (see fwdialog::Runner). Tests put a
    // runner of their own in, or a script that answers at once.
    void SetDialogRunner(fwdialog::Runner runner);
    void SetDialogRunner(std::function<int(QDialog&)> script);
    void OpenDialog(QDialog* dialog, fwdialog::Done done);
    const fwdialog::Runner& GetDialogRunner() const { return m_openDialog; }

    CMainFrame* GetMainFrame() const;
    CPrompter& GetPrompter() { return m_prompter; }
    CClientRegistry& GetRegistry() { return m_registry; }
    CCollectionPollingManager* GetPollingManager() const { return m_polling.get(); }
    PortableServer::POA_ptr GetPoa() const { return m_poa.in(); }
    std::vector<CConnectionDocument*> GetDocuments() const;
    CChildFrame* GetActiveChildFrame() const;
    const QString& GetPendingSelection() const { return m_pendingSelection; }
    bool IsConnectInProgress() const { return m_connectInProgress; }

    void BeginWaitCursor();
    void EndWaitCursor();

private:
    enum EConnectOutcome { kConnected, kNoConnection, kRefused, kCancelled };
    void Connect(const QString& address, int port, const QString& userName, const QString& password,
                 std::function<void(EConnectOutcome)> ended);
    void OpenFleet(const std::shared_ptr<CFleetwarden>& session, const QString& address, int port,
                   EConnectOutcome outcome, const QString& reason, const std::function<void(EConnectOutcome)>& then);
    void OfferConnectDialog(const CLogonSystemManagerDlg::Typed& typed);
    // The answer to the lost session's question: reconnect, or close.
    void AnsweredSessionLost(int answer, const QPointer<CChildFrame>& target,
                             const QPointer<CConnectionDocument>& alive);
    // Whether the document's lost session is being asked about, or the
    // reconnection its Yes started still runs: what else fails on that
    // session meanwhile is the same loss.
    bool AskingAbout(const CConnectionDocument* document);
    void AskedAbout(const CConnectionDocument* document, bool asking);
    // The connection asked for in the dialog, once it was accepted.
    void ConnectAsTyped(const CLogonSystemManagerDlg& dialog);
    QStringList KnownAddresses() const;
    // `keepSelection`: a selection asked for by automation waits for the
    // connection that follows a failed one.
    void EndConnect(bool connected, bool keepSelection);
    void InitOrb(const Options& options);
    void ShowConnectionError(const QString& text);
    void ApplyPendingSelection();

    // The application's background work: its workers and what of it faces
    // the windows; made first, so that they outlive whatever of the
    // application hands them work.
    std::shared_ptr<fwwait::CSynchronizer> m_workers;
    std::shared_ptr<fwwait::CWorkOwner> m_work;
    // Takes the failures of waits that name no connection window.
    std::unique_ptr<fwwait::CFailureFunction> m_failures;
    CPrompter& m_prompter;
    CClientRegistry& m_registry;
    CORBA::ORB_var m_orb;
    PortableServer::POA_var m_poa;
    bool m_ownOrb = false;
    std::unique_ptr<CCollectionPollingManager> m_polling;
    QPointer<CMainFrame> m_mainFrame;
    std::unique_ptr<CComApplicationEntryPoint> m_automation;
    std::recursive_mutex m_startupLock;
    std::recursive_mutex m_connectLock;
    bool m_connectInProgress = false;
    QString m_pendingSelection;
    fwdialog::Runner m_openDialog;
    UrlOpener m_openUrl;
    // The documents of AskingAbout (GUI thread).
    std::vector<QPointer<CConnectionDocument>> m_askedAbout;
    bool m_exited = false;
    bool m_callsAbandoned = false;
};

// Ends the application's wait cursor.
void EndAppWaitCursor();

template <class F>
void CFleetwardenClientApp::Guarded(QWidget* receiver, F&& f)
{
    // `f` may open a dialog, whose loop may close `receiver`.
    const QPointer<QWidget> alive(receiver);
    try {
        f();
    } catch (CCorbaException* e) {
        ProcessCorbaException(e, alive.data());
    }
}
