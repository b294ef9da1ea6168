/*
 * Identifies the unit at an address by testing it against the known unit types until one type's
 * condition holds. The public Detect variants differ in the SNMP preferences they pass and in
 * whether the matching identity row is handed back; they all end in DetectUnit. That method
 * resolves preferences for a type, evaluates the condition, reads MAC address and system group,
 * and then lets CompleteEntry add registry values and versions. The version reads depend on the
 * MAC, type and address already being in the entry, so CompleteEntry has to come last. Results are
 * written to the caller's entry, and the registry is only read.
 */
#include "server/units/UnitAutoDetector.h"

#include "VxCore.h"
#include "server/db/AppDataStore.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/snmp/abstraction/AbstractionEngine.h"
#include "server/runtime/ResultNumbers.h"

namespace {
constexpr const char* kAutodetect = "Autodetect";

std::string Text(const VxCore::CString& s)
{
    return std::string(s.GetText());
}

// Reads UnitVersion into the two texts; nothing changes on failure.
template <class Read>
CResult ReadVersion(Read read, std::string& software, std::string& hardware)
{
    CORBA::Any value;
    // The Any goes in already holding an empty UnitVersion, so its type is set before the reader
    // is called.
    value <<= VxCore::UnitVersion();
    CResult result = read(value);
    if (result.IsFailure())
        return result;
    const VxCore::UnitVersion* version = nullptr;
    // Extraction yields a pointer into the Any, which keeps ownership: it must not be deleted, and
    // the texts are copied out before value goes out of scope.
    if (!(value >>= version) || version == nullptr)
        return CResult::Error(kGenericError);
    software = version->strSoftwareVersion.in();
    hardware = version->strHardwareVersion.in();
    return result;
}
}  // namespace

CUnitAutoDetector::CUnitAutoDetector(SnmpRequestManager* manager)
    : m_manager(manager != nullptr ? manager : SnmpRequestManager::GetInstance())
{
}

CUnitAutoDetector::~CUnitAutoDetector() = default;

CResult CUnitAutoDetector::Detect(const std::string& address, CUnitEntry& entry)
{
    return DetectUnit(address, nullptr, kTypeDefaults, entry, nullptr);
}

CResult CUnitAutoDetector::DetectWithIdentity(const std::string& address, CUnitEntry& entry,
                                              CUnitIdentityRecord& identity)
{
    return DetectUnit(address, nullptr, kTypeDefaults, entry, &identity);
}

CResult CUnitAutoDetector::DetectWithTimeout(const std::string& address, int32_t timeout,
                                             int32_t retries, CUnitEntry& entry)
{
    // A single -1 drops both values: a timeout of 5 with retries -1 runs with the type's own
    // timeout and retries, and the 5 is not used.
    if (timeout == -1 || retries == -1)
        return DetectUnit(address, nullptr, kTypeDefaults, entry, nullptr);
    // Just these two fields are filled in, which is why the mode must be kGivenTiming: kGivenWhole
    // would use the unset rest as well.
    CSnmpPreferences timing;
    timing.timeout = timeout;
    timing.retries = retries;
    return DetectUnit(address, &timing, kGivenTiming, entry, nullptr);
}

CResult CUnitAutoDetector::DetectWithSnmpPref(const std::string& address,
                                              const CSnmpPreferences& prefs, CUnitEntry& entry)
{
    return DetectUnit(address, &prefs, kGivenWhole, entry, nullptr);
}

CResult CUnitAutoDetector::DetectWithSnmpPrefAndIdentity(const std::string& address,
                                                         const CSnmpPreferences& prefs,
                                                         CUnitEntry& entry,
                                                         CUnitIdentityRecord& identity)
{
    return DetectUnit(address, &prefs, kGivenWhole, entry, &identity);
}

bool CUnitAutoDetector::SamePreferences(const CSnmpPreferences& a, const CSnmpPreferences& b)
{
    // A negative version equals nothing, not even itself, so preferences without a valid version
    // never cause a type to be skipped.
    if (a.version != b.version || a.version < 0)
        return false;
    if (a.timeout != b.timeout || a.retries != b.retries || a.port != b.port ||
        a.community != b.community)
        return false;
    if (a.version >= 2 && (a.nonRepeaters != b.nonRepeaters || a.maxRepetitions != b.maxRepetitions))
        return false;
    // The security fields count from version 3 on; two version 1 sets that differ just in
    // securityName are still the same.
    if (a.version >= 3 &&
        (a.securityName != b.securityName || a.contextName != b.contextName ||
         a.authProtocol != b.authProtocol || a.authPassword != b.authPassword ||
         a.privProtocol != b.privProtocol || a.privPassword != b.privPassword ||
         a.securityLevel != b.securityLevel))
        return false;
    return true;
}

CResult CUnitAutoDetector::DetectUnit(const std::string& address, const CSnmpPreferences* given,
                                      int32_t mode, CUnitEntry& entry,
                                      CUnitIdentityRecord* identity)
{
    if (m_manager == nullptr)
        return CResult::Error(kGenericError);
    std::vector<CUnitIdentityRecord> types;
    CAppDataStore* appData = CAppDataStore::Instance();
    // Without the store or its table the list stays empty, the loop does not run and the result is
    // kUnknownUnitType.
    if (CUnitIdentityTable* table = appData != nullptr ? appData->GetUnitIdentityTable() : nullptr)
        table->GetAll(types);

    std::vector<CSnmpPreferences> tried;
    bool timedOut = false;
    for (const CUnitIdentityRecord& type : types) {
        CSnmpPreferences prefs;
        // A type whose preferences cannot be resolved is passed over and does not end the
        // detection.
        if (m_manager->ResolvePreferences(type.m_UNIT_ID, mode, given, prefs).IsFailure())
            continue;
        // Preferences that already timed out at this address are not sent again. If three types
        // share one set and the first times out, the caller waits once instead of three times.
        bool seen = false;
        for (const CSnmpPreferences& t : tried)
            seen = seen || SamePreferences(t, prefs);
        if (seen)
            continue;
        bool matched = false;
        CResult evaluated = EvaluateAbstractionCondition(address, kAutodetect, true, type.m_UNIT_ID,
                                                         &prefs, kSnmpPrefGivenWhole, matched);
        if (evaluated.IsFailure()) {
            // Only time-outs are remembered. After a different failure, or a condition that does
            // not hold, the device may still match another type with the same preferences, so
            // those stay usable.
            if (evaluated.GetNumber() == fw::result::kTimeout) {
                timedOut = true;
                tried.push_back(prefs);
            }
            continue;
        }
        if (!matched)
            continue;

        // This is the type, whatever the reads below give.
        VxCore::CString mac;
        CSnmpSysInfo info;
        // The entry is still untouched here, so a failed read returns its error without leaving a
        // half-filled entry, and no further type is tried.
        CResult result = m_manager->GetMacAddressAndSystemInfo(address, prefs, mac, info);
        if (result.IsFailure())
            return result;
        entry.macAddress = Text(mac);
        entry.unitTypeId = type.m_UNIT_ID;
        entry.online = true;
        entry.ipAddress = address;
        entry.sysName = Text(info.sysName);
        entry.sysLocation = Text(info.sysLocation);
        entry.sysContact = Text(info.sysContact);
        entry.sysDescr = Text(info.sysDescr);
        entry.sysUpTime = Text(info.sysUpTime);
        entry.sysObjectId = Text(info.sysObjectID);
        // Needs macAddress, unitTypeId and ipAddress from the lines above: the first is the
        // registry key, the others direct the version read.
        CompleteEntry(entry, prefs);
        if (identity != nullptr)
            *identity = type;
        return result;
    }
    // One time-out among the types is enough to report kTimeout, even if others answered without
    // matching; kUnknownUnitType means that no evaluation timed out.
    return timedOut ? kTimeout : kUnknownUnitType;
}

void CUnitAutoDetector::CompleteEntry(CUnitEntry& entry, const CSnmpPreferences& prefs)
{
    CUnitEntry registered;
    CUnitRegistry* registry = CUnitRegistry::Instance();
    std::string software;
    std::string hardware;
    CResult read;
    if (registry != nullptr && registry->GetUnit(entry.macAddress, registered).IsSuccess()) {
        entry.displayName = registered.displayName;
        entry.configStatus = registered.configStatus;
        entry.statusDetail = registered.statusDetail;
        entry.snmpPrefId = registered.snmpPrefId;
        // A unit that answers at an address other than its registered one is read there, with the
        // preferences that just worked. The read as registered unit takes the MAC alone and could
        // not be told the new address.
        read = registered.ipAddress == entry.ipAddress
                   ? ReadUnitVersion(entry.macAddress, software, hardware)
                   : ReadUnitVersionByAddress(entry.unitTypeId, entry.ipAddress, software, hardware, &prefs);
    } else {
        entry.displayName.clear();
        // The -1 in snmpPrefId marks a unit without a preference row of its own.
        entry.configStatus = -1;
        entry.statusDetail = 0;
        entry.snmpPrefId = -1;
        read = ReadUnitVersionByAddress(entry.unitTypeId, entry.ipAddress, software, hardware, &prefs);
    }
    // A failed version read does not fail the detection; the entry keeps whatever version texts
    // the caller passed in.
    if (read.IsSuccess()) {
        entry.softwareVersion = software;
        entry.hardwareVersion = hardware;
    }
}

CResult CUnitAutoDetector::ReadUnitVersion(const std::string& macAddress, std::string& software,
                                           std::string& hardware)
{
    return ReadVersion(
        [&](CORBA::Any& value) { return GetAbstractionStruct(macAddress, value, false, -1); }, software,
        hardware);
}

CResult CUnitAutoDetector::ReadUnitVersionByAddress(int32_t unitTypeId, const std::string& address,
                                                    std::string& software, std::string& hardware,
                                                    const CSnmpPreferences* prefs)
{
    return ReadVersion(
        [&](CORBA::Any& value) {
            // The mode has to follow the pointer: a null prefs goes with mode 0, where the type's
            // defaults apply.
            return GetAbstractionStructForUnitType(unitTypeId, address, value, false, -1, prefs,
                                                   prefs != nullptr ? kSnmpPrefGivenWhole : 0);
        },
        software, hardware);
}
