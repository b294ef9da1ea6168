#include "client/shell/fleetview/FillSlices.h"

#include <QTimer>
#include <QWidget>

namespace fwfill {
namespace {

// About 25 ms of a fleet's insertion on a quiet machine.
constexpr int kDefaultSliceUnits = 1000;
int g_sliceUnits = kDefaultSliceUnits;

} // namespace

int SliceUnits()
{
    return g_sliceUnits;
}

void SetSliceUnits(int units)
{
    g_sliceUnits = units > 0 ? units : kDefaultSliceUnits;
}

} // namespace fwfill

CSlicedFill::CSlicedFill(QWidget* window, QString what, std::shared_ptr<fwwait::CWorkOwner> work)
    : QObject(window), m_window(window), m_what(std::move(what)), m_work(std::move(work))
{
}

CSlicedFill::~CSlicedFill() = default;

void CSlicedFill::Drop()
{
    if (m_dropped) {
        return;
    }
    m_dropped = true;
    Release();
    deleteLater();
}

void CSlicedFill::Again()
{
    Hold();
    QTimer::singleShot(0, this, [this] {
        if (!m_dropped) {
            Slice();
        }
    });
}

void CSlicedFill::Hold()
{
    if (!m_hold && !m_dropped && m_window) {
        // Cancel once the fill waits on the server; a fill of what is held
        // only leaves the window whole when it ends, soon.
        m_hold = std::make_unique<fwwait::CWindowHold>(*m_work, m_window, m_what, m_cancellable);
        if (m_cancellable) {
            connect(m_hold.get(), &fwwait::CWindowHold::Cancelled, this, [this] {
                if (m_dropped) {
                    return;
                }
                // Whatever the worker brings is dropped with the fill.
                m_dropped = true;
                Cancelled();
                deleteLater();
            });
        }
    }
}

void CSlicedFill::Release()
{
    // The hold may be the one whose Cancel runs now: it goes later.
    if (m_hold) {
        m_hold->Release();
        m_hold.release()->deleteLater();
    }
}

void CSlicedFill::Failed(fwwait::CFailure&)
{
    Release();
}
