#pragma once

#include <functional>
#include <vector>

#include "client/shell/fleetview/FillSlices.h"

class CLeftView;
class CFleetwardenClientDoc;
class CUnitCollection;

// The fleet's unit numbers in the order the tree shows their labels (by
// the view option): units put in in that order need no sort of 100,000
// siblings in the view afterwards. A record the connection's preload could
// not read is read for its label here on the fill's worker (a large fleet);
// with `heldOnly` (the GUI thread) the held record serves.
std::vector<int> OrderUnitsByLabel(CUnitCollection& units, int viewOption, bool heldOnly);

// One fill of the tree below its root: the units in label order, then the
// order of their folders. What places the units that is not held (the links
// of the hierarchy's and filter's virtual groups; a large fleet's records)
// is read first on a worker, the window held with Cancel.
class CTreeFill : public CSlicedFill {
    Q_OBJECT
public:
    // `ended` runs once the tree is whole (never for a dropped fill).
    CTreeFill(CLeftView& view, std::function<void()> ended);
    // Fills at once when the fleet fits in one slice; else starts the fill
    // the event loop goes on with.
    void Start();
    // What a cancelled fill says in the status line.
    static QString CancelledLine();

protected:
    void Slice() override;
    void Failed(fwwait::CFailure& failure) override;
    void Cancelled() override;

private:
    // Whether every unit's link to each of `groups` is held.
    static bool LinksHeld(CFleetwardenClientDoc& doc, const std::vector<long>& groups);
    // The next units, a slice's worth unless `all`; false when the fill
    // went meanwhile (a box placing a unit served events).
    bool Insert(bool all);
    void End();

    CLeftView& m_view;
    std::function<void()> m_ended;
    std::vector<int> m_order;
    size_t m_next = 0;
};
