/*
 * Declares the row requests for SNMPv3 users and their group membership, together with the OIDs
 * they write to. A request object is a SnmpRequest, so it must be given its address, preferences
 * and session before an operation is called. The two static index builders turn a column OID into
 * the OID of one cell, and the operations rely on them for every row they touch.
 */
#pragma once

#include "server/snmp/SnmpRequest.h"

// OIDs of the USM and VACM tables that the administration writes.
namespace SnmpAdminOids {
// The usmUserTable columns share one prefix and differ in the last number. They are incomplete as
// they stand: UsmIndexOid has to append the row index before one can be read or written singly,
// while a table walk takes them bare.
constexpr const char* kUsmUserSecurityName = ".1.3.6.1.6.3.15.1.2.2.1.3";
constexpr const char* kUsmUserCloneFrom = ".1.3.6.1.6.3.15.1.2.2.1.4";
constexpr const char* kUsmUserAuthProtocol = ".1.3.6.1.6.3.15.1.2.2.1.5";
constexpr const char* kUsmUserAuthKeyChange = ".1.3.6.1.6.3.15.1.2.2.1.6";
constexpr const char* kUsmUserPrivProtocol = ".1.3.6.1.6.3.15.1.2.2.1.8";
constexpr const char* kUsmUserPrivKeyChange = ".1.3.6.1.6.3.15.1.2.2.1.9";
constexpr const char* kUsmUserStatus = ".1.3.6.1.6.3.15.1.2.2.1.13";
// The table OIDs serve to test whether a table is there at all; the column OIDs below them, such
// as this one plus ".1.3", are what gets walked or indexed.
constexpr const char* kVacmSecurityToGroupTable = ".1.3.6.1.6.3.16.1.2";
constexpr const char* kVacmGroupName = ".1.3.6.1.6.3.16.1.2.1.3";
constexpr const char* kVacmSecurityToGroupStatus = ".1.3.6.1.6.3.16.1.2.1.5";
constexpr const char* kVacmAccessTable = ".1.3.6.1.6.3.16.1.4";
constexpr const char* kVacmAccessReadViewName = ".1.3.6.1.6.3.16.1.4.1.5";
constexpr const char* kVacmAccessWriteViewName = ".1.3.6.1.6.3.16.1.4.1.6";
// The protocol OIDs are values of the protocol columns, not places to write. They are also
// compared as text with what a unit returns, so the leading dot must be kept.
constexpr const char* kUsmNoAuthProtocol = ".1.3.6.1.6.3.10.1.1.1";
constexpr const char* kUsmHMACMD5AuthProtocol = ".1.3.6.1.6.3.10.1.1.2";
constexpr const char* kUsmHMACSHAAuthProtocol = ".1.3.6.1.6.3.10.1.1.3";
constexpr const char* kUsmNoPrivProtocol = ".1.3.6.1.6.3.10.1.2.1";
constexpr const char* kUsmDESPrivProtocol = ".1.3.6.1.6.3.10.1.2.2";
// Rows for SNMPv3 users carry this model as the first part of their VACM index.
constexpr int32_t kSecurityModelUsm = 3;
} // namespace SnmpAdminOids

// Row requests on the unit's usmUserTable. The key changes and protocol
// resets address the session's own user.
class SnmpUsmRequest : public SnmpRequest {
public:
    ~SnmpUsmRequest() override = default;

    CResult CloneUser(const VxCore::CString& newUser, const VxCore::CString& sourceUser);
    CResult DeleteUser(const VxCore::CString& user);
    // The user argument is not consulted here or in the three operations that follow, so a caller
    // must make sure that it names the session's user.
    CResult ChangeAuthKey(const VxCore::CString& user, const VxCore::CString& oldPassPhrase,
                          const VxCore::CString& newPassPhrase);
    CResult ChangePrivKey(const VxCore::CString& user, const VxCore::CString& oldPassPhrase,
                          const VxCore::CString& newPassPhrase);
    CResult SetNoAuth(const VxCore::CString& user);
    CResult SetNoPriv(const VxCore::CString& user);

    // column.usmIndex(engine ID, user)
    static VxCore::CString UsmIndexOid(const char* column, const std::vector<u_char>& engineId,
                                       const VxCore::CString& user);

private:
    // privacy cuts both keys to the DES length. It has to agree with column: true for the privacy
    // key column, false for the authentication one.
    CResult ChangeKey(const char* column, bool privacy, const VxCore::CString& oldPassPhrase,
                      const VxCore::CString& newPassPhrase);
};

// Row requests on the unit's vacmSecurityToGroupTable.
class SnmpVacmRequest : public SnmpRequest {
public:
    ~SnmpVacmRequest() override = default;

    CResult CreateGroupMember(int32_t model, const VxCore::CString& user,
                              const VxCore::CString& group);
    CResult DeleteGroupMember(int32_t model, const VxCore::CString& user);
    CResult GetUserGroup(const VxCore::CString& user, VxCore::CString& group);
    CResult SetUserGroup(const VxCore::CString& user, const VxCore::CString& group);

    // column.vacmIndex(model, user)
    static VxCore::CString VacmIndexOid(const char* column, int32_t model,
                                        const VxCore::CString& user);
};
