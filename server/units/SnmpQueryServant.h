#pragma once

#include "VxCore.h"

class SnmpRequestManager;

// The SnmpQuery module: raw SNMP on one registered unit by OID, and its
// SNMPv3 users and access groups. Each operation is one call of the request
// manager for the unit; a failing result becomes the servant exception.
class CSnmpQueryServant : public POA_VxCore::SnmpQuery {
public:
    // Serves through the request manager the start-up sequence made.
    CSnmpQueryServant();
    // Serves through the given manager (tests).
    explicit CSnmpQueryServant(SnmpRequestManager* manager);
    ~CSnmpQueryServant() override;

    CSnmpQueryServant(const CSnmpQueryServant&) = delete;
    CSnmpQueryServant& operator=(const CSnmpQueryServant&) = delete;

    void GetSnmp(const char* strMacAddress, VxCore::SeqSnmpVarBind& varBinds) override;
    void GetSnmpWalk(const char* strMacAddress, const char* strRootOid, VxCore::SeqSnmpVarBind_out varBinds) override;
    void GetSnmpTable(const char* strMacAddress, const VxCore::SeqString& columnOids,
                      VxCore::SnmpTable_out table) override;
    void SetSnmp(const char* strMacAddress, CORBA::Boolean bFlag, const VxCore::SeqSnmpVarBind& varBinds) override;
    void GetSnmpUsmTable(const char* strMacAddress, VxCore::SnmpTable_out table) override;
    void GetVacmGroupList(const char* strMacAddress, VxCore::SeqString_out groupNames) override;
    void GetUserVacmGroup(const char* strMacAddress, const char* strUserName,
                          CORBA::String_out strGroupName) override;
    void SetUserVacmGroup(const char* strMacAddress, const char* strUserName, const char* strGroupName) override;
    void CloneSnmpUsmUser(const char* strMacAddress, const char* strNewUserName,
                          const char* strCloneFromUserName) override;
    void DeleteSnmpUsmUser(const char* strMacAddress, const char* strUserName) override;
    void ChangeSnmpUsmAuthPassword(const char* strMacAddress, const char* strUserName, const char* strOldPassword,
                                   const char* strNewPassword) override;
    void ChangeSnmpUsmPrivPassword(const char* strMacAddress, const char* strUserName, const char* strOldPassword,
                                   const char* strNewPassword) override;
    void SetNoAuthProtocol(const char* strMacAddress, const char* strUserName) override;
    void SetNoPrivProtocol(const char* strMacAddress, const char* strUserName) override;
    void DisableSnmpv1(const char* strMacAddress) override;
    void DisableSnmpv2(const char* strMacAddress) override;

private:
    // The manager, or WardenException when the server has none (not started
    // or already shut down).
    SnmpRequestManager& Manager() const;

    SnmpRequestManager* m_manager;
};
