#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/vxcore/VxString.h"
#include "server/runtime/Result.h"
#include "server/snmp/abstraction/AbstractionModel.h"

// Index expressions of literal index rules ("[EXPR,N]"): numbers, + - * / ^
// and parentheses, read from right to left. False when the expression is not
// valid (the value is then left alone).
bool EvaluateIndexExpression(const std::string& expression, double& value);

// Number of rows of an entry: 1 for a scalar group, else the size of its
// index list (built on first use; -1 rows when building fails).
CResult GetRowCount(CAbstractionItemEntry& entry, const VxCore::CString& macAddress, int32_t& rowCount);

// The row count as the remote interface reports it for a found table group.
inline CResult GetAbstractionItemCount(CAbstractionItemEntry& entry, const VxCore::CString& macAddress,
                                       int32_t& count)
{
    return GetRowCount(entry, macAddress, count);
}

// The OIDs of one row, one per OID row of the entry's group: row < 0 gives
// the stored templates; otherwise every "x" becomes the row's index text.
// unitTypeId -1: unitText is a MAC address; otherwise an address of that type.
CResult GetRowOids(CAbstractionItemEntry& entry, int32_t row, const VxCore::CString& unitText, int32_t unitTypeId,
                   std::vector<VxCore::CString>& oids);
