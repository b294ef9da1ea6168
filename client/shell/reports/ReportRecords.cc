// What a report shows of its units: read on a worker before it is built,
// then looked up while it is built and written.
#include "client/shell/reports/ReportViews.h"

#include "client/session/FleetwardenClientDoc.h"
#include "client/model/IdlText.h"
#include "client/async/WorkOwner.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"

// Walks the tree, so it belongs on the GUI thread; the plain numbers it returns are all that
// ReadReportRecords needs, which keeps tree objects off the worker.
std::vector<int> CReportView::UnitNumbers()
{
    std::vector<int> numbers;
    for (const UnitFolder& folder : CollectFolders()) {
        for (CUnitTemplate* unit : folder.units) {
            numbers.push_back(unit->GetUnitId().m_unitNumber);
        }
    }
    return numbers;
}

SReportRecords ReadReportRecords(CFleetwardenClientDoc& doc, const std::vector<int>& unitNumbers,
                                 const fwwait::CStopToken& stop)
{
    SReportRecords read;
    CUnitCollection& units = doc.GetUnitCollection();
    for (int number : unitNumbers) {
        // A cancelled read drops what this reads: no further call for it.
        if (stop.StopRequested()) {
            // What was read so far is still returned, so after a stop the result may cover only
            // the first units of the list.
            break;
        }
        const CUnitInfo record = units.GetUnitInfo(number, false, false);
        read.records[number] = record;
        std::string text;
        VxCore::ProductInfo product;
        // A product is asked for only when the record is loaded. The map is keyed by product id,
        // so ten units of one type leave one entry.
        if (record.IsLoaded(text) && units.GetProductInfo(record.GetRecord().lProductId, product)) {
            read.products[record.GetRecord().lProductId] = product;
        }
    }
    return read;
}

CUnitInfo CReportView::RecordOf(const CUnitTemplate& unit)
{
    // Records set beforehand win over the cache, so a unit shows the values that were read for
    // this report.
    const auto read = m_records.records.find(unit.GetUnitId().m_unitNumber);
    if (read != m_records.records.end()) {
        return read->second;
    }
    if (m_tree == nullptr) {
        return CUnitInfo();
    }
    return m_tree->GetDocument().GetUnitCollection().GetHeldUnitInfo(unit.GetUnitId().m_unitNumber);
}

QString CReportView::ProductTypeText(const CUnitTemplate& unit, const CUnitInfo& record)
{
    std::string text;
    // For a record that is not loaded, the text IsLoaded filled in stands in the type's place.
    if (!record.IsLoaded(text)) {
        return QString::fromStdString(text);
    }
    const auto read = m_records.products.find(record.GetRecord().lProductId);
    if (read != m_records.products.end()) {
        return QString::fromUtf8(IdlText(read->second.strProductName));
    }
    VxCore::ProductInfo product;
    // Fallback for a product missing from the records: the held one is looked up by unit id, and
    // the field stays blank if there is none.
    if (m_tree == nullptr || !m_tree->GetDocument().GetUnitCollection().GetHeldProductInfo(unit.GetUnitId(), product)) {
        return QString();
    }
    return QString::fromUtf8(IdlText(product.strProductName));
}
