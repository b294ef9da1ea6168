// The unit list of the right-hand pane: its rows made in slices for a large
// folder, and sorted by a clicked column.
#include "client/shell/fleetview/RightViews.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <numeric>

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

#include "client/session/FleetwardenClientDoc.h"
#include "client/model/IdlText.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FillSlices.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitListFill.h"
#include "client/shell/fleetview/UnitTemplate.h"

CUnitListView::CUnitListView(QWidget* parent) : CReservedTopListView(parent, 0)
{
    BuildColumns();
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) { OnRowActivated(row); });
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(true);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CUnitListView::OnHeaderClicked);
    m_empty = new QLabel(m_list->viewport());
    m_empty->setObjectName("emptyState");
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->hide();
}
CUnitListView::~CUnitListView()
{
    // Not through DropFill: the window around (the progress bar's) may be
    // gone already.
    delete m_fill.data();
}

QString CUnitListView::GetEmptyText() const
{
    return m_list->topLevelItemCount() == 0 ? QString("No units yet") : QString();
}

// The label is in no layout, so its place is set here each time; that is why resizeEvent calls
// this too.
void CUnitListView::ShowEmptyState()
{
    const QString text = GetEmptyText();
    m_empty->setText(text);
    m_empty->setGeometry(m_list->viewport()->rect());
    m_empty->setVisible(!text.isEmpty());
}

void CUnitListView::resizeEvent(QResizeEvent* event)
{
    CReservedTopListView::resizeEvent(event);
    ShowEmptyState();
}

// Drops the rows, sets the headers by m_showingUnits and returns the sort to the first column,
// ascending. Fill calls it only when the kind of rows changes, so a chosen sort lasts from one
// folder to the next of the same kind.
void CUnitListView::BuildColumns()
{
    static const char* const kUnitColumns[] = {"MAC Address", "Friendly name", "sysName", "IP Address",
                                               "Type",        "Location",      "Description", "Online"};
    static const char* const kFolderColumns[] = {"Folder", "Online", "Offline"};
    QStringList labels;
    if (m_showingUnits) {
        for (const char* c : kUnitColumns) {
            labels << c;
        }
    } else {
        for (const char* c : kFolderColumns) {
            labels << c;
        }
    }
    // Emptied before the list, since it points at rows that clear() deletes.
    m_unitRows.clear();
    m_list->clear();
    m_list->setColumnCount(labels.size());
    m_list->setHeaderLabels(labels);
    for (int i = 0; i < labels.size(); ++i) {
        m_list->setColumnWidth(i, m_showingUnits && i == 0 ? 115 : 100);
    }
    // Other columns: rows in their first column's order.
    m_sortColumn = 0;
    m_ascending = true;
    ShowSortIndicator();
}

void CUnitListView::ShowSortIndicator()
{
    m_list->header()->setSortIndicator(m_sortColumn, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Folder rows go in at once; unit rows are left to a CUnitListFill, which may still be running
// when this returns.
void CUnitListView::Fill(CTreeItemTemplate* folder, bool showUnits)
{
    // Makes SortRows throw away an order worked out for the rows that go now.
    ++m_fillGeneration;
    DropFill();
    // The same folder filled again (a fleet Refresh rebuilds the tree): its
    // selected row is selected again once the rows are in, or once a later
    // fill brings it (a unit placed when its record is read again).
    std::vector<std::string> path;
    if (folder->GetView() != nullptr && folder->GetTreeItem() != nullptr) {
        path = folder->GetView()->KeyPath(folder->GetTreeItem());
    }
    // Compared by key path, since a rebuilt tree has new items for the same folder. With the same
    // folder and no row selected, an earlier m_keptRow is left waiting for the fill that brings
    // it.
    if (path != m_folderPath || showUnits != m_showingUnits) {
        m_keptRow.clear();
    } else if (QTreeWidgetItem* current = m_list->currentItem(); current != nullptr && current->isSelected()) {
        m_keptRow = current->text(0);
    }
    m_folderPath = std::move(path);
    SetTitle(QString::fromStdString(folder->GetLabel()));
    m_unitRows.clear();
    m_list->clear();
    if (showUnits != m_showingUnits) {
        m_showingUnits = showUnits;
        BuildColumns();
    }
    update();
    if (showUnits) {
        auto* fill = new CUnitListFill(*this, *folder);
        // Set before Start: a small folder is finished inside Start, and DropFill at its end works
        // through m_fill.
        m_fill = fill;
        fill->Start();
        return;
    }
    AddFolderRows(folder);
    SizeColumns();
    ShowEmptyState();
    RowsPutIn();
    // AddFolderRows leaves the rows in the folders' own order, which stands for the first column
    // ascending; another sort is applied on top.
    if (m_sortColumn != 0 || !m_ascending) {
        SortRows(m_sortColumn, m_ascending);
    }
    update();
}

// Selects the kept row again if it is there. If not, m_keptRow stays set, so a later fill of the
// same folder can still find it.
void CUnitListView::RowsPutIn()
{
    if (m_keptRow.isEmpty()) {
        return;
    }
    const QList<QTreeWidgetItem*> found = m_list->findItems(m_keptRow, Qt::MatchExactly, 0);
    if (!found.isEmpty()) {
        m_keptRow.clear();
        m_list->setCurrentItem(found.front());
        m_list->scrollToItem(found.front());
    }
}

bool CUnitListView::IsFilling() const
{
    return m_fill != nullptr;
}

// Does nothing without a fill, so it may be called twice.
void CUnitListView::DropFill()
{
    if (m_fill) {
        m_fill->EndProgress();
        m_fill->Drop();
        m_fill = nullptr;
    }
}

// Fits each column to its contents, but not below the width BuildColumns gave it: contents of 80
// pixels still give 100, or 115 for the MAC address.
void CUnitListView::SizeColumns()
{
    for (int i = 0; i < m_list->columnCount(); ++i) {
        const int floor = m_showingUnits && i == 0 ? 115 : 100;
        m_list->resizeColumnToContents(i);
        if (m_list->columnWidth(i) < floor) {
            m_list->setColumnWidth(i, floor);
        }
    }
}

void CUnitListView::OnHeaderClicked(int column)
{
    if (IsFilling()) {
        // The rows come in the order the indicator showed before the click
        // (the window is held meanwhile: only a direct call gets here).
        ShowSortIndicator();
        return;
    }
    // The header flipped its indicator the same way at the click.
    m_ascending = column == m_sortColumn ? !m_ascending : true;
    // Changed only now, because the line above compares the click with the old column. Coming from
    // column 0, clicking column 3 twice gives ascending, then descending; column 1 after that
    // starts ascending.
    m_sortColumn = column;
    SortRows(column, m_ascending);
}

// Column 3 of the unit columns is the IP address. Folder names count as addresses only when the
// folders' own comparison is CompareSubnets; AddFolderRows sets m_folderCompare, so it has to run
// before folder rows are sorted here.
bool CUnitListView::SortsAsAddresses(int column) const
{
    if (m_showingUnits) {
        return column == 3;
    }
    return column == 0 && m_folderCompare == &CStaticGroupFolderTemplate::CompareSubnets;
}

// Works only on the texts passed in, so it can run on a worker. Entry i of the result is the index
// of the text that belongs in place i. Descending turns the comparison round rather than the
// result, so equal texts keep their order: b, a, b descending gives 0, 2, 1.
std::vector<int> CUnitListView::OrderOf(const std::vector<std::string>& texts, bool addresses, bool ascending)
{
    if (addresses) {
        std::vector<CSubnetSortKey> keys;
        keys.reserve(texts.size());
        for (const std::string& text : texts) {
            keys.emplace_back(text);
        }
        // The leading :: is needed, as the member of the same name hides the template.
        return ::OrderOf(keys, [ascending](const CSubnetSortKey& a, const CSubnetSortKey& b) {
            const int order = a.Compare(b);
            return ascending ? order < 0 : order > 0;
        });
    }
    // Byte order of the texts, as the other lists of the application sort.
    return ::OrderOf(texts, [ascending](const std::string& a, const std::string& b) {
        const int order = a.compare(b);
        return ascending ? order < 0 : order > 0;
    });
}

// Reads the texts into plain strings, works out an order of indexes from them, and lets putIn move
// the rows. A short list does it all in this call; a longer one is sorted on a worker and putIn
// gets the order afterwards. Nothing happens while a fill runs, since that orders its rows itself.
void CUnitListView::SortRows(int column, bool ascending)
{
    const int count = m_list->topLevelItemCount();
    if (column < 0 || column >= m_list->columnCount() || count < 2 || IsFilling()) {
        return;
    }
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        keys.push_back(m_list->topLevelItem(i)->text(column).toStdString());
    }
    const unsigned generation = m_fillGeneration;
    const bool addresses = SortsAsAddresses(column);
    const auto putIn = [this, generation](const std::vector<int>& order) {
        // Refilled meanwhile: the order is of rows that went.
        if (generation != m_fillGeneration || static_cast<int>(order.size()) != m_list->topLevelItemCount()) {
            return;
        }
        // Noted before the rows are taken out, which loses the selection and the current row. The
        // rows are moved and not deleted, so these pointers remain good.
        QTreeWidgetItem* current = m_list->currentItem();
        const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
        const QList<QTreeWidgetItem*> rows = m_list->invisibleRootItem()->takeChildren();
        QList<QTreeWidgetItem*> sorted;
        sorted.reserve(rows.size());
        for (int i : order) {
            sorted.push_back(rows[i]);
        }
        m_list->addTopLevelItems(sorted);
        for (QTreeWidgetItem* row : selected) {
            row->setSelected(true);
        }
        if (current != nullptr) {
            // NoUpdate moves the current row without changing the selection just restored.
            m_list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
        }
    };
    if (count <= fwfill::SliceUnits()) {
        // A list of one slice sorts at once; the window is not held for it.
        putIn(OrderOf(keys, addresses, ascending));
        return;
    }
    fwwait::Step(
        m_tree->Work(), fwwait::SWait{this, this, QStringLiteral("Sorting the unit list\u2026"), {}},
        [keys = std::move(keys), addresses, ascending] { return OrderOf(keys, addresses, ascending); }, putIn);
}

void CUnitListView::FillUnitRow(CUnitListRow* row)
{
    auto* unit = static_cast<CUnitTemplate*>(row->Object());
    if (unit == nullptr) {
        return;
    }
    CUnitCollection& collection = unit->GetDocument()->GetUnitCollection();
    // No longer listed: the row keeps what it shows until the list goes.
    if (!collection.IsUnitPresent(unit->GetUnitId().m_unitNumber, false) && !row->text(0).isEmpty()) {
        // A new row, its first text still empty, is filled even for a unit no longer listed.
        return;
    }
    // What is held; the rest is read on a worker and the row filled again.
    const CUnitInfo record = collection.GetHeldUnitInfo(unit->GetUnitId().m_unitNumber);
    VxCore::ProductInfo product;
    std::string type;
    if (collection.GetHeldProductInfo(unit->GetUnitId(), product)) {
        type = IdlText(product.strProductName);
    } else if (m_tree != nullptr) {
        // The type stays blank for now; UpdateUnit can fill the row again once the record has
        // come.
        m_tree->WantUnitRecord(unit->GetUnitId().m_unitNumber);
    }
    row->setText(0, QString::fromStdString(unit->GetUnitId().GetMacAddress()));
    row->setIcon(0, TreeImages()[unit->GetImage()]);
    // In the order of the unit columns after the MAC address: text c goes to column c + 1.
    const std::string texts[] = {record.GetFriendlyName(), record.GetSysName(), record.GetIpAddress(), type,
                                 record.GetSysLocation(),  record.GetSysDescr(), record.GetOnlineText()};
    for (int c = 0; c < 7; ++c) {
        row->setText(c + 1, QString::fromStdString(texts[c]));
    }
    row->setToolTip(0, record.IsOnline() ? "Online" : "Offline");
}

void CUnitListView::FillFolderCounts(CUnitListRow* row)
{
    int online = 0;
    int offline = 0;
    CTreeItemTemplate* folder = row->Object();
    if (folder == nullptr) {
        return;
    }
    folder->CountUnits(online, offline);
    row->setText(1, QString::asprintf("%d unit(s)", online));
    row->setText(2, QString::asprintf("%d unit(s)", offline));
}

void CUnitListView::UpdateUnit(int unitNumber)
{
    if (!m_showingUnits) {
        // Folder rows count their units' states.
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            if (auto* row = dynamic_cast<CUnitListRow*>(m_list->topLevelItem(i))) {
                FillFolderCounts(row);
            }
        }
        return;
    }
    // The map has the row from the moment the fill makes it, so a unit can be updated before its
    // row is in the list.
    if (CUnitListRow* row = m_unitRows.value(unitNumber, nullptr)) {
        const QString before = row->text(m_sortColumn);
        FillUnitRow(row);
        // A text the rows are ordered by came or changed (the records read
        // again after a fleet Refresh, a poll): the order follows.
        if (row->text(m_sortColumn) != before && m_sortColumn != 0) {
            ResortSoon();
        }
    }
}

// Several calls before the event loop runs again lead to one sort, by the column chosen at that
// time. The flag is cleared before the sort, so a later change can ask for a new one.
void CUnitListView::ResortSoon()
{
    if (m_resortPending) {
        return;
    }
    m_resortPending = true;
    // Once for a batch of records.
    QTimer::singleShot(0, this, [this] {
        m_resortPending = false;
        SortRows(m_sortColumn, m_ascending);
    });
}

void CUnitListView::AddFolderRows(CTreeItemTemplate* folder)
{
    const std::vector<QIcon>& images = TreeImages();
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < folder->ChildCount(); ++i) {
        CTreeItemTemplate* child = folder->ChildAt(i);
        auto* row = new CUnitListRow(child, child->LifeHandle());
        row->setText(0, QString::fromStdString(child->GetLabel()));
        const int image = child->GetImage();
        if (image >= 0 && image < static_cast<int>(images.size())) {
            row->setIcon(0, images[image]);
        }
        FillFolderCounts(row);
        rows.push_back(row);
    }
    m_list->addTopLevelItems(rows);
    // The first child's comparison stands for all the children; without children it is null.
    CTreeItemTemplate* first = folder->GetFirstChild();
    m_folderCompare = first != nullptr ? first->GetSortCallback() : nullptr;
    // Set only for this sort. The comparison gets the item pointers untested, which holds here
    // because the rows were just made from existing items.
    CUnitListRow::s_compare = m_folderCompare;
    m_list->sortItems(0, Qt::AscendingOrder);
    CUnitListRow::s_compare = nullptr;
}

void CUnitListView::OnRowActivated(QTreeWidgetItem* row)
{
    auto* listRow = dynamic_cast<CUnitListRow*>(row);
    CTreeItemTemplate* object = listRow != nullptr ? listRow->Object() : nullptr;
    if (object == nullptr || m_tree == nullptr || object->GetTreeItem() == nullptr) {
        return;
    }
    QTreeWidgetItem* item = object->GetTreeItem();
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
}

// The row's object is null once its item has gone, so a row left over from a removed unit deletes
// nothing.
void CUnitListView::OnDeleteCommand()
{
    auto* row = dynamic_cast<CUnitListRow*>(m_list->currentItem());
    if (row != nullptr && m_tree != nullptr && row->Object() != nullptr) {
        row->Object()->OnCommand(kCmdDelete);
    }
}

void CUnitListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The title band stands for the folder: its menu, but nothing that
    // deletes, since a selected row would make the target unclear.
    if (event->button() == Qt::RightButton && m_tree != nullptr) {
        if (CTreeItemTemplate* selected = m_tree->GetSelectedTemplate()) {
            // False leaves Delete out of the menu. The call returns once the menu is up, so the
            // base handler below runs without waiting for a choice.
            selected->TrackContextMenu(m_tree, event->globalPosition().toPoint(), false);
        }
    }
    CReservedTopListView::mouseReleaseEvent(event);
}
