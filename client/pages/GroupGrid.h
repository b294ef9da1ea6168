#pragma once

#include <map>
#include <string>
#include <vector>

#include <QStringList>

#include "client/controls/TableEditCtrl.h"
#include "client/session/AbstractionInfoCollection.h"

class CPrompter;
class CUnitAbstractionInfo;
class QWidget;

// One column of a grid in a group dialog.
struct SGridColumn {
    QString title;
    // Pixels; 0 takes a share of the grid's width.
    int width = 0;
    bool readOnly = false;
    bool selectable = true;
    // A choice list makes the cell a pick from it.
    bool hasChoices = false;
    QStringList choices;

    // An editable text column sharing the grid's width.
    static SGridColumn Text(const QString& title) { return {title, 0, false, true, false, {}}; }
    // A pick from `choices`, sharing the grid's width.
    static SGridColumn Choice(const QString& title, const QStringList& choices)
    {
        return {title, 0, false, true, true, choices};
    }
    // The row's number: read-only, passed over by the selection.
    static SGridColumn Number(const QString& title, int width) { return {title, width, true, false, false, {}}; }
};

// A grid of a group dialog, sized to hold `width` by `height` pixels:
// modified cells in red, read-only ones grey, no index column.
CTableEditCtrl* MakeGroupGrid(CPrompter& prompter, QWidget* parent, int width, int height);

// Puts the columns in (all left-aligned, texts) and the grid lines on. The
// widths the operator left in the last grid of `kind` are kept for the
// program run; the first grid of a kind shares its width less `reserved`
// among the columns without a width of their own.
void SetUpGroupGrid(CTableEditCtrl& grid, const std::string& kind, int reserved,
                    const std::vector<SGridColumn>& columns);
// Remembers the grid's widths for the next grid of `kind`.
void KeepGroupGridWidths(const CTableEditCtrl& grid, const std::string& kind);

// The grid of a table dialog: one row per port, columns that are
// enumerations (their choices the member's labels) or numbers, and a
// read-back that takes only the cells the operator changed, so that an
// untouched value, one without a label included, goes back as it came.
class CGroupGrid : public CTableEditCtrl {
    Q_OBJECT
public:
    using Entries = CUnitAbstractionInfo::EnumEntries;

    // `kind` names the dialog kind whose column widths are remembered for
    // the program run; empty keeps none.
    CGroupGrid(CPrompter& prompter, const std::string& kind, QWidget* parent);
    ~CGroupGrid() override;

    // Tracks modified cells, red text, grey read-only cells.
    void Prepare(bool gridLines);
    // A read-only text column (the port number).
    int AddTextColumn(const QString& title, int width);
    // Choices in the entries' order, or sorted.
    int AddEnumColumn(const QString& title, const Entries& entries, int width, bool sorted = false);
    int AddNumberColumn(const QString& title, int width);
    // After the columns: the widths the operator left in the last dialog
    // of the kind; false when there are none.
    bool RestoreWidths();

    // The label a value shows; the description's text for a value without
    // one.
    QString Label(int column, long value) const;
    // Into `value` only when the operator changed the cell and its text is
    // one of the column's labels (or a number, for a number column).
    template <class T>
    void ReadEnum(int row, int column, T& value) const
    {
        long v = 0;
        if (ReadEnumValue(row, column, v)) {
            value = static_cast<T>(v);
        }
    }
    void ReadNumber(int row, int column, double& value) const;

    static const Entries& YesNo();

private:
    bool ReadEnumValue(int row, int column, long& value) const;

    std::string m_kind;
    std::map<int, Entries> m_entries;
};

// The labels of an enumerated member, in the description's order.
CGroupGrid::Entries EnumEntriesOf(const CUnitAbstractionInfo& info, const std::string& member);
// The value of an enumeration label; false when no entry has it.
bool EnumValueOf(const CGroupGrid::Entries& entries, const std::string& label, long& value);

// The grid section of a table dialog: set up like every configuration grid,
// columns sized once per dialog kind, and only the cells the operator
// changed read back, so a value the grid cannot show (an enumeration value
// without a label) goes back to the unit as it came.

// Modified cells tracked and drawn red, the small context menu.
void SetUpGroupGrid(CTableEditCtrl& grid, bool gridLines);

// The labels of an enumerated member in the description's order; empty when
// the member is missing or no enumeration.
QStringList EnumChoices(const CUnitAbstractionInfo& info, const std::string& member);

// Widths left by the last dialog of `kind` with as many columns; otherwise
// percentages of the grid's width, a negative one taking what is left.
void SizeGroupColumns(CTableEditCtrl& grid, const std::string& kind, const std::vector<int>& percents);

// Read-back of one cell into a member, only when the operator changed it;
// true when the member was changed. An enumeration text that is no label
// leaves the value as it was.
bool ReadTextCell(const CTableEditCtrl& grid, int row, int column, std::string& value);
bool ReadEnumCell(const CTableEditCtrl& grid, int row, int column, const CUnitAbstractionInfo& info,
                  const std::string& member, long& value);
bool ReadChoiceCell(const CTableEditCtrl& grid, int row, int column, const QStringList& texts, long& index);

// Every cell valid for its column's type, and the changed cells of numeric
// columns within [min, max]; on the first failure, the message, the cell
// opened, and false.
struct SGridRange {
    int column;
    long min;
    long max;
};
bool CheckGridRanges(CTableEditCtrl& grid, CPrompter& prompter, const std::vector<SGridRange>& ranges);
