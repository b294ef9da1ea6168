#pragma once

#include <cstddef>
#include <string>

// The bytes of a literal, zeros included.
template <size_t N>
std::string Lit(const char (&text)[N]) {
    return std::string(text, N - 1);
}
