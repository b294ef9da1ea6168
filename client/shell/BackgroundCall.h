#pragma once

#include <omnithread.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// The operator cancelled a wait: what the wait was for must not go on.
// Thrown by RunOffGuiThread once the cancel was reported; callers let it
// end what they were doing.
struct CWaitCancelled {
    QString what;
};

// Every wait of a window on the server or a unit goes through here: the
// windows keep painting; input to them is refused (dropped, never replayed
// after the wait, when the tree may show something else under the pointer);
// after kNoticeDelayMs a window-modal notice says what is waited on, with
// Cancel where the wait may be given up.
namespace fwwait {

constexpr int kNoticeDelayMs = 500;

// Where a cancelled wait is told (the message log); set once by the
// application, called on the GUI thread.
inline std::function<void(const QString& line)>& CancelReporter()
{
    static std::function<void(const QString&)> reporter;
    return reporter;
}

inline void SetCancelReporter(std::function<void(const QString& line)> reporter)
{
    CancelReporter() = std::move(reporter);
}

// What a wait on one unit says: UnitText("Reading", mac) is
// "Reading unit 02005EA10002…".
inline QString UnitText(const char* doing, const std::string& mac)
{
    return QString("%1 unit %2\u2026").arg(QString::fromUtf8(doing), QString::fromStdString(mac));
}

// The line a cancelled wait leaves: "Reading unit M: cancelled."
inline QString CancelledLine(const QString& what)
{
    QString text = what.trimmed();
    while (text.endsWith(QChar(0x2026)) || text.endsWith('.')) {
        text.chop(1);
    }
    return text + ": cancelled.";
}

// Workers whose waits were cancelled run on; whatever they use must
// outlive them, so whoever closes a document waits for them first.
struct CWorkers {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
};

inline CWorkers& Workers()
{
    static CWorkers workers;
    return workers;
}

// Returns once no worker of a wait runs any more (a cancelled one
// included); bounded by the longest time-out of a read in flight.
inline void WaitForAbandonedCalls()
{
    CWorkers& w = Workers();
    std::unique_lock<std::mutex> guard(w.lock);
    w.ended.wait(guard, [&] { return w.running == 0; });
}

// Shared by a wait and its worker; the worker holds it for as long as it
// runs, so a cancelled wait leaves nothing of the caller's in its reach.
struct CShared {
    std::mutex lock;
    QEventLoop* loop = nullptr;     // null once the waiting side left
    bool done = false;
    std::exception_ptr failure;
};

// The notices on screen, innermost last: input to them is the only input
// a wait lets through.
inline std::vector<QPointer<QWidget>>& Notices()
{
    static std::vector<QPointer<QWidget>> notices;
    return notices;
}

inline bool IsInputEvent(QEvent::Type type)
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

// Drops input for the windows while a wait lasts, save what goes to a
// notice. Qt's window modality does the same once the notice shows; this
// covers the delay before it.
class CInputRefusal : public QObject {
public:
    CInputRefusal() { QCoreApplication::instance()->installEventFilter(this); }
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
        for (const QPointer<QWidget>& notice : Notices()) {
            if (notice == nullptr) {
                continue;
            }
            if (receiver == notice->windowHandle()) {
                return false;
            }
            if (auto* widget = qobject_cast<QWidget*>(receiver); widget != nullptr && widget->window() == notice) {
                return false;
            }
        }
        return true;
    }
};

// Runs `body` on a detached thread that holds `shared`.
inline void Start(const std::shared_ptr<CShared>& shared, std::function<void()> body)
{
    {
        CWorkers& w = Workers();
        std::lock_guard<std::mutex> guard(w.lock);
        ++w.running;
    }
    std::thread([shared, body = std::move(body)] {
        {
            // Known to the ORB for its whole run, instead of as a passing
            // stranger on every remote call.
            omni_thread::ensure_self known;
            std::exception_ptr failure;
            try {
                body();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->failure = failure;
            shared->done = true;
            if (shared->loop != nullptr) {
                QMetaObject::invokeMethod(shared->loop, "quit", Qt::QueuedConnection);
            }
        }
        CWorkers& w = Workers();
        std::lock_guard<std::mutex> guard(w.lock);
        --w.running;
        w.ended.notify_all();
    }).detach();
}

// Serves events until the worker of `shared` is done or the operator
// cancels; false when it is not done.
inline bool Wait(const std::shared_ptr<CShared>& shared, const QString& what, bool cancellable)
{
    QEventLoop loop;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->loop = &loop;
    }
    const CInputRefusal refusal;
    bool cancelled = false;
    QPointer<QProgressDialog> notice;
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, [&] {
        QWidget* parent = QApplication::activeModalWidget();
        if (parent == nullptr) {
            parent = QApplication::activeWindow();
        }
        notice = new QProgressDialog(what, cancellable ? QStringLiteral("Cancel") : QString(), 0, 0, parent);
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
        Notices().push_back(QPointer<QWidget>(notice.data()));
        notice->show();
    });
    delay.start(kNoticeDelayMs);
    bool finished = false;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        finished = shared->done;
    }
    if (!finished) {
        loop.exec(QEventLoop::AllEvents);
    }
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->loop = nullptr;
        finished = shared->done;
    }
    if (notice) {
        auto& notices = Notices();
        notices.erase(std::remove_if(notices.begin(), notices.end(),
                                     [&](const QPointer<QWidget>& n) { return n == nullptr || n.data() == notice.data(); }),
                      notices.end());
        delete notice.data();
    }
    // A loop ended by something else than the worker or Cancel (a quit of
    // the application) leaves the worker to itself as a cancel does.
    return finished && !cancelled;
}

// Where a worker leaves what `work` returned (true for a void `work`).
template <class R>
using Slot = std::optional<std::conditional_t<std::is_void_v<R>, bool, R>>;

template <class R, class F>
void RunInto(Slot<R>& slot, F& work)
{
    if constexpr (std::is_void_v<R>) {
        work();
        slot.emplace(true);
    } else {
        slot.emplace(work());
    }
}

inline void ReportCancel(const QString& what)
{
    if (const auto& report = CancelReporter()) {
        report(CancelledLine(what));
    }
}

} // namespace fwwait

// A wait on the server or a unit: `work` runs on a thread of its own while
// the windows paint and refuse input; after a moment the operator sees
// `what` ("Reading unit 02005EA10002…") with Cancel. Returns what `work`
// returned or throws what it threw (a CCorbaException* included); throws
// CWaitCancelled on Cancel, which returns at once: `work` runs on, and its
// result is dropped. `work` is moved to its thread and must capture by
// value what it uses, bar objects that outlive a document (see
// fwwait::WaitForAbandonedCalls): a cancelled wait returns before it ends.
template <class F>
auto RunOffGuiThread(const QString& what, F&& work) -> decltype(work())
{
    using R = decltype(work());
    auto shared = std::make_shared<fwwait::CShared>();
    auto slot = std::make_shared<fwwait::Slot<R>>();
    fwwait::Start(shared, [slot, work = std::forward<F>(work)]() mutable { fwwait::RunInto<R>(*slot, work); });
    if (!fwwait::Wait(shared, what, true)) {
        fwwait::ReportCancel(what);
        throw CWaitCancelled{what};
    }
    if (shared->failure) {
        std::rethrow_exception(shared->failure);
    }
    if constexpr (!std::is_void_v<R>) {
        return std::move(**slot);
    }
}

// A long step on the GUI side's own data (a sort of 100,000 keys): it runs
// on a thread of its own under the same rule, with no Cancel, so `body` may
// use the caller's locals. Rethrows what `body` threw.
inline void RunBlockingOffGuiThread(const QString& what, const std::function<void()>& body)
{
    auto shared = std::make_shared<fwwait::CShared>();
    const std::function<void()>* step = &body;
    fwwait::Start(shared, [step] { (*step)(); });
    // A loop ended early (the application quitting) waits again: `body`
    // uses the caller's locals.
    while (!fwwait::Wait(shared, what, false)) {
    }
    if (shared->failure) {
        std::rethrow_exception(shared->failure);
    }
}

// For work that fills the caller's own objects (a dialog's copies): Cancel
// ends the notice and the refusal of input at once, and the caller's frame
// waits on, the windows usable, until the work is over; then
// CWaitCancelled, whatever the work returned. `onCancel`, when given, runs
// at the cancel, before that rest of the wait: the caller shuts off what
// would reach the objects the work still fills.
template <class F>
auto RunOffGuiThreadInPlace(const QString& what, F&& work, const std::function<void()>& onCancel = {})
    -> decltype(work())
{
    using R = decltype(work());
    auto shared = std::make_shared<fwwait::CShared>();
    fwwait::Slot<R> result;
    fwwait::Start(shared, [&] { fwwait::RunInto<R>(result, work); });
    if (!fwwait::Wait(shared, what, true)) {
        fwwait::ReportCancel(what);
        if (onCancel) {
            onCancel();
        }
        for (;;) {
            QEventLoop rest;
            {
                std::lock_guard<std::mutex> guard(shared->lock);
                if (shared->done) {
                    break;
                }
                shared->loop = &rest;
            }
            rest.exec(QEventLoop::AllEvents);
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->loop = nullptr;
        }
        throw CWaitCancelled{what};
    }
    if (shared->failure) {
        std::rethrow_exception(shared->failure);
    }
    if constexpr (!std::is_void_v<R>) {
        return std::move(*result);
    }
}
