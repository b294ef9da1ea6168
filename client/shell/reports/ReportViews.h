#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QPageLayout>
#include <QString>
#include <QStringList>

#include "client/async/Synchronizer.h"
#include "client/session/UnitInfo.h"
#include "client/shell/reports/SimpleReport.h"

class CFleetwardenClientDoc;
class CLeftView;
class CTreeItemTemplate;
class CUnitTemplate;
class QIODevice;
class QPrinter;

// A printer selection kept for one report type: a printer name (empty: PDF
// output, always at hand) and a page layout.
class CPrintingDeviceHelper {
public:
    virtual ~CPrintingDeviceHelper() = default;

    bool HasPrinter() const { return m_held; }
    // The machine's default printer; a PDF output on the locale's default
    // page size when there is none.
    bool LoadDefaultPrinter();
    bool SetPortrait();
    bool SetLandscape();
    // Sets the printer up as held.
    void ApplyTo(QPrinter& printer) const;
    // Keeps what the operator chose in a print or page setup dialog.
    void TakeFrom(const QPrinter& printer);

    const QString& GetPrinterName() const { return m_printerName; }
    const QPageLayout& GetPageLayout() const { return m_layout; }

private:
    bool m_held = false;
    QString m_printerName;
    QPageLayout m_layout;
};

// The labels of the folder and its parents below the top-level item, from
// the top down, each after a backslash; "Group: " in front when asked and
// not empty.
QString GetGroupPath(CTreeItemTemplate* folder, bool withPrefix);

// One CSV row: every field quoted, quotes doubled, CR LF at the end. Line
// breaks inside a field become spaces (replace on) or a single LF.
QByteArray FormatCsvRow(const QStringList& fields, bool replaceLineBreaks);
bool WriteCsvRow(QIODevice& file, bool replaceLineBreaks, const QStringList& fields);

// What a report shows of its units, read before it is built.
struct SReportRecords {
    std::map<int, CUnitInfo> records;               // by unit number
    std::map<long, VxCore::ProductInfo> products;   // by product id
};
// Reads the units' records and products; a record or product the cache no
// longer holds comes from the server, so never on the GUI thread.
SReportRecords ReadReportRecords(CFleetwardenClientDoc& doc, const std::vector<int>& unitNumbers,
                                 const fwwait::CStopToken& stop);

// A fleet report over the unit tree of one connection window: the folders
// that hold units, in tree order, units by MAC address.
class CReportView {
public:
    enum EKind { kSummary = 0, kDetail = 1 };

    // No tree: the report is empty and the CSV has no rows.
    CReportView(CLeftView* tree, EKind kind) : m_tree(tree), m_kind(kind) {}
    virtual ~CReportView() = default;
    CReportView(const CReportView&) = delete;
    CReportView& operator=(const CReportView&) = delete;

    // False when a write failed.
    virtual bool WriteCsv(QIODevice& file, bool replaceLineBreaks);
    virtual bool BuildReport();
    // The report type's printer setup (kept for the process) holds a
    // printer: the default one, portrait for the detail report, landscape
    // for the summary.
    bool GetReportPrinter();
    CPrintingDeviceHelper& GetPrinterSetup();

    // Built once, then paginated on the device; the page count.
    int Prepare(QPaintDevice& device);
    // Prepared, then the pages of the printer's range drawn (print and
    // preview alike).
    bool Print(QPrinter& printer);

    // The numbers of the units the report covers.
    std::vector<int> UnitNumbers();
    // What the report shows of its units; a unit not in it shows as the
    // cache holds it, never asking the server.
    void SetRecords(SReportRecords records) { m_records = std::move(records); }

    CSimpleReport& GetReport() { return m_report; }
    bool IsBuilt() const { return m_built; }

protected:
    struct UnitFolder {
        CTreeItemTemplate* folder;
        std::vector<CUnitTemplate*> units;
    };
    // The unit-holding folders.
    std::vector<UnitFolder> CollectFolders();
    CUnitInfo RecordOf(const CUnitTemplate& unit);
    using UnitRows = std::function<void(CUnitTemplate& unit, const CUnitInfo& record)>;
    using UnitFields = std::function<QStringList(CUnitTemplate& unit, const CUnitInfo& record)>;
    // The title, then per folder a section titled by its group path with
    // its units' rows; a forced page break between folders.
    void BuildSections(const QString& title, const CSimpleReportColumn* columns, int count, const UnitRows& rows);
    // The header row, then one row per unit: its group, then its fields.
    bool WriteCsvTable(QIODevice& file, bool replaceLineBreaks, const QStringList& header, bool groupPrefix,
                       const UnitFields& fields);
    QString ProductTypeText(const CUnitTemplate& unit, const CUnitInfo& record);

    CLeftView* m_tree;
    const EKind m_kind;
    CSimpleReport m_report;
    SReportRecords m_records;
    bool m_built = false;
};

class CDeviceSummaryView : public CReportView {
public:
    explicit CDeviceSummaryView(CLeftView* tree) : CReportView(tree, kSummary) {}
    bool WriteCsv(QIODevice& file, bool replaceLineBreaks) override;
    bool BuildReport() override;
};

class CReportDetailView : public CReportView {
public:
    explicit CReportDetailView(CLeftView* tree) : CReportView(tree, kDetail) {}
    bool WriteCsv(QIODevice& file, bool replaceLineBreaks) override;
    bool BuildReport() override;
};
