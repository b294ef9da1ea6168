#include "server/units/UnitKey.h"

#include <cctype>

bool CanonicalMacKey(const char* text, std::string& key)
{
    constexpr size_t kDigits = 12;
    if (text == nullptr)
        return false;
    std::string out;
    out.reserve(kDigits);
    // Stops at the 13th character, so a huge text is never walked whole.
    for (size_t i = 0; text[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i >= kDigits || !std::isxdigit(c))
            return false;
        out.push_back(static_cast<char>(std::toupper(c)));
    }
    if (out.size() != kDigits)
        return false;
    key = std::move(out);
    return true;
}
