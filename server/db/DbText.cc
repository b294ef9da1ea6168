/*
 * Cuts UTF-8 text by characters and moves secret column values between clear and stored form with
 * the machine-scope protector. Writing goes through ProtectColumnValue. Reading goes through
 * TryRevealColumnValue, which RevealColumnValue wraps to turn a false into a CDBException naming
 * the column.
 */
#include "server/db/DbText.h"

#include "platform/protect/Protect.h"
#include "server/db/Odbc.h"

namespace {

// Bytes a sequence starting with `lead` claims; 1 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 1;
}

} // namespace

// The limit is tested before a character is consumed, so a text of exactly maxChars characters
// comes back whole. With the bytes 61 C3 A9 E2 82 AC and maxChars 2, i moves to 1, then 3, and the
// first 3 bytes are returned.
std::string CutUtf8(const std::string& text, size_t maxChars) {
    size_t i = 0;
    for (size_t chars = 0; i < text.size(); ++chars) {
        if (chars == maxChars) return text.substr(0, i);
        size_t length = SequenceLength(static_cast<unsigned char>(text[i]));
        ++i;
        // Only continuation bytes (10xxxxxx) extend the character.
        for (size_t k = 1; k < length && i < text.size(); ++k, ++i)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) break;
    }
    return text;
}

std::string ProtectColumnValue(const char* column, const std::string& plain) {
    // An empty value returns before the protector is asked for, so storing it needs no usable key.
    if (plain.empty()) return plain;
    std::string stored, error;
    if (!fw::protect::Protector::For(fw::protect::Scope::Machine).Protect(plain, stored, &error))
        throw CDBException(std::string("cannot protect the value of ") + column + ": " + error, "HY000", 0);
    return stored;
}

std::string RevealColumnValue(const char* column, const std::string& stored) {
    std::string plain, error;
    if (!TryRevealColumnValue(stored, plain, error))
        throw CDBException(std::string("cannot read the protected value of ") + column + ": " + error, "HY000", 0);
    return plain;
}

// plain is cleared before stored is read, so the two must not be the same string.
bool TryRevealColumnValue(const std::string& stored, std::string& plain, std::string& why) {
    plain.clear();
    if (!fw::protect::IsProtected(stored)) {
        plain = stored;
        return true;
    }
    return fw::protect::Protector::For(fw::protect::Scope::Machine).Unprotect(stored, plain, &why);
}
