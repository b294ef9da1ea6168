#pragma once

#include <vector>

#include "client/pages/GroupCreator.h"

class CGroupPage;
class CRightViewContainer;
class CUnitTemplate;
class QWidget;

// The configuration pages, known here alone: no page includes this, and the
// tree items' base knows no page. A page kind is how its group item is made
// and its view.
struct SPageKind {
    SGroupCreator creator;
    CGroupPage* (*view)(QWidget* parent);
    // Where the view's container index is recorded at registration.
    int* viewIndex;
};

// Every page kind, in the order their views are registered. Filled in one
// table of its own, the only file that includes the pages.
const std::vector<SPageKind>& PageKinds();

// The creators of the page kinds, in the same order.
const std::vector<SGroupCreator>& GroupCreators();

// Makes the unit's settings-group items, in the order the operator finds
// them (never sorted by label): at once when the unit type's descriptions
// are held and the creators' rules ask the unit nothing; else the unit says
// "Reading…" and the items come when a worker has read the descriptions and
// the answers, if the unit is still expanded then.
void CreateGroupItems(CUnitTemplate& unit);

// Registers every page view with the right-hand container and the group
// items' creation with the unit and parent items. Once per container.
void RegisterConfigurationPages(CRightViewContainer& container);
