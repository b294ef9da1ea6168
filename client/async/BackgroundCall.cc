#include "client/async/BackgroundCall.h"

#include <QMetaObject>


#include "client/session/CorbaException.h"
#include "client/async/BackgroundCallDetail.h"
#include "client/async/WindowHold.h"

// A wait and its worker: the window held, Cancel, the continuation, the
// refusal of a second write to a unit; what they count is the owner's.

namespace fwwait {
namespace {

// The outcome of a write whose wait ended before it did.
QString LateOutcome(detail::CShared& shared, const QString& what)
{
    const std::string described = !shared.failure && shared.describeResult ? shared.describeResult() : std::string();
    return WriteOutcomeLine(what, shared.failure ? FailureText(shared.failure) : described);
}

} // namespace

namespace detail {

CShared::~CShared()
{
    // A failure nobody took (its wait was dropped): a CCorbaException* is
    // the thrower's to free.
    if (failure && !failureTaken) {
        CFailure dropped(failure);
    }
}

class COperation : public QObject {
public:
    COperation(EKind kind, SWait wait, std::shared_ptr<CShared> shared, std::function<void()> finish,
               std::shared_ptr<CWorkOwner> owner)
        : QObject(wait.context), m_kind(kind), m_what(wait.what), m_shared(std::move(shared)),
          m_finish(std::move(finish)), m_onFailure(std::move(wait.onFailure)), m_onCancel(std::move(wait.onCancel)),
          m_owner(std::move(owner)),
          m_window(wait.window != nullptr ? wait.window : qobject_cast<QWidget*>(wait.context)),
          m_namedWindow(m_window != nullptr)
    {
        m_owner->AddPending();
        if (kind != EKind::kBackground && wait.window != nullptr) {
            m_hold = new CWindowHold(*m_owner, wait.window, m_what, kind != EKind::kStep);
            m_hold->setParent(this);
            connect(m_hold, &CWindowHold::Cancelled, this, [this] { Cancel(); });
        }
    }
    ~COperation() override
    {
        if (!m_ended) {
            // The context went first (its window closed): a read is asked to
            // stop; a write goes on without it, and is said as a cancelled
            // one is, unless the application is ending.
            End();
            if (m_kind == EKind::kWrite) {
                LeaveWrite(true);
            } else {
                m_shared->stop.RequestStop();
            }
        }
    }

    // The worker is done (GUI thread).
    void Finished()
    {
        if (m_ended) {
            return;
        }
        std::function<void()> finish = std::move(m_finish);
        End();
        deleteLater();
        // What runs from here may close the context, and this object with it.
        const std::shared_ptr<CWorkOwner> owner = m_owner;
        if (m_shared->failure) {
            m_shared->failureTaken = true;
            CFailure failure(m_shared->failure);
            const FailureHandler onFailure = m_onFailure;
            HandleFailure(*owner, failure, onFailure, m_namedWindow, m_window.data());
            return;
        }
        // A continuation that runs a dialog may see its context go meanwhile,
        // and this object with it: what it throws then is of no window's.
        const QPointer<QObject> context(parent());
        const QPointer<QWidget> window(m_window);
        const bool named = m_namedWindow;
        try {
            finish();
        } catch (CCorbaException* e) {
            CFailure failure(std::make_exception_ptr(e));
            HandleFailure(*owner, failure, FailureHandler(), context && named, context ? window.data() : nullptr);
        }
    }

private:
    void End()
    {
        m_ended = true;
        m_owner->DropPending();
        if (m_hold != nullptr) {
            m_hold->Release();
            m_hold->deleteLater();
            m_hold = nullptr;
        }
        // Whatever the continuation held (a guard, a copy) goes now, on this thread.
        m_finish = nullptr;
        m_onCancel = nullptr;
    }

    void Cancel()
    {
        if (m_ended) {
            return;
        }
        std::function<void()> onCancel = std::move(m_onCancel);
        End();
        deleteLater();
        if (m_kind == EKind::kWrite) {
            LeaveWrite(false);
        } else {
            m_shared->stop.RequestStop();
            m_owner->Say(parent(), CancelledLine(m_what), ELine::kReadCancelled);
        }
        if (onCancel) {
            // Queued: a cancel may come from inside the window system's
            // handling of a close request, where nothing else should run.
            m_owner->AddPending();
            struct SCounted {
                explicit SCounted(std::shared_ptr<CWorkOwner> of) : owner(std::move(of)) {}
                SCounted(const SCounted&) = delete;
                SCounted& operator=(const SCounted&) = delete;
                ~SCounted() { owner->DropPending(); }
                std::shared_ptr<CWorkOwner> owner;
            };
            QMetaObject::invokeMethod(
                parent(), [onCancel = std::move(onCancel), counted = std::make_shared<SCounted>(m_owner)] { onCancel(); },
                Qt::QueuedConnection);
        }
    }

    // A write's wait ended before the write: says it goes on, and has its
    // outcome said when it ends (at once if it just did).
    void LeaveWrite(bool queued)
    {
        const auto say = [this, queued, context = QPointer<QObject>(parent())](const QString& line, ELine kind) {
            if (queued) {
                // The context is going: the line goes where any window's do.
                m_owner->Queue([owner = m_owner, line, kind] { owner->Say(nullptr, line, kind); });
            } else {
                m_owner->Say(context.data(), line, kind);
            }
        };
        say(WriteGoesOnLine(m_what), ELine::kWriteGoesOn);
        {
            std::lock_guard<std::mutex> guard(m_shared->lock);
            if (!m_shared->done) {
                m_shared->lateWrite = m_what;
                return;
            }
        }
        say(LateOutcome(*m_shared, m_what), ELine::kWriteOutcome);
    }

    EKind m_kind;
    QString m_what;
    std::shared_ptr<CShared> m_shared;
    std::function<void()> m_finish;
    FailureHandler m_onFailure;
    std::function<void()> m_onCancel;
    std::shared_ptr<CWorkOwner> m_owner;
    // Whose sink takes a failure: the window held, else the context's own
    // widget; none once it went.
    QPointer<QWidget> m_window;
    bool m_namedWindow;
    CWindowHold* m_hold = nullptr;
    bool m_ended = false;
};

COperation* Begin(CWorkOwner& of, EKind kind, SWait wait, const std::shared_ptr<CShared>& shared,
                  std::function<void()> finish)
{
    if (wait.context == nullptr) {
        return nullptr;
    }
    std::shared_ptr<CWorkOwner> owner = of.shared_from_this();
    if (!shared->writeUnit.empty() && !owner->BeginWrite(shared->writeUnit)) {
        return nullptr;
    }
    // A write whose outcome a window shows; one of no window's is abandoned
    // at exit like a read.
    shared->waitAtExit = kind == EKind::kWrite && (wait.window != nullptr || qobject_cast<QWidget*>(wait.context));
    return new COperation(kind, std::move(wait), shared, std::move(finish), std::move(owner));
}

void Start(CWorkOwner& of, const std::shared_ptr<CShared>& shared, COperation* operation,
           std::function<void(const CStopToken&)> body)
{
    std::shared_ptr<CWorkOwner> owner = of.shared_from_this();
    const CStopToken stop = shared->stop;
    const EAtExit atExit = shared->waitAtExit ? EAtExit::kWait : EAtExit::kAbandon;
    owner->Workers().Start(
        [owner, shared = shared, target = QPointer<COperation>(operation), hasOperation = operation != nullptr,
         body = std::move(body)](const CStopToken& stop) mutable {
            std::exception_ptr failure;
            try {
                body(stop);
            } catch (...) {
                failure = std::current_exception();
            }
            body = nullptr;
            QString lateWrite;
            {
                std::lock_guard<std::mutex> guard(shared->lock);
                shared->failure = failure;
                shared->done = true;
                lateWrite = shared->lateWrite;
            }
            failure = nullptr;
            if (!shared->writeUnit.empty()) {
                owner->EndWrite(shared->writeUnit);
            }
            if (!lateWrite.isEmpty()) {
                owner->Say(nullptr, LateOutcome(*shared, lateWrite), ELine::kWriteOutcome);
            } else if (hasOperation) {
                owner->Queue([target, keep = shared] {
                    if (target) {
                        target->Finished();
                    }
                });
            }
            // Gone before the worker counts as ended: what a dropped wait
            // left in it is freed by then.
            shared.reset();
        },
        stop, atExit);
}

} // namespace detail
} // namespace fwwait
