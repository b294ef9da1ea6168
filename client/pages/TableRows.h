#pragma once

#include <type_traits>
#include <utility>
#include <vector>

// The rows of a table abstraction: `count()` rows, each `get(row)`.
template <class Count, class Get>
auto ReadTableRows(Count&& count, Get&& get) -> std::vector<std::decay_t<decltype(get(0))>>
{
    std::vector<std::decay_t<decltype(get(0))>> rows;
    const int n = count();
    for (int i = 0; i < n; ++i) {
        rows.push_back(get(i));
    }
    return rows;
}

// The same with the row count already asked.
template <class H, class Get>
std::vector<H> ReadTableRows(int count, Get&& get)
{
    return ReadTableRows([count] { return count; }, std::forward<Get>(get));
}
