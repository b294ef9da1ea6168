#pragma once

#include <memory>
#include <vector>

#include <QDateTime>
#include <QFont>
#include <QPen>
#include <QString>

class CSimpleReport;
class QPaintDevice;
class QPainter;

// A rectangle in 0.1 mm. y grows downwards from the top of the printable
// area (the device's own direction), so top <= bottom.
struct CReportRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Text alignment in a column or element.
enum EReportAlign { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

// One column of a report section; offset in 0.1 mm from the left margin.
struct CSimpleReportColumn {
    QString title;
    int offset = 0;
    int align = kAlignLeft;
};

// One element of a report, laid out at a cursor whose top is where the
// current row starts and whose bottom is the lowest point the row reached.
class CSimpleReportElement {
public:
    virtual ~CSimpleReportElement() = default;
    virtual bool GetTitle(QString& title) const;
    // Places the element; true when it reaches the limit (bottom >= limit).
    virtual bool Layout(CReportRect& cursor, const CReportRect& page, int limit, CSimpleReport& report);
    virtual void Draw(QPainter& painter, CSimpleReport& report);
    // False for the two spacers.
    virtual bool IsContent() const { return true; }

    const CReportRect& GetRect() const { return m_rect; }

protected:
    CReportRect m_rect;
};

class CSimpleReportText : public CSimpleReportElement {
public:
    // x and nextX -1: the page's left and right edge.
    CSimpleReportText(QString text, int font, int align, int x, int nextX);
    bool Layout(CReportRect& cursor, const CReportRect& page, int limit, CSimpleReport& report) override;
    void Draw(QPainter& painter, CSimpleReport& report) override;
    const QString& GetText() const { return m_text; }

protected:
    QString m_text;
    int m_font;
    int m_align;
    int m_x;
    int m_nextX;
};

class CSimpleReporPageNum : public CSimpleReportText {
public:
    explicit CSimpleReporPageNum(int align);
    bool Layout(CReportRect& cursor, const CReportRect& page, int limit, CSimpleReport& report) override;
    void Draw(QPainter& painter, CSimpleReport& report) override;
};

class CSimpleReportLine : public CSimpleReportElement {
public:
    CSimpleReportLine(int indent, int pen) : m_indent(indent), m_pen(pen) {}
    bool Layout(CReportRect& cursor, const CReportRect& page, int limit, CSimpleReport& report) override;
    void Draw(QPainter& painter, CSimpleReport& report) override;

private:
    int m_indent;
    int m_pen;
    int m_y = 0;
};

class CSimpleReportSkipRow : public CSimpleReportElement {
public:
    bool Layout(CReportRect& cursor, const CReportRect& page, int limit, CSimpleReport& report) override;
    bool IsContent() const override { return false; }
};

class CSimpleReportSkipPage : public CSimpleReportElement {
public:
    bool Layout(CReportRect& cursor, const CReportRect& page, int limit, CSimpleReport& report) override;
    bool IsContent() const override { return false; }
};

class CSimpleReportSectionElement : public CSimpleReportElement {
public:
    CSimpleReportSectionElement(const CSimpleReportColumn* columns, int count, QString title, bool showColumnTitles);
    bool GetTitle(QString& title) const override;
    bool Layout(CReportRect& cursor, const CReportRect& page, int limit, CSimpleReport& report) override;
    void Draw(QPainter& painter, CSimpleReport& report) override;

    const std::vector<CSimpleReportColumn>& GetColumns() const { return m_columns; }
    // Left and right edge of a column's texts (-1: the page's right edge).
    static int ColumnX(const std::vector<CSimpleReportColumn>& columns, size_t column, int leftMargin);
    static int ColumnNextX(const std::vector<CSimpleReportColumn>& columns, size_t column, int leftMargin);

private:
    QString m_title;
    std::vector<CSimpleReportColumn> m_columns;
    bool m_showColumnTitles;
    std::vector<std::unique_ptr<CSimpleReportText>> m_titles;
};

// The client's small print engine: a flat list of elements laid out on the
// pages of a device, with a header and a footer on every page.
class CSimpleReport {
public:
    enum { kFontTitle = 0, kFontHead = 1, kFontValue = 2, kFontLabel = 3, kFontStock = 4, kFontCount = 5 };
    enum { kPenSolid = 0, kPenDash = 1, kPenDot = 2 };

    CSimpleReport();
    ~CSimpleReport();
    CSimpleReport(const CSimpleReport&) = delete;
    CSimpleReport& operator=(const CSimpleReport&) = delete;

    // Building.
    bool SetTitle(const QString& title);
    bool AddSection(const CSimpleReportColumn* columns, int count, const QString& title, bool showColumnTitles);
    bool AddText(int column, const QString& text, int font);
    bool AddLine(int indent, int pen);
    bool AddSkipRow();
    bool AddSkipPage();

    // Printing. Paginate runs before PrintPage, on a device of the same
    // page size and resolution.
    bool Paginate(QPaintDevice& device);
    void PrintPage(QPainter& painter);
    bool SetCurrentPage(int page);
    int GetCurrentPage() const { return m_currentPage; }
    int GetPageCount() const { return m_pageCount; }
    void Clear();

    // What the elements and the tests read.
    const QFont& GetFont(int index) const;
    const QPen& GetPen(int index) const;
    int GetHalfLine() const { return m_halfLine; }
    int GetLeftMargin() const { return m_leftMargin; }
    const QDateTime& GetPrintTime() const { return m_printTime; }
    QString GetPrintTimeText() const;
    const CReportRect& GetPageRect() const { return m_page; }
    int GetFooterTop() const { return m_footerTop; }
    const std::vector<std::unique_ptr<CSimpleReportElement>>& GetElements() const { return m_elements; }
    const std::vector<size_t>& GetPageStarts() const { return m_pageStarts; }
    const std::vector<std::unique_ptr<CSimpleReportElement>>& GetPageHeader(int page) const;
    const std::vector<std::unique_ptr<CSimpleReportElement>>& GetPageFooter(int page) const;

    // Height in 0.1 mm of the text word-wrapped within the width.
    int MeasureText(const QString& text, int font, int width) const;
    // 0.1 mm to device pixels.
    QRectF ToDevice(const CReportRect& r) const;
    double ToDeviceX(int x) const { return x * m_scaleX; }
    double ToDeviceY(int y) const { return y * m_scaleY; }

private:
    using ElementList = std::vector<std::unique_ptr<CSimpleReportElement>>;

    bool Append(CSimpleReportElement* element);
    void CreateFonts(QPaintDevice& device);
    void BuildFooter(ElementList& footer);
    // Builds and lays out the page's header and footer; the content cursor.
    CReportRect StartPage(size_t first);
    static void LayoutList(ElementList& list, CReportRect& cursor, const CReportRect& page, int limit,
                           CSimpleReport& report);

    ElementList m_elements;
    std::vector<size_t> m_pageStarts;
    std::vector<ElementList> m_headers;
    std::vector<ElementList> m_footers;
    QString m_title;
    const CSimpleReportSectionElement* m_section = nullptr;
    int m_currentPage = -1;
    int m_pageCount = -1;
    QFont m_fonts[kFontCount];
    QPen m_pens[3];
    QDateTime m_printTime;
    QPaintDevice* m_device = nullptr;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    int m_halfLine = 18;
    int m_leftMargin = 60;
    int m_bottomMargin = 60;
    int m_rightMargin = 60;
    CReportRect m_page;
    int m_footerTop = 0;
};
