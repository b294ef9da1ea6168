#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "client/session/UnitInfo.h"
#include "common/qt/DialogRunner.h"

class CLeftView;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Opens a nested dialog without a loop of its own (tests script it).
using CDialogRunner = fwdialog::Runner;

// The common part of the dialogs that run an operation on target units:
// "Action Unit Selection", a "Target unit" group naming the operation with
// "Set target unit...", and OK/Cancel. The targets are the unit itself
// until the operator chooses others among the candidates.
class CUnitTargetDlg : public QDialog {
    Q_OBJECT
public:
    CUnitTargetDlg(const QString& title, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                   CLeftView& treeView, CDialogRunner runner, QWidget* parent);

    const std::vector<CUnitId>& Targets() const { return m_targets; }
    QPushButton* TargetButton() const { return m_setTargets; }
    QPushButton* OkButton() const { return m_ok; }

    // "Set target unit...": the candidates' records are read off the GUI
    // thread, the dialog held meanwhile, then the target-unit dialog opens.
    // Returns at once.
    void OnSetTargets();

protected:
    // After the target-unit dialog closed (OK or Cancel).
    virtual void TargetsChosen() {}
    // The group the subclasses add their own controls to, and the dialog's
    // layout, where they add groups before `Finish` puts OK/Cancel last.
    QGroupBox* TargetGroup() const { return m_group; }
    QVBoxLayout* TargetGroupLayout() const { return m_groupLayout; }
    QVBoxLayout* MainLayout() const { return m_layout; }
    void Finish();

private:
    void ChooseTargets();

    CUnitId m_unit;
    std::vector<CUnitId> m_candidates;
    std::vector<CUnitId> m_targets;
    CLeftView& m_treeView;
    CDialogRunner m_runner;
    QGroupBox* m_group = nullptr;
    QVBoxLayout* m_groupLayout = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QPushButton* m_setTargets = nullptr;
    QPushButton* m_ok = nullptr;
    QDialogButtonBox* m_box = nullptr;
};
