#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "client/session/UnitInfo.h"
#include "client/shell/fleetview/LeftView.h"

class CFleetwardenClientDoc;
class CGroupItem;

// What an Edit and its dialogs keep of their group item. The item may be
// deleted while they wait in a nested event loop (its unit removed, the
// tree rebuilt): they hold copies, and Get() says whether it still lives.
class CEditedItem {
public:
    // Implicit: each dialog is built from its item.
    CEditedItem(CGroupItem& item);

    const CUnitId& GetUnitId() const { return m_unitId; }
    // Null once the tree view is gone.
    CLeftView* GetView() const { return m_view.data(); }
    // Null once the item is gone.
    CGroupItem* Get() const { return m_alive.expired() ? nullptr : m_item; }

private:
    CUnitId m_unitId;
    QPointer<CLeftView> m_view;
    CGroupItem* m_item;
    std::weak_ptr<const void> m_alive;
};
