#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/SnmpSessionPool.h"
#include "server/snmp/SnmpUnitRegistry.h"
#include "server/snmp/SnmpVariable.h"

class SnmpSession;
class SnmpSimpleRequest;

// The system group of a unit.
struct CSnmpSysInfo {
    VxCore::CString sysName;
    VxCore::CString sysLocation;
    VxCore::CString sysDescr;
    VxCore::CString sysContact;
    VxCore::CString sysUpTime;
    VxCore::CString sysObjectID;
};

// The server's single entry point for SNMP work on units, by MAC address of a
// registered unit or directly by network address. A registered unit must
// prove it is the unit asked for: a read carries the unit's MAC address
// cells in its own GET; other requests check it first. Each call makes its
// own request objects on sessions kept open per unit (per address for
// requests by address); calls may run at once.
class SnmpRequestManager : public ISnmpUnitRemovalListener {
public:
    enum ERequestKind : int32_t { kKindSet = 0, kKindGet = 1, kKindWalk = 3, kKindTable = 4 };

    explicit SnmpRequestManager(ISnmpUnitRegistry& registry);
    SnmpRequestManager(const SnmpRequestManager&) = delete;
    SnmpRequestManager& operator=(const SnmpRequestManager&) = delete;
    ~SnmpRequestManager() override;

    // Closes the unit's kept sessions and wipes its cached secrets.
    void ForgetUnit(const std::string& macAddress);
    void OnUnitRemoved(const std::string& macAddress) override { ForgetUnit(macAddress); }
    CSnmpSessionPool& Sessions() { return m_sessions; }

    // The instance the start-up sequence made; null before and after.
    static SnmpRequestManager* GetInstance();

    // key: the unit's MAC address, or the target's address when direct.
    // taker: may take the values of a registered unit's GET as texts in
    // place of results (ISnmpValueTaker::Keep says when they stand).
    CResult GetSnmp(const CSnmpVariableList& variables, CSnmpVariableList& results, bool singleTry,
                    const std::string& key, bool direct = false, int32_t unitTypeId = -1,
                    const CSnmpPreferences* given = nullptr, int32_t mode = 0,
                    ISnmpValueTaker* taker = nullptr);
    CResult GetSnmpWalk(const char* oid, CSnmpVariableList& results, bool singleTry,
                        const std::string& key, bool direct = false, int32_t unitTypeId = -1);
    // Outputs stay as they were when the read fails.
    CResult GetSnmpTable(const CSnmpVariableList& columns, int32_t& rows, int32_t& columnCount,
                         CSnmpVariableList& cells, bool singleTry, const std::string& key,
                         bool direct = false, int32_t unitTypeId = -1);
    CResult SetSnmp(const CSnmpVariableList& variables, int32_t unused, const std::string& key,
                    bool direct = false, int32_t unitTypeId = -1, bool updateStatus = true,
                    const CSnmpPreferences* given = nullptr, int32_t mode = 0);

    CResult GetMacAddress(const std::string& address, const CSnmpPreferences& prefs,
                          VxCore::CString& macAddress);
    CResult GetSystemInfo(const std::string& address, const std::string& expectedMac,
                          const CSnmpPreferences& prefs, CSnmpSysInfo& info);
    // GetMacAddress, then GetSystemInfo of that unit: one GET when the
    // session at the address knows which interface shows the unit's MAC
    // (its cells go with the system group), else as the two calls do.
    CResult GetMacAddressAndSystemInfo(const std::string& address, const CSnmpPreferences& prefs,
                                       VxCore::CString& macAddress, CSnmpSysInfo& info);
    CResult SetSnmpSysInfo(const std::string& address, const std::string& macAddress,
                           const CSnmpPreferences& prefs, const VxCore::CString& sysName,
                           const VxCore::CString& sysLocation, const VxCore::CString& sysContact);

    CResult ResolvePreferences(int32_t unitTypeId, int32_t mode, const CSnmpPreferences* given,
                               CSnmpPreferences& prefs);
    // Into a request, after its session is chosen: on a kept session only
    // the exchange's numbers, otherwise everything.
    static void ApplyPreferences(bool singleTry, const std::string& address,
                                 const CSnmpPreferences& prefs, SnmpSession& request);

    // SNMPv3 users and access of a registered unit.
    CResult GetSnmpUsmTable(const std::string& macAddress, CSnmpVariableList& cells, int32_t& rows,
                            int32_t& columns);
    CResult GetVacmGroupList(const std::string& macAddress, std::vector<VxCore::CString>& groups);
    CResult GetUserVacmGroup(const std::string& macAddress, const VxCore::CString& user,
                             VxCore::CString& group);
    CResult SetUserVacmGroup(const std::string& macAddress, const VxCore::CString& user,
                             const VxCore::CString& group);
    CResult CloneSnmpUsmUser(const std::string& macAddress, const VxCore::CString& newUser,
                             const VxCore::CString& sourceUser);
    CResult DeleteSnmpUsmUser(const std::string& macAddress, const VxCore::CString& user);
    CResult ChangeSnmpUsmAuthPassword(const std::string& macAddress, const VxCore::CString& user,
                                      const VxCore::CString& oldPass,
                                      const VxCore::CString& newPass);
    CResult ChangeSnmpUsmPrivPassword(const std::string& macAddress, const VxCore::CString& user,
                                      const VxCore::CString& oldPass,
                                      const VxCore::CString& newPass);
    CResult SetNoAuthProtocol(const std::string& macAddress, const VxCore::CString& user);
    CResult SetNoPrivProtocol(const std::string& macAddress, const VxCore::CString& user);
    CResult DisableSnmpv1(const std::string& macAddress);
    CResult DisableSnmpv2(const std::string& macAddress);

    // Puts each requested OID's result at the requested position.
    static void MatchResultOrder(const CSnmpVariableList& requested, CSnmpVariableList& results);

protected:
    CResult ExecuteRequest(int32_t kind, bool singleTry, const std::string& key, bool direct,
                           int32_t unitTypeId, const CSnmpVariableList& variables,
                           CSnmpVariableList& results, int32_t* rows, int32_t* columns,
                           bool updateStatus, const CSnmpPreferences* given, int32_t mode,
                           ISnmpValueTaker* taker = nullptr);
    // On an open session (null: the requests open their own).
    CResult DispatchRequest(int32_t kind, bool singleTry, const std::string& address,
                            const CSnmpPreferences& prefs, const CSnmpVariableList& variables,
                            CSnmpVariableList& results, int32_t* rows, int32_t* columns,
                            SnmpSession* shared);
    // Proves on the lent session that the unit at the address is `macAddress`:
    // one GET of its MAC address cells when their index is known, else (or
    // when they do not match) the full check, which learns the index.
    CResult CheckUnitOnSession(CSnmpSessionPool::CLease& lease, bool singleTry,
                               const std::string& address, const CSnmpPreferences& prefs,
                               const std::string& macAddress);
    // A GET that carries the MAC address cells along; the full check and a
    // plain GET when they do not prove the unit.
    CResult GetCheckedOnSession(CSnmpSessionPool::CLease& lease, bool singleTry,
                                const std::string& address, const CSnmpPreferences& prefs,
                                const std::string& macAddress, const CSnmpVariableList& variables,
                                CSnmpVariableList& results, ISnmpValueTaker* taker = nullptr);
    // On the address's kept session: one GET of the cells where the unit
    // last found there showed its address, else the ifTable walk. With the
    // one GET, `also` is read in it into `alsoRead` (left empty otherwise,
    // or when one of them fails).
    CResult ReadMacAddress(const std::string& address, const CSnmpPreferences& prefs,
                           bool singleTry, VxCore::CString& macAddress,
                           const CSnmpVariableList& also = {}, CSnmpVariableList* alsoRead = nullptr);
    // Fills the fields from a GET of the system group.
    static void ReadSystemInfo(const CSnmpVariableList& results, CSnmpSysInfo& info);
    static CSnmpVariableList SystemInfoVariables();
    CResult UpdateStatusAfterSet(const CSnmpUnitRecord& unit);
    // Also says which unit, at which address and port, did not answer: the
    // time-out's own text names neither.
    void MarkUnreachableOnTimeout(const CSnmpUnitRecord& unit, const CSnmpPreferences& prefs,
                                  const CResult& result);
    // Entry and preferences of a registered unit that answered with its MAC.
    // The lease keeps the session that proved it.
    CResult LocateUnit(const std::string& macAddress, CSnmpUnitRecord& unit,
                       CSnmpPreferences& prefs, CSnmpSessionPool::CLease& lease);

private:
    enum ECellCheck { kCellsProven, kCellsTimedOut, kCellsUnproven };
    // One GET of the MAC address cells at the lease's remembered index ahead
    // of `variables`; `result` is the GET's own outcome. cellTexts: the
    // caller hands the cells' results on, so the address gets its text too.
    ECellCheck GetWithCells(CSnmpSessionPool::CLease& lease, bool singleTry,
                            const std::string& address, const CSnmpPreferences& prefs,
                            const std::string& macAddress, const CSnmpVariableList& variables,
                            SnmpSimpleRequest& request, CResult& result, bool cellTexts = false,
                            ISnmpValueTaker* taker = nullptr);
    // The registered unit's kept sessions when it is at `address`, else the
    // address's own.
    CResult LeaseFor(const std::string& address, const std::string& macAddress,
                     const CSnmpPreferences& prefs, CSnmpSessionPool::CLease& lease);
    CResult FullCheckOnSession(CSnmpSessionPool::CLease& lease, bool singleTry,
                               const std::string& address, const CSnmpPreferences& prefs,
                               const std::string& macAddress);

    ISnmpUnitRegistry& m_registry;
    CSnmpSessionPool m_sessions;
};
