/*
 * Lets the operator divide the candidate units between two trees and hands back the units of the
 * right-hand one. Populate fills both trees once, through the placement, and from then on the
 * trees themselves hold the choice: MoveSelection carries unit items across, and accept reads the
 * target tree into m_targets. Until then m_targets keeps the targets given, so a cancelled dialog
 * changes nothing. The placement is held by reference and must outlive the dialog. UpdateControls
 * derives the buttons and the note from the trees and has to run after each change to them.
 */
#include "client/controls/UnitDestinationDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "client/controls/TreeCtrlEx.h"
#include "client/controls/UnitPlacement.h"
#include "client/session/FleetwardenClientDoc.h"

namespace {

// The dialog reopens at the size the operator last gave it while the
// program runs.
QSize g_lastSize;

// Compares addresses and never reads through `item`, so it may be asked about an item that has
// already been deleted. The parent itself is not tested.
bool Contains(QTreeWidgetItem* parent, QTreeWidgetItem* item)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i) == item || Contains(parent->child(i), item)) {
            return true;
        }
    }
    return false;
}

// Searches the whole tree, top-level items included, with the same promise for a deleted `item`.
bool Contains(QTreeWidget& tree, QTreeWidgetItem* item)
{
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        if (tree.topLevelItem(i) == item || Contains(tree.topLevelItem(i), item)) {
            return true;
        }
    }
    return false;
}

CTreeCtrlEx* MakeTree(QWidget* parent)
{
    auto* tree = new CTreeCtrlEx(parent);
    tree->setIconSize(QSize(24, 16));
    return tree;
}

} // namespace

CUnitDestinationDlg::CUnitDestinationDlg(const CUnitDestinationInput& input, IUnitPlacement& placement,
                                         QWidget* parent)
    : QDialog(parent), m_input(input), m_targets(input.targets), m_placement(placement)
{
    setWindowTitle(QStringLiteral("Communication Unit Destination"));
    setSizeGripEnabled(true);
    m_available = MakeTree(this);
    m_target = MakeTree(this);
    m_add = new QPushButton(QStringLiteral("=>"), this);
    m_remove = new QPushButton(QStringLiteral("<="), this);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(m_add);
    moves->addWidget(m_remove);
    moves->addStretch();
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Available Units"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Apply changes to"), this), 0, 2);
    grid->addWidget(m_available, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(m_target, 1, 2);
    grid->addWidget(m_note, 2, 0, 1, 3);
    grid->addWidget(buttons, 3, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);

    connect(buttons, &QDialogButtonBox::accepted, this, &CUnitDestinationDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CUnitDestinationDlg::reject);
    connect(m_add, &QPushButton::clicked, this, &CUnitDestinationDlg::MoveToTargets);
    connect(m_remove, &QPushButton::clicked, this, &CUnitDestinationDlg::MoveToAvailable);
    // Both trees get the same connections; the lambda captures `tree` by value so that the double
    // click knows which side it came from.
    for (CTreeCtrlEx* tree : {m_available, m_target}) {
        connect(tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateControls(); });
        connect(tree, &QTreeWidget::itemDoubleClicked, this,
                [this, tree](QTreeWidgetItem* item) { OnDoubleClick(*tree, item); });
    }

    // The first size doubles as the minimum, so the order of these two calls matters. A remembered
    // size is invalid until the dialog has been hidden once, and is then raised to at least 520 by
    // 380.
    resize(520, 380);
    setMinimumSize(size());
    if (g_lastSize.isValid()) {
        resize(g_lastSize.expandedTo(minimumSize()));
    }
    Populate();
}

// Left to Qt, the trees would be deleted as children in the base class destructor, after this
// class's own members are gone.
CUnitDestinationDlg::~CUnitDestinationDlg()
{
    // The items' objects refer to the unit tree's view; they go first.
    m_available->clear();
    m_target->clear();
}

// Hiding is common to OK, Cancel and closing the window, so the size is kept whichever way the
// dialog ends.
void CUnitDestinationDlg::hideEvent(QHideEvent* event)
{
    g_lastSize = size();
    QDialog::hideEvent(event);
}

// Reads the units off the tree from top to bottom, which makes the tree's order the order of the
// result. Folders do not appear in it, since only items for which PlacedUnit gives a unit are
// taken.
std::vector<CUnitId> CUnitDestinationDlg::UnitsOf(CTreeCtrlEx& tree) const
{
    std::vector<CUnitId> units;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        for (QTreeWidgetItem* item : m_placement.PlacedUnitsBelow(tree.topLevelItem(i))) {
            CUnitId unit;
            if (m_placement.PlacedUnit(item, unit)) {
                units.push_back(unit);
            }
        }
    }
    return units;
}

// PlaceUnit returns null for a unit the filter hides; there is then no item to adjust. The expand
// mark is switched off because a unit is a leaf in this dialog, as Populate does for the units it
// places.
void CUnitDestinationDlg::PlaceUnit(CTreeCtrlEx& tree, int unitNumber)
{
    if (QTreeWidgetItem* item = m_placement.PlaceUnit(tree, unitNumber)) {
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    }
}

void CUnitDestinationDlg::Populate()
{
    // The candidates' records were read before the dialog opened.
    std::vector<int> available;
    std::vector<int> targets;
    // The loop runs over the candidates, so each one lands in exactly one list, and a given target
    // that is no candidate appears in neither tree. With candidates A, B, C and targets B, X, the
    // left tree gets A and C, the right one B.
    for (const CUnitId& candidate : m_input.candidates) {
        bool target = false;
        for (const CUnitId& t : m_input.targets) {
            if (t.m_macAddress == candidate.m_macAddress) {
                target = true;
                break;
            }
        }
        (target ? targets : available).push_back(candidate.m_unitNumber);
    }
    m_placement.PlaceUnits(*m_available, available);
    m_placement.PlaceUnits(*m_target, targets);
    for (CTreeCtrlEx* tree : {m_available, m_target}) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            for (QTreeWidgetItem* item : m_placement.PlacedUnitsBelow(tree->topLevelItem(i))) {
                item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
            }
        }
    }
    UpdateControls();
}

void CUnitDestinationDlg::MoveToTargets()
{
    MoveSelection(*m_available, *m_target);
}

void CUnitDestinationDlg::MoveToAvailable()
{
    MoveSelection(*m_target, *m_available);
}

// Moves the selected units, and the units below selected folders, to the other tree. The selection
// is copied first, because stepping from item to item would fail once the items are being removed.
void CUnitDestinationDlg::MoveSelection(CTreeCtrlEx& source, CTreeCtrlEx& destination)
{
    std::vector<QTreeWidgetItem*> selected;
    for (QTreeWidgetItem* item = source.FirstSelectedItem(); item != nullptr; item = source.NextSelectedItem(item)) {
        selected.push_back(item);
    }
    // Items die half-way through the move; the trees' own signals (current
    // item changed) would reach UpdateControls while a tree is mid-change.
    const QSignalBlocker blockSource(source);
    const QSignalBlocker blockDestination(destination);
    for (QTreeWidgetItem* handle : selected) {
        // An earlier entry may have taken this one with it (a unit inside a
        // selected folder).
        if (!Contains(source, handle)) {
            continue;
        }
        // The list is taken before any removal and holds unit items only, so a folder that
        // disappears when it runs empty is not among the entries still to come.
        for (QTreeWidgetItem* item : m_placement.PlacedUnitsBelow(handle)) {
            CUnitId unit;
            if (!m_placement.PlacedUnit(item, unit)) {
                continue;
            }
            // The id was copied out of the item above; the item must not be used once
            // RemovePlacedUnit has run.
            PlaceUnit(destination, unit.m_unitNumber);
            m_placement.RemovePlacedUnit(item);
        }
    }
    // The caret is dropped as well, so the button for this side goes grey until an item is chosen
    // again. The signals are still blocked here, which is why UpdateControls is called by hand.
    source.DeselectAll(false);
    UpdateControls();
}

// The buttons follow the current item, not the selection. The note has three states: a fixed text
// when the edited unit is no candidate, a warning when it is one but is not on the target side,
// and hidden otherwise.
void CUnitDestinationDlg::UpdateControls()
{
    m_add->setEnabled(m_available->currentItem() != nullptr);
    m_remove->setEnabled(m_target->currentItem() != nullptr);
    bool editedIsCandidate = false;
    for (const CUnitId& unit : m_input.candidates) {
        editedIsCandidate = editedIsCandidate || unit.m_macAddress == m_input.editedUnit.m_macAddress;
    }
    bool editedIsTarget = false;
    for (const CUnitId& unit : UnitsOf(*m_target)) {
        editedIsTarget = editedIsTarget || unit.m_unitNumber == m_input.editedUnit.m_unitNumber;
    }
    if (!editedIsCandidate) {
        m_note->setText(QStringLiteral("The changes are applied to the unit being edited and to the units chosen "
                                       "here."));
    } else {
        m_note->setText(editedIsTarget ? QString()
                                       : QStringLiteral("The unit being edited is not among the targets: the "
                                                        "changes will not be applied to it."));
    }
    m_note->setVisible(!editedIsCandidate || !editedIsTarget);
}

// Moves the whole selection of the clicked tree, not just the item clicked. On a folder nothing is
// moved, which leaves the double click to the tree's own expanding and collapsing.
void CUnitDestinationDlg::OnDoubleClick(CTreeCtrlEx& tree, QTreeWidgetItem* item)
{
    CUnitId unit;
    if (!m_placement.PlacedUnit(item, unit)) {
        return;
    }
    if (&tree == m_available) {
        MoveToTargets();
    } else {
        MoveToAvailable();
    }
}

void CUnitDestinationDlg::accept()
{
    // Must come before QDialog::accept, since a caller woken by the accepted signal may read
    // Targets() at once.
    m_targets = UnitsOf(*m_target);
    QDialog::accept();
}
