#pragma once

#include <cstdint>

// Result codes of the database layer and the group store's files; their
// texts are in the message table.
namespace DbResult {
constexpr uint32_t kDataExists = 0x80003E89u;        // "Data already exist."
constexpr uint32_t kInternalError = 0x80003E8Au;     // "Internal Error (DataBaseManager)."
constexpr uint32_t kDataNotFound = 0x80003E8Cu;      // "Data not found."
constexpr uint32_t kOpenRecordFailed = 0x80003E8Du;  // "OpenRecord failed (DataBaseManager)."

constexpr uint32_t kMemoryError = 0x80003B12u;         // "Internal memory error"
constexpr uint32_t kFileCreateError = 0x80003B16u;     // "File creation error"
constexpr uint32_t kFileWriteError = 0x80003B17u;      // "File write error"
constexpr uint32_t kFileReadError = 0x80003B18u;       // "File read error"
constexpr uint32_t kFileNotFound = 0x80003B19u;        // "File not found"
constexpr uint32_t kHierarchyNameInvalid = 0x80003B1Au;
constexpr uint32_t kFilterNameInvalid = 0x80003B1Bu;
constexpr uint32_t kHierarchyExists = 0x80003B1Cu;
constexpr uint32_t kFilterExists = 0x80003B1Du;
} // namespace DbResult
