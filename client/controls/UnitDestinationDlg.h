#pragma once

#include <vector>

#include <QDialog>

#include "client/session/UnitInfo.h"

class CTreeCtrlEx;
class IUnitPlacement;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

// What the target-unit dialog is given: the unit being edited, the units
// that may be chosen and the current targets.
struct CUnitDestinationInput {
    CUnitId editedUnit;
    std::vector<CUnitId> candidates;
    std::vector<CUnitId> targets;
};

// "Communication Unit Destination": the candidates in two trees laid out as
// the connection window's unit tree (its hierarchy and filter, through the
// tree's placement), "Available
// Units" and "Apply changes to"; OK gives the units of the second tree in
// its order. An edited unit that is not among the candidates is the
// caller's own first target whatever the choice, and the dialog says so.
class CUnitDestinationDlg : public QDialog {
    Q_OBJECT
public:
    CUnitDestinationDlg(const CUnitDestinationInput& input, IUnitPlacement& placement, QWidget* parent = nullptr);
    ~CUnitDestinationDlg() override;

    // After OK: the targets in tree order; before, the targets given.
    const std::vector<CUnitId>& Targets() const { return m_targets; }

    CTreeCtrlEx* AvailableTree() const { return m_available; }
    CTreeCtrlEx* TargetTree() const { return m_target; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QLabel* NoteLabel() const { return m_note; }

    // "=>" and "<=".
    void MoveToTargets();
    void MoveToAvailable();

public slots:
    void accept() override;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void Populate();
    void MoveSelection(CTreeCtrlEx& source, CTreeCtrlEx& destination);
    std::vector<CUnitId> UnitsOf(CTreeCtrlEx& tree) const;
    void PlaceUnit(CTreeCtrlEx& tree, int unitNumber);
    void UpdateControls();
    void OnDoubleClick(CTreeCtrlEx& tree, QTreeWidgetItem* item);

    CUnitDestinationInput m_input;
    std::vector<CUnitId> m_targets;
    IUnitPlacement& m_placement;
    CTreeCtrlEx* m_available = nullptr;
    CTreeCtrlEx* m_target = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_note = nullptr;
};
