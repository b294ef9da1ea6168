#pragma once

#include <string>
#include <vector>

class CAppDataStore;
class CSnmpPrefStore;
class CUnitCollectionStore;
class CUnitRegistry;

// Secrets of the SNMP preference tables that could not be read at start-up
// (protected with another machine's key): one log line per table names the
// rows, by the unit types and units they belong to, the columns and why.
// The units that would need such a secret to be asked are marked offline;
// they stay so until the operator sets it again. The lines written are
// returned too.
std::vector<std::string> ReportUnreadableSecrets(CSnmpPrefStore& prefStore, CAppDataStore& appData,
                                                 CUnitCollectionStore& unitStore, CUnitRegistry& registry);
