/*
 * Builds the editable grids of the group dialogs and reads the operator's changes back out of
 * them. A grid is set up first, then gets its columns, and only then its widths, because
 * remembered widths apply to columns that already exist. Text and enumeration cells pass through
 * the modified check on the way back, so an untouched value keeps what the caller had.
 * Enumerations are shown as labels and turned back into values by matching the label's text,
 * whether the entries are held by CGroupGrid or fetched from a description by the free functions.
 */
#include "client/pages/GroupGrid.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QPalette>

#include "client/controls/TableEditCtrl.h"
#include "client/model/ValueCodes.h"
#include "client/session/AbstractionInfoCollection.h"
#include "common/qt/Prompter.h"

CTableEditCtrl* MakeGroupGrid(CPrompter& prompter, QWidget* parent, int width, int height)
{
    auto* grid = new CTableEditCtrl(prompter, parent);
    grid->setMinimumSize(width, height);
    grid->Setup(true, false, QColor(255, 0, 0), QApplication::palette().color(QPalette::Button));
    grid->SetIndexColumn(false);
    return grid;
}

void SetUpGroupGrid(CTableEditCtrl& grid, const std::string& kind, int reserved,
                    const std::vector<SGridColumn>& columns)
{
    // Before it is shown the grid has no laid-out width: its planned one
    // stands in.
    const int client =
        grid.isVisible() ? grid.viewport()->width() : grid.minimumWidth() - 2 * grid.frameWidth();
    // Columns with width 0 split what is left after `reserved` and 4 more pixels. With 400 pixels,
    // 20 reserved and two such columns, each gets (400 - 20 - 4) / 2 = 188. The count is tested
    // before dividing, as a grid whose columns all have their own width has none to share.
    int sharing = 0;
    for (const SGridColumn& column : columns) {
        sharing += column.width == 0 ? 1 : 0;
    }
    const int share = sharing > 0 ? (client - reserved - 4) / sharing : 0;
    for (const SGridColumn& column : columns) {
        grid.InsertColumn(column.title, column.hasChoices ? &column.choices : nullptr,
                          column.width > 0 ? column.width : share, column.readOnly, ECellType::typeText,
                          Qt::AlignLeft, column.selectable);
    }
    // Comes after the inserts and may replace the widths just given, so the shares only matter
    // when nothing is remembered for the kind.
    grid.RestoreColumnWidths(kind);
    grid.SetGridLines(true);
}

void KeepGroupGridWidths(const CTableEditCtrl& grid, const std::string& kind)
{
    grid.SaveColumnWidths(kind);
}

CGroupGrid::CGroupGrid(CPrompter& prompter, const std::string& kind, QWidget* parent)
    : CTableEditCtrl(prompter, parent), m_kind(kind)
{
}

CGroupGrid::~CGroupGrid()
{
    // A grid destroyed before it got columns has no widths worth remembering, so it saves none for
    // its kind.
    if (!m_kind.empty() && Model().GetDataColumnCount() > 0) {
        SaveColumnWidths(m_kind);
    }
}

void CGroupGrid::Prepare(bool gridLines)
{
    SetUpGroupGrid(*this, gridLines);
}

int CGroupGrid::AddTextColumn(const QString& title, int width)
{
    return InsertColumn(title, nullptr, width, true, ECellType::typeText, Qt::AlignLeft, false);
}

int CGroupGrid::AddEnumColumn(const QString& title, const Entries& entries, int width, bool sorted)
{
    // Sorting affects only the order of the drop-down. The stored entries keep their own order,
    // which does no harm because reading back searches by label and not by position.
    QStringList choices;
    for (const auto& entry : entries) {
        choices << QString::fromStdString(entry.second);
    }
    if (sorted) {
        choices.sort();
    }
    const int column = InsertColumn(title, &choices, width, false, ECellType::typeText);
    // Keyed by the index the insert returned; Label() and ReadEnumValue() treat a column missing
    // here as no enumeration.
    m_entries[column] = entries;
    return column;
}

int CGroupGrid::AddNumberColumn(const QString& title, int width)
{
    return InsertColumn(title, nullptr, width, false, ECellType::typeNumber);
}

bool CGroupGrid::RestoreWidths()
{
    return !m_kind.empty() && RestoreColumnWidths(m_kind);
}

QString CGroupGrid::Label(int column, long value) const
{
    const auto found = m_entries.find(column);
    if (found == m_entries.end()) {
        return QString();
    }
    if (found->second.empty()) {
        return "Not an enumeration";
    }
    // An empty label counts as no label, so such a value is shown by UnknownValueText() too.
    const std::string label = FindEnumLabel(found->second, value);
    return QString::fromStdString(label.empty() ? UnknownValueText(value) : label);
}

bool CGroupGrid::ReadEnumValue(int row, int column, long& value) const
{
    const auto found = m_entries.find(column);
    // This check is what lets a value without a label survive: its cell shows a substitute text,
    // which is not matched against the labels unless the operator changed the cell.
    if (found == m_entries.end() || !Model().IsCellModified(row, column)) {
        return false;
    }
    return EnumValueOf(found->second, Model().GetCellText(row, column).toStdString(), value);
}

void CGroupGrid::ReadNumber(int row, int column, double& value) const
{
    // Parsed into a local first, so a modified cell that holds no number leaves `value` alone.
    double v = 0;
    if (Model().IsCellModified(row, column) && Model().GetCellNumber(row, column, v)) {
        value = v;
    }
}

const CGroupGrid::Entries& CGroupGrid::YesNo()
{
    static const Entries entries = {{1, "Yes"}, {0, "No"}};
    return entries;
}

CGroupGrid::Entries EnumEntriesOf(const CUnitAbstractionInfo& info, const std::string& member)
{
    CGroupGrid::Entries entries;
    info.GetEnumEntries(member, entries);
    return entries;
}

bool EnumValueOf(const CGroupGrid::Entries& entries, const std::string& label, long& value)
{
    // The first entry with the label wins when two share it, and `value` is untouched when none
    // matches. With the entries of YesNo(), "Yes" gives 1 and "Maybe" gives false.
    for (const auto& entry : entries) {
        if (entry.second == label) {
            value = entry.first;
            return true;
        }
    }
    return false;
}

void SetUpGroupGrid(CTableEditCtrl& grid, bool gridLines)
{
    grid.Setup(true, false, QColor(255, 0, 0), Qt::white);
    grid.SetGridLines(gridLines);
    grid.setSelectionBehavior(QAbstractItemView::SelectItems);
}

QStringList EnumChoices(const CUnitAbstractionInfo& info, const std::string& member)
{
    QStringList labels;
    for (const auto& e : EnumEntriesOf(info, member)) {
        labels << QString::fromStdString(e.second);
    }
    return labels;
}

void SizeGroupColumns(CTableEditCtrl& grid, const std::string& kind, const std::vector<int>& percents)
{
    if (grid.RestoreColumnWidths(kind)) {
        return;
    }
    // Before the dialog is first shown its layout has not sized the grid.
    if (QWidget* window = grid.window(); window != &grid && !window->isVisible()) {
        window->adjustSize();
    }
    const int width = grid.viewport()->width();
    int used = 0;
    // Two passes, since the remainder is known only once all percentages are placed. With a width
    // of 333 and {33, 33, -1}, the first two get 109 each and the last gets 115, including the
    // pixels lost to rounding down. Each negative entry takes the whole remainder, so a list
    // should hold at most one.
    for (size_t c = 0; c < percents.size(); ++c) {
        if (percents[c] >= 0) {
            grid.setColumnWidth(static_cast<int>(c), width * percents[c] / 100);
            used += width * percents[c] / 100;
        }
    }
    for (size_t c = 0; c < percents.size(); ++c) {
        if (percents[c] < 0) {
            grid.setColumnWidth(static_cast<int>(c), std::max(0, width - used));
        }
    }
}

bool ReadTextCell(const CTableEditCtrl& grid, int row, int column, std::string& value)
{
    // A negative column reads as unchanged, so a caller may pass one for a column its grid does
    // not have.
    if (column < 0 || !grid.Model().IsCellModified(row, column)) {
        return false;
    }
    value = grid.Model().GetCellText(row, column).toStdString();
    return true;
}

bool ReadEnumCell(const CTableEditCtrl& grid, int row, int column, const CUnitAbstractionInfo& info,
                  const std::string& member, long& value)
{
    std::string text;
    if (!ReadTextCell(grid, row, column, text)) {
        return false;
    }
    return EnumValueOf(EnumEntriesOf(info, member), text, value);
}

bool ReadChoiceCell(const CTableEditCtrl& grid, int row, int column, const QStringList& texts, long& index)
{
    std::string text;
    if (!ReadTextCell(grid, row, column, text)) {
        return false;
    }
    // The result is the text's position in `texts`, not an enumeration value: "On" in {"Off",
    // "On"} gives 1.
    const int found = texts.indexOf(QString::fromStdString(text));
    if (found < 0) {
        return false;
    }
    index = found;
    return true;
}

bool CheckGridRanges(CTableEditCtrl& grid, CPrompter& prompter, const std::vector<SGridRange>& ranges)
{
    if (!grid.ValidateAllCells()) {
        return false;
    }
    // Only changed cells are held to the ranges, so an out-of-range number that was there from the
    // start does not block the operator.
    for (const auto& [row, column] : grid.Model().GetModifiedCells()) {
        for (const SGridRange& r : ranges) {
            if (r.column != column) {
                continue;
            }
            long value = 0;
            unsigned long positive = 0;
            // The unsigned reading is tried first, then the signed one; a cell that is neither is
            // passed over.
            if (grid.Model().GetCellPositiveInteger(row, column, positive)) {
                value = static_cast<long>(positive);
            } else if (!grid.Model().GetCellInteger(row, column, value)) {
                continue;
            }
            // Both bounds are allowed: for 1 to 10, 10 passes and 11 is refused.
            if (value < r.min || value > r.max) {
                // Selected before the message so the operator sees which cell is meant, and opened
                // for editing only after it.
                grid.SelectCell(row, column, false);
                prompter.MessageBox(
                    &grid, QString("Please enter an integer between %1 and %2.").arg(r.min).arg(r.max),
                    QApplication::applicationName(), CPrompter::kWarning, CPrompter::kOk);
                grid.BeginEdit(row, column);
                return false;
            }
        }
    }
    return true;
}
