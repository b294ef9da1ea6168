#pragma once

#include <functional>
#include <vector>

#include "client/session/UnitInfo.h"

class IUnitPlacement;
class QDialog;
class QWidget;

// The target-unit choice of the SNMP tools through the client's target-unit
// dialog, laid out as the connection window's unit tree `treeView`; `run`
// runs the dialog modally. On OK `targets` holds the units of the dialog's
// target tree, in its order; false on Cancel, `targets` unchanged.
bool ChooseUnitDestinations(IUnitPlacement& treeView, const std::function<int(QDialog&)>& run, QWidget* parent,
                            const CUnitId& unit, const std::vector<CUnitId>& candidates,
                            std::vector<CUnitId>& targets);
