#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "server/db/CachedTable.h"
#include "server/db/Records.h"

// Record sets and cached tables of the operator data source
// VxFleetwardenUserData, plus the SNMP preference table that both data
// sources share.

class CUnitCollectionRecordSet : public CRecordsetOf<CUnitCollectionRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "UNIT_COLLECTION"; }
};

// The three SNMP preference tables share one layout; the table is named at
// construction.
class CSnmpPrefRecordSet : public CRecordsetOf<CSnmpPrefRecord> {
public:
    CSnmpPrefRecordSet(CDatabase* database, std::string tableName)
        : CRecordsetOf(database), m_tableName(std::move(tableName)) {}
    std::string GetDefaultSQL() const override { return m_tableName; }

private:
    std::string m_tableName;
};

extern const char* const kUnitIdentitySupportedTableName;

class CUnitIdentitySupportedRecordSet : public CRecordsetOf<CUnitIdentitySupportedRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return kUnitIdentitySupportedTableName; }
};

class CGroupInfoRecordSet : public CRecordsetOf<CGroupInfoRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "GROUP_INFO"; }
};

class CGroupInstanceRecordSet : public CRecordsetOf<CGroupInstanceRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "GROUP_INSTANCE"; }
};

class CGroupUnitInstanceRecordSet : public CRecordsetOf<CGroupUnitInstanceRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "GROUP_UNIT_INSTANCE"; }
};

// UNIT_COLLECTION by MAC address (byte-wise, case-sensitive). The rows stay
// in the database: the unit registry holds the fleet in memory, and a second
// copy of every row here would double what a large fleet costs. Every
// operation holds the table lock and reads or writes through the attached
// connection; database errors throw CDBException.
class CUnitCollectionTable {
public:
    using Row = CUnitCollectionRecord;

    CUnitCollectionTable() = default;
    CUnitCollectionTable(const CUnitCollectionTable&) = delete;
    CUnitCollectionTable& operator=(const CUnitCollectionTable&) = delete;

    // The connection of every later operation; without one, reads find
    // nothing and writes answer 0x80003E8D.
    void Attach(CDatabase& database) { m_database = &database; }

    bool Find(const std::string& macAddress, Row& row) const;
    // How many rows the table holds.
    size_t Count() const;
    // Every row, by MAC address in the database's order (byte-wise on
    // SQLite; a PostgreSQL collation may differ).
    void ForEach(const std::function<void(const Row&)>& visit) const;

    // Inserts a unit with the caller's MAC; 0x80003E89 when it exists.
    CResult Add(const Row& row);
    // Overwrites the unit's row; 0x80003E8C when there is none.
    CResult Update(const Row& row);
    // Deletes the unit's row; 0x80003E8C when there is none.
    CResult Delete(const Row& row);

private:
    // The key check before a write: the record set, closed and filtered on
    // the row's MAC, when the database holds the row exactly when `stored`.
    CResult ExpectKeyLocked(const Row& row, bool stored, CUnitCollectionRecordSet& records) const;
    // A write under the table lock, on the record set the key check left.
    template <class Write>
    CResult WriteChecked(const Row& row, bool stored, Write write);

    CDatabase* m_database = nullptr;
    mutable CSemaphoreObject m_lock{1, 1};
};

// An SNMP preference table by SNMP_PREF_ID.
class CSnmpPrefTable : public CReadWriteTable<CSnmpPrefTable, CSnmpPrefRecordSet, int32_t> {
    using Base = CReadWriteTable<CSnmpPrefTable, CSnmpPrefRecordSet, int32_t>;

public:
    explicit CSnmpPrefTable(std::string tableName = "SNMP_PREF_GENERAL") : m_tableName(std::move(tableName)) {}

    static Key KeyOf(const Row& row) { return row.m_SNMP_PREF_ID; }
    static CFilter KeyFilter(const Row& row) { return CFilter().Equal("SNMP_PREF_ID", row.m_SNMP_PREF_ID); }

    using Base::Load;
    // Loads after renaming the table; every later operation uses the name.
    void Load(CDatabase& database, const std::string& tableName) {
        m_tableName = tableName;
        Base::Load(database);
    }
    const std::string& GetTableName() const { return m_tableName; }

    std::unique_ptr<CSnmpPrefRecordSet> MakeRecordSet(CDatabase* database) const {
        return std::make_unique<CSnmpPrefRecordSet>(database, m_tableName);
    }

    // Inserts with the database's new SNMP_PREF_ID, which the row carries
    // afterwards.
    CResult AddWithNewId(Row& row) {
        CLockGuard guard(&m_lock);
        guard.Lock();
        return AddWithNewIdLocked(row, "SNMP_PREF_ID", [](Row& r, int32_t id) { r.m_SNMP_PREF_ID = id; });
    }

    // Inserts with the row's own SNMP_PREF_ID.
    CResult AddWithId(const Row& row) {
        CLockGuard guard(&m_lock);
        guard.Lock();
        return AddWithKeyLocked(row);
    }

private:
    std::string m_tableName;
};

// The operator's selection of unit types, by UNIT_ID. Find and GetAll take no
// lock: they run at start-up only.
class CUnitIdentitySupportedTable
    : public CReadWriteTable<CUnitIdentitySupportedTable, CUnitIdentitySupportedRecordSet, int32_t> {
public:
    static Key KeyOf(const Row& row) { return row.m_UNIT_ID; }
    static CFilter KeyFilter(const Row& row) { return CFilter().Equal("UNIT_ID", row.m_UNIT_ID); }

    bool Find(int32_t unitId, Row& row) const { return FindUnlocked(unitId, row); }
    void GetAll(std::vector<Row>& rows) const { GetAllUnlocked(rows); }

    CResult Add(const Row& row) {
        CLockGuard guard(&m_lock);
        guard.Lock();
        return AddWithKeyLocked(row);
    }
};

// GROUP_INFO by GROUP_ID.
class CGroupInfoTable : public CReadWriteTable<CGroupInfoTable, CGroupInfoRecordSet, int32_t> {
public:
    static Key KeyOf(const Row& row) { return row.m_GROUP_ID; }
    static CFilter KeyFilter(const Row& row) { return CFilter().Equal("GROUP_ID", row.m_GROUP_ID); }

    // Inserts with the database's new GROUP_ID, which the row carries afterwards.
    CResult Add(Row& row) {
        CLockGuard guard(&m_lock);
        guard.Lock();
        return AddWithNewIdLocked(row, "GROUP_ID", [](Row& r, int32_t id) { r.m_GROUP_ID = id; });
    }
};

// GROUP_INSTANCE by (GROUP_ID, INSTANCE_ID).
class CGroupInstanceTable
    : public CReadWriteTable<CGroupInstanceTable, CGroupInstanceRecordSet, std::pair<int32_t, int32_t>> {
public:
    static Key KeyOf(const Row& row) { return {row.m_GROUP_ID, row.m_INSTANCE_ID}; }
    static CFilter KeyFilter(const Row& row) {
        return CFilter().Equal("GROUP_ID", row.m_GROUP_ID).Equal("INSTANCE_ID", row.m_INSTANCE_ID);
    }

    // Inserts with the database's new INSTANCE_ID, which the row carries
    // afterwards.
    CResult Add(Row& row) {
        CLockGuard guard(&m_lock);
        guard.Lock();
        return AddWithNewIdLocked(row, "INSTANCE_ID", [](Row& r, int32_t id) { r.m_INSTANCE_ID = id; });
    }

    // The instances of a group by ascending INSTANCE_ID.
    void GetByGroup(int32_t groupId, std::vector<Row>& rows) const {
        CLockGuard guard(&m_lock);
        guard.Lock();
        std::vector<Row> copy;
        for (auto it = m_rows.lower_bound({groupId, INT32_MIN}); it != m_rows.end() && it->first.first == groupId; ++it)
            copy.push_back(it->second);
        rows.swap(copy);
    }

    void DeleteByGroup(int32_t groupId) { DeleteWhere(CFilter().Equal("GROUP_ID", groupId)); }
};

// GROUP_UNIT_INSTANCE by (GROUP_ID, MAC address): at most one link of a unit
// per group.
class CGroupUnitInstanceTable
    : public CReadWriteTable<CGroupUnitInstanceTable, CGroupUnitInstanceRecordSet, std::pair<int32_t, std::string>> {
public:
    static Key KeyOf(const Row& row) { return {row.m_GROUP_ID, row.m_UNIT_MAC_ADDRESS}; }
    static CFilter KeyFilter(const Row& row) {
        return CFilter().Equal("UNIT_MAC_ADDRESS", row.m_UNIT_MAC_ADDRESS).Equal("GROUP_ID", row.m_GROUP_ID);
    }

    // Moves the unit's link of that group to the row's instance, or adds it.
    CResult Set(const Row& row) {
        CLockGuard guard(&m_lock);
        guard.Lock();
        auto records = MakeRecordSet(m_database);
        bool found = false;
        CResult result = FindInDatabase(row, *records, found);
        if (result.IsFailure()) return result;
        records->Close();
        if (found) return OverwriteLocked(*records, row, false);
        InsertLocked(*records, row);
        return 0;
    }

    void DeleteByGroup(int32_t groupId) { DeleteWhere(CFilter().Equal("GROUP_ID", groupId)); }
    void DeleteByGroupInstance(int32_t groupId, int32_t instanceId) {
        DeleteWhere(CFilter().Equal("GROUP_ID", groupId).Equal("INSTANCE_ID", instanceId));
    }
    void DeleteByMac(const std::string& macAddress) { DeleteWhere(CFilter().Equal("UNIT_MAC_ADDRESS", macAddress)); }
};
