#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fw::protect {

// The secrets of one stored row that could not be revealed (protected with
// another machine's key, or damaged): each column's stored text, kept as it
// was read so that writing the row back loses nothing, and why. The field of
// such a column reads empty; it is unreadable for as long as it stays empty
// and its stored text is kept.
struct UnreadableSecrets {
    std::vector<std::pair<std::string, std::string>> stored;  // column, stored text
    std::string reason;

    bool Empty() const { return stored.empty(); }

    const std::string* Find(const std::string& column) const {
        for (const auto& entry : stored)
            if (entry.first == column) return &entry.second;
        return nullptr;
    }

    // Whether the field of the column holding `value` is unreadable.
    bool Unreadable(const std::string& column, const std::string& value) const {
        return value.empty() && Find(column) != nullptr;
    }

    void Keep(const std::string& column, std::string text, std::string why) {
        Forget(column);
        stored.emplace_back(column, std::move(text));
        reason = std::move(why);
    }

    // The operator set the column (an empty value clears it).
    void Forget(const std::string& column) {
        for (auto it = stored.begin(); it != stored.end(); ++it)
            if (it->first == column) {
                stored.erase(it);
                break;
            }
        if (stored.empty()) reason.clear();
    }

    bool operator==(const UnreadableSecrets& other) const {
        return stored == other.stored && reason == other.reason;
    }
};

} // namespace fw::protect
