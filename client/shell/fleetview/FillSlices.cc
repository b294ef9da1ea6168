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

CSlicedFill::CSlicedFill(QWidget* window, QString what)
    : QObject(window), m_window(window), m_what(std::move(what))
{
}

CSlicedFill::~CSlicedFill() = default;

void CSlicedFill::Drop()
{
    if (m_dropped) {
        return;
    }
    m_dropped = true;
    m_hold.reset();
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
        // No Cancel: the fill is the window's own work, and it leaves the
        // window whole when it ends.
        m_hold = std::make_unique<fwwait::CWindowHold>(m_window, m_what, false);
    }
}

void CSlicedFill::Release()
{
    m_hold.reset();
}

void CSlicedFill::Failed(fwwait::CFailure&)
{
    Release();
}
