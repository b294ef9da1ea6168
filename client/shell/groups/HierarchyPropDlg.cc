/*
 * Builds the hierarchy editor and keeps its two lists in step with a working copy, m_hierarchy.
 * The add, remove and move handlers change that copy first and then refill the lists from it, so
 * the widgets never hold state of their own beyond the selection. Nothing reaches the server until
 * accept() hands the copy and the typed name to m_entry. Cancelling just drops the copy.
 */
#include "client/shell/groups/HierarchyPropDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "client/session/FleetwardenClientDoc.h"
#include "common/qt/Prompter.h"

// m_hierarchy is initialised from m_entry, so m_entry must stay declared before it in the class.
CHierarchyPropDlg::CHierarchyPropDlg(CFleetwardenClientDoc& doc, const CHierarchyPropInput& input, CPrompter& prompter,
                                     fwwait::CWorkOwner& work, QWidget* parent)
    : CCorbaExceptionSafeDialog(parent), m_doc(doc), m_prompter(prompter), m_work(work),
      m_entry(doc.GetHierarchiesManager(), input), m_hierarchy(m_entry.Start(input))
{
    setWindowTitle(m_entry.IsNew() ? "New Hierarchy" : "Edit Hierarchy");
    auto* layout = new QGridLayout(this);
    m_name = new QLineEdit(this);
    m_available = new QListWidget(this);
    m_available->setSortingEnabled(true);
    // Left unsorted, unlike the available list: its row order is the order of the levels.
    m_selected = new QListWidget(this);
    m_add = new QPushButton("-->", this);
    m_remove = new QPushButton("<--", this);
    m_up = new QPushButton("Move Up", this);
    m_down = new QPushButton("Move Down", this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    layout->addWidget(new QLabel("Name", this), 0, 0);
    layout->addWidget(m_name, 1, 0, 1, 3);
    layout->addWidget(new QLabel("Available groups", this), 2, 0);
    layout->addWidget(m_available, 3, 0, 4, 1);
    layout->addWidget(m_add, 4, 1);
    layout->addWidget(m_remove, 5, 1);
    layout->addWidget(new QLabel("Selected Groups (ordered)", this), 2, 2);
    layout->addWidget(m_selected, 3, 2, 4, 1);
    auto* moves = new QHBoxLayout;
    moves->addWidget(m_up);
    moves->addWidget(m_down);
    layout->addLayout(moves, 7, 2);
    layout->addWidget(buttons, 8, 0, 1, 3);

    connect(m_add, &QPushButton::clicked, this, &CHierarchyPropDlg::OnAdd);
    // A double click makes the item current, so the handler finds it without being passed it.
    connect(m_available, &QListWidget::itemDoubleClicked, this, [this] { OnAdd(); });
    connect(m_remove, &QPushButton::clicked, this, &CHierarchyPropDlg::OnRemove);
    connect(m_selected, &QListWidget::itemDoubleClicked, this, [this] { OnRemove(); });
    connect(m_up, &QPushButton::clicked, this, &CHierarchyPropDlg::OnMoveUp);
    connect(m_down, &QPushButton::clicked, this, &CHierarchyPropDlg::OnMoveDown);
    connect(buttons, &QDialogButtonBox::accepted, this, &CHierarchyPropDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CHierarchyPropDlg::reject);

    // The available list is filled for a new hierarchy too; the selected one stays empty until a
    // group is added.
    FillAvailable(-1);
    if (!m_entry.IsNew()) {
        m_name->setText(ToQString(m_hierarchy.GetName()));
        FillSelected(-1);
    }
    resize(520, 340);
}

// Looks for a virtual group's name first, then a built-in one. An id that is neither still gets an
// entry, with an empty text.
void CHierarchyPropDlg::AddEntry(QListWidget& list, long id)
{
    CGroupInfoCollection& info = m_doc.GetGroupInfoCollection();
    const bool isVirtual = info.IsVirtualGroup(id);
    const std::string text = isVirtual                                   ? info.GetVirtualGroupName(id)
                             : CGroupInfoCollection::IsBuiltInGroupId(id) ? CGroupInfoCollection::GetBuiltInGroupName(id)
                                                                          : std::string();
    QListWidgetItem* item = AddListEntry(list, text, id);
    // Virtual groups and built-in groups look apart.
    item->setIcon(QApplication::style()->standardIcon(isVirtual ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
}

// Offers the virtual and built-in groups that are not yet levels, so a group shows in one list at
// a time. With groups 3 and 7 and a hierarchy holding 7, only 3 is listed. Pass -1 to select
// nothing.
void CHierarchyPropDlg::FillAvailable(long select)
{
    m_available->clear();
    std::vector<long> ids = m_doc.GetGroupInfoCollection().GetVirtualGroupIds();
    for (long id : CGroupInfoCollection::GetBuiltInGroupIds()) ids.push_back(id);
    for (long id : ids) {
        if (!m_hierarchy.ContainsGroup(id)) AddEntry(*m_available, id);
    }
    // Searches by id once all entries are in, because each insertion into a sorted list can shift
    // the rows.
    for (int i = 0; i < m_available->count(); ++i) {
        if (ItemId(m_available->item(i)) == select) {
            m_available->setCurrentRow(i);
            m_available->scrollToItem(m_available->item(i));
        }
    }
}

void CHierarchyPropDlg::FillSelected(long select)
{
    m_selected->clear();
    for (long id : m_hierarchy.GetGroupIds()) AddEntry(*m_selected, id);
    for (int i = 0; i < m_selected->count(); ++i) {
        if (ItemId(m_selected->item(i)) == select) {
            m_selected->setCurrentRow(i);
            m_selected->scrollToItem(m_selected->item(i));
        }
    }
}

// An item can be current without being selected, so both are checked. The id is read before the
// refill, which deletes the item.
void CHierarchyPropDlg::OnAdd()
{
    QListWidgetItem* item = m_available->currentItem();
    if (!item || !item->isSelected()) return;
    const long id = ItemId(item);
    m_hierarchy.AddGroup(id);
    FillAvailable(-1);
    FillSelected(id);
}

void CHierarchyPropDlg::OnRemove()
{
    QListWidgetItem* item = m_selected->currentItem();
    if (!item || !item->isSelected()) return;
    const long id = ItemId(item);
    m_hierarchy.RemoveGroup(id);
    // The removed group is selected in the available list, so a single click on "-->" puts it
    // back, as the last level.
    FillAvailable(id);
    FillSelected(-1);
}

void CHierarchyPropDlg::OnMoveUp()
{
    QListWidgetItem* item = m_selected->currentItem();
    if (!item || !item->isSelected()) return;
    const long id = ItemId(item);
    // The list is rebuilt only when the move took place; reselecting by id lets repeated clicks
    // carry the same group further.
    if (m_hierarchy.MoveGroupUp(id)) FillSelected(id);
}

void CHierarchyPropDlg::OnMoveDown()
{
    QListWidgetItem* item = m_selected->currentItem();
    if (!item || !item->isSelected()) return;
    const long id = ItemId(item);
    if (m_hierarchy.MoveGroupDown(id)) FillSelected(id);
}

// Leaves the dialog open on return: the save runs on a worker, and the dialog closes only once the
// server has taken it. An empty name stops here with the hierarchy untouched.
void CHierarchyPropDlg::accept()
{
    const std::string name = m_name->text().toStdString();
    if (!CheckName(name, m_prompter, this)) return;
    m_entry.Save(m_hierarchy, name, "hierarchy", m_prompter, m_work, *this);
}
