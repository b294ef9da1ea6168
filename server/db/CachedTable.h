#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "server/db/DbResults.h"
#include "server/db/RecordSet.h"
#include "server/runtime/BaseObject.h"
#include "server/runtime/Result.h"

// Counts the changes of every cached table's rows (loads, mirrored writes,
// removals, destruction), so what is worked out from them can be kept until
// the next change.
class CCachedTables {
public:
    static uint64_t Generation() { return s_generation.load(std::memory_order_acquire); }
    static void Changed() { s_generation.fetch_add(1, std::memory_order_acq_rel); }

private:
    static inline std::atomic<uint64_t> s_generation{0};
};

// Every row of one table in memory, keyed for the server's look-ups. Rows with
// equal keys are all kept, in load or insertion order.
//
// Derived supplies `static Key KeyOf(const Row&)` and may hide
// `MakeRecordSet` to build its record set differently.
template <class Derived, class RecordSetT, class KeyT>
class CCachedTable {
public:
    using RecordSet = RecordSetT;
    using Row = typename RecordSetT::Row;
    using Key = KeyT;

    CCachedTable() = default;
    CCachedTable(const CCachedTable&) = delete;
    CCachedTable& operator=(const CCachedTable&) = delete;
    ~CCachedTable() { CCachedTables::Changed(); }

    // Replaces the contents with every row of the table. Takes no lock: runs
    // before other threads use the table. A database error propagates; the
    // rows read so far stay.
    void Load(CDatabase& database) {
        m_rows.clear();
        CCachedTables::Changed();
        m_database = &database;
        std::unique_ptr<RecordSet> records = Self().MakeRecordSet(&database);
        if (!records->Open()) return;
        for (; !records->IsEOF(); records->MoveNext()) {
            const Row& row = records->GetRow();
            m_rows.emplace(Derived::KeyOf(row), row);
        }
        CCachedTables::Changed();
    }

    // Forgets the connection of the last Load (a connection closed after
    // loading): writes then answer 0x80003E8D instead of using it.
    void Detach() { m_database = nullptr; }

    std::unique_ptr<RecordSet> MakeRecordSet(CDatabase* database) const {
        return std::make_unique<RecordSet>(database);
    }

protected:
    const Derived& Self() const { return static_cast<const Derived&>(*this); }

    bool FindUnlocked(const Key& key, Row& row) const {
        auto it = m_rows.find(key);
        if (it == m_rows.end()) return false;
        row = it->second;
        return true;
    }

    void GetAllUnlocked(std::vector<Row>& rows) const {
        std::vector<Row> copy;
        copy.reserve(m_rows.size());
        for (const auto& entry : m_rows) copy.push_back(entry.second);
        rows.swap(copy);
    }

    void GetRangeUnlocked(const Key& key, std::vector<Row>& rows) const {
        std::vector<Row> copy;
        auto range = m_rows.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) copy.push_back(it->second);
        rows.swap(copy);
    }

    std::multimap<Key, Row> m_rows;
    CDatabase* m_database = nullptr;
};

// A read-only table: filled at start-up, then only read, without a lock.
template <class Derived, class RecordSetT, class KeyT>
class CReadOnlyTable : public CCachedTable<Derived, RecordSetT, KeyT> {
    using Base = CCachedTable<Derived, RecordSetT, KeyT>;

public:
    using typename Base::Key;
    using typename Base::Row;

    // The first row of the key.
    bool Find(const Key& key, Row& row) const { return this->FindUnlocked(key, row); }
    // Every row in key order; the vector is replaced.
    void GetAll(std::vector<Row>& rows) const { this->GetAllUnlocked(rows); }
};

// A table the server writes: each write goes to the database first, through
// the connection of the last Load, and is mirrored in memory once committed.
// Every operation but Load holds the table lock; the lock is not re-entrant.
//
// Derived also supplies `static CFilter KeyFilter(const Row&)`.
template <class Derived, class RecordSetT, class KeyT>
class CReadWriteTable : public CCachedTable<Derived, RecordSetT, KeyT> {
    using Base = CCachedTable<Derived, RecordSetT, KeyT>;

public:
    using typename Base::Key;
    using typename Base::RecordSet;
    using typename Base::Row;

    bool Find(const Key& key, Row& row) const {
        CLockGuard guard(&m_lock);
        guard.Lock();
        return this->FindUnlocked(key, row);
    }

    void GetAll(std::vector<Row>& rows) const {
        CLockGuard guard(&m_lock);
        guard.Lock();
        this->GetAllUnlocked(rows);
    }

    // Whether the database holds a row of the row's key; the record set is
    // left open on it.
    CResult FindInDatabase(const Row& row, RecordSet& records, bool& found) const {
        found = false;
        records.SetFilter(Derived::KeyFilter(row));
        if (!records.Open()) return DbResult::kOpenRecordFailed;
        found = !records.IsEOF();
        return 0;
    }

    // Update: overwrites the stored row of the row's key.
    CResult Update(const Row& row) {
        CLockGuard guard(&m_lock);
        guard.Lock();
        return UpdateLocked(row, true);
    }

    // Delete: removes the rows of the row's key.
    CResult Delete(const Row& row) {
        CLockGuard guard(&m_lock);
        guard.Lock();
        std::unique_ptr<RecordSet> records;
        CResult result = ExpectKeyLocked(row, true, records);
        if (result.IsFailure()) return result;
        records->Delete();
        Key key = Derived::KeyOf(row);
        Mirror([this, key] { this->m_rows.erase(key); });
        return 0;
    }

protected:
    // Insert with the caller's key.
    CResult AddWithKeyLocked(const Row& row) {
        std::unique_ptr<RecordSet> records;
        CResult result = ExpectKeyLocked(row, false, records);
        if (result.IsFailure()) return result;
        InsertLocked(*records, row);
        return 0;
    }

    // Insert where the database picks the id; the caller's row gets it.
    template <class SetId>
    CResult AddWithNewIdLocked(Row& row, const char* idColumn, SetId setId) {
        std::unique_ptr<RecordSet> records;
        CResult result = ExpectKeyLocked(row, false, records);
        if (result.IsFailure()) return result;
        records->SetRow(row);
        int32_t id = records->AddNewReturning(idColumn);
        setId(row, id);
        Key key = Derived::KeyOf(row);
        Mirror([this, key, row] { this->m_rows.emplace(key, row); });
        return 0;
    }

    CResult UpdateLocked(const Row& row, bool missingInCacheIsError) {
        std::unique_ptr<RecordSet> records;
        CResult result = ExpectKeyLocked(row, true, records);
        if (result.IsFailure()) return result;
        return OverwriteLocked(*records, row, missingInCacheIsError);
    }

    // The key check before a write: the record set, closed, when the database
    // holds a row of the row's key exactly when `stored`; else
    // kDataNotFound or kDataExists.
    CResult ExpectKeyLocked(const Row& row, bool stored, std::unique_ptr<RecordSet>& records) {
        records = this->Self().MakeRecordSet(this->m_database);
        bool found = false;
        CResult result = FindInDatabase(row, *records, found);
        if (result.IsFailure()) return result;
        if (found != stored) return stored ? DbResult::kDataNotFound : DbResult::kDataExists;
        records->Close();
        return 0;
    }

    // The writes after the key check, on its closed record set.
    void InsertLocked(RecordSet& records, const Row& row) {
        records.SetRow(row);
        records.AddNew();
        Key key = Derived::KeyOf(row);
        Mirror([this, key, row] { this->m_rows.emplace(key, row); });
    }

    CResult OverwriteLocked(RecordSet& records, const Row& row, bool missingInCacheIsError) {
        records.SetRow(row);
        records.Update();
        Key key = Derived::KeyOf(row);
        bool cached = this->m_rows.find(key) != this->m_rows.end();
        if (cached) {
            Mirror([this, key, row] {
                auto it = this->m_rows.find(key);
                if (it != this->m_rows.end()) it->second = row;
            });
        } else if (!missingInCacheIsError) {
            Mirror([this, key, row] { this->m_rows.emplace(key, row); });
        }
        return cached || !missingInCacheIsError ? CResult(0) : CResult(DbResult::kInternalError);
    }

    // Deletes every row the filter selects and the cached rows of their keys.
    void DeleteWhere(const CFilter& filter) {
        CLockGuard guard(&m_lock);
        guard.Lock();
        std::unique_ptr<RecordSet> records = this->Self().MakeRecordSet(this->m_database);
        records->SetFilter(filter);
        if (!records->Open()) return;
        std::vector<Key> keys;
        for (; !records->IsEOF(); records->MoveNext()) keys.push_back(Derived::KeyOf(records->GetRow()));
        records->Close();
        if (keys.empty()) return;
        records->Delete();
        Mirror([this, keys] {
            for (const Key& key : keys) this->m_rows.erase(key);
        });
    }

    template <class Fn>
    void Mirror(Fn fn) {
        this->m_database->AfterCommit(&m_lock, std::function<void()>([fn = std::move(fn)] {
            fn();
            CCachedTables::Changed();
        }));
    }

    mutable CSemaphoreObject m_lock{1, 1};
};
