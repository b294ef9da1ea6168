/*
 * Draws a page of a title, headings and table rows by running the same OnDraw twice. In the first
 * pass g_layout points at a CPageLayout that is still measuring, so the drawing functions record
 * tabs and text widths instead of painting; Solve turns these into tab positions and a page width,
 * which the second pass reads back. One row rectangle carries the vertical position:
 * DrawPageHeader sets it, DrawTextLine and DrawTableRow move it down, and SetPageScrollSizes takes
 * the page's size from it. DrawPageHeader has to come first in OnDraw, since it sets the font used
 * for measuring.
 */
#include "client/shell/fleetview/PageDrawing.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>

namespace {

const int kRowHeight = 24;

struct PageStyle {
    QColor headingBack;
    QColor headingText;
    QColor rowBack;
    QColor rowText;
    QColor window;
    QFont title;
    QFont text;
};

// Read once: later palette changes do not reach the pages. The family is
// the system's own, which every install has; the layout follows its widths.
const PageStyle& Style()
{
    static const PageStyle style = [] {
        const QPalette palette = QApplication::palette();
        PageStyle s;
        s.headingBack = palette.color(QPalette::Active, QPalette::Highlight);
        s.headingText = palette.color(QPalette::Active, QPalette::HighlightedText);
        s.rowBack = palette.color(QPalette::Button);
        s.rowText = palette.color(QPalette::ButtonText);
        s.window = palette.color(QPalette::Base);
        s.text = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        s.text.setPixelSize(16);
        s.text.setBold(false);
        s.title = s.text;
        s.title.setBold(true);
        s.title.setPixelSize(24);
        return s;
    }();
    return style;
}

// The widths a page's texts need, gathered by a pass that draws nothing,
// and the tab positions that give them.
class CPageLayout {
public:
    bool Measuring() const { return m_measuring; }

    void SetNominalWidth(int width) { m_nominal = std::max(m_nominal, width); }
    void NeedRowWidth(int width) { m_least = std::max(m_least, width); }
    void AddTabs(const int* tabs, int count)
    {
        for (int i = 0; i < count && tabs[i] != -1; ++i) {
            m_tabs.insert(tabs[i]);
        }
    }
    // Keeps the widest word and the longest line of each span of tabs, over all rows. A cell that
    // runs to the right edge keeps only its word width, so it widens the page for a long word but
    // not for a long line.
    void AddCell(const QFontMetrics& metrics, const QString& text, int from, int to)
    {
        int word = 0;
        int line = 0;
        for (const QString& paragraph : text.split('\n')) {
            line = std::max(line, metrics.horizontalAdvance(paragraph));
            word = std::max(word, WidestWordWidth(metrics, paragraph));
        }
        if (to == -1) {
            int& need = m_toRight[from];
            need = std::max(need, word);
        } else if (to > from) {
            Need& need = m_inner[{from, to}];
            need.word = std::max(need.word, word);
            need.line = std::max(need.line, line);
        }
    }

    // Columns at least as wide as their widest word; then, column by
    // column, as wide as their longest line while the page fits `available`
    // (the window's width).
    void Solve(int available)
    {
        m_measuring = false;
        std::map<std::pair<int, int>, int> chosen;
        for (const auto& [cell, need] : m_inner) {
            chosen[cell] = need.word;
        }
        // A page its words already widen may as well use that width.
        available = std::max({available, m_nominal, Place(chosen)});
        // Spans come in order of their left tab, so columns on the left have first claim on the
        // spare width. One whose longest line does not fit goes back to its word width, and a
        // later one may still fit.
        for (const auto& [cell, need] : m_inner) {
            const int narrow = chosen[cell];
            chosen[cell] = need.line;
            if (Place(chosen) > available) {
                chosen[cell] = narrow;
            }
        }
        // The last trial may have been refused, so the tabs are placed once more for the widths
        // kept.
        m_width = Place(chosen);
    }

    int Width() const { return m_width; }
    // Pixels from the row's left edge to the tab.
    int Position(int tab) const
    {
        // A tab that no row named keeps its nominal distance from the nearest named tab on its
        // left: with tab 12 placed at 170, tab 15 is at 150 + 170 - 120 = 200.
        auto at = m_position.upper_bound(tab);
        if (at == m_position.begin()) {
            return 10 * tab;
        }
        --at;
        return 10 * tab + at->second - 10 * at->first;
    }

private:
    struct Need {
        int word = 0;
        int line = 0;
    };

    // Places the tabs for the chosen widths; returns the page width.
    int Place(const std::map<std::pair<int, int>, int>& chosen)
    {
        m_position.clear();
        int shift = 0;
        // Tabs go left to right, and a shift once gained carries on to those after it. With tab 1
        // at 10 and a cell from 1 to 12 that needs 150, tab 12 moves from 120 to 10 + 150 + 10 =
        // 170, and tab 20 follows from 200 to 250.
        for (const int tab : m_tabs) {
            int at = 10 * tab + shift;
            for (const auto& [cell, width] : chosen) {
                if (cell.second == tab) {
                    // The start tab is smaller than the end tab and so already placed; at() would
                    // throw if AddTabs had not taken it.
                    at = std::max(at, m_position.at(cell.first) + width + 10);
                }
            }
            m_position[tab] = at;
            shift = at - 10 * tab;
        }
        int width = std::max(m_nominal, m_least);
        if (!m_position.empty()) {
            width = std::max(width, m_position.rbegin()->second + 10);
        }
        for (const auto& [from, need] : m_toRight) {
            width = std::max(width, Position(from) + need + 10);
        }
        return width;
    }

    bool m_measuring = true;
    int m_nominal = 0;
    int m_least = 0;
    int m_width = 0;
    std::set<int> m_tabs = {1};
    std::map<std::pair<int, int>, Need> m_inner;
    std::map<int, int> m_toRight;
    std::map<int, int> m_position;
};

// The layout of the page DrawPage is drawing, if any.
CPageLayout* g_layout = nullptr;

bool Measuring()
{
    return g_layout != nullptr && g_layout->Measuring();
}

int TabPosition(int tab)
{
    return g_layout != nullptr ? g_layout->Position(tab) : 10 * tab;
}

CPageCellSink* Sink(QPainter& painter)
{
    // A cross cast: it finds a sink only when the device's class derives from CPageCellSink too,
    // and gives null for a plain widget.
    return dynamic_cast<CPageCellSink*>(painter.device());
}

// Draws `text` as one cell of its own row for a device that keeps cells.
void DrawSingleCell(QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    CPageCellSink* sink = Sink(painter);
    if (sink != nullptr) {
        sink->BeginPageRow();
        sink->BeginPageCell(text);
    }
    painter.drawText(rect, flags, text);
    if (sink != nullptr) {
        sink->EndPageCell();
    }
}

void DrawCell(QPainter& painter, QRect& row, const char* text, int from, int to)
{
    if (text == nullptr) {
        return;
    }
    const QString whole = QString::fromUtf8(text);
    const QFontMetrics metrics = painter.fontMetrics();
    if (Measuring()) {
        g_layout->AddCell(metrics, whole, from, to);
        return;
    }
    // The cell stops 10 pixels short of the next tab, the gap that Place adds: with tabs at 10 and
    // 170 it covers 10 to 160, counted from the row's left edge.
    const QRect cell(QPoint(row.left() + TabPosition(from), row.top()),
                     QPoint(to == -1 ? row.right() - 10 : row.left() + TabPosition(to) - 10, row.bottom()));
    const QStringList lines = WrapCellText(metrics, whole, cell.width());
    const int bottom = cell.top() + static_cast<int>(lines.size()) * metrics.height() - 1;
    if (bottom > cell.bottom()) {
        // The rows below keep to the 24-pixel grid, as the first line did.
        const int lowered = bottom + (bottom - cell.bottom()) % kRowHeight;
        painter.fillRect(QRect(QPoint(row.left(), row.bottom() + 1), QPoint(row.right(), lowered)), Style().rowBack);
        row.setBottom(lowered);
    }
    CPageCellSink* sink = Sink(painter);
    if (sink != nullptr) {
        sink->BeginPageCell(whole);
    }
    int top = cell.top();
    for (const QString& line : lines) {
        painter.drawText(QRect(cell.left(), top, cell.width(), metrics.height()),
                         Qt::TextSingleLine | Qt::TextDontClip, line);
        top += metrics.height();
    }
    if (sink != nullptr) {
        sink->EndPageCell();
    }
}

} // namespace

void CPageView::DrawPage(QPainter& painter, const QRect& client)
{
    CPageLayout layout;
    // The layout lives on the stack, so the guard below puts g_layout back even when OnDraw
    // throws. Keeping the outer pointer lets one page be drawn during the drawing of another.
    CPageLayout* const outer = std::exchange(g_layout, &layout);
    struct Restore {
        CPageLayout* outer;
        ~Restore() { g_layout = outer; }
    } restore{outer};
    // Saved so that fonts and pens set in the measuring pass do not carry over into the drawing
    // one.
    painter.save();
    BeginDrawPass();
    OnDraw(painter, client);
    painter.restore();
    layout.Solve(client.width());
    BeginDrawPass();
    OnDraw(painter, client);
}

QFont DrawPageHeader(QPainter& painter, const QRect& client, const char* title, QRect& row, int pageWidthUnits)
{
    const PageStyle& style = Style();
    const QFont previous = painter.font();
    painter.setFont(style.title);
    painter.setBackground(style.window);
    painter.setPen(style.rowText);
    const QRect band(QPoint(client.left(), 10), QPoint(client.right(), std::max(client.bottom(), 10 + kRowHeight)));
    const QString text = QString::fromUtf8(title);
    if (!Measuring()) {
        DrawSingleCell(painter, band, Qt::AlignHCenter | Qt::AlignTop, text);
    }
    // Needed in both passes, since the row hangs from the title's bottom edge: a bottom of 39
    // gives a row from 16 to 39.
    const QRect measured = painter.boundingRect(band, Qt::AlignHCenter | Qt::AlignTop, text);
    int width = 10 * pageWidthUnits;
    if (g_layout != nullptr) {
        if (g_layout->Measuring()) {
            g_layout->SetNominalWidth(width);
        } else {
            width = g_layout->Width();
        }
    }
    // Centres the page, but not left of 0: 60 units in an 800-pixel window, with no text widening
    // them, give a width of 600 and a row from 100 to 699.
    const int left = std::max(0, (client.width() - width) / 2);
    row = QRect(QPoint(left, measured.bottom() - kRowHeight + 1), QPoint(left + width - 1, measured.bottom()));
    painter.setFont(style.text);
    return previous;
}

// Skips the row handed in, draws in the next and leaves the row on the one after: a row starting
// at 16 puts the heading at 40 and what follows at 64. After table rows, which already leave the
// row on a free line, this makes a blank line above the heading.
void DrawTextLine(QPainter& painter, const char* text, int, QRect& row)
{
    const PageStyle& style = Style();
    const QString heading = QString::fromUtf8(text);
    row.translate(0, row.height());
    if (Measuring()) {
        // A heading is drawn on one line without wrapping, so the page must hold all of it plus 10
        // pixels on either side.
        g_layout->NeedRowWidth(10 + painter.fontMetrics().horizontalAdvance(heading) + 10);
    } else {
        painter.fillRect(row, style.headingBack);
        painter.setPen(style.headingText);
        DrawSingleCell(painter, row.adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                       heading);
    }
    row.translate(0, row.height());
}

void DrawTableRow(QPainter& painter, const char* text1, QRect& row, const char* text2, int tab1, const char* text3,
                  int tab2, const char* text4, int tab3, const char* text5, int tab4, const char* text6, int tab5,
                  const char* text7, int tab6, const char* text8, int tab7, const char* text9, int tab8)
{
    const PageStyle& style = Style();
    const int height = row.height();
    const char* texts[] = {text1, text2, text3, text4, text5, text6, text7, text8, text9};
    // The closing -1 ends the loop below at the ninth cell even when all tabs are given. An
    // earlier -1 makes its cell the last, and texts after that are not drawn.
    const int tabs[] = {1, tab1, tab2, tab3, tab4, tab5, tab6, tab7, tab8, -1};
    if (Measuring()) {
        g_layout->AddTabs(tabs, 10);
    } else {
        painter.fillRect(row, style.rowBack);
        painter.setPen(style.rowText);
        if (CPageCellSink* sink = Sink(painter)) {
            sink->BeginPageRow();
        }
    }
    for (int k = 0; k < 9; ++k) {
        DrawCell(painter, row, texts[k], tabs[k], tabs[k + 1]);
        if (tabs[k + 1] == -1) {
            break;
        }
    }
    // A wrapped cell may have lowered the row's bottom, so the next row starts below that and
    // takes back the height this one came with.
    row.moveTop(row.bottom() + 1);
    row.setHeight(height);
}

// The page's width is its rows' width, which its texts may have widened.
void SetPageScrollSizes(const QRect& row, CPageView& view, int pageWidthUnits)
{
    // Rows do not grow for wrapped text while measuring, so the height reached in that pass is not
    // the page's.
    if (Measuring()) {
        return;
    }
    const QSize total(std::max(10 * pageWidthUnits, row.width()), row.bottom() + 1 + kRowHeight);
    if (total != view.GetScrollSizes()) {
        view.SetScrollSizes(total);
    }
}

QFont PageTitleFont()
{
    return Style().title;
}

void SetInitialPageScrollSizes(CPageView& view)
{
    view.SetScrollSizes(QSize(500, 100));
}

CPageView::CPageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
}

void CPageView::SetScrollSizes(const QSize& total)
{
    m_total = total;
    UpdateBars();
}

void CPageView::UpdateBars()
{
    const QSize visible = viewport()->size();
    // The range is the part out of sight: a page 900 wide in a viewport of 600 scrolls from 0 to
    // 300, and one that fits gets 0 to 0.
    horizontalScrollBar()->setRange(0, std::max(0, m_total.width() - visible.width()));
    horizontalScrollBar()->setPageStep(visible.width());
    horizontalScrollBar()->setSingleStep(kRowHeight);
    verticalScrollBar()->setRange(0, std::max(0, m_total.height() - visible.height()));
    verticalScrollBar()->setPageStep(visible.height());
    verticalScrollBar()->setSingleStep(kRowHeight);
}

void CPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    // The rectangle starts at 0,0 at any scroll position because the painter is already moved;
    // adding the offset here as well would move the title twice.
    DrawPage(painter, QRect(QPoint(0, 0), viewport()->size()));
}

void CPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateBars();
}
