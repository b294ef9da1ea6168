/*
 * Shows the wrapper tree as Qt items and passes the selected node on to the data view, the detail
 * view and the browser frame. LoadTree takes a wrapper tree from the builder and makes one item
 * per wrapper, each holding a plain pointer to it, while m_root owns the wrappers. A selection
 * change first shows the node and then may start an automatic GET. Searches walk the items in
 * pre-order and end by selecting the hit, which sets off the same chain. The frame has to be set
 * before LoadTree, or the wrappers get no SNMP helper.
 */
#include "client/snmptools/mib/MibTreeView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <functional>

#include "client/snmptools/mib/LogView.h"
#include "client/snmptools/mib/MibBrowser.h"
#include "client/snmptools/mib/MibDataView.h"
#include "client/snmptools/mib/MibDetailView.h"
#include "client/snmptools/mib/MibNodeWrapper.h"
#include "client/snmptools/mib/MibTreeBuilder.h"
#include "client/snmptools/mib/SnmpHelper.h"

namespace {

constexpr int kWrapperRole = Qt::UserRole + 1;

} // namespace

CMibTreeView::CMibTreeView(QWidget* parent) : QTreeWidget(parent)
{
    header()->hide();
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(17, 16));
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CMibTreeView::OnSelChanged);
    ClearTree();
}

CMibTreeView::~CMibTreeView()
{
    // Removing items can change the selection, and OnSelChanged must not run while the view is
    // being torn down.
    const QSignalBlocker block(this);
    clear();
}

// The pictures stand in the order of CMibNodeWrapper::EImage, so a new image value needs an entry
// at the same place and a higher limit in the range test. An index outside 0 to 9 gets the picture
// of kImageOther.
QIcon CMibTreeView::Image(int index)
{
    // One colour and letter per kind of node.
    static const struct {
        QColor colour;
        const char* letter;
    } pictures[] = {
        {QColor(128, 64, 0), "M"}, {QColor(160, 160, 160), ""}, {QColor(0, 128, 0), "S"}, {QColor(0, 0, 160), "T"},
        {QColor(0, 128, 160), "C"}, {QColor(96, 0, 160), "E"},  {QColor(200, 120, 0), "I"}, {QColor(160, 0, 96), "N"},
        {QColor(64, 64, 64), "O"},  {QColor(200, 0, 0), "!"},
    };
    QPixmap pixmap(17, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const auto& p = pictures[index >= 0 && index < 10 ? index : 1];
    painter.setBrush(p.colour);
    painter.setPen(p.colour.darker());
    painter.drawRoundedRect(1, 1, 14, 13, 3, 3);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(1, 1, 14, 13), Qt::AlignCenter, p.letter);
    return QIcon(pixmap);
}

// The placeholder item carries no data under this role, so the result for it is null, just as for
// a null item. Callers use this to tell it from real nodes.
CMibNodeWrapper* CMibTreeView::Wrapper(const QTreeWidgetItem* item)
{
    return item != nullptr ? static_cast<CMibNodeWrapper*>(item->data(0, kWrapperRole).value<void*>()) : nullptr;
}

void CMibTreeView::ClearTree()
{
    const QSignalBlocker block(this);
    // Items go before the wrappers, because they hold plain pointers to them.
    clear();
    m_root.reset();
    auto* none = new QTreeWidgetItem(this, QStringList("No MIB loaded"));
    none->setIcon(0, Image(CMibNodeWrapper::kImageOther));
    m_loaded = false;
}

void CMibTreeView::LoadTree()
{
    if (m_builder == nullptr) return;
    ClearTree();
    // ClearTree's own blocker ended with that call, so a second one is needed while the
    // placeholder is removed and the items are inserted.
    const QSignalBlocker block(this);
    clear();
    m_root = m_builder->CreateWrapperTree();
    if (m_root) InsertNode(*m_root, nullptr);
    m_loaded = true;
}

void CMibTreeView::InsertNode(CMibNodeWrapper& wrapper, QTreeWidgetItem* parent)
{
    // The builder makes wrappers without a helper; this is where they get the frame's.
    if (m_frame != nullptr) wrapper.SetSnmpHelper(&m_frame->GetSnmpHelper());
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(wrapper.GetLabel()));
    item->setIcon(0, Image(wrapper.GetImage()));
    // Stored as void*, so Wrapper must cast back to exactly this type. The item does not own the
    // wrapper.
    item->setData(0, kWrapperRole, QVariant::fromValue(static_cast<void*>(&wrapper)));
    for (const auto& child : wrapper.GetChildren()) InsertNode(*child, item);
}

CMibNodeWrapper* CMibTreeView::SelectedNode() const
{
    return Wrapper(currentItem());
}

QString CMibTreeView::GetSelectedLabel() const
{
    const QTreeWidgetItem* item = currentItem();
    return item != nullptr && Wrapper(item) != nullptr ? item->text(0) : QString();
}

void CMibTreeView::OnSelChanged()
{
    // ShowSelected comes first because AutomaticGet reads through the data view, which must
    // already show the new node. Without a frame it returns false and no GET is tried.
    if (ShowSelected()) AutomaticGet();
}

bool CMibTreeView::ShowSelected()
{
    QTreeWidgetItem* item = currentItem();
    if (item == nullptr) return false;
    scrollToItem(item);
    CMibNodeWrapper* node = Wrapper(item);
    if (node == nullptr) return false;
    if (m_dataView != nullptr) m_dataView->ShowNode(node);
    if (m_detailView != nullptr) m_detailView->ShowNode(node);
    if (m_frame == nullptr) return false;
    m_frame->SetConnectionState(node->IsGettable(), node->IsSettable());
    return true;
}

void CMibTreeView::AutomaticGet()
{
    CMibNodeWrapper* node = SelectedNode();
    // These tests come before the connection test, so the log gets its message only when a GET was
    // really due.
    if (node == nullptr || m_frame == nullptr || !m_frame->IsAutomaticGet() || !node->IsGettable()) return;
    if (m_frame->IsConnected()) {
        if (m_dataView != nullptr) m_dataView->GetValues();
    } else if (m_logView != nullptr) {
        m_logView->AppendMarkup("<r>Automatic GET cannot be performed.<n>\r\nReason: not connected\r\n");
    }
}

void CMibTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->pos());
    if (item == nullptr || m_frame == nullptr) return;
    // Done before the menu is made: a changed selection runs OnSelChanged at once, so the frame
    // already has the readable and settable state of the clicked node.
    setCurrentItem(item);
    QMenu* menu = m_frame->CreateContextMenu(this);
    // Shown and left: the frame's actions run from it, and it goes once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CMibTreeView::ExpandAll()
{
    QTreeWidgetItem* item = currentItem();
    if (item == nullptr) return;
    // Remembers the item at the top of the viewport, so the view can be scrolled back to it after
    // the expansion has shifted the rows.
    QTreeWidgetItem* top = itemAt(0, 0);
    setUpdatesEnabled(false);
    // A std::function, because the lambda has to call itself by name.
    std::function<void(QTreeWidgetItem*)> expand = [&](QTreeWidgetItem* i) {
        if (i->childCount() == 0) return;
        i->setExpanded(true);
        for (int c = 0; c < i->childCount(); ++c) expand(i->child(c));
    };
    expand(item);
    scrollToItem(top != nullptr ? top : item, QAbstractItemView::PositionAtTop);
    setUpdatesEnabled(true);
}

void CMibTreeView::CollapseAll()
{
    QTreeWidgetItem* item = currentItem();
    if (item == nullptr) return;
    std::function<void(QTreeWidgetItem*)> collapse = [&](QTreeWidgetItem* i) {
        // Children are collapsed before their parent, so opening the item again later shows its
        // whole subtree closed.
        for (int c = 0; c < i->childCount(); ++c) collapse(i->child(c));
        i->setExpanded(false);
    };
    collapse(item);
}

// Without partial the whole label must match: "ifIn" finds "ifInOctets" only with partial set.
bool CMibTreeView::MatchItem(const QTreeWidgetItem* item, const QString& text, bool partial, bool matchCase)
{
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString label = item->text(0);
    return (partial && label.contains(text, cs)) || label.compare(text, cs) == 0;
}

QTreeWidgetItem* CMibTreeView::GetNextItemPreOrder(QTreeWidgetItem* item)
{
    if (item->childCount() > 0) return item->child(0);
    // Climbs until the item or one of its ancestors has a next sibling. If A has children B and C
    // and is followed by D, then C leads up to A and on to D. Top-level items have no parent, so
    // their siblings come from the tree widget; after the last item the result is null.
    for (QTreeWidgetItem* i = item; i != nullptr; i = i->parent()) {
        QTreeWidgetItem* parent = i->parent();
        const int index = parent != nullptr ? parent->indexOfChild(i) : i->treeWidget()->indexOfTopLevelItem(i);
        const int count = parent != nullptr ? parent->childCount() : i->treeWidget()->topLevelItemCount();
        if (index + 1 < count) return parent != nullptr ? parent->child(index + 1) : i->treeWidget()->topLevelItem(index + 1);
    }
    return nullptr;
}

// Searches from the start item to the end of the tree and does not wrap round. skipStart makes a
// repeated search move on instead of finding the current item again.
QTreeWidgetItem* CMibTreeView::FindItem(const QString& text, QTreeWidgetItem* start, bool partial, bool matchCase,
                                        bool skipStart) const
{
    QTreeWidgetItem* item = start != nullptr ? start : topLevelItem(0);
    if (item != nullptr && skipStart) item = GetNextItemPreOrder(item);
    for (; item != nullptr; item = GetNextItemPreOrder(item)) {
        if (MatchItem(item, text, partial, matchCase)) return item;
    }
    return nullptr;
}

void CMibTreeView::ShowItem(QTreeWidgetItem* item)
{
    for (QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) p->setExpanded(true);
    item->setExpanded(true);
    scrollToItem(item);
    // Selecting comes last, since it can run OnSelChanged and with it an automatic GET; by then
    // the item is expanded and in view.
    setCurrentItem(item);
}

bool CMibTreeView::SelectNodeByLabel(const std::string& label)
{
    // Whole label, case-sensitive, from the top; of several nodes with the same label the first in
    // pre-order is taken.
    QTreeWidgetItem* item = FindItem(QString::fromStdString(label), nullptr, false, true, false);
    if (item == nullptr || Wrapper(item) == nullptr) return false;
    ShowItem(item);
    return true;
}

bool CMibTreeView::FindNode(const QString& text, bool partial, bool matchCase, bool skipStart, bool fromRoot)
{
    // With no current item the start is null as well, and FindItem then begins at the first
    // top-level item. skipStart applies there too, so that first item would be passed over.
    QTreeWidgetItem* start = fromRoot ? nullptr : currentItem();
    QTreeWidgetItem* item = FindItem(text, start, partial, matchCase, skipStart);
    if (item == nullptr) return false;
    ShowItem(item);
    return true;
}
