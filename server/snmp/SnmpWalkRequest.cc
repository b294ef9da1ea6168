/*
 * Gathers the SNMP variables below an OID by repeated requests, either as one flat list for a
 * subtree or as a grid of cells for a table. The table side walks its columns one after another,
 * with GETNEXT for SNMPv1 and GETBULK otherwise, then merges them by row index. Each walk goes on
 * only while the returned OIDs lie below its starting OID and rise strictly, so an agent that
 * repeats itself cannot hold it forever. Columns must be set before a table is read.
 */
#include "server/snmp/SnmpWalkRequest.h"

#include "server/snmp/SnmpTableRequest.h"
#include "server/runtime/ResultNumbers.h"

#include <algorithm>

bool SnmpWalkRequest::IsEndOfData(const CResult& result)
{
    uint32_t number = result.GetNumber();
    return result.IsFailure() && (number == 15109 || number == 15110 || number == 15111);
}

namespace {
// SNMPv1 agents say "no next variable" with noSuchName.
bool IsEndOfView(const SnmpRequest& request, const CResult& result)
{
    if (SnmpWalkRequest::IsEndOfData(result))
        return true;
    // Later versions mark the end with an exception value instead, which IsEndOfData has already
    // covered.
    return request.Settings().version == SNMP_VERSION_1 &&
           request.GetRequestStatus() == SnmpRequest::kStatusErrorStatus &&
           request.GetErrorStatus() == SNMP_ERR_NOSUCHNAME;
}
} // namespace

CResult SnmpWalkRequest::Walk(const char* oidText)
{
    m_walkResults.clear();
    std::vector<oid> root;
    if (!SnmpRequest::ParseOid(oidText, root))
        return CResult::Error(15098);
    std::vector<oid> current = root;
    VxCore::CString currentText(oidText);
    size_t exchanges = 0;
    for (;;) {
        CResult result = GetNext(CSnmpVariableList{CSnmpVariable(currentText.GetText(), 0)});
        if (result.IsFailure()) {
            // Once one exchange has been answered, a failure ends the walk as a success with what
            // was gathered. Only a failure of the first request reaches the caller, and not when
            // it means the end of the view.
            if (exchanges > 0 || IsEndOfView(*this, result))
                return CResult();
            return result;
        }
        ++exchanges;
        if (Results().empty())
            return CResult();
        const CSnmpVariable& first = Results().front();
        std::vector<oid> next;
        // Being below the root is not enough: an agent that answers 1.3.6.1.9.2 after 1.3.6.1.9.5
        // would send the walk round in a circle.
        if (!CSnmpOid::Parse(first.OidRef(), next) || !CSnmpOid::IsBelow(root, next) ||
            CSnmpOid::Compare(next, current) <= 0)
            return CResult();
        // Tested before the push: with a bound of 2, two variables pass and a third one below the
        // root gives 15100.
        if (m_walkResults.size() >= m_bound)
            return CResult::Error(15100);
        m_walkResults.push_back(first);
        current = std::move(next);
        currentText = first.OidRef();
    }
}

int SnmpWalkRequest::GetResults(CSnmpVariableList& out) const
{
    out = m_walkResults;
    return static_cast<int>(out.size());
}

void SnmpTableRequest::SetColumns(const CSnmpVariableList& columns)
{
    m_columnOids.clear();
    for (const CSnmpVariable& column : columns)
        m_columnOids.emplace_back(column.OidRef().GetText(), 0);
}

CResult SnmpTableRequest::ReadTable()
{
    return ReadColumns(true);
}

// One GETNEXT goes out first, so a table the agent does not have gives success without cells. If
// something is there, single failing columns are tolerated, unlike in ReadTable.
CResult SnmpTableRequest::ReadTableIfPresent(const char* tableOid)
{
    bool nothingBelow = false;
    CResult probe = ProbeSubtree(tableOid, nothingBelow);
    if (probe.IsFailure())
        return probe;
    if (nothingBelow) {
        m_cells.clear();
        return CResult();
    }
    return ReadColumns(false);
}

int SnmpTableRequest::GetCells(CSnmpVariableList& out) const
{
    out = m_cells;
    return static_cast<int>(out.size());
}

// Asks for the variable that follows oidText and tests whether it still lies below it. An answer
// without variables leaves nothingBelow false, so the caller goes on to read the columns.
CResult SnmpTableRequest::ProbeSubtree(const char* oidText, bool& nothingBelow)
{
    nothingBelow = false;
    std::vector<oid> root;
    if (!SnmpRequest::ParseOid(oidText, root))
        return CResult::Error(15098);
    CResult result = GetNext(CSnmpVariableList{CSnmpVariable(oidText, 0)});
    if (result.IsFailure()) {
        if (IsEndOfView(*this, result)) {
            nothingBelow = true;
            return CResult();
        }
        return result;
    }
    if (Results().empty())
        return CResult();
    std::vector<oid> first;
    nothingBelow = !CSnmpOid::Parse(Results().front().OidRef(), first) ||
                   !CSnmpOid::IsBelow(root, first);
    return CResult();
}

CResult SnmpTableRequest::ReadColumns(bool stopOnError)
{
    std::vector<CColumn> columns;
    CResult failure;
    size_t failed = 0;
    bool stopped = false;
    for (const CSnmpVariable& columnOid : m_columnOids) {
        CColumn column;
        if (!CSnmpOid::Parse(columnOid.OidRef(), column.base)) {
            failure = CResult::Error(15098);
            stopped = true;
            break;
        }
        CResult result = WalkColumn(column);
        if (result.IsFailure()) {
            failure = result;
            // A timeout ends the read even where other failures are tolerated, as every further
            // column could wait out its own.
            if (result.GetNumber() == fw::result::kTimeout || stopOnError) {
                stopped = true;
                break;
            }
            ++failed;
        }
        // A failed column is kept with whatever it gathered, so that columns[c] still belongs to
        // m_columnOids[c] in BuildRows.
        columns.push_back(std::move(column));
    }
    if (m_columnOids.empty())
        return CResult();
    // In tolerant mode two failures out of three columns still give a table; three out of three
    // return the last failure.
    if (stopped || failed >= m_columnOids.size())
        return failure;
    BuildRows(columns);
    m_columns = static_cast<int32_t>(m_columnOids.size());
    return CResult();
}

CResult SnmpTableRequest::WalkColumn(CColumn& column)
{
    // SNMPv1 has no GETBULK.
    if (Settings().version == SNMP_VERSION_1)
        return WalkColumnNext(column);
    return WalkColumnBulk(column);
}

// Appends the leading run of results that belong to the column and moves `current` to the last one
// taken. False means a result ended the run; those before it are kept.
bool SnmpTableRequest::TakeResults(CColumn& column, std::vector<oid>& current, size_t& taken)
{
    taken = 0;
    for (const CSnmpVariable& variable : Results()) {
        std::vector<oid> name;
        if (!CSnmpOid::Parse(variable.OidRef(), name) || !CSnmpOid::IsBelow(column.base, name) ||
            CSnmpOid::Compare(name, current) <= 0)
            return false;
        column.entries.push_back(variable);
        // The row index is what follows the column's OID: base 1.3.6.1.9 and name 1.3.6.1.9.4.2
        // give the index 4.2.
        column.indexes.emplace_back(name.begin() + static_cast<long>(column.base.size()), name.end());
        current = std::move(name);
        ++taken;
    }
    return true;
}

CResult SnmpTableRequest::WalkColumnNext(CColumn& column)
{
    std::vector<oid> current = column.base;
    VxCore::CString currentText = CSnmpOid::ToText(current);
    for (;;) {
        CResult result = GetNext(CSnmpVariableList{CSnmpVariable(currentText.GetText(), 0)});
        if (result.IsFailure())
            return IsEndOfView(*this, result) ? CResult() : result;
        if (Results().empty())
            return CResult();
        size_t taken = 0;
        TakeResults(column, current, taken);
        if (taken == 0)
            return CResult();
        if (column.entries.size() > m_bound)
            return CResult::Error(15100);
        currentText = column.entries.back().OidRef();
    }
}

CResult SnmpTableRequest::WalkColumnBulk(CColumn& column)
{
    std::vector<oid> current = column.base;
    VxCore::CString currentText = CSnmpOid::ToText(current);
    for (;;) {
        CResult result = GetBulk(currentText.GetText());
        bool endOfData = false;
        if (result.IsFailure()) {
            if (!SnmpWalkRequest::IsEndOfData(result))
                return result;
            // The variables before the exception value are still good.
            endOfData = true;
        }
        size_t taken = 0;
        bool more = TakeResults(column, current, taken);
        // Tested ahead of the end of the column, so one that is too long fails even on its last
        // answer.
        if (column.entries.size() > m_bound)
            return CResult::Error(15100);
        if (endOfData || !more || taken == 0)
            return CResult();
        currentText = column.entries.back().OidRef();
    }
}

void SnmpTableRequest::BuildRows(std::vector<CColumn>& columns)
{
    // Rows are keyed by their index, so a column that lacks a row leaves only
    // that cell empty and never shifts its values into other rows.
    std::vector<std::vector<oid>> rowIndexes;
    for (const CColumn& column : columns)
        for (const std::vector<oid>& index : column.indexes)
            rowIndexes.push_back(index);
    std::sort(rowIndexes.begin(), rowIndexes.end(),
              [](const std::vector<oid>& a, const std::vector<oid>& b) {
                  return CSnmpOid::Compare(a, b) < 0;
              });
    rowIndexes.erase(std::unique(rowIndexes.begin(), rowIndexes.end()), rowIndexes.end());

    m_cells.clear();
    // One cursor per column is enough, because TakeResults leaves its indexes rising and the rows
    // are sorted too. Columns with indexes {1,3} and {1,2} give rows 1, 2, 3, where row 2 lacks
    // the first cell and row 3 the second. Cells are stored row by row.
    std::vector<size_t> next(columns.size(), 0);
    for (const std::vector<oid>& row : rowIndexes) {
        for (size_t c = 0; c < columns.size(); ++c) {
            CColumn& column = columns[c];
            size_t& at = next[c];
            if (at < column.indexes.size() && column.indexes[at] == row) {
                m_cells.push_back(column.entries[at]);
                ++at;
            } else {
                m_cells.emplace_back(m_columnOids[c].OidRef().GetText(), kSnmpTypeUnreadable,
                                     kNotAvailable, " ");
            }
        }
    }
    m_rows = static_cast<int32_t>(rowIndexes.size());
}
