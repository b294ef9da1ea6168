#include "client/shell/ClientApp.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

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
