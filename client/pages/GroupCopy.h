#pragma once

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "client/model/UnitData.h"

namespace groupcopy {

template <class H>
bool Loaded(const H& value)
{
    return value.GetLoadState() == CUnitData::kLoaded;
}

template <class H>
bool Loaded(const std::vector<H>& rows)
{
    return std::all_of(rows.begin(), rows.end(), [](const H& row) { return Loaded(row); });
}

template <class H>
struct SKey {
    static const char* Get() { return H::Key(); }
};

template <class H>
struct SKey<std::vector<H>> {
    static const char* Get() { return H::Key(); }
};

} // namespace groupcopy

// One settings group as a dialog's Edit copied it in: the holder (or a
// table's rows) and whether it was read at all. A group that was not read
// keeps an empty holder, is never shown as the unit's and never written, so
// the unit keeps it as it was.
template <class H>
class TGroupCopy {
public:
    // Keeps what was read; false when it could not be read.
    bool CopyIn(const H& value)
    {
        m_value = value;
        m_read = true;
        return groupcopy::Loaded(value);
    }
    bool Read() const { return m_read; }

    H& operator*() { return m_value; }
    const H& operator*() const { return m_value; }
    H* operator->() { return &m_value; }
    const H* operator->() const { return &m_value; }

    // The abstraction's key (a table's rows: the rows' key).
    static const char* Key() { return groupcopy::SKey<H>::Get(); }

private:
    H m_value{};
    bool m_read = false;
};

// The copy-in of a dialog's groups: `copies.Groups()` ties its group copies,
// and the type read picks the one that keeps it.
template <class Copies, class H>
bool CopyInto(Copies& copies, const H& value)
{
    return std::get<TGroupCopy<H>&>(copies.Groups()).CopyIn(value);
}

// The keys of the groups that were read, in the given order.
template <class... H>
std::vector<std::string> ReadKeys(const TGroupCopy<H>&... groups)
{
    std::vector<std::string> keys;
    (
        [&keys](const auto& group) {
            if (group.Read()) {
                keys.push_back(group.Key());
            }
        }(groups),
        ...);
    return keys;
}
