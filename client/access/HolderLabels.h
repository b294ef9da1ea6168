#pragma once

#include <string>

#include "client/model/UnitData.h"
#include "client/session/AbstractionInfoCollection.h"

// The label of an enumerated member's value in the unit type's description
// of the holder's abstraction (the description's own texts when the value,
// the member or the description is missing); "n/a" for a holder that has no
// metadata cache to ask.
std::string HolderEnumLabel(const CUnitData& holder, long unitType, const char* key, const std::string& field,
                            long value);
