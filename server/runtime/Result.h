#pragma once

#include <cstdint>

#include "server/runtime/BaseObject.h"

// One outcome: bits 31..30 severity (0 success, 1 warning, 2 error), bits
// 29..0 the message number.
// "Generic error": what a caller reports when nothing tells it more.
constexpr uint32_t kGenericError = 15001;

class CResult : public CBaseObject {
public:
    static constexpr uint32_t kWarning = 0x40000000u;
    static constexpr uint32_t kError = 0x80000000u;
    static constexpr uint32_t kSeverityMask = 0xC0000000u;
    static constexpr uint32_t kNumberMask = 0x3FFFFFFFu;

    CResult() = default;
    CResult(uint32_t code) : m_code(code) {}   // NOLINT: codes convert freely
    CResult(const CResult& other) = default;
    CResult& operator=(const CResult& other) = default;

    static CResult Error(uint32_t number) { return CResult(kError + number); }
    static CResult Warning(uint32_t number) { return CResult(kWarning + number); }

    uint32_t GetCode() const { return m_code; }
    uint32_t GetNumber() const { return m_code & kNumberMask; }
    uint32_t GetSeverity() const { return m_code & kSeverityMask; }
    // Success exactly when below 0x40000000; a warning is not a success.
    bool IsSuccess() const { return m_code < kWarning; }
    bool IsFailure() const { return !IsSuccess(); }

    // Message text for the code; "" when the table has no text for it.
    const char* GetMessage() const;

    // Of two results, the one of higher severity; the first on a tie.
    static CResult Combine(const CResult& first, const CResult& second);
    // Keeps this result unless `later` is more severe.
    CResult& CombineWith(const CResult& later) { return *this = Combine(*this, later); }

    friend bool operator==(const CResult& a, const CResult& b) { return a.m_code == b.m_code; }
    friend bool operator!=(const CResult& a, const CResult& b) { return a.m_code != b.m_code; }

private:
    uint32_t m_code = 0;
};

// Process-wide message table: number -> text, complete before main() and
// read-only afterwards, so lookups take no lock.
class CMessageTable {
public:
    // Text of the message number, "" when absent.
    static const char* Lookup(int32_t number);
    // Adds or replaces a row. Only for static initialisation.
    static void Register(int32_t number, const char* text);
};
