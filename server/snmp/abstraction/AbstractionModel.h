#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/vxcore/VxString.h"
#include "common/vxcore/VxVector.h"
#include "server/db/Records.h"
#include "server/runtime/BaseObject.h"
#include "server/runtime/Result.h"
#include "server/snmp/SnmpVariable.h"

// Kinds of abstraction item (item TYPE); kinds of 10 and above are only
// found by internal callers and never listed to clients.
enum EAbstractionKind : int32_t {
    kAbstractionSettings = 1,
    kAbstractionAction = 2,
    kAbstractionCondition = 3,
    kAbstractionInternalSettings = 11,
    kAbstractionInternalAction = 12,
    kAbstractionInternalCondition = 13,
};

// Result codes of the engine.
namespace AbstractionResult {
constexpr uint32_t kInternalError = 0x80003E81;     // 16001
constexpr uint32_t kUnknownMacAddress = 0x80003E82; // 16002
constexpr uint32_t kIsTable = 0x40003E83;           // 16003 (warning)
constexpr uint32_t kIsNotTable = 0x40003E84;        // 16004 (warning)
constexpr uint32_t kBadItemType = 0x80003E85;       // 16005
constexpr uint32_t kUnsupportedType = 0x80003E86;   // 16006
constexpr uint32_t kBadIndex = 0x80003E87;          // 16007
constexpr uint32_t kNoDefaultValue = 0x80003E88;    // 16008
} // namespace AbstractionResult

// One abstraction item with its sub-items in ORDER order.
class CAbstractionItem {
public:
    int32_t m_itemId = 0;
    std::string m_name;
    std::string m_displayName;
    uint8_t m_type = 0;
    std::vector<CSnmpAbstractionSubItemRecord> m_subItems;
};

// One implementation of an item: its OID rows and, per row, its enumeration
// rows (empty when the row has none).
class CAbstractionGroup {
public:
    int32_t m_groupId = 0;
    std::vector<CSnmpAbstractionOidRecord> m_oids;
    std::vector<std::vector<CSnmpAbstractionEnumerationRecord>> m_enumerations;
    // The OIDs as a GET's variables, made once with the group: a scalar read
    // sends this list as it is.
    CSnmpVariableList m_readList;
};

// One abstraction as one unit type offers it. Item and group belong to the
// model. The row-index cache is guarded by the entry's own lock.
class CAbstractionItemEntry {
public:
    CAbstractionItemEntry(const CAbstractionItem* item, const CAbstractionGroup* group, std::string indexRule);
    // A copy shares item, group and rule, with its own lock and an empty cache.
    CAbstractionItemEntry(const CAbstractionItemEntry& other);
    CAbstractionItemEntry& operator=(const CAbstractionItemEntry&) = delete;

    const CAbstractionItem* GetItem() const { return m_item; }
    const CAbstractionGroup* GetGroup() const { return m_group; }
    void SetGroup(const CAbstractionGroup* group) { m_group = group; }
    const std::string& GetIndexRule() const { return m_indexRule; }

    CCriticalSectionObject& Lock() const { return m_lock; }
    // Under Lock() only.
    VxCore::CVector<VxCore::CString>& IndexCache() { return m_indexCache; }
    void ClearIndexCache();

private:
    const CAbstractionItem* m_item;
    const CAbstractionGroup* m_group;
    std::string m_indexRule;
    mutable CCriticalSectionObject m_lock;
    VxCore::CVector<VxCore::CString> m_indexCache;
};

using CAbstractionItemEntryVector = std::vector<std::unique_ptr<CAbstractionItemEntry>>;

// What clients are told of one abstraction of a unit type.
struct CAbstractionEnumDescription {
    int32_t id = 0;
    std::string label;
};

// The member's OID row as clients see it. A sub-item without an OID row has
// type 0, no default and no labels.
struct CAbstractionMemberDescription {
    int32_t type = 0;           // the row's signed TYPE: above 0 means written
    bool hasDefault = false;    // USE_VALUE
    std::string defaultValue;   // VALUE, when hasDefault
    std::vector<CAbstractionEnumDescription> enumeration;
};

struct CAbstractionItemDescription {
    std::string name;           // sub-item NAME
    std::string displayName;
    CAbstractionMemberDescription member;
};

struct CAbstractionDescription {
    std::string name;           // item NAME: repository id, action or condition name
    std::string displayName;
    uint8_t kind = 0;           // item TYPE
    std::vector<CAbstractionItemDescription> items;   // one per sub-item, in order
};

using CAbstractionDescriptionVector = std::vector<CAbstractionDescription>;

// Sub-item k is described by OID row k of the entry's group (by position).
CAbstractionDescription DescribeAbstraction(const CAbstractionItemEntry& entry);

// The reference mapping of every unit type, loaded once at start-up from the
// six SNMP_ABSTRACTION_* tables; afterwards only the row-index caches change.
class CAbstractionModel {
public:
    CAbstractionModel();
    CAbstractionModel(const CAbstractionModel&) = delete;
    CAbstractionModel& operator=(const CAbstractionModel&) = delete;
    virtual ~CAbstractionModel();

    static CAbstractionModel* GetInstance();

    // Builds the model from the data source; database errors propagate
    // (CDBException).
    void Load(const std::string& dsn);

    // Null when the unit type has no unit views.
    CAbstractionItemEntryVector* GetUnitEntries(int32_t unitTypeId);
    // Appends a copy of each listed entry (kind below 10) in the type's order.
    void GetUnitItems(int32_t unitTypeId, std::vector<CAbstractionItemEntry>& entries) const;
    // Appends the description of each listed entry (kind below 10) in the
    // type's order; an unknown unit type appends nothing.
    void GetAbstractionDescriptions(int32_t unitTypeId, CAbstractionDescriptionVector& descriptions) const;
    // First entry of the type whose item name is exactly `name`.
    CAbstractionItemEntry* FindEntry(int32_t unitTypeId, const std::string& name);
    CAbstractionItemEntry* FindItem(int32_t unitTypeId, const std::string& name) { return FindEntry(unitTypeId, name); }

    int ClearOidsCache();
    int ClearItemUnitOidsCache(int32_t unitTypeId);
    int ClearUnitOidsCache(int32_t unitTypeId) { return ClearItemUnitOidsCache(unitTypeId); }

    const std::vector<int32_t>& GetUnitTypeIds() const { return m_unitTypeIds; }

private:
    struct CLoadTables;
    CAbstractionGroup* BuildGroup(CLoadTables& tables, int32_t groupId, const CAbstractionItem& item,
                                  std::map<int32_t, CAbstractionGroup*>& built);

    std::map<int32_t, CAbstractionItemEntryVector> m_unitEntries;
    // Each type's first entry of each name: every read finds its entry by
    // name, and a scan through the type's entries touches each of them.
    std::map<int32_t, std::unordered_map<std::string, CAbstractionItemEntry*>> m_entriesByName;
    std::vector<int32_t> m_unitTypeIds;
    std::vector<std::unique_ptr<CAbstractionItem>> m_items;
    std::vector<std::unique_ptr<CAbstractionGroup>> m_groups;
};

// Finds the abstraction `name` of a unit type and checks its kind and, for
// settings groups, table against row (warnings 16003/16004 still hand out
// the entry).
CResult FindUnitTypeAbstraction(int32_t unitTypeId, const std::string& name, int32_t kind, bool rowGiven,
                                CAbstractionItemEntry*& entry);
// The same for a registered unit, found by its MAC address.
CResult FindUnitAbstraction(const std::string& macAddress, const std::string& name, int32_t kind, bool rowGiven,
                            CAbstractionItemEntry*& entry);
