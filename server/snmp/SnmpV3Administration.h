#pragma once

#include <vector>

#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/SnmpUsmRequest.h"
#include "server/snmp/SnmpVariable.h"

// The SNMPv3 user and access operations on one located unit: its address and
// its effective preferences. The request manager finds the unit, checks its
// MAC address and then hands over to these.
class CSnmpV3Administration {
public:
    // shared: an open session every exchange goes through (null: each
    // request opens its own).
    CSnmpV3Administration(const VxCore::CString& address, const CSnmpPreferences& prefs,
                          SnmpSession* shared = nullptr);

    CResult GetSnmpUsmTable(CSnmpVariableList& cells, int32_t& rows, int32_t& columns);
    CResult GetVacmGroupList(std::vector<VxCore::CString>& groups);
    CResult GetUserVacmGroup(const VxCore::CString& user, VxCore::CString& group);
    CResult SetUserVacmGroup(const VxCore::CString& user, const VxCore::CString& group);
    CResult CloneSnmpUsmUser(const VxCore::CString& newUser, const VxCore::CString& sourceUser);
    CResult DeleteSnmpUsmUser(const VxCore::CString& user);
    CResult ChangeSnmpUsmAuthPassword(const VxCore::CString& user, const VxCore::CString& oldPass,
                                      const VxCore::CString& newPass);
    CResult ChangeSnmpUsmPrivPassword(const VxCore::CString& user, const VxCore::CString& oldPass,
                                      const VxCore::CString& newPass);
    CResult SetNoAuthProtocol(const VxCore::CString& user);
    CResult SetNoPrivProtocol(const VxCore::CString& user);
    CResult DisableSnmpv1();
    CResult DisableSnmpv2();
    CResult DisableSnmpVersion(const char* tail);

private:
    void Apply(SnmpSession& request) const;
    bool IsOwnUser(const VxCore::CString& user) const;
    // The session's keys no longer fit the unit's user: it is not kept.
    CResult Retire(const CResult& result) const;

    VxCore::CString m_address;
    CSnmpPreferences m_prefs;
    SnmpSession* m_shared;
};
