#pragma once

#include <string>
#include <vector>

#include "server/db/Records.h"
#include "server/runtime/Result.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/units/registry/UnitRegistry.h"

class SnmpRequestManager;

// Finds out which unit answers at an address: every supported unit type, in
// ascending UNIT_ID order, until one type's "Autodetect" condition holds on
// the device; then its MAC address, system group and versions. Never adds
// or changes a registry entry or a row; the caller decides what to do.
// Stateless; construct one per detection on the caller's thread.
class CUnitAutoDetector {
public:
    // Where the preferences for a unit type come from.
    enum EMode : int32_t {
        kTypeDefaults = 0,      // the unit type's defaults
        kGivenWhole = 1,        // the given preferences for every type
        kGivenTiming = 2,       // the type's defaults with the given timeout and retries
    };

    static constexpr uint32_t kTimeout = 0x80003AF8u;          // "Timeout error"
    static constexpr uint32_t kUnknownUnitType = 0x80003B11u;  // "Detection failed, Unknown unit ID in BD"

    // Uses the request manager the start-up sequence made (or the given one).
    explicit CUnitAutoDetector(SnmpRequestManager* manager = nullptr);
    virtual ~CUnitAutoDetector();

    CResult Detect(const std::string& address, CUnitEntry& entry);
    CResult DetectWithIdentity(const std::string& address, CUnitEntry& entry,
                               CUnitIdentityRecord& identity);
    // timeout or retries -1: the type defaults as they are.
    CResult DetectWithTimeout(const std::string& address, int32_t timeout, int32_t retries,
                              CUnitEntry& entry);
    CResult DetectWithSnmpPref(const std::string& address, const CSnmpPreferences& prefs,
                               CUnitEntry& entry);
    CResult DetectWithSnmpPrefAndIdentity(const std::string& address, const CSnmpPreferences& prefs,
                                          CUnitEntry& entry, CUnitIdentityRecord& identity);

    CResult DetectUnit(const std::string& address, const CSnmpPreferences* given, int32_t mode,
                       CUnitEntry& entry, CUnitIdentityRecord* identity);

    // Equality of two preference sets as far as the SNMP version makes
    // them differ on the wire.
    static bool SamePreferences(const CSnmpPreferences& a, const CSnmpPreferences& b);

    // The unit's UnitVersion, read as the registered unit / by address and
    // unit type with the given preferences (null: the type's defaults).
    static CResult ReadUnitVersion(const std::string& macAddress, std::string& software,
                                   std::string& hardware);
    static CResult ReadUnitVersionByAddress(int32_t unitTypeId, const std::string& address,
                                            std::string& software, std::string& hardware,
                                            const CSnmpPreferences* prefs);

private:
    // Registry values of an already registered unit, then its versions.
    void CompleteEntry(CUnitEntry& entry, const CSnmpPreferences& prefs);

    SnmpRequestManager* m_manager;
};
