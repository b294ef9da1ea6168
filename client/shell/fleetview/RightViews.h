#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "client/session/UnitInfo.h"
#include "client/shell/fleetview/PageDrawing.h"

class CFleetwardenClientDoc;
class CLeftView;
class CTreeItemTemplate;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class CUnitListFill;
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

// The units or the sub-folders of the folder selected in the tree. The
// rows of a large folder are made in slices from the event loop (see
// FillSlices.h); a click on a column's header sorts the rows by its texts,
// the same column again the other way, as the application's other lists do;
// addresses by their numbers. The order holds across fills with the same
// columns, and the same folder filled again (a fleet Refresh) keeps its
// selected row.
class CUnitListView : public CReservedTopListView {
    Q_OBJECT
public:
    explicit CUnitListView(QWidget* parent);
    ~CUnitListView() override;

    // Shows the folder's rows: at once for a folder that fits in one slice,
    // else once the fill the event loop goes on with has made them.
    void Fill(CTreeItemTemplate* folder, bool showUnits);
    // The rows are being made.
    bool IsFilling() const;
    // Sorts the rows by a column's texts (byte order; addresses by their
    // numbers), on a worker for a large list, the window held meanwhile.
    void SortRows(int column, bool ascending);
    int GetSortColumn() const { return m_sortColumn; }
    bool IsAscending() const { return m_ascending; }
    // The order of a column's texts (indexes, stable); on a worker.
    static std::vector<int> OrderOf(const std::vector<std::string>& texts, bool addresses, bool ascending);
    // A click on a column's header.
    void OnHeaderClicked(int column);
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
    friend class CUnitListFill;
    void BuildColumns();
    void AddFolderRows(CTreeItemTemplate* folder);
    void FillUnitRow(CUnitListRow* row);
    void FillFolderCounts(CUnitListRow* row);
    void OnRowActivated(QTreeWidgetItem* row);
    void ShowEmptyState();
    // The starting widths are a floor: a MAC or a type name is never cut.
    void SizeColumns();
    // The fill under way, if any, goes; its rows with it.
    void DropFill();
    // Whether the column's texts are addresses (compared by their numbers).
    bool SortsAsAddresses(int column) const;
    void ShowSortIndicator();
    // Sorts the rows again from the event loop, once for what came meanwhile.
    void ResortSoon();
    // The rows are in: the row selected before the same folder was filled
    // again is selected again.
    void RowsPutIn();

    CLeftView* m_tree = nullptr;
    QString m_title;
    bool m_showingUnits = false;
    QHash<int, CUnitListRow*> m_unitRows;
    QLabel* m_empty = nullptr;
    unsigned m_fillGeneration = 0;
    QPointer<CUnitListFill> m_fill;
    int m_sortColumn = 0;
    bool m_ascending = true;
    // The folder rows' own order (subnets by number), null: by their texts
    // (a CTreeItemTemplate::SortCompare).
    int (*m_folderCompare)(CTreeItemTemplate* first, CTreeItemTemplate* second) = nullptr;
    // The folder listed (its key path in the tree) and the first text of
    // the row selected in it, to select again once it is filled again.
    std::vector<std::string> m_folderPath;
    QString m_keptRow;
    bool m_resortPending = false;
};

// The overview page of one unit: what the document holds of it (record,
// product, the type's descriptions), drawn at once; what it does not hold
// yet is read on a worker while the page says "Reading…", and the window
// takes input meanwhile.
class CUnitView : public CPageView {
    Q_OBJECT
public:
    explicit CUnitView(QWidget* parent);

    void SetUnit(CFleetwardenClientDoc& doc, const CUnitId& unit);
    void OnDraw(QPainter& painter, const QRect& client) override;
    void SetTreeView(CLeftView* tree) { m_tree = tree; }
    // Shows the unit's record again when it is the one shown.
    void UpdateUnit(int unitNumber);
    // A read of what the document did not hold is under way.
    bool IsReading() const { return m_readState == kReading; }

    const std::string& GetUpTimeText() const { return m_upTime; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // What the page shows of the unit.
    struct SShown;
    void Take(const SShown& shown);
    // Reads on a worker what the document lacks of the unit shown.
    void ReadMissing();

    CLeftView* m_tree = nullptr;
    CFleetwardenClientDoc* m_doc = nullptr;
    CUnitId m_unitId;
    CUnitInfo m_record;
    std::string m_typeText;
    std::string m_upTime;
    bool m_excludeConfigState = false;
    bool m_excludeHardwareVersion = false;
    bool m_excludeSystemInformation = false;
    enum EReadState { kShown, kReading, kFailed };
    EReadState m_readState = kShown;
    std::string m_readFailure;
    // The read whose answer the page would keep; another unit shown moves it on.
    std::uint64_t m_readTicket = 0;
};

// "12:03:45:10.00" as "12 day(s), 3 hour(s), 45 minute(s)"; other texts
// as they are.
std::string FormatUpTime(const std::string& sysUpTime);
