#include "client/shell/BackgroundCall.h"

#include <omnithread.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QProgressDialog>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <condition_variable>
#include <stdexcept>
#include <thread>
#include <vector>

#include "client/session/CorbaException.h"

namespace fwwait {
namespace {

// All of these but the workers' count are used on the GUI thread only.
std::function<void(const QString&)> g_reporter;
int g_waitDepth = 0;
std::vector<std::function<void()>> g_afterWaits;

struct CWorkers {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    std::vector<std::shared_ptr<void>> kept;
};
CWorkers g_workers;

void OnGuiThread(std::function<void()> step)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(step), Qt::QueuedConnection);
    }
}

void RunOrDefer(std::function<void()> report)
{
    if (g_waitDepth > 0) {
        g_afterWaits.push_back(std::move(report));
    } else {
        report();
    }
}

// A report deferred by the waits that just ended is queued again: it opens
// from the event loop, unless another wait has begun by then.
void ReleaseAfterWaits()
{
    std::vector<std::function<void()>> due;
    due.swap(g_afterWaits);
    for (auto& report : due) {
        OnGuiThread([report = std::move(report)]() mutable { RunOrDefer(std::move(report)); });
    }
}

QString Stripped(const QString& what)
{
    QString text = what.trimmed();
    while (text.endsWith(QChar(0x2026)) || text.endsWith('.')) {
        text.chop(1);
    }
    return text;
}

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
                window = widget->window()->windowHandle();
            }
        }
        while (window != nullptr && window->parent() != nullptr) {
            window = window->parent();
        }
        return window != nullptr && m_waiting.contains(window);
    }

private:
    QSet<QWindow*> m_waiting;
};

// The notice: Escape and closing it are its Cancel, or nothing where the
// wait has none (a notice hidden while input stays refused would leave the
// operator with a window that ignores him and says nothing).
class CWaitNotice : public QProgressDialog {
public:
    CWaitNotice(const QString& what, bool cancellable, QWidget* parent)
        : QProgressDialog(what, cancellable ? QStringLiteral("Cancel") : QString(), 0, 0, parent),
          m_cancellable(cancellable)
    {
    }
    void reject() override
    {
        if (m_cancellable) {
            emit canceled();
        }
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (m_cancellable) {
            QProgressDialog::closeEvent(event);
        } else {
            event->ignore();
        }
    }

private:
    bool m_cancellable;
};

void EndWorker()
{
    std::vector<std::shared_ptr<void>> released;
    {
        std::lock_guard<std::mutex> guard(g_workers.lock);
        if (--g_workers.running == 0) {
            released.swap(g_workers.kept);
        }
        g_workers.ended.notify_all();
    }
    // Let go here, off the lock: a closed document's model goes with it.
}

} // namespace

void SetCancelReporter(std::function<void(const QString& line)> reporter)
{
    g_reporter = std::move(reporter);
}

void Report(const QString& line)
{
    const auto say = [line] {
        if (g_reporter) {
            g_reporter(line);
        }
    };
    if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && app->thread() == QThread::currentThread()) {
        say();
    } else {
        OnGuiThread(say);
    }
}

void AfterWaits(std::function<void()> report)
{
    OnGuiThread([report = std::move(report)]() mutable { RunOrDefer(std::move(report)); });
}

bool Waiting()
{
    return g_waitDepth > 0;
}

void ServeEventsRefusingInput()
{
    // Counts as a wait: what would open or close a window inside it comes
    // after it.
    ++g_waitDepth;
    {
        const CInputRefusal refusal;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (--g_waitDepth == 0) {
        ReleaseAfterWaits();
    }
}

QString UnitText(const char* doing, const std::string& mac)
{
    return QString("%1 unit %2\u2026").arg(QString::fromUtf8(doing), QString::fromStdString(mac));
}

QString CancelledLine(const QString& what)
{
    return Stripped(what) + ": cancelled.";
}

QString WriteGoesOnLine(const QString& what)
{
    return Stripped(what) + ": cancel asked; the write goes on, its outcome will be logged.";
}

QString WriteOutcomeLine(const QString& what, const std::string& failure)
{
    if (failure.empty()) {
        return Stripped(what) + ": done.";
    }
    return Stripped(what) + ": failed: " + Stripped(QString::fromStdString(failure)) + ".";
}

void RunDetached(std::function<void()> body)
{
    detail::Start(std::make_shared<detail::CShared>(), std::move(body));
}

bool IsWriteOutcomeLine(const QString& line)
{
    return !line.endsWith(CancelledLine(QString())) && !line.endsWith(WriteGoesOnLine(QString()));
}

void KeepUntilWorkersEnd(std::shared_ptr<void> keep)
{
    std::lock_guard<std::mutex> guard(g_workers.lock);
    if (g_workers.running > 0) {
        g_workers.kept.push_back(std::move(keep));
    }
}

int RunningWorkers()
{
    std::lock_guard<std::mutex> guard(g_workers.lock);
    return g_workers.running;
}

bool WaitForAbandonedCalls(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> guard(g_workers.lock);
    return g_workers.ended.wait_for(guard, bound, [] { return g_workers.running == 0; });
}

namespace detail {

CShared::~CShared()
{
    // A failure nobody took (its wait was cancelled): a CCorbaException*
    // is the thrower's to free.
    if (failure && !taken) {
        try {
            std::rethrow_exception(failure);
        } catch (CCorbaException* e) {
            e->Delete();
        } catch (...) {
        }
    }
}

std::string FailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (CCorbaException* e) {
        return e->GetText().empty() ? e->GetRepositoryId() : e->GetText();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

void RethrowFailure(CShared& shared)
{
    if (shared.failure) {
        shared.taken = true;
        std::rethrow_exception(shared.failure);
    }
}

void Start(const std::shared_ptr<CShared>& shared, std::function<void()> body)
{
    {
        std::lock_guard<std::mutex> guard(g_workers.lock);
        ++g_workers.running;
    }
    std::thread([shared = shared, body = std::move(body)]() mutable {
        // Known to the ORB for its whole run, instead of as a passing
        // stranger on every remote call.
        omni_thread::ensure_self known;
        std::exception_ptr failure;
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
        body = nullptr;
        const std::string described = !failure && shared->describeResult ? shared->describeResult() : std::string();
        QString lateWrite;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->failure = failure;
            shared->done = true;
            lateWrite = shared->lateWrite;
            if (shared->loop != nullptr) {
                QMetaObject::invokeMethod(static_cast<QEventLoop*>(shared->loop), "quit", Qt::QueuedConnection);
            }
            shared->ended.notify_all();
        }
        if (!lateWrite.isEmpty()) {
            Report(WriteOutcomeLine(lateWrite, failure ? FailureText(failure) : described));
        }
        // Gone before the worker counts as ended: what a cancelled wait
        // left in it is freed by then.
        failure = nullptr;
        shared.reset();
        EndWorker();
    }).detach();
}

EEnd Wait(const std::shared_ptr<CShared>& shared, const QString& what, bool cancellable)
{
    QEventLoop loop;
    {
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
        QPointer<CWaitNotice> notice;
        QTimer delay;
        delay.setSingleShot(true);
        QObject::connect(&delay, &QTimer::timeout, [&] {
            QWidget* parent = QApplication::activeModalWidget();
            if (parent == nullptr) {
                parent = QApplication::activeWindow();
            }
            notice = new CWaitNotice(what, cancellable, parent);
            notice->setObjectName("waitNotice");
            notice->setWindowTitle(QCoreApplication::applicationName());
            notice->setWindowModality(Qt::WindowModal);
            notice->setAutoClose(false);
            notice->setAutoReset(false);
            notice->setMinimumDuration(0);
            notice->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(notice.data(), &QProgressDialog::canceled, &loop, [&] {
                if (cancellable) {
                    cancelled = true;
                    loop.quit();
                }
            });
            notice->show();
        });
        delay.start(kNoticeDelayMs);
        loop.exec(QEventLoop::AllEvents);
        delete notice.data();
    }
    bool finished = false;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->loop = nullptr;
        finished = shared->done;
    }
    if (--g_waitDepth == 0) {
        ReleaseAfterWaits();
    }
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
    shared->ended.wait(guard, [&] { return shared->done; });
}

void LeaveWrite(const std::shared_ptr<CShared>& shared, const QString& what)
{
    Report(WriteGoesOnLine(what));
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        if (!shared->done) {
            shared->lateWrite = what;
            return;
        }
        failure = shared->failure;
    }
    // Ended between the cancel and now.
    const std::string described = shared->describeResult ? shared->describeResult() : std::string();
    Report(WriteOutcomeLine(what, failure ? FailureText(failure) : described));
}

} // namespace detail
} // namespace fwwait

void RunLocalStepOffGuiThread(const QString& what, const std::function<void()>& body)
{
    using namespace fwwait;
    auto shared = std::make_shared<detail::CShared>();
    const std::function<void()>* step = &body;
    detail::Start(shared, [step] { (*step)(); });
    // `body` uses the caller's locals: a loop ended early (the application
    // quitting) waits on for it.
    if (detail::Wait(shared, what, false) != detail::EEnd::kDone) {
        detail::WaitUntilDone(shared);
    }
    detail::RethrowFailure(*shared);
}
