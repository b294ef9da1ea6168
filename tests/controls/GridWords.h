// What a grid and the line edits of a window show of their texts, read from
// what they draw: the texts that are cut (drawn past the edge of their
// header section, cell or field) or shown other than as their own words
// (dots in place of a part, a word broken at a line end).
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include "client/controls/TableEditCtrl.h"
#include "tests/fleetview/RecordingDevice.h"

namespace gridwords {

inline QStringList Words(const std::vector<std::string>& lines)
{
    QStringList all;
    for (const std::string& line : lines) {
        all += QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
    }
    return all;
}

// The runs drawn inside `box` (by their middle), as lines top to bottom,
// and whether one of them reaches past the box.
struct SDrawn {
    std::vector<std::string> lines;
    bool outside = false;
};

inline SDrawn DrawnIn(const CRecordingDevice& device, const QRectF& box)
{
    // A run may end up to a pixel past its box when rounding its advance.
    constexpr double kSlack = 1.0;
    std::map<double, std::map<double, std::string>> byLine;
    SDrawn drawn;
    for (const CRecordingDevice::Text& t : device.Texts()) {
        const double middle = t.x + t.width / 2;
        if (middle < box.left() || middle >= box.right() || t.y < box.top() || t.y > box.bottom() + t.descent) {
            continue;
        }
        byLine[t.y][t.x] += t.text;
        drawn.outside = drawn.outside || t.x < box.left() - kSlack || t.x + t.width > box.right() + kSlack ||
                        t.y - t.ascent < box.top() - kSlack || t.y + t.descent > box.bottom() + kSlack;
    }
    for (const auto& line : byLine) {
        std::string text;
        for (const auto& run : line.second) {
            text += run.second;
        }
        drawn.lines.push_back(text);
    }
    return drawn;
}

inline std::string Shown(const std::vector<std::string>& lines)
{
    std::string shown;
    for (const std::string& line : lines) {
        shown += "[" + line + "]";
    }
    return shown;
}

// The header titles and cell texts of `grid` that are not shown whole. The
// grid is drawn tall enough for all its rows and wide enough for all its
// columns, then put back: each text is judged by its own section or cell,
// not by where the grid's window happens to end.
inline std::vector<std::string> BrokenGridTexts(CTableEditCtrl& grid)
{
    std::vector<std::string> broken;
    const QSize size = grid.size();
    const CTableEditModel& model = grid.Model();
    QHeaderView& header = *grid.horizontalHeader();
    const int frame = 2 * grid.frameWidth();
    const int rows = model.rowCount();
    grid.resize(std::max(size.width(), header.length() + grid.verticalHeader()->width() + frame + 40),
                std::max(size.height(), header.height() + (rows + 1) * std::max(1, grid.rowHeight(0)) + frame + 40));

    CRecordingDevice headerDrawing(header.width(), header.height());
    header.render(&headerDrawing);
    for (int c = 0; c < model.columnCount(); ++c) {
        const QString title = model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (grid.isColumnHidden(c) || title.isEmpty()) {
            continue;
        }
        const QRectF box(header.sectionViewportPosition(c), 0, header.sectionSize(c), header.height());
        const SDrawn drawn = DrawnIn(headerDrawing, box);
        if (drawn.outside || Words(drawn.lines) != Words({title.toStdString()})) {
            broken.push_back("title " + title.toStdString() + " drawn as " + Shown(drawn.lines) +
                             (drawn.outside ? " past its section" : ""));
        }
    }

    QWidget& viewport = *grid.viewport();
    CRecordingDevice cellDrawing(viewport.width(), viewport.height());
    viewport.render(&cellDrawing);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < model.columnCount(); ++c) {
            const QModelIndex cell = model.index(r, c);
            const QString text = cell.data(Qt::DisplayRole).toString();
            if (grid.isColumnHidden(c) || text.trimmed().isEmpty()) {
                continue;
            }
            const SDrawn drawn = DrawnIn(cellDrawing, grid.visualRect(cell));
            if (drawn.outside || Words(drawn.lines) != Words({text.toStdString()})) {
                broken.push_back("cell " + std::to_string(r) + "," + std::to_string(c) + " " + text.toStdString() +
                                 " drawn as " + Shown(drawn.lines) + (drawn.outside ? " past its cell" : ""));
            }
        }
    }
    grid.resize(size);
    return broken;
}

// The shown line edits of `window` whose text (shown as typed) does not fit
// their field.
inline std::vector<std::string> CutLineEdits(QWidget& window)
{
    std::vector<std::string> cut;
    const auto inGrid = [](const QWidget* w) {
        for (; w != nullptr; w = w->parentWidget()) {
            if (qobject_cast<const CTableEditCtrl*>(w) != nullptr) {
                return true;
            }
        }
        return false;
    };
    for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        // A cell's editor belongs to the grid's checks.
        if (!edit->isVisible() || edit->echoMode() != QLineEdit::Normal || edit->text().isEmpty() || inGrid(edit)) {
            continue;
        }
        // The field as the style lays it out, less the edit's own margin.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        QRect field = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        field = field.marginsRemoved(margins).adjusted(2, 0, -2, 0);
        edit->setCursorPosition(0);
        CRecordingDevice drawing(edit->width(), edit->height());
        edit->render(&drawing);
        const SDrawn drawn = DrawnIn(drawing, QRectF(field.left(), 0, field.width(), edit->height()));
        if (drawn.outside || Words(drawn.lines) != Words({edit->text().toStdString()})) {
            cut.push_back(edit->objectName().toStdString() + " " + edit->text().toStdString() + " drawn as " +
                          Shown(drawn.lines));
        }
    }
    return cut;
}

} // namespace gridwords
