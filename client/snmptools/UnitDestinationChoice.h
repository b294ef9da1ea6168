#pragma once

#include <functional>
#include <vector>

#include "client/session/UnitInfo.h"
#include "common/qt/DialogRunner.h"

class IUnitPlacement;
class QWidget;
namespace fwwait {
class CWorkOwner;
}

// The target-unit choice of the SNMP tools through the client's target-unit
// dialog, laid out as the connection window's unit tree `treeView`, opened
// through `open` and left. After OK `chosen` gets the units of the dialog's
// target tree, in its order; nothing runs on Cancel.
void ChooseUnitDestinations(fwwait::CWorkOwner& work, IUnitPlacement& treeView, const fwdialog::Runner& open,
                            QWidget* parent, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                            const std::vector<CUnitId>& targets,
                            std::function<void(const std::vector<CUnitId>& targets)> chosen);
