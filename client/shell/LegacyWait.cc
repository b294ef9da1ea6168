/*
 * Runs a step on a worker thread while the calling thread serves events in a nested loop, so the
 * windows keep painting but refuse input. Start runs the body and leaves its outcome in a CShared;
 * Wait returns once the step is done, cancelled, or the loop was left early. The caller then takes
 * the failure with RethrowFailure, waits on with WaitUntilDone, or lets a write finish alone with
 * LeaveWrite. Waiter and worker hand over under the lock of the CShared, which both own.
 */
#include "client/shell/LegacyWait.h"

#include <omnithread.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <thread>

#include "client/session/CorbaException.h"
#include "client/shell/WindowHold.h"

namespace fwlegacy {
namespace {

// A count rather than a flag, since an event served during one wait may start another. It has no
// lock: only the thread that serves the events may touch it.
int g_waitDepth = 0;
bool IsInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

// Drops input for the windows that were open when the wait began. Qt's
// window modality refuses input to the notice's parent once the notice
// shows, but not before it (the delay spares a quick wait the flash), nor
// to the other windows; a window opened during the wait (the notice, a
// message box) is not among them and takes input.
class CInputRefusal : public QObject {
public:
    // The windows are listed once, here. A nested wait makes its own list, so an outer notice
    // already on screen is refused input too.
    CInputRefusal()
    {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            m_waiting.insert(window);
        }
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~CInputRefusal() override
    {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!IsInputEvent(event->type())) {
            return false;
        }
        QWindow* window = qobject_cast<QWindow*>(receiver);
        if (window == nullptr) {
            if (auto* widget = qobject_cast<QWidget*>(receiver)) {
                // A widget whose window has no native handle yet gives null, and its event passes.
                window = widget->window()->windowHandle();
            }
        }
        // The list holds top-level windows only, so an embedded window is looked up by its
        // outermost parent.
        while (window != nullptr && window->parent() != nullptr) {
            window = window->parent();
        }
        return window != nullptr && m_waiting.contains(window);
    }

private:
    QSet<QWindow*> m_waiting;
};

struct CDepth {
    CDepth() { ++g_waitDepth; }
    ~CDepth()
    {
        --g_waitDepth;
        fwwait::detail::HoldEnded();
    }
};

} // namespace

int Depth()
{
    return g_waitDepth;
}

void ServeEventsRefusingInput()
{
    // Destroyed in reverse order: input is accepted again before the depth drops and HoldEnded
    // runs.
    const CDepth depth;
    const CInputRefusal refusal;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace detail {
CShared::~CShared()
{
    // A failure nobody took (its wait was cancelled): a CCorbaException*
    // is the thrower's to free.
    if (failure && !taken) {
        // An exception_ptr reveals its type only when rethrown.
        try {
            std::rethrow_exception(failure);
        } catch (CCorbaException* e) {
            e->Delete();
        } catch (...) {
        }
    }
}

void RethrowFailure(CShared& shared)
{
    if (shared.failure) {
        // Marked before the throw: the catcher now frees a CCorbaException*, and ~CShared would
        // otherwise delete it a second time.
        shared.taken = true;
        std::rethrow_exception(shared.failure);
    }
}

void Start(const std::shared_ptr<CShared>& shared, std::function<void()> body)
{
    fwwait::RunDetached([shared = shared, body = std::move(body)]() mutable {
        std::exception_ptr failure;
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
        // The body's captures are destroyed before done is set, so none outlives a waiter that
        // goes on.
        body = nullptr;
        const std::string described = !failure && shared->describeResult ? shared->describeResult() : std::string();
        QString lateWrite;
        {
            // The outcome is published and lateWrite read under one lock, so a write left by
            // LeaveWrite has its outcome reported by exactly one side.
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->failure = failure;
            shared->done = true;
            lateWrite = shared->lateWrite;
            if (shared->loop != nullptr) {
                // Queued, because the loop belongs to the waiting thread and may not have reached
                // exec() yet, where a direct quit() would be lost. Under the lock the loop still
                // exists, as the waiter clears the pointer before destroying it.
                QMetaObject::invokeMethod(static_cast<QEventLoop*>(shared->loop), "quit", Qt::QueuedConnection);
            }
            shared->ended.notify_all();
        }
        if (!lateWrite.isEmpty()) {
            fwwait::Report(fwwait::WriteOutcomeLine(lateWrite, failure ? fwwait::FailureText(failure) : described),
                           fwwait::ELine::kWriteOutcome);
        }
        failure = nullptr;
        // If the waiter has already let go, this runs ~CShared on the worker.
        shared.reset();
    });
}

EEnd Wait(const std::shared_ptr<CShared>& shared, const QString& what, bool cancellable)
{
    QEventLoop loop;
    {
        // A step that has already ended needs no loop. Otherwise the loop is registered under the
        // same lock, so the worker's end cannot slip in between unseen.
        std::lock_guard<std::mutex> guard(shared->lock);
        if (shared->done) {
            return EEnd::kDone;
        }
        shared->loop = &loop;
    }
    ++g_waitDepth;
    bool cancelled = false;
    {
        const CInputRefusal refusal;
        // The notice may be deleted along with its parent window during the wait; the pointer is
        // then null and the delete below does nothing.
        QPointer<fwwait::CWaitNotice> notice;
        QTimer delay;
        delay.setSingleShot(true);
        QObject::connect(&delay, &QTimer::timeout, [&] {
            QWidget* parent = QApplication::activeModalWidget();
            if (parent == nullptr) {
                parent = QApplication::activeWindow();
            }
            notice = new fwwait::CWaitNotice(what, cancellable, Qt::WindowModal, parent);
            QObject::connect(notice.data(), &QProgressDialog::canceled, &loop, [&] {
                // Without cancellable the signal is ignored and the wait goes on.
                if (cancellable) {
                    cancelled = true;
                    loop.quit();
                }
            });
            notice->show();
        });
        delay.start(fwwait::kNoticeDelayMs);
        // Left by the worker's quit, by Cancel, or by the application quitting.
        loop.exec(QEventLoop::AllEvents);
        delete notice.data();
    }
    bool finished = false;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->loop = nullptr;
        finished = shared->done;
    }
    --g_waitDepth;
    fwwait::detail::HoldEnded();
    // Cancel wins even when the step finished in the meantime, so a caller that gets kCancelled
    // may still find done set; LeaveWrite handles that case.
    if (cancelled) {
        return EEnd::kCancelled;
    }
    return finished ? EEnd::kDone : EEnd::kLeft;
}

void WaitUntilDone(const std::shared_ptr<CShared>& shared)
{
    {
        QEventLoop rest;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->done) {
                return;
            }
            shared->loop = &rest;
        }
        rest.exec(QEventLoop::AllEvents);
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->loop = nullptr;
        if (shared->done) {
            return;
        }
    }
    // Only the application's quitting ends that loop before the worker;
    // every loop run from now on would return at once, so this waits
    // without serving events.
    std::unique_lock<std::mutex> guard(shared->lock);
    // The predicate is tested before sleeping, so a worker that ended just before this point is
    // not missed.
    shared->ended.wait(guard, [&] { return shared->done; });
}

void LeaveWrite(const std::shared_ptr<CShared>& shared, const QString& what)
{
    // Reported before lateWrite is set, so this line comes before the worker's outcome line.
    fwwait::Report(fwwait::WriteGoesOnLine(what), fwwait::ELine::kWriteGoesOn);
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        if (!shared->done) {
            // From here the worker reports the outcome when it ends.
            shared->lateWrite = what;
            return;
        }
        // Only copied, not marked taken, so ~CShared still frees a CCorbaException*.
        failure = shared->failure;
    }
    // Ended between the cancel and now.
    const std::string described = shared->describeResult ? shared->describeResult() : std::string();
    fwwait::Report(fwwait::WriteOutcomeLine(what, failure ? fwwait::FailureText(failure) : described),
                   fwwait::ELine::kWriteOutcome);
}

} // namespace detail
} // namespace fwlegacy

void RunLocalStepOffGuiThread(const QString& what, const std::function<void()>& body)
{
    using namespace fwlegacy;
    auto shared = std::make_shared<detail::CShared>();
    // The worker gets a pointer, not a copy, so the step runs on the caller's own function object.
    // That object must therefore live until the worker is done with it.
    const std::function<void()>* step = &body;
    detail::Start(shared, [step] { (*step)(); });
    // `body` uses the caller's locals: a loop ended early (the application
    // quitting) waits on for it.
    if (detail::Wait(shared, what, false) != detail::EEnd::kDone) {
        detail::WaitUntilDone(shared);
    }
    // The failure surfaces on the calling thread, as if the body had been called directly.
    detail::RethrowFailure(*shared);
}
