#pragma once

#include "server/snmp/SnmpWalkRequest.h"

// Reads a table column by column (GETNEXT under SNMPv1, GETBULK otherwise)
// and lays the columns side by side into rows.
class SnmpTableRequest : public SnmpRequest {
public:
    static constexpr const char* kNotAvailable = "Not available";

    ~SnmpTableRequest() override = default;

    void SetColumns(const CSnmpVariableList& columns);
    CResult ReadTable();
    CResult ReadTableIfPresent(const char* tableOid);
    int GetCells(CSnmpVariableList& out) const;
    int32_t GetRowCount() const { return m_rows; }
    int32_t GetColumnCount() const { return m_columns; }
    void SetBound(size_t bound) { m_bound = bound; }

protected:
    struct CColumn {
        std::vector<oid> base;
        CSnmpVariableList entries;
        std::vector<std::vector<oid>> indexes;   // row index of each entry
    };

    CResult ProbeSubtree(const char* oidText, bool& nothingBelow);
    CResult ReadColumns(bool stopOnError);
    CResult WalkColumn(CColumn& column);
    CResult WalkColumnNext(CColumn& column);
    CResult WalkColumnBulk(CColumn& column);
    void BuildRows(std::vector<CColumn>& columns);

private:
    // Appends what the last exchange returned while it stays in the column and
    // increases; false once the column has ended.
    bool TakeResults(CColumn& column, std::vector<oid>& current, size_t& taken);

    int32_t m_rows = 0;
    int32_t m_columns = 0;
    CSnmpVariableList m_columnOids;
    CSnmpVariableList m_cells;
    size_t m_bound = kSnmpDefaultWalkBound;
};
