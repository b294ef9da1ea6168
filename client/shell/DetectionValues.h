#pragma once

#include "client/shell/ClientSettings.h"
#include "client/shell/commands/UnitAutoDetectDlg.h"

// The stored detection settings as the detection dialog starts from them,
// and the dialog's values stored back (the specific SNMP preferences with
// their pass phrases included).
CAutoDetectValues AutoDetectValuesOf(const CDetectionSettings& settings);
void StoreAutoDetectValues(const CAutoDetectValues& values, CDetectionSettings& settings);
