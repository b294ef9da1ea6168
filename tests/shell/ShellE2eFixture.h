#pragma once

// The client application against the e2e world's server, for the shell's
// suites: a scripted connect dialog and prompter, and a settle that serves
// events until every connection and wait has ended, since commands return
// before their work does.

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "client/async/BackgroundCall.h"
#include "client/shell/ChildFrame.h"
#include "client/shell/ClientApp.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/MainFrame.h"
#include "tests/e2e/E2eEnvironment.h"
#include "tests/e2e/ServerStopped.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/qt/GuiThreadCalls.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/shell/ShellTestSupport.h"

// A test's own call to the server from one of its handlers, made on a
// thread of its own as the client makes its calls, the window's events
// served meanwhile; what it throws leaves here.
template <class F>
auto OffTheGuiThread(F&& call) -> decltype(call())
{
    auto done = std::async(std::launch::async, [&call] {
        omni_thread::ensure_self known;
        return call();
    });
    EXPECT_TRUE(fwtest::ServeUntil(
        [&done] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return done.get();
}

class CShellE2eFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ClientOptions() = CClientOptions();
        // The watch only where a test waits for it.
        CConnectionDocument::SetWatchPeriodMs(0);
        m_registry = std::make_unique<CClientRegistry>(QString::fromStdString(CE2eServerEnvironment::World().Root()) +
                                                       "/client-" + QString::number(++s_count) + ".ini");
    }
    void TearDown() override { m_app.reset(); }

    void Start() {
        m_app = std::make_unique<CFleetwardenClientApp>(m_prompter, *m_registry);
        m_work = m_app->WorkOwner();
        m_app->SetDialogRunner([this](QDialog& d) { return m_script.Run(d); });
        CFleetwardenClientApp::Options options;
        options.orb = CE2eServerEnvironment::World().Orb();
        options.poa = CE2eServerEnvironment::World().Poa();
        ASSERT_TRUE(m_app->InitInstance({"fleetwarden-client"}, options));
        Settle();
    }
    // The owner of the application's background work: the last one
    // started, whose abandoned workers may outlive it.
    fwwait::CWorkOwner& Work() { return *m_work; }
    // Serves events until no connection and no wait is under way, and what
    // the last of them queued (a report after the waits) has run.
    void Settle() {
        const auto settled = [this] { return Work().Pending() == 0 && !m_app->IsConnectInProgress(); };
        do {
            ASSERT_TRUE(fwtest::ServeUntil(settled));
            QCoreApplication::sendPostedEvents();
        } while (!settled());
    }
    // The connect dialog, as answered by the script, to its end.
    void Connect() {
        m_app->OnConnect();
        Settle();
    }
    void Refresh(CChildFrame* frame) {
        frame->OnRefresh();
        Settle();
    }
    // Starts without asking anything, then connects through the dialog.
    void StartAndConnect(const QString& address, const QString& password, bool remember = false) {
        Login(address, password, remember);
        Start();
    }
    void Login(const QString& address, const QString& password, bool remember = false) {
        m_script.answerLogin = true;
        m_script.login = {address, CE2eServerEnvironment::World().WardenPort(),
                          QString::fromStdString(CE2eServerEnvironment::World().User()), password, remember};
    }
    QString Password() const { return QString::fromStdString(CE2eServerEnvironment::World().Password()); }
    CMainFrame* Main() const { return m_app->GetMainFrame(); }
    std::vector<CChildFrame*> Frames() const { return m_app->GetMainFrame()->GetChildFrames(); }

    static inline int s_count = 0;
    std::unique_ptr<CClientRegistry> m_registry;
    CShellPrompter m_prompter;
    CDialogScript m_script;
    std::unique_ptr<CFleetwardenClientApp> m_app;
    std::shared_ptr<fwwait::CWorkOwner> m_work;
};
