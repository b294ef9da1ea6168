#include "server/units/registry/UnitRegistry.h"

#include <ctime>
#include <new>

#include "server/db/AppDataStore.h"
#include "server/db/GroupStore.h"
#include "server/db/Odbc.h"
#include "server/db/UnitCollectionStore.h"
#include "server/runtime/Singleton.h"

namespace {
// Runs a database-writing step, turning its exceptions into result codes.
template <class Fn>
CResult Guarded(Fn fn)
{
    try {
        return fn();
    } catch (const CDBException&) {
        return CUnitRegistry::kDatabaseError;
    } catch (const std::bad_alloc&) {
        return CUnitRegistry::kMemoryError;
    }
}

void ToSnmpRecord(const CUnitEntry& entry, CSnmpUnitRecord& unit)
{
    unit.macAddress = entry.macAddress;
    unit.ipAddress = entry.ipAddress;
    unit.unitTypeId = entry.unitTypeId;
    unit.configStatus = entry.configStatus;
    unit.statusDetail = entry.statusDetail;
}
} // namespace

CUnitRegistry::CUnitRegistry()
{
    CSingleton<CUnitRegistry>::Register(this);
}

CUnitRegistry::~CUnitRegistry()
{
    CSingleton<CUnitRegistry>::Unregister(this);
}

CUnitRegistry* CUnitRegistry::Instance()
{
    return CSingleton<CUnitRegistry>::Instance();
}

CUnitCollectionRecord CUnitRegistry::ToUnitCollectionRecord(const CUnitEntry& entry)
{
    CUnitCollectionRecord row;
    row.m_UNIT_MAC_ADDRESS = entry.macAddress;
    row.m_DISPLAY_NAME = entry.displayName;
    row.m_UNIT_ID = entry.unitTypeId;
    row.m_IP_ADDRESS = entry.ipAddress;
    row.m_IS_ONLINE = entry.online ? 1 : 0;
    row.m_SNMP_PREF_ID = entry.snmpPrefId;
    row.m_CONFIG_STATUS = entry.configStatus;
    row.m_SNMP_SYS_NAME = entry.sysName;
    row.m_SNMP_SYS_CONTACT = entry.sysContact;
    row.m_SNMP_SYS_LOCATION = entry.sysLocation;
    row.m_SNMP_SYS_DESCRIPTION = entry.sysDescr;
    row.m_SNMP_SYS_UPTIME = entry.sysUpTime;
    row.m_SNMP_SYS_OBJECTID = entry.sysObjectId;
    row.m_SOFTWARE_VERSION = entry.softwareVersion;
    row.m_HARDWARE_VERSION = entry.hardwareVersion;
    return row;
}

CUnitEntry CUnitRegistry::FromUnitCollectionRecord(const CUnitCollectionRecord& row)
{
    CUnitEntry entry;
    entry.macAddress = row.m_UNIT_MAC_ADDRESS;
    entry.displayName = row.m_DISPLAY_NAME;
    entry.unitTypeId = row.m_UNIT_ID;
    entry.ipAddress = row.m_IP_ADDRESS;
    entry.online = row.m_IS_ONLINE == 1;
    entry.snmpPrefId = row.m_SNMP_PREF_ID;
    entry.configStatus = row.m_CONFIG_STATUS;
    entry.sysName = row.m_SNMP_SYS_NAME;
    entry.sysContact = row.m_SNMP_SYS_CONTACT;
    entry.sysLocation = row.m_SNMP_SYS_LOCATION;
    entry.sysDescr = row.m_SNMP_SYS_DESCRIPTION;
    entry.sysUpTime = row.m_SNMP_SYS_UPTIME;
    entry.sysObjectId = row.m_SNMP_SYS_OBJECTID;
    entry.softwareVersion = row.m_SOFTWARE_VERSION;
    entry.hardwareVersion = row.m_HARDWARE_VERSION;
    entry.statusDetail = 0;
    entry.updateTime = 0;
    return entry;
}

CSnmpPreferences CUnitRegistry::ToPreferences(const CSnmpPrefRecord& row)
{
    CSnmpPreferences prefs;
    prefs.version = row.m_SNMP_VERSION;
    prefs.timeout = row.m_TIMEOUT;
    prefs.retries = row.m_RETRIES;
    prefs.port = static_cast<uint16_t>(row.m_REMOTE_PORT);
    prefs.community = VxCore::CString(std::string_view(row.m_COMMUNITY_NAME));
    prefs.nonRepeaters = row.m_NON_REPETEARS;
    prefs.maxRepetitions = row.m_MAX_REPETITION;
    prefs.securityName = VxCore::CString(std::string_view(row.m_SECURITY_NAME));
    prefs.contextName = VxCore::CString(std::string_view(row.m_CONTEXT_NAME));
    prefs.authProtocol = row.m_AUTH_PROTOCOL;
    prefs.authPassword = VxCore::CString(std::string_view(row.m_AUTH_PASSWORD));
    prefs.privProtocol = row.m_PRIV_PROTOCOL;
    prefs.privPassword = VxCore::CString(std::string_view(row.m_PRIV_PASSWORD));
    prefs.securityLevel = row.m_SECURITY_LEVEL;
    return prefs;
}

int32_t CUnitRegistry::Now() const
{
    return static_cast<int32_t>(std::time(nullptr));
}

CResult CUnitRegistry::DeleteUnitConfigFile(const std::string&)
{
    return CResult();
}

void CUnitRegistry::Load()
{
    CUnitCollectionStore* store = CUnitCollectionStore::Instance();
    std::vector<CUnitCollectionRecord> rows;
    if (store != nullptr)
        store->GetUnits(rows);
    CUnitEntryVector units;
    units.reserve(rows.size());
    for (const CUnitCollectionRecord& row : rows) {
        // A unit of a type the server does not manage stays in the database.
        if (UnitTypeKnown(row.m_UNIT_ID))
            units.push_back(FromUnitCollectionRecord(row));
    }
    CLockGuard guard(&m_lock);
    guard.Lock();
    m_units.swap(units);
}

int CUnitRegistry::FindUnitIndex(const std::string& macAddress) const
{
    for (size_t i = 0; i < m_units.size(); ++i) {
        if (m_units[i].macAddress == macAddress)
            return static_cast<int>(i);
    }
    return -1;
}

bool CUnitRegistry::UnitTypeKnown(int32_t unitTypeId, CUnitIdentityRecord* identity) const
{
    CAppDataStore* appData = CAppDataStore::Instance();
    CUnitIdentityTable* table = appData != nullptr ? appData->GetUnitIdentityTable() : nullptr;
    CUnitIdentityRecord row;
    if (table == nullptr || !table->Find(unitTypeId, row))
        return false;
    if (identity != nullptr)
        *identity = row;
    return true;
}

CResult CUnitRegistry::TypePreferences(int32_t unitTypeId, CSnmpPreferences& prefs) const
{
    CUnitIdentityRecord identity;
    if (!UnitTypeKnown(unitTypeId, &identity))
        return kUnitTypeNotFound;
    CAppDataStore* appData = CAppDataStore::Instance();
    CSnmpPrefTable* defaults = appData != nullptr ? appData->GetSnmpPrefDefaultTable() : nullptr;
    CSnmpPrefRecord row;
    if (defaults == nullptr || !defaults->Find(identity.m_SNMP_PREF_ID, row))
        return kDefaultPrefNotFound;
    prefs = ToPreferences(row);
    return CResult();
}

CResult CUnitRegistry::CopyOut(const std::string& macAddress, CUnitEntry& entry) const
{
    int index = FindUnitIndex(macAddress);
    if (index < 0)
        return kUnitNotFound;
    if (static_cast<size_t>(index) >= m_units.size())
        return kBadIndex;
    entry = m_units[static_cast<size_t>(index)];
    return CResult();
}

CResult CUnitRegistry::CopyIn(const std::string& macAddress, const CUnitEntry& entry)
{
    int index = FindUnitIndex(macAddress);
    if (index < 0 || static_cast<size_t>(index) >= m_units.size())
        return kBadIndex;
    m_units[static_cast<size_t>(index)] = entry;
    return CResult();
}

CResult CUnitRegistry::UnitPreferences(const std::string& macAddress, CUnitEntry& entry,
                                       CSnmpPreferences& prefs) const
{
    CResult result = CopyOut(macAddress, entry);
    if (result.IsFailure())
        return result;
    CUnitCollectionStore* store = CUnitCollectionStore::Instance();
    CSnmpPrefRecord own;
    if (store != nullptr && store->FindUnitSnmpPref(macAddress, own)) {
        prefs = ToPreferences(own);
        return CResult();
    }
    return TypePreferences(entry.unitTypeId, prefs);
}

CResult CUnitRegistry::WriteRow(const CUnitEntry& entry)
{
    return Guarded([&]() -> CResult {
        CUnitCollectionStore* store = CUnitCollectionStore::Instance();
        if (store == nullptr)
            return kDatabaseError;
        CUnitCollectionRecord row = ToUnitCollectionRecord(entry);
        return store->UpdateUnit(row, false);
    });
}

template <class Change>
CResult CUnitRegistry::ChangeStored(const std::string& macAddress, Change change)
{
    CLockGuard guard(&m_lock);
    guard.Lock();
    CUnitEntry copy;
    CResult result = CopyOut(macAddress, copy);
    if (result.IsFailure())
        return result;
    change(copy);
    result = WriteRow(copy);
    if (result.IsFailure())
        return result;
    return CopyIn(macAddress, copy);
}

void CUnitRegistry::GetUnits(CUnitEntryVector& units)
{
    CLockGuard guard(&m_lock);
    guard.Lock();
    units = m_units;
}

CResult CUnitRegistry::GetUnit(const std::string& macAddress, CUnitEntry& entry)
{
    CLockGuard guard(&m_lock);
    guard.Lock();
    return CopyOut(macAddress, entry);
}

CResult CUnitRegistry::GetUnitSnmpPref(const std::string& macAddress, CUnitEntry& entry,
                                       CSnmpPreferences& prefs)
{
    CLockGuard guard(&m_lock);
    guard.Lock();
    return UnitPreferences(macAddress, entry, prefs);
}

CResult CUnitRegistry::GetUnitTypeSnmpPref(int32_t unitTypeId, CSnmpPreferences& prefs)
{
    CLockGuard guard(&m_lock);
    guard.Lock();
    return TypePreferences(unitTypeId, prefs);
}

CResult CUnitRegistry::GetTypeSnmpPref(int32_t unitTypeId, CSnmpPreferences& prefs)
{
    return GetUnitTypeSnmpPref(unitTypeId, prefs);
}

CResult CUnitRegistry::GetSnmpUnit(const std::string& macAddress, CSnmpUnitRecord& unit)
{
    CUnitEntry entry;
    CResult result = GetUnit(macAddress, entry);
    if (result.IsSuccess())
        ToSnmpRecord(entry, unit);
    return result;
}

CResult CUnitRegistry::GetSnmpUnitPref(const std::string& macAddress, CSnmpUnitRecord& unit,
                                       CSnmpPreferences& prefs)
{
    CUnitEntry entry;
    CResult result = GetUnitSnmpPref(macAddress, entry, prefs);
    if (result.IsSuccess())
        ToSnmpRecord(entry, unit);
    return result;
}

CResult CUnitRegistry::SaveUnit(const std::string& macAddress, CUnitEntry& entry)
{
    CLockGuard guard(&m_lock);
    guard.Lock();
    if (!UnitTypeKnown(entry.unitTypeId))
        return kUnitTypeNotFound;
    CUnitCollectionStore* store = CUnitCollectionStore::Instance();
    if (store == nullptr)
        return kDatabaseError;
    if (FindUnitIndex(macAddress) >= 0) {
        CResult result = WriteRow(entry);
        if (result.IsFailure())
            return result;
        entry.updateTime = Now();
        return CopyIn(macAddress, entry);
    }
    CUnitEntry added = entry;
    added.online = true;
    added.configStatus = 0;
    added.statusDetail = 0;
    added.updateTime = Now();
    CResult result = Guarded([&]() -> CResult {
        CUnitCollectionRecord row = ToUnitCollectionRecord(added);
        CResult stored = store->AddUnit(row);
        if (stored.IsSuccess()) {
            added.snmpPrefId = row.m_SNMP_PREF_ID;
            m_units.push_back(added);
        }
        return stored;
    });
    if (result.IsSuccess())
        entry = added;
    return result;
}

CResult CUnitRegistry::DeleteUnit(const std::string& macAddress)
{
    CLockGuard guard(&m_lock);
    guard.Lock();
    int index = FindUnitIndex(macAddress);
    if (index < 0)
        return kUnitNotFound;
    CResult result = Guarded([&]() -> CResult {
        CGroupStore* groups = CGroupStore::Instance();
        if (groups != nullptr) {
            CResult links = groups->RemoveAllLink(macAddress);
            if (links.IsFailure())
                return links;
        }
        CUnitCollectionStore* store = CUnitCollectionStore::Instance();
        if (store == nullptr)
            return kDatabaseError;
        return store->DeleteUnit(macAddress);
    });
    if (result.IsFailure())
        return result;
    if (static_cast<size_t>(index) >= m_units.size())
        return kBadIndex;
    m_units.erase(m_units.begin() + index);
    CResult removal = DeleteUnitConfigFile(macAddress);
    if (removal.GetCode() == kConfigFileNotFound)
        return CResult();
    return removal;
}

CResult CUnitRegistry::SetFriendlyName(const std::string& macAddress, const std::string& name)
{
    return ChangeStored(macAddress, [&](CUnitEntry& entry) { entry.displayName = name; });
}

CResult CUnitRegistry::SetSnmpSysInfo(const std::string& macAddress, const std::string& sysName,
                                      const std::string& sysLocation,
                                      const std::string& sysContact)
{
    return ChangeStored(macAddress, [&](CUnitEntry& entry) {
        entry.sysName = sysName;
        entry.sysLocation = sysLocation;
        entry.sysContact = sysContact;
    });
}

CResult CUnitRegistry::SetUnitSnmpPrefId(const std::string& macAddress, int32_t snmpPrefId)
{
    return ChangeStored(macAddress, [&](CUnitEntry& entry) { entry.snmpPrefId = snmpPrefId; });
}

CResult CUnitRegistry::SetUnitOnline(const std::string& macAddress, bool online)
{
    return ChangeStored(macAddress, [&](CUnitEntry& entry) { entry.online = online; });
}

CResult CUnitRegistry::SetUnitState(const std::string& macAddress, bool online)
{
    CLockGuard guard(&m_lock);
    guard.Lock();
    CUnitEntry copy;
    CResult result = CopyOut(macAddress, copy);
    if (result.IsFailure())
        return result;
    copy.online = online;
    copy.updateTime = Now();
    return CopyIn(macAddress, copy);
}

CResult CUnitRegistry::SetUnitStatus(const std::string& macAddress, int32_t configStatus,
                                     int32_t statusDetail)
{
    CLockGuard guard(&m_lock);
    guard.Lock();
    CUnitEntry copy;
    CResult result = CopyOut(macAddress, copy);
    if (result.IsFailure())
        return result;
    copy.configStatus = configStatus;
    copy.statusDetail = statusDetail;
    result = CopyIn(macAddress, copy);
    if (result.IsFailure())
        return result;
    // Default file and reviewed states must survive a restart.
    if (configStatus == 6 || configStatus == 7 || configStatus == 8)
        return WriteRow(copy);
    return result;
}

CResult CUnitRegistry::ReplaceUnit(const std::string& macAddress, CUnitEntry& entry)
{
    CLockGuard guard(&m_lock);
    guard.Lock();
    if (FindUnitIndex(macAddress) < 0)
        return kUnitNotFound;
    if (!UnitTypeKnown(entry.unitTypeId))
        return kUnitTypeNotFound;
    CResult result = WriteRow(entry);
    if (result.IsFailure())
        return result;
    entry.updateTime = Now();
    return CopyIn(macAddress, entry);
}

CResult CUnitRegistry::MoveUnitToAddress(const std::string& macAddress, const std::string& ipAddress)
{
    const int32_t now = Now();
    return ChangeStored(macAddress, [&](CUnitEntry& entry) {
        entry.online = true;
        entry.ipAddress = ipAddress;
        entry.updateTime = now;
    });
}

void CUnitRegistry::GetUnitKeys(std::vector<CUnitKey>& keys)
{
    std::vector<CUnitKey> out;
    CLockGuard guard(&m_lock);
    guard.Lock();
    out.reserve(m_units.size());
    for (const CUnitEntry& entry : m_units)
        out.push_back({entry.unitTypeId, entry.macAddress});
    guard.Unlock();
    keys.swap(out);
}
