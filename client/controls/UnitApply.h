#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "client/session/UnitInfo.h"

class QLabel;
class QProgressBar;
class QPushButton;

// One abstraction an Edit writes: whether it is written at all, how many
// steps it takes per target unit (rows for a table), and the write of one
// target, which appends that unit's result lines. `dropped`: the warning
// each target gets for an edit that is not written (set only when it is
// off for that).
struct SGroupWrite {
    using Write = std::function<void(const CUnitId& source, const CUnitId& target, std::vector<std::string>& lines)>;
    SGroupWrite() = default;
    SGroupWrite(bool enabled_, int rowsPerUnit_, Write write_, std::string dropped_ = std::string())
        : enabled(enabled_), rowsPerUnit(rowsPerUnit_), write(std::move(write_)), dropped(std::move(dropped_))
    {
    }
    bool enabled = false;
    int rowsPerUnit = 1;
    Write write;
    std::string dropped;
    // Written once, to the edited unit only, whatever the targets: at its
    // turn when it is one of them, after the last target otherwise.
    bool sourceOnly = false;
};

// The `dropped` line of one unit's own settings edited while several
// targets are chosen; empty when nothing is lost.
std::string OneUnitEditLine(const std::string& what, bool edited, size_t targets);

class CTableEditCtrl;
// Whether the operator changed any cell of the grid.
bool GridEdited(const CTableEditCtrl* grid);

// The write of a table's rows: nothing when the dialog holds none.
template <class Rows, class Write>
SGroupWrite TableWrite(bool present, const Rows& rows, Write write)
{
    return SGroupWrite{present && !rows.empty(), static_cast<int>(rows.size()), write};
}

// Steps of a multi-unit apply: per enabled write, targets times its rows.
int CountGroupSteps(const std::vector<SGroupWrite>& writes, size_t targets);

// Writes unit by unit (every write of a unit before the next unit); asks
// `cancelled` before each unit and stops there, with a last line
// "Cancelled: not applied to <the units left>". False when cancelled.
bool ApplyGroupWrites(const CUnitId& source, const std::vector<CUnitId>& targets,
                      const std::vector<SGroupWrite>& writes, const std::function<bool()>& cancelled,
                      std::vector<std::string>& lines, const std::function<void()>& unitDone = nullptr);

// The window of a running apply: the unit being written, one step per
// target unit, and Cancel, which stops before the next unit. `targets`: the
// units' MAC addresses in the order they are written.
class CApplyProgressDlg : public QDialog {
    Q_OBJECT
public:
    CApplyProgressDlg(int units, QWidget* parent, std::vector<std::string> targets = {});
    QString Text() const;
    bool IsCancelled() const { return m_cancelled->load(); }
    // Read by the apply's worker, which may outlive the window.
    std::shared_ptr<std::atomic<bool>> CancelFlag() const { return m_cancelled; }
    QPushButton* CancelButton() const { return m_cancelButton; }

public slots:
    void OnUnitDone();
    void reject() override;

private:
    QString UnitUnderWay() const;
    void ShowUnitUnderWay();

    std::vector<std::string> m_targets;
    QProgressBar* m_bar;
    QLabel* m_text;
    QPushButton* m_cancelButton;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};
