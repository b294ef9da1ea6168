#pragma once

#include <string>
#include <vector>

#include <QStringList>

class CPrompter;
class CTableEditCtrl;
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
