#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/runtime/Result.h"

// A 32-bit value in the byte order of the hierarchy and filter files (little
// endian): appended to `out`, read from the four bytes at `in`.
void AppendInt32Le(std::vector<uint8_t>& out, int32_t value);
int32_t ReadInt32Le(const uint8_t* in);

// One node of a filter's condition tree as a filter file stores it: 32-bit
// little-endian kind, depth, operator, group id, then the instance id (kind
// 1) or the value text with a closing zero byte (kind 2).
struct CFilterRecord {
    static constexpr int32_t kLogical = 0;
    static constexpr int32_t kVirtualGroup = 1;
    static constexpr int32_t kBuiltInGroup = 2;

    int32_t eKind = kLogical;
    int32_t lDepth = 0;
    int32_t lOperator = 0;
    int32_t lGroupId = 0;
    int32_t lInstanceId = 0;  // kind 1
    std::string strValue;     // kind 2
};

// The file content of the nodes, in order. False when a value text holds a
// zero byte (it could not be read back).
bool PackFilterRecords(const std::vector<CFilterRecord>& records, std::vector<uint8_t>& content);

// The nodes of a file content. A record that runs past the end (a damaged or
// cut file) gives 0x80003B18 and no nodes; nothing past the content is read.
CResult UnpackFilterRecords(const uint8_t* content, size_t length, std::vector<CFilterRecord>& records);
