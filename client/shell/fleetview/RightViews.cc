#include "client/shell/fleetview/RightViews.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>

#include "client/session/FleetwardenClientDoc.h"
#include "client/session/IdlText.h"
#include "client/shell/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"

CRightViewContainer::CRightViewContainer(QWidget* parent) : QWidget(parent)
{
    AddViewClass([](QWidget* p) { return new QWidget(p); });
    AddViewClass([this](QWidget* p) {
        auto* view = new CUnitListView(p);
        view->SetTreeView(m_tree);
        return view;
    });
    AddViewClass([this](QWidget* p) {
        auto* view = new CUnitView(p);
        view->SetTreeView(m_tree);
        return view;
    });
}

int CRightViewContainer::AddViewClass(ViewFactory factory)
{
    if (m_created) {
        return -1;
    }
    m_factories.push_back(std::move(factory));
    return static_cast<int>(m_factories.size()) - 1;
}

bool CRightViewContainer::Create()
{
    if (m_created) {
        return true;
    }
    if (m_factories.empty()) {
        return false;
    }
    m_created = true;
    for (const ViewFactory& factory : m_factories) {
        QWidget* view = factory ? factory(this) : nullptr;
        if (view == nullptr) {
            break;
        }
        view->setGeometry(0, 0, 10, 10);
        view->hide();
        m_views.push_back(view);
    }
    return true;
}

QWidget* CRightViewContainer::ShowView(int index)
{
    Create();
    if (index == m_current && index >= 0) {
        return GetCurrentView();
    }
    if (index < 0 || index >= static_cast<int>(m_views.size())) {
        return nullptr;
    }
    QWidget* previous = GetCurrentView();
    m_current = index;
    QWidget* view = m_views[index];
    view->setGeometry(rect());
    view->raise();
    view->show();
    if (previous != nullptr) {
        previous->hide();
    }
    return view;
}

void CRightViewContainer::OnUnitChanged(int unitNumber)
{
    QWidget* view = GetCurrentView();
    if (auto* list = dynamic_cast<CUnitListView*>(view)) {
        list->UpdateUnit(unitNumber);
    } else if (auto* unit = dynamic_cast<CUnitView*>(view)) {
        unit->UpdateUnit(unitNumber);
    }
}

QWidget* CRightViewContainer::GetCurrentView() const
{
    return m_current >= 0 && m_current < static_cast<int>(m_views.size()) ? m_views[m_current] : nullptr;
}

void CRightViewContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (QWidget* view = GetCurrentView(); view != nullptr && !isMinimized()) {
        view->setGeometry(rect());
    }
}

CReservedTopListView::CReservedTopListView(QWidget* parent, int extraBandHeight)
    : QWidget(parent), m_list(new QTreeWidget(this)), m_bandHeight(48 + extraBandHeight)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    m_titleFont = PageTitleFont();
    m_list->setObjectName("list");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setIconSize(QSize(24, 16));
    m_list->setUniformRowHeights(true);
    m_list->header()->setSectionsMovable(true);
    m_list->setGeometry(0, m_bandHeight, 10, 10);
}

void CReservedTopListView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_titleFont);
    painter.drawText(QRect(0, 0, width(), m_bandHeight), Qt::AlignCenter, GetTitle());
}

void CReservedTopListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_list->setGeometry(0, m_bandHeight, width(), std::max(0, height() - m_bandHeight));
}

// Rows sort by their item object's comparison where it has one. A row
// outlives its item when the unit is removed or the tree rebuilt while the
// list stays: the row then has no object.
class CUnitListRow : public QTreeWidgetItem {
public:
    CUnitListRow(CTreeItemTemplate* object, std::weak_ptr<const void> alive)
        : m_object(object), m_alive(std::move(alive))
    {
    }
    CTreeItemTemplate* Object() const { return m_alive.expired() ? nullptr : m_object; }
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const auto* row = dynamic_cast<const CUnitListRow*>(&other);
        if (s_compare != nullptr && row != nullptr) {
            return s_compare(m_object, row->m_object) < 0;
        }
        return text(0) < other.text(0);
    }
    static CTreeItemTemplate::SortCompare s_compare;

private:
    CTreeItemTemplate* m_object;
    std::weak_ptr<const void> m_alive;
};

CTreeItemTemplate::SortCompare CUnitListRow::s_compare = nullptr;

CUnitListView::CUnitListView(QWidget* parent) : CReservedTopListView(parent, 0)
{
    BuildColumns();
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) { OnRowActivated(row); });
    m_empty = new QLabel(m_list->viewport());
    m_empty->setObjectName("emptyState");
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->hide();
}

QString CUnitListView::GetEmptyText() const
{
    return m_list->topLevelItemCount() == 0 ? QString("No units yet") : QString();
}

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
    m_unitRows.clear();
    m_list->clear();
    m_list->setColumnCount(labels.size());
    m_list->setHeaderLabels(labels);
    for (int i = 0; i < labels.size(); ++i) {
        m_list->setColumnWidth(i, m_showingUnits && i == 0 ? 115 : 100);
    }
}

void CUnitListView::Fill(CTreeItemTemplate* folder, bool showUnits)
{
    ++m_fillGeneration;
    SetTitle(QString::fromStdString(folder->GetLabel()));
    m_unitRows.clear();
    m_list->clear();
    if (showUnits != m_showingUnits) {
        m_showingUnits = showUnits;
        BuildColumns();
    }
    update();
    if (showUnits) {
        if (!AddUnitRows(folder)) {
            return;
        }
    } else {
        AddFolderRows(folder);
    }
    // The starting widths are a floor: a MAC or a type name is never cut.
    for (int i = 0; i < m_list->columnCount(); ++i) {
        const int floor = m_showingUnits && i == 0 ? 115 : 100;
        m_list->resizeColumnToContents(i);
        if (m_list->columnWidth(i) < floor) {
            m_list->setColumnWidth(i, floor);
        }
    }
    ShowEmptyState();
    update();
}

bool CUnitListView::AddUnitRows(CTreeItemTemplate* folder)
{
    std::vector<CTreeItemTemplate*> units;
    folder->CollectUnitItems(units);
    CLeftView* tree = folder->GetView();
    IFleetViewHost* host = tree != nullptr ? &tree->GetHost() : nullptr;
    if (host != nullptr) {
        host->ProgressStart(static_cast<int>(units.size()));
    }
    // The progress bar ends also when a CORBA failure leaves the loop.
    struct ProgressEnd {
        IFleetViewHost* host;
        ~ProgressEnd()
        {
            if (host != nullptr) {
                host->ProgressEnd();
            }
        }
    } end{host};
    // Events served below may refill this list (a unit notification) or
    // delete the folder and its units: only handles are trusted after them.
    const unsigned generation = m_fillGeneration;
    const std::weak_ptr<const void> folderAlive = folder->LifeHandle();
    folder = nullptr;
    std::vector<std::weak_ptr<const void>> alive;
    alive.reserve(units.size());
    for (CTreeItemTemplate* item : units) {
        alive.push_back(item->LifeHandle());
    }
    QList<QTreeWidgetItem*> rows;
    const auto givenUp = [&] {
        if (generation == m_fillGeneration && !folderAlive.expired()) {
            return false;
        }
        // A newer fill has cleared the index already; otherwise it holds
        // only the rows about to be deleted.
        if (generation == m_fillGeneration) {
            m_unitRows.clear();
        }
        qDeleteAll(rows);
        return true;
    };
    // In the order the list's sort gives (by MAC address), sorted here on
    // keys taken once: the view's own sort unpacks two texts per comparison.
    std::vector<std::pair<QString, QTreeWidgetItem*>> keyed;
    keyed.reserve(units.size());
    QElapsedTimer clock;
    clock.start();
    const bool serve = host == nullptr || !host->IsUnitLoopRunning();
    // What ran before this list (the tree's own fill) ends its slice here.
    if (serve) {
        ServeEventsEvery(clock, 0);
    }
    for (size_t i = 0; i < units.size(); ++i) {
        if (serve) {
            ServeEventsEvery(clock);
            if (givenUp()) {
                return false;
            }
        }
        if (!alive[i].expired()) {
            auto* row = new CUnitListRow(units[i], std::move(alive[i]));
            FillUnitRow(row);
            m_unitRows.insert(static_cast<CUnitTemplate*>(units[i])->GetUnitId().m_unitNumber, row);
            rows.push_back(row);
            keyed.emplace_back(row->text(0), row);
        }
        if (host != nullptr) {
            host->ProgressStep();
        }
    }
    const auto sort = [&keyed] {
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    if (serve) {
        RunLocalStepOffGuiThread("Sorting the unit list\u2026", sort);
    } else {
        sort();
    }
    for (int i = 0; i < rows.size(); ++i) {
        rows[i] = keyed[static_cast<size_t>(i)].second;
    }
    // The sort, the insertion and the column sizing after it each take tens
    // of milliseconds for a large fleet: events are served between them.
    if (serve) {
        ServeEventsEvery(clock, 0);
        if (givenUp()) {
            return false;
        }
        // Units removed since their rows were made leave the list.
        for (auto it = m_unitRows.begin(); it != m_unitRows.end();) {
            it = it.value()->Object() == nullptr ? m_unitRows.erase(it) : std::next(it);
        }
        const auto gone = [](QTreeWidgetItem* row) {
            if (static_cast<CUnitListRow*>(row)->Object() != nullptr) {
                return false;
            }
            delete row;
            return true;
        };
        rows.erase(std::remove_if(rows.begin(), rows.end(), gone), rows.end());
    }
    m_list->addTopLevelItems(rows);
    rows.clear();
    if (serve) {
        ServeEventsEvery(clock, 0);
    }
    return generation == m_fillGeneration;
}

void CUnitListView::FillUnitRow(CUnitListRow* row)
{
    auto* unit = static_cast<CUnitTemplate*>(row->Object());
    if (unit == nullptr) {
        return;
    }
    CUnitCollection& collection = unit->GetDocument()->GetUnitCollection();
    const CUnitInfo record = collection.GetUnitInfo(unit->GetUnitId().m_unitNumber, false, false);
    VxCore::ProductInfo product;
    std::string type;
    if (collection.GetUnitProductInfo(unit->GetUnitId(), product)) {
        type = IdlText(product.strProductName);
    }
    row->setText(0, QString::fromStdString(unit->GetUnitId().GetMacAddress()));
    row->setIcon(0, TreeImages()[unit->GetImage()]);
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
    if (CUnitListRow* row = m_unitRows.value(unitNumber, nullptr)) {
        FillUnitRow(row);
    }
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
    CTreeItemTemplate* first = folder->GetFirstChild();
    CUnitListRow::s_compare = first != nullptr ? first->GetSortCallback() : nullptr;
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
            selected->TrackContextMenu(m_tree, event->globalPosition().toPoint(), false);
        }
    }
    CReservedTopListView::mouseReleaseEvent(event);
}

std::string FormatUpTime(const std::string& sysUpTime)
{
    if (std::count(sysUpTime.begin(), sysUpTime.end(), ':') < 3) {
        return sysUpTime;
    }
    int days = 0;
    int hours = 0;
    int minutes = 0;
    std::sscanf(sysUpTime.c_str(), "%d:%d:%d", &days, &hours, &minutes);
    char text[96];
    std::snprintf(text, sizeof text, "%d day(s), %d hour(s), %d minute(s)", days, hours, minutes);
    return text;
}

CUnitView::CUnitView(QWidget* parent) : CPageView(parent)
{
    SetInitialPageScrollSizes(*this);
}

void CUnitView::UpdateUnit(int unitNumber)
{
    if (m_doc != nullptr && unitNumber == m_unitId.m_unitNumber) {
        SetUnit(*m_doc, m_unitId);
    }
}

void CUnitView::SetUnit(CFleetwardenClientDoc& doc, const CUnitId& unit)
{
    m_doc = &doc;
    m_unitId = unit;
    // No event loop, no input served: only a record the fleet read left unread is asked, of the server.
    m_record = doc.GetUnitCollection().GetUnitInfo(unit.m_unitNumber, false, false);
    CAbstractionInfoCollection& info = doc.GetAbstractionInfoCollection();
    m_excludeConfigState = info.IsAbstractionSupported(unit.m_unitType, "ExcludeConfigurationStateInOverview");
    m_excludeHardwareVersion = info.IsAbstractionSupported(unit.m_unitType, "ExcludeHardwareVersionInOverview");
    m_excludeSystemInformation = info.IsAbstractionSupported(unit.m_unitType, "ExcludeSystemInformation");
    VxCore::ProductInfo product;
    m_typeText.clear();
    if (doc.GetUnitCollection().GetUnitProductInfo(unit, product)) {
        m_typeText = IdlText(product.strProductName);
    }
    m_upTime = FormatUpTime(m_record.GetSysUpTime());
    viewport()->update();
}

void CUnitView::OnDraw(QPainter& painter, const QRect& client)
{
    const int width = 50;
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, "Overview", row, width);
    const auto line = [&](const char* label, const std::string& value) {
        DrawTableRow(painter, label, row, value.c_str(), 20);
    };
    DrawTextLine(painter, "Description", 0, row);
    line("MAC Address", m_unitId.GetMacAddress());
    line("Friendly name", m_record.GetFriendlyName());
    if (!m_excludeSystemInformation) {
        line("SNMP sysName", m_record.GetSysName());
    }
    line("Type", m_typeText);
    line("Software version", m_record.GetSoftwareVersion());
    if (!m_excludeHardwareVersion) {
        line("Hardware version", m_record.GetHardwareVersion());
    }
    if (!m_excludeSystemInformation) {
        line("SNMP sysLocation", m_record.GetSysLocation());
    }
    line("SNMP sysDescription", m_record.GetSysDescr());
    line("SNMP sysUpTime", m_upTime);
    DrawTextLine(painter, "IP Configuration", 0, row);
    line("Local IP Address", m_record.GetIpAddress());
    DrawTextLine(painter, "Status", 0, row);
    line("Online", m_record.GetOnlineText());
    if (!m_excludeConfigState) {
        line("Configuration State", m_record.GetConfigurationStateText());
    }
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}

void CUnitView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_tree != nullptr) {
        if (CTreeItemTemplate* selected = m_tree->GetSelectedTemplate()) {
            selected->TrackContextMenu(m_tree, event->globalPosition().toPoint());
        }
    }
    CPageView::mouseReleaseEvent(event);
}
