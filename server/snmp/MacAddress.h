#pragma once

#include <string>

#include "client/session/vxcore/VxString.h"
#include "server/runtime/Result.h"
#include "server/snmp/SnmpPreferences.h"

// A unit's key: its MAC address as 12 upper-case hex digits, from the raw octets.
VxCore::CString FormatMacKey(const std::string& octets);
bool IsValidMacKey(const char* text);

// Reads the MAC address of the first ethernet-csmacd interface in the unit's
// ifTable (the body of the request manager's ReadMacAddress).
class CSnmpMacAddressReader {
public:
    static constexpr size_t kMaxInterfaces = 4096;

    static CResult ReadMacAddress(const VxCore::CString& address, const CSnmpPreferences& prefs,
                                  bool singleTry, VxCore::CString& macKey);
    // Reads the MAC address at the address and compares it with the key the
    // unit is registered under: 15101 when another unit answers there.
    static CResult CheckMacAddress(const VxCore::CString& address, const CSnmpPreferences& prefs,
                                   bool singleTry, const std::string& expectedKey);
};
