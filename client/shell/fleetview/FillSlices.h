#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

#include "client/async/BackgroundCall.h"
#include "client/async/WindowHold.h"

// The fleet views' fills (the tree, the unit list) of a large fleet run in
// slices from the event loop: each slice does a bounded part and queues the
// next, so that the window paints and its timers run in between; what the
// fill must read from the server first (records, links) and a long sort run
// on a worker. From the first queued slice to the end the window is held:
// input given meanwhile is refused through Qt's modality, not kept and
// replayed onto rows that moved. A fill that reads from the server has
// Cancel: it then ends with what it placed. A fill of no more than one
// slice's units that needs nothing read runs whole in the call that starts
// it.
namespace fwfill {

// The most units (or rows) one slice handles.
int SliceUnits();
// 0 puts back the default; tests set a few units so that their small
// fleets span several slices.
void SetSliceUnits(int units);
// A slice also ends once it has run this long.
constexpr int kSliceMs = 25;

// Counts a slice's units and its time.
class CBudget {
public:
    CBudget() { m_clock.start(); }
    // One unit done; true when the slice is spent.
    bool Spent() { return ++m_units >= SliceUnits() || m_clock.elapsed() >= kSliceMs; }

private:
    QElapsedTimer m_clock;
    int m_units = 0;
};

} // namespace fwfill

// One fill that may run on after the call that started it, a child of the
// view it fills (`window`). Its owner drops it (Drop) when the fill is no
// longer wanted; a dropped fill runs no more slices, its worker's result is
// dropped with it, and the window is given back at once.
class CSlicedFill : public QObject {
    Q_OBJECT
public:
    // `work` may be null for a fill that never waits (one of a folder
    // outside any window's tree, made in one pass).
    CSlicedFill(QWidget* window, QString what, std::shared_ptr<fwwait::CWorkOwner> work);
    ~CSlicedFill() override;

    // Stops here: no slice runs any more; the object goes later.
    void Drop();
    bool Dropped() const { return m_dropped; }

protected:
    // The next part, from the event loop.
    virtual void Slice() = 0;
    // Queues Slice() for the next turn of the event loop, holding the
    // window from the first time.
    void Again();
    // Runs `work` (which may wait on the server) on a worker, then
    // `then(result)` and the next slice from the event loop; what the work
    // throws ends the fill and is said. From here on the fill has Cancel.
    template <class F, class Then>
    void OffThread(const QString& what, F&& work, Then&& then)
    {
        m_cancellable = true;
        Hold();
        const QPointer<CSlicedFill> self(this);
        fwwait::Read(*m_work,
                     fwwait::SWait{this, nullptr, what,
                                   [self](fwwait::CFailure& failure) {
                                       if (self && !self->m_dropped) self->Failed(failure);
                                   }},
                     std::forward<F>(work), [self, then = std::forward<Then>(then)](auto result) mutable {
                         if (!self || self->m_dropped) return;
                         then(std::move(result));
                         if (self && !self->m_dropped) self->Slice();
                     });
    }
    // The operator cancelled (Cancel, Escape, a close request): no slice
    // runs any more, what the worker reads is dropped.
    virtual void Cancelled() { Release(); }
    // The fill is whole: the window is given back.
    void Release();
    // What the work of OffThread threw: the fill ends with what it has.
    virtual void Failed(fwwait::CFailure& failure);
    fwwait::CWorkOwner& Work() const { return *m_work; }

private:
    void Hold();

    QPointer<QWidget> m_window;
    QString m_what;
    std::unique_ptr<fwwait::CWindowHold> m_hold;
    const std::shared_ptr<fwwait::CWorkOwner> m_work;
    bool m_dropped = false;
    bool m_cancellable = false;
};
