#include "client/shell/ClientApp.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QMdiSubWindow>
#include <QTcpSocket>
#include <QUrl>

#include <tuple>

#include "client/controls/TableEditModel.h"
#include "client/session/CollectionPollingManager.h"
#include "client/session/Fleetwarden.h"
#include "client/shell/AutomationEntry.h"
#include "client/shell/BackgroundCall.h"
#include "client/shell/ChildFrame.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/CorbaSafeDialog.h"
#include "client/shell/MainFrame.h"
#include "client/shell/ShellDialogs.h"
#include "platform/service/SystemLog.h"
#include "idl/OrbInit.h"
#include "common/qt/Prompter.h"

namespace {
CFleetwardenClientApp* g_app = nullptr;
}

int HelpTopicFor(unsigned context)
{
    return (context & kHelpContextBase) ? static_cast<int>(context - kHelpContextBase) : 1;
}

bool HasLocalArgument(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith("-local")) return true;
    }
    return false;
}

void EndAppWaitCursor()
{
    if (g_app) g_app->EndWaitCursor();
}

CFleetwardenClientApp::CFleetwardenClientApp(CPrompter& prompter, CClientRegistry& registry)
    : m_prompter(prompter), m_registry(registry), m_runDialog([](QDialog& d) { return d.exec(); }),
      m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    g_app = this;
}

CFleetwardenClientApp::~CFleetwardenClientApp()
{
    fwwait::SetReporter(nullptr);
    fwwait::SetFailureHandler(nullptr);
    ExitInstance();
    if (g_app == this) g_app = nullptr;
}

CFleetwardenClientApp* CFleetwardenClientApp::Instance()
{
    return g_app;
}

int CFleetwardenClientApp::RunDialog(QDialog& dialog)
{
    return m_runDialog(dialog);
}

void CFleetwardenClientApp::BeginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CFleetwardenClientApp::EndWaitCursor()
{
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void CFleetwardenClientApp::InitOrb(const Options& options)
{
    if (!CORBA::is_nil(options.orb)) {
        m_orb = CORBA::ORB::_duplicate(options.orb);
        m_poa = PortableServer::POA::_duplicate(options.poa);
        return;
    }
    try {
        int argc = 1;
        char name[] = "Administrator";
        char* argv[] = {name, nullptr};
        m_orb = ::InitOrb(argc, argv);
        m_ownOrb = true;
        CORBA::Object_var obj = m_orb->resolve_initial_references("RootPOA");
        m_poa = PortableServer::POA::_narrow(obj);
        PortableServer::POAManager_var manager = m_poa->the_POAManager();
        manager->activate();
    } catch (const CORBA::SystemException&) {
        m_prompter.MessageBox(nullptr, "A CORBA system exception occured", "Fatal error", CPrompter::kError,
                              CPrompter::kOk);
    } catch (const omniORB::fatalException&) {
        m_prompter.MessageBox(nullptr, "An OmniORB fatal exception occured", "Fatal error", CPrompter::kError,
                              CPrompter::kOk);
    }
}

bool CFleetwardenClientApp::InitInstance(const QStringList& arguments, const Options& options)
{
    std::unique_lock<std::recursive_mutex> startup(m_startupLock);
    m_mainFrame = new CMainFrame(*this);
    m_mainFrame->setAttribute(Qt::WA_DeleteOnClose, false);
    // The waits' lines take no click: a cancelled read is said in the status
    // bar, a write that went on and its outcome there too and in the write
    // log, a window that does not take the focus.
    fwwait::SetReporter([this](const QString& line, fwwait::ELine kind) {
        if (!m_mainFrame) return;
        m_mainFrame->SetStatusText(line);
        if (kind != fwwait::ELine::kReadCancelled) m_mainFrame->LogWriteOutcome(line);
    });
    // What a wait's work threw, when its caller leaves it to the application.
    fwwait::SetFailureHandler([this](fwwait::CFailure& failure, QWidget* window) {
        const QPointer<QWidget> receiver(window);
        if (CCorbaException* e = failure.TakeCorbaException()) {
            fwwait::AfterWaits([this, e, receiver] { ProcessCorbaException(e, receiver.data()); });
            return;
        }
        const QString text = QString::fromStdString(failure.Text());
        fwwait::AfterWaits([this, text, receiver] {
            m_prompter.MessageBox(receiver ? receiver.data() : m_mainFrame, text, "Error", CPrompter::kError,
                                  CPrompter::kOk);
        });
    });

    CClientOptions& o = ClientOptions();
    o.localMode = HasLocalArgument(arguments);
    ReadApplicationSettings(m_registry, o);
    CTableEditModel::SetIndexColumnWidth(o.gridIndexColumnWidth);
    CLastConnection last;
    const bool restore = LoadStartupConnection(m_registry, o, last);

    m_polling = std::make_unique<CCollectionPollingManager>();
    InitOrb(options);
    ReadDetectionSettings(m_registry, o.detection);
    ReadPollingSettings(m_registry, o);
    if (o.pollingState == 1) m_polling->Enable();
    ApplyPollingPeriod(o, *m_polling);

    m_mainFrame->RestoreWindowPlacement();
    m_mainFrame->RestoreBarVisibility();

    if (!options.automationName.isEmpty()) {
        m_automation = std::make_unique<CComApplicationEntryPoint>(
            [this](QString* pattern) { ActivateFromAutomation(pattern); },
            [this] { return m_mainFrame ? static_cast<long>(m_mainFrame->winId()) : 0L; });
        if (!m_automation->Listen(options.automationName)) {
            // Said once, where whoever started us looks: a later --activate
            // would otherwise start a second client without a word.
            fw::service::WriteSystemLog(fw::service::LogPriority::Warning,
                                        "Activation by other programs is not served: cannot listen on " +
                                            options.automationName.toStdString() + " (" +
                                            m_automation->ErrorText().toStdString() + ")");
        }
    }
    startup.unlock();

    if (!options.automation) {
        if (restore) {
            ConnectToServer(last.address, static_cast<int>(last.port), last.userName, last.password,
                            [this](bool connected) {
                                if (!connected) OnConnect();
                            });
        } else {
            OnConnect();
        }
    }
    return true;
}

int CFleetwardenClientApp::ExitInstance()
{
    if (m_exited) return 0;
    m_exited = true;
    if (m_mainFrame) {
        m_mainFrame->close();
    }
    CClientOptions& o = ClientOptions();
    o.gridIndexColumnWidth = CTableEditModel::GetIndexColumnWidth();
    WriteApplicationSettings(m_registry, o);
    // The windows (and the views in them) go before their documents, and
    // the documents leave the polling manager before it goes.
    m_automation.reset();
    delete m_mainFrame.data();
    for (CConnectionDocument* doc : GetDocuments()) delete doc;
    if (m_polling && m_polling->IsEnabled()) m_polling->Stop();
    WriteDetectionSettings(m_registry, o.detection);
    WritePollingSettings(m_registry, o);
    m_registry.Sync();
    m_polling.reset();
    // The workers of cancelled waits and the watches of closed documents
    // still in a call get a stated while to end before the ORB goes under
    // them.
    fwwait::WaitForAbandonedCalls(std::chrono::seconds(10));
    if (m_ownOrb && !CORBA::is_nil(m_orb)) {
        try {
            m_orb->destroy();
        } catch (...) {
        }
    }
    m_poa = PortableServer::POA::_nil();
    m_orb = CORBA::ORB::_nil();
    return 0;
}

std::vector<CConnectionDocument*> CFleetwardenClientApp::GetDocuments() const
{
    std::vector<CConnectionDocument*> docs;
    for (QObject* child : children()) {
        if (auto* doc = qobject_cast<CConnectionDocument*>(child)) docs.push_back(doc);
    }
    return docs;
}

CMainFrame* CFleetwardenClientApp::GetMainFrame() const
{
    return m_mainFrame.data();
}

CChildFrame* CFleetwardenClientApp::GetActiveChildFrame() const
{
    return m_mainFrame ? m_mainFrame->GetActiveChildFrame() : nullptr;
}

void CFleetwardenClientApp::ShowConnectionError(const QString& text)
{
    m_prompter.MessageBox(m_mainFrame, text, "Connection error", CPrompter::kError, CPrompter::kOk);
}

namespace {

// Why nothing answered at HOST:PORT, in an operator's words: the name, then
// a plain TCP connection. Runs off the GUI thread.
QString DiagnoseConnection(const QString& host, int port)
{
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        return "host name not found";
    }
    QTcpSocket socket;
    socket.connectToHost(info.addresses().front(), static_cast<quint16>(port));
    if (!socket.waitForConnected(5000)) {
        switch (socket.error()) {
        case QAbstractSocket::ConnectionRefusedError: return "connection refused";
        case QAbstractSocket::SocketTimeoutError: return "timed out";
        case QAbstractSocket::HostNotFoundError: return "host name not found";
        case QAbstractSocket::NetworkError: return "network unreachable";
        default: return socket.errorString().toLower();
        }
    }
    socket.abort();
    return "no Fleetwarden server answered on that port";
}

} // namespace

bool CFleetwardenClientApp::ConnectToServer(const QString& address, int port, const QString& userName,
                                            const QString& password, std::function<void(bool connected)> then)
{
    {
        std::lock_guard<std::recursive_mutex> g(m_connectLock);
        if (m_connectInProgress) return false;
        m_connectInProgress = true;
    }
    Connect(address, port, userName, password, [this, then](EConnectOutcome outcome) {
        // A selection asked for meanwhile waits for the dialog that follows
        // a failure.
        EndConnect(outcome == kConnected, true);
        if (then) then(outcome == kConnected);
    });
    return true;
}

void CFleetwardenClientApp::Connect(const QString& address, int port, const QString& userName,
                                    const QString& password, std::function<void(EConnectOutcome)> ended)
{
    const auto then = [this, address, port, userName, password, ended](EConnectOutcome outcome) {
        if (outcome == kConnected) {
            CClientOptions& o = ClientOptions();
            AddRecentAddress(o.addresses, address);
            CLastConnection last{address, static_cast<uint32_t>(port), userName, password};
            WriteLastConnection(m_registry, o, last);
            o.firstConnection = false;
        }
        ended(outcome);
    };
    const QString noConnection = "Failed to connect to " + address + ".";
    if (CORBA::is_nil(m_poa) || !m_mainFrame) {
        // Without an adapter the login callback cannot be served.
        ShowConnectionError(noConnection);
        then(kNoConnection);
        return;
    }
    // Connect and log in off the GUI thread; copies, since a cancelled wait
    // ends before its worker.
    auto session = std::make_shared<CFleetwarden>();
    const std::string host = address.toStdString();
    const std::string user = userName.toStdString();
    const std::string secret = password.toStdString();
    PortableServer::POA_var poa = PortableServer::POA::_duplicate(m_poa);
    const auto answered = [this, session, address, port, then](EConnectOutcome outcome, const QString& reason) {
        OpenFleet(session, address, port, outcome, reason, then);
    };
    fwwait::SWait wait{this, m_mainFrame, "Connecting to " + address + "\u2026", [answered](fwwait::CFailure& failure) {
                           QString reason = QString::fromStdString(failure.Text());
                           if (CCorbaException* e = failure.TakeCorbaException()) {
                               reason = QString::fromStdString(CorbaErrorText(*e));
                               e->Delete();
                           }
                           answered(kNoConnection, reason);
                       }};
    wait.onCancel = [then] { then(kCancelled); };
    fwwait::Read(
        wait,
        [session, host, user, secret, poa, address, port]() -> std::pair<EConnectOutcome, QString> {
            if (!session->Connect(host.c_str(), port)) {
                return {kNoConnection, DiagnoseConnection(address, port)};
            }
            if (!session->Login(user.c_str(), secret.c_str(), poa.in())) return {kRefused, QString()};
            VxCore::UnitCollectionEx_var units = session->GetUnitCollectionEx();
            return {CORBA::is_nil(units) ? kNoConnection : kConnected, QString()};
        },
        [answered](const std::pair<EConnectOutcome, QString>& answer) { answered(answer.first, answer.second); });
}

void CFleetwardenClientApp::OpenFleet(const std::shared_ptr<CFleetwarden>& session, const QString& address, int port,
                                      EConnectOutcome outcome, const QString& reason,
                                      const std::function<void(EConnectOutcome)>& then)
{
    const QString noConnection = "Failed to connect to " + address + ".";
    // The fixed connection message first, then the address and the reason.
    const QString detail = reason.isEmpty() ? noConnection
                                            : QString("%1\n\n%2, port %3: %4.").arg(noConnection, address).arg(port).arg(reason);
    if (outcome == kRefused) {
        ShowConnectionError("Access denied, Invalid User/Password");
        then(kRefused);
        return;
    }
    if (outcome != kConnected || !m_mainFrame) {
        ShowConnectionError(detail);
        then(kNoConnection);
        return;
    }

    auto* document = new CConnectionDocument(address, m_polling.get(), this);
    connect(document, &CConnectionDocument::ErrorReported, this, [this](const QString& text) {
        // Not inside a wait, which could not end before the box closes.
        fwwait::AfterWaits([this, text] {
            m_prompter.MessageBox(m_mainFrame, text, "Error", CPrompter::kError, CPrompter::kOk);
        });
    });
    CChildFrame* frame = m_mainFrame->AddChildFrame(*document);
    // Either may be closed while the fleet is read.
    const QPointer<CChildFrame> shown(frame);
    const QPointer<CConnectionDocument> alive(document);
    const auto closeBoth = [shown, alive] {
        if (shown) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(shown->parentWidget())) sub->close();
        }
        if (alive) alive->OnCloseDocument();
    };
    const auto failed = [this, closeBoth, noConnection, then] {
        closeBoth();
        ShowConnectionError(noConnection);
        then(kNoConnection);
    };
    fwwait::SWait wait{this, frame, "Reading the fleet from " + address + "\u2026",
                       [failed](fwwait::CFailure&) { failed(); }};
    wait.onCancel = [closeBoth, then] {
        closeBoth();
        then(kCancelled);
    };
    fwwait::Read(wait, [model = document->Model(), session] { return model.AttachSession(*session); },
                 [this, shown, alive, closeBoth, failed, then](bool attached) {
                     if (!shown || !alive) {
                         // Closed meanwhile: nothing is left to show the fleet in.
                         closeBoth();
                         then(kCancelled);
                         return;
                     }
                     if (!attached) {
                         failed();
                         return;
                     }
                     shown->ActivateFrame();
                     alive->StartWatch();
                     then(kConnected);
                 });
}

void CFleetwardenClientApp::OnConnect()
{
    {
        std::lock_guard<std::recursive_mutex> g(m_connectLock);
        if (m_connectInProgress) return;
        m_connectInProgress = true;
    }
    CClientOptions& o = ClientOptions();
    // The dialog opens with the last port and user used (never a password
    // unless remembered, which the restore at start handles).
    CLogonSystemManagerDlg::Typed typed;
    uint32_t lastPort = 1002;
    QString lastUser;
    if (ReadLastPortAndUser(m_registry, o, lastPort, lastUser)) {
        typed = {KnownAddresses().first(), lastPort, lastUser, QString(), GetRestoreLastConnectionSetting() != 0};
    }
    OfferConnectDialog(typed);
}

QStringList CFleetwardenClientApp::KnownAddresses() const
{
    QStringList addresses;
    for (const QString& a : ClientOptions().addresses) addresses << a;
    if (addresses.isEmpty()) addresses << "127.0.0.1";
    return addresses;
}

void CFleetwardenClientApp::OfferConnectDialog(const CLogonSystemManagerDlg::Typed& typed)
{
    CClientOptions& o = ClientOptions();
    CLogonSystemManagerDlg dialog(KnownAddresses(), 1002, o.firstConnection, m_prompter, m_mainFrame);
    if (!typed.address.isEmpty()) dialog.SetTyped(typed);
    if (!m_mainFrame || RunDialog(dialog) != QDialog::Accepted) {
        EndConnect(false, false);
        return;
    }
    // Taken before the connection so that the password is remembered only
    // when asked for; the flag holds whatever the outcome.
    o.restoreLastConnection = dialog.m_remember ? 1 : 0;
    const CLogonSystemManagerDlg::Typed asked = {dialog.m_address, dialog.m_port, dialog.m_userName,
                                                 dialog.m_password, dialog.m_remember};
    Connect(asked.address, static_cast<int>(asked.port), asked.userName, asked.password,
            [this, asked](EConnectOutcome outcome) {
                // After a failure the dialog comes again with what was typed
                // (without a refused password), until a connection or Cancel;
                // not over a main window closed meanwhile.
                if (outcome == kConnected || !m_mainFrame ||
                    (outcome == kCancelled && !m_mainFrame->isVisible())) {
                    EndConnect(outcome == kConnected, false);
                    return;
                }
                CLogonSystemManagerDlg::Typed again = asked;
                if (outcome == kRefused) again.password.clear();
                OfferConnectDialog(again);
            });
}

void CFleetwardenClientApp::EndConnect(bool connected, bool keepSelection)
{
    std::lock_guard<std::recursive_mutex> g(m_connectLock);
    m_connectInProgress = false;
    if (connected || !keepSelection) ApplyPendingSelection();
}

void CFleetwardenClientApp::ApplyPendingSelection()
{
    if (!m_pendingSelection.isEmpty()) {
        const QString pattern = m_pendingSelection;
        m_pendingSelection.clear();
        SelectUnitByMacAddress(pattern);
    }
}

void CFleetwardenClientApp::OnAppAbout()
{
    CAboutDlg dialog(m_mainFrame);
    RunDialog(dialog);
}

void CFleetwardenClientApp::OnViewOptions()
{
    CViewOptionDlg dialog(m_mainFrame);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    CClientOptions& o = ClientOptions();
    o.viewOption = dialog.m_displayName;
    o.gridIndexColumn = dialog.m_indexColumn;
    o.editionRefreshData = dialog.m_refreshBeforeEdit;
    o.iconeTreeOption = dialog.m_modelIcons ? 1 : 0;
    o.gridLines = dialog.m_gridLines;
    for (CConnectionDocument* doc : GetDocuments()) doc->UpdateAllViews(4);
}

void CFleetwardenClientApp::OnSettings()
{
    CSettingsDlg dialog(m_prompter, m_mainFrame);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    CClientOptions& o = ClientOptions();
    o.telnetCommandLine = dialog.m_telnetCommandLine;
    o.telnetParameters = dialog.m_telnetParameters;
    // Unticked: the password kept for the restore goes now, not at exit.
    if (o.restoreLastConnection != 0 && !dialog.m_restore) ForgetLastConnectionPasswords(m_registry);
    o.restoreLastConnection = dialog.m_restore ? 1 : 0;
    o.browserCommandLine = dialog.m_browserCommandLine;
    o.browserUrl = dialog.m_browserUrl;
}

void CFleetwardenClientApp::OnPolling()
{
    CClientOptions& o = ClientOptions();
    CPollingConfigDlg dialog(m_prompter, m_mainFrame);
    dialog.m_automatic = o.pollingState == 1;
    dialog.m_minutes = static_cast<unsigned>(o.pollingTime);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    o.pollingState = dialog.m_automatic ? 1 : 0;
    // Minutes the operator changed replace a period set in milliseconds.
    if (static_cast<int>(dialog.m_minutes) != o.pollingTime) o.pollingIntervalMs = 0;
    o.pollingTime = static_cast<int>(dialog.m_minutes);
    if (!dialog.m_automatic) {
        m_polling->Stop();
    } else {
        ApplyPollingPeriod(o, *m_polling);
        m_polling->Enable();
        m_polling->Start();
    }
}

void CFleetwardenClientApp::OnClearMibCache()
{
    QDir cache(MibCacheDir());
    int removed = 0;
    QStringList failed;
    // One folder of module files per server.
    QDirIterator files(cache.path(), {"*.arc"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (QFile::remove(file)) {
            ++removed;
        } else {
            failed << file;
        }
    }
    if (!failed.isEmpty()) {
        m_prompter.MessageBox(m_mainFrame,
                              QString("The MIB cache could not be cleared: %1 file(s) could not be removed:\n%2")
                                  .arg(failed.size())
                                  .arg(failed.join("\n")),
                              "Clear MIB Cache", CPrompter::kError, CPrompter::kOk);
        return;
    }
    m_prompter.MessageBox(m_mainFrame,
                          QString("The MIB cache was cleared (%1 file(s) removed from %2).").arg(removed).arg(cache.path()),
                          "Clear MIB Cache", CPrompter::kInformation, CPrompter::kOk);
}

QString CFleetwardenClientApp::FindDocumentation()
{
    const QStringList candidates = {
        QCoreApplication::applicationDirPath() + "/../share/doc/fleetwarden/README.md",
#ifdef FW_SOURCE_README
        QStringLiteral(FW_SOURCE_README),
#endif
    };
    for (const QString& file : candidates) {
        if (QFileInfo(file).isFile()) return QFileInfo(file).canonicalFilePath();
    }
    return QString();
}

void CFleetwardenClientApp::WinHelp(unsigned context)
{
    // The documentation is the README, one document: the viewer cannot be
    // told a topic.
    (void)HelpTopicFor(context);
    const QString file = FindDocumentation();
    if (!file.isEmpty() && m_openUrl(QUrl::fromLocalFile(file))) return;
    const QString where = file.isEmpty() ? QCoreApplication::applicationDirPath() +
                                               "/../share/doc/fleetwarden/README.md (not found)"
                                         : file;
    m_prompter.MessageBox(m_mainFrame,
                          "Cannot display documentation file.\n\nMake sure that documentation was installed "
                          "properly.\n\nThe documentation is " +
                              QDir::cleanPath(where),
                          "Error", CPrompter::kError, CPrompter::kOk);
}

namespace {

QDialog* FindEnclosingDialog(QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (auto* d = qobject_cast<QDialog*>(w)) return d;
    }
    return nullptr;
}

} // namespace

void CFleetwardenClientApp::ProcessCorbaException(CCorbaException* e, QWidget* receiver)
{
    std::unique_ptr<CCorbaException> owned(e);
    CChildFrame* frame = GetActiveChildFrame();
    if (!frame || !frame->GetDocument()) {
        // Nothing to reconnect: say what happened.
        m_prompter.MessageBox(m_mainFrame, QString::fromStdString(CorbaErrorText(*e)), "Error", CPrompter::kError,
                              CPrompter::kOk);
        return;
    }
    char buffer[1024];
    GetErrorMessage(*e, buffer, sizeof buffer);
    const QString text = QString::fromUtf8(buffer);
    QDialog* dialog = FindEnclosingDialog(receiver);
    if (auto* safe = qobject_cast<CCorbaExceptionSafeDialog*>(dialog)) {
        safe->EndWithException(*e, QDialog::Rejected);
        return;
    }
    if (dialog) {
        const QPointer<QDialog> open(dialog);
        m_prompter.MessageBox(m_mainFrame, QString("Server connection session lost (%1).").arg(text), "Error",
                              CPrompter::kError, CPrompter::kOk);
        if (open) open->done(QDialog::Rejected);
        return;
    }
    // The question's loop may close the window and its document.
    const QPointer<CChildFrame> target(frame);
    const QPointer<CConnectionDocument> alive(frame->GetDocument());
    if (m_prompter.MessageBox(m_mainFrame,
                              QString("Server connection session lost (%1). \nDo you want to reconnect").arg(text),
                              "Error", CPrompter::kQuestion, CPrompter::kYesNo) != CPrompter::kAnswerYes) {
        if (alive) alive->OnCloseDocument();
        return;
    }
    if (!alive) return;
    CConnectionDocument* document = alive.data();
    document->Reconnect(m_poa, target ? static_cast<QWidget*>(target.data()) : m_mainFrame.data(),
                        [this, target, document, alive](CConnectionDocument::EReconnect outcome) {
                            switch (outcome) {
                            case CConnectionDocument::EReconnect::kCancelled:
                                document->SetLost(true, "the reconnection was cancelled");
                                return;
                            case CConnectionDocument::EReconnect::kBack:
                                // A window that said "Not connected" reloads already.
                                if (target && !document->IsReloading()) target->OnRefresh();
                                return;
                            case CConnectionDocument::EReconnect::kFailed:
                                m_prompter.MessageBox(m_mainFrame, "Connection failed", "Error", CPrompter::kError,
                                                      CPrompter::kOk);
                                // The window stays, saying so, with its Reconnect.
                                if (alive) alive->SetLost(true, "the server does not answer");
                                return;
                            }
                        });
}

long CFleetwardenClientApp::ActivateFromAutomation(QString* pattern)
{
    std::unique_ptr<QString> owned(pattern);
    if (!m_mainFrame) return 0;
    if (m_mainFrame->isMinimized()) m_mainFrame->showNormal();
    m_mainFrame->raise();
    m_mainFrame->activateWindow();
    if (GetActiveChildFrame()) {
        if (owned) SelectUnitByMacAddress(*owned);
        return 0;
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_connectLock);
        // A connection under way selects it when it has the fleet.
        if (owned) m_pendingSelection = *owned;
    }
    CLastConnection last;
    if (LoadStartupConnection(m_registry, ClientOptions(), last)) {
        ConnectToServer(last.address, static_cast<int>(last.port), last.userName, last.password,
                        [this](bool connected) {
                            if (!connected) OnConnect();
                        });
        return 0;
    }
    OnConnect();
    return 0;
}

bool CFleetwardenClientApp::SelectUnitByMacAddress(const QString& pattern)
{
    CChildFrame* frame = GetActiveChildFrame();
    if (!frame || !frame->GetDocument()) return false;
    std::vector<CUnitId> units;
    const std::string patterns = pattern.toStdString();
    frame->GetDocument()->Doc().GetUnitCollection().FindUnits(CUnitCollection::kFieldMac, patterns.c_str(), units);
    if (units.empty()) return false;
    return frame->SelectUnit(units.front().m_unitNumber);
}
