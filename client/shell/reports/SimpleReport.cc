/*
 * Breaks a list of report elements into pages and paints one page at a time. The building calls
 * append elements; Paginate then lays them out through a shared cursor, records where each page
 * starts and builds its header and footer. PrintPage only draws what those lists hold, so it needs
 * Paginate first and the page chosen with SetCurrentPage. The report owns the elements, and they
 * call back into it for fonts, pens, text heights and the scale. Layout works in 0.1 mm; pixels
 * appear only in measuring and drawing.
 */
#include "client/shell/reports/SimpleReport.h"

#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>

namespace {

// Unknown values fall back to left. Top alignment lets the texts of a row begin at one height.
Qt::Alignment QtAlign(int align)
{
    switch (align) {
    case kAlignCentre: return Qt::AlignHCenter | Qt::AlignTop;
    case kAlignRight: return Qt::AlignRight | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

const std::vector<std::unique_ptr<CSimpleReportElement>> kNoElements;

} // namespace

// ---- elements ----

bool CSimpleReportElement::GetTitle(QString&) const
{
    return false;
}

bool CSimpleReportElement::Layout(CReportRect& cursor, const CReportRect&, int, CSimpleReport&)
{
    m_rect = cursor;
    return false;
}

void CSimpleReportElement::Draw(QPainter&, CSimpleReport&) {}

CSimpleReportText::CSimpleReportText(QString text, int font, int align, int x, int nextX)
    : m_text(std::move(text)), m_font(font), m_align(align), m_x(x), m_nextX(nextX)
{
}

// Stretches the row downwards but leaves cursor.top alone, so texts laid out one after another
// share a row until a spacer moves the cursor. The result depends on this text's own bottom, not
// the row's.
bool CSimpleReportText::Layout(CReportRect& cursor, const CReportRect& page, int limit, CSimpleReport& report)
{
    m_rect.left = m_x < 0 ? page.left : m_x;
    m_rect.right = m_nextX < 0 ? page.right : m_nextX;
    m_rect.top = cursor.top;
    m_rect.bottom = cursor.top + report.MeasureText(m_text, m_font, m_rect.right - m_rect.left);
    if (m_rect.bottom > cursor.bottom) {
        cursor.bottom = m_rect.bottom;
    }
    return m_rect.bottom >= limit;
}

void CSimpleReportText::Draw(QPainter& painter, CSimpleReport& report)
{
    painter.save();
    painter.setFont(report.GetFont(m_font));
    // Wraps in the same width that Layout measured, so the line breaks fit the measured height.
    painter.drawText(report.ToDevice(m_rect), static_cast<int>(QtAlign(m_align) | Qt::TextWordWrap), m_text);
    painter.restore();
}

CSimpleReporPageNum::CSimpleReporPageNum(int align) : CSimpleReportText(QString(), CSimpleReport::kFontHead, align, -1, -1)
{
}

namespace {

QString PageNumberText(int page, int count)
{
    return QStringLiteral("Page: %1 of %2").arg(page).arg(count);
}

} // namespace

// The page count is not known until pagination ends, so the height is taken from the longest text
// and Draw puts in the real numbers.
bool CSimpleReporPageNum::Layout(CReportRect& cursor, const CReportRect& page, int limit, CSimpleReport& report)
{
    // The widest text the numbers can make.
    m_text = PageNumberText(65535, 65535);
    return CSimpleReportText::Layout(cursor, page, limit, report);
}

void CSimpleReporPageNum::Draw(QPainter& painter, CSimpleReport& report)
{
    m_text = PageNumberText(report.GetCurrentPage(), report.GetPageCount());
    CSimpleReportText::Draw(painter, report);
}

bool CSimpleReportLine::Layout(CReportRect& cursor, const CReportRect&, int limit, CSimpleReport& report)
{
    const int half = report.GetHalfLine();
    if (cursor.bottom - cursor.top < half) {
        cursor.bottom = cursor.top + half;
    }
    m_rect = cursor;
    // With a half line of 18 and a row starting at 36 the line runs at 45, however tall the row
    // is.
    m_y = cursor.top + half / 2;
    return m_rect.bottom >= limit;
}

void CSimpleReportLine::Draw(QPainter& painter, CSimpleReport& report)
{
    painter.save();
    painter.setPen(report.GetPen(m_pen));
    const double y = report.ToDeviceY(m_y);
    painter.drawLine(QPointF(report.ToDeviceX(m_rect.left + m_indent), y),
                     QPointF(report.ToDeviceX(m_rect.right - m_indent), y));
    painter.restore();
}

// The first spacer after a row moves to just below it; each further one adds half a line of blank,
// the height the new row starts with.
bool CSimpleReportSkipRow::Layout(CReportRect& cursor, const CReportRect&, int limit, CSimpleReport& report)
{
    cursor.top = cursor.bottom;
    cursor.bottom = cursor.top + report.GetHalfLine();
    m_rect = cursor;
    return m_rect.bottom >= limit;
}

bool CSimpleReportSkipPage::Layout(CReportRect& cursor, const CReportRect& page, int, CSimpleReport&)
{
    cursor = page;
    m_rect = page;
    return true;
}

CSimpleReportSectionElement::CSimpleReportSectionElement(const CSimpleReportColumn* columns, int count, QString title,
                                                         bool showColumnTitles)
    : m_title(std::move(title)), m_columns(columns, columns + count), m_showColumnTitles(showColumnTitles)
{
}

bool CSimpleReportSectionElement::GetTitle(QString& title) const
{
    title = m_title;
    return true;
}

int CSimpleReportSectionElement::ColumnX(const std::vector<CSimpleReportColumn>& columns, size_t column,
                                         int leftMargin)
{
    return leftMargin + columns[column].offset;
}

// With a margin of 60 and offsets 0 and 300, column 0 runs from 60 to 360. The last column has no
// neighbour and gets -1, which the text's Layout turns into the page's right edge.
int CSimpleReportSectionElement::ColumnNextX(const std::vector<CSimpleReportColumn>& columns, size_t column,
                                             int leftMargin)
{
    return column + 1 < columns.size() ? leftMargin + columns[column + 1].offset : -1;
}

bool CSimpleReportSectionElement::Layout(CReportRect& cursor, const CReportRect& page, int limit,
                                         CSimpleReport& report)
{
    if (m_showColumnTitles) {
        // The margin may differ between paginations: the texts follow it.
        m_titles.clear();
        for (size_t i = 0; i < m_columns.size(); ++i) {
            m_titles.push_back(std::make_unique<CSimpleReportText>(
                m_columns[i].title, CSimpleReport::kFontHead, m_columns[i].align,
                ColumnX(m_columns, i, report.GetLeftMargin()), ColumnNextX(m_columns, i, report.GetLeftMargin())));
            m_titles.back()->Layout(cursor, page, limit, report);
        }
        // Closes the title row here, so the first values need no spacer before them. Without
        // column titles the cursor stays and the next elements share the section's row.
        cursor.top = cursor.bottom;
        cursor.bottom = cursor.top + report.GetHalfLine();
    }
    m_rect = cursor;
    return m_rect.bottom >= limit;
}

// Draws the column titles only. The section's own title belongs to the page header, so a section
// that runs on shows its title again but not its column titles.
void CSimpleReportSectionElement::Draw(QPainter& painter, CSimpleReport& report)
{
    if (m_showColumnTitles) {
        for (auto& text : m_titles) {
            text->Draw(painter, report);
        }
    }
}

// ---- the report ----

CSimpleReport::CSimpleReport()
{
    for (int i = 0; i < 3; ++i) {
        m_pens[i] = QPen(Qt::black);
    }
    m_pens[kPenDash].setStyle(Qt::DashLine);
    m_pens[kPenDot].setStyle(Qt::DotLine);
}

CSimpleReport::~CSimpleReport() = default;

bool CSimpleReport::Append(CSimpleReportElement* element)
{
    m_elements.emplace_back(element);
    return true;
}

bool CSimpleReport::SetTitle(const QString& title)
{
    m_title = title;
    return true;
}

bool CSimpleReport::AddSection(const CSimpleReportColumn* columns, int count, const QString& title,
                               bool showColumnTitles)
{
    auto* section = new CSimpleReportSectionElement(columns, count, title, showColumnTitles);
    // A non-owning pointer to the section whose columns AddText uses. It stays valid while the
    // list grows, because the elements live on the heap.
    m_section = section;
    return Append(section);
}

// Adds nothing without a section or with a column outside it. The text's edges are fixed here from
// the current margin.
bool CSimpleReport::AddText(int column, const QString& text, int font)
{
    if (m_section == nullptr || column < 0 || static_cast<size_t>(column) >= m_section->GetColumns().size()) {
        return false;
    }
    const auto& columns = m_section->GetColumns();
    const auto c = static_cast<size_t>(column);
    return Append(new CSimpleReportText(text, font, columns[c].align,
                                        CSimpleReportSectionElement::ColumnX(columns, c, m_leftMargin),
                                        CSimpleReportSectionElement::ColumnNextX(columns, c, m_leftMargin)));
}

bool CSimpleReport::AddLine(int indent, int pen)
{
    return Append(new CSimpleReportLine(indent, pen));
}

bool CSimpleReport::AddSkipRow()
{
    return Append(new CSimpleReportSkipRow);
}

bool CSimpleReport::AddSkipPage()
{
    return Append(new CSimpleReportSkipPage);
}

const QFont& CSimpleReport::GetFont(int index) const
{
    return m_fonts[index >= 0 && index < kFontCount ? index : kFontStock];
}

const QPen& CSimpleReport::GetPen(int index) const
{
    return m_pens[index >= 0 && index < 3 ? index : kPenSolid];
}

QString CSimpleReport::GetPrintTimeText() const
{
    return QLocale().toString(m_printTime, QLocale::ShortFormat);
}

const std::vector<std::unique_ptr<CSimpleReportElement>>& CSimpleReport::GetPageHeader(int page) const
{
    return page >= 1 && static_cast<size_t>(page) <= m_headers.size() ? m_headers[page - 1] : kNoElements;
}

const std::vector<std::unique_ptr<CSimpleReportElement>>& CSimpleReport::GetPageFooter(int page) const
{
    return page >= 1 && static_cast<size_t>(page) <= m_footers.size() ? m_footers[page - 1] : kNoElements;
}

// Drops the page layout but keeps the elements and the title, which Paginate relies on as it calls
// this first. AddText then fails until a section is set again.
void CSimpleReport::Clear()
{
    m_pageStarts.clear();
    m_headers.clear();
    m_footers.clear();
    m_currentPage = 1;
    m_pageCount = 65535;
    m_section = nullptr;
}

bool CSimpleReport::SetCurrentPage(int page)
{
    if (page > m_pageCount) {
        return false;
    }
    m_currentPage = page;
    return true;
}

void CSimpleReport::CreateFonts(QPaintDevice& device)
{
    // Heights in 0.1 mm; families through the generic names and style hints
    // (serif, sans-serif, monospace), so fontconfig picks installed faces.
    struct Spec {
        int height;
        bool bold;
        bool italic;
        const char* family;
        QFont::StyleHint hint;
    };
    const Spec specs[4] = {
        {72, true, true, "serif", QFont::Serif},
        {36, true, true, "sans-serif", QFont::SansSerif},
        {36, false, false, "monospace", QFont::Monospace},
        {36, true, false, "monospace", QFont::Monospace},
    };
    for (int i = 0; i < 4; ++i) {
        QFont font(QString::fromLatin1(specs[i].family));
        font.setStyleHint(specs[i].hint, QFont::PreferQuality);
        font.setFixedPitch(specs[i].hint == QFont::Monospace);
        font.setBold(specs[i].bold);
        font.setItalic(specs[i].italic);
        // At 600 dpi the scale is about 2.362 pixels per 0.1 mm, so 36 becomes 85 pixels and 72
        // becomes 170. The minimum of 1 is there because Qt does not accept a pixel size of 0.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(specs[i].height * m_scaleY))));
        m_fonts[i] = QFont(font, &device);
    }
    m_fonts[kFontStock] = QFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont), &device);
    // A row unit of half a value line.
    const QFontMetricsF values(m_fonts[kFontValue], &device);
    m_halfLine = std::max(1, static_cast<int>(std::lround(values.height() / m_scaleY / 2)));
}

int CSimpleReport::MeasureText(const QString& text, int font, int width) const
{
    if (m_device == nullptr) {
        return 0;
    }
    const QFontMetricsF metrics(GetFont(font), m_device);
    const double widthPx = std::max(1.0, width * m_scaleX);
    const QRectF box = metrics.boundingRect(QRectF(0, 0, widthPx, 1e7), Qt::AlignLeft | Qt::TextWordWrap, text);
    // Empty text still takes one line, so an empty title or cell keeps its row's height.
    const double height = text.isEmpty() ? metrics.height() : box.height();
    return static_cast<int>(std::ceil(height / m_scaleY));
}

QRectF CSimpleReport::ToDevice(const CReportRect& r) const
{
    return QRectF(QPointF(r.left * m_scaleX, r.top * m_scaleY), QPointF(r.right * m_scaleX, r.bottom * m_scaleY));
}

void CSimpleReport::LayoutList(ElementList& list, CReportRect& cursor, const CReportRect& page, int limit,
                               CSimpleReport& report)
{
    for (auto& element : list) {
        element->Layout(cursor, page, limit, report);
    }
}

// Paginate measures the same list that StartPage places on each page, so a change here moves
// m_footerTop with it. m_printTime must be set before the call.
void CSimpleReport::BuildFooter(ElementList& footer)
{
    footer.emplace_back(new CSimpleReportLine(0, kPenSolid));
    footer.emplace_back(new CSimpleReportSkipRow);
    footer.emplace_back(new CSimpleReporPageNum(kAlignCentre));
    footer.emplace_back(new CSimpleReportText(GetPrintTimeText(), kFontHead, kAlignRight, -1, -1));
}

// The caller sets m_section to the section in force at `first`; a section standing at `first`
// itself takes its place here.
CReportRect CSimpleReport::StartPage(size_t first)
{
    if (first < m_elements.size()) {
        if (auto* section = dynamic_cast<const CSimpleReportSectionElement*>(m_elements[first].get())) {
            m_section = section;
        }
    }
    m_pageStarts.push_back(first);
    const bool firstPage = m_pageStarts.size() == 1;
    const int limit = m_page.bottom + 1;

    ElementList header;
    if (firstPage) {
        header.emplace_back(new CSimpleReportText(m_title, kFontTitle, kAlignCentre, -1, -1));
        header.emplace_back(new CSimpleReportSkipRow);
    }
    QString sectionTitle;
    if (m_section != nullptr) {
        m_section->GetTitle(sectionTitle);
    }
    header.emplace_back(new CSimpleReportText(sectionTitle, kFontHead, kAlignLeft, -1, -1));
    header.emplace_back(new CSimpleReportSkipRow);
    header.emplace_back(new CSimpleReportLine(0, kPenSolid));
    header.emplace_back(new CSimpleReportSkipRow);
    // With a half line of 18 and a section title 36 high, a page after the first has its line at
    // 45 and its content starts at 54.
    CReportRect cursor{m_page.left, 0, m_page.right, 1};
    LayoutList(header, cursor, m_page, limit, *this);

    ElementList footer;
    BuildFooter(footer);
    CReportRect footerCursor{m_page.left, m_footerTop, m_page.right, m_footerTop + 1};
    LayoutList(footer, footerCursor, m_page, limit, *this);

    m_headers.push_back(std::move(header));
    m_footers.push_back(std::move(footer));
    return cursor;
}

// Starts from scratch each time, so it can run again for another device. Each step needs the ones
// before it: scale, fonts, page area, footer height, then the rows.
bool CSimpleReport::Paginate(QPaintDevice& device)
{
    Clear();
    m_device = &device;
    m_printTime = QDateTime::currentDateTime();
    // Pixels per 0.1 mm; the device's printable area in millimetres.
    m_scaleX = device.logicalDpiX() / 254.0;
    m_scaleY = device.logicalDpiY() / 254.0;
    CreateFonts(device);
    m_page = CReportRect{m_leftMargin, 0, 10 * device.widthMM() - m_rightMargin,
                         10 * device.heightMM() - m_bottomMargin};

    {
        ElementList footer;
        BuildFooter(footer);
        CReportRect cursor{m_page.left, 0, m_page.right, 1};
        LayoutList(footer, cursor, m_page, m_page.bottom + 1, *this);
        // The trial footer starts at 0, so its cursor's bottom is its height. With a page bottom
        // of 2910 and a height of 54, content has to end above 2856.
        m_footerTop = m_page.bottom - cursor.bottom;
    }

    const size_t count = m_elements.size();
    CReportRect cursor = StartPage(0);
    size_t i = 0;
    while (i < count) {
        CSimpleReportElement* element = m_elements[i].get();
        if (auto* section = dynamic_cast<const CSimpleReportSectionElement*>(element)) {
            m_section = section;
        }
        if (!element->Layout(cursor, m_page, m_footerTop, *this)) {
            ++i;
            continue;
        }
        const size_t pageStart = m_pageStarts.back();
        // Take section, spacer, text, text, spacer, text, text, with the limit reached at index 6:
        // the walk back stops at 5, so both texts of that row open the new page.
        size_t next = i;
        if (element->IsContent()) {
            // The whole row moves: back to the spacer before it.
            while (next > pageStart && m_elements[next - 1]->IsContent()) {
                --next;
            }
            if (next == pageStart) {
                // A row taller than an empty page stays where it is.
                ++i;
                continue;
            }
        } else {
            // A page never starts with blank rows.
            while (next < count && !m_elements[next]->IsContent()) {
                // Page skips count as spacers too, so several in a row give one break.
                ++next;
            }
            // Only spacers are left, so no blank page is added at the end.
            if (next >= count) {
                break;
            }
        }
        // The title the new page shows is the last section before its start.
        m_section = nullptr;
        // Goes back from `next` itself to 0. The search is needed because the row that moves may
        // hold a section the loop has already passed.
        for (size_t k = next + 1; k-- > 0;) {
            if (auto* section = dynamic_cast<const CSimpleReportSectionElement*>(m_elements[k].get())) {
                m_section = section;
                break;
            }
        }
        // `next` is always past the current page's start here, so every new page makes progress
        // and the loop ends.
        cursor = StartPage(next);
        i = next;
    }
    m_currentPage = 1;
    m_pageCount = static_cast<int>(m_pageStarts.size());
    return true;
}

void CSimpleReport::PrintPage(QPainter& painter)
{
    if (m_currentPage < 1 || static_cast<size_t>(m_currentPage) > m_pageStarts.size()) {
        return;
    }
    const size_t page = static_cast<size_t>(m_currentPage - 1);
    for (auto& element : m_headers[page]) {
        element->Draw(painter, *this);
    }
    for (auto& element : m_footers[page]) {
        element->Draw(painter, *this);
    }
    // With page starts 0 and 5 and nine elements, page 1 draws 0 to 4 and page 2 draws 5 to 8.
    // Spacers skipped at a break fall to the earlier page, where they draw nothing.
    const size_t end = page + 1 < m_pageStarts.size() ? m_pageStarts[page + 1] : m_elements.size();
    for (size_t i = m_pageStarts[page]; i < end; ++i) {
        m_elements[i]->Draw(painter, *this);
    }
}
