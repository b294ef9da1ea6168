// A settings-group page's read without a server, its reader scripted: how
// wide the page draws what the read came to, a lost connection handed to
// the window only once no other wait holds it, and a Cancel that returns
// while the read's worker is still held.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/pages/GroupPage.h"
#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"
#include "tests/fixtures/qt/FleetViewTestHost.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/fleetview/RecordingDevice.h"

namespace {

// What the page's worker does: set by each test before its read.
std::function<void()> g_read;

// A page with one group, read by g_read.
class CScriptedPage : public CGroupPage {
public:
    using CGroupPage::CGroupPage;
    void OnDraw(QPainter& painter, const QRect& client) override
    {
        QRect row;
        const QFont previous = DrawPageHeader(painter, client, "STUN", row, 50);
        DrawSection(painter, row, "Read");
        SetPageScrollSizes(row, *this, 50);
        painter.setFont(previous);
    }

protected:
    Reader GetReader() const override { return &Read; }

private:
    static Commit Read(CFleetwardenClientDoc&, const CUnitId&, const std::vector<bool>&)
    {
        g_read();
        return [](CGroupPage&) {};
    }
};

// The window's handler of lost connections, counting them.
class CLostHost : public CTestFleetViewHost {
public:
    void HandleCorbaException(CCorbaException* e) override
    {
        ++lost;
        e->Delete();
    }
    int lost = 0;
};

// A window with a tree and the page; a document without a session (the
// scripted reader never asks it).
struct CPageWorld {
    CPageWorld()
    {
        TestApplication();
        window = new QWidget;
        auto* layout = new QHBoxLayout(window);
        tree = new CLeftView(doc, host, prompter, window);
        page = new CScriptedPage(window);
        page->SetTreeView(tree);
        layout->addWidget(tree);
        layout->addWidget(page);
        window->resize(700, 400);
        window->show();
        m_lineSink.emplace(host.Work(),
                           [this](const QString& line, fwwait::ELine) { log.push_back(line.toStdString()); });
    }
    ~CPageWorld()
    {
        EXPECT_TRUE(host.Work().Workers().WaitForWorkers());
        EXPECT_TRUE(fwtest::ServeUntil([this] { return host.Work().Pending() == 0; }));
        delete window;
        m_lineSink.reset();
        g_read = nullptr;
    }
    void Load() { page->Load(doc, CUnitId("02005EA10002", 1, 7, true), {true}); }
    std::vector<std::vector<std::string>> Drawn()
    {
        CRecordingDevice device(700, 400);
        QPainter painter(&device);
        page->DrawPage(painter, QRect(0, 0, 700, 400));
        return device.ShownRows();
    }

    CFleetwardenClientDoc doc;
    CLostHost host;
    CScriptedPrompter prompter;
    QWidget* window = nullptr;
    CLeftView* tree = nullptr;
    CScriptedPage* page = nullptr;
    std::vector<std::string> log;
    std::optional<fwwait::CLineFunction> m_lineSink;
};

// The line that says why the page shows nothing sizes the page as any row
// does: a long reason widens it, whole, instead of being cut at the page's
// usual width.
TEST(GroupPageRead, WhatTheReadCameToWidensThePageAsItsRowsDo)
{
    const std::string longReason(120, 'x');
    const struct {
        const char* name;
        std::string failure;
        std::string said;
    } cases[] = {
        {"a short reason", "no answer", "Not read: no answer"},
        {"a reason wider than the page", "no answer " + longReason, "Not read: no answer " + longReason},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPageWorld w;
        const std::string failure = c.failure;
        g_read = [failure] { throw std::runtime_error(failure); };
        w.Load();
        ASSERT_TRUE(fwtest::ServeUntil([&] { return !w.page->IsReading(); }));
        EXPECT_EQ(w.Drawn(), (std::vector<std::vector<std::string>>{{"STUN"}, {c.said}}));
        QImage image(700, 400, QImage::Format_RGB32);
        QPainter painter(&image);
        w.page->DrawPage(painter, QRect(0, 0, 700, 400));
        QFont text = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        text.setPixelSize(16);
        text.setBold(false);
        const int needed = 10 + QFontMetrics(text, &image).horizontalAdvance(QString::fromStdString(c.said)) + 10;
        EXPECT_GE(w.page->GetScrollSizes().width(), needed);
    }
}

// A read that meets a lost connection while a command's wait holds the
// window: the page says so at once, the window's handler (the offer to
// reconnect) gets it only once the wait is over. Another failure is the
// page's alone.
TEST(GroupPageRead, ALostConnectionIsHandedOnOnlyOnceNoWaitHoldsTheWindow)
{
    TestApplication();
    const CCorbaException transient{CORBA::TRANSIENT()};
    const std::string lostText = transient.GetText().empty() ? transient.GetRepositoryId() : transient.GetText();
    const struct {
        const char* name;
        std::function<void()> read;
        std::string said;
        int handedOn;
    } cases[] = {
        {"lost connection", [] { throw new CCorbaException(CORBA::TRANSIENT()); },
         "Not read: " + lostText, 1},
        {"other failure", [] { throw std::runtime_error("refused"); }, "Not read: refused", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPageWorld w;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        ASSERT_TRUE(fwwait::Read(
            w.host.Work(), fwwait::SWait{w.window, w.window, QStringLiteral("Reading unit 02005EA10003\u2026"), {}},
            [released] { released.wait_for(std::chrono::seconds(60)); }, [] {}));
        g_read = c.read;
        w.Load();
        ASSERT_TRUE(fwtest::ServeUntil([&] { return !w.page->IsReading(); }));
        EXPECT_EQ(w.Drawn(), (std::vector<std::vector<std::string>>{{"STUN"}, {c.said}}));
        EXPECT_TRUE(w.host.Work().Waiting());
        EXPECT_EQ(w.host.lost, 0) << "handed on inside another wait";
        release.set_value();
        ASSERT_TRUE(fwtest::ServeUntil([&w] { return w.host.Work().Pending() == 0; }));
        EXPECT_TRUE(fwtest::ServeUntil([&] { return w.host.lost == c.handedOn; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(w.host.lost, c.handedOn);
    }
}

// Cancel on the page's notice gives the read up at once: the worker, let go
// only as the click reaches Cancel and able to end only through the event
// loop, has not ended when the page has acted on it.
TEST(GroupPageRead, CancelReturnsWhileTheWorkerIsStillHeld)
{
    CPageWorld w;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    g_read = [released, ended] {
        released.wait_for(std::chrono::seconds(60));
        QMetaObject::invokeMethod(qApp, [] {}, Qt::BlockingQueuedConnection);
        *ended = true;
    };
    w.Load();
    QProgressDialog* notice = nullptr;
    ASSERT_TRUE(fwtest::ServeUntil([&] {
        notice = w.window->findChild<QProgressDialog*>("pageReadNotice");
        return notice != nullptr && notice->isVisible();
    }));
    EXPECT_EQ(notice->labelText().toStdString(), "Reading unit 02005EA10002\u2026");
    QPushButton* cancel = notice->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    // Before the button sees the release that makes its click.
    struct CLetGo : QObject {
        std::promise<void>* release = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonRelease && release != nullptr) {
                release->set_value();
                release = nullptr;
            }
            return false;
        }
    } letGo;
    letGo.release = &release;
    cancel->installEventFilter(&letGo);
    // Connected after the page's own: runs once the page's Cancel returned.
    bool endedWhenCancelReturned = true;
    QObject::connect(notice, &QProgressDialog::canceled, [&] { endedWhenCancelReturned = *ended; });
    fwtest::QueueClick(*cancel);
    fwtest::FlushWindowSystemInput();
    EXPECT_EQ(letGo.release, nullptr) << "the click did not reach Cancel";
    EXPECT_FALSE(endedWhenCancelReturned) << "Cancel waited for the worker";
    EXPECT_FALSE(w.page->IsReading());
    EXPECT_EQ(w.Drawn(), (std::vector<std::vector<std::string>>{{"STUN"}, {"Not read: the read was cancelled"}}));
    EXPECT_EQ(w.log, std::vector<std::string>{"Reading unit 02005EA10002: cancelled."});
    if (letGo.release != nullptr) {
        release.set_value();
    }
    EXPECT_TRUE(fwtest::ServeUntil([&] { return ended->load() && w.host.Work().Workers().Running() == 0; }));
}

} // namespace
