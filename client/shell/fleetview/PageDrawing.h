#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QStringList>

#include "client/controls/TextWrap.h"

class QFontMetrics;
class QPainter;

// A page view: a sheet drawn by OnDraw in page coordinates, scrolled inside
// the widget. The unit overview and the settings-group views derive from it.
class CPageView : public QAbstractScrollArea {
public:
    explicit CPageView(QWidget* parent);

    // Draws the page on any paint device; `client` is the visible area.
    // Called twice by DrawPage: first to measure, then to draw.
    virtual void OnDraw(QPainter& painter, const QRect& client) = 0;
    // Sizes the page's columns from its texts in the painter's font, then
    // draws it.
    void DrawPage(QPainter& painter, const QRect& client);

    QSize GetScrollSizes() const { return m_total; }
    void SetScrollSizes(const QSize& total);

protected:
    // Before each of DrawPage's passes (the measuring one included).
    virtual void BeginDrawPass() {}
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateBars();
    QSize m_total;
};

// A paint device that wants to know which page row and cell the texts drawn
// on it belong to.
class CPageCellSink {
public:
    virtual ~CPageCellSink() = default;
    virtual void BeginPageRow() = 0;
    // `text` is the cell's whole text; the lines it is drawn as follow.
    virtual void BeginPageCell(const QString& text) = 0;
    virtual void EndPageCell() = 0;
};

// Page drawing: positions across in units of 10 pixels, rows 24 pixels high.
// Inside CPageView::DrawPage a tab moves right as far as the widest word of
// the column before it needs (and up to the column's longest line while the
// page still fits the window), and the page widens with it.
// The title, centred at the top of `client`; `row` becomes the row above the
// first line. Returns the font to restore when the page is drawn.
QFont DrawPageHeader(QPainter& painter, const QRect& client, const char* title, QRect& row, int pageWidthUnits);
// A section heading.
void DrawTextLine(QPainter& painter, const char* text, int unused, QRect& row);
// A row of up to nine cells; a null text leaves its cell empty, tab -1 is the
// right edge.
void DrawTableRow(QPainter& painter, const char* text1, QRect& row, const char* text2, int tab1,
                  const char* text3 = nullptr, int tab2 = -1, const char* text4 = nullptr, int tab3 = -1,
                  const char* text5 = nullptr, int tab4 = -1, const char* text6 = nullptr, int tab5 = -1,
                  const char* text7 = nullptr, int tab6 = -1, const char* text8 = nullptr, int tab7 = -1,
                  const char* text9 = nullptr, int tab8 = -1);
void SetPageScrollSizes(const QRect& row, CPageView& view, int pageWidthUnits);
// The pages' title font, also the unit list's.
QFont PageTitleFont();
void SetInitialPageScrollSizes(CPageView& view);
