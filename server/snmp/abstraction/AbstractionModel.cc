/*
 * Builds, from six reference tables, an in-memory mapping of unit types to the abstractions they
 * offer, and answers lookups from it. Load must run before lookups can find anything: it makes
 * items, then one entry per unit view, attaching a group of OID rows that entries can share.
 * Entries point to items and groups the model owns, so pointers handed out last only until the
 * next Load or the model's end. The free functions at the end reach the current model through one
 * global pointer, turning a MAC address into a unit type first when needed.
 */
#include "server/snmp/abstraction/AbstractionModel.h"

#include <algorithm>
#include <atomic>

#include "server/db/Odbc.h"
#include "server/db/ReferenceTables.h"
#include "server/db/UnitCollectionStore.h"
#include "server/units/registry/UnitRegistry.h"

namespace {
// Points to the model built last without owning it; null before the first one is built.
std::atomic<CAbstractionModel*> g_model{nullptr};
}

CAbstractionItemEntry::CAbstractionItemEntry(const CAbstractionItem* item, const CAbstractionGroup* group,
                                             std::string indexRule)
    : m_item(item), m_group(group), m_indexRule(std::move(indexRule))
{
}

// The other entry's lock isn't needed, because its cache, the part that lock guards, is not read.
CAbstractionItemEntry::CAbstractionItemEntry(const CAbstractionItemEntry& other)
    : m_item(other.m_item), m_group(other.m_group), m_indexRule(other.m_indexRule)
{
}

void CAbstractionItemEntry::ClearIndexCache()
{
    CLockGuard guard(&m_lock);
    guard.Lock();
    m_indexCache.RemoveAll();
}

// Lives only during Load. Records are copied from it into items and groups, so nothing in the
// model refers to it afterwards.
struct CAbstractionModel::CLoadTables {
    CSnmpAbstractionUnitViewTable unitViews;
    CSnmpAbstractionOidTable oids;
    CSnmpAbstractionItemTable items;
    CSnmpAbstractionSubItemTable subItems;
    CSnmpAbstractionGroupUnitTable groupUnits;
    CSnmpAbstractionEnumerationTable enumerations;
};

CAbstractionModel::CAbstractionModel()
{
    g_model.store(this);
}

// Clears the global pointer only if it still names this model. With A built and then B, destroying
// A leaves B current; destroying B leaves null, not A.
CAbstractionModel::~CAbstractionModel()
{
    CAbstractionModel* self = this;
    g_model.compare_exchange_strong(self, nullptr);
}

CAbstractionModel* CAbstractionModel::GetInstance()
{
    return g_model.load();
}

void CAbstractionModel::Load(const std::string& dsn)
{
    // Entries and the name index go before the items and groups they point to. Everything is
    // emptied before the database is opened, so an exception while opening or reading tables
    // leaves an empty model rather than a mix of old and new rows.
    m_unitEntries.clear();
    m_entriesByName.clear();
    m_unitTypeIds.clear();
    m_items.clear();
    m_groups.clear();

    CDatabase database;
    database.OpenEx("DSN=" + dsn);
    auto tables = std::make_unique<CLoadTables>();
    tables->unitViews.Load(database);
    tables->oids.Load(database);
    tables->items.Load(database);
    tables->subItems.Load(database);
    tables->groupUnits.Load(database);
    tables->enumerations.Load(database);
    // The connection can close here because the lookups below read the loaded tables.
    database.Close();

    std::map<int32_t, const CAbstractionItem*> itemsById;
    std::vector<CSnmpAbstractionItemRecord> itemRows;
    tables->items.GetAll(itemRows);
    for (const CSnmpAbstractionItemRecord& row : itemRows) {
        auto item = std::make_unique<CAbstractionItem>();
        item->m_itemId = row.m_SNMP_ABSTRACTION_ITEM_ID;
        item->m_name = row.m_NAME;
        item->m_displayName = row.m_DISPLAY_NAME;
        item->m_type = row.m_TYPE;
        tables->subItems.GetByItem(row.m_SNMP_ABSTRACTION_ITEM_ID, item->m_subItems);
        // ORDER is a number: position 10 comes after 9, whatever the driver
        // made of the sort.
        std::stable_sort(item->m_subItems.begin(), item->m_subItems.end(),
                         [](const CSnmpAbstractionSubItemRecord& a, const CSnmpAbstractionSubItemRecord& b) {
                             // With a stable sort, sub-items of equal ORDER keep the sequence in
                             // which the table returned them.
                             return a.m_ORDER < b.m_ORDER;
                         });
        // The raw pointer stays valid when m_items grows, since only the owning pointers move, not
        // the item. For a repeated id, the later row replaces the earlier one in this map.
        itemsById[item->m_itemId] = item.get();
        m_items.push_back(std::move(item));
    }

    // Groups made so far, by group id, across all unit types, so that a later view reuses a group
    // instead of building it again.
    std::map<int32_t, CAbstractionGroup*> built;
    std::vector<CSnmpAbstractionUnitViewRecord> views;
    tables->unitViews.GetAll(views);
    for (const CSnmpAbstractionUnitViewRecord& view : views) {
        int32_t unitTypeId = view.m_UNIT_ID;
        auto found = m_unitEntries.find(unitTypeId);
        // The type is registered before its item is checked. A type whose views all name missing
        // items is therefore still listed, with an empty entry vector.
        if (found == m_unitEntries.end()) {
            found = m_unitEntries.emplace(unitTypeId, CAbstractionItemEntryVector()).first;
            m_unitTypeIds.push_back(unitTypeId);
        }
        auto item = itemsById.find(view.m_SNMP_ABSTRACTION_ITEM_ID);
        if (item == itemsById.end()) continue;
        auto entry = std::make_unique<CAbstractionItemEntry>(item->second, nullptr, view.m_INDEX_RULE);

        std::vector<CSnmpAbstractionGroupUnitRecord> groupUnits;
        tables->groupUnits.GetByUnit(unitTypeId, groupUnits);
        // Looks for the group that implements this item among those assigned to the unit type. A
        // group not built yet is tried with this item's sub-items, and success ends the search. If
        // none fits, the entry keeps a null group.
        for (const CSnmpAbstractionGroupUnitRecord& groupUnit : groupUnits) {
            int32_t groupId = groupUnit.m_SNMP_ABSTRACTION_GROUP_ID;
            auto done = built.find(groupId);
            if (done == built.end()) {
                CAbstractionGroup* group = BuildGroup(*tables, groupId, *item->second, built);
                if (group != nullptr) {
                    entry->SetGroup(group);
                    break;
                }
                continue;
            }
            const CAbstractionGroup* group = done->second;
            const std::vector<CSnmpAbstractionSubItemRecord>& subs = item->second->m_subItems;
            // A built group carries no item id, so it is recognised by its first sub-item. If the
            // item starts with sub-item 40, a group whose first OID row is for 40 fits and one
            // starting with 52 does not.
            if (!subs.empty() && !group->m_oids.empty() &&
                group->m_oids.front().m_SNMP_ABSTRACTION_SUB_ITEM_ID == subs.front().m_SNMP_ABSTRACTION_SUB_ITEM_ID)
                entry->SetGroup(group);
        }
        // The first of a name is the one found, as a scan in order found it.
        m_entriesByName[unitTypeId].emplace(entry->GetItem()->m_name, entry.get());
        // Moving the owner leaves the entry at the same address, so the pointer just put in the
        // name index stays good.
        found->second.push_back(std::move(entry));
    }
}

CAbstractionGroup* CAbstractionModel::BuildGroup(CLoadTables& tables, int32_t groupId, const CAbstractionItem& item,
                                                 std::map<int32_t, CAbstractionGroup*>& built)
{
    // A null return records nothing in `built`, so the same group id can be tried again with
    // another item. The first sub-item decides: without an OID row for it, the group does not
    // implement the item.
    if (item.m_subItems.empty()) return nullptr;
    std::vector<CSnmpAbstractionOidRecord> first;
    tables.oids.GetByKey({groupId, item.m_subItems.front().m_SNMP_ABSTRACTION_SUB_ITEM_ID}, first);
    if (first.empty()) return nullptr;

    auto group = std::make_unique<CAbstractionGroup>();
    group->m_groupId = groupId;
    group->m_oids = first;
    for (size_t k = 1; k < item.m_subItems.size(); ++k) {
        CSnmpAbstractionOidRecord row;
        if (tables.oids.Find({groupId, item.m_subItems[k].m_SNMP_ABSTRACTION_SUB_ITEM_ID}, row))
            group->m_oids.push_back(row);
    }
    for (const CSnmpAbstractionOidRecord& row : group->m_oids) {
        group->m_readList.emplace_back(row.m_OID.c_str(), 0);
        std::vector<CSnmpAbstractionEnumerationRecord> labels;
        if (row.m_ID_ENUMERATION != 0) tables.enumerations.GetByEnumeration(row.m_ID_ENUMERATION, labels);
        // Pushed even when empty, so that m_enumerations[k] always belongs to m_oids[k].
        // Enumeration id 0 means the row has no labels.
        group->m_enumerations.push_back(std::move(labels));
    }
    CAbstractionGroup* raw = group.get();
    built[groupId] = raw;
    m_groups.push_back(std::move(group));
    return raw;
}

// The vector belongs to the model. It can be empty, which differs from null.
CAbstractionItemEntryVector* CAbstractionModel::GetUnitEntries(int32_t unitTypeId)
{
    auto found = m_unitEntries.find(unitTypeId);
    return found == m_unitEntries.end() ? nullptr : &found->second;
}

void CAbstractionModel::GetUnitItems(int32_t unitTypeId, std::vector<CAbstractionItemEntry>& entries) const
{
    auto found = m_unitEntries.find(unitTypeId);
    if (found == m_unitEntries.end()) return;
    for (const auto& entry : found->second)
        if (entry->GetItem()->m_type < 10) entries.push_back(*entry);
}

CAbstractionDescription DescribeAbstraction(const CAbstractionItemEntry& entry)
{
    const CAbstractionItem* item = entry.GetItem();
    const CAbstractionGroup* group = entry.GetGroup();
    CAbstractionDescription description;
    description.name = item->m_name;
    description.displayName = item->m_displayName;
    description.kind = item->m_type;
    description.items.reserve(item->m_subItems.size());
    for (size_t k = 0; k < item->m_subItems.size(); ++k) {
        CAbstractionItemDescription described;
        described.name = item->m_subItems[k].m_NAME;
        described.displayName = item->m_subItems[k].m_DISPLAY_NAME;
        // Without a group the member keeps its defaults, but the sub-item is still listed by name.
        if (group != nullptr && k < group->m_oids.size()) {
            const CSnmpAbstractionOidRecord& row = group->m_oids[k];
            CAbstractionMemberDescription& member = described.member;
            member.type = row.m_TYPE;
            member.hasDefault = row.m_USE_VALUE != 0;
            if (member.hasDefault) member.defaultValue = row.m_VALUE;
            if (k < group->m_enumerations.size())
                for (const CSnmpAbstractionEnumerationRecord& label : group->m_enumerations[k])
                    member.enumeration.push_back({label.m_ENUM_VALUE, label.m_ENUM_STRING});
        }
        description.items.push_back(std::move(described));
    }
    return description;
}

void CAbstractionModel::GetAbstractionDescriptions(int32_t unitTypeId,
                                                   CAbstractionDescriptionVector& descriptions) const
{
    auto found = m_unitEntries.find(unitTypeId);
    if (found == m_unitEntries.end()) return;
    for (const auto& entry : found->second)
        if (entry->GetItem()->m_type < 10) descriptions.push_back(DescribeAbstraction(*entry));
}

CAbstractionItemEntry* CAbstractionModel::FindEntry(int32_t unitTypeId, const std::string& name)
{
    auto type = m_entriesByName.find(unitTypeId);
    if (type == m_entriesByName.end()) return nullptr;
    auto found = type->second.find(name);
    return found == type->second.end() ? nullptr : found->second;
}

// Returns the number of unit types visited, whereas the per-type call returns the number of
// entries. Locks are taken entry by entry, so other threads may refill one cache while later ones
// are still being cleared.
int CAbstractionModel::ClearOidsCache()
{
    int visited = 0;
    for (int32_t unitTypeId : m_unitTypeIds) {
        ClearItemUnitOidsCache(unitTypeId);
        ++visited;
    }
    return visited;
}

int CAbstractionModel::ClearItemUnitOidsCache(int32_t unitTypeId)
{
    auto found = m_unitEntries.find(unitTypeId);
    if (found == m_unitEntries.end()) return 0;
    int visited = 0;
    for (const auto& entry : found->second) {
        entry->ClearIndexCache();
        ++visited;
    }
    return visited;
}

// With no model, the result is the same as for an unknown name. On that error and on a kind
// mismatch `entry` stays null.
CResult FindUnitTypeAbstraction(int32_t unitTypeId, const std::string& name, int32_t kind, bool rowGiven,
                                CAbstractionItemEntry*& entry)
{
    entry = nullptr;
    CAbstractionModel* model = CAbstractionModel::GetInstance();
    CAbstractionItemEntry* found = model != nullptr ? model->FindEntry(unitTypeId, name) : nullptr;
    if (found == nullptr) return AbstractionResult::kUnsupportedType;
    if (found->GetItem()->m_type != kind) return AbstractionResult::kBadItemType;
    // Set before the table check so that both warnings still deliver the entry. An empty index
    // rule marks a scalar: asking for it with a row gives kIsNotTable, and asking for a table
    // without one gives kIsTable. Other kinds, internal settings included, skip this check.
    entry = found;
    if (kind == kAbstractionSettings) {
        bool scalar = found->GetIndexRule().empty();
        if (scalar && rowGiven) return AbstractionResult::kIsNotTable;
        if (!scalar && !rowGiven) return AbstractionResult::kIsTable;
    }
    return 0;
}

CResult FindUnitAbstraction(const std::string& macAddress, const std::string& name, int32_t kind, bool rowGiven,
                            CAbstractionItemEntry*& entry)
{
    // Reset first, so that an unknown MAC address also leaves the caller with null.
    entry = nullptr;
    int32_t unitTypeId = -1;
    // The registry holds every managed unit in memory; the database answers
    // for the units it leaves out (of types the server does not manage).
    CUnitRegistry* registry = CUnitRegistry::Instance();
    // A missing registry and a failed lookup are treated alike: both go on to the store, and only
    // when that fails too is the address reported unknown.
    if (registry == nullptr || registry->GetUnitTypeId(macAddress, unitTypeId).IsFailure()) {
        CUnitCollectionRecord unit;
        CUnitCollectionStore* store = CUnitCollectionStore::Instance();
        if (store == nullptr || !store->FindUnit(macAddress, unit)) return AbstractionResult::kUnknownMacAddress;
        unitTypeId = unit.m_UNIT_ID;
    }
    return FindUnitTypeAbstraction(unitTypeId, name, kind, rowGiven, entry);
}
