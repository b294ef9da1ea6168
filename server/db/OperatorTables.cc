/*
 * Reads and writes the unit collection directly in the database, one locked operation at a time.
 * Reads open a record set filtered on the MAC address or sorted by it, while inserts, updates and
 * deletes go through one checked path that first confirms the key is missing or present, as the
 * operation needs. The check and the write share one hold of the lock, so no other read or write
 * through the same table object comes between them.
 */
#include "server/db/OperatorTables.h"

const char* const kUnitIdentitySupportedTableName = "UNIT_IDENTITY_SUPPORTED";

namespace {
constexpr size_t kUnitBlockRows = 128;
CFilter MacFilter(const std::string& macAddress) { return CFilter().Equal("UNIT_MAC_ADDRESS", macAddress); }
}  // namespace

bool CUnitCollectionTable::Find(const std::string& macAddress, Row& row) const {
    CLockGuard guard(&m_lock);
    guard.Lock();
    CUnitCollectionRecordSet records(m_database);
    records.SetFilter(MacFilter(macAddress));
    if (!records.Open() || records.IsEOF()) return false;
    row = records.GetRow();
    return true;
}

size_t CUnitCollectionTable::Count() const {
    CLockGuard guard(&m_lock);
    guard.Lock();
    if (m_database == nullptr || !m_database->IsOpen()) return 0;
    CStatement statement(*m_database);
    statement.ExecDirect("SELECT COUNT(*) FROM " + m_database->QuoteName("UNIT_COLLECTION"));
    return statement.Fetch() ? static_cast<size_t>(statement.GetLong(1)) : 0;
}

void CUnitCollectionTable::ForEach(const std::function<void(const Row&)>& visit) const {
    CLockGuard guard(&m_lock);
    guard.Lock();
    CUnitCollectionRecordSet records(m_database);
    records.SetSort("UNIT_MAC_ADDRESS");
    // A whole fleet is read here at start-up: blocks of rows per driver
    // call, the next block fetched while the caller takes in this one.
    records.SetBlockRows(kUnitBlockRows, true);
    if (!records.Open()) return;
    // visit runs with the table lock held, so a slow visitor holds up the other reads and writes
    // of this table object.
    for (; !records.IsEOF(); records.MoveNext()) visit(records.GetRow());
}

CResult CUnitCollectionTable::ExpectKeyLocked(const Row& row, bool stored, CUnitCollectionRecordSet& records) const {
    records.SetFilter(MacFilter(row.m_UNIT_MAC_ADDRESS));
    if (!records.Open()) return DbResult::kOpenRecordFailed;
    const bool found = !records.IsEOF();
    records.Close();
    // Add passes stored as false, so a row that is found gives kDataExists; Update and Delete pass
    // true, so a missing row gives kDataNotFound.
    if (found != stored) return stored ? DbResult::kDataNotFound : DbResult::kDataExists;
    return 0;
}

template <class Write>
CResult CUnitCollectionTable::WriteChecked(const Row& row, bool stored, Write write) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    CUnitCollectionRecordSet records(m_database);
    CResult result = ExpectKeyLocked(row, stored, records);
    if (result.IsFailure()) return result;
    // The filter set by the key check outlives its Close. Update and Delete depend on it: with no
    // filter they would touch every row of the table.
    write(records);
    return 0;
}

CResult CUnitCollectionTable::Add(const Row& row) {
    return WriteChecked(row, false, [&row](CUnitCollectionRecordSet& records) {
        records.SetRow(row);
        records.AddNew();
    });
}

CResult CUnitCollectionTable::Update(const Row& row) {
    return WriteChecked(row, true, [&row](CUnitCollectionRecordSet& records) {
        records.SetRow(row);
        records.Update();
    });
}

CResult CUnitCollectionTable::Delete(const Row& row) {
    return WriteChecked(row, true, [](CUnitCollectionRecordSet& records) { records.Delete(); });
}
