/*
 * Turns the edits of one dialog into writes for several target units and shows their progress.
 * ApplyGroupWrites takes the targets in order and, before each one, asks whether to stop; after
 * each one it reports through unitDone. CApplyProgressDlg counts those reports on its bar, which
 * also tells it which unit to name next. The two meet in a shared atomic flag: Cancel sets it, the
 * worker reads it between units, and the shared ownership keeps it alive after the window is gone.
 */
#include "client/controls/UnitApply.h"

#include <algorithm>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/controls/TableEditCtrl.h"

// With 3 targets, an enabled write of 1 row and another of 4 rows give 3 * 1 + 3 * 4 = 15; a write
// that is off adds nothing.
int CountGroupSteps(const std::vector<SGroupWrite>& writes, size_t targets)
{
    int steps = 0;
    for (const SGroupWrite& w : writes) {
        if (w.enabled) {
            steps += static_cast<int>(targets) * w.rowsPerUnit;
        }
    }
    return steps;
}

std::string OneUnitEditLine(const std::string& what, bool edited, size_t targets)
{
    // With a single target the edit is not lost to other units, so there is no line to show.
    if (!edited || targets < 2) {
        return std::string();
    }
    return what + " not written: the changes belong to one unit and " + std::to_string(targets) +
           " target units were chosen";
}

// A dialog without this grid passes null, which counts as not edited.
bool GridEdited(const CTableEditCtrl* grid)
{
    return grid != nullptr && !grid->Model().GetModifiedCells().empty();
}

bool ApplyGroupWrites(const CUnitId& source, const std::vector<CUnitId>& targets,
                      const std::vector<SGroupWrite>& writes, const std::function<bool()>& cancelled,
                      std::vector<std::string>& lines, const std::function<void()>& unitDone)
{
    bool sourceWritten = false;
    for (size_t i = 0; i < targets.size(); ++i) {
        const CUnitId& target = targets[i];
        if (cancelled && cancelled()) {
            // The result says the run stopped, and where.
            std::string left;
            for (size_t j = i; j < targets.size(); ++j) {
                left += (j == i ? "" : ", ") + targets[j].GetMacAddress();
            }
            lines.push_back("Cancelled: not applied to " + left);
            return false;
        }
        // Units are matched by MAC address alone; the other members of the two ids may differ.
        const bool isSource = target.m_macAddress == source.m_macAddress;
        sourceWritten = sourceWritten || isSource;
        for (const SGroupWrite& w : writes) {
            if (w.sourceOnly && !isSource) {
                continue;
            }
            if (w.enabled) {
                w.write(source, target, lines);
            } else if (!w.dropped.empty()) {
                // The sourceOnly test above comes first, so a sourceOnly write that is off warns
                // for the edited unit and not for the other targets.
                lines.push_back(target.GetMacAddress() + " : WARNING - " + w.dropped);
            }
        }
        if (unitDone) {
            unitDone();
        }
    }
    // A cancelled run has returned before this point, so the edited unit gets no late write then.
    // With an empty target list this loop is the only one that writes.
    for (const SGroupWrite& w : writes) {
        if (w.sourceOnly && w.enabled && !sourceWritten) {
            w.write(source, source, lines);
        }
    }
    return true;
}

CApplyProgressDlg::CApplyProgressDlg(int units, QWidget* parent, std::vector<std::string> targets)
    : QDialog(parent), m_targets(std::move(targets))
{
    setWindowTitle("Apply");
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    setMinimumWidth(420);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, units);
    m_bar->setValue(0);
    m_cancelButton = new QPushButton("Cancel", this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    connect(m_cancelButton, &QPushButton::clicked, this, &CApplyProgressDlg::reject);
    ShowUnitUnderWay();
}

QString CApplyProgressDlg::UnitUnderWay() const
{
    // The number of finished units is also the index of the one in progress: at value 2 it is
    // m_targets[2], the third unit. Past the end of the list, or without a list, a general wording
    // stands in.
    const size_t done = static_cast<size_t>(m_bar->value());
    return done < m_targets.size() ? "unit " + QString::fromStdString(m_targets[done]) : QString("the current unit");
}

void CApplyProgressDlg::ShowUnitUnderWay()
{
    // The unit in progress still reports its end after Cancel; returning here keeps the stopping
    // message on screen.
    if (m_cancelled->load()) return;
    m_text->setText(QString("Writing the changes to %1 (%2 of %3)\u2026")
                        .arg(UnitUnderWay())
                        .arg(std::min(m_bar->value() + 1, m_bar->maximum()))
                        .arg(m_bar->maximum()));
}

QString CApplyProgressDlg::Text() const { return m_text->text(); }

void CApplyProgressDlg::OnUnitDone()
{
    // The bar moves first, because ShowUnitUnderWay reads the unit's index from it.
    m_bar->setValue(m_bar->value() + 1);
    ShowUnitUnderWay();
}

// QDialog::reject is not called, so neither Cancel nor Escape hides the window.
void CApplyProgressDlg::reject()
{
    // A write under way is not broken off: the unit being written is
    // finished, the units written keep the changes, and the worker closes
    // the window; the result lines name the units left out.
    m_cancelled->store(true);
    m_cancelButton->setEnabled(false);
    m_text->setText(QString("Stopping after %1: the units written keep the changes, the others will not be written.")
                        .arg(UnitUnderWay()));
}
