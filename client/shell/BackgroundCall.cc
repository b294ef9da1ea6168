#include "client/shell/BackgroundCall.h"

#include <omnithread.h>

#include <QMetaObject>

#include <set>
#include <thread>
#include <vector>

#include "client/session/CorbaException.h"
#include "client/shell/BackgroundCallDetail.h"
#include "client/shell/WindowHold.h"

// A wait and its worker: the window held, Cancel, the continuation, the
// refusal of a second write to a unit, and the workers that must end.

namespace fwwait {
namespace {

// All of these but the workers and the write units are used on the GUI thread only.
int g_pending = 0;

struct CWorkers {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    std::vector<std::shared_ptr<void>> kept;
};
CWorkers g_workers;

struct CWriteUnits {
    std::mutex lock;
    std::set<std::string> units;
};
CWriteUnits g_writeUnits;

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

// The outcome of a write whose wait ended before it did.
QString LateOutcome(detail::CShared& shared, const QString& what)
{
    const std::string described = !shared.failure && shared.describeResult ? shared.describeResult() : std::string();
    return WriteOutcomeLine(what, shared.failure ? FailureText(shared.failure) : described);
}

} // namespace

int Pending()
{
    return g_pending;
}

bool WriteUnderWay(const std::string& unit)
{
    std::lock_guard<std::mutex> guard(g_writeUnits.lock);
    return g_writeUnits.units.count(unit) != 0;
}

void RunDetached(std::function<void()> body)
{
    detail::Start(std::make_shared<detail::CShared>(), nullptr, std::move(body));
}

int RunningWorkers()
{
    std::lock_guard<std::mutex> guard(g_workers.lock);
    return g_workers.running;
}

void KeepUntilWorkersEnd(std::shared_ptr<void> keep)
{
    std::lock_guard<std::mutex> guard(g_workers.lock);
    if (g_workers.running > 0) {
        g_workers.kept.push_back(std::move(keep));
    }
}

bool WaitForAbandonedCalls(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> guard(g_workers.lock);
    return g_workers.ended.wait_for(guard, bound, [] { return g_workers.running == 0; });
}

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
    COperation(EKind kind, SWait wait, std::shared_ptr<CShared> shared, std::function<void()> finish)
        : QObject(wait.context), m_kind(kind), m_what(wait.what), m_shared(std::move(shared)),
          m_finish(std::move(finish)), m_onFailure(std::move(wait.onFailure)), m_onCancel(std::move(wait.onCancel))
    {
        ++g_pending;
        if (kind != EKind::kBackground && wait.window != nullptr) {
            m_hold = new CWindowHold(wait.window, m_what, kind != EKind::kStep);
            m_hold->setParent(this);
            connect(m_hold, &CWindowHold::Cancelled, this, [this] { Cancel(); });
        }
    }
    ~COperation() override
    {
        if (!m_ended) {
            // The context went first (its window closed): a write goes on
            // without it, and is said as a cancelled one is.
            End();
            if (m_kind == EKind::kWrite) {
                LeaveWrite(true);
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
        if (m_shared->failure) {
            m_shared->failureTaken = true;
            CFailure failure(m_shared->failure);
            HandleFailure(failure, m_onFailure, parent());
            return;
        }
        // A continuation that runs a dialog may see its context go meanwhile,
        // and this object with it.
        const QPointer<QObject> context(parent());
        try {
            finish();
        } catch (CCorbaException* e) {
            CFailure failure(std::make_exception_ptr(e));
            HandleFailure(failure, FailureHandler(), context.data());
        }
    }

private:
    void End()
    {
        m_ended = true;
        --g_pending;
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
            Report(CancelledLine(m_what), ELine::kReadCancelled);
        }
        if (onCancel) {
            // Queued: a cancel may come from inside the window system's
            // handling of a close request, where nothing else should run.
            ++g_pending;
            struct SCounted {
                ~SCounted() { --g_pending; }
            };
            QMetaObject::invokeMethod(
                parent(), [onCancel = std::move(onCancel), counted = std::make_shared<SCounted>()] { onCancel(); },
                Qt::QueuedConnection);
        }
    }

    // A write's wait ended before the write: says it goes on, and has its
    // outcome said when it ends (at once if it just did).
    void LeaveWrite(bool queued)
    {
        const auto say = [queued](const QString& line, ELine kind) {
            if (queued) {
                Queue([line, kind] { Report(line, kind); });
            } else {
                Report(line, kind);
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
    CWindowHold* m_hold = nullptr;
    bool m_ended = false;
};

COperation* Begin(EKind kind, SWait wait, const std::shared_ptr<CShared>& shared, std::function<void()> finish)
{
    if (wait.context == nullptr) {
        return nullptr;
    }
    if (!shared->writeUnit.empty()) {
        std::lock_guard<std::mutex> guard(g_writeUnits.lock);
        if (!g_writeUnits.units.insert(shared->writeUnit).second) {
            return nullptr;
        }
    }
    return new COperation(kind, std::move(wait), shared, std::move(finish));
}

void Start(const std::shared_ptr<CShared>& shared, COperation* operation, std::function<void()> body)
{
    {
        std::lock_guard<std::mutex> guard(g_workers.lock);
        ++g_workers.running;
    }
    std::thread([shared = shared, target = QPointer<COperation>(operation), hasOperation = operation != nullptr,
                 body = std::move(body)]() mutable {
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
        QString lateWrite;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->failure = failure;
            shared->done = true;
            lateWrite = shared->lateWrite;
        }
        failure = nullptr;
        if (!shared->writeUnit.empty()) {
            std::lock_guard<std::mutex> guard(g_writeUnits.lock);
            g_writeUnits.units.erase(shared->writeUnit);
        }
        if (!lateWrite.isEmpty()) {
            Report(LateOutcome(*shared, lateWrite), ELine::kWriteOutcome);
        } else if (hasOperation) {
            Queue([target, keep = shared] {
                if (target) {
                    target->Finished();
                }
            });
        }
        // Gone before the worker counts as ended: what a dropped wait left
        // in it is freed by then.
        shared.reset();
        EndWorker();
    }).detach();
}

} // namespace detail
} // namespace fwwait
