/*
 * Turns the units of a tree into paged output or a CSV table. Both start from the same sorted
 * folder walk and the same record lookup, so they cover the same units in the same order; the
 * subclasses supply only titles, columns and values. For paged output, Prepare builds the content
 * once and paginates it for the device at hand, and Print then draws the pages. Records therefore
 * have to be set before the first Prepare, because a built report is not filled again. Printer
 * setups are shared between views of one kind, so a choice made through one view is met by the
 * next.
 */
#include "client/shell/reports/ReportViews.h"

#include <algorithm>

#include <QIODevice>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTreeWidgetItem>

#include "client/model/IdlText.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"

// ---- printer selection ----

bool CPrintingDeviceHelper::LoadDefaultPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        m_printerName = info.printerName();
        m_layout = QPageLayout(info.defaultPageSize(), QPageLayout::Portrait, QMarginsF());
    } else {
        // The empty name is what ApplyTo later reads as PDF output.
        m_printerName.clear();
        // A locale with US measurements gets Letter, any other gets A4.
        const bool letter = QLocale().measurementSystem() == QLocale::ImperialUSSystem;
        m_layout = QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
                               QMarginsF());
    }
    // Set in both cases, so HasPrinter is true afterwards even on a machine without a printer.
    m_held = true;
    return true;
}

bool CPrintingDeviceHelper::SetPortrait()
{
    // Refused before a selection is held, since LoadDefaultPrinter replaces the whole layout and
    // the orientation would be lost.
    if (!m_held) {
        return false;
    }
    m_layout.setOrientation(QPageLayout::Portrait);
    return true;
}

bool CPrintingDeviceHelper::SetLandscape()
{
    if (!m_held) {
        return false;
    }
    m_layout.setOrientation(QPageLayout::Landscape);
    return true;
}

void CPrintingDeviceHelper::ApplyTo(QPrinter& printer) const
{
    // An empty name is a valid selection here, not a missing one.
    if (m_printerName.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
    } else {
        printer.setPrinterName(m_printerName);
    }
    // Applied after the printer or format is chosen, so that the layout lands on the output that
    // will be used.
    printer.setPageLayout(m_layout);
}

void CPrintingDeviceHelper::TakeFrom(const QPrinter& printer)
{
    // PDF output is stored as an empty name, even if the printer object carries one, so that
    // ApplyTo restores PDF.
    m_printerName = printer.outputFormat() == QPrinter::PdfFormat ? QString() : printer.printerName();
    m_layout = printer.pageLayout();
    m_held = true;
}

// ---- CSV ----

QString GetGroupPath(CTreeItemTemplate* folder, bool withPrefix)
{
    QString path;
    // Climbs from the folder and stops at the item without a parent, which is left out. For root,
    // A, B the path grows from "\B" to "\A\B"; a null folder or the root itself gives an empty
    // path.
    for (QTreeWidgetItem* item = folder != nullptr ? folder->GetTreeItem() : nullptr;
         item != nullptr && item->parent() != nullptr; item = item->parent()) {
        CTreeItemTemplate* object = CLeftView::TemplateOf(item);
        // An item without a template still adds its backslash, so the depth stays visible in the
        // path.
        path.prepend(QLatin1Char('\\') + QString::fromStdString(object != nullptr ? object->GetLabel() : std::string()));
    }
    if (!path.isEmpty() && withPrefix) {
        path.prepend(QStringLiteral("Group: "));
    }
    return path;
}

// Line breaks are settled first, then quotes are doubled, then the field is wrapped, so the
// wrapping quotes are never doubled themselves. An empty list gives a row of CR LF alone.
QByteArray FormatCsvRow(const QStringList& fields, bool replaceLineBreaks)
{
    QByteArray row;
    for (int i = 0; i < fields.size(); ++i) {
        QString field = fields[i];
        if (replaceLineBreaks) {
            // Each character is replaced by itself, so a CR LF pair becomes two spaces.
            field.replace(QLatin1Char('\r'), QLatin1Char(' '));
            field.replace(QLatin1Char('\n'), QLatin1Char(' '));
        } else {
            // CR LF, LF CR and a lone CR each become one LF.
            QString out;
            out.reserve(field.size());
            for (int k = 0; k < field.size(); ++k) {
                const QChar c = field[k];
                if (c == QLatin1Char('\r')) {
                    // The second half of a pair is skipped so that it does not count as another
                    // break: CR LF CR LF gives two LFs, and so does CR CR. The length test comes
                    // first because the break may be the field's last character.
                    if (k + 1 < field.size() && field[k + 1] == QLatin1Char('\n')) {
                        ++k;
                    }
                    out += QLatin1Char('\n');
                } else if (c == QLatin1Char('\n')) {
                    if (k + 1 < field.size() && field[k + 1] == QLatin1Char('\r')) {
                        ++k;
                    }
                    out += QLatin1Char('\n');
                } else {
                    out += c;
                }
            }
            field = out;
        }
        // A field holding 6" rack comes out as "6"" rack", which a CSV reader turns back into one
        // quote.
        field.replace(QLatin1String("\""), QLatin1String("\"\""));
        if (i > 0) {
            row += ',';
        }
        row += '"' + field.toUtf8() + '"';
    }
    row += "\r\n";
    return row;
}

bool WriteCsvRow(QIODevice& file, bool replaceLineBreaks, const QStringList& fields)
{
    const QByteArray row = FormatCsvRow(fields, replaceLineBreaks);
    // A failed write returns -1 and a partial one a smaller count, so both give false. On a
    // buffered device true means only that the bytes were accepted; flushing them can still fail.
    return file.write(row) == row.size();
}

// ---- report views ----

namespace {

QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// The base class has no table: it leaves the file untouched and reports success.
bool CReportView::WriteCsv(QIODevice&, bool)
{
    return true;
}

CPrintingDeviceHelper& CReportView::GetPrinterSetup()
{
    // One per report type for the life of the process.
    static CPrintingDeviceHelper setups[2];
    // The kind's value is the array index, so adding a kind to EKind also means enlarging the
    // array.
    return setups[m_kind];
}

bool CReportView::GetReportPrinter()
{
    CPrintingDeviceHelper& setup = GetPrinterSetup();
    // The default is loaded, and its orientation set, only while nothing is held. Later calls
    // leave a choice kept by TakeFrom as it is, orientation included.
    if (!setup.HasPrinter() && setup.LoadDefaultPrinter()) {
        if (m_kind == kDetail) {
            setup.SetPortrait();
        } else {
            setup.SetLandscape();
        }
    }
    return setup.HasPrinter();
}

bool CReportView::BuildReport()
{
    // False keeps m_built unset, so Prepare calls BuildReport again each time until an override
    // returns true.
    return false;
}

// Gathers the units afresh on each call. The entries hold plain pointers to the tree's objects and
// own nothing, so they must not be kept beyond the tree items they point to.
std::vector<CReportView::UnitFolder> CReportView::CollectFolders()
{
    std::vector<UnitFolder> result;
    if (m_tree == nullptr) {
        return result;
    }
    std::vector<CTreeItemTemplate*> folders;
    m_tree->CollectUnitFolders(folders);
    for (CTreeItemTemplate* folder : folders) {
        std::vector<CTreeItemTemplate*> items;
        folder->CollectUnitItems(items);
        UnitFolder entry{folder, {}};
        for (CTreeItemTemplate* item : items) {
            // The cast is unchecked: it relies on CollectUnitItems handing out nothing but
            // CUnitTemplate objects.
            entry.units.push_back(static_cast<CUnitTemplate*>(item));
        }
        // Stable, so units with equal addresses keep the order in which the folder listed them.
        std::stable_sort(entry.units.begin(), entry.units.end(), [](CUnitTemplate* a, CUnitTemplate* b) {
            return a->GetUnitId().m_macAddress < b->GetUnitId().m_macAddress;
        });
        result.push_back(std::move(entry));
    }
    return result;
}

void CReportView::BuildSections(const QString& title, const CSimpleReportColumn* columns, int count,
                                const UnitRows& rows)
{
    // Without a tree not even the title is set.
    if (m_tree == nullptr) {
        return;
    }
    m_report.SetTitle(title);
    const std::vector<UnitFolder> folders = CollectFolders();
    for (size_t f = 0; f < folders.size(); ++f) {
        m_report.AddSection(columns, count, GetGroupPath(folders[f].folder, true), true);
        for (CUnitTemplate* unit : folders[f].units) {
            // The callback runs here, before BuildSections returns, so the callers' lambdas may
            // capture locals by reference.
            rows(*unit, RecordOf(*unit));
        }
        // Every folder starts a page whose head shows its group path.
        if (f + 1 < folders.size()) {
            // With three folders this runs after the first and the second; the last one gets no
            // break behind it.
            m_report.AddSkipPage();
        }
    }
}

bool CReportView::WriteCsvTable(QIODevice& file, bool replaceLineBreaks, const QStringList& header, bool groupPrefix,
                                const UnitFields& fields)
{
    // Returns success with nothing written, not even the header row.
    if (m_tree == nullptr) {
        return true;
    }
    bool ok = WriteCsvRow(file, replaceLineBreaks, header);
    for (const UnitFolder& folder : CollectFolders()) {
        const QString group = GetGroupPath(folder.folder, groupPrefix);
        for (CUnitTemplate* unit : folder.units) {
            // The test of ok comes first, so after one failed write no further row is formatted or
            // written, though the loops run on. Rows written before the failure stay in the file.
            ok = ok && WriteCsvRow(file, replaceLineBreaks, QStringList{group} + fields(*unit, RecordOf(*unit)));
        }
    }
    return ok;
}

// Building and paginating are kept apart because the content stays the same while the page breaks
// depend on the device. The page count therefore holds only for the device given last.
int CReportView::Prepare(QPaintDevice& device)
{
    if (!m_built) {
        m_built = BuildReport();
    }
    m_report.Paginate(device);
    return m_report.GetPageCount();
}

bool CReportView::Print(QPrinter& printer)
{
    // Comes before the range is worked out, since the page count used below is the one for this
    // printer.
    Prepare(printer);
    QPainter painter;
    // Fails when the printer cannot start a job, for example when its output file cannot be
    // opened.
    if (!painter.begin(&printer)) {
        return false;
    }
    int first = printer.fromPage();
    int last = printer.toPage();
    // A printer with no range set reports 0 for both ends, which selects the whole report. For
    // five pages, 0 to 0 becomes 1 to 5.
    if (first < 1 || last < first) {
        first = 1;
        last = m_report.GetPageCount();
    }
    // Cuts a range that runs past the end: of five pages, 2 to 9 draws 2 to 5, while 7 to 9 draws
    // none because the loop does not start.
    last = std::min(last, m_report.GetPageCount());
    for (int page = first; page <= last; ++page) {
        // Beginning the painter has already opened the first sheet, so a new one is needed only
        // between pages.
        if (page > first) {
            printer.newPage();
        }
        m_report.SetCurrentPage(page);
        m_report.PrintPage(painter);
    }
    // Ending the painter closes the job, and its result becomes the result of the print.
    return painter.end();
}

// ---- summary ----

namespace {

// AddText addresses these columns by position, so reordering them means changing the indexes in
// BuildReport, and adding one also means changing the count of 6 passed there.
const CSimpleReportColumn kSummaryColumns[] = {
    {QStringLiteral("MAC Address"), 0, kAlignLeft},   {QStringLiteral("SNMP sysName"), 300, kAlignLeft},
    {QStringLiteral("IP Address"), 700, kAlignLeft},  {QStringLiteral("Status"), 1020, kAlignLeft},
    {QStringLiteral("Type"), 1220, kAlignLeft},       {QStringLiteral("SNMP sysDescription"), 1560, kAlignLeft},
};

// The columns carry no titles because each row brings its own label: labels go to column 1 and
// values to column 2, while column 0 gets no text.
const CSimpleReportColumn kDetailColumns[] = {
    {QString(), 0, kAlignLeft},
    {QString(), 120, kAlignLeft},
    {QString(), 620, kAlignLeft},
};

} // namespace

bool CDeviceSummaryView::BuildReport()
{
    // Also succeeds without a tree: no section is added, yet the report counts as built.
    BuildSections(QStringLiteral("Fleetwarden Network - Summary report"), kSummaryColumns, 6,
                  [this](CUnitTemplate& unit, const CUnitInfo& record) {
                      m_report.AddText(0, Text(unit.GetUnitId().GetMacAddress()), CSimpleReport::kFontValue);
                      m_report.AddText(1, Text(record.GetSysName()), CSimpleReport::kFontValue);
                      m_report.AddText(2, Text(record.GetIpAddress()), CSimpleReport::kFontValue);
                      m_report.AddText(3, Text(record.GetStatusText()), CSimpleReport::kFontValue);
                      m_report.AddText(5, Text(record.GetSysDescr()), CSimpleReport::kFontValue);
                      m_report.AddText(4, ProductTypeText(unit, record), CSimpleReport::kFontValue);
                      m_report.AddSkipRow();
                  });
    return true;
}

bool CDeviceSummaryView::WriteCsv(QIODevice& file, bool replaceLineBreaks)
{
    return WriteCsvTable(file, replaceLineBreaks,
                         {"Group", "MAC Address", "SNMP sysName", "IP Address", "Status", "Type",
                          "SNMP sysDescription"},
                         true, [this](CUnitTemplate& unit, const CUnitInfo& record) -> QStringList {
                             // The order must follow the header above, less "Group", which
                             // WriteCsvTable puts in front: six values for seven headings. Nothing
                             // checks that the two lists match.
                             return {Text(unit.GetUnitId().GetMacAddress()), Text(record.GetSysName()),
                                     Text(record.GetIpAddress()), Text(record.GetStatusText()),
                                     ProductTypeText(unit, record), Text(record.GetSysDescr())};
                         });
}

// ---- detail ----

bool CReportDetailView::BuildReport()
{
    // Shared by the top and the bottom of each unit's block, so both rules look alike.
    const auto separator = [this] {
        m_report.AddLine(100, CSimpleReport::kPenSolid);
        m_report.AddSkipRow();
    };
    BuildSections(QStringLiteral("Fleetwarden Network - Detail report"), kDetailColumns, 3,
                  [&](CUnitTemplate& unit, const CUnitInfo& record) {
                      separator();
                      // (label, value, blank half-line below)
                      const struct {
                          const char* label;
                          QString value;
                          bool blank;
                      } fields[] = {
                          {"MAC Address", Text(unit.GetUnitId().GetMacAddress()), false},
                          {"Friendly name", Text(record.GetFriendlyName()), true},
                          {"SNMP sysName", Text(record.GetSysName()), false},
                          {"SNMP sysContact", Text(record.GetSysContact()), false},
                          {"SNMP sysLocation", Text(record.GetSysLocation()), false},
                          {"SNMP sysDescr", Text(record.GetSysDescr()), false},
                          {"SNMP sysObjectId", Text(record.GetSysObjectId()), true},
                          {"IP Address", Text(record.GetIpAddress()), false},
                          {"Status", Text(record.GetStatusText()), true},
                          {"Configuration state", Text(record.GetConfigurationStateText()), true},
                          {"Product type", ProductTypeText(unit, record), false},
                          {"Software version", Text(record.GetSoftwareVersion()), false},
                          {"Hardware version", Text(record.GetHardwareVersion()), false},
                      };
                      // Each entry takes one row, in the order of the table above, so a new detail
                      // line needs only an entry there and its counterpart in WriteCsv.
                      for (const auto& field : fields) {
                          m_report.AddText(1, QString::fromLatin1(field.label), CSimpleReport::kFontLabel);
                          m_report.AddText(2, field.value, CSimpleReport::kFontValue);
                          m_report.AddSkipRow();
                          if (field.blank) {
                              // A second skip on top of the row's own sets groups apart, such as
                              // the names from the SNMP values.
                              m_report.AddSkipRow();
                          }
                      }
                      separator();
                      // Extra space after the closing rule, before the next unit's opening one.
                      m_report.AddSkipRow();
                      m_report.AddSkipRow();
                  });
    return true;
}

bool CReportDetailView::WriteCsv(QIODevice& file, bool replaceLineBreaks)
{
    // The group column holds the bare path here, such as "\A\B", where the summary writes "Group:
    // \A\B"; the false passed below decides that.
    return WriteCsvTable(
        file, replaceLineBreaks,
        {"Group", "MAC Address", "Friendly name", "SNMP sysName", "SNMP sysContact", "SNMP sysLocation",
         "SNMP sysDescr", "SNMP sysObjectId", "IP Address", "Status", "Configuration state", "Product type",
         "Software version", "Hardware version"},
        false, [this](CUnitTemplate& unit, const CUnitInfo& record) -> QStringList {
            // Thirteen values for fourteen headings, the group being added by WriteCsvTable. They
            // repeat the fields of BuildReport in the same order, so a change to one list belongs
            // in the header and in the other list too.
            return {Text(unit.GetUnitId().GetMacAddress()), Text(record.GetFriendlyName()), Text(record.GetSysName()),
                    Text(record.GetSysContact()),           Text(record.GetSysLocation()),  Text(record.GetSysDescr()),
                    Text(record.GetSysObjectId()),          Text(record.GetIpAddress()),    Text(record.GetStatusText()),
                    Text(record.GetConfigurationStateText()), ProductTypeText(unit, record),
                    Text(record.GetSoftwareVersion()),      Text(record.GetHardwareVersion())};
        });
}
