#pragma once

#include "server/db/OperatorTables.h"

// The helper's row writes, with its small plain codes instead of the
// server's coded results.
enum ERowCode {
    kRowDone = 0,
    kRowExists = 1,       // add: a row with this key exists already
    kRowNotCached = 2,    // update: the data source was updated, the cache has no such row
    kRowMissing = 3,      // update: the data source has no row with this key
    kRowOpenFailed = 4,   // the record set did not open
    kRowWriteFailed = 5,  // the data source refused the write
};

// Overwrites the stored row of the record's key (every column).
int UpdateRow(CSnmpPrefTable& table, const CSnmpPrefRecord& row);
int UpdateRow(CUnitIdentitySupportedTable& table, const CUnitIdentitySupportedRecord& row);
