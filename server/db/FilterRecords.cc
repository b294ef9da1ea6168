/*
 * Converts a filter's condition nodes to and from the flat byte form kept in a filter file.
 * Packing and unpacking share the two little-endian helpers and must agree on the layout: 16 bytes
 * of header, then a tail chosen by the kind. Both build their result in a local vector and swap it
 * in at the end, so a failure leaves the caller's vector as it was.
 */
#include "server/db/FilterRecords.h"

#include <cstring>

#include "server/db/DbResults.h"

void AppendInt32Le(std::vector<uint8_t>& out, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// The caller must have checked that four bytes are there. Each byte is widened to unsigned before
// the shift, so a high byte of 0x80 or more does not overflow a signed int; FE FF FF FF reads as
// -2.
int32_t ReadInt32Le(const uint8_t* in) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(in[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

bool PackFilterRecords(const std::vector<CFilterRecord>& records, std::vector<uint8_t>& content) {
    std::vector<uint8_t> out;
    for (const CFilterRecord& record : records) {
        AppendInt32Le(out, record.eKind);
        AppendInt32Le(out, record.lDepth);
        AppendInt32Le(out, record.lOperator);
        // A logical node loses its group id here: lGroupId 7 is written as 0 and reads back as 0.
        AppendInt32Le(out, record.eKind == CFilterRecord::kLogical ? 0 : record.lGroupId);
        if (record.eKind == CFilterRecord::kVirtualGroup) {
            AppendInt32Le(out, record.lInstanceId);
        } else if (record.eKind == CFilterRecord::kBuiltInGroup) {
            if (record.strValue.find('\0') != std::string::npos) return false;
            out.insert(out.end(), record.strValue.begin(), record.strValue.end());
            out.push_back(0);
        }
    }
    content.swap(out);
    return true;
}

CResult UnpackFilterRecords(const uint8_t* content, size_t length, std::vector<CFilterRecord>& records) {
    std::vector<CFilterRecord> out;
    size_t at = 0;
    while (at < length) {
        // at never passes length, so the subtraction cannot wrap round. An empty content skips the
        // loop and gives success with no nodes.
        if (length - at < 16) return DbResult::kFileReadError;
        CFilterRecord record;
        record.eKind = ReadInt32Le(content + at);
        record.lDepth = ReadInt32Le(content + at + 4);
        record.lOperator = ReadInt32Le(content + at + 8);
        record.lGroupId = ReadInt32Le(content + at + 12);
        at += 16;
        if (record.eKind == CFilterRecord::kVirtualGroup) {
            if (length - at < 4) return DbResult::kFileReadError;
            record.lInstanceId = ReadInt32Le(content + at);
            at += 4;
        } else if (record.eKind == CFilterRecord::kBuiltInGroup) {
            // The search is limited to the bytes left, so a text without its closing zero is an
            // error. For "AB" and its zero, n is 2 and at moves on by 3.
            const void* end = std::memchr(content + at, 0, length - at);
            if (!end) return DbResult::kFileReadError;
            size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - (content + at));
            record.strValue.assign(reinterpret_cast<const char*>(content + at), n);
            at += n + 1;
        }
        out.push_back(std::move(record));
    }
    records.swap(out);
    return 0;
}
