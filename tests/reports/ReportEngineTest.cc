// The print engine on generated reports: rows never split, pages never
// start with a spacer, forced breaks honoured, heads and page numbers;
// and the CSV row format.
#include <gtest/gtest.h>

#include <random>

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include "client/shell/reports/ReportViews.h"
#include "client/shell/reports/SimpleReport.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fleetview/RecordingDevice.h"

namespace {

// An A4 PDF in memory, as the reports print on.
struct CPdfDevice {
    // Declared before the writer, which takes its address; members die in reverse order, so the
    // writer is gone before the buffer it writes into.
    QBuffer buffer;
    QPdfWriter writer{&buffer};
    explicit CPdfDevice(QPageLayout::Orientation orientation = QPageLayout::Portrait)
    {
        TestApplication();
        // The writer puts out its first bytes when a painter begins on it, so opening the buffer
        // here, after the writer was built, is early enough.
        buffer.open(QIODevice::WriteOnly);
        // QPageLayout takes margins in points unless told otherwise, so these are 5 pt, not 5 mm.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(5, 5, 5, 5)));
    }
};

const CSimpleReportColumn kColumns[] = {{"Name", 0, kAlignLeft}, {"Value", 400, kAlignLeft}, {"Note", 900, kAlignRight}};

// One generated report. The seed fixes its whole content, so a failing case fails the same way on
// every run. maxRows is inclusive, and a section may get no rows.
struct GeneratedCase {
    const char* name;
    unsigned seed;
    int sections;
    int maxRows;
    bool forcedBreaks;
    QPageLayout::Orientation orientation;
};

// Sections of rows of one to three texts; some values wrap over several
// lines; blank half-lines and separators between rows.
void Generate(CSimpleReport& report, const GeneratedCase& c)
{
    std::mt19937 random(c.seed);
    // Gives 0 to n - 1, so n must be above zero. The engine's sequence is fixed by the standard
    // and the modulo keeps it so; std::uniform_int_distribution could give other reports with
    // another standard library.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    report.SetTitle("Generated report");
    for (int s = 0; s < c.sections; ++s) {
        // A failing ASSERT leaves only this helper: the calling test goes on with the sections
        // added so far. The heading reads like "Group: \S0".
        ASSERT_TRUE(report.AddSection(kColumns, 3, QString("Group: \\S%1").arg(s), pick(2) == 0));
        const int rows = pick(c.maxRows + 1);
        for (int r = 0; r < rows; ++r) {
            // About one row in six gets a line above it. The skip row after the line puts a spacer
            // between it and the row's texts, so the two may land on different pages.
            if (pick(6) == 0) {
                report.AddLine(100, CSimpleReport::kPenSolid);
                report.AddSkipRow();
            }
            report.AddText(0, QString("row %1.%2").arg(s).arg(r), CSimpleReport::kFontLabel);
            if (pick(2) == 0) {
                QString value;
                // Runs pick(60) + 1 times, so a value has 1 to 60 words and is never empty.
                for (int w = pick(60); w >= 0; --w) {
                    value += "word ";
                }
                report.AddText(1, value, CSimpleReport::kFontValue);
            }
            if (pick(3) == 0) {
                report.AddText(2, "note", CSimpleReport::kFontValue);
            }
            report.AddSkipRow();
            // Two spacers in a row let a page end between them, the case where a page could
            // wrongly start with the second one.
            if (pick(4) == 0) {
                report.AddSkipRow();
            }
        }
        // No break after the last section: five sections get four breaks.
        if (c.forcedBreaks && s + 1 < c.sections) {
            report.AddSkipPage();
        }
    }
}

// Index from 0 of the page holding an element: the last page whose start is not past it. With
// starts {0, 3, 6}, element 4 gives 1 and element 6 gives 2. The starts must ascend; the
// GetPageHeader and SetCurrentPage calls count from 1, so callers add one.
size_t PageOf(const CSimpleReport& report, size_t element)
{
    const auto& starts = report.GetPageStarts();
    size_t page = 0;
    while (page + 1 < starts.size() && starts[page + 1] <= element) {
        ++page;
    }
    return page;
}

// The texts drawn on one page, line by line.
std::vector<std::vector<std::string>> DrawnLines(CSimpleReport& report, int page)
{
    CRecordingDevice device(2000, 3000);
    QPainter painter(&device);
    // Leaves the report on this page afterwards. A refused page fails the test but still prints
    // whichever page was current.
    EXPECT_TRUE(report.SetCurrentPage(page));
    report.PrintPage(painter);
    painter.end();
    return device.Lines();
}

// Compares whole cells, not parts of them, so "Page: 1 of 1" is not found in "Page: 1 of 12". A
// text wrapped over several cells would not be found either.
bool Drawn(const std::vector<std::vector<std::string>>& lines, const std::string& text)
{
    for (const auto& line : lines) {
        for (const auto& cell : line) {
            if (cell == text) {
                return true;
            }
        }
    }
    return false;
}

class GeneratedReport : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(GeneratedReport, PaginatesWithoutSplitRowsOrLeadingSpacers)
{
    const GeneratedCase& c = GetParam();
    CPdfDevice pdf(c.orientation);
    CSimpleReport report;
    Generate(report, c);
    ASSERT_TRUE(report.Paginate(pdf.writer));
    const auto& elements = report.GetElements();
    const auto& starts = report.GetPageStarts();
    ASSERT_EQ(report.GetPageCount(), static_cast<int>(starts.size()));
    EXPECT_EQ(report.GetCurrentPage(), 1);
    EXPECT_EQ(starts.front(), 0u);

    // Starts must rise strictly, so no page is empty. The ASSERT comes before the lookup because a
    // start past the last element would read outside the list.
    for (size_t p = 1; p < starts.size(); ++p) {
        EXPECT_LT(starts[p - 1], starts[p]);
        ASSERT_LT(starts[p], elements.size());
        EXPECT_TRUE(elements[starts[p]]->IsContent()) << "page " << p + 1 << " starts with a spacer";
    }
    // Every row (content between spacers) on one page, above the footer and
    // below the page's header.
    for (size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i]->IsContent()) {
            continue;
        }
        const size_t page = PageOf(report, i);
        // Two content elements side by side belong to one row. Generate puts no spacer between a
        // section and what follows it, so this also keeps a heading with its first row.
        if (i > 0 && elements[i - 1]->IsContent()) {
            EXPECT_EQ(PageOf(report, i - 1), page) << "row split at element " << i;
        }
        const CReportRect& r = elements[i]->GetRect();
        EXPECT_LT(r.bottom, report.GetFooterTop()) << "element " << i << " on page " << page + 1;
        const auto& header = report.GetPageHeader(static_cast<int>(page) + 1);
        ASSERT_FALSE(header.empty());
        EXPECT_GE(r.top, header.back()->GetRect().top) << "element " << i;
    }
    // A forced break: the next content starts a page.
    for (size_t i = 0; i < elements.size(); ++i) {
        if (dynamic_cast<CSimpleReportSkipPage*>(elements[i].get()) == nullptr) {
            continue;
        }
        // Spacers after the break are passed over, since a page may not start with one. A break
        // with no content behind it has no page to check.
        size_t next = i + 1;
        while (next < elements.size() && !elements[next]->IsContent()) {
            ++next;
        }
        if (next < elements.size()) {
            EXPECT_NE(std::find(starts.begin(), starts.end(), next), starts.end()) << "break at " << i;
        }
    }
    // Heads: the title on page 1 only, the page's section, "Page: N of M".
    const std::string count = std::to_string(report.GetPageCount());
    for (int page = 1; page <= report.GetPageCount(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const auto lines = DrawnLines(report, page);
        // Comparing with page == 1 checks both ways: the title must be on the first page and must
        // be missing from the others.
        EXPECT_EQ(Drawn(lines, "Generated report"), page == 1);
        EXPECT_TRUE(Drawn(lines, "Page: " + std::to_string(page) + " of " + count));
        EXPECT_TRUE(Drawn(lines, report.GetPrintTimeText().toStdString()));
        QString title;
        // Walks back from the page's first element, itself included, to the nearest one with a
        // title: the section in force there. The test comes before the decrement, so a start of 3
        // visits 3, 2, 1, 0 and the unsigned index never wraps inside the body.
        for (size_t k = starts[page - 1] + 1; k-- > 0;) {
            if (elements[k]->GetTitle(title)) {
                break;
            }
        }
        EXPECT_TRUE(Drawn(lines, title.toStdString())) << title.toStdString();
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratedReport,
    ::testing::Values(GeneratedCase{"OneLongSection", 1, 1, 160, false, QPageLayout::Portrait},
                      GeneratedCase{"ForcedBreaksPerSection", 2, 5, 50, true, QPageLayout::Portrait},
                      GeneratedCase{"ManySectionsNoBreaks", 3, 14, 25, false, QPageLayout::Landscape},
                      GeneratedCase{"EmptySectionsBetweenBreaks", 4, 7, 3, true, QPageLayout::Landscape},
                      GeneratedCase{"LongWrappedRows", 5, 3, 90, true, QPageLayout::Portrait}),
    [](const ::testing::TestParamInfo<GeneratedCase>& info) { return std::string(info.param.name); });

TEST(SimpleReport, AnEmptyReportIsOnePageWithItsHeads)
{
    CPdfDevice pdf;
    CSimpleReport report;
    report.SetTitle("Nothing here");
    ASSERT_TRUE(report.Paginate(pdf.writer));
    EXPECT_EQ(report.GetPageCount(), 1);
    const auto lines = DrawnLines(report, 1);
    EXPECT_TRUE(Drawn(lines, "Nothing here"));
    EXPECT_TRUE(Drawn(lines, "Page: 1 of 1"));
    // Title, empty section line, rule: the header ends below two rows.
    const auto& header = report.GetPageHeader(1);
    // An ASSERT, as header[2] is read next. Tops grow downwards, so the larger one lies on a lower
    // line.
    ASSERT_EQ(header.size(), 6u);
    EXPECT_GT(header[2]->GetRect().top, header[0]->GetRect().top);
}

// The elements are 0 section A, 1 "first", 2 skip row, 3 break, 4 skip row, 5 section B. Page 2
// must start at 5: the spacer after the break is dropped, not carried over.
TEST(SimpleReport, AForcedBreakStartsTheNextPageWithTheSection)
{
    CPdfDevice pdf;
    CSimpleReport report;
    report.SetTitle("Two groups");
    report.AddSection(kColumns, 3, "Group: \\A", true);
    report.AddText(0, "first", CSimpleReport::kFontValue);
    report.AddSkipRow();
    report.AddSkipPage();
    report.AddSkipRow();
    report.AddSection(kColumns, 3, "Group: \\B", true);
    report.AddText(0, "second", CSimpleReport::kFontValue);
    report.AddSkipRow();
    ASSERT_TRUE(report.Paginate(pdf.writer));
    ASSERT_EQ(report.GetPageCount(), 2);
    EXPECT_EQ(report.GetPageStarts()[1], 5u);
    const auto page2 = DrawnLines(report, 2);
    ASSERT_GE(page2.size(), 3u);
    // Section title, then the column titles as the first row under the rule.
    EXPECT_EQ(page2[0], (std::vector<std::string>{"Group: \\B"}));
    EXPECT_EQ(page2[1], (std::vector<std::string>{"Name", "Value", "Note"}));
    EXPECT_EQ(page2[2], (std::vector<std::string>{"second"}));
    EXPECT_FALSE(Drawn(page2, "Two groups"));
    EXPECT_FALSE(Drawn(page2, "first"));
}

TEST(SimpleReport, ARowTallerThanAPageEndsPaginationWithEveryElementPlaced)
{
    CPdfDevice pdf;
    CSimpleReport report;
    report.AddSection(kColumns, 3, "Tall", false);
    report.AddText(0, "before", CSimpleReport::kFontValue);
    report.AddSkipRow();
    report.AddText(0, "tall", CSimpleReport::kFontValue);
    // 4000 words make 20000 characters in one cell. The elements are 0 section, 1 "before", 2
    // spacer, 3 and 4 the tall row, 5 spacer, 6 "after", 7 spacer, which gives the starts 0, 3 and
    // 6.
    report.AddText(1, QString("word ").repeated(4000), CSimpleReport::kFontValue);
    report.AddSkipRow();
    report.AddText(0, "after", CSimpleReport::kFontValue);
    report.AddSkipRow();
    ASSERT_TRUE(report.Paginate(pdf.writer));
    // The tall row gets a page of its own; what follows starts the next.
    EXPECT_EQ(report.GetPageStarts(), (std::vector<size_t>{0, 3, 6}));
    EXPECT_TRUE(Drawn(DrawnLines(report, 2), "tall"));
    EXPECT_TRUE(Drawn(DrawnLines(report, 3), "after"));
}

TEST(SimpleReport, PageSelectionFollowsThePagination)
{
    CSimpleReport report;
    EXPECT_FALSE(report.SetCurrentPage(1)) << "nothing paginated yet";
    report.Clear();
    // After Clear the limit is 65535 until a pagination sets the real page count.
    EXPECT_TRUE(report.SetCurrentPage(65535));
    EXPECT_FALSE(report.SetCurrentPage(65536));
    CPdfDevice pdf;
    report.Paginate(pdf.writer);
    EXPECT_TRUE(report.SetCurrentPage(1));
    // An empty report has one page, so 2 is refused, and the refusal leaves the current page at 1.
    EXPECT_FALSE(report.SetCurrentPage(2));
    EXPECT_EQ(report.GetCurrentPage(), 1);
    // A page without a start draws nothing.
    report.Clear();
    CRecordingDevice device(100, 100);
    QPainter painter(&device);
    report.PrintPage(painter);
    painter.end();
    EXPECT_TRUE(device.Texts().empty());
}

TEST(SimpleReport, TextsNeedASectionAndAColumn)
{
    CSimpleReport report;
    EXPECT_FALSE(report.AddText(0, "x", CSimpleReport::kFontValue));
    report.AddSection(kColumns, 3, "s", false);
    EXPECT_TRUE(report.AddText(2, "x", CSimpleReport::kFontValue));
    EXPECT_FALSE(report.AddText(3, "x", CSimpleReport::kFontValue));
    EXPECT_FALSE(report.AddText(-1, "x", CSimpleReport::kFontValue));
    // The section and the one accepted text; the refused calls added nothing.
    EXPECT_EQ(report.GetElements().size(), 2u);
}

TEST(CsvRow, QuotesEveryFieldAndMendsLineBreaks)
{
    // Quotes inside a field are doubled and the row ends in CR LF. Without replacing, a CR LF or
    // LF CR pair becomes one LF; with it each character becomes a space, so a pair leaves two. CR
    // CR is no pair and stays two breaks.
    const struct {
        const char* name;
        QStringList fields;
        bool replace;
        QByteArray row;
    } cases[] = {
        {"plain", {"a", "b"}, false, "\"a\",\"b\"\r\n"},
        {"empty fields", {"", ""}, false, "\"\",\"\"\r\n"},
        {"comma and quote", {"x, \"y\""}, false, "\"x, \"\"y\"\"\"\r\n"},
        {"CRLF, LFCR, CR, LF to LF", {"1\r\n2\n\r3\r4\n5"}, false, "\"1\n2\n3\n4\n5\"\r\n"},
        {"each CR and LF a space", {"1\r\n2\n\r3\r4\n5"}, true, "\"1  2  3 4 5\"\r\n"},
        {"CR CR stays two", {"a\r\rb"}, false, "\"a\n\nb\"\r\n"},
        {"UTF-8", {QString::fromUtf8("Zürich")}, false, "\"Z\xc3\xbcrich\"\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatCsvRow(c.fields, c.replace), c.row) << c.name;
    }
}

} // namespace
