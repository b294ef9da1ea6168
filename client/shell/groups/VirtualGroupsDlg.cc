/*
 * Edits virtual groups, their instances and their unit links in a working copy, m_groups, which
 * goes to the server only through ApplyChanges(). The list shows the groups and the tree shows the
 * content of the selected one; handlers mark entries in the copy with a state and then refill the
 * views from it. Prompts and questions answer later through callbacks, so these capture ids and
 * look the entry up again instead of keeping pointers into the vectors. New entries carry negative
 * temporary ids until an apply stores them.
 */
#include "client/shell/groups/VirtualGroupsDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/groups/NamePropDlgs.h"
#include "client/shell/groups/VirtualGroupsTreeCtrl.h"
#include "common/qt/Prompter.h"

namespace {

// The "Show units" box keeps its last setting while the program runs.
bool g_hideUnits = false;

// kDeleted is a deletion asked for in the dialog, kGone one the server has carried out. Such
// entries keep their slot in the vector, because the list entries hold indices into m_groups that
// must not shift.
bool IsHidden(int state)
{
    return state == CVirtualGroupsDlg::kDeleted || state == CVirtualGroupsDlg::kGone;
}

} // namespace

CVirtualGroupsDlg::CVirtualGroupsDlg(CFleetwardenClientDoc& doc, int viewOption, CPrompter& prompter,
                                     fwwait::CWorkOwner& work, CGroupsDialogRunner runner, QWidget* parent)
    : CCorbaExceptionSafeDialog(parent), m_doc(doc), m_viewOption(viewOption), m_prompter(prompter), m_work(work),
      m_runner(std::move(runner))
{
    setWindowTitle("Virtual Groups Management");
    auto* layout = new QGridLayout(this);
    m_list = new QListWidget(this);
    m_list->setSortingEnabled(true);
    m_tree = new CVirtualGroupsTreeCtrl(this);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_newGroup = new QPushButton("New...", this);
    m_renameGroup = new QPushButton("Rename...", this);
    m_deleteGroup = new QPushButton("Delete...", this);
    m_newInstance = new QPushButton("New...", this);
    m_renameInstance = new QPushButton("Rename...", this);
    m_deleteInstance = new QPushButton("Delete...", this);
    m_showUnits = new QCheckBox("Show units", this);
    // Set before `toggled` is connected, so restoring the box does not start a refill while the
    // dialog is still being built.
    m_showUnits->setChecked(!g_hideUnits);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    m_apply = new QPushButton("Apply", this);
    auto* cancel = new QPushButton("Cancel", this);

    layout->addWidget(new QLabel("Groups:", this), 0, 0);
    layout->addWidget(m_list, 1, 0, 3, 1);
    layout->addWidget(m_newGroup, 1, 1);
    layout->addWidget(m_renameGroup, 2, 1);
    layout->addWidget(m_deleteGroup, 3, 1, Qt::AlignTop);
    layout->addWidget(new QLabel("Instances and units:", this), 0, 2);
    layout->addWidget(m_tree, 1, 2, 3, 1);
    layout->addWidget(m_newInstance, 1, 3);
    layout->addWidget(m_renameInstance, 2, 3);
    layout->addWidget(m_deleteInstance, 3, 3, Qt::AlignTop);
    layout->addWidget(m_showUnits, 4, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(m_apply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 5, 0, 1, 4);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(3, 1);

    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        // Refilling the list can bring back the same group, as after a rename. Its index is then
        // unchanged, and the tree keeps its items and selection instead of being rebuilt.
        if (SelectedGroupIndex() != m_shownGroup) {
            RunGuarded(*this, [this] { RefillTree(); });
            m_shownGroup = SelectedGroupIndex();
        }
        UpdateButtons();
    });
    connect(m_newGroup, &QPushButton::clicked, this, &CVirtualGroupsDlg::OnNewGroup);
    connect(m_renameGroup, &QPushButton::clicked, this, &CVirtualGroupsDlg::OnRenameGroup);
    connect(m_deleteGroup, &QPushButton::clicked, this, &CVirtualGroupsDlg::OnDeleteGroup);
    connect(m_newInstance, &QPushButton::clicked, this, &CVirtualGroupsDlg::OnNewInstance);
    connect(m_renameInstance, &QPushButton::clicked, this, &CVirtualGroupsDlg::OnRenameInstance);
    connect(m_deleteInstance, &QPushButton::clicked, this, &CVirtualGroupsDlg::OnDeleteInstance);
    connect(m_showUnits, &QCheckBox::toggled, this, [this] { RunGuarded(*this, [this] { RefillTree(); }); });
    // No callback is passed, so the dialog stays open after the apply, unlike with OK.
    connect(m_apply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
    connect(ok, &QPushButton::clicked, this, &CVirtualGroupsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CVirtualGroupsDlg::reject);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CVirtualGroupsDlg::UpdateButtons);
    connect(m_tree, &CVirtualGroupsTreeCtrl::UnitsDropped, this, &CVirtualGroupsDlg::AssignSelectedUnits);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CVirtualGroupsDlg::OnContextMenu);

    RunGuarded(*this, [this] {
        FillGroupList();
        if (m_list->count() > 0) {
            // Keeps the selection handler from running here; the tree is filled once below, after
            // m_shownGroup has been set.
            const QSignalBlocker quiet(m_list);
            m_list->setCurrentRow(0);
        }
        m_shownGroup = SelectedGroupIndex();
        RefillTree();
    });
    UpdateButtons();
    resize(640, 420);
}

// Returns an index into m_groups, not a list row, or -1 with no selection. The list is sorted and
// leaves out hidden groups: if m_groups holds B and then A, A is in row 0 but gives index 1.
int CVirtualGroupsDlg::SelectedGroupIndex() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : static_cast<int>(ItemId(selected.front()));
}

// The pointer goes stale once m_groups grows or an apply replaces it, so it must not be held
// across a prompt.
CVirtualGroupsDlg::CGroup* CVirtualGroupsDlg::SelectedGroup()
{
    const int index = SelectedGroupIndex();
    return index < 0 ? nullptr : &m_groups[index];
}

// Sees only the groups that are listed, so a deleted one is not found. Making the entry current
// runs the selection handler, which can refill the tree.
bool CVirtualGroupsDlg::SelectGroup(const std::string& name)
{
    const auto found = m_list->findItems(ToQString(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found.isEmpty()) return false;
    m_list->setCurrentItem(found.front());
    return true;
}

void CVirtualGroupsDlg::FillGroupList()
{
    // Without this, clear() would report a lost selection and the tree would be emptied on the
    // way. The price is that callers must restore the selection themselves.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    // The document is read only while the working copy is empty; after that the list is rebuilt
    // from the copy, so pending edits survive. Deleting every group does not trigger a new read,
    // as deleted groups still occupy their slots.
    if (m_groups.empty()) {
        CGroupInfoCollection& info = m_doc.GetGroupInfoCollection();
        for (long id : info.GetVirtualGroupIds()) {
            m_groups.emplace_back(id, info.GetVirtualGroupName(id), kInStep);
        }
    }
    for (size_t i = 0; i < m_groups.size(); ++i) {
        if (!IsHidden(m_groups[i].state)) AddListEntry(*m_list, m_groups[i].name, static_cast<long>(i));
    }
}

// Fills a group's instances the first time it is shown. A group that was never selected keeps an
// empty instance list, so an apply sends no instance changes for it.
void CVirtualGroupsDlg::LoadInstances(CGroup& group)
{
    if (group.instancesLoaded) return;
    group.instancesLoaded = true;
    // A temporary id means the server does not know the group yet, so it has no instances to read.
    if (group.id < 0) return;
    CGroupInfoCollection& info = m_doc.GetGroupInfoCollection();
    for (long id : info.GetGroupInstanceIds(group.id)) {
        group.instances.push_back({id, info.GetGroupInstanceName(id), "", kInStep});
    }
}

void CVirtualGroupsDlg::RefillTree()
{
    // Emptied before the selection is looked at, so that with no group selected the tree ends up
    // blank.
    m_tree->DeleteAllItems();
    if (CGroup* group = SelectedGroup()) {
        LoadInstances(*group);
        for (const CInstance& instance : group->instances) {
            if (!IsHidden(instance.state)) m_tree->InsertInstanceItem(instance.name, instance.id);
        }
        // Settles the order of the top level while it holds only instances. The loop at the end
        // sorts only the children and leaves this order alone.
        m_tree->sortItems(0, Qt::AscendingOrder);
        // The links are fetched only when units are to be shown. The first time, ReadLinks() takes
        // over and this pass inserts no units; later refills use the links in the working copy.
        if (m_showUnits->isChecked() && !group->linksLoaded) {
            ReadLinks();
        } else if (m_showUnits->isChecked()) {
            for (const CUnitLink& link : group->links) {
                // A unit of a deleted instance shows under "<Unknown>".
                m_tree->InsertUnitItem(link.text, link.unitNumber, link.instanceId);
            }
        }
        // "<Unknown>" stays last; the units go by label.
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i) m_tree->topLevelItem(i)->sortChildren(0, Qt::AscendingOrder);
    }
    UpdateButtons();
}

void CVirtualGroupsDlg::UpdateButtons()
{
    // Temporary ids of new instances are below -1 too.
    const bool instance = m_tree->GetInstanceId(m_tree->FirstSelectedItem()) != -1;
    m_renameInstance->setEnabled(instance);
    m_deleteInstance->setEnabled(instance);
    // With no group listed there is nothing a new instance could go into.
    m_newInstance->setEnabled(m_list->count() > 0);
}

// Opens a `Prompt` and hands the name to `chosen` if `taken` does not object. Otherwise it shows
// `refusal`, with the name in place of %1, and calls itself with the refused name, so that the
// user can correct it rather than start afresh. Cancel ends the chain without calling `chosen`.
// The length is checked by the prompt itself.
template <class Prompt>
void CVirtualGroupsDlg::AskFreeName(std::function<bool(const std::string&)> taken, const char* refusal,
                                    const std::string& name, std::function<void(const std::string&)> chosen)
{
    auto* ask = new Prompt(true, m_prompter, this);
    ask->SetName(name);
    OpenNested(m_runner, *this, ask, [this, ask, taken, refusal, chosen](int result) {
        if (result != QDialog::Accepted) return;
        const std::string typed = ask->GetName();
        if (!taken(typed)) {
            chosen(typed);
            return;
        }
        m_prompter.MessageBox(this, QString(refusal).arg(ToQString(typed)), "Error", CPrompter::kError,
                              CPrompter::kOk);
        AskFreeName<Prompt>(taken, refusal, typed, chosen);
    });
}

// Used when a prompt or question returns, since a pointer taken earlier may be stale by then.
// Deleted groups are found too. A temporary id no longer matches once an apply has replaced it
// with the stored one, so callers must handle null.
CVirtualGroupsDlg::CGroup* CVirtualGroupsDlg::GroupById(long id)
{
    for (CGroup& group : m_groups) {
        if (group.id == id) return &group;
    }
    return nullptr;
}

void CVirtualGroupsDlg::OnNewGroup()
{
    AskFreeName<CVirtualGroupPropDlg>(
        [this](const std::string& n) {
            for (const CGroup& g : m_groups) {
                // The name of a deleted group is free again. New groups are appended and an apply
                // goes from front to back, so the old group's deletion is sent before the creation
                // under the same name.
                if (!IsHidden(g.state) && g.name == n) return true;
            }
            return false;
        },
        "Cannot create group '%1'. A group with the same name already exists.", std::string(),
        [this](const std::string& name) { AddGroup(name); });
}

void CVirtualGroupsDlg::AddGroup(const std::string& name)
{
    // Temporary ids count down, so each new group can be told apart from the others and from
    // stored ones until the server gives it an id.
    CGroup group(m_nextGroupId--, name, kCreated);
    // Nothing is to be read for a new group. The flag also matters after an apply: with a stored
    // id and the flag unset, LoadInstances() would add the instances already in the copy a second
    // time.
    group.instancesLoaded = true;
    m_groups.push_back(group);
    FillGroupList();
    SelectGroup(name);
    RunGuarded(*this, [this] { RefillTree(); });
    m_shownGroup = SelectedGroupIndex();
}

void CVirtualGroupsDlg::OnRenameGroup()
{
    CGroup* selected = SelectedGroup();
    if (!selected) return;
    auto* ask = new CVirtualGroupPropDlg(false, m_prompter, this);
    ask->SetName(selected->name);
    OpenNested(m_runner, *this, ask, [this, ask, id = selected->id](int result) {
        CGroup* group = GroupById(id);
        if (result != QDialog::Accepted || group == nullptr) return;
        // Kept for the error line of an apply that fails to rename the group.
        group->previousName = group->name;
        group->name = ask->GetName();
        // A group that is not on the server yet stays kCreated, so the apply creates it directly
        // under its latest name. Marking it kRenamed would skip the creation.
        if (group->state != kCreated) group->state = kRenamed;
        const std::string name = group->name;
        FillGroupList();
        SelectGroup(name);
    });
}

void CVirtualGroupsDlg::OnDeleteGroup()
{
    CGroup* selected = SelectedGroup();
    if (!selected) return;
    const QString text = ToQString("All instances under group '" + selected->name +
                                   "' will be deleted.\nAre you sure you wish to delete group '" + selected->name +
                                   "'?");
    // The question is this dialog's child: answered only while it stands.
    m_prompter.Ask(this, text, "Confirm group deletion", CPrompter::kQuestion, CPrompter::kYesNo,
                   [this, id = selected->id](CPrompter::EAnswer answer) {
                       if (answer == CPrompter::kAnswerYes) DeleteGroup(id);
                   });
}

void CVirtualGroupsDlg::DeleteGroup(long id)
{
    CGroup* group = GroupById(id);
    if (!group) return;
    // Read before FillGroupList() clears the list. Deleting row 2 of three leaves two rows, and
    // min(2, 1) selects the new last one; deleting row 0 selects the group that moved up into its
    // place.
    const int row = m_list->currentRow();
    group->state = kDeleted;
    for (CInstance& instance : group->instances) instance.state = kDeleted;
    FillGroupList();
    if (m_list->count() > 0) m_list->setCurrentRow(std::min(row, m_list->count() - 1));
    // When the last group goes there is no row left to select, so the tree is emptied here and
    // m_shownGroup becomes -1.
    RunGuarded(*this, [this] { RefillTree(); });
    m_shownGroup = SelectedGroupIndex();
}

void CVirtualGroupsDlg::OnNewInstance()
{
    CGroup* selected = SelectedGroup();
    if (!selected) return;
    // The id is copied because the callbacks run later, when the pointer may no longer be valid.
    const long id = selected->id;
    AskFreeName<CInstancePropDlg>(
        [this, id](const std::string& n) {
            CGroup* group = GroupById(id);
            // If the group has gone meanwhile, the name passes as free and the second callback,
            // which looks the group up again, drops it.
            if (group == nullptr) return false;
            for (const CInstance& i : group->instances) {
                if (!IsHidden(i.state) && i.name == n) return true;
            }
            return false;
        },
        "Cannot create instance '%1'. An instance with the same name already exists.", std::string(),
        [this, id](const std::string& name) {
            CGroup* group = GroupById(id);
            if (group == nullptr) return;
            // The instance gets its own descending temporary id. Units can be assigned to it at
            // once, and the apply rewrites those links when the stored id is known.
            group->instances.push_back({m_nextInstanceId--, name, "", kCreated});
            RunGuarded(*this, [this] { RefillTree(); });
        });
}

void CVirtualGroupsDlg::OnRenameInstance()
{
    CGroup* group = SelectedGroup();
    const long id = m_tree->GetSelectedInstance();
    // Only top-level items stand for instances; an item with a parent is a unit. "<Unknown>" is
    // top-level as well, but its id of -1 belongs to no instance, so the loop finds nothing to
    // rename.
    if (!group || !m_tree->FirstSelectedItem() || m_tree->FirstSelectedItem()->parent()) return;
    for (CInstance& instance : group->instances) {
        if (instance.id != id || IsHidden(instance.state)) continue;
        auto* ask = new CInstancePropDlg(false, m_prompter, this);
        ask->SetName(instance.name);
        OpenNested(m_runner, *this, ask, [this, ask, groupId = group->id, id](int result) {
            CInstance* renamed = InstanceById(groupId, id);
            if (result != QDialog::Accepted || renamed == nullptr) return;
            renamed->previousName = renamed->name;
            renamed->name = ask->GetName();
            // As with groups, an instance not stored yet stays kCreated and is created under the
            // new name.
            if (renamed->state != kCreated) renamed->state = kRenamed;
            RunGuarded(*this, [this] { RefillTree(); });
        });
        return;
    }
}

void CVirtualGroupsDlg::OnDeleteInstance()
{
    CGroup* group = SelectedGroup();
    const long id = m_tree->GetSelectedInstance();
    if (!group || !m_tree->FirstSelectedItem() || m_tree->FirstSelectedItem()->parent()) return;
    for (CInstance& instance : group->instances) {
        // Deleted instances stay in the vector, so they have to be passed over here.
        if (instance.id != id || IsHidden(instance.state)) continue;
        const QString text = ToQString("All units under instance '" + instance.name +
                                       "' will be moved to 'Unknown'.\nAre you sure you wish to delete instance '" +
                                       instance.name + "'?");
        // The question is this dialog's child: answered only while it stands.
        m_prompter.Ask(this, text, "Confirm instance deletion", CPrompter::kQuestion, CPrompter::kYesNo,
                       [this, groupId = group->id, id](CPrompter::EAnswer answer) {
                           if (answer == CPrompter::kAnswerYes) DeleteInstance(groupId, id);
                       });
        return;
    }
}

// Unlike GroupById(), this skips deleted entries, so an answer that arrives for an instance
// already deleted does nothing.
CVirtualGroupsDlg::CInstance* CVirtualGroupsDlg::InstanceById(long groupId, long id)
{
    CGroup* group = GroupById(groupId);
    if (group == nullptr) return nullptr;
    for (CInstance& instance : group->instances) {
        if (instance.id == id && !IsHidden(instance.state)) return &instance;
    }
    return nullptr;
}

void CVirtualGroupsDlg::DeleteInstance(long groupId, long id)
{
    CGroup* group = GroupById(groupId);
    CInstance* found = InstanceById(groupId, id);
    if (group == nullptr || found == nullptr) return;
    found->state = kDeleted;
    // Units assigned to an instance that never reached the server go to
    // "<Unknown>" now; the server moves those of a stored one itself.
    if (found->id < -1) {
        for (CUnitLink& link : group->links) {
            if (link.instanceId != found->id) continue;
            link.instanceId = -1;
            // Makes the next apply unlink the unit, because the server may still have it under the
            // instance it belonged to before. A unit at temporary instance -3 becomes -1 and
            // kMoved.
            link.state = kMoved;
        }
    }
    RunGuarded(*this, [this] { RefillTree(); });
}

void CVirtualGroupsDlg::OnContextMenu(const QPoint& pos)
{
    QTreeWidgetItem* item = m_tree->itemAt(pos);
    if (!item) return;
    // Makes the clicked item current without touching the selection, so a set of selected units
    // stays selected for the assignment.
    m_tree->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    // The menu is offered on units only; instances and "<Unknown>" have no unit number.
    if (m_tree->GetUnitNumber(item) < 0) return;
    // Deleted once closed; the choice acts from the event loop, after the
    // menu's own handler returned.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QMenu* assign = menu->addMenu("Assign to instance");
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = m_tree->topLevelItem(i);
        if (m_tree->GetInstanceId(top) == -1) continue;  // "<Unknown>" comes last
        // The id travels as the action's data and the text is only for show, so a new instance
        // with a temporary id such as -2 can be chosen like a stored one.
        assign->addAction(top->text(0))->setData(static_cast<qlonglong>(m_tree->GetInstanceId(top)));
    }
    assign->addAction("<Unknown>")->setData(qlonglong(-1));
    connect(menu, &QMenu::triggered, this, [this](QAction* chosen) {
        // The value is copied out of the action now, because the menu and its actions may be gone
        // when the queued call runs.
        const long instance = static_cast<long>(chosen->data().toLongLong());
        QMetaObject::invokeMethod(this, [this, instance] { AssignSelectedUnits(instance); }, Qt::QueuedConnection);
    });
    menu->popup(m_tree->viewport()->mapToGlobal(pos));
}

// The dialog closes only from the callback, after an apply without errors. If something was
// refused it stays open, and the tree is redrawn from the working copy that came back, which holds
// the results of the steps that did succeed.
void CVirtualGroupsDlg::accept()
{
    ApplyChanges([this](bool applied) {
        if (!applied) {
            RunGuarded(*this, [this] { RefillTree(); });
            return;
        }
        g_hideUnits = !m_showUnits->isChecked();
        QDialog::accept();
    });
}

void CVirtualGroupsDlg::reject()
{
    // The box is remembered on Cancel too, as it is a view setting and not part of the edits being
    // dropped.
    g_hideUnits = !m_showUnits->isChecked();
    QDialog::reject();
}
