#pragma once

#include "VxCore.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"

// A unit record as the server sends it, every text set; at an address no
// other suite's simulated unit can have.
inline VxCore::UnitInfoEx UnitRecord(bool online, const char* ip, const char* friendlyName = "",
                                     const char* sysName = "")
{
    fwtest::RequireUnitAddress(ip);
    VxCore::UnitInfoEx info;
    info.lUnitId = 1;
    info.lProductId = 1;
    info.bOnline = online;
    info.strIpAddress = ip;
    info.lConfigStatus = 0;
    info.strFriendlyName = friendlyName;
    info.strSysName = sysName;
    info.strSysLocation = "";
    info.strSysContact = "";
    info.strSysDescription = "";
    info.strSysUpTime = "";
    info.strSysObjectId = "";
    info.lSnmpVersion = 1;
    info.strSoftwareVersion = "";
    info.strHardwareVersion = "";
    return info;
}
