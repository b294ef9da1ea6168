#pragma once

#include <string>
#include <vector>

#include <QStringList>

class CPrompter;
class CTableEditCtrl;
class CUnitAbstractionInfo;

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
