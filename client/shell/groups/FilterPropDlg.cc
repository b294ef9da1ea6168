/*
 * Lets the user build a filter as a tree of AND/OR nodes with group conditions as leaves. m_filter
 * holds the conditions; the tree widget only pictures them, each item carrying a raw pointer to
 * its node. An edit changes the filter first and then calls Rebuild, which redraws the tree and
 * the text and may select a node. That selection runs OnSelectionChanged, which loads the node
 * into the group, operator and value controls, and BuildLeaf reads the same controls for Add and
 * Modify.
 */
#include "client/shell/groups/FilterPropDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "client/model/UnitData.h"
#include "client/session/FleetwardenClientDoc.h"
#include "common/qt/Prompter.h"

namespace {

// Gives the id stored with the chosen entry, or -1 when nothing is chosen. An entry whose own id
// is -1 would look the same, so the group's users also check currentIndex().
long SelectedId(const QComboBox* list)
{
    return list->currentIndex() < 0 ? -1 : list->currentData().toLongLong();
}

// findData gives -1 for an id not in the list, so an unknown id clears the choice instead of
// keeping the old one.
void SelectId(QComboBox* list, long id)
{
    list->setCurrentIndex(list->findData(static_cast<qlonglong>(id)));
}

// The lists are sorted by their texts.
void SortList(QComboBox* list)
{
    list->model()->sort(0);
    // A combo box picks an entry by itself when filled. The reset leaves the choice to the user,
    // and UpdateControls takes index -1 as not chosen.
    list->setCurrentIndex(-1);
}

bool UsesValueList(CGroupInfoCollection& info, long group)
{
    return info.IsVirtualGroup(group) || group == CGroupInfoCollection::kOnlineStatus ||
           group == CGroupInfoCollection::kUnitType;
}

} // namespace

CFilterPropDlg::CFilterPropDlg(CFleetwardenClientDoc& doc, const CFilterPropInput& input, CPrompter& prompter,
                               fwwait::CWorkOwner& work, QWidget* parent)
    : CCorbaExceptionSafeDialog(parent), m_doc(doc), m_prompter(prompter), m_work(work),
      m_entry(doc.GetFiltersManager(), input), m_filter(m_entry.Start(input))
{
    setWindowTitle(m_entry.IsNew() ? "New Filter" : "Edit Filter");
    auto* layout = new QGridLayout(this);
    m_name = new QLineEdit(this);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);

    auto* logical = new QGroupBox("Logical conditions", this);
    auto* logicalLayout = new QVBoxLayout(logical);
    m_newAnd = new QPushButton("New AND", logical);
    m_newOr = new QPushButton("New OR", logical);
    m_toggle = new QPushButton("Toggle AND/OR", logical);
    m_remove = new QPushButton("Remove condition", logical);
    for (QPushButton* b : {m_newAnd, m_newOr, m_toggle, m_remove}) logicalLayout->addWidget(b);

    auto* leaves = new QGroupBox("Group conditions", this);
    auto* leafLayout = new QGridLayout(leaves);
    m_group = new QComboBox(leaves);
    m_operator = new QComboBox(leaves);
    m_instance = new QComboBox(leaves);
    m_value = new QLineEdit(leaves);
    m_add = new QPushButton("Add", leaves);
    m_modify = new QPushButton("Modify", leaves);
    leafLayout->addWidget(new QLabel("Group", leaves), 0, 0);
    leafLayout->addWidget(m_group, 1, 0);
    leafLayout->addWidget(new QLabel("Operator", leaves), 0, 1);
    leafLayout->addWidget(m_operator, 1, 1);
    leafLayout->addWidget(new QLabel("Instance", leaves), 0, 2);
    // The value list and the free text share one place, as do Add and Modify.
    leafLayout->addWidget(m_instance, 1, 2);
    leafLayout->addWidget(m_value, 1, 2);
    leafLayout->addWidget(m_add, 1, 3);
    leafLayout->addWidget(m_modify, 1, 3);
    leafLayout->setColumnStretch(2, 1);
    m_value->hide();
    m_modify->hide();

    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setMaximumHeight(70);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    layout->addWidget(new QLabel("Name", this), 0, 0);
    layout->addWidget(m_name, 1, 0, 1, 2);
    layout->addWidget(new QLabel("Filter tree", this), 2, 0);
    layout->addWidget(m_tree, 3, 0);
    layout->addWidget(logical, 3, 1, Qt::AlignTop);
    layout->addWidget(leaves, 4, 0, 1, 2);
    layout->addWidget(new QLabel("Text representation", this), 5, 0);
    layout->addWidget(m_text, 6, 0, 1, 2);
    layout->addWidget(buttons, 7, 0, 1, 2);

    CGroupInfoCollection& info = m_doc.GetGroupInfoCollection();
    for (long id : info.GetVirtualGroupIds()) m_group->addItem(ToQString(info.GetVirtualGroupName(id)), qlonglong(id));
    for (long id : CGroupInfoCollection::GetBuiltInGroupIds()) {
        m_group->addItem(ToQString(CGroupInfoCollection::GetBuiltInGroupName(id)), qlonglong(id));
    }
    // The lists are filled and sorted before the signals are connected, so these index changes do
    // not reach OnGroupChanged while the dialog is half built.
    SortList(m_group);
    m_operator->addItem(ToQString(CStaticGroupCondition::GetOperatorText(CStaticGroupCondition::kIs)),
                        qlonglong(CStaticGroupCondition::kIs));
    m_operator->addItem(ToQString(CStaticGroupCondition::GetOperatorText(CStaticGroupCondition::kIsNot)),
                        qlonglong(CStaticGroupCondition::kIsNot));
    SortList(m_operator);

    connect(m_group, &QComboBox::currentIndexChanged, this, [this] {
        OnGroupChanged();
        UpdateControls();
    });
    connect(m_operator, &QComboBox::currentIndexChanged, this, &CFilterPropDlg::UpdateControls);
    connect(m_newAnd, &QPushButton::clicked, this, [this] { OnNewLogical(CLogicalCondition::kAnd); });
    connect(m_newOr, &QPushButton::clicked, this, [this] { OnNewLogical(CLogicalCondition::kOr); });
    connect(m_toggle, &QPushButton::clicked, this, &CFilterPropDlg::OnToggle);
    connect(m_add, &QPushButton::clicked, this, &CFilterPropDlg::OnAdd);
    connect(m_modify, &QPushButton::clicked, this, &CFilterPropDlg::OnModify);
    connect(m_remove, &QPushButton::clicked, this, &CFilterPropDlg::OnRemove);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CFilterPropDlg::OnSelectionChanged);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFilterPropDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFilterPropDlg::reject);

    if (!m_entry.IsNew()) m_name->setText(ToQString(m_filter.GetName()));
    // Null selects nothing, so OnSelectionChanged does not run and the controls are set by hand.
    // In a filter that has conditions, Add then stays visible but greyed until one is selected.
    Rebuild(nullptr);
    UpdateControls();
    ShowAddOrModify();
    resize(620, 520);
}

CFilterPropDlg::~CFilterPropDlg() = default;

// Reads back the node pointer that Insert stored as an integer. The item does not own the node, so
// after a node is deleted its item must not be used until Rebuild has made new ones. A null item
// gives null.
CFilterCondition* CFilterPropDlg::NodeOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<CFilterCondition*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

CFilterCondition* CFilterPropDlg::Caret() const
{
    return NodeOf(m_tree->currentItem());
}

CLogicalCondition* CFilterPropDlg::CaretLogical() const
{
    CFilterCondition* node = Caret();
    return node && node->GetKind() == CFilterCondition::kLogical ? static_cast<CLogicalCondition*>(node) : nullptr;
}

// Null for a top-level item; OnModify and RemoveCondition then work on the filter's root instead.
CLogicalCondition* CFilterPropDlg::ParentOf(QTreeWidgetItem* item) const
{
    CFilterCondition* parent = item ? NodeOf(item->parent()) : nullptr;
    return parent && parent->GetKind() == CFilterCondition::kLogical ? static_cast<CLogicalCondition*>(parent)
                                                                     : nullptr;
}

void CFilterPropDlg::Rebuild(const CFilterCondition* select)
{
    {
        // Blocked so that losing the current item in clear() does not run OnSelectionChanged while
        // the tree is being redrawn. The block ends before the loop below because setCurrentItem
        // has to signal: that loads the selected node into the controls.
        const QSignalBlocker blocker(m_tree);
        m_tree->clear();
        if (CFilterCondition* root = m_filter.GetRootCondition()) Insert(nullptr, root, select);
    }
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (NodeOf(*it) == select) {
            m_tree->setCurrentItem(*it);
            m_tree->scrollToItem(*it);
            break;
        }
    }
    m_text->setPlainText(ToQString(m_filter.GetDescription(&m_doc.GetGroupInfoCollection())));
}

// Adds an item for the node and goes down into the children of an AND/OR node in their order. A
// root AND with two leaves gives one top-level item with two items under it.
void CFilterPropDlg::Insert(QTreeWidgetItem* parent, CFilterCondition* node, const CFilterCondition* select)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    if (node->GetKind() == CFilterCondition::kLogical) {
        auto* logical = static_cast<CLogicalCondition*>(node);
        item->setText(0, ToQString(CLogicalCondition::GetOperatorText(logical->GetOperator())));
        for (size_t i = 0; i < logical->GetChildCount(); ++i) Insert(item, logical->GetChild(i), select);
        item->setExpanded(true);
    } else {
        item->setText(0, ToQString(node->GetDescription(&m_doc.GetGroupInfoCollection())));
    }
}

// New nodes can go into an empty tree, as its root, or under a selected AND/OR node. Example: with
// a leaf selected and group and operator chosen, Modify and Remove are enabled while Add, New AND
// and New OR are greyed.
void CFilterPropDlg::UpdateControls()
{
    const bool empty = m_tree->topLevelItemCount() == 0;
    const bool group = m_group->currentIndex() >= 0;
    const bool op = m_operator->currentIndex() >= 0;
    CFilterCondition* caret = Caret();
    const bool logicalCaret = CaretLogical() != nullptr;
    const bool leafCaret = caret && !logicalCaret;
    m_operator->setEnabled(group);
    m_instance->setEnabled(group);
    m_value->setEnabled(group);
    m_add->setEnabled(group && op && (empty || logicalCaret));
    m_modify->setEnabled(!empty && group && op && leafCaret);
    m_newAnd->setEnabled(empty || logicalCaret);
    m_newOr->setEnabled(empty || logicalCaret);
    m_toggle->setEnabled(empty || logicalCaret);
    m_remove->setEnabled(!empty && caret);
}

// An empty tree or an AND/OR node takes Add, a leaf takes Modify. With conditions in the tree but
// none selected neither branch runs, and the button shown before stays.
void CFilterPropDlg::ShowAddOrModify()
{
    const bool empty = m_tree->topLevelItemCount() == 0;
    CFilterCondition* caret = Caret();
    if (empty || CaretLogical()) {
        m_modify->hide();
        m_add->show();
    } else if (caret) {
        m_add->hide();
        m_modify->show();
    }
}

void CFilterPropDlg::ClearGroupControls()
{
    // With signals blocked UpdateControls does not run from here, so callers run it afterwards.
    // The group must go back to -1 when the instances are cleared: choosing the same group later
    // is then a change of index, and OnGroupChanged fills the list again.
    const QSignalBlocker g(m_group), o(m_operator), i(m_instance);
    m_group->setCurrentIndex(-1);
    m_operator->setCurrentIndex(-1);
    m_instance->clear();
    m_value->clear();
}

void CFilterPropDlg::OnGroupChanged()
{
    const long group = SelectedId(m_group);
    if (group == -1 && m_group->currentIndex() < 0) return;
    CGroupInfoCollection& info = m_doc.GetGroupInfoCollection();
    if (!UsesValueList(info, group)) {
        m_instance->hide();
        m_value->show();
        return;
    }
    m_value->hide();
    m_instance->show();
    const QSignalBlocker blocker(m_instance);
    m_instance->clear();
    if (info.IsVirtualGroup(group)) {
        for (long id : info.GetGroupInstanceIds(group)) {
            m_instance->addItem(ToQString(info.GetGroupInstanceName(id)), qlonglong(id));
        }
    } else if (group == CGroupInfoCollection::kUnitType) {
        // Unit types are listed by name without an id, because the condition of a built-in group
        // keeps the text as its pattern.
        std::vector<std::string> products;
        m_doc.GetUnitCollection().GetProductNames(products);
        for (const std::string& p : products) m_instance->addItem(ToQString(p));
    } else {
        m_instance->addItem(ToQString(CUnitData::GetOnlineText(true)), qlonglong(1));
        m_instance->addItem(ToQString(CUnitData::GetOnlineText(false)), qlonglong(0));
    }
    SortList(m_instance);
}

// Makes a condition from the controls, or null when the group or operator is not chosen. The
// caller owns it until it is handed to the filter. A built-in group gives a text pattern, empty
// when nothing is chosen in its list; a virtual group needs a chosen instance and keeps its id.
std::unique_ptr<CFilterCondition> CFilterPropDlg::BuildLeaf()
{
    const long group = SelectedId(m_group);
    const long op = SelectedId(m_operator);
    if (m_group->currentIndex() < 0 || op == -1) return nullptr;
    if (CGroupInfoCollection::IsBuiltInGroupId(group)) {
        const bool listed = group == CGroupInfoCollection::kOnlineStatus || group == CGroupInfoCollection::kUnitType;
        const QString value = listed ? (m_instance->currentIndex() < 0 ? QString() : m_instance->currentText())
                                     : m_value->text();
        auto leaf = std::make_unique<CStaticGroupCondition>();
        leaf->Set(op, group, value.toStdString());
        return leaf;
    }
    if (m_instance->currentIndex() < 0) return nullptr;
    auto leaf = std::make_unique<CVirtualGroupCondition>();
    leaf->Set(op, group, SelectedId(m_instance));
    return leaf;
}

// The node becomes the root of an empty tree or a child of the selected AND/OR node; otherwise its
// unique_ptr frees it. The plain pointer is kept past release() so that Rebuild can select the new
// node.
void CFilterPropDlg::OnNewLogical(long op)
{
    auto node = std::make_unique<CLogicalCondition>();
    node->SetOperator(op);
    CFilterCondition* added = node.get();
    if (!Caret() && m_tree->topLevelItemCount() == 0) {
        m_filter.SetRootCondition(node.release());
    } else if (CLogicalCondition* parent = CaretLogical()) {
        parent->AddChild(node.release());
    } else {
        return;
    }
    Rebuild(added);
    UpdateControls();
}

void CFilterPropDlg::OnToggle()
{
    CLogicalCondition* node = CaretLogical();
    if (!node) return;
    node->SetOperator(node->GetOperator() == CLogicalCondition::kAnd ? CLogicalCondition::kOr
                                                                      : CLogicalCondition::kAnd);
    Rebuild(node);
    UpdateControls();
}

void CFilterPropDlg::OnAdd()
{
    const bool toRoot = !Caret() && m_tree->topLevelItemCount() == 0;
    CLogicalCondition* parent = toRoot ? nullptr : CaretLogical();
    if (!toRoot && !parent) return;
    std::unique_ptr<CFilterCondition> leaf = BuildLeaf();
    if (!leaf) return;
    CFilterCondition* added = leaf.get();
    if (toRoot) {
        m_filter.SetRootCondition(leaf.release());
    } else {
        parent->AddChild(leaf.release());
    }
    // The new leaf becomes the selected item, so Add gives way to Modify. A second condition under
    // the same AND/OR node needs that node selected again.
    Rebuild(added);
    UpdateControls();
    ShowAddOrModify();
}

void CFilterPropDlg::OnModify()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    CFilterCondition* caret = NodeOf(item);
    if (!caret) return;
    std::unique_ptr<CFilterCondition> leaf = BuildLeaf();
    if (!leaf) return;
    CFilterCondition* added = leaf.get();
    if (CLogicalCondition* parent = ParentOf(item)) {
        // On success the parent holds the new leaf, so the unique_ptr lets go of it and the
        // replaced node is deleted here. On failure the leaf is still owned here and is freed on
        // return.
        if (!parent->ReplaceChild(caret, leaf.get())) return;
        leaf.release();
        delete caret;
    } else if (caret == m_filter.GetRootCondition()) {
        m_filter.DeleteRootCondition();
        m_filter.SetRootCondition(leaf.release());
    } else {
        return;
    }
    Rebuild(added);
    UpdateControls();
    ShowAddOrModify();
}

void CFilterPropDlg::OnRemove()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    CFilterCondition* caret = NodeOf(item);
    if (!caret) return;
    // The question is this dialog's child: answered only while it stands,
    // and acted on only while the condition asked about is still the one
    // chosen.
    m_prompter.Ask(this,
                   QString("Are you sure you wish to delete condition '%1' and any conditions under it?")
                       .arg(item->text(0)),
                   "Confirm condition deletion", CPrompter::kQuestion, CPrompter::kYesNo,
                   [this, caret](CPrompter::EAnswer answer) {
                       // The item is looked up again because a Rebuild since the question was
                       // asked would have deleted the old one. The captured pointer is compared,
                       // not followed.
                       QTreeWidgetItem* current = m_tree->currentItem();
                       if (answer == CPrompter::kAnswerYes && NodeOf(current) == caret) RemoveCondition(current);
                   });
}

void CFilterPropDlg::RemoveCondition(QTreeWidgetItem* item)
{
    CFilterCondition* caret = NodeOf(item);
    if (CLogicalCondition* parent = ParentOf(item)) {
        parent->RemoveChild(caret);
    } else {
        m_filter.DeleteRootCondition();
    }
    // This deletes the item passed in, so it must not be used below. No selection signal follows,
    // so the controls are cleared and updated by hand.
    Rebuild(nullptr);
    ClearGroupControls();
    UpdateControls();
    ShowAddOrModify();
}

void CFilterPropDlg::OnSelectionChanged()
{
    UpdateControls();
    ShowAddOrModify();
    CFilterCondition* node = Caret();
    if (!node || node->GetKind() == CFilterCondition::kLogical) {
        ClearGroupControls();
        UpdateControls();
        return;
    }
    if (node->GetKind() == CFilterCondition::kStaticGroup) {
        auto* leaf = static_cast<CStaticGroupCondition*>(node);
        // The group goes first: a changed group runs OnGroupChanged, which shows the right editor
        // and fills the instance list searched below. If the group was already chosen no signal
        // comes, and the list filled earlier serves.
        SelectId(m_group, leaf->GetGroupId());
        SelectId(m_operator, leaf->GetOperator());
        if (leaf->GetGroupId() == CGroupInfoCollection::kOnlineStatus ||
            leaf->GetGroupId() == CGroupInfoCollection::kUnitType) {
            // MatchFixedString compares the whole text without regard to case, so "ab" finds "AB"
            // but not "ABC". A pattern not in the list leaves nothing chosen.
            m_instance->setCurrentIndex(m_instance->findText(ToQString(leaf->GetPattern()), Qt::MatchFixedString));
        } else {
            m_value->setText(ToQString(leaf->GetPattern()));
        }
    } else {
        auto* leaf = static_cast<CVirtualGroupCondition*>(node);
        SelectId(m_group, leaf->GetGroupId());
        SelectId(m_operator, leaf->GetOperator());
        SelectId(m_instance, leaf->GetInstanceId());
    }
    UpdateControls();
}
