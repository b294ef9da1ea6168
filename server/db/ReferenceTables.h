/*
 * Gives each reference table two classes: a record set that reads its rows and a cached table that
 * finds them by key. The record set adds little more than the table name to CRecordsetOf, which
 * brings the row's fields and their exchange. The cached table passes itself, that record set and
 * a key type to CReadOnlyTable and supplies KeyOf, which takes the key out of a row. Where many
 * rows share a key, the lookup methods fill a vector the caller provides.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "server/db/CachedTable.h"
#include "server/db/Records.h"

// Record sets and cached tables of the reference data source
// VxFleetwardenAppData. The server never writes these tables.

class CMibVersionRecordSet : public CRecordsetOf<CMibVersionRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    // Returned bare, because QuotedTable passes it through QuoteName; quotes or a SELECT text here
    // would be taken as part of the name.
    std::string GetDefaultSQL() const override { return "MIB_VERSION"; }
};

// The inherited constructor takes a plain CDatabase pointer, so the database must outlive the
// record set.
class CProductIdentityRecordSet : public CRecordsetOf<CProductIdentityRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "PRODUCT_IDENTITY"; }
};

// Sets no sort, so the rows come in whatever order the database returns them; a caller that needs
// an order calls SetSort before Open.
class CMibVersionExcludeOidRecordSet : public CRecordsetOf<CMibVersionExcludeOidRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "MIB_VERSION_EXCLUDE_OID"; }
};

class CMibVersionModuleRecordSet : public CRecordsetOf<CMibVersionModuleRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "MIB_VERSION_MODULE"; }
};

class CMibModuleRecordSet : public CRecordsetOf<CMibModuleRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "MIB_MODULE"; }
};

class CUnitIdentitySnmpVersionRecordSet : public CRecordsetOf<CUnitIdentitySnmpVersionRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "UNIT_IDENTITY_SNMP_VERSION"; }
};

class CUnitIdentityRecordSet : public CRecordsetOf<CUnitIdentityRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "UNIT_IDENTITY"; }
};

class CSnmpAbstractionEnumerationRecordSet : public CRecordsetOf<CSnmpAbstractionEnumerationRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "SNMP_ABSTRACTION_ENUMERATION"; }
};

class CSnmpAbstractionGroupUnitRecordSet : public CRecordsetOf<CSnmpAbstractionGroupUnitRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "SNMP_ABSTRACTION_GROUP_UNIT"; }
};

class CSnmpAbstractionItemRecordSet : public CRecordsetOf<CSnmpAbstractionItemRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "SNMP_ABSTRACTION_ITEM"; }
};

class CSnmpAbstractionOidRecordSet : public CRecordsetOf<CSnmpAbstractionOidRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "SNMP_ABSTRACTION_OID"; }
};

class CSnmpAbstractionSubItemRecordSet : public CRecordsetOf<CSnmpAbstractionSubItemRecord> {
public:
    // Sets the sort in the constructor, so a load gets the rows by ORDER without the caller
    // asking. This is why the class writes its own constructor instead of inheriting one. A later
    // SetSort replaces the order.
    explicit CSnmpAbstractionSubItemRecordSet(CDatabase* database) : CRecordsetOf(database) { SetSort("ORDER"); }
    std::string GetDefaultSQL() const override { return "SNMP_ABSTRACTION_SUB_ITEM"; }
};

class CSnmpAbstractionUnitViewRecordSet : public CRecordsetOf<CSnmpAbstractionUnitViewRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "SNMP_ABSTRACTION_UNIT_VIEW"; }
};

// MIB_VERSION by MIB_VERSION_ID.
class CMibVersionTable : public CReadOnlyTable<CMibVersionTable, CMibVersionRecordSet, int32_t> {
public:
    // Static and found through the class passed as the first template argument, so the base can
    // call it without a virtual method.
    static Key KeyOf(const Row& row) { return row.m_MIB_VERSION_ID; }
};

// PRODUCT_IDENTITY by PRODUCT_ID.
class CProductIdentityTable : public CReadOnlyTable<CProductIdentityTable, CProductIdentityRecordSet, int32_t> {
public:
    static Key KeyOf(const Row& row) { return row.m_PRODUCT_ID; }
};

// MIB_VERSION_EXCLUDE_OID, many rows per MIB_VERSION_ID.
class CMibVersionExcludeOidTable
    : public CReadOnlyTable<CMibVersionExcludeOidTable, CMibVersionExcludeOidRecordSet, int32_t> {
public:
    // The key is the version and not MIB_EXCLUDE_OID_ID, so that one lookup gives all exclusions
    // of a version.
    static Key KeyOf(const Row& row) { return row.m_MIB_VERSION_ID; }
    void GetByVersion(int32_t mibVersionId, std::vector<Row>& rows) const { GetRangeUnlocked(mibVersionId, rows); }
    // Another name for GetByVersion, with the same result.
    void FindByMibVersion(int32_t mibVersionId, std::vector<Row>& rows) const { GetByVersion(mibVersionId, rows); }
};

// MIB_VERSION_MODULE, many rows per MIB_VERSION_ID.
class CMibVersionModuleTable : public CReadOnlyTable<CMibVersionModuleTable, CMibVersionModuleRecordSet, int32_t> {
public:
    // Keyed by the version, the first half of the pair, so lookups go from a version to its
    // modules; finding the versions of a module would mean walking the rows.
    static Key KeyOf(const Row& row) { return row.m_MIB_VERSION_ID; }
    void GetByVersion(int32_t mibVersionId, std::vector<Row>& rows) const { GetRangeUnlocked(mibVersionId, rows); }
};

// MIB_MODULE by MIB_MODULE_ID.
class CMibModuleTable : public CReadOnlyTable<CMibModuleTable, CMibModuleRecordSet, int32_t> {
public:
    static Key KeyOf(const Row& row) { return row.m_MIB_MODULE_ID; }
};

// UNIT_IDENTITY_SNMP_VERSION, many rows per UNIT_ID.
class CUnitIdentitySnmpVersionTable
    : public CReadOnlyTable<CUnitIdentitySnmpVersionTable, CUnitIdentitySnmpVersionRecordSet, int32_t> {
public:
    // The unit id repeats for each SNMP version of the unit, so this key names a group of rows.
    static Key KeyOf(const Row& row) { return row.m_UNIT_ID; }
    void GetByUnit(int32_t unitId, std::vector<Row>& rows) const { GetRangeUnlocked(unitId, rows); }
    // Despite the name, limited to the rows of one unit; it forwards to GetByUnit.
    void FindAll(int32_t unitId, std::vector<Row>& rows) const { GetByUnit(unitId, rows); }
};

// UNIT_IDENTITY by UNIT_ID.
class CUnitIdentityTable : public CReadOnlyTable<CUnitIdentityTable, CUnitIdentityRecordSet, int32_t> {
public:
    static Key KeyOf(const Row& row) { return row.m_UNIT_ID; }
    // Hides a unit type: drops its cached rows, the data source keeps them.
    void Remove(int32_t unitId) {
        // Erases by key, so an id without rows changes nothing. A later unfiltered load from the
        // data source would read the unit again.
        m_rows.erase(unitId);
        // Comes after the erase, so that code reacting to the change finds the unit gone. It also
        // runs when the id had no rows.
        CCachedTables::Changed();
    }
};

// SNMP_ABSTRACTION_ENUMERATION, many rows per enumeration.
class CSnmpAbstractionEnumerationTable
    : public CReadOnlyTable<CSnmpAbstractionEnumerationTable, CSnmpAbstractionEnumerationRecordSet, int32_t> {
public:
    static Key KeyOf(const Row& row) { return row.m_SNMP_ABSTRACTION_ENUMERATION_ID; }
    // Gives all values of one enumeration; the caller picks the row whose ENUM_VALUE fits.
    void GetByEnumeration(int32_t enumerationId, std::vector<Row>& rows) const { GetRangeUnlocked(enumerationId, rows); }
};

// SNMP_ABSTRACTION_GROUP_UNIT, many rows per UNIT_ID.
class CSnmpAbstractionGroupUnitTable
    : public CReadOnlyTable<CSnmpAbstractionGroupUnitTable, CSnmpAbstractionGroupUnitRecordSet, int32_t> {
public:
    // The key is the second column and not the group id, so lookups go from a unit to its groups.
    static Key KeyOf(const Row& row) { return row.m_UNIT_ID; }
    void GetByUnit(int32_t unitId, std::vector<Row>& rows) const { GetRangeUnlocked(unitId, rows); }
};

// SNMP_ABSTRACTION_ITEM by item id.
class CSnmpAbstractionItemTable
    : public CReadOnlyTable<CSnmpAbstractionItemTable, CSnmpAbstractionItemRecordSet, int32_t> {
public:
    static Key KeyOf(const Row& row) { return row.m_SNMP_ABSTRACTION_ITEM_ID; }
};

// SNMP_ABSTRACTION_OID by (group, sub-item).
class CSnmpAbstractionOidTable
    : public CReadOnlyTable<CSnmpAbstractionOidTable, CSnmpAbstractionOidRecordSet, std::pair<int32_t, int32_t>> {
public:
    // The group comes first: a row with group 7 and sub-item 3 gets the key {7, 3}. Both halves
    // are int32_t, so swapped ids compile and would look for sub-item 7 of group 3.
    static Key KeyOf(const Row& row) { return {row.m_SNMP_ABSTRACTION_GROUP_ID, row.m_SNMP_ABSTRACTION_SUB_ITEM_ID}; }
    // Fills a vector rather than a single row, so the caller must handle more than one row for a
    // pair, and none.
    void GetByKey(const Key& key, std::vector<Row>& rows) const { GetRangeUnlocked(key, rows); }
};

// SNMP_ABSTRACTION_SUB_ITEM, many rows per item, loaded by ascending ORDER.
class CSnmpAbstractionSubItemTable
    : public CReadOnlyTable<CSnmpAbstractionSubItemTable, CSnmpAbstractionSubItemRecordSet, int32_t> {
public:
    // The load runs by ORDER across all items, so rows of different items can alternate; keying by
    // item brings each item's rows together. They stay in ascending ORDER only while rows with
    // equal keys keep their load order.
    static Key KeyOf(const Row& row) { return row.m_SNMP_ABSTRACTION_ITEM_ID; }
    void GetByItem(int32_t itemId, std::vector<Row>& rows) const { GetRangeUnlocked(itemId, rows); }
};

// SNMP_ABSTRACTION_UNIT_VIEW, many rows per UNIT_ID.
class CSnmpAbstractionUnitViewTable
    : public CReadOnlyTable<CSnmpAbstractionUnitViewTable, CSnmpAbstractionUnitViewRecordSet, int32_t> {
public:
    // Keyed by the unit, so the views of one unit share a key and INDEX_RULE and the item id tell
    // them apart.
    static Key KeyOf(const Row& row) { return row.m_UNIT_ID; }
};
