#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/fleetview/UnitTemplate.h"

#include "client/session/AbstractionInfoCollection.h"

class CAbstractionCondition;
class CAbstractionDataCollection;
class CFleetwardenClientDoc;
class CRightViewContainer;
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

// One row of the creator table: the group's abstraction keys in the order of
// its item's flags, an optional rule that may clear flags or veto the item,
// and the item's factory.
struct SGroupCreator {
    const char* label;
    std::vector<const char*> keys;
    // False: no item, whatever the flags say.
    std::function<bool(CUnitTemplate& unit, std::vector<bool>& flags)> rule;
    std::function<CGroupItem*(const CUnitId& unit, const std::vector<bool>& flags)> factory;
    // The label of the group item that makes this one; null: the unit item.
    const char* parent = nullptr;
};

// A group item with group items of its own below it (the creators that
// name it as their parent), rebuilt each time it is expanded.
class CGroupParentItem : public CGroupItem {
public:
    using CGroupItem::CGroupItem;
    // When a child would be made.
    bool HasChildren(bool) override;
    void CreateChildren() override;
};

// The creators in the order the unit item runs them.
const std::vector<SGroupCreator>& GroupCreators();

// For creator rules: true when the unit's type has no condition `key`, or
// the unit answered it true (read off the GUI thread before the rules run
// on the answers; an unreadable unit answers false). The type's
// descriptions are held by then.
bool UnitConditionHolds(CUnitTemplate& unit, const char* key,
                        CAbstractionCondition (CAbstractionDataCollection::*get)(const CUnitId&));

// The flags of one creator for a unit type; empty when no item is due.
std::vector<bool> GroupFlags(const SGroupCreator& creator, CFleetwardenClientDoc& doc, CUnitTemplate& unit);

// Makes the unit's settings-group items, in the order the operator finds
// them (never sorted by label): at once when the unit type's descriptions
// are held and the creators' rules ask the unit nothing; else the unit says
// "Reading…" and the items come when a worker has read the descriptions and
// the answers, if the unit is still expanded then.
void CreateGroupItems(CUnitTemplate& unit);

// Registers every page view with the right-hand container and the group
// items' creation with the unit item. Once per container.
void RegisterConfigurationPages(CRightViewContainer& container);

// The container index of a page class, recorded at its registration.
template <class Page>
struct SPageIndex {
    static inline int index = -1;
};
