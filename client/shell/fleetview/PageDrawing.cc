#include "client/shell/fleetview/PageDrawing.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>

namespace {

const int kRowHeight = 24;
const int kTextFlags = Qt::TextWordWrap | Qt::TextDontClip;

struct PageStyle {
    QColor headingBack;
    QColor headingText;
    QColor rowBack;
    QColor rowText;
    QColor window;
    QFont title;
    QFont text;
    QFont bold;
};

// Read once: later palette changes do not reach the pages.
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
        s.title = QFont("Arial");
        s.title.setPixelSize(24);
        s.title.setBold(true);
        s.text = QFont("Arial");
        s.text.setPixelSize(16);
        s.bold = s.text;
        s.bold.setBold(true);
        return s;
    }();
    return style;
}

QRect Measure(QPainter& painter, const QRect& within, const QString& text)
{
    return painter.boundingRect(QRect(within.left(), within.top(), within.width(), 100000), kTextFlags, text);
}

// Cuts the text into pieces that fit the width, one character at a time;
// empty when not even the first character fits.
QString CutToWidth(QPainter& painter, const QString& text, int width)
{
    const QFontMetrics metrics = painter.fontMetrics();
    QString result;
    QString piece;
    for (const QChar c : text) {
        if (c == ' ') {
            result += piece + ' ';
            piece.clear();
            continue;
        }
        if (metrics.horizontalAdvance(piece + c) > width) {
            if (piece.isEmpty()) {
                return QString();
            }
            result += piece + ' ';
            piece.clear();
        }
        piece += c;
    }
    return result + piece;
}

QString Fit(QPainter& painter, const QRect& cell, QRect& fitted, const QString& text, int depth)
{
    if (depth >= 2) {
        fitted = cell;
        return "....";
    }
    fitted = cell;
    const QRect measured = Measure(painter, cell, text);
    if (measured.width() <= cell.width()) {
        if (measured.height() > cell.height()) {
            const int below = measured.bottom() - cell.bottom();
            fitted.setBottom(measured.bottom() + below % kRowHeight);
        }
        return text;
    }
    const QString cut = CutToWidth(painter, text, cell.width());
    if (cut.isEmpty()) {
        return "....";
    }
    return Fit(painter, cell, fitted, cut, depth + 1);
}

void DrawCell(QPainter& painter, QRect& row, const char* text, int from, int to)
{
    if (text == nullptr) {
        return;
    }
    QRect cell(QPoint(row.left() + 10 * from, row.top()),
               QPoint(to == -1 ? row.right() - 10 : row.left() + 10 * to - 10, row.bottom()));
    QRect fitted;
    const QString shown = FitCellText(painter, cell, QString::fromUtf8(text), fitted);
    if (fitted.bottom() > row.bottom()) {
        painter.fillRect(QRect(QPoint(row.left(), row.bottom() + 1), QPoint(row.right(), fitted.bottom())),
                         Style().rowBack);
        row.setBottom(fitted.bottom());
    }
    painter.drawText(fitted, kTextFlags, shown);
}

} // namespace

QString FitCellText(QPainter& painter, const QRect& cell, const QString& text, QRect& fitted)
{
    return Fit(painter, cell, fitted, text, 0);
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
    painter.drawText(band, Qt::AlignHCenter | Qt::AlignTop, text);
    const QRect measured = painter.boundingRect(band, Qt::AlignHCenter | Qt::AlignTop, text);
    const int left = std::max(0, (client.width() - 10 * pageWidthUnits) / 2);
    row = QRect(QPoint(left, measured.bottom() - kRowHeight + 1), QPoint(left + 10 * pageWidthUnits - 1, measured.bottom()));
    painter.setFont(style.text);
    return previous;
}

void DrawTextLine(QPainter& painter, const char* text, int, QRect& row)
{
    const PageStyle& style = Style();
    row.translate(0, row.height());
    painter.fillRect(row, style.headingBack);
    painter.setPen(style.headingText);
    painter.drawText(row.adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     QString::fromUtf8(text));
    row.translate(0, row.height());
}

void DrawTableRow(QPainter& painter, const char* text1, QRect& row, const char* text2, int tab1, const char* text3,
                  int tab2, const char* text4, int tab3, const char* text5, int tab4, const char* text6, int tab5,
                  const char* text7, int tab6, const char* text8, int tab7, const char* text9, int tab8)
{
    const PageStyle& style = Style();
    const int height = row.height();
    painter.fillRect(row, style.rowBack);
    painter.setPen(style.rowText);
    const char* texts[] = {text1, text2, text3, text4, text5, text6, text7, text8, text9};
    const int tabs[] = {1, tab1, tab2, tab3, tab4, tab5, tab6, tab7, tab8, -1};
    for (int k = 0; k < 9; ++k) {
        DrawCell(painter, row, texts[k], tabs[k], tabs[k + 1]);
        if (tabs[k + 1] == -1) {
            break;
        }
    }
    row.moveTop(row.bottom() + 1);
    row.setHeight(height);
}

void SetPageScrollSizes(const QRect& row, CPageView& view, int pageWidthUnits)
{
    const QSize total(10 * pageWidthUnits, row.bottom() + 1 + kRowHeight);
    if (total != view.GetScrollSizes()) {
        view.SetScrollSizes(total);
    }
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
    OnDraw(painter, QRect(QPoint(0, 0), viewport()->size()));
}

void CPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateBars();
}
