#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace VxCore {

// Byte string shared by client, server and tools. Held in a std::string rather
// than a shared block with a one-byte share count: these strings cross threads
// in the server, and an unsynchronised count would corrupt memory. Capacity is
// still reported in 32-byte steps, as callers size buffers from it.
class CString {
public:
    CString() = default;
    CString(const char* text);                 // NOLINT: implicit by design
    CString(const char* bytes, int length);
    CString(std::string_view text);            // NOLINT
    CString(const CString& other) = default;
    CString(CString&& other) noexcept;
    virtual ~CString() = default;

    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* text);

    // The text; "" for the empty string, never null.
    const char* GetText() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }   // NOLINT
    int GetLength() const { return static_cast<int>(m_text.size()); }
    int GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_text.empty(); }
    const std::string& str() const { return m_text; }

    void Empty();
    void Copy(const CString& source);
    // Assign, Append and Reserve throw std::length_error for a length no
    // 32-byte-rounded int capacity can hold, before reading any byte.
    void Assign(const char* bytes, int length);
    bool PrepareBuffer(int length);
    void Reserve(int length);
    void MakeExclusive() {}
    bool IsShared() const { return false; }
    void Append(const char* bytes, int length);
    void Append(const CString& other) { Append(other.GetText(), other.GetLength()); }
    void AppendChar(char c);

    // True when the string holds exactly `length` bytes equal to `bytes`;
    // two empty texts are equal (`bytes` is not read for length 0).
    bool EqualsBytes(const char* bytes, int length) const;

    static int TextLength(const char* text);
    static int RoundCapacity(int length);

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_text != b.m_text; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }
    // Against a C text: compares the bytes (a null text reads as ""), never the
    // pointers, and spares callers an ambiguous overload.
    friend bool operator==(const CString& a, const char* b) { return a.m_text == (b ? b : ""); }
    friend bool operator==(const char* a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const CString& b) { return !(b == a); }

private:
    std::string m_text;
    int m_capacity = 0;
};

// The string followed by the text; a null or empty text adds nothing.
CString ConcatStringAndText(const CString& string, const char* text);
// The first string's text immediately followed by the second's.
CString ConcatStrings(const CString& first, const CString& second);

} // namespace VxCore
