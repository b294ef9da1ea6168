#pragma once

#include <string>

#include "server/config/ConfigForms.h"
#include "server/runtime/Result.h"
#include "server/snmp/MibModuleManager.h"

// Reads every writable object of the unit type's saved MIB modules from the
// unit and makes it the unit's configuration file through the configuration
// processor. A failed read leaves the previous file as it was.
CResult UploadUnitConfigFile(const std::string& macAddress);

CResult UploadModule(const std::string& macAddress, const CMibModuleInfo& module, CConfigValueList& values);
CResult CollectModuleObjects(const CMibModuleInfo& module, CSnmpVariableList& scalars, CSnmpVariableList& columns);
CResult UploadScalarBatches(const std::string& macAddress, const VxCore::CString& moduleName,
                            const CSnmpVariableList& scalars, CConfigValueList& values);
CResult UploadScalars(const std::string& macAddress, const VxCore::CString& moduleName,
                      const CSnmpVariableList& variables, CConfigValueList& values);
CResult UploadTableColumns(const std::string& macAddress, const VxCore::CString& moduleName,
                           const CSnmpVariableList& columns, CConfigValueList& values);
// A failure other than the tolerated "no such object/instance/name", "no
// access" and "end of MIB view".
bool IsUploadFailure(const CResult& result);
