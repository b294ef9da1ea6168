#include "client/controls/UnitDestinationDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "client/controls/TreeCtrlEx.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"

namespace {

// The dialog reopens at the size the operator last gave it while the
// program runs.
QSize g_lastSize;

bool Contains(QTreeWidgetItem* parent, QTreeWidgetItem* item)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i) == item || Contains(parent->child(i), item)) {
            return true;
        }
    }
    return false;
}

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

CUnitDestinationDlg::CUnitDestinationDlg(const CUnitDestinationInput& input, CLeftView& treeView, QWidget* parent)
    : QDialog(parent), m_input(input), m_targets(input.targets), m_treeView(treeView)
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
    for (CTreeCtrlEx* tree : {m_available, m_target}) {
        connect(tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateControls(); });
        connect(tree, &QTreeWidget::itemDoubleClicked, this,
                [this, tree](QTreeWidgetItem* item) { OnDoubleClick(*tree, item); });
    }

    resize(520, 380);
    setMinimumSize(size());
    if (g_lastSize.isValid()) {
        resize(g_lastSize.expandedTo(minimumSize()));
    }
    Populate();
}

CUnitDestinationDlg::~CUnitDestinationDlg()
{
    // The items' objects refer to the unit tree's view; they go first.
    m_available->clear();
    m_target->clear();
}

void CUnitDestinationDlg::hideEvent(QHideEvent* event)
{
    g_lastSize = size();
    QDialog::hideEvent(event);
}

CTreeItemTemplate* CUnitDestinationDlg::RootOf(CTreeCtrlEx& tree) const
{
    return tree.topLevelItemCount() > 0 ? CLeftView::TemplateOf(tree.topLevelItem(0)) : nullptr;
}

void CUnitDestinationDlg::PlaceUnit(CTreeCtrlEx& tree, int unitNumber, bool sort)
{
    // The unit tree's own placement: hierarchy folders, filter.
    CTreeItemTemplate* root = RootOf(tree);
    CUnitTemplate* unit = root != nullptr ? root->FindOrInsertUnit(unitNumber, sort, 0, &tree) : nullptr;
    if (unit != nullptr && unit->GetTreeItem() != nullptr) {
        unit->GetTreeItem()->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    }
}

void CUnitDestinationDlg::Populate()
{
    CWaitCursor wait(&m_treeView.GetHost());
    for (CTreeCtrlEx* tree : {m_available, m_target}) {
        auto* root = new CWardenTemplate;
        m_treeView.InsertTemplateItem(root, nullptr, true, tree);
        // The root never fills itself with the whole fleet.
        root->SetChildrenPending(false);
    }
    CUnitCollection& units = m_treeView.GetDocument().GetUnitCollection();
    for (const CUnitId& candidate : m_input.candidates) {
        units.GetUnitInfo(candidate.m_unitNumber, false, false);
        bool target = false;
        for (const CUnitId& t : m_input.targets) {
            if (t.m_macAddress == candidate.m_macAddress) {
                target = true;
                break;
            }
        }
        PlaceUnit(target ? *m_target : *m_available, candidate.m_unitNumber, false);
    }
    for (CTreeCtrlEx* tree : {m_available, m_target}) {
        if (CTreeItemTemplate* root = RootOf(*tree)) {
            root->SortChildren(true, tree);
            root->GetTreeItem()->setExpanded(true);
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
        CTreeItemTemplate* object = CLeftView::TemplateOf(handle);
        if (object == nullptr) {
            continue;
        }
        std::vector<CTreeItemTemplate*> units;
        object->CollectUnitItems(units);
        for (CTreeItemTemplate* found : units) {
            auto* unit = dynamic_cast<CUnitTemplate*>(found);
            if (unit == nullptr) {
                continue;
            }
            PlaceUnit(destination, unit->GetUnitId().m_unitNumber, true);
            CTreeItemTemplate* parent = m_treeView.GetParentTemplate(unit->GetTreeItem());
            m_treeView.DeleteChildItems(unit->GetTreeItem(), true);
            m_treeView.DeleteItem(unit->GetTreeItem());
            m_treeView.DeleteItemAndEmptyParents(parent);
        }
    }
    source.DeselectAll(false);
    UpdateControls();
}

void CUnitDestinationDlg::UpdateControls()
{
    m_add->setEnabled(m_available->currentItem() != nullptr);
    m_remove->setEnabled(m_target->currentItem() != nullptr);
    CTreeItemTemplate* root = RootOf(*m_target);
    const bool editedIsTarget = root != nullptr && root->FindUnitItem(m_input.editedUnit.m_unitNumber) != nullptr;
    m_note->setText(editedIsTarget ? QString()
                                   : QStringLiteral("The unit being edited is not among the targets: the changes "
                                                    "will not be applied to it."));
    m_note->setVisible(!editedIsTarget);
}

void CUnitDestinationDlg::OnDoubleClick(CTreeCtrlEx& tree, QTreeWidgetItem* item)
{
    auto* unit = dynamic_cast<CUnitTemplate*>(CLeftView::TemplateOf(item));
    if (unit == nullptr || unit->IsGroupItem()) {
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
    m_targets.clear();
    if (CTreeItemTemplate* root = RootOf(*m_target)) {
        std::vector<CTreeItemTemplate*> units;
        root->CollectUnitItems(units);
        for (CTreeItemTemplate* item : units) {
            if (auto* unit = dynamic_cast<CUnitTemplate*>(item)) {
                m_targets.push_back(unit->GetUnitId());
            }
        }
    }
    QDialog::accept();
}
