#pragma once

#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "common/vxcore/VxString.h"
#include "server/runtime/Result.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/SnmpVariable.h"

// A unit's key: its MAC address as 12 upper-case hex digits, from the raw octets.
VxCore::CString FormatMacKey(const std::string& octets);
bool IsValidMacKey(const char* text);

// Reads the MAC address of the first ethernet-csmacd interface in the unit's
// ifTable (the body of the request manager's ReadMacAddress).
class SnmpRequest;
class SnmpSession;

class CSnmpMacAddressReader {
public:
    static constexpr size_t kMaxInterfaces = 4096;

    static CResult ReadMacAddress(const VxCore::CString& address, const CSnmpPreferences& prefs,
                                  bool singleTry, VxCore::CString& macKey);
    // Reads the MAC address at the address and compares it with the key the
    // unit is registered under: 15101 when another unit answers there.
    static CResult CheckMacAddress(const VxCore::CString& address, const CSnmpPreferences& prefs,
                                   bool singleTry, const std::string& expectedKey);
    // The same on an open session (null: one of its own); `index` (may be
    // null) receives the ifTable index the address was found at.
    static CResult ReadMacAddress(const VxCore::CString& address, const CSnmpPreferences& prefs,
                                  bool singleTry, VxCore::CString& macKey, SnmpSession* shared,
                                  std::vector<oid>* index);
    static CResult CheckMacAddress(const VxCore::CString& address, const CSnmpPreferences& prefs,
                                   bool singleTry, const std::string& expectedKey,
                                   SnmpSession* shared, std::vector<oid>* index);

    // ifPhysAddress.index and ifType.index: sent ahead of a request's own
    // variables, they prove in the same response which unit answered.
    static CSnmpVariableList CheckCells(const std::vector<oid>& index);
    // True when the request's first two results are `cells` (as CheckCells
    // made them) and show an Ethernet interface with the expected address.
    static bool CellsProve(const SnmpRequest& request, const CSnmpVariableList& cells,
                           const std::string& expectedKey);
    // The key of the address in the first two results (ifPhysAddress, then
    // ifType) when they show an Ethernet interface.
    static bool EthernetKey(const SnmpRequest& request, std::string& key);
};
