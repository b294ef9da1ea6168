#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/shell/fleetview/UnitTemplate.h"

class CFleetwardenClientDoc;
class CRightViewContainer;

// The tree item of one settings group below its unit: the unit's id and one
// support flag per abstraction of the group, in the group's order.
class CGroupItem : public CUnitTemplate {
public:
    CGroupItem(const CUnitId& unit, std::vector<bool> flags);

    int GetMenuId() override { return kMenuGroupItem; }
    int GetImage() override { return 41; }
    bool HasChildren(bool) override { return false; }
    void FillView(QWidget* view) override;
    void Delete() override {}

    const std::vector<bool>& GetFlags() const { return m_flags; }
    bool Flag(size_t index) const { return index < m_flags.size() && m_flags[index]; }

protected:
    const std::vector<bool> m_flags;
};

// One row of the creator table: the group's abstraction keys in the order of
// its item's flags, an optional rule that may clear flags or veto the item,
// and the item's factory.
struct SGroupCreator {
    const char* label;
    std::vector<const char*> keys;
    // False: no item, whatever the flags say.
    std::function<bool(CUnitTemplate& unit, std::vector<bool>& flags)> rule;
    std::function<CGroupItem*(const CUnitId& unit, const std::vector<bool>& flags)> factory;
};

// The creators in the order the unit item runs them.
const std::vector<SGroupCreator>& GroupCreators();

// The flags of one creator for a unit type; empty when no item is due.
std::vector<bool> GroupFlags(const SGroupCreator& creator, CFleetwardenClientDoc& doc, CUnitTemplate& unit);

// Makes and inserts the unit's settings-group items (sorted by label).
void CreateGroupItems(CUnitTemplate& unit);

// Registers every page view with the right-hand container and the group
// items' creation with the unit item. Once per container.
void RegisterConfigurationPages(CRightViewContainer& container);

// The container index of a page class, recorded at its registration.
template <class Page>
struct SPageIndex {
    static inline int index = -1;
};

// A table group's rows as the collection gives them: the count, then each
// row from 0.
template <class H, class Count, class Row>
std::vector<H> ReadTableRows(Count&& count, Row&& row)
{
    std::vector<H> rows;
    const int n = count();
    for (int i = 0; i < n; ++i) {
        rows.push_back(row(i));
    }
    return rows;
}
