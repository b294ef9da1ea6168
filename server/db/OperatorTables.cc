#include "server/db/OperatorTables.h"

const char* const kUnitIdentitySupportedTableName = "UNIT_IDENTITY_SUPPORTED";
