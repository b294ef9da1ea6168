/*
 * Implements a byte string whose text lives in a std::string while m_capacity separately reports a
 * size in steps of 32. The two are kept in step by hand: the paths that lengthen the text raise
 * m_capacity to cover it, and Empty or moving from a string sets it back to zero. Lengths are
 * ints, so rounding and appending refuse sums that an int cannot hold.
 */
#include "common/vxcore/VxString.h"

#include <climits>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace VxCore {

CString::CString(const char* text) { Assign(text, TextLength(text)); }

CString::CString(const char* bytes, int length) { Assign(bytes, length); }

CString::CString(std::string_view text) { Assign(text.data(), static_cast<int>(text.size())); }

CString::CString(CString&& other) noexcept
    : m_text(std::move(other.m_text)), m_capacity(other.m_capacity) {
    // A moved-from std::string has an unspecified value, so it is cleared to match the zero
    // capacity.
    other.m_text.clear();
    other.m_capacity = 0;
}

CString& CString::operator=(const CString& other) {
    if (this != &other) Copy(other);
    return *this;
}

CString& CString::operator=(CString&& other) noexcept {
    if (this != &other) {
        m_text = std::move(other.m_text);
        m_capacity = other.m_capacity;
        other.m_text.clear();
        other.m_capacity = 0;
    }
    return *this;
}

CString& CString::operator=(const char* text) {
    Assign(text, TextLength(text));
    return *this;
}

int CString::TextLength(const char* text) {
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// Rounds up to the next multiple of 32: 1 and 32 give 32, 33 gives 64. Zero and negative lengths
// give 0.
int CString::RoundCapacity(int length) {
    if (length <= 0) return 0;
    // The largest multiple of 32 that an int holds.
    if (length > INT_MAX - 31) throw std::length_error("VxCore::CString: text too long");
    return (length + 31) / 32 * 32;
}

void CString::Empty() {
    // Swapping with a temporary gives the storage back, which clear() need not do.
    std::string().swap(m_text);
    m_capacity = 0;
}

void CString::Copy(const CString& source) {
    if (this == &source) return;
    if (source.m_capacity == 0) {
        Empty();
        return;
    }
    m_text = source.m_text;
    m_capacity = source.m_capacity;
}

// Discards the text but keeps a capacity that is already large enough. The answer is false only
// when the capacity is still zero, as for length 0 on a new string.
bool CString::PrepareBuffer(int length) {
    if (m_capacity < length) {
        m_capacity = RoundCapacity(length);
        m_text.reserve(static_cast<size_t>(m_capacity));
    }
    m_text.clear();
    return m_capacity > 0;
}

void CString::Assign(const char* bytes, int length) {
    if (!bytes || length <= 0) {
        Empty();
        return;
    }
    const int capacity = RoundCapacity(length);  // refuses a length no block can hold, before reading
    // The block size is bookkeeping (GetCapacity); reserving it as well would
    // cost an allocation per assignment for nothing. assign copes with bytes
    // that live inside this string.
    if (m_capacity < capacity) m_capacity = capacity;
    m_text.assign(bytes, static_cast<size_t>(length));
}

void CString::Reserve(int length) {
    // Zero asks for at least one byte, so a new string gets capacity 32 and one that has a
    // capacity keeps it.
    if (length == 0) length = m_capacity > 0 ? m_capacity : 1;
    if (m_capacity < length) {
        m_capacity = RoundCapacity(length);
        m_text.reserve(static_cast<size_t>(m_capacity));
    }
}

void CString::Append(const char* bytes, int length) {
    if (!bytes || length < 1) return;
    // Checked before the bytes are read, so a bad length never reads past them.
    if (length > INT_MAX - GetLength()) throw std::length_error("VxCore::CString: text too long");
    // The bytes may lie inside this string, and Reserve may move its storage, so they are copied
    // out first.
    std::string copy(bytes, static_cast<size_t>(length));
    Reserve(GetLength() + length);
    m_text += copy;
}

void CString::AppendChar(char c) {
    // A zero byte is dropped here, whereas Append with a length would store it.
    if (c == 0) return;
    Append(&c, 1);
}

bool CString::EqualsBytes(const char* bytes, int length) const {
    if (length != GetLength()) return false;
    return length == 0 || std::memcmp(m_text.data(), bytes, static_cast<size_t>(length)) == 0;
}

CString ConcatStrings(const CString& first, const CString& second) {
    CString result(first);
    if (!second.IsEmpty()) result.Append(second);
    return result;
}

CString ConcatStringAndText(const CString& string, const char* text) {
    CString result(string);
    result.Append(text, CString::TextLength(text));
    return result;
}

} // namespace VxCore
