/*
 * Answers which unit sits at an address by handing both calls, arguments and result unchanged, to
 * the unit services' auto-detection. Each call makes its own CUnitAutoDetector, so nothing is kept
 * here from one detection to the next.
 */
#include "server/config/traps/TrapUnitDetector.h"

#include "server/units/UnitAutoDetector.h"

CResult CAutoDetectorTrapDetector::DetectWithIdentity(const std::string& address, CUnitEntry& entry,
                                                      CUnitIdentityRecord& identity)
{
    return CUnitAutoDetector().DetectWithIdentity(address, entry, identity);
}

CResult CAutoDetectorTrapDetector::DetectWithSnmpPrefAndIdentity(const std::string& address,
                                                                 const CSnmpPreferences& prefs, CUnitEntry& entry,
                                                                 CUnitIdentityRecord& identity)
{
    return CUnitAutoDetector().DetectWithSnmpPrefAndIdentity(address, prefs, entry, identity);
}
