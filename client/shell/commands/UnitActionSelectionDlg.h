#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "client/session/UnitInfo.h"

class CLeftView;
class QLabel;
class QPushButton;

// Runs a nested modal dialog (tests script it).
using CDialogRunner = std::function<int(QDialog&)>;

// "Action Unit Selection": names the operation and lets the operator choose
// its target units among the candidates (the unit itself until then).
class CUnitActionSelectionDlg : public QDialog {
    Q_OBJECT
public:
    CUnitActionSelectionDlg(const QString& title, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                            CLeftView& treeView, CDialogRunner runner, QWidget* parent = nullptr);

    const std::vector<CUnitId>& Targets() const { return m_targets; }
    QPushButton* TargetButton() const { return m_setTargets; }
    QPushButton* OkButton() const { return m_ok; }

    // "Set target unit...".
    void OnSetTargets();

private:
    CUnitId m_unit;
    std::vector<CUnitId> m_candidates;
    std::vector<CUnitId> m_targets;
    CLeftView& m_treeView;
    CDialogRunner m_runner;
    QPushButton* m_setTargets = nullptr;
    QPushButton* m_ok = nullptr;
};
