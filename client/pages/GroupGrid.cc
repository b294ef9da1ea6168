#include "client/pages/GroupGrid.h"

#include <QApplication>
#include <QPalette>

#include "client/controls/TableEditCtrl.h"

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
    grid.RestoreColumnWidths(kind);
    grid.SetGridLines(true);
}

void KeepGroupGridWidths(const CTableEditCtrl& grid, const std::string& kind)
{
    grid.SaveColumnWidths(kind);
}
