#pragma once

#include <cstddef>
#include <string>

// The first `maxChars` characters of a UTF-8 text. The cut never falls inside
// a multi-byte sequence; a stray byte that starts no sequence counts as one
// character.
std::string CutUtf8(const std::string& text, size_t maxChars);
