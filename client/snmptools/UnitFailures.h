#pragma once

#include <string>
#include <utility>
#include <vector>

// What a change to several units did not do, as a write's outcome says it:
// the reasons alone when it went to one unit, else each unit with its
// reasons ("unit M: why; unit N: why"). `failures` holds (MAC address,
// reason) in the order met; "" when empty.
inline std::string DescribeUnitFailures(const std::vector<std::pair<std::string, std::string>>& failures,
                                        size_t units)
{
    std::string text;
    for (const auto& failure : failures) {
        if (!text.empty()) text += "; ";
        text += units == 1 ? failure.second : "unit " + failure.first + ": " + failure.second;
    }
    return text;
}
