#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/fleetview/UnitTemplate.h"

#include "client/session/AbstractionInfoCollection.h"

class CUnitAbstractionInfo;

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
    // The unit type's description of an abstraction (its enumerations).
    CUnitAbstractionInfo GetDescription(const char* key) const;
    bool Flag(size_t index) const { return index < m_flags.size() && m_flags[index]; }

protected:
    // Starts the page's read for this item; `shown` runs once its copies
    // are in place (never when the read was dropped).
    void LoadPage(QWidget* view, std::function<void()> shown);
    // Most groups keep the flags of their creation; a few re-test some
    // when the unit answers otherwise than its type promised.
    void SetFlag(size_t index, bool value)
    {
        if (index < m_flags.size()) {
            m_flags[index] = value;
        }
    }

    std::vector<bool> m_flags;
};

// What an Edit's read asks of its item, copied: the read runs on a worker
// while the GUI thread's event loop may delete the item.
class CItemCopy {
public:
    explicit CItemCopy(const CGroupItem& item);
    bool Flag(size_t index) const { return index < m_flags.size() && m_flags[index]; }
    CUnitAbstractionInfo GetDescription(const char* key) const;

private:
    long m_unitType;
    std::vector<bool> m_flags;
    CAbstractionInfoCollection* m_infos;
};

// A group item with group items of its own below it, rebuilt each time it
// is expanded.
class CGroupParentItem : public CGroupItem {
public:
    using CGroupItem::CGroupItem;
    // The makers of the items due below a parent now; set once by the pages'
    // registration, which knows the groups.
    using ChildGroups = std::vector<std::function<CGroupItem*()>> (*)(CGroupParentItem& parent);
    static void SetChildGroups(ChildGroups groups);

    // When a child would be made.
    bool HasChildren(bool) override;
    void CreateChildren() override;
};

// The container index of a page class, recorded at its registration.
template <class Page>
struct SPageIndex {
    static inline int index = -1;
};
