/*
 * Runs SNMP reads, walks, table reads and writes against units on pooled sessions, and makes sure
 * the device answering at an address is the unit meant before its data is used or changed. A
 * request by registered key looks the unit up, leases a session, proves the MAC address, does the
 * exchange and records whether the unit is reachable; a direct request treats the key as an
 * address and skips the proof and the recording. The proof is cheap when the lease remembers which
 * cells showed the address last time, because they can be read in the same GET as the caller's
 * variables; otherwise the full address check runs and its finding is remembered. The SNMPv3
 * operations share one locating step and then work on the session that proved the unit.
 */
#include "server/snmp/SnmpRequestManager.h"

#include <cstdio>

#include <atomic>

#include "server/snmp/MacAddress.h"
#include "server/snmp/SnmpRequest.h"
#include "server/snmp/SnmpTableRequest.h"
#include "server/snmp/SnmpV3Administration.h"
#include "server/snmp/SnmpWalkRequest.h"
#include "server/runtime/ResultNumbers.h"

namespace {

// These texts are both sent in requests and compared as strings with the OIDs of the results in
// ReadSystemInfo, so the leading dot and the trailing .0 have to match the form results are given
// in.
constexpr const char* kSysDescr = ".1.3.6.1.2.1.1.1.0";
constexpr const char* kSysObjectId = ".1.3.6.1.2.1.1.2.0";
constexpr const char* kSysUpTime = ".1.3.6.1.2.1.1.3.0";
constexpr const char* kSysContact = ".1.3.6.1.2.1.1.4.0";
constexpr const char* kSysName = ".1.3.6.1.2.1.1.5.0";
constexpr const char* kSysLocation = ".1.3.6.1.2.1.1.6.0";

// Set by the constructor and read by GetInstance from whichever thread asks. It is null until a
// manager exists and again after that manager is destroyed.
std::atomic<SnmpRequestManager*> g_instance{nullptr};
} // namespace

// Publishes the instance and registers it as the registry's removal listener. The registry is held
// by reference and is used again in the destructor, so it must outlive the manager.
SnmpRequestManager::SnmpRequestManager(ISnmpUnitRegistry& registry) : m_registry(registry)
{
    g_instance.store(this);
    m_registry.SetRemovalListener(this);
}

SnmpRequestManager::~SnmpRequestManager()
{
    // The listener goes first, so that the registry no longer holds a pointer to this object while
    // the sessions are closed and the members destroyed.
    m_registry.SetRemovalListener(nullptr);
    SnmpRequestManager* self = this;
    // Clears the global only if it still points at this object; if a later manager has replaced
    // it, that one stays published. The exchange writes the value it found into its first argument
    // on a mismatch, hence the local copy of this.
    g_instance.compare_exchange_strong(self, nullptr);
    m_sessions.CloseAll();
}

// Drops what the pool keeps for a unit, so that a unit registered later under the same MAC address
// does not inherit its sessions.
void SnmpRequestManager::ForgetUnit(const std::string& macAddress)
{
    m_sessions.ForgetUnit(macAddress);
}

SnmpRequestManager* SnmpRequestManager::GetInstance()
{
    return g_instance.load();
}

CResult SnmpRequestManager::ResolvePreferences(int32_t unitTypeId, int32_t mode,
                                               const CSnmpPreferences* given,
                                               CSnmpPreferences& prefs)
{
    return CSnmpPreferenceRules::ResolvePreferences(m_registry, unitTypeId, mode, given, prefs);
}

void SnmpRequestManager::ApplyPreferences(bool singleTry, const std::string& address,
                                          const CSnmpPreferences& prefs, SnmpSession& request)
{
    // A request on a kept session takes only the exchange's numbers.
    CSnmpPreferenceRules::ApplyToRequest(singleTry, address.c_str(), prefs, request);
}

// The taker may be null. When one is given, it can receive the values in place of results, but
// only on the registered path: the direct path never hands it on, so a caller must be ready to
// find the values in results.
CResult SnmpRequestManager::GetSnmp(const CSnmpVariableList& variables, CSnmpVariableList& results,
                                    bool singleTry, const std::string& key, bool direct,
                                    int32_t unitTypeId, const CSnmpPreferences* given,
                                    int32_t mode, ISnmpValueTaker* taker)
{
    return ExecuteRequest(kKindGet, singleTry, key, direct, unitTypeId, variables, results,
                          nullptr, nullptr, false, given, mode, taker);
}

CResult SnmpRequestManager::GetSnmpWalk(const char* oid, CSnmpVariableList& results,
                                        bool singleTry, const std::string& key, bool direct,
                                        int32_t unitTypeId)
{
    // A walk has just one starting OID, carried as a one-element list so that it fits the common
    // request path; DispatchRequest takes it from the front again.
    CSnmpVariableList root{CSnmpVariable(oid, 0)};
    return ExecuteRequest(kKindWalk, singleTry, key, direct, unitTypeId, root, results, nullptr,
                          nullptr, false, nullptr, 0);
}

CResult SnmpRequestManager::GetSnmpTable(const CSnmpVariableList& columns, int32_t& rows,
                                         int32_t& columnCount, CSnmpVariableList& cells,
                                         bool singleTry, const std::string& key, bool direct,
                                         int32_t unitTypeId)
{
    return ExecuteRequest(kKindTable, singleTry, key, direct, unitTypeId, columns, cells, &rows,
                          &columnCount, false, nullptr, 0);
}

// The unnamed integer is ignored. A SET is not offered as a single try: false is passed here, and
// DispatchRequest also applies false for this kind.
CResult SnmpRequestManager::SetSnmp(const CSnmpVariableList& variables, int32_t,
                                    const std::string& key, bool direct, int32_t unitTypeId,
                                    bool updateStatus, const CSnmpPreferences* given, int32_t mode)
{
    // The values the unit echoes are collected because the common path needs somewhere to put
    // them, then dropped; the caller learns only the outcome.
    CSnmpVariableList results;
    return ExecuteRequest(kKindSet, false, key, direct, unitTypeId, variables, results, nullptr,
                          nullptr, updateStatus, given, mode);
}

// Common path of the four request kinds. The key is an address when direct is true and a
// registered unit's MAC address otherwise. The preferences given and the mode matter only for a
// direct request; a registered unit is reached with its own stored preferences.
CResult SnmpRequestManager::ExecuteRequest(int32_t kind, bool singleTry, const std::string& key,
                                           bool direct, int32_t unitTypeId,
                                           const CSnmpVariableList& variables,
                                           CSnmpVariableList& results, int32_t* rows,
                                           int32_t* columns, bool updateStatus,
                                           const CSnmpPreferences* given, int32_t mode,
                                           ISnmpValueTaker* taker)
{
    // A direct request has no registered unit behind it, so no MAC address is checked and no unit
    // state or status is changed, whatever the outcome.
    if (direct) {
        CSnmpPreferences prefs;
        CResult resolved = ResolvePreferences(unitTypeId, mode, given, prefs);
        if (resolved.IsFailure())
            return resolved;
        CSnmpSessionPool::CLease lease;
        resolved = m_sessions.LeaseByAddress(key, prefs, lease);
        if (resolved.IsFailure())
            return resolved;
        return DispatchRequest(kind, singleTry, key, prefs, variables, results, rows, columns,
                               lease.Session());
    }

    CSnmpUnitRecord unit;
    // The shared pointer must stay in scope to the end of the function: prefs below is a reference
    // into the object it holds.
    std::shared_ptr<const CSnmpPreferences> shared;
    CResult result = m_registry.GetSnmpUnitSharedPref(key, unit, shared);
    if (result.IsFailure())
        return result;
    const CSnmpPreferences& prefs = *shared;
    CSnmpSessionPool::CLease lease;
    result = m_sessions.Lease(key, unit.ipAddress, prefs, lease);
    if (result.IsSuccess()) {
        // A GET can carry the proof and the caller's variables in one exchange. The other kinds
        // cannot, so they prove the unit first and a SET never reaches a device that failed the
        // check.
        if (kind == kKindGet) {
            result = GetCheckedOnSession(lease, singleTry, unit.ipAddress, prefs, key, variables,
                                         results, taker);
        } else {
            result = CheckUnitOnSession(lease, singleTry, unit.ipAddress, prefs, key);
            if (result.IsSuccess())
                result = DispatchRequest(kind, singleTry, unit.ipAddress, prefs, variables,
                                         results, rows, columns, lease.Session());
            // Runs only after the unit accepted the SET. A failure to store the new status
            // replaces the result, so the caller then sees a failure although the values were
            // written.
            if (result.IsSuccess() && kind == kKindSet && updateStatus)
                result = UpdateStatusAfterSet(unit);
        }
    }
    // The session goes back to the pool before the registry is updated, so it is not held during
    // that work.
    lease.Return();
    if (result.IsSuccess())
        m_registry.SetUnitState(key, true);
    else
        MarkUnreachableOnTimeout(unit, prefs, result);
    return result;
}

// Proves the unit without relying on remembered cells. On success the index of the interface that
// showed the address is stored with the lease, which lets the next check use GetWithCells instead.
CResult SnmpRequestManager::FullCheckOnSession(CSnmpSessionPool::CLease& lease, bool singleTry,
                                               const std::string& address,
                                               const CSnmpPreferences& prefs,
                                               const std::string& macAddress)
{
    std::vector<oid> index;
    CResult result = CSnmpMacAddressReader::CheckMacAddress(
        VxCore::CString(std::string_view(address)), prefs, singleTry, macAddress, lease.Session(),
        &index);
    if (result.IsSuccess())
        lease.RememberInterface(index, macAddress);
    return result;
}

// Sends one GET of the remembered cells followed by the variables. The return value says whether
// the unit is proved, while result says how the GET as a whole went, and the two can differ: with
// good cells and a variable that fails, this returns kCellsProven with a failed result. Callers
// have to look at both.
SnmpRequestManager::ECellCheck SnmpRequestManager::GetWithCells(
    CSnmpSessionPool::CLease& lease, bool singleTry, const std::string& address,
    const CSnmpPreferences& prefs, const std::string& macAddress,
    const CSnmpVariableList& variables, SnmpSimpleRequest& request, CResult& result, bool cellTexts,
    ISnmpValueTaker* taker)
{
    // The cells go first: the response is read in order, so they are read
    // even when a variable of the request itself fails.
    const CSnmpVariableList* cells = lease.CheckCells();
    // Nothing is remembered for this session, so nothing is sent; result keeps the value the
    // caller gave it and the full check has to decide.
    if (cells == nullptr)
        return kCellsUnproven;
    // The session is attached before the preferences are applied, because a request on a kept
    // session takes only part of them. DispatchRequest keeps the same order.
    request.UseSession(lease.Session());
    ApplyPreferences(singleTry, address, prefs, request);
    // The address is proved from its bytes.
    result = request.GetJoined(*cells, variables, !cellTexts, taker);
    if (CSnmpMacAddressReader::CellsProve(request, *cells, macAddress))
        return kCellsProven;
    // A time-out is told apart so that callers can stop there. Going on to the full check would
    // make them wait again for a unit that has just failed to answer.
    return result.GetNumber() == fw::result::kTimeout ? kCellsTimedOut : kCellsUnproven;
}

// Proves the unit without reading anything else: the empty variable list makes the GET carry the
// cells alone. Used before operations that cannot share an exchange with the proof.
CResult SnmpRequestManager::CheckUnitOnSession(CSnmpSessionPool::CLease& lease, bool singleTry,
                                               const std::string& address,
                                               const CSnmpPreferences& prefs,
                                               const std::string& macAddress)
{
    SnmpSimpleRequest& request = lease.Request();
    CResult result;
    switch (GetWithCells(lease, singleTry, address, prefs, macAddress, {}, request, result)) {
    case kCellsProven:
        // The cells have proved the address, which is all that was asked, so success is returned
        // without regard to result.
        return CResult();
    case kCellsTimedOut:
        return result;
    case kCellsUnproven:
        break;
    }
    return FullCheckOnSession(lease, singleTry, address, prefs, macAddress);
}

// Reads the variables and returns them only if they came from the unit expected. With usable cells
// this takes one exchange; without them it runs the full check and then a separate GET.
CResult SnmpRequestManager::GetCheckedOnSession(CSnmpSessionPool::CLease& lease, bool singleTry,
                                                const std::string& address,
                                                const CSnmpPreferences& prefs,
                                                const std::string& macAddress,
                                                const CSnmpVariableList& variables,
                                                CSnmpVariableList& results, ISnmpValueTaker* taker)
{
    SnmpSimpleRequest& request = lease.Request();
    CResult result;
    switch (GetWithCells(lease, singleTry, address, prefs, macAddress, variables, request, result, false,
                         taker)) {
    case kCellsProven:
        if (result.IsSuccess()) {
            // Both flags describe the response just read, so they are fetched before TakeResults
            // empties the request.
            const bool inOrder = request.ResultsNameSentOids();
            const bool taken = request.TailTaken();
            // The first two results are the check cells, not the caller's. For the six system
            // variables the response has eight bindings, and results receives the last six. If the
            // taker has the values, only the cells are there and results ends up empty.
            request.TakeResults(results, 2);
            // Take was called while the response was being read, before the address was proved;
            // Keep tells the taker that those values now count. No reordering is needed then,
            // since the tail is offered only when the OIDs came back as sent.
            if (taken)
                taker->Keep();
            else if (!inOrder)
                MatchResultOrder(variables, results);
        }
        // A failed result is returned as it is: the unit is the right one, so the failure belongs
        // to the request itself and a full check would not change it.
        return result;
    case kCellsTimedOut:
        return result;
    case kCellsUnproven:
        break;
    }
    result = FullCheckOnSession(lease, singleTry, address, prefs, macAddress);
    if (result.IsFailure())
        return result;
    // The taker is not passed on here. It may have been shown values by the unproven GET, but
    // without Keep they do not count, and the caller gets the values in results.
    return DispatchRequest(kKindGet, singleTry, address, prefs, variables, results, nullptr,
                           nullptr, lease.Session());
}

CResult SnmpRequestManager::LeaseFor(const std::string& address, const std::string& macAddress,
                                     const CSnmpPreferences& prefs,
                                     CSnmpSessionPool::CLease& lease)
{
    // A registered unit at its own address, reached as its requests by MAC
    // reach it, shares their kept sessions and what they know of its ifTable.
    CSnmpUnitRecord unit;
    CSnmpPreferences own;
    // All three conditions must hold to use the unit's own sessions. The lookup comes first
    // because unit and own mean something only if it succeeds. A unit that is unregistered, moved
    // to another address or reached with different session settings gets a lease by address
    // instead, and none of these is an error.
    if (m_registry.GetSnmpUnitPref(macAddress, unit, own).IsSuccess() &&
        unit.ipAddress == address && CSnmpSessionPool::SameSession(own, prefs))
        return m_sessions.Lease(macAddress, address, prefs, lease);
    return m_sessions.LeaseByAddress(address, prefs, lease);
}

// Performs one operation on a session already leased, without checking who answers; callers that
// need the proof get it beforehand. Results and counts are written only on success, so on failure
// they keep what the caller had in them.
CResult SnmpRequestManager::DispatchRequest(int32_t kind, bool singleTry,
                                            const std::string& address,
                                            const CSnmpPreferences& prefs,
                                            const CSnmpVariableList& variables,
                                            CSnmpVariableList& results, int32_t* rows,
                                            int32_t* columns, SnmpSession* shared)
{
    switch (kind) {
    case kKindSet: {
        SnmpSimpleRequest request(shared);
        ApplyPreferences(false, address, prefs, request);
        CResult result = request.Set(variables);
        if (result.IsSuccess())
            request.GetResults(results);
        return result;
    }
    case kKindGet: {
        SnmpSimpleRequest request(shared);
        ApplyPreferences(singleTry, address, prefs, request);
        CResult result = request.Get(variables);
        if (result.IsSuccess()) {
            request.GetResults(results);
            // Callers may pair values with variables by position, so the order of the request is
            // restored even if the unit answered in another.
            MatchResultOrder(variables, results);
        }
        return result;
    }
    case kKindWalk: {
        SnmpWalkRequest request;
        request.UseSession(shared);
        ApplyPreferences(singleTry, address, prefs, request);
        // An empty list stands for an empty root text, which avoids calling front on an empty
        // vector.
        CResult result =
            request.Walk(variables.empty() ? "" : variables.front().OidRef().GetText());
        if (result.IsSuccess())
            request.GetResults(results);
        return result;
    }
    case kKindTable: {
        SnmpTableRequest request;
        request.UseSession(shared);
        ApplyPreferences(singleTry, address, prefs, request);
        request.SetColumns(variables);
        CResult result = request.ReadTable();
        if (result.IsSuccess()) {
            request.GetCells(results);
            // The counts are optional; GetSnmpTable is the caller that passes somewhere to put
            // them.
            if (rows != nullptr)
                *rows = request.GetRowCount();
            if (columns != nullptr)
                *columns = request.GetColumnCount();
        }
        return result;
    }
    default:
        // A kind outside the four is refused before anything is sent.
        return CResult::Error(15112);
    }
}

// Puts results into the order requested by swapping each match into place. For A, B, C requested
// and C, A, B received, the first pass swaps positions 0 and 1 to give A, C, B, and the second
// swaps 1 and 2 to give A, B, C. An OID with no match leaves its position as it stands.
void SnmpRequestManager::MatchResultOrder(const CSnmpVariableList& requested,
                                          CSnmpVariableList& results)
{
    for (size_t i = 0; i < requested.size() && i < results.size(); ++i) {
        // Starting at i leaves the positions already settled alone, and lets an OID requested
        // twice match two separate results. When the order is already right, the first comparison
        // succeeds and the inner loop ends at once.
        for (size_t j = i; j < results.size(); ++j) {
            if (results[j].OidRef().str() == requested[i].OidRef().str()) {
                if (j != i)
                    std::swap(results[i], results[j]);
                break;
            }
        }
    }
}

// Finds out which unit answers at an address. The variables in also are a bonus of the short path:
// alsoRead is filled only if the remembered cells proved the unit and the whole GET succeeded. The
// long path leaves it untouched, so a caller passes an empty list and tests it afterwards.
CResult SnmpRequestManager::ReadMacAddress(const std::string& address,
                                           const CSnmpPreferences& prefs, bool singleTry,
                                           VxCore::CString& macAddress, const CSnmpVariableList& also,
                                           CSnmpVariableList* alsoRead)
{
    CSnmpSessionPool::CLease lease;
    CResult result = m_sessions.LeaseByAddress(address, prefs, lease);
    if (result.IsFailure())
        return result;
    // The unit last found here still showing its address at the same
    // interface answers in one GET; anything else walks the ifTable.
    const std::string known = lease.RememberedMac();
    if (!known.empty()) {
        SnmpSimpleRequest request(lease.Session());
        // Texts are asked for the cells too, because the results copied below still include them
        // at the front, unlike in GetCheckedOnSession, which skips them.
        switch (GetWithCells(lease, singleTry, address, prefs, known, also, request, result, true)) {
        case kCellsProven:
            macAddress = VxCore::CString(std::string_view(known));
            if (alsoRead != nullptr && result.IsSuccess())
                request.GetResults(*alsoRead);
            // Success even if one of the extra variables failed: the address itself is proved, and
            // the unfilled alsoRead tells the caller to read the rest separately.
            return CResult();
        case kCellsTimedOut:
            return result;
        case kCellsUnproven:
            break;
        }
    }
    // The reader gives the key form units are registered under: 12
    // upper-case hex digits made from the raw octets.
    std::vector<oid> index;
    result = CSnmpMacAddressReader::ReadMacAddress(VxCore::CString(std::string_view(address)),
                                                   prefs, singleTry, macAddress, lease.Session(),
                                                   &index);
    // Remembering the interface is what makes the short path above available the next time this
    // address is read.
    if (result.IsSuccess())
        lease.RememberInterface(index, macAddress.str());
    return result;
}

CResult SnmpRequestManager::GetMacAddress(const std::string& address,
                                          const CSnmpPreferences& prefs,
                                          VxCore::CString& macAddress)
{
    return ReadMacAddress(address, prefs, false, macAddress);
}

// Moves status 6 to 7 and 0 to 8, keeping the detail; a unit in another status is left alone and
// reported as success. The decision rests on the record passed in, not on a fresh look at the
// registry.
CResult SnmpRequestManager::UpdateStatusAfterSet(const CSnmpUnitRecord& unit)
{
    // An operator's change marks a unit as reviewed.
    if (unit.configStatus == 6)
        return m_registry.SetUnitStatus(unit.macAddress, 7, unit.statusDetail);
    if (unit.configStatus == 0)
        return m_registry.SetUnitStatus(unit.macAddress, 8, unit.statusDetail);
    return CResult();
}

// Sets the unit's state to false for just three failures: no answer, another unit answering, or a
// secret that cannot be read. Other errors, such as a unit refusing a variable, leave the state as
// it was, since they do not show that the unit is out of reach. Only a time-out is also logged.
void SnmpRequestManager::MarkUnreachableOnTimeout(const CSnmpUnitRecord& unit,
                                                  const CSnmpPreferences& prefs,
                                                  const CResult& result)
{
    uint32_t number = result.GetNumber();
    if (result.IsFailure() && (number == fw::result::kTimeout || number == fw::result::kOtherUnitAnswers ||
                               number == fw::result::kSecretUnreadable))
        m_registry.SetUnitState(unit.macAddress, false);
    if (result.IsFailure() && number == fw::result::kTimeout)
        std::fprintf(stderr, "SNMP time-out: unit %s at %s:%d did not answer (%d ms, %d retries)\n",
                     unit.macAddress.c_str(), unit.ipAddress.c_str(), prefs.port, prefs.timeout, prefs.retries);
}

CSnmpVariableList SnmpRequestManager::SystemInfoVariables()
{
    // The type is 0 because these variables are only read; SetSnmpSysInfo gives a real type for
    // the ones it writes. Their order does not matter to ReadSystemInfo.
    return CSnmpVariableList{CSnmpVariable(kSysDescr, 0),   CSnmpVariable(kSysObjectId, 0),
                             CSnmpVariable(kSysUpTime, 0),  CSnmpVariable(kSysContact, 0),
                             CSnmpVariable(kSysName, 0),    CSnmpVariable(kSysLocation, 0)};
}

// Sorts values into info by OID and not by position, so results may come in any order and may hold
// other variables, such as the check cells. A field whose OID is absent keeps its former value.
void SnmpRequestManager::ReadSystemInfo(const CSnmpVariableList& results, CSnmpSysInfo& info)
{
    const std::pair<const char*, VxCore::CString*> fields[] = {
        {kSysName, &info.sysName},         {kSysLocation, &info.sysLocation},
        {kSysDescr, &info.sysDescr},       {kSysContact, &info.sysContact},
        {kSysUpTime, &info.sysUpTime},     {kSysObjectId, &info.sysObjectID}};
    for (const CSnmpVariable& variable : results) {
        for (const auto& field : fields) {
            if (variable.OidRef().str() == field.first)
                *field.second = variable.GetValue();
        }
    }
}

// Reads the six system variables from the expected unit only. The address need not be the
// registered one, as LeaseFor handles both cases, and the unit's recorded state is not touched.
CResult SnmpRequestManager::GetSystemInfo(const std::string& address,
                                          const std::string& expectedMac,
                                          const CSnmpPreferences& prefs, CSnmpSysInfo& info)
{
    CSnmpSessionPool::CLease lease;
    CResult result = LeaseFor(address, expectedMac, prefs, lease);
    if (result.IsFailure())
        return result;
    CSnmpVariableList results;
    result = GetCheckedOnSession(lease, false, address, prefs, expectedMac, SystemInfoVariables(), results);
    if (result.IsSuccess())
        ReadSystemInfo(results, info);
    return result;
}

CResult SnmpRequestManager::GetMacAddressAndSystemInfo(const std::string& address,
                                                       const CSnmpPreferences& prefs,
                                                       VxCore::CString& macAddress, CSnmpSysInfo& info)
{
    CSnmpVariableList read;
    CResult result = ReadMacAddress(address, prefs, false, macAddress, SystemInfoVariables(), &read);
    if (result.IsFailure())
        return result;
    // A filled list means one GET gave both the address and the system values. An empty one means
    // the address came from the ifTable walk or an extra variable failed, so the values are read
    // now, with the address just found as the proof to meet.
    if (!read.empty()) {
        ReadSystemInfo(read, info);
        return result;
    }
    return GetSystemInfo(address, macAddress.str(), prefs, info);
}

CResult SnmpRequestManager::SetSnmpSysInfo(const std::string& address,
                                           const std::string& macAddress,
                                           const CSnmpPreferences& prefs,
                                           const VxCore::CString& sysName,
                                           const VxCore::CString& sysLocation,
                                           const VxCore::CString& sysContact)
{
    // The three values travel in one SET, which SNMP treats as a unit: the agent applies them
    // together or refuses them all.
    CSnmpVariableList writes{CSnmpVariable(kSysName, kSnmpTypeOctetStr, sysName.GetText()),
                             CSnmpVariable(kSysLocation, kSnmpTypeOctetStr, sysLocation.GetText()),
                             CSnmpVariable(kSysContact, kSnmpTypeOctetStr, sysContact.GetText())};
    CSnmpSessionPool::CLease lease;
    CResult result = LeaseFor(address, macAddress, prefs, lease);
    // The proof comes before the write, so that a different device which has taken over the
    // address does not get this unit's name, location and contact.
    if (result.IsSuccess())
        result = CheckUnitOnSession(lease, false, address, prefs, macAddress);
    if (result.IsFailure())
        return result;
    CSnmpVariableList results;
    result = DispatchRequest(kKindSet, false, address, prefs, writes, results, nullptr, nullptr,
                             lease.Session());
    lease.Return();
    if (result.IsFailure())
        return result;
    CSnmpUnitRecord unit;
    // No record has been loaded so far in this function, and UpdateStatusAfterSet needs the
    // current status and detail. If the lookup fails, that failure is returned although the SET
    // has been carried out.
    result = m_registry.GetSnmpUnit(macAddress, unit);
    if (result.IsFailure())
        return result;
    return UpdateStatusAfterSet(unit);
}

// Finds a registered unit, leases a session and proves the MAC address. On success the lease is
// still held, for the caller to go on working on the same session; on failure it is handed back
// before the state is recorded.
CResult SnmpRequestManager::LocateUnit(const std::string& macAddress, CSnmpUnitRecord& unit,
                                       CSnmpPreferences& prefs, CSnmpSessionPool::CLease& lease)
{
    CResult result = m_registry.GetSnmpUnitPref(macAddress, unit, prefs);
    if (result.IsFailure())
        return result;
    result = m_sessions.Lease(macAddress, unit.ipAddress, prefs, lease);
    if (result.IsSuccess())
        result = CheckUnitOnSession(lease, false, unit.ipAddress, prefs, macAddress);
    if (result.IsSuccess()) {
        m_registry.SetUnitState(macAddress, true);
    } else {
        lease.Return();
        MarkUnreachableOnTimeout(unit, prefs, result);
    }
    return result;
}

// The SNMPv3 operations: locate the unit, then the administration runs on its
// registered address with its preferences, on the session that proved it.
#define FW_WITH_LOCATED_UNIT(mac, call)                                                          \
    CSnmpUnitRecord unit;                                                                        \
    CSnmpPreferences prefs;                                                                      \
    CSnmpSessionPool::CLease lease;                                                              \
    CResult located = LocateUnit(mac, unit, prefs, lease);                                       \
    if (located.IsFailure())                                                                     \
        return located;                                                                          \
    CSnmpV3Administration admin(VxCore::CString(std::string_view(unit.ipAddress)), prefs,        \
                                lease.Session());                                                \
    return admin.call

// Like the operations below, this consists of the macro alone, which declares its locals and
// returns. A unit that cannot be located ends the call before an administration is made, so the
// outputs stay as they were. The lease is a local too, which keeps the session held until the
// administration has finished.
CResult SnmpRequestManager::GetSnmpUsmTable(const std::string& macAddress,
                                            CSnmpVariableList& cells, int32_t& rows,
                                            int32_t& columns)
{
    FW_WITH_LOCATED_UNIT(macAddress, GetSnmpUsmTable(cells, rows, columns));
}

CResult SnmpRequestManager::GetVacmGroupList(const std::string& macAddress,
                                             std::vector<VxCore::CString>& groups)
{
    FW_WITH_LOCATED_UNIT(macAddress, GetVacmGroupList(groups));
}

// The outcome is the administration's own. Once the unit is located, a failure in the operation,
// even a time-out, does not change the recorded state; this holds for the other located operations
// as well.
CResult SnmpRequestManager::GetUserVacmGroup(const std::string& macAddress,
                                             const VxCore::CString& user, VxCore::CString& group)
{
    FW_WITH_LOCATED_UNIT(macAddress, GetUserVacmGroup(user, group));
}

CResult SnmpRequestManager::SetUserVacmGroup(const std::string& macAddress,
                                             const VxCore::CString& user,
                                             const VxCore::CString& group)
{
    FW_WITH_LOCATED_UNIT(macAddress, SetUserVacmGroup(user, group));
}

// The new user comes first and the source second. Both have the same type, so swapped arguments
// would compile without complaint.
CResult SnmpRequestManager::CloneSnmpUsmUser(const std::string& macAddress,
                                             const VxCore::CString& newUser,
                                             const VxCore::CString& sourceUser)
{
    FW_WITH_LOCATED_UNIT(macAddress, CloneSnmpUsmUser(newUser, sourceUser));
}

CResult SnmpRequestManager::DeleteSnmpUsmUser(const std::string& macAddress,
                                              const VxCore::CString& user)
{
    FW_WITH_LOCATED_UNIT(macAddress, DeleteSnmpUsmUser(user));
}

// User, old password and new password share one type and are passed on in this order, which the
// compiler cannot check; the same goes for the privacy password below.
CResult SnmpRequestManager::ChangeSnmpUsmAuthPassword(const std::string& macAddress,
                                                      const VxCore::CString& user,
                                                      const VxCore::CString& oldPass,
                                                      const VxCore::CString& newPass)
{
    FW_WITH_LOCATED_UNIT(macAddress, ChangeSnmpUsmAuthPassword(user, oldPass, newPass));
}

CResult SnmpRequestManager::ChangeSnmpUsmPrivPassword(const std::string& macAddress,
                                                      const VxCore::CString& user,
                                                      const VxCore::CString& oldPass,
                                                      const VxCore::CString& newPass)
{
    FW_WITH_LOCATED_UNIT(macAddress, ChangeSnmpUsmPrivPassword(user, oldPass, newPass));
}

CResult SnmpRequestManager::SetNoAuthProtocol(const std::string& macAddress,
                                              const VxCore::CString& user)
{
    FW_WITH_LOCATED_UNIT(macAddress, SetNoAuthProtocol(user));
}

CResult SnmpRequestManager::SetNoPrivProtocol(const std::string& macAddress,
                                              const VxCore::CString& user)
{
    FW_WITH_LOCATED_UNIT(macAddress, SetNoPrivProtocol(user));
}

CResult SnmpRequestManager::DisableSnmpv1(const std::string& macAddress)
{
    FW_WITH_LOCATED_UNIT(macAddress, DisableSnmpv1());
}

CResult SnmpRequestManager::DisableSnmpv2(const std::string& macAddress)
{
    FW_WITH_LOCATED_UNIT(macAddress, DisableSnmpv2());
}

#undef FW_WITH_LOCATED_UNIT
