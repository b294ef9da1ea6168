/*
 * Translates the coded result of a table's Update into the helper's row codes; both overloads go
 * through one template.
 */
#include "tools/config/ConfigRows.h"

#include <exception>

namespace {

template <class Table, class Row>
int Update(Table& table, const Row& row) {
    try {
        const uint32_t code = table.Update(row).GetCode();
        if (code == 0) return kRowDone;
        if (code == DbResult::kDataNotFound) return kRowMissing;
        if (code == DbResult::kOpenRecordFailed) return kRowOpenFailed;
        if (code == DbResult::kInternalError) return kRowNotCached;
        // A code not tested above counts as a refused write, as does a std::exception thrown by
        // the table.
        return kRowWriteFailed;
    } catch (const std::exception&) {
        return kRowWriteFailed;
    }
}

} // namespace

int UpdateRow(CSnmpPrefTable& table, const CSnmpPrefRecord& row) {
    return Update(table, row);
}

int UpdateRow(CUnitIdentitySupportedTable& table, const CUnitIdentitySupportedRecord& row) {
    return Update(table, row);
}
