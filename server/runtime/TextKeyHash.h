#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The hash of a map of many short texts (the registry's MAC addresses) looked
// up on every request. With it the map hashes at every size: with
// std::hash<std::string> the library scans maps of up to 20 keys one by one
// instead, comparing nearly every key of a small fleet on each look-up.
// Not noexcept on purpose: the map then keeps each key's hash instead of
// hashing keys again as it walks a bucket.
struct CTextKeyHash {
    size_t operator()(const std::string& text) const { return std::hash<std::string_view>()(text); }
};
