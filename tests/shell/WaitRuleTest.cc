// The one wait rule every window's call to the server or a unit follows:
// the handler returns at once, the window refuses input through Qt's
// modality, the notice says what is waited on, Cancel and close requests are
// answered, the continuation runs only while its context stands.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "client/session/CorbaException.h"
#include "client/async/BackgroundCall.h"
#include "client/async/WindowHold.h"
#include "tests/fixtures/qt/WindowSystemInput.h"

namespace {

void WaitRuleApplication()
{
    static int argc = 1;
    static char name[] = "wait_rule_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;
}

// A window with a button and an edit, workers held until the test lets
// them go, and what the waits leave in the log.
struct CWaitWorld {
    CWaitWorld()
    {
        WaitRuleApplication();
        window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(window);
        button = new QPushButton("Sip", window);
        edit = new QLineEdit(window);
        layout->addWidget(button);
        layout->addWidget(edit);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window->resize(400, 300);
        window->show();
        QApplication::setActiveWindow(window);
        edit->setFocus();
        m_lineSink.emplace(*work, [this](const QString& line, fwwait::ELine kind) {
            log.push_back(line.toStdString());
            kinds.push_back(kind);
        });
        m_failureSink.emplace(*work, nullptr,
                              [this](fwwait::CFailure& failure, QWidget*) { failures.push_back(failure.Text()); });
    }
    ~CWaitWorld()
    {
        Release();
        EXPECT_TRUE(work->Workers().WaitForWorkers(std::chrono::minutes(2)));
        EXPECT_TRUE(fwtest::ServeUntil([this] { return work->Pending() == 0; }));
        delete window.data();
        m_lineSink.reset();
        m_failureSink.reset();
    }
    // Work that waits until the test lets it go (bounded, so that a test
    // that never does fails instead of hanging), then returns `answer`.
    std::function<int()> Worker(int answer)
    {
        auto gate = released;
        auto ended = workerEnded;
        return [gate, answer, ended] {
            gate.wait_for(std::chrono::seconds(120));
            *ended = true;
            return answer;
        };
    }
    void Release()
    {
        if (!releasedOnce) {
            releasedOnce = true;
            release.set_value();
        }
    }
    fwwait::SWait Wait(const char* what) { return fwwait::SWait{window, window, QString::fromUtf8(what), {}}; }
    bool Ended() const { return work->Pending() == 0; }
    fwwait::CWorkOwner& Work() const { return *work; }

    // The owner of the world's waits, made as the application makes its own.
    const std::shared_ptr<fwwait::CWorkOwner> work = fwwait::CWorkOwner::Make(fwwait::CSynchronizer::Make());
    QPointer<QWidget> window;
    QPushButton* button = nullptr;
    QLineEdit* edit = nullptr;
    int clicks = 0;
    std::vector<std::string> log;
    std::vector<fwwait::ELine> kinds;
    std::vector<std::string> failures;
    std::optional<fwwait::CLineFunction> m_lineSink;
    // Takes the failures of waits that name no window.
    std::optional<fwwait::CFailureFunction> m_failureSink;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool releasedOnce = false;
    std::shared_ptr<std::atomic<bool>> workerEnded = std::make_shared<std::atomic<bool>>(false);
};

QPushButton* CancelOf(QProgressDialog* notice)
{
    return notice != nullptr ? notice->findChild<QPushButton*>() : nullptr;
}

// The handler that starts a wait returns before the work ends; input given
// meanwhile, as a window system queues it, is refused from the first moment
// (before the notice shows) and never replayed; the continuation then runs
// from the event loop with the work's answer, and the same click afterwards
// is the window's.
TEST(WaitRule, TheHandlerReturnsAndTheHeldWindowRefusesInputUntilTheContinuation)
{
    CWaitWorld w;
    int answer = 0;
    ASSERT_TRUE(
        fwwait::Read(w.Work(), w.Wait("Reading unit 02005EA10002\u2026"), w.Worker(7), [&](int a) { answer = a; }));
    EXPECT_FALSE(*w.workerEnded) << "the start waited for the work";
    EXPECT_EQ(w.Work().Pending(), 1);
    // Before the notice's delay.
    fwtest::QueueClick(*w.button);
    fwtest::QueueKey(*w.edit, Qt::Key_A, "a");
    fwtest::FlushWindowSystemInput();
    QCoreApplication::processEvents();
    EXPECT_EQ(fwtest::ShownNotice(), nullptr);
    // After it, with the notice up.
    ASSERT_TRUE(fwtest::ServeUntil([] { return fwtest::ShownNotice() != nullptr; }));
    EXPECT_EQ(fwtest::ShownNotice()->labelText().toStdString(), "Reading unit 02005EA10002\u2026");
    fwtest::QueueClick(*w.button);
    fwtest::FlushWindowSystemInput();
    w.Release();
    ASSERT_TRUE(fwtest::ServeUntil([&] { return w.Ended(); }));
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(w.clicks, 0);
    EXPECT_EQ(w.edit->text(), "");
    EXPECT_TRUE(w.log.empty());
    EXPECT_EQ(fwtest::ShownNotice(), nullptr);
    fwtest::QueueClick(*w.button);
    fwtest::FlushWindowSystemInput();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.clicks, 1);
}

// Cancel, clicked as a window system delivers it, gives the window back at
// once while the worker is still held; a read's result is dropped, a
// write's outcome is logged when it ends, whatever it was; "cancelled" is
// never said of a write.
TEST(WaitRule, CancelDropsAReadAndLeavesAWriteToSayHowItEnded)
{
    struct SCase {
        const char* name;
        bool write;
        std::function<std::pair<bool, std::string>()> outcome;
        std::vector<std::string> log;
    };
    const std::string goesOn = "Writing to unit 02005EA10002: cancel asked; the write goes on, its outcome will be logged.";
    const std::vector<SCase> cases = {
        {"read", false, [] { return std::make_pair(true, std::string()); }, {"Reading unit 02005EA10002: cancelled."}},
        {"write done", true, [] { return std::make_pair(true, std::string()); },
         {goesOn, "Writing to unit 02005EA10002: done."}},
        {"write refused", true, [] { return std::make_pair(false, std::string("Timeout error")); },
         {goesOn, "Writing to unit 02005EA10002: failed: Timeout error."}},
        {"write thrown", true, []() -> std::pair<bool, std::string> { throw new CCorbaException(CORBA::TRANSIENT()); },
         {goesOn, "Writing to unit 02005EA10002: failed: " + CCorbaException(CORBA::TRANSIENT()).GetText() + "."}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWaitWorld w;
        auto gate = w.released;
        auto outcome = c.outcome;
        const auto work = [gate, outcome] {
            gate.wait_for(std::chrono::seconds(120));
            return outcome();
        };
        bool continued = false;
        const auto then = [&](const std::pair<bool, std::string>&) { continued = true; };
        if (c.write) {
            ASSERT_TRUE(fwwait::Write(
                w.Work(), w.Wait("Writing to unit 02005EA10002\u2026"), "02005EA10002", work,
                [](const std::pair<bool, std::string>& r) { return r.first ? std::string() : r.second; }, then));
        } else {
            ASSERT_TRUE(fwwait::Read(w.Work(), w.Wait("Reading unit 02005EA10002\u2026"), work, then));
        }
        ASSERT_TRUE(fwtest::ServeUntil([] { return CancelOf(fwtest::ShownNotice()) != nullptr; }));
        fwtest::QueueClick(*CancelOf(fwtest::ShownNotice()));
        ASSERT_TRUE(fwtest::ServeUntil([&] { return w.Ended(); }));
        EXPECT_EQ(fwtest::ShownNotice(), nullptr);
        // The window is its own again while the work still runs.
        fwtest::QueueClick(*w.button);
        fwtest::FlushWindowSystemInput();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.clicks, 1);
        EXPECT_EQ(w.log, std::vector<std::string>(c.log.begin(), c.log.begin() + 1));
        w.Release();
        ASSERT_TRUE(w.Work().Workers().WaitForWorkers(std::chrono::minutes(2)));
        ASSERT_TRUE(fwtest::ServeUntil([&] { return w.log.size() == c.log.size(); }));
        EXPECT_EQ(w.log, c.log);
        // Where the application shows them tells the three kinds apart.
        const std::vector<fwwait::ELine> kinds =
            c.write ? std::vector<fwwait::ELine>{fwwait::ELine::kWriteGoesOn, fwwait::ELine::kWriteOutcome}
                    : std::vector<fwwait::ELine>{fwwait::ELine::kReadCancelled};
        EXPECT_EQ(w.kinds, kinds);
        EXPECT_FALSE(continued);
        EXPECT_TRUE(w.failures.empty());
    }
}

// What follows a cancelled wait runs from the event loop once the Cancel or
// close request was handled (the window already closed by then), only while
// its context stands, and counts as pending until it ran or was dropped.
TEST(WaitRule, WhatFollowsACancelRunsQueuedAndOnlyWhileItsContextStands)
{
    enum class EEnd { kCancelButton, kCloseRequest, kContextGone };
    const struct {
        const char* name;
        EEnd end;
        bool runs;
        bool windowOpenThen;
    } cases[] = {
        {"Cancel", EEnd::kCancelButton, true, true},
        {"close request", EEnd::kCloseRequest, true, false},
        {"context gone before it ran", EEnd::kContextGone, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWaitWorld w;
        auto* context = new QObject;
        int ran = 0;
        bool windowOpen = false;
        bool continued = false;
        fwwait::SWait wait{context, w.window, "Reading unit 02005EA10002\u2026", {}};
        wait.onCancel = [&] {
            ++ran;
            windowOpen = !w.window.isNull() && w.window->isVisible();
        };
        ASSERT_TRUE(fwwait::Read(w.Work(), wait, w.Worker(1), [&](int) { continued = true; }));
        if (c.end == EEnd::kCloseRequest) {
            fwtest::QueueCloseRequest(*w.window);
            fwtest::FlushWindowSystemInput();
            EXPECT_EQ(ran, 0) << "ran inside the close request's handling";
        } else {
            ASSERT_TRUE(fwtest::ServeUntil([] { return CancelOf(fwtest::ShownNotice()) != nullptr; }));
            QPushButton* cancel = CancelOf(fwtest::ShownNotice());
            if (c.end == EEnd::kContextGone) {
                cancel->click();
                EXPECT_EQ(w.Work().Pending(), 1);
                delete context;
                context = nullptr;
            } else {
                fwtest::QueueClick(*cancel);
            }
        }
        ASSERT_TRUE(fwtest::ServeUntil([&] { return w.Ended(); }));
        EXPECT_EQ(ran, c.runs ? 1 : 0);
        EXPECT_EQ(windowOpen, c.windowOpenThen);
        w.Release();
        ASSERT_TRUE(w.Work().Workers().WaitForWorkers(std::chrono::minutes(2)));
        QCoreApplication::processEvents();
        EXPECT_FALSE(continued);
        delete context;
    }
}

// Work asks its token between its calls: a read's loop over units stops
// once its wait was cancelled, its context went, or the owner of the work
// closed (the exit's first step); then the worker ends.
TEST(WaitRule, AReadLoopStopsBetweenItsCallsOnceItsWaitEnds)
{
    enum class EEnd { kCancel, kContextGone, kOwnerClosed };
    const struct {
        const char* name;
        EEnd end;
    } cases[] = {
        {"Cancel", EEnd::kCancel},
        {"context gone", EEnd::kContextGone},
        {"the owner closed", EEnd::kOwnerClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWaitWorld w;
        const std::shared_ptr<fwwait::CWorkOwner> owner = fwwait::CWorkOwner::Make(fwwait::CSynchronizer::Make());
        auto* context = new QObject;
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto stoppedAt = std::make_shared<std::atomic<int>>(-1);
        fwwait::SWait wait{context, w.window, "Reading the units…", {}};
        ASSERT_TRUE(fwwait::Read(
            *owner, wait,
            [calls, stoppedAt](const fwwait::CStopToken& stop) {
                // One call per unit; the bound only keeps a token that is
                // never set from hanging the test.
                for (int unit = 0; unit < 30000; ++unit) {
                    if (stop.StopRequested()) {
                        stoppedAt->store(unit);
                        return unit;
                    }
                    ++*calls;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return -1;
            },
            [](int) {}));
        ASSERT_TRUE(fwtest::ServeUntil([&] { return calls->load() > 0; }));
        switch (c.end) {
        case EEnd::kCancel:
            ASSERT_TRUE(fwtest::ServeUntil([] { return CancelOf(fwtest::ShownNotice()) != nullptr; }));
            fwtest::QueueClick(*CancelOf(fwtest::ShownNotice()));
            ASSERT_TRUE(fwtest::ServeUntil([&] { return owner->Pending() == 0; }));
            break;
        case EEnd::kContextGone:
            delete context;
            context = nullptr;
            break;
        case EEnd::kOwnerClosed:
            owner->Close();
            break;
        }
        ASSERT_TRUE(owner->Workers().WaitForWorkers(std::chrono::minutes(2)));
        EXPECT_GT(stoppedAt->load(), 0);
        EXPECT_EQ(owner->Workers().Abandoned(), 0);
        // What the closed owner held of the wait goes with its context.
        delete context;
    }
}

// The exit waits, within its bound, for a write a window started, and not
// for a read beside it that does not end.
TEST(WaitRule, TheExitWaitsForAWindowsWriteAndAbandonsItsRead)
{
    CWaitWorld w;
    const std::shared_ptr<fwwait::CWorkOwner> owner = fwwait::CWorkOwner::Make(fwwait::CSynchronizer::Make());
    auto written = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(fwwait::Write(
        *owner, w.Wait("Writing to unit 02005EA10007\u2026"), "02005EA10007",
        [written] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            *written = true;
            return 0;
        },
        nullptr, [](int) {}));
    ASSERT_TRUE(fwwait::Read(*owner, w.Wait("Reading unit 02005EA10008\u2026"), w.Worker(1), [](int) {}));
    owner->Close();
    EXPECT_FALSE(owner->Workers().WaitAtExit(std::chrono::minutes(2)));
    EXPECT_TRUE(written->load()) << "the exit did not wait for the write";
    EXPECT_EQ(owner->Workers().Abandoned(), 1);
    w.Release();
    ASSERT_TRUE(owner->Workers().WaitForWorkers(std::chrono::minutes(2)));
}

// A close request from the window system to a held window is answered, never
// dropped: a wait with Cancel is cancelled and the window closes; one
// without shows its notice at once and the window closes when it ends.
TEST(WaitRule, ACloseRequestToAHeldWindowIsCarriedOutNeverDropped)
{
    for (const bool cancellable : {true, false}) {
        SCOPED_TRACE(cancellable ? "read" : "step");
        CWaitWorld w;
        bool continued = false;
        const auto then = [&](int) { continued = true; };
        ASSERT_TRUE(cancellable ? fwwait::Read(w.Work(), w.Wait("Reading unit 02005EA10002\u2026"), w.Worker(1), then)
                                : fwwait::Step(w.Work(), w.Wait("Sorting the unit list\u2026"), w.Worker(1), then));
        fwtest::QueueCloseRequest(*w.window);
        fwtest::FlushWindowSystemInput();
        QCoreApplication::processEvents();
        if (cancellable) {
            ASSERT_TRUE(fwtest::ServeUntil([&] { return w.window.isNull(); }));
            EXPECT_EQ(w.log, std::vector<std::string>{"Reading unit 02005EA10002: cancelled."});
        } else {
            ASSERT_NE(fwtest::ShownNotice(), nullptr) << "the refusal was not said";
            EXPECT_FALSE(w.window.isNull());
            w.Release();
            ASSERT_TRUE(fwtest::ServeUntil([&] { return w.window.isNull(); }));
            EXPECT_TRUE(continued);
        }
    }
}

// A hold whose notice is the caller's own window-modal window (a progress
// of steps) adds no blocker or notice of its own; a close request to the
// held window is its Cancel, and the window closes once the hold ends.
TEST(WaitRule, AHoldWithItsOwnNoticeTakesACloseRequestAsItsCancel)
{
    CWaitWorld w;
    auto* progress = new QProgressDialog("Writing the changes\u2026", "Cancel", 0, 3, w.window);
    progress->setWindowModality(Qt::WindowModal);
    progress->open();
    int cancels = 0;
    auto* hold = new fwwait::CWindowHold(w.Work(), w.window, "Writing the changes\u2026", true, progress);
    QObject::connect(hold, &fwwait::CWindowHold::Cancelled, [&] { ++cancels; });
    EXPECT_TRUE(w.Work().Waiting());
    EXPECT_EQ(w.window->findChild<QWidget*>("waitBlocker"), nullptr);
    fwtest::QueueCloseRequest(*w.window);
    fwtest::FlushWindowSystemInput();
    ASSERT_TRUE(fwtest::ServeUntil([&] { return cancels == 1; }));
    EXPECT_FALSE(w.window.isNull()) << "closed while held";
    EXPECT_EQ(fwtest::ShownNotice(), nullptr);
    delete hold;
    EXPECT_FALSE(w.Work().Waiting());
    ASSERT_TRUE(fwtest::ServeUntil([&] { return w.window.isNull(); }));
}

// A context that goes while its work runs (its window closed) drops the
// continuation, which touches nothing of it; a write then goes on and says
// how it ended.
TEST(WaitRule, AContextGoneMeanwhileDropsTheContinuationAndAWriteStillSaysItsEnd)
{
    CWaitWorld w;
    struct CPage : QObject {
        int shown = 0;
    };
    auto* page = new CPage;
    page->setParent(w.window);
    ASSERT_TRUE(fwwait::Read(w.Work(), fwwait::SWait{page, w.window, "Reading unit 02005EA10002\u2026", {}},
                             w.Worker(1), [page](int) { ++page->shown; }));
    ASSERT_TRUE(fwwait::Write(
        w.Work(), fwwait::SWait{page, nullptr, "Writing to unit 02005EA10003\u2026", {}}, "02005EA10003", w.Worker(2),
        [](const int&) { return std::string(); }, [page](int) { ++page->shown; }));
    delete page;
    EXPECT_EQ(w.Work().Pending(), 0);
    w.Release();
    ASSERT_TRUE(w.Work().Workers().WaitForWorkers(std::chrono::minutes(2)));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return w.log.size() == 2; }));
    EXPECT_EQ(w.log, (std::vector<std::string>{
                         "Writing to unit 02005EA10003: cancel asked; the write goes on, its outcome will be logged.",
                         "Writing to unit 02005EA10003: done."}));
}

// A continuation that runs a dialog may see its context go meanwhile, and
// the wait with it; a lost session it then throws still reaches the
// catch-all, with no window, and nothing gone is touched.
TEST(WaitRule, AContinuationWhoseContextWentStillHandsOnWhatItThrows)
{
    CWaitWorld w;
    std::vector<bool> windows;
    // The last catch-all made takes them.
    fwwait::CFailureFunction catchAll(w.Work(), nullptr, [&](fwwait::CFailure& failure, QWidget* window) {
        w.failures.push_back(failure.Text());
        windows.push_back(window != nullptr);
    });
    auto* page = new QWidget(w.window);
    ASSERT_TRUE(fwwait::Read(
        w.Work(), fwwait::SWait{page, nullptr, "Reading unit 02005EA10002\u2026", {}}, [] { return 1; },
        [page](int) {
            delete page;
            throw new CCorbaException(CORBA::TRANSIENT());
        }));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return !w.failures.empty(); }));
    EXPECT_EQ(w.failures, std::vector<std::string>{CCorbaException(CORBA::TRANSIENT()).GetText()});
    EXPECT_EQ(windows, std::vector<bool>{false});
}

// While a write to a unit runs, cancelled or not, a second write to it does
// not start; once the first has ended it does.
TEST(WaitRule, ASecondWriteToAUnitWaitsForTheFirstToEnd)
{
    CWaitWorld w;
    const auto noFailure = [](const int&) { return std::string(); };
    ASSERT_TRUE(fwwait::Write(w.Work(), w.Wait("Writing to unit 02005EA10002\u2026"), "02005EA10002", w.Worker(1),
                              noFailure, [](int) {}));
    ASSERT_TRUE(fwtest::ServeUntil([] { return CancelOf(fwtest::ShownNotice()) != nullptr; }));
    fwtest::QueueClick(*CancelOf(fwtest::ShownNotice()));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return w.Ended(); }));
    EXPECT_TRUE(w.Work().WriteUnderWay("02005EA10002"));
    EXPECT_FALSE(fwwait::Write(
        w.Work(), w.Wait("Writing to unit 02005EA10002\u2026"), "02005EA10002", [] { return 2; }, noFailure,
        [](int) {}));
    // Another unit's write is not held up.
    int other = 0;
    ASSERT_TRUE(fwwait::Write(
        w.Work(), w.Wait("Writing to unit 02005EA10003\u2026"), "02005EA10003", [] { return 3; }, noFailure,
        [&](int a) { other = a; }));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return other == 3; }));
    w.Release();
    ASSERT_TRUE(w.Work().Workers().WaitForWorkers(std::chrono::minutes(2)));
    EXPECT_FALSE(w.Work().WriteUnderWay("02005EA10002"));
    int second = 0;
    ASSERT_TRUE(fwwait::Write(
        w.Work(), w.Wait("Writing to unit 02005EA10002\u2026"), "02005EA10002", [] { return 2; }, noFailure,
        [&](int a) { second = a; }));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return second == 2; }));
}

int ShownNotices()
{
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        shown += w->objectName() == "waitNotice" && w->isVisible() ? 1 : 0;
    }
    return shown;
}

// Two waits on the same thing in the same window (the pool busy, a second
// read of the unit asked meanwhile) show one notice: it stays until the last
// of them ends, and its Cancel cancels each. A wait on something else says
// so in a notice of its own.
TEST(WaitRule, TwoWaitsOnTheSameThingInOneWindowShareTheirNotice)
{
    enum class EEnd { kEachInTurn, kCancel };
    const struct {
        const char* name;
        const char* second;
        EEnd end;
        int notices;
    } cases[] = {
        {"same unit, ended in turn", "Reading unit 02005EA10005\u2026", EEnd::kEachInTurn, 1},
        {"same unit, cancelled", "Reading unit 02005EA10005\u2026", EEnd::kCancel, 1},
        {"another unit", "Reading unit 02005EA10006\u2026", EEnd::kEachInTurn, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWaitWorld w;
        std::promise<void> endFirst;
        std::promise<void> endSecond;
        const auto waitFor = [](std::shared_future<void> end) {
            return [end] {
                end.wait_for(std::chrono::seconds(120));
                return 0;
            };
        };
        int continued = 0;
        ASSERT_TRUE(fwwait::Read(w.Work(), w.Wait("Reading unit 02005EA10005\u2026"),
                                 waitFor(endFirst.get_future().share()), [&](int) { ++continued; }));
        ASSERT_TRUE(fwwait::Read(w.Work(), w.Wait(c.second), waitFor(endSecond.get_future().share()),
                                 [&](int) { ++continued; }));
        ASSERT_TRUE(fwtest::ServeUntil([&] { return ShownNotices() == c.notices; }));
        if (c.end == EEnd::kCancel) {
            fwtest::QueueClick(*CancelOf(fwtest::ShownNotice()));
            ASSERT_TRUE(fwtest::ServeUntil([&] { return w.Ended(); }));
            EXPECT_EQ(ShownNotices(), 0);
            EXPECT_EQ(w.log, std::vector<std::string>(2, "Reading unit 02005EA10005: cancelled."));
            endFirst.set_value();
            endSecond.set_value();
        } else {
            endFirst.set_value();
            ASSERT_TRUE(fwtest::ServeUntil([&] { return continued == 1; }));
            EXPECT_EQ(ShownNotices(), 1) << "the second wait's notice went with the first";
            endSecond.set_value();
            ASSERT_TRUE(fwtest::ServeUntil([&] { return w.Ended(); }));
            EXPECT_EQ(continued, 2);
            ASSERT_TRUE(fwtest::ServeUntil([] { return ShownNotices() == 0; }));
        }
        ASSERT_TRUE(w.Work().Workers().WaitForWorkers(std::chrono::minutes(2)));
    }
}

// A wait that holds nothing (a page's read) and a hold on the same thing in
// the same window share one notice: it says how many it stands for, is
// modal while the hold lasts, and stays for the other once the hold is
// done, taking input again and saying its text alone.
TEST(WaitRule, AWaitThatHoldsNothingAndAHoldOnTheSameThingShareOneNotice)
{
    CWaitWorld w;
    const QString what = "Reading unit 02005EA10005\u2026";
    std::promise<void> end;
    auto ended = end.get_future().share();
    int continued = 0;
    ASSERT_TRUE(fwwait::Read(
        w.Work(), w.Wait("Reading unit 02005EA10005\u2026"),
        [ended] {
            ended.wait_for(std::chrono::seconds(120));
            return 0;
        },
        [&](int) { ++continued; }));
    ASSERT_TRUE(fwtest::ServeUntil([] { return fwtest::ShownNotice() != nullptr; }));
    QPointer<fwwait::CWaitNotice> page = fwwait::CWaitNotice::Join(w.window, what, true, false, "pageReadNotice");
    EXPECT_EQ(page.data(), fwtest::ShownNotice());
    EXPECT_EQ(ShownNotices(), 1);
    EXPECT_EQ(page->labelText(), what + "\n(2 requests)");
    EXPECT_EQ(page->windowModality(), Qt::WindowModal);

    end.set_value();
    ASSERT_TRUE(fwtest::ServeUntil([&] { return continued == 1; }));
    ASSERT_FALSE(page.isNull()) << "went with the hold";
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->labelText(), what);
    EXPECT_EQ(page->windowModality(), Qt::NonModal);
    EXPECT_EQ(page->objectName(), "pageReadNotice");
    page->Leave(false);
    EXPECT_EQ(ShownNotices() + (page && page->isVisible() ? 1 : 0), 0);
    ASSERT_TRUE(w.Work().Workers().WaitForWorkers(std::chrono::minutes(2)));
}

// A report handed over while a window is held (an error box) opens once no
// window is held; a failure the caller leaves goes to the application's
// handler, and a CCorbaException* of a dropped read is freed.
TEST(WaitRule, ReportsWaitForTheHoldsAndFailuresReachTheirHandler)
{
    static std::atomic<int> freed{0};
    struct CCounted : CCorbaException {
        CCounted() : CCorbaException(CORBA::TRANSIENT()) {}
        ~CCounted() override { ++freed; }
    };
    CWaitWorld w;
    std::vector<std::string> order;
    ASSERT_TRUE(fwwait::Read(w.Work(), w.Wait("first"), w.Worker(1), [&](int) { order.push_back("first"); }));
    w.Work().AfterWaits([&] { order.push_back(w.Work().Waiting() ? "report inside a wait" : "report"); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(order.empty());
    w.Release();
    ASSERT_TRUE(fwtest::ServeUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "report"}));

    ASSERT_TRUE(fwwait::Read(
        w.Work(), w.Wait("thrown"), []() -> int { throw std::runtime_error("the unit did not answer"); }, [](int) {}));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return w.Ended(); }));
    EXPECT_EQ(w.failures, std::vector<std::string>{"the unit did not answer"});

    std::promise<void> gate;
    auto held = gate.get_future().share();
    ASSERT_TRUE(fwwait::Read(
        w.Work(), w.Wait("dropped"),
        [held]() -> int {
            held.wait_for(std::chrono::seconds(120));
            throw static_cast<CCorbaException*>(new CCounted);
        },
        [](int) {}));
    ASSERT_TRUE(fwtest::ServeUntil([] { return CancelOf(fwtest::ShownNotice()) != nullptr; }));
    fwtest::QueueClick(*CancelOf(fwtest::ShownNotice()));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return w.Ended(); }));
    gate.set_value();
    ASSERT_TRUE(w.Work().Workers().WaitForWorkers(std::chrono::minutes(2)));
    QCoreApplication::processEvents();
    EXPECT_EQ(freed.load(), 1);
    EXPECT_EQ(w.failures.size(), 1u);
}

// What a wait's work throws goes to the window the wait names (a window
// inside it, a dialog opened over it), never to another window; a wait that
// names no window's goes to the catch-all, and one whose window went
// meanwhile reaches no one.
TEST(WaitRule, AFailureReachesItsOwnWindowsSinkAndNoOneOnceThatWindowWent)
{
    CWaitWorld w;
    std::vector<std::string> taken;
    const auto sinkOf = [&](QWidget* window, const char* name) {
        return std::make_unique<fwwait::CFailureFunction>(
            w.Work(), window, [&taken, name](fwwait::CFailure&, QWidget*) { taken.push_back(name); });
    };
    auto* first = new QWidget;
    auto* second = new QWidget;
    const auto firstSink = sinkOf(first, "first");
    const auto secondSink = sinkOf(second, "second");
    auto* page = new QWidget(first);
    auto* dialog = new QDialog(second);
    auto* field = new QLineEdit(dialog);
    QObject document;
    const auto fails = []() -> int { throw std::runtime_error("the unit did not answer"); };
    struct SCase {
        const char* name;
        QObject* context;
        QWidget* window;
        QWidget* goesFirst;
        std::vector<std::string> taken;
        std::vector<std::string> caught;
    };
    const std::vector<SCase> cases = {
        {"a page of the first window", page, page, nullptr, {"first"}, {}},
        {"a field of a dialog over the second", field, nullptr, nullptr, {"second"}, {}},
        {"a document's, held on the first", &document, first, nullptr, {"first"}, {}},
        {"a document's, no window", &document, nullptr, nullptr, {}, {"the unit did not answer"}},
        {"a window no sink takes", w.window, w.window, nullptr, {}, {"the unit did not answer"}},
        {"a document's, its window gone", &document, second, second, {}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        taken.clear();
        w.failures.clear();
        ASSERT_TRUE(fwwait::Read(w.Work(), fwwait::SWait{c.context, c.window, "Reading\u2026", {}}, fails, [](int) {}));
        // Before the failure comes back: it is queued to the event loop.
        delete c.goesFirst;
        ASSERT_TRUE(fwtest::ServeUntil([&] { return w.Ended(); }));
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(w.failures, c.caught);
    }
    delete first;
}

// A step on the window's own data (a sort of 100,000 keys) runs while the
// window runs its timers; its notice has no Cancel, and Escape on it leaves
// it up with the window still held; what the step throws reaches the
// failure handler and its continuation does not run.
TEST(WaitRule, AStepLetsTimersRunKeepsItsNoticeOnEscapeAndHandsOnItsFailure)
{
    CWaitWorld w;
    auto timerRan = std::make_shared<std::atomic<bool>>(false);
    QTimer::singleShot(0, [timerRan] { *timerRan = true; });
    auto sawTimer = std::make_shared<std::atomic<bool>>(false);
    auto gate = w.released;
    bool continued = false;
    ASSERT_TRUE(fwwait::Step(
        w.Work(), w.Wait("Sorting the unit list\u2026"),
        [timerRan, sawTimer, gate] {
            // Bounded: a GUI thread that serves nothing fails here, not hangs.
            for (int i = 0; i < 6000 && !*timerRan; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            *sawTimer = timerRan->load();
            gate.wait_for(std::chrono::seconds(120));
            return 0;
        },
        [&](int) { continued = true; }));
    ASSERT_TRUE(fwtest::ServeUntil([] { return fwtest::ShownNotice() != nullptr; }));
    QProgressDialog* notice = fwtest::ShownNotice();
    EXPECT_EQ(CancelOf(notice), nullptr);
    fwtest::QueueKey(*notice, Qt::Key_Escape, QString());
    fwtest::FlushWindowSystemInput();
    QCoreApplication::processEvents();
    EXPECT_EQ(fwtest::ShownNotice(), notice) << "Escape took the notice of a step down";
    EXPECT_TRUE(w.Work().Waiting());
    w.Release();
    ASSERT_TRUE(fwtest::ServeUntil([&] { return w.Ended(); }));
    EXPECT_TRUE(sawTimer->load());
    EXPECT_TRUE(continued);
    EXPECT_TRUE(w.log.empty());

    continued = false;
    ASSERT_TRUE(fwwait::Step(
        w.Work(), w.Wait("Sorting"), []() -> int { throw std::runtime_error("step failed"); },
        [&](int) { continued = true; }));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return w.Ended(); }));
    EXPECT_FALSE(continued);
    EXPECT_EQ(w.failures, std::vector<std::string>{"step failed"});
}

// The notice as the operator sees it, over its window.
TEST(WaitRule, NoticeScreenshot)
{
    CWaitWorld w;
    ASSERT_TRUE(fwwait::Read(w.Work(), w.Wait("Reading unit 02005EA10002\u2026"), w.Worker(1), [](int) {}));
    ASSERT_TRUE(fwtest::ServeUntil([] { return fwtest::ShownNotice() != nullptr; }));
    QProgressDialog* notice = fwtest::ShownNotice();
    QPixmap picture = w.window->grab();
    {
        QPainter painter(&picture);
        painter.drawPixmap(notice->frameGeometry().topLeft() - w.window->geometry().topLeft(), notice->grab());
    }
    EXPECT_TRUE(picture.save(QString(FW_SCREENSHOT_DIR) + "/wait_notice.png"));
}

} // namespace
