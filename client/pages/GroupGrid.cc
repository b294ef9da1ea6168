#include "client/pages/GroupGrid.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>

#include "client/controls/TableEditCtrl.h"
#include "client/session/AbstractionInfoCollection.h"
#include "common/qt/Prompter.h"

void SetUpGroupGrid(CTableEditCtrl& grid, bool gridLines)
{
    grid.Setup(true, false, QColor(255, 0, 0), Qt::white);
    grid.SetGridLines(gridLines);
    grid.setSelectionBehavior(QAbstractItemView::SelectItems);
}

QStringList EnumChoices(const CUnitAbstractionInfo& info, const std::string& member)
{
    QStringList labels;
    CUnitAbstractionInfo::EnumEntries entries;
    if (info.GetEnumEntries(member, entries)) {
        for (const auto& e : entries) {
            labels << QString::fromStdString(e.second);
        }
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
    CUnitAbstractionInfo::EnumEntries entries;
    if (!info.GetEnumEntries(member, entries)) {
        return false;
    }
    for (const auto& e : entries) {
        if (e.second == text) {
            value = e.first;
            return true;
        }
    }
    return false;
}

bool ReadChoiceCell(const CTableEditCtrl& grid, int row, int column, const QStringList& texts, long& index)
{
    std::string text;
    if (!ReadTextCell(grid, row, column, text)) {
        return false;
    }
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
    for (const auto& [row, column] : grid.Model().GetModifiedCells()) {
        for (const SGridRange& r : ranges) {
            if (r.column != column) {
                continue;
            }
            long value = 0;
            unsigned long positive = 0;
            if (grid.Model().GetCellPositiveInteger(row, column, positive)) {
                value = static_cast<long>(positive);
            } else if (!grid.Model().GetCellInteger(row, column, value)) {
                continue;
            }
            if (value < r.min || value > r.max) {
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
