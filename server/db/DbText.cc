#include "server/db/DbText.h"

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
