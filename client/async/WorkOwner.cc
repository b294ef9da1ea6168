/*
 * Brings lines, failures and reports of background work to the GUI thread and picks the window
 * that shows them. A worker's line goes through Queue into the application's event loop, since the
 * sinks, holds and kept reports are plain vectors without a lock. The set of units being written
 * is the exception: workers use it directly, under its own mutex. Sinks register from their base
 * constructor and are searched newest first. Once Close has run, lines, failures and queued steps
 * are dropped.
 */
#include "client/async/WorkOwner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>

namespace fwwait {
namespace {

// Also false when there is no application; Say then turns to Queue, which drops the line.
bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->thread() == QThread::currentThread();
}

// A context that is no widget counts for its nearest widget ancestor; null comes back for a null
// context or one with no widget above it.
QWidget* WindowOf(QObject* context)
{
    for (QObject* object = context; object != nullptr; object = object->parent()) {
        if (auto* widget = qobject_cast<QWidget*>(object)) {
            return widget->window();
        }
    }
    return nullptr;
}

template <class T>
void Erase(std::vector<T*>& from, T* what)
{
    from.erase(std::remove(from.begin(), from.end(), what), from.end());
}

} // namespace

// shared_from_this needs an owner already held by a shared_ptr, which Make ensures.
ILineSink::ILineSink(CWorkOwner& owner) : m_owner(owner.shared_from_this())
{
    m_owner->m_lineSinks.push_back(this);
}

ILineSink::~ILineSink()
{
    LeaveLines();
}

// A derived sink calls this in its own destructor and the base destructor calls it again; m_left
// turns the second call into nothing. By the time the base destructor runs, the derived SayLine
// can no longer be reached.
void ILineSink::LeaveLines()
{
    if (!m_left) {
        m_left = true;
        Erase(m_owner->m_lineSinks, this);
    }
}

IFailureSink::IFailureSink(CWorkOwner& owner) : m_owner(owner.shared_from_this())
{
    m_owner->m_failureSinks.push_back(this);
}

IFailureSink::~IFailureSink()
{
    LeaveFailures();
}

void IFailureSink::LeaveFailures()
{
    if (!m_left) {
        m_left = true;
        Erase(m_owner->m_failureSinks, this);
    }
}

std::shared_ptr<CWorkOwner> CWorkOwner::Make(std::shared_ptr<CSynchronizer> synchronizer)
{
    return std::shared_ptr<CWorkOwner>(new CWorkOwner(std::move(synchronizer)));
}

void CWorkOwner::Close()
{
    // The flag goes up first, so steps queued while the workers are being stopped are already
    // dropped.
    m_closing = true;
    m_workers->Close();
}

bool CWorkOwner::BeginWrite(const std::string& unit)
{
    std::lock_guard<std::mutex> guard(m_writeLock);
    // Test and claim are one step under the lock: of two callers naming the same unit, one gets
    // true. The one told false must not call EndWrite, which would release the other's claim.
    return m_writeUnits.insert(unit).second;
}

void CWorkOwner::EndWrite(const std::string& unit)
{
    std::lock_guard<std::mutex> guard(m_writeLock);
    m_writeUnits.erase(unit);
}

bool CWorkOwner::WriteUnderWay(const std::string& unit) const
{
    std::lock_guard<std::mutex> guard(m_writeLock);
    return m_writeUnits.count(unit) != 0;
}

void CWorkOwner::Say(QObject* context, const QString& line, ELine kind)
{
    if (Closing()) {
        return;
    }
    if (OnGuiThread()) {
        SayOn(WindowOf(context), line, kind);
        return;
    }
    // The context is looked at on the GUI thread, where it may go.
    Queue([self = shared_from_this(), context = QPointer<QObject>(context), line, kind] {
        self->SayOn(WindowOf(context.data()), line, kind);
    });
}

void CWorkOwner::SayOn(QWidget* window, const QString& line, ELine kind)
{
    if (Closing()) {
        return;
    }
    if (m_lineSinks.empty()) {
        return;
    }
    for (auto sink = m_lineSinks.rbegin(); sink != m_lineSinks.rend(); ++sink) {
        QWidget* own = (*sink)->LineWindow();
        if (own == nullptr || (window != nullptr && own == window)) {
            (*sink)->SayLine(line, kind);
            return;
        }
    }
    // A window without a status bar of its own (the MIB browser), or one
    // gone meanwhile: the line goes where the last window that shows lines
    // says them.
    m_lineSinks.back()->SayLine(line, kind);
}

void CWorkOwner::TakeFailure(CFailure& failure, QWidget* of)
{
    if (Closing()) {
        return;
    }
    QWidget* window = of != nullptr ? of->window() : nullptr;
    // A dialog's parent is the window it is opened over.
    for (QWidget* widget = of; widget != nullptr; widget = widget->parentWidget()) {
        // The widget loop is the outer one, so nearness beats age: a sink on a dialog wins over a
        // newer one on its parent. The sink is still told the failing widget's own window.
        for (auto sink = m_failureSinks.rbegin(); sink != m_failureSinks.rend(); ++sink) {
            if ((*sink)->FailureWindow() == widget) {
                (*sink)->TakeFailure(failure, window);
                return;
            }
        }
    }
    for (auto sink = m_failureSinks.rbegin(); sink != m_failureSinks.rend(); ++sink) {
        if ((*sink)->FailureWindow() == nullptr) {
            (*sink)->TakeFailure(failure, window);
            return;
        }
    }
}

void CWorkOwner::DropHold(CWindowHold* hold)
{
    Erase(m_holds, hold);
    if (!m_holds.empty() || m_afterWaits.empty()) {
        return;
    }
    std::vector<std::function<void()>> due;
    // Emptying the kept list first means a later DropHold cannot queue the same reports again.
    // Each passes through AfterWaits once more, because a new hold may begin before the event loop
    // reaches it.
    due.swap(m_afterWaits);
    for (auto& report : due) {
        AfterWaits(std::move(report));
    }
}

void CWorkOwner::AfterWaits(std::function<void()> report)
{
    // Queued even when no window is held: it opens from the event loop, not
    // inside its caller, unless a wait has begun by then.
    Queue([self = shared_from_this(), report = std::move(report)]() mutable {
        if (!self->m_holds.empty()) {
            self->m_afterWaits.push_back(std::move(report));
        } else {
            report();
        }
    });
}

void CWorkOwner::Queue(std::function<void()> step)
{
    if (Closing()) {
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [self = shared_from_this(), step = std::move(step)] {
                // Asked again because Close may run between posting and delivery; the captured
                // pointer keeps the owner alive until then.
                if (!self->Closing()) {
                    step();
                }
            },
            Qt::QueuedConnection);
    }
}

} // namespace fwwait
