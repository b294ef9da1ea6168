#pragma once

#include <string>
#include <vector>

#include "VxCore.h"
#include "server/db/FilterRecords.h"
#include "server/db/Records.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/units/registry/UnitRegistry.h"

struct CSnmpSysInfo;

// The UnitCollectionEx module: the fleet's units and their SNMP preferences,
// detection by address, and the operators' virtual groups, instances,
// links, hierarchies and filters. Holds no state: every operation is calls
// on the unit registry, the detector, the stores or the request manager,
// and a failing result becomes the servant exception.
//
// Every MAC address from a client is first made a key (CanonicalMacKey);
// one that is not a key fails with "Unknown MacAddress." before it reaches
// the registry, a store or a file.
class CUnitCollectionServant : public POA_VxCore::UnitCollectionEx {
public:
    CUnitCollectionServant();
    ~CUnitCollectionServant() override;

    CUnitCollectionServant(const CUnitCollectionServant&) = delete;
    CUnitCollectionServant& operator=(const CUnitCollectionServant&) = delete;

    // UnitCollection
    void GetUnits(VxCore::SeqUnitIdEntry_out units) override;
    void GetUnitId(const char* strMacAddress, CORBA::Long& lUnitId) override;
    void GetUnitInfo(const char* strMacAddress, CORBA::Boolean bRefresh, VxCore::UnitInfo_out unitInfo) override;
    void AddUnitInfo(const char* strMacAddress, const VxCore::UnitInfo& unitInfo) override;
    void SetFriendlyName(const char* strMacAddress, const char* strFriendlyName) override;
    void SetSnmpSysInfo(const char* strMacAddress, const char* strSysName, const char* strSysLocation,
                        const char* strSysContact) override;
    void DeleteUnitInfo(const char* strMacAddress) override;
    void DetectUnitInfo(const char* strIpAddress, CORBA::String_out strMacAddress, VxCore::UnitInfo_out unitInfo,
                        CORBA::Boolean& bDetected) override;
    void UploadConfigFile(const char* strMacAddress) override;
    void GetProductInfo(CORBA::Long lProductId, VxCore::ProductInfo_out productInfo) override;
    void GetUnitSnmpPref(const char* strMacAddress, VxCore::UnitSnmpPref_out snmpPref) override;
    void SetUnitSnmpPref(const char* strMacAddress, const VxCore::UnitSnmpPref& snmpPref) override;
    void GetListOfSnmpVersionSupported(CORBA::Long lUnitId, VxCore::SeqSnmpVersion_out versions) override;
    void SetPrivacyPassword(const char* strMacAddress, const char* strPrivacyPassword) override;
    void SetAuthPassword(const char* strMacAddress, const char* strAuthPassword) override;
    void SetSecurityLevel(const char* strMacAddress, CORBA::Long lSecurityLevel) override;

    // UnitCollectionEx: units
    void GetUnitInfoEx(const char* strMacAddress, CORBA::Boolean bRefresh, VxCore::UnitInfoEx_out unitInfo) override;
    void AddUnitInfoEx(const char* strMacAddress, const VxCore::UnitInfoEx& unitInfo) override;
    void DetectUnitInfoEx(const char* strIpAddress, CORBA::Long lTimeout, CORBA::Long lRetries,
                          CORBA::String_out strMacAddress, VxCore::UnitInfoEx_out unitInfo,
                          CORBA::Boolean& bDetected) override;
    void DetectUnitInfoExWithSnmpPrefInfo(const char* strIpAddress, const VxCore::UnitSnmpPref& snmpPref,
                                          const char* strAuthPassword, const char* strPrivacyPassword,
                                          CORBA::String_out strMacAddress, VxCore::UnitInfoEx_out unitInfo,
                                          CORBA::Boolean& bDetected) override;

    // UnitCollectionEx: groups, instances, links
    void AddVirtualGroup(const char* strName, VxCore::VirtualGroupInfo_out group) override;
    void SetVirtualGroup(CORBA::Long lGroupId, const char* strName) override;
    void DeleteVirtualGroup(CORBA::Long lGroupId) override;
    void GetVirtualGroups(VxCore::SeqVirtualGroupInfo_out groups) override;
    void AddGroupInstance(CORBA::Long lGroupId, const char* strName, VxCore::GroupInstanceInfo_out instance) override;
    void SetGroupInstance(CORBA::Long lGroupId, CORBA::Long lInstanceId, const char* strName) override;
    void DeleteGroupInstance(CORBA::Long lGroupId, CORBA::Long lInstanceId) override;
    void GetGroupInstances(CORBA::Long lGroupId, VxCore::SeqGroupInstanceInfo_out instances) override;
    void LinkUnitToVirtualGroup(const char* strMacAddress, CORBA::Long lGroupId, CORBA::Long lInstanceId) override;
    void UnlinkUnitFromVirtualGroup(const char* strMacAddress, CORBA::Long lGroupId) override;
    void GetUnitGroupInstance(const char* strMacAddress, CORBA::Long lGroupId,
                              VxCore::GroupInstanceInfo_out instance) override;
    void RemoveAllLink(const char* strMacAddress) override;

    // UnitCollectionEx: hierarchies and filters
    void AddHierarchy(const char* strName, const VxCore::SeqGroupId& groupIds) override;
    void SetHierarchy(const char* strName, const VxCore::SeqGroupId& groupIds) override;
    void DeleteHierarchy(const char* strName) override;
    void GetHierarchies(VxCore::SeqName_out names) override;
    void GetHierarchyGroups(const char* strName, VxCore::SeqGroupId_out groupIds) override;
    void RenameHierarchy(const char* strName, const char* strNewName) override;
    void AddFilter(const char* strName, const VxCore::SeqFilterCondition& conditions) override;
    void SetFilter(const char* strName, const VxCore::SeqFilterCondition& conditions) override;
    void DeleteFilter(const char* strName) override;
    void GetFilters(VxCore::SeqName_out names) override;
    void GetFilterConditions(const char* strName, VxCore::SeqFilterCondition_out conditions) override;
    void RenameFilter(const char* strName, const char* strNewName) override;

    // The registry entry, the preferences in effect and, with refresh, the
    // unit's system group and versions read and stored (or the unit marked
    // offline when the read fails).
    static CResult ReadUnitInfo(const std::string& macKey, bool refresh, CUnitEntry& entry,
                                CSnmpPreferences& prefs);
};

// Conversions between registry entries, preference rows and the interface's
// structures, always by member meaning.
VxCore::UnitInfo* MakeUnitInfo(const CUnitEntry& entry, int32_t snmpVersion);
VxCore::UnitInfoEx* MakeUnitInfoEx(const CUnitEntry& entry, int32_t snmpVersion);
void EntryFromUnitInfo(const std::string& macKey, const VxCore::UnitInfo& info, CUnitEntry& entry);
void EntryFromUnitInfoEx(const std::string& macKey, const VxCore::UnitInfoEx& info, CUnitEntry& entry);
int32_t GetProductIdOfUnitType(int32_t unitTypeId);
int32_t GetDefaultSnmpVersion(int32_t unitTypeId);
int32_t GetPrefRowSnmpVersion(int32_t snmpPrefId);
CSnmpPrefRecord PrefRecordFromIdl(const VxCore::UnitSnmpPref& pref);
CSnmpPrefRecord PrefRecordFromPreferences(const CSnmpPreferences& prefs);
CSnmpPreferences PreferencesFromIdl(const VxCore::UnitSnmpPref& pref, const char* authPassword,
                                    const char* privPassword);
void CopySystemInfo(const CSnmpSysInfo& info, CUnitEntry& entry);

// A filter's nodes and the records its file holds, in sequence order. The
// logical node's group id is written as 0; the kind, not the union's
// discriminator, decides which value is kept.
std::vector<CFilterRecord> FilterRecordsFromIdl(const VxCore::SeqFilterCondition& nodes);
VxCore::SeqFilterCondition* FilterConditionsFromRecords(const std::vector<CFilterRecord>& records);
