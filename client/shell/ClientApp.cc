#include "client/shell/ClientApp.h"
#include "client/async/WindowHold.h"
#include "client/async/Synchronizer.h"
#include "client/async/WorkOwner.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QUrl>
#include <algorithm>
#include <chrono>

#include "client/controls/TableEditModel.h"
#include "client/session/CollectionPollingManager.h"
#include "client/shell/AutomationEntry.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/ChildFrame.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/MainFrame.h"
#include "platform/service/SystemLog.h"
#include "idl/OrbInit.h"
#include "common/qt/Prompter.h"

// Start-up and exit, the application's windows and documents, and the
// activation by other programs.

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
    : m_workers(fwwait::CSynchronizer::Make()), m_work(fwwait::CWorkOwner::Make(m_workers)), m_prompter(prompter), m_registry(registry),
      m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    g_app = this;
    fwwait::WatchCloseRequests(*m_work);
}

CFleetwardenClientApp::~CFleetwardenClientApp()
{
    ExitInstance();
    m_failures.reset();
    if (g_app == this) g_app = nullptr;
}

CFleetwardenClientApp* CFleetwardenClientApp::Instance()
{
    return g_app;
}

void CFleetwardenClientApp::SetDialogRunner(fwdialog::Runner runner)
{
    m_openDialog = std::move(runner);
}

void CFleetwardenClientApp::SetDialogRunner(std::function<int(QDialog&)> script)
{
    m_openDialog = script ? fwdialog::Scripted(std::move(script)) : fwdialog::Runner();
}

void CFleetwardenClientApp::OpenDialog(QDialog* dialog, fwdialog::Done done)
{
    fwdialog::Run(m_openDialog, dialog, std::move(done));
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
    // What a wait's work threw, when its caller leaves it to the window and
    // no connection window takes it.
    m_failures = std::make_unique<fwwait::CFailureFunction>(
        *m_work, nullptr,
        [this](fwwait::CFailure& failure, QWidget* window) { TakeFailure(failure, window, nullptr); });

    CClientOptions& o = ClientOptions();
    o.localMode = HasLocalArgument(arguments);
    ReadApplicationSettings(m_registry, o);
    CTableEditModel::SetIndexColumnWidth(o.gridIndexColumnWidth);
    CLastConnection last;
    const bool restore = LoadStartupConnection(m_registry, o, last);

    m_polling = std::make_unique<CCollectionPollingManager>(m_workers->LoopStarter());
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
    // Whatever the server does, the exit waits only for a write the
    // operator started, and no longer than kExitBound: what no window will
    // take is abandoned at once, threads still in a call with the ORB under
    // them (main ends the process without tearing it down).
    const auto deadline = std::chrono::steady_clock::now() + kExitBound;
    // First no continuation runs and no line is said: the windows that
    // would take them go next, and what they hold of the work ends as they
    // go. Then the windows, then the workers within what is left of the
    // bound.
    m_work->Close();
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
    const auto left = [deadline] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now()));
    };
    // A write under way gets what is left of the bound; every other worker
    // and loop still in a call is abandoned.
    if (!m_workers->WaitAtExit(left())) {
        m_callsAbandoned = true;
    }
    // The polling loop, stopped, has ended unless it is in a call, where it
    // is left with what it uses.
    if (m_polling && !m_polling->WaitForThreads(std::chrono::milliseconds(0))) {
        (void)m_polling.release();
    }
    m_polling.reset();
    if (m_ownOrb && !CORBA::is_nil(m_orb) && !m_callsAbandoned) {
        try {
            m_orb->destroy();
        } catch (...) {
        }
    }
    m_poa = PortableServer::POA::_nil();
    m_orb = CORBA::ORB::_nil();
    return 0;
}

void CFleetwardenClientApp::TakeFailure(fwwait::CFailure& failure, QWidget* window, CChildFrame* frame)
{
    const QPointer<QWidget> receiver(window);
    const QPointer<CChildFrame> of(frame);
    const bool ofFrame = frame != nullptr;
    if (CCorbaException* e = failure.TakeCorbaException()) {
        m_work->AfterWaits([this, e, receiver, of, ofFrame] {
            if (ofFrame && !of) {
                // Its connection window went: no other one is asked.
                e->Delete();
                return;
            }
            ProcessCorbaException(e, receiver.data(), of.data());
        });
        return;
    }
    const QString text = QString::fromStdString(failure.Text());
    m_work->AfterWaits([this, text, receiver] {
        m_prompter.MessageBox(receiver ? receiver.data() : m_mainFrame, text, "Error", CPrompter::kError,
                              CPrompter::kOk);
    });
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
