#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QRect>
#include <QSize>

class QPainter;

// A page view: a sheet drawn by OnDraw in page coordinates, scrolled inside
// the widget. The unit overview and the settings-group views derive from it.
class CPageView : public QAbstractScrollArea {
public:
    explicit CPageView(QWidget* parent);

    // Draws the page on any paint device; `client` is the visible area.
    virtual void OnDraw(QPainter& painter, const QRect& client) = 0;

    QSize GetScrollSizes() const { return m_total; }
    void SetScrollSizes(const QSize& total);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateBars();
    QSize m_total;
};

// Page drawing: positions across in units of 10 pixels, rows 24 pixels high.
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
void SetInitialPageScrollSizes(CPageView& view);
// The text a cell of that width shows on the painter's device: cut into
// pieces at word breaks that do not fit, or "...." when nothing fits.
QString FitCellText(QPainter& painter, const QRect& cell, const QString& text, QRect& fitted);
