/*
 * Answers the client's CORBA calls on units, SNMP preferences, groups, hierarchies and filters by
 * translating between IDL structures and the server's records. A call typically checks and
 * converts its arguments first, then acts through the registry, the group store or the SNMP
 * manager, and finally builds the out parameters. The singletons are fetched during each call and
 * not kept, so a missing one is met where it is used. Failures travel as CResult and become
 * exceptions at the edge: Check raises a WardenException, the password and security level setters
 * raise system exceptions, and GetUnitInfoEx has its own mapping. Structures built for the client
 * are heap objects whose ownership passes to the out parameter.
 */
#include "server/units/UnitCollectionServant.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/service/SystemLog.h"
#include "server/db/AppDataStore.h"
#include "server/db/DbResults.h"
#include "server/db/DbText.h"
#include "server/db/GroupStore.h"
#include "server/db/UnitCollectionStore.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/units/ServantResult.h"
#include "server/units/UnitAutoDetector.h"
#include "server/units/UnitConfigUpload.h"
#include "server/units/UnitKey.h"
#include "server/runtime/ResultNumbers.h"

namespace {

constexpr uint32_t kUnknownHost = 15003;
constexpr uint32_t kBadVersion = 15014;
constexpr uint32_t kValueOutOfRange = 15052;
constexpr uint32_t kBadAuthProtocol = 15065;
constexpr uint32_t kBadPrivProtocol = 15066;
constexpr uint32_t kBadSecurityLevel = 15067;
constexpr uint32_t kAuthPassTooShort = 15070;
constexpr uint32_t kPrivPassTooShort = 15071;
// Compared with GetNumber() of a detection result. 15121 is 0x3B11, the low 16 bits of
// CUnitAutoDetector::kUnknownUnitType (0x80003B11), so the two have to change together.
constexpr uint32_t kUnknownUnitTypeNumber = 15121;
constexpr size_t kMinPassPhrase = 8;
// The most retries the client's preference dialog takes.
constexpr int32_t kMostRetries = 30000;
// The columns that keep what a client names: a unit's friendly name, and the
// names of groups, instances, hierarchies and filters.
constexpr size_t kFriendlyNameChars = 50;
constexpr size_t kGroupNameChars = 255;
// A hierarchy or filter is a file named after it, with a 4-byte extension.
constexpr size_t kFileNameBytes = 251;

// Every failure as WardenException with the message of its code; only
// GetUnitInfoEx tells time-outs and SNMPv3 failures apart.
void Check(const CResult& result)
{
    // Returns normally on success, so calls can be lined up one after another and the first
    // failure ends the servant method.
    if (result.IsFailure())
        RaiseWardenException(result.GetMessage());
}

// The client's MAC as the registry's key, or "Unknown MacAddress.".
std::string Key(const char* mac)
{
    std::string key;
    // Both the registry and the group links are looked up by this canonical form, so a MAC from a
    // client has to pass through here before it is used as a key.
    if (!CanonicalMacKey(mac, key))
        RaiseWardenException(CResult(kUnknownMacAddress).GetMessage());
    return key;
}

CUnitRegistry& Registry()
{
    // The reference is valid because RaiseWardenException does not return; callers need no null
    // check of their own. Groups and Manager work the same way.
    CUnitRegistry* registry = CUnitRegistry::Instance();
    if (registry == nullptr)
        RaiseWardenException(CResult::Error(kGenericError).GetMessage());
    return *registry;
}

CGroupStore& Groups()
{
    CGroupStore* groups = CGroupStore::Instance();
    if (groups == nullptr)
        RaiseWardenException(CResult::Error(kGenericError).GetMessage());
    return *groups;
}

SnmpRequestManager& Manager()
{
    SnmpRequestManager* manager = SnmpRequestManager::GetInstance();
    if (manager == nullptr)
        RaiseWardenException(CResult::Error(kGenericError).GetMessage());
    return *manager;
}

// A unit's address, given to detection or stored, is a dotted IPv4 address
// only, so a client cannot steer the SNMP library to a name lookup, another
// transport or a local socket path.
std::string UnitAddress(const char* address)
{
    in_addr parsed{};
    // inet_pton takes four decimal parts and nothing else, so host names, IPv6 text and short
    // forms with fewer parts end as kUnknownHost, as does a null pointer.
    if (address == nullptr || inet_pton(AF_INET, address, &parsed) != 1)
        Check(CResult::Error(kUnknownHost));
    return address;
}

// A stored unit may have no address yet (it is learned later, and the client
// says "Unknown unit IP address"); any address it has is dotted IPv4.
std::string StoredUnitAddress(const char* address)
{
    // Only an empty string counts as "no address yet"; a null pointer falls through to UnitAddress
    // and is refused.
    if (address != nullptr && *address == '\0')
        return std::string();
    return UnitAddress(address);
}

// A name is refused whole rather than cut to its column without a word.
std::string BoundedName(const char* what, const char* name, size_t mostChars)
{
    std::string text = Text(name);
    // The limit counts characters while size() counts bytes, so the text is cut to the limit and
    // the sizes compared: 50 two-byte characters (100 bytes) pass a limit of 50, and a 51st makes
    // the cut shorter and the name refused.
    if (CutUtf8(text, mostChars).size() != text.size())
        RaiseWardenException(
            (std::string(what) + " is longer than " + std::to_string(mostChars) + " characters.").c_str());
    return text;
}

std::string GroupName(const char* name)
{
    return BoundedName("The name", name, kGroupNameChars);
}

std::string FileName(const char* name)
{
    std::string text = Text(name);
    // Bytes count here, not characters, because file systems limit the encoded name: 251 plus the
    // 4 bytes of the extension gives 255. A name of 126 two-byte characters is 252 bytes long and
    // refused.
    if (text.size() > kFileNameBytes)
        RaiseWardenException(("The name is longer than " + std::to_string(kFileNameBytes) + " bytes.").c_str());
    return text;
}

// Protocols the SNMP layer speaks: authentication none (-1), MD5 (0) or
// SHA-1 (1); privacy none (-1) or DES (0). Anything else would be stored and
// fail every later exchange with the unit.
void CheckProtocols(int32_t auth, int32_t priv)
{
    // The offending number is appended to the message, so the client sees for example "(2)" after
    // the text for a bad authentication protocol.
    const auto refuse = [](uint32_t code, int32_t value) {
        const std::string text = std::string(CResult(code).GetMessage()) + " (" + std::to_string(value) + ")";
        RaiseWardenException(text.c_str());
    };
    if (auth < -1 || auth > 1)
        refuse(kBadAuthProtocol, auth);
    if (priv < -1 || priv > 0)
        refuse(kBadPrivProtocol, priv);
}

// The numbers the SNMP layer is given as they are: a port past 16 bits
// would be cut to another port, an unknown version, a negative timeout or a
// retry count no operator asked for would be stored and used on every
// exchange. The refusal names the field and its range.
[[noreturn]] void RefuseValue(uint32_t code, const char* rule, int32_t value)
{
    // The parts join as message, rule and value, for example "...: the port must be between 1 and
    // 65535 (70000)". Cut to 16 bits, that 70000 would have become port 4464.
    const std::string text =
        std::string(CResult(code).GetMessage()) + ": " + rule + " (" + std::to_string(value) + ")";
    RaiseWardenException(text.c_str());
}

void CheckVersion(int32_t version)
{
    // The accepted values are not a continuous range: 2 is refused although it lies between 1 and
    // 3.
    if (version != 0 && version != 1 && version != 3)
        RefuseValue(kBadVersion, "the SNMP version must be 0 (SNMPv1), 1 (SNMPv2c) or 3 (SNMPv3)", version);
}

// Detection takes -1 for either as the unit types' defaults.
void CheckTiming(int32_t timeout, int32_t retries, bool defaultsAllowed)
{
    // With defaultsAllowed exactly -1 gets through, and -2 is still refused; without it any
    // negative value is. Zero is accepted in both cases.
    if (timeout < 0 && !(defaultsAllowed && timeout == -1))
        RefuseValue(kValueOutOfRange,
                    defaultsAllowed ? "the timeout must be 0 or more, or -1 for the defaults"
                                    : "the timeout must be 0 or more",
                    timeout);
    // The bounds are written out in the texts below, so a change to kMostRetries has to be
    // repeated there.
    if ((retries < 0 || retries > kMostRetries) && !(defaultsAllowed && retries == -1))
        RefuseValue(kValueOutOfRange,
                    defaultsAllowed ? "the number of retries must be between 0 and 30000, or -1 for the defaults"
                                    : "the number of retries must be between 0 and 30000",
                    retries);
}

void CheckPreferenceValues(const VxCore::UnitSnmpPref& pref)
{
    if (pref.lRemotePort < 1 || pref.lRemotePort > 65535)
        RefuseValue(kValueOutOfRange, "the port must be between 1 and 65535", pref.lRemotePort);
    CheckVersion(pref.lSnmpVersion);
    // These values are stored or used as they are, so -1 has no meaning as "default" here and is
    // refused.
    CheckTiming(pref.lTimeout, pref.lRetries, false);
}

// Pass phrases reach the unit's key generation, which needs 8 characters;
// an empty one clears it. Levels are the SNMP library's (-1 none, 1..3).
CResult PassPhraseCheck(const char* phrase, uint32_t tooShort)
{
    // Null counts as empty and passes, as does "". A phrase of 1 to 7 bytes gives the caller's
    // tooShort code, and 8 or more pass. The result is returned and not raised because the callers
    // need a system exception, not the one Check throws.
    const size_t n = phrase != nullptr ? std::strlen(phrase) : 0;
    if (n != 0 && n < kMinPassPhrase)
        return CResult::Error(tooShort);
    return CResult();
}

CResult SecurityLevelCheck(int32_t level)
{
    // 0 is refused too: the accepted values are -1, 1, 2 and 3.
    if (level != -1 && (level < 1 || level > 3))
        return CResult::Error(kBadSecurityLevel);
    return CResult();
}

template <class Info>
void FillUnitInfo(Info& info, const CUnitEntry& entry, int32_t snmpVersion)
{
    // Works for UnitInfo and UnitInfoEx because the members used here have the same names in both.
    // The two version texts exist just in the Ex form and are left to the caller.
    info.lUnitId = entry.unitTypeId;
    // The product is not part of the entry; it is looked up from the unit type on each conversion
    // and is -1 for a type without an identity row.
    info.lProductId = GetProductIdOfUnitType(entry.unitTypeId);
    info.bOnline = entry.online;
    // c_str() gives a const char*, which a CORBA string member copies on assignment, so the
    // structure does not depend on the entry's lifetime.
    info.strIpAddress = entry.ipAddress.c_str();
    info.lConfigStatus = entry.configStatus;
    info.strFriendlyName = entry.displayName.c_str();
    info.strSysName = entry.sysName.c_str();
    info.strSysLocation = entry.sysLocation.c_str();
    info.strSysContact = entry.sysContact.c_str();
    info.strSysDescription = entry.sysDescr.c_str();
    info.strSysUpTime = entry.sysUpTime.c_str();
    info.strSysObjectId = entry.sysObjectId.c_str();
    info.lSnmpVersion = snmpVersion;
}

template <class Info>
void FillEntry(const std::string& macKey, const Info& info, CUnitEntry& entry)
{
    // Leaves snmpPrefId, statusDetail and the version texts of the entry alone; AddUnitInfo relies
    // on this to keep what it took over from the registry. The client's lProductId and
    // lSnmpVersion are not taken, since the server derives both itself.
    entry.macAddress = macKey;
    entry.unitTypeId = info.lUnitId;
    entry.online = info.bOnline;
    // This line and the friendly name below can raise an exception with the entry partly filled,
    // so the entry should be saved only after this function has returned.
    entry.ipAddress = StoredUnitAddress(info.strIpAddress.in());
    entry.configStatus = info.lConfigStatus;
    entry.displayName = BoundedName("The friendly name", info.strFriendlyName.in(), kFriendlyNameChars);
    entry.sysName = Text(info.strSysName.in());
    entry.sysLocation = Text(info.strSysLocation.in());
    entry.sysContact = Text(info.strSysContact.in());
    entry.sysDescr = Text(info.strSysDescription.in());
    entry.sysUpTime = Text(info.strSysUpTime.in());
    entry.sysObjectId = Text(info.strSysObjectId.in());
}

// The empty record a detection that found nothing returns.
template <class Info>
void FillEmpty(Info& info)
{
    CUnitEntry none;
    none.unitTypeId = -1;
    none.configStatus = -1;
    none.online = false;
    FillUnitInfo(info, none, -1);
    // FillUnitInfo has just looked up a product for type -1; setting the field again makes it -1
    // whatever that lookup gave.
    info.lProductId = -1;
}

int32_t EntrySnmpVersion(const CUnitEntry& entry)
{
    // A unit with its own preference row reports that row's version, and one without reports its
    // type's default. Either lookup gives -1 when it finds nothing.
    return entry.snmpPrefId != -1 ? GetPrefRowSnmpVersion(entry.snmpPrefId)
                                  : GetDefaultSnmpVersion(entry.unitTypeId);
}

// The common core of both detections with extended results: success with
// detected false for silence or an unknown type.
CResult DetectUnitEx(const std::string& address, int32_t timeout, int32_t retries, const CSnmpPreferences* prefs,
                     std::string& mac, VxCore::UnitInfoEx_var& info, bool& detected)
{
    CUnitEntry entry;
    CUnitAutoDetector detector;
    detected = false;
    // When prefs is given, timeout and retries are not looked at.
    CResult result = prefs != nullptr ? detector.DetectWithSnmpPref(address, *prefs, entry)
                                      : detector.DetectWithTimeout(address, timeout, retries, entry);
    // "Nothing there" is an answer and not an error: mac and info get empty values, detected stays
    // false and the call succeeds. CORBA out parameters may not be null, so info needs a real
    // structure here as well.
    if (result.GetNumber() == fw::result::kTimeout || result.GetNumber() == kUnknownUnitTypeNumber) {
        mac.clear();
        info = new VxCore::UnitInfoEx;
        FillEmpty(info.inout());
        info->strSoftwareVersion = "";
        info->strHardwareVersion = "";
        return CResult();
    }
    // info is not set on this path, so the caller has to raise the failure before it takes the
    // structure out.
    if (result.IsFailure())
        return result;
    mac = entry.macAddress;
    entry.online = true;
    info = MakeUnitInfoEx(entry, EntrySnmpVersion(entry));
    detected = true;
    return CResult();
}

// One value of the unit's own preferences replaced; the unit gets an own row
// (a copy of its effective preferences) when it has none, and the registry
// learns the row's id so the next write of the unit keeps the link. Its
// callers declare no user exception: every refusal is a system exception.
template <class Change>
void ChangeOwnPreference(const char* mac, const CResult& valueCheck, Change change)
{
    std::string key;
    // The MAC is tested before the value check is raised, so a call with both wrong reports the
    // unknown MAC.
    if (!CanonicalMacKey(mac, key))
        RaiseSystemException(CResult(kUnknownMacAddress));
    // Passes through when the check succeeded. Nothing has been read or written yet, so a refused
    // value leaves the unit's preferences as they were.
    RaiseSystemException(valueCheck);
    CUnitRegistry* registry = CUnitRegistry::Instance();
    if (registry == nullptr)
        RaiseSystemException(CResult::Error(kGenericError));
    CUnitEntry entry;
    CSnmpPreferences prefs;
    RaiseSystemException(registry->GetUnitSnmpPref(key, entry, prefs));
    // The row starts as a full copy of the effective preferences, including pass phrases and the
    // marks of unreadable secrets. Since change touches just its own fields, the rest is written
    // back as read.
    CSnmpPrefRecord row = PrefRecordFromPreferences(prefs);
    change(row);
    RaiseSystemException(registry->SetUnitSnmpPref(key, row));
}

template <class Seq, class Row, class Fill>
Seq* MakeSequence(const std::vector<Row>& rows, Fill fill)
{
    // The caller owns the returned sequence and hands it to an out parameter or a _var.
    Seq* seq = new Seq;
    // Setting the length creates the elements; fill then assigns into them in place. With no rows
    // the result is an empty sequence and not null, which an out parameter requires.
    seq->length(static_cast<CORBA::ULong>(rows.size()));
    for (CORBA::ULong i = 0; i < seq->length(); ++i)
        fill((*seq)[i], rows[i]);
    return seq;
}

std::vector<int32_t> GroupIds(const VxCore::SeqGroupId& ids)
{
    std::vector<int32_t> out(ids.length());
    for (CORBA::ULong i = 0; i < ids.length(); ++i)
        out[i] = ids[i];
    return out;
}

VxCore::SeqName* MakeNames(const std::vector<std::string>& names)
{
    // auto&& lets the lambda accept the sequence's string element whether operator[] returns a
    // reference or a temporary wrapper; assigning a const char* copies the text.
    return MakeSequence<VxCore::SeqName>(
        names, [](auto&& out, const std::string& name) { out = name.c_str(); });
}

// Every client loads every filter when it connects, so one that a client
// cannot read is refused whole before it is stored.
std::vector<uint8_t> FilterBytes(const VxCore::SeqFilterCondition& conditions)
{
    // The depth is tested on the client's nodes before any packing work; the size can be tested
    // only afterwards, because it is the packed form that counts.
    if (FilterBounds::Levels(conditions) > FilterBounds::kMostLevels)
        throw CORBA::BAD_PARAM(ServantMinor::kFilterTooDeep, CORBA::COMPLETED_NO);
    std::vector<uint8_t> content;
    // CORBA strings hold no zero byte, so packing cannot fail on a value.
    if (!PackFilterRecords(FilterRecordsFromIdl(conditions), content))
        Check(DbResult::kFileWriteError);
    // COMPLETED_NO tells the client that nothing was changed, which holds because AddFilter and
    // SetFilter call the store with the finished bytes.
    if (content.size() > FilterBounds::kMostBytes)
        throw CORBA::BAD_PARAM(ServantMinor::kFilterTooLarge, CORBA::COMPLETED_NO);
    return content;
}

// A filter stored before the bounds held (or put in the folder by hand) is
// not served: the refusal names the bound, the log names the filter.
[[noreturn]] void RefuseStoredFilter(const std::string& name, CORBA::ULong minor)
{
    // Logged on the server because the exception carries just the minor code and not the name of
    // the filter.
    fw::service::WriteSystemLog(fw::service::LogPriority::Warning,
                                "Filter '" + name + "' not served: " + FilterBounds::RefusalText(minor));
    throw CORBA::IMP_LIMIT(minor, CORBA::COMPLETED_NO);
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions

VxCore::UnitInfo* MakeUnitInfo(const CUnitEntry& entry, int32_t snmpVersion)
{
    // The caller owns the result. The version is passed separately because CUnitEntry holds a
    // preference row id and not a version.
    VxCore::UnitInfo* info = new VxCore::UnitInfo;
    FillUnitInfo(*info, entry, snmpVersion);
    return info;
}

VxCore::UnitInfoEx* MakeUnitInfoEx(const CUnitEntry& entry, int32_t snmpVersion)
{
    VxCore::UnitInfoEx* info = new VxCore::UnitInfoEx;
    FillUnitInfo(*info, entry, snmpVersion);
    info->strSoftwareVersion = entry.softwareVersion.c_str();
    info->strHardwareVersion = entry.hardwareVersion.c_str();
    return info;
}

void EntryFromUnitInfo(const std::string& macKey, const VxCore::UnitInfo& info, CUnitEntry& entry)
{
    // UnitInfo has no software and hardware version, so those in the entry stay as the caller set
    // them.
    FillEntry(macKey, info, entry);
}

void EntryFromUnitInfoEx(const std::string& macKey, const VxCore::UnitInfoEx& info, CUnitEntry& entry)
{
    FillEntry(macKey, info, entry);
    entry.softwareVersion = Text(info.strSoftwareVersion.in());
    entry.hardwareVersion = Text(info.strHardwareVersion.in());
}

int32_t GetProductIdOfUnitType(int32_t unitTypeId)
{
    CAppDataStore* appData = CAppDataStore::Instance();
    CUnitIdentityTable* table = appData != nullptr ? appData->GetUnitIdentityTable() : nullptr;
    CUnitIdentityRecord row;
    // The -1 covers a missing store, a missing table and an unknown type alike; callers get no
    // reason.
    if (table == nullptr || !table->Find(unitTypeId, row))
        return -1;
    return row.m_PRODUCT_ID;
}

int32_t GetDefaultSnmpVersion(int32_t unitTypeId)
{
    CUnitRegistry* registry = CUnitRegistry::Instance();
    CSnmpPreferences prefs;
    // Reads the preferences of the unit type, not of a unit; -1 stands for a type whose
    // preferences cannot be had.
    if (registry == nullptr || registry->GetUnitTypeSnmpPref(unitTypeId, prefs).IsFailure())
        return -1;
    return prefs.version;
}

int32_t GetPrefRowSnmpVersion(int32_t snmpPrefId)
{
    CUnitCollectionStore* store = CUnitCollectionStore::Instance();
    CSnmpPrefRecord row;
    // An id without a row gives -1 and does not fall back to the type's default version.
    if (store == nullptr || !store->FindSnmpPref(snmpPrefId, row))
        return -1;
    return row.m_SNMP_VERSION;
}

CSnmpPrefRecord PrefRecordFromIdl(const VxCore::UnitSnmpPref& pref)
{
    CSnmpPrefRecord row;
    // No row id is known from the client's structure, so the record starts as one that is not yet
    // stored.
    row.m_SNMP_PREF_ID = -1;
    row.m_REMOTE_PORT = pref.lRemotePort;
    row.m_SNMP_VERSION = pref.lSnmpVersion;
    row.m_TIMEOUT = pref.lTimeout;
    row.m_RETRIES = pref.lRetries;
    row.m_COMMUNITY_NAME = Text(pref.strCommunityName.in());
    row.m_MAX_REPETITION = pref.lMaxRepetitions;
    row.m_NON_REPETEARS = pref.lNonRepeaters;
    row.m_SECURITY_NAME = Text(pref.strSecurityName.in());
    row.m_CONTEXT_NAME = Text(pref.strContextName.in());
    row.m_AUTH_PROTOCOL = pref.lAuthProtocol;
    // UnitSnmpPref carries no pass phrases, so both start empty and the caller fills them in:
    // SetUnitSnmpPref from the current preferences, PreferencesFromIdl from its arguments. Storing
    // the record without that step would lose the phrases.
    row.m_AUTH_PASSWORD.clear();
    row.m_PRIV_PROTOCOL = pref.lPrivProtocol;
    row.m_PRIV_PASSWORD.clear();
    row.m_SECURITY_LEVEL = pref.lSecurityLevel;
    return row;
}

CSnmpPrefRecord PrefRecordFromPreferences(const CSnmpPreferences& prefs)
{
    CSnmpPrefRecord row;
    row.m_SNMP_PREF_ID = -1;
    row.m_REMOTE_PORT = prefs.port;
    row.m_SNMP_VERSION = prefs.version;
    row.m_TIMEOUT = prefs.timeout;
    row.m_RETRIES = prefs.retries;
    row.m_COMMUNITY_NAME = prefs.community.GetText();
    row.m_MAX_REPETITION = prefs.maxRepetitions;
    row.m_NON_REPETEARS = prefs.nonRepeaters;
    row.m_SECURITY_NAME = prefs.securityName.GetText();
    row.m_CONTEXT_NAME = prefs.contextName.GetText();
    row.m_AUTH_PROTOCOL = prefs.authProtocol;
    row.m_AUTH_PASSWORD = prefs.authPassword.GetText();
    row.m_PRIV_PROTOCOL = prefs.privProtocol;
    row.m_PRIV_PASSWORD = prefs.privPassword.GetText();
    row.m_SECURITY_LEVEL = prefs.securityLevel;
    // Carries along which secrets could not be read, so an empty pass phrase in the row is not
    // taken for one that was cleared.
    row.m_unreadable = prefs.unreadable;
    return row;
}

CSnmpPreferences PreferencesFromIdl(const VxCore::UnitSnmpPref& pref, const char* authPassword,
                                    const char* privPassword)
{
    // Goes through a record so that client values and stored rows become preferences by the same
    // conversion, CUnitRegistry::ToPreferences.
    CSnmpPrefRecord row = PrefRecordFromIdl(pref);
    row.m_AUTH_PASSWORD = Text(authPassword);
    row.m_PRIV_PASSWORD = Text(privPassword);
    return CUnitRegistry::ToPreferences(row);
}

void CopySystemInfo(const CSnmpSysInfo& info, CUnitEntry& entry)
{
    // Touches the six system group texts and nothing else; the online flag and the versions are up
    // to the caller.
    entry.sysName = info.sysName.GetText();
    entry.sysLocation = info.sysLocation.GetText();
    entry.sysContact = info.sysContact.GetText();
    entry.sysDescr = info.sysDescr.GetText();
    entry.sysUpTime = info.sysUpTime.GetText();
    entry.sysObjectId = info.sysObjectID.GetText();
}

std::vector<CFilterRecord> FilterRecordsFromIdl(const VxCore::SeqFilterCondition& nodes)
{
    std::vector<CFilterRecord> records(nodes.length());
    for (CORBA::ULong i = 0; i < nodes.length(); ++i) {
        const VxCore::FilterConditionNode& node = nodes[i];
        CFilterRecord& record = records[i];
        record.eKind = static_cast<int32_t>(node.eKind);
        record.lDepth = node.lDepth;
        record.lOperator = node.lOperator;
        // A logical node belongs to no group, so whatever number the client left there is stored
        // as 0.
        record.lGroupId = record.eKind == CFilterRecord::kLogical ? 0 : node.lGroupId;
        // A value whose discriminator disagrees with the kind is written as
        // the kind's empty value.
        if (record.eKind == CFilterRecord::kVirtualGroup && node.uValue._d() == VxCore::FilterVirtualGroup)
            record.lInstanceId = node.uValue.lInstanceId();
        else if (record.eKind == CFilterRecord::kBuiltInGroup && node.uValue._d() == VxCore::FilterStaticGroup)
            record.strValue = Text(node.uValue.strValue());
    }
    return records;
}

VxCore::SeqFilterCondition* FilterConditionsFromRecords(const std::vector<CFilterRecord>& records)
{
    for (const CFilterRecord& record : records) {
        // The check runs over all records before anything is allocated, since the cast to the IDL
        // enum further down needs a known kind. One bad record makes the whole filter unreadable
        // and gives null. It relies on kLogical being the lowest kind and kBuiltInGroup the
        // highest.
        if (record.eKind < CFilterRecord::kLogical || record.eKind > CFilterRecord::kBuiltInGroup)
            return nullptr;
    }
    return MakeSequence<VxCore::SeqFilterCondition>(
        records, [](VxCore::FilterConditionNode& node, const CFilterRecord& record) {
            node.eKind = static_cast<VxCore::FilterConditionKind>(record.eKind);
            node.lDepth = record.lDepth;
            node.lOperator = record.lOperator;
            node.lGroupId = record.lGroupId;
            // Setting a union member also sets its discriminator, so kind and value agree in what
            // the client receives. Logical nodes have no value and take the union's default.
            if (record.eKind == CFilterRecord::kVirtualGroup)
                node.uValue.lInstanceId(record.lInstanceId);
            else if (record.eKind == CFilterRecord::kBuiltInGroup)
                node.uValue.strValue(record.strValue.c_str());
            else
                node.uValue._default();
        });
}

// ---------------------------------------------------------------------------
// UnitCollection

CUnitCollectionServant::CUnitCollectionServant() = default;

CUnitCollectionServant::~CUnitCollectionServant() = default;

// Gets a unit's entry and effective preferences from the registry and, with refresh, updates the
// entry from the device and writes it back. Returns a CResult and raises nothing itself, so
// GetUnitInfo and GetUnitInfoEx can each map failures to their own exceptions.
CResult CUnitCollectionServant::ReadUnitInfo(const std::string& macKey, bool refresh, CUnitEntry& entry,
                                             CSnmpPreferences& prefs)
{
    CUnitRegistry* registry = CUnitRegistry::Instance();
    SnmpRequestManager* manager = SnmpRequestManager::GetInstance();
    if (registry == nullptr || manager == nullptr)
        return CResult::Error(kGenericError);
    CResult result = registry->GetUnitSnmpPref(macKey, entry, prefs);
    // Without refresh the stored values are the answer and the device is not contacted.
    if (result.IsFailure() || !refresh)
        return result;
    CSnmpSysInfo info;
    result = manager->GetSystemInfo(entry.ipAddress, entry.macAddress, prefs, info);
    if (result.IsFailure()) {
        // A unit that does not answer is recorded as offline. The outcome of that write is not
        // looked at: the caller gets the SNMP failure, which is the reason for it.
        registry->StoreUnitOnlineState(macKey, false);
        return result;
    }
    entry.online = true;
    CopySystemInfo(info, entry);
    std::string software;
    std::string hardware;
    // The versions are optional: if they cannot be read, the ones from the registry stay and the
    // refresh still succeeds.
    if (CUnitAutoDetector::ReadUnitVersion(macKey, software, hardware).IsSuccess()) {
        entry.softwareVersion = software;
        entry.hardwareVersion = hardware;
    }
    // Only a unit still registered is written: one deleted meanwhile stays gone.
    return registry->ReplaceUnit(macKey, entry);
}

void CUnitCollectionServant::GetUnits(VxCore::SeqUnitIdEntry_out units)
{
    std::vector<CUnitKey> keys;
    // Without a registry the client gets an empty list, not an exception, unlike the methods that
    // go through Registry().
    if (CUnitRegistry* registry = CUnitRegistry::Instance())
        registry->GetUnitKeys(keys);
    units = MakeSequence<VxCore::SeqUnitIdEntry>(keys, [](VxCore::UnitIdEntry& out, const CUnitKey& key) {
        out.lUnitId = key.unitTypeId;
        out.strMacAddress = key.macAddress.c_str();
    });
}

void CUnitCollectionServant::GetUnitId(const char* strMacAddress, CORBA::Long& lUnitId)
{
    CUnitEntry entry;
    Check(Registry().GetUnit(Key(strMacAddress), entry));
    lUnitId = entry.unitTypeId;
}

void CUnitCollectionServant::GetUnitInfo(const char* strMacAddress, CORBA::Boolean bRefresh,
                                         VxCore::UnitInfo_out unitInfo)
{
    CUnitEntry entry;
    CSnmpPreferences prefs;
    Check(ReadUnitInfo(Key(strMacAddress), bRefresh, entry, prefs));
    // The version comes from the preferences in effect for the unit, so neither the row nor the
    // type's default has to be looked up again.
    unitInfo = MakeUnitInfo(entry, prefs.version);
}

void CUnitCollectionServant::AddUnitInfo(const char* strMacAddress, const VxCore::UnitInfo& unitInfo)
{
    const std::string key = Key(strMacAddress);
    CUnitEntry entry;
    CUnitEntry registered;
    // A failed lookup just means the unit is new; the entry then keeps its initial values.
    // UnitInfo has no version fields, so adding a known unit again would otherwise wipe the
    // versions already read.
    if (Registry().GetUnit(key, registered).IsSuccess()) {
        entry.softwareVersion = registered.softwareVersion;
        entry.hardwareVersion = registered.hardwareVersion;
        // The unit's own preferences stay linked (and their pass phrases
        // reachable) when it is added again.
        entry.snmpPrefId = registered.snmpPrefId;
    }
    EntryFromUnitInfo(key, unitInfo, entry);
    Check(Registry().SaveUnit(key, entry));
}

void CUnitCollectionServant::SetFriendlyName(const char* strMacAddress, const char* strFriendlyName)
{
    const std::string key = Key(strMacAddress);
    // The length check runs before the registry is changed, so an overlong name leaves the old one
    // in place.
    Check(Registry().SetFriendlyName(key, BoundedName("The friendly name", strFriendlyName, kFriendlyNameChars)));
}

void CUnitCollectionServant::SetSnmpSysInfo(const char* strMacAddress, const char* strSysName,
                                            const char* strSysLocation, const char* strSysContact)
{
    const std::string key = Key(strMacAddress);
    CUnitEntry entry;
    CSnmpPreferences prefs;
    Check(Registry().GetUnitSnmpPref(key, entry, prefs));
    // The device is written first and the registry second, so a value the device refused does not
    // show up as stored. The temporary strings live until the call returns, which keeps their
    // c_str() pointers valid.
    Check(Manager().SetSnmpSysInfo(entry.ipAddress, entry.macAddress, prefs, Text(strSysName).c_str(),
                                   Text(strSysLocation).c_str(), Text(strSysContact).c_str()));
    Check(Registry().SetSnmpSysInfo(key, Text(strSysName), Text(strSysLocation), Text(strSysContact)));
}

void CUnitCollectionServant::DeleteUnitInfo(const char* strMacAddress)
{
    Check(Registry().DeleteUnit(Key(strMacAddress)));
}

void CUnitCollectionServant::DetectUnitInfo(const char* strIpAddress, CORBA::String_out strMacAddress,
                                            VxCore::UnitInfo_out unitInfo, CORBA::Boolean& bDetected)
{
    const std::string address = UnitAddress(strIpAddress);
    CUnitEntry entry;
    CUnitAutoDetector detector;
    bDetected = false;
    CResult result = detector.Detect(address, entry);
    // Silence and an unknown type are normal results of probing an address: the client gets an
    // empty MAC, an empty record and bDetected false. Other failures reach Check below.
    if (result.GetNumber() == fw::result::kTimeout || result.GetNumber() == kUnknownUnitTypeNumber) {
        // The _var frees the structure should a later step throw; _retn() hands it over once the
        // rest is done.
        VxCore::UnitInfo_var empty = new VxCore::UnitInfo;
        FillEmpty(empty.inout());
        strMacAddress = CORBA::string_dup("");
        unitInfo = empty._retn();
        return;
    }
    Check(result);
    entry.online = true;
    // The version is worked out from the entry: the unit's own row if it is already registered
    // with one, otherwise the type's default.
    VxCore::UnitInfo_var info = MakeUnitInfo(entry, EntrySnmpVersion(entry));
    strMacAddress = CORBA::string_dup(entry.macAddress.c_str());
    unitInfo = info._retn();
    bDetected = true;
}

void CUnitCollectionServant::UploadConfigFile(const char* strMacAddress)
{
    // Check covers the request alone; the name of the called function speaks of a request, and no
    // configuration data comes back through this call.
    Check(RequestUnitConfigUpload(Key(strMacAddress)));
}

void CUnitCollectionServant::GetProductInfo(CORBA::Long lProductId, VxCore::ProductInfo_out productInfo)
{
    CAppDataStore* appData = CAppDataStore::Instance();
    CProductIdentityRecord row;
    // A missing store and an unknown product id give the client the same message.
    if (appData == nullptr || !appData->GetProductIdentityTable().Find(lProductId, row))
        RaiseWardenException("Product info not availlable");
    VxCore::ProductInfo_var info = new VxCore::ProductInfo;
    info->strProductName = row.m_PRODUCT_NAME.c_str();
    info->strDescription = row.m_PRODUCT_DESCRIPTION.c_str();
    info->strCompanyName = row.m_PRODUCT_COMPANY_NAME.c_str();
    info->strModelName = row.m_PRODUCT_MODELE_NAME.c_str();
    info->lProductType = row.m_PRODUCT_Type;
    productInfo = info._retn();
}

void CUnitCollectionServant::GetUnitSnmpPref(const char* strMacAddress, VxCore::UnitSnmpPref_out snmpPref)
{
    CUnitEntry entry;
    CSnmpPreferences prefs;
    // Gives the preferences in effect, with the type's values where the unit has no row of its
    // own. Pass phrases and the marks of unreadable secrets are not sent, which is why
    // SetUnitSnmpPref has to fetch them from the registry again.
    Check(Registry().GetUnitSnmpPref(Key(strMacAddress), entry, prefs));
    VxCore::UnitSnmpPref_var out = new VxCore::UnitSnmpPref;
    out->lRemotePort = prefs.port;
    out->lSnmpVersion = prefs.version;
    out->lTimeout = prefs.timeout;
    out->lRetries = prefs.retries;
    out->strCommunityName = prefs.community.GetText();
    out->lMaxRepetitions = prefs.maxRepetitions;
    out->lNonRepeaters = prefs.nonRepeaters;
    out->strSecurityName = prefs.securityName.GetText();
    out->strContextName = prefs.contextName.GetText();
    out->lAuthProtocol = prefs.authProtocol;
    out->lPrivProtocol = prefs.privProtocol;
    out->lSecurityLevel = prefs.securityLevel;
    snmpPref = out._retn();
}

void CUnitCollectionServant::SetUnitSnmpPref(const char* strMacAddress, const VxCore::UnitSnmpPref& snmpPref)
{
    const std::string key = Key(strMacAddress);
    // All checks come before the registry is read or written, so a refused structure changes
    // nothing.
    CheckPreferenceValues(snmpPref);
    Check(SecurityLevelCheck(snmpPref.lSecurityLevel));
    CheckProtocols(snmpPref.lAuthProtocol, snmpPref.lPrivProtocol);
    CUnitEntry entry;
    CSnmpPreferences current;
    Check(Registry().GetUnitSnmpPref(key, entry, current));
    CSnmpPrefRecord row = PrefRecordFromIdl(snmpPref);
    // The client cannot send pass phrases in this structure, so the current ones are carried over.
    // Without these two lines, changing a port would erase both secrets.
    row.m_AUTH_PASSWORD = current.authPassword.GetText();
    row.m_PRIV_PASSWORD = current.privPassword.GetText();
    // A secret that could not be read comes back empty from the dialog: it
    // stays stored as it was until a value is given for it.
    row.m_unreadable = current.unreadable;
    Check(Registry().SetUnitSnmpPref(key, row));
}

void CUnitCollectionServant::GetListOfSnmpVersionSupported(CORBA::Long lUnitId, VxCore::SeqSnmpVersion_out versions)
{
    std::vector<CUnitIdentitySnmpVersionRecord> rows;
    // A type without rows, like a missing store, gives an empty sequence and no error.
    if (CAppDataStore* appData = CAppDataStore::Instance())
        appData->GetUnitIdentitySnmpVersionTable().FindAll(lUnitId, rows);
    versions = MakeSequence<VxCore::SeqSnmpVersion>(
        rows, [](CORBA::Long& out, const CUnitIdentitySnmpVersionRecord& row) { out = row.m_SNMP_VERSION_ID; });
}

void CUnitCollectionServant::SetPrivacyPassword(const char* strMacAddress, const char* strPrivacyPassword)
{
    // The phrase is checked here, but its result is raised inside ChangeOwnPreference, after the
    // MAC has been tested. Capturing by reference is fine because the lambda runs before this call
    // returns.
    ChangeOwnPreference(strMacAddress, PassPhraseCheck(strPrivacyPassword, kPrivPassTooShort),
                        [&](CSnmpPrefRecord& row) {
                            row.m_PRIV_PASSWORD = Text(strPrivacyPassword);
                            // A value has now been given, so this column no longer counts as
                            // unreadable; left in place, the mark would keep the old secret
                            // stored. The mark of the other pass phrase is not touched.
                            row.m_unreadable.Forget("PRIV_PASSWORD");
                        });
}

void CUnitCollectionServant::SetAuthPassword(const char* strMacAddress, const char* strAuthPassword)
{
    ChangeOwnPreference(strMacAddress, PassPhraseCheck(strAuthPassword, kAuthPassTooShort),
                        [&](CSnmpPrefRecord& row) {
                            row.m_AUTH_PASSWORD = Text(strAuthPassword);
                            // Same step as for the privacy pass phrase, for this column alone. It
                            // also applies to an empty phrase, which clears the secret.
                            row.m_unreadable.Forget("AUTH_PASSWORD");
                        });
}

void CUnitCollectionServant::SetSecurityLevel(const char* strMacAddress, CORBA::Long lSecurityLevel)
{
    // -1 and 1 to 3 pass. The level is stored without being compared with the protocols or pass
    // phrases in the row.
    ChangeOwnPreference(strMacAddress, SecurityLevelCheck(lSecurityLevel),
                        [&](CSnmpPrefRecord& row) { row.m_SECURITY_LEVEL = lSecurityLevel; });
}

// ---------------------------------------------------------------------------
// UnitCollectionEx: units

void CUnitCollectionServant::GetUnitInfoEx(const char* strMacAddress, CORBA::Boolean bRefresh,
                                           VxCore::UnitInfoEx_out unitInfo)
{
    CUnitEntry entry;
    CSnmpPreferences prefs;
    // Returns on success like Check, but the kind of failure decides the exception, so a client
    // can tell a time-out from a refused SNMPv3 login.
    RaiseResultException(ReadUnitInfo(Key(strMacAddress), bRefresh, entry, prefs), true);
    unitInfo = MakeUnitInfoEx(entry, prefs.version);
}

void CUnitCollectionServant::AddUnitInfoEx(const char* strMacAddress, const VxCore::UnitInfoEx& unitInfo)
{
    const std::string key = Key(strMacAddress);
    CUnitEntry entry;
    CUnitEntry registered;
    // Only the preference link is taken over, unlike in AddUnitInfo: UnitInfoEx brings its own
    // version texts and they replace the registered ones.
    if (Registry().GetUnit(key, registered).IsSuccess())
        entry.snmpPrefId = registered.snmpPrefId;
    EntryFromUnitInfoEx(key, unitInfo, entry);
    Check(Registry().SaveUnit(key, entry));
}

void CUnitCollectionServant::DetectUnitInfoEx(const char* strIpAddress, CORBA::Long lTimeout, CORBA::Long lRetries,
                                              CORBA::String_out strMacAddress, VxCore::UnitInfoEx_out unitInfo,
                                              CORBA::Boolean& bDetected)
{
    const std::string address = UnitAddress(strIpAddress);
    // -1 is allowed for either value, but DetectWithTimeout then uses the type's defaults for
    // both: with lRetries -1, a given lTimeout passes this check and has no further effect.
    CheckTiming(lTimeout, lRetries, true);
    std::string mac;
    VxCore::UnitInfoEx_var info;
    bool detected = false;
    // Must stay ahead of the assignments below: on failure DetectUnitEx leaves info unset, and
    // Check then throws before _retn() is reached.
    Check(DetectUnitEx(address, lTimeout, lRetries, nullptr, mac, info, detected));
    strMacAddress = CORBA::string_dup(mac.c_str());
    unitInfo = info._retn();
    bDetected = detected;
}

void CUnitCollectionServant::DetectUnitInfoExWithSnmpPrefInfo(const char* strIpAddress,
                                                              const VxCore::UnitSnmpPref& snmpPref,
                                                              const char* strAuthPassword,
                                                              const char* strPrivacyPassword,
                                                              CORBA::String_out strMacAddress,
                                                              VxCore::UnitInfoEx_out unitInfo,
                                                              CORBA::Boolean& bDetected)
{
    const std::string address = UnitAddress(strIpAddress);
    CheckPreferenceValues(snmpPref);
    CheckProtocols(snmpPref.lAuthProtocol, snmpPref.lPrivProtocol);
    // The pass phrases arrive as separate arguments because UnitSnmpPref has no fields for them.
    // They are used for this detection and not stored here.
    const CSnmpPreferences prefs = PreferencesFromIdl(snmpPref, strAuthPassword, strPrivacyPassword);
    std::string mac;
    VxCore::UnitInfoEx_var info;
    bool detected = false;
    // The two -1 are not read when preferences are given; these are used whole for every unit
    // type.
    Check(DetectUnitEx(address, -1, -1, &prefs, mac, info, detected));
    strMacAddress = CORBA::string_dup(mac.c_str());
    unitInfo = info._retn();
    bDetected = detected;
}

// ---------------------------------------------------------------------------
// UnitCollectionEx: groups, instances, links

void CUnitCollectionServant::AddVirtualGroup(const char* strName, VxCore::VirtualGroupInfo_out group)
{
    int32_t id = -1;
    // The store assigns the id; the client needs it for later calls on this group, so it goes back
    // together with the name.
    Check(Groups().AddVirtualGroup(GroupName(strName), id));
    VxCore::VirtualGroupInfo_var out = new VxCore::VirtualGroupInfo;
    out->lGroupId = id;
    out->strName = Text(strName).c_str();
    group = out._retn();
}

void CUnitCollectionServant::SetVirtualGroup(CORBA::Long lGroupId, const char* strName)
{
    Check(Groups().SetVirtualGroup(lGroupId, GroupName(strName)));
}

void CUnitCollectionServant::DeleteVirtualGroup(CORBA::Long lGroupId)
{
    Check(Groups().DeleteVirtualGroup(lGroupId));
}

void CUnitCollectionServant::GetVirtualGroups(VxCore::SeqVirtualGroupInfo_out groups)
{
    std::vector<CGroupInfoRecord> rows;
    // Failure is raised before the sequence is built, so an empty list means that there are no
    // groups and not that reading them went wrong.
    Check(Groups().GetVirtualGroups(rows));
    groups = MakeSequence<VxCore::SeqVirtualGroupInfo>(
        rows, [](VxCore::VirtualGroupInfo& out, const CGroupInfoRecord& row) {
            out.lGroupId = row.m_GROUP_ID;
            out.strName = row.m_NAME.c_str();
        });
}

void CUnitCollectionServant::AddGroupInstance(CORBA::Long lGroupId, const char* strName,
                                              VxCore::GroupInstanceInfo_out instance)
{
    int32_t id = -1;
    // An instance is addressed by group and instance id together, as the calls below show, and
    // only the new instance id is returned.
    Check(Groups().AddGroupInstance(lGroupId, GroupName(strName), id));
    VxCore::GroupInstanceInfo_var out = new VxCore::GroupInstanceInfo;
    out->lInstanceId = id;
    out->strName = Text(strName).c_str();
    instance = out._retn();
}

void CUnitCollectionServant::SetGroupInstance(CORBA::Long lGroupId, CORBA::Long lInstanceId, const char* strName)
{
    Check(Groups().SetGroupInstance(lGroupId, lInstanceId, GroupName(strName)));
}

void CUnitCollectionServant::DeleteGroupInstance(CORBA::Long lGroupId, CORBA::Long lInstanceId)
{
    Check(Groups().DeleteGroupInstance(lGroupId, lInstanceId));
}

void CUnitCollectionServant::GetGroupInstances(CORBA::Long lGroupId, VxCore::SeqGroupInstanceInfo_out instances)
{
    std::vector<CGroupInstanceRecord> rows;
    Check(Groups().GetGroupInstances(lGroupId, rows));
    instances = MakeSequence<VxCore::SeqGroupInstanceInfo>(
        rows, [](VxCore::GroupInstanceInfo& out, const CGroupInstanceRecord& row) {
            out.lInstanceId = row.m_INSTANCE_ID;
            out.strName = row.m_NAME.c_str();
        });
}

void CUnitCollectionServant::LinkUnitToVirtualGroup(const char* strMacAddress, CORBA::Long lGroupId,
                                                    CORBA::Long lInstanceId)
{
    // The canonical key makes links match however the client writes the MAC.
    Check(Groups().LinkUnitToVirtualGroup(Key(strMacAddress), lGroupId, lInstanceId));
}

void CUnitCollectionServant::UnlinkUnitFromVirtualGroup(const char* strMacAddress, CORBA::Long lGroupId)
{
    Check(Groups().UnlinkUnitFromVirtualGroup(Key(strMacAddress), lGroupId));
}

void CUnitCollectionServant::GetUnitGroupInstance(const char* strMacAddress, CORBA::Long lGroupId,
                                                  VxCore::GroupInstanceInfo_out instance)
{
    int32_t instanceId = -1;
    // A unit without a link is not an error: instanceId then stays -1 and the client gets -1 with
    // an empty name.
    Check(Groups().GetUnitGroupInstance(Key(strMacAddress), lGroupId, instanceId));
    CGroupInstanceRecord row;
    // A missing instance (no link, or gone meanwhile) leaves the name empty.
    if (instanceId == -1 || Groups().FindGroupInstance(lGroupId, instanceId, row).IsFailure() ||
        row.m_INSTANCE_ID == -1)
        row.m_NAME.clear();
    VxCore::GroupInstanceInfo_var out = new VxCore::GroupInstanceInfo;
    // The id is returned as the link holds it, even if the instance itself is gone; the client
    // then sees a number with an empty name.
    out->lInstanceId = instanceId;
    out->strName = row.m_NAME.c_str();
    instance = out._retn();
}

void CUnitCollectionServant::RemoveAllLink(const char* strMacAddress)
{
    Check(Groups().RemoveAllLink(Key(strMacAddress)));
}

// ---------------------------------------------------------------------------
// UnitCollectionEx: hierarchies and filters (the store checks every name
// before it becomes a file name)

void CUnitCollectionServant::AddHierarchy(const char* strName, const VxCore::SeqGroupId& groupIds)
{
    // The name is bounded because it becomes a file name. Both arguments are converted before the
    // store is called, so a refused name creates nothing.
    Check(Groups().AddHierarchy(FileName(strName), GroupIds(groupIds)));
}

void CUnitCollectionServant::SetHierarchy(const char* strName, const VxCore::SeqGroupId& groupIds)
{
    Check(Groups().SetHierarchy(FileName(strName), GroupIds(groupIds)));
}

void CUnitCollectionServant::DeleteHierarchy(const char* strName)
{
    // An existing name is passed on without the length limit, which applies where a name may be
    // written.
    Check(Groups().DeleteHierarchy(Text(strName)));
}

void CUnitCollectionServant::GetHierarchies(VxCore::SeqName_out names)
{
    std::vector<std::string> list;
    Check(Groups().GetHierarchies(list));
    names = MakeNames(list);
}

void CUnitCollectionServant::GetHierarchyGroups(const char* strName, VxCore::SeqGroupId_out groupIds)
{
    std::vector<int32_t> ids;
    // The ids come back in the order the store gives them; they are copied one to one.
    Check(Groups().GetHierarchyGroups(Text(strName), ids));
    groupIds = MakeSequence<VxCore::SeqGroupId>(ids, [](CORBA::Long& out, int32_t id) { out = id; });
}

void CUnitCollectionServant::RenameHierarchy(const char* strName, const char* strNewName)
{
    // Only the new name has to fit a file name; the old one just identifies what is renamed.
    Check(Groups().RenameHierarchy(Text(strName), FileName(strNewName)));
}

void CUnitCollectionServant::AddFilter(const char* strName, const VxCore::SeqFilterCondition& conditions)
{
    // FilterBytes can raise a system exception for depth or size and FileName one for the name;
    // either way it happens before the store is touched.
    Check(Groups().AddFilter(FileName(strName), FilterBytes(conditions)));
}

void CUnitCollectionServant::SetFilter(const char* strName, const VxCore::SeqFilterCondition& conditions)
{
    Check(Groups().SetFilter(FileName(strName), FilterBytes(conditions)));
}

void CUnitCollectionServant::DeleteFilter(const char* strName)
{
    Check(Groups().DeleteFilter(Text(strName)));
}

void CUnitCollectionServant::GetFilters(VxCore::SeqName_out names)
{
    std::vector<std::string> list;
    Check(Groups().GetFilters(list));
    names = MakeNames(list);
}

void CUnitCollectionServant::GetFilterConditions(const char* strName, VxCore::SeqFilterCondition_out conditions)
{
    const std::string name = Text(strName);
    std::vector<uint8_t> content;
    Check(Groups().GetFilterConditions(name, content));
    // Tested before unpacking, so an oversized file is refused without being decoded.
    if (content.size() > FilterBounds::kMostBytes)
        RefuseStoredFilter(name, ServantMinor::kFilterTooLarge);
    std::vector<CFilterRecord> records;
    Check(UnpackFilterRecords(content.data(), content.size(), records));
    VxCore::SeqFilterCondition* read = FilterConditionsFromRecords(records);
    // Unpacking can succeed and still give a kind outside the known range;
    // FilterConditionsFromRecords answers that with null, and it is reported as a read error.
    // Check throws here, so read is not null below.
    if (read == nullptr)
        Check(DbResult::kFileReadError);
    // Takes ownership before the depth test, because RefuseStoredFilter throws and the sequence
    // would otherwise leak.
    VxCore::SeqFilterCondition_var nodes = read;
    // Depth can be measured only on the converted nodes, so this bound comes after the size bound,
    // with the same helper that FilterBytes uses when storing.
    if (FilterBounds::Levels(nodes.in()) > FilterBounds::kMostLevels)
        RefuseStoredFilter(name, ServantMinor::kFilterTooDeep);
    conditions = nodes._retn();
}

void CUnitCollectionServant::RenameFilter(const char* strName, const char* strNewName)
{
    // As with hierarchies, the length limit applies to the new name alone. The conditions are
    // neither read nor checked here, so renaming also works on a filter that would not be served.
    Check(Groups().RenameFilter(Text(strName), FileName(strNewName)));
}
