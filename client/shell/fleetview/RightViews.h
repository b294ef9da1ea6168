#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QHash>
#include <QWidget>

#include "client/session/UnitInfo.h"
#include "client/shell/fleetview/PageDrawing.h"

class CFleetwardenClientDoc;
class CLeftView;
class CTreeItemTemplate;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class CUnitListRow;

// Right-hand view indexes.
enum ERightView { kViewBlank = 0, kViewUnitList = 1, kViewUnit = 2 };

// The right pane of a connection window: every view made once, one shown.
class CRightViewContainer : public QWidget {
    Q_OBJECT
public:
    using ViewFactory = std::function<QWidget*(QWidget* parent)>;

    // Registers the blank view, the unit list and the unit overview.
    explicit CRightViewContainer(QWidget* parent);

    // Appends a view's factory; -1 once the views are made.
    int AddViewClass(ViewFactory factory);
    // Makes the views (first use does it too); false when none is registered.
    bool Create();
    QWidget* ShowView(int index);
    QWidget* GetCurrentView() const;
    int GetCurrentIndex() const { return m_current; }
    void SetTreeView(CLeftView* tree) { m_tree = tree; }
    CLeftView* GetTreeView() const { return m_tree; }
    // A unit's record changed: the view showing it follows.
    void OnUnitChanged(int unitNumber);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CLeftView* m_tree = nullptr;
    std::vector<ViewFactory> m_factories;
    std::vector<QWidget*> m_views;
    bool m_created = false;
    int m_current = -1;
};

// A list under a band with a centred title.
class CReservedTopListView : public QWidget {
    Q_OBJECT
public:
    CReservedTopListView(QWidget* parent, int extraBandHeight);
    QTreeWidget* GetList() const { return m_list; }
    int GetBandHeight() const { return m_bandHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    virtual QString GetTitle() const = 0;

    QTreeWidget* m_list;
    QFont m_titleFont;
    int m_bandHeight;
};

// The units or the sub-folders of the folder selected in the tree.
class CUnitListView : public CReservedTopListView {
    Q_OBJECT
public:
    explicit CUnitListView(QWidget* parent);

    void Fill(CTreeItemTemplate* folder, bool showUnits);
    bool IsShowingUnits() const { return m_showingUnits; }
    void SetTitle(const QString& title) { m_title = title; }
    // The tree's view, for double clicks and the context menu.
    void SetTreeView(CLeftView* tree) { m_tree = tree; }
    // Delete (the key) on the selected row.
    void OnDeleteCommand();
    // The row of the unit (or the folder counts) shows its current record.
    void UpdateUnit(int unitNumber);
    // The text shown over an empty list; empty while it has rows.
    QString GetEmptyText() const;

protected:
    QString GetTitle() const override { return m_title; }
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildColumns();
    // False when the fill was given up: a newer fill started while events
    // were served, or the folder went.
    bool AddUnitRows(CTreeItemTemplate* folder);
    void AddFolderRows(CTreeItemTemplate* folder);
    void FillUnitRow(CUnitListRow* row);
    void FillFolderCounts(CUnitListRow* row);
    void OnRowActivated(QTreeWidgetItem* row);
    void ShowEmptyState();

    CLeftView* m_tree = nullptr;
    QString m_title;
    bool m_showingUnits = false;
    QHash<int, CUnitListRow*> m_unitRows;
    QLabel* m_empty = nullptr;
    unsigned m_fillGeneration = 0;
};

// The overview page of one unit.
class CUnitView : public CPageView {
    Q_OBJECT
public:
    explicit CUnitView(QWidget* parent);

    void SetUnit(CFleetwardenClientDoc& doc, const CUnitId& unit);
    void OnDraw(QPainter& painter, const QRect& client) override;
    void SetTreeView(CLeftView* tree) { m_tree = tree; }
    // Reads the unit's record again when it is the one shown.
    void UpdateUnit(int unitNumber);

    const std::string& GetUpTimeText() const { return m_upTime; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CLeftView* m_tree = nullptr;
    CFleetwardenClientDoc* m_doc = nullptr;
    CUnitId m_unitId;
    CUnitInfo m_record;
    std::string m_typeText;
    std::string m_upTime;
    bool m_excludeConfigState = false;
    bool m_excludeHardwareVersion = false;
    bool m_excludeSystemInformation = false;
};

// "12:03:45:10.00" as "12 day(s), 3 hour(s), 45 minute(s)"; other texts
// as they are.
std::string FormatUpTime(const std::string& sysUpTime);
