#pragma once

#include <vector>

class CFleetwardenClientDoc;
class CUnitId;
class QTreeWidget;
class QTreeWidgetItem;

// The unit tree's placement (hierarchy folders, filter, labels, pictures
// and order) lent to dialogs that show units as the tree does, without
// their knowing the tree's items. The unit tree gives it.
class IUnitPlacement {
public:
    virtual ~IUnitPlacement() = default;

    virtual CFleetwardenClientDoc& GetDocument() = 0;
    // Fills the empty `tree` with a root and the units, in the tree's order;
    // units the filter hides are left out.
    virtual void PlaceUnits(QTreeWidget& tree, const std::vector<int>& unitNumbers) = 0;
    // Adds one unit to a tree filled by PlaceUnits, in order; null when
    // the filter hides it.
    virtual QTreeWidgetItem* PlaceUnit(QTreeWidget& tree, int unitNumber) = 0;
    // The unit `item` shows; false for folders and a unit's group items.
    virtual bool PlacedUnit(QTreeWidgetItem* item, CUnitId& unit) = 0;
    // The unit items at or below `item`, in tree order.
    virtual std::vector<QTreeWidgetItem*> PlacedUnitsBelow(QTreeWidgetItem* item) = 0;
    // Removes a unit's item and the folders it leaves empty.
    virtual void RemovePlacedUnit(QTreeWidgetItem* item) = 0;
};
