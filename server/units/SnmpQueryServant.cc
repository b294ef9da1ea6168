/*
 * Carries raw SNMP requests and SNMPv3 user and group changes from CORBA to the request manager.
 * Each operation converts its arguments, gets the manager through Manager(), which throws when
 * there is none, and hands the result to CheckServantResult. Reading operations collect the answer
 * in local variables and convert it with Fill or MakeTable once the check has passed. The servant
 * keeps nothing but the manager pointer, which it does not delete.
 */
#include "server/units/SnmpQueryServant.h"

#include <string>
#include <vector>

#include "server/snmp/SnmpRequestManager.h"
#include "server/units/ServantResult.h"

namespace {


// Counterpart of Text for arguments the manager takes as CString; a null pointer becomes "" here
// too.
VxCore::CString CText(const char* s)
{
    return VxCore::CString(s != nullptr ? s : "");
}

// The value travels as text whatever its type; lType tells the client how to read it.
void Fill(VxCore::SnmpVarBind& out, const CSnmpVariable& in)
{
    out.strOid = CORBA::string_dup(in.OidRef().GetText());
    out.lType = in.GetType();
    out.strValue = CORBA::string_dup(in.ValueRef().GetText());
}

void Fill(VxCore::SeqSnmpVarBind& out, const CSnmpVariableList& in)
{
    // Setting the length also drops leftovers when the sequence already holds elements, as in
    // GetSnmp: three variables sent and two answered leave a length of 2.
    out.length(static_cast<CORBA::ULong>(in.size()));
    for (CORBA::ULong i = 0; i < out.length(); ++i) {
        Fill(out[i], in[i]);
    }
}

// The cells go out as one flat sequence, so the client needs both counts to split it into rows and
// columns. The caller takes ownership of the returned table.
VxCore::SnmpTable* MakeTable(int32_t rows, int32_t columns, const CSnmpVariableList& cells)
{
    // Held in a _var so the table is freed if copying the cells throws; _retn then gives it up to
    // the caller.
    VxCore::SnmpTable_var table = new VxCore::SnmpTable;
    table->lRowCount = rows;
    table->lColumnCount = columns;
    Fill(table->seqCells, cells);
    return table._retn();
}

}  // namespace

// The instance is read once, here. A servant constructed before the manager exists keeps its null
// pointer and refuses its operations even if a manager is made later.
CSnmpQueryServant::CSnmpQueryServant() : CSnmpQueryServant(SnmpRequestManager::GetInstance()) {}

CSnmpQueryServant::CSnmpQueryServant(SnmpRequestManager* manager) : m_manager(manager) {}

CSnmpQueryServant::~CSnmpQueryServant() = default;

SnmpRequestManager& CSnmpQueryServant::Manager() const
{
    // Checked on each call rather than in the constructor, so a servant without a manager can be
    // created and answers its clients with an exception.
    if (m_manager == nullptr) {
        RaiseWardenException(CResult::Error(kGenericError).GetMessage());
    }
    return *m_manager;
}

void CSnmpQueryServant::GetSnmp(const char* strMacAddress, VxCore::SeqSnmpVarBind& varBinds)
{
    // Only the OIDs make the request; what the caller put in type and value
    // plays no part.
    CSnmpVariableList request;
    request.reserve(varBinds.length());
    for (CORBA::ULong i = 0; i < varBinds.length(); ++i) {
        // The 0 is a placeholder type, since a read request names just the object.
        request.emplace_back(varBinds[i].strOid.in(), 0);
    }
    // The answer goes into a separate list, so varBinds keeps the request until the check has
    // passed and is then overwritten.
    CSnmpVariableList response;
    CheckServantResult(Manager().GetSnmp(request, response, false, Text(strMacAddress)));
    Fill(varBinds, response);
}

void CSnmpQueryServant::GetSnmpWalk(const char* strMacAddress, const char* strRootOid,
                                    VxCore::SeqSnmpVarBind_out varBinds)
{
    CSnmpVariableList response;
    CheckServantResult(Manager().GetSnmpWalk(strRootOid != nullptr ? strRootOid : "", response, false,
                                             Text(strMacAddress)));
    // Allocated after the check, so a failed walk has no sequence to release.
    VxCore::SeqSnmpVarBind_var out = new VxCore::SeqSnmpVarBind;
    Fill(out.inout(), response);
    varBinds = out._retn();
}

void CSnmpQueryServant::GetSnmpTable(const char* strMacAddress, const VxCore::SeqString& columnOids,
                                     VxCore::SnmpTable_out table)
{
    CSnmpVariableList columns;
    columns.reserve(columnOids.length());
    for (CORBA::ULong i = 0; i < columnOids.length(); ++i) {
        columns.emplace_back(columnOids[i].in(), 0);
    }
    int32_t rows = 0;
    int32_t columnCount = 0;
    CSnmpVariableList cells;
    // Both counts and the cells are filled by this one call and belong together; the table is
    // built from them only on success.
    CheckServantResult(Manager().GetSnmpTable(columns, rows, columnCount, cells, false, Text(strMacAddress)));
    table = MakeTable(rows, columnCount, cells);
}

void CSnmpQueryServant::SetSnmp(const char* strMacAddress, CORBA::Boolean bFlag,
                                const VxCore::SeqSnmpVarBind& varBinds)
{
    CSnmpVariableList request;
    request.reserve(varBinds.length());
    for (CORBA::ULong i = 0; i < varBinds.length(); ++i) {
        // Unlike in GetSnmp, the client's type and value are part of the request here: lType says
        // how the text in strValue is meant.
        request.emplace_back(varBinds[i].strOid.in(), varBinds[i].lType, varBinds[i].strValue.in(), "");
    }
    // The flag travels to the manager, which does not act on it; the unit's
    // configuration status is updated after a successful set.
    CheckServantResult(Manager().SetSnmp(request, bFlag ? 1 : 0, Text(strMacAddress), false, -1, true));
}

void CSnmpQueryServant::GetSnmpUsmTable(const char* strMacAddress, VxCore::SnmpTable_out table)
{
    CSnmpVariableList cells;
    int32_t rows = 0;
    int32_t columns = 0;
    CheckServantResult(Manager().GetSnmpUsmTable(Text(strMacAddress), cells, rows, columns));
    table = MakeTable(rows, columns, cells);
}

void CSnmpQueryServant::GetVacmGroupList(const char* strMacAddress, VxCore::SeqString_out groupNames)
{
    std::vector<VxCore::CString> groups;
    CheckServantResult(Manager().GetVacmGroupList(Text(strMacAddress), groups));
    VxCore::SeqString_var out = new VxCore::SeqString(static_cast<CORBA::ULong>(groups.size()));
    // The group count passed to the constructor only reserves room; without this line the loop
    // would run zero times and the client would get an empty list.
    out->length(static_cast<CORBA::ULong>(groups.size()));
    for (CORBA::ULong i = 0; i < out->length(); ++i) {
        out[i] = CORBA::string_dup(groups[i].GetText());
    }
    groupNames = out._retn();
}

void CSnmpQueryServant::GetUserVacmGroup(const char* strMacAddress, const char* strUserName,
                                         CORBA::String_out strGroupName)
{
    VxCore::CString group;
    CheckServantResult(Manager().GetUserVacmGroup(Text(strMacAddress), CText(strUserName), group));
    // The out string must be a CORBA allocation because the receiving side frees it, while group's
    // own buffer ends with this method.
    strGroupName = CORBA::string_dup(group.GetText());
}

void CSnmpQueryServant::SetUserVacmGroup(const char* strMacAddress, const char* strUserName,
                                         const char* strGroupName)
{
    CheckServantResult(Manager().SetUserVacmGroup(Text(strMacAddress), CText(strUserName), CText(strGroupName)));
}

void CSnmpQueryServant::CloneSnmpUsmUser(const char* strMacAddress, const char* strNewUserName,
                                         const char* strCloneFromUserName)
{
    // The new user comes first and the one to copy from second. Both are plain strings, so
    // swapping them would still compile.
    CheckServantResult(
        Manager().CloneSnmpUsmUser(Text(strMacAddress), CText(strNewUserName), CText(strCloneFromUserName)));
}

void CSnmpQueryServant::DeleteSnmpUsmUser(const char* strMacAddress, const char* strUserName)
{
    CheckServantResult(Manager().DeleteSnmpUsmUser(Text(strMacAddress), CText(strUserName)));
}

void CSnmpQueryServant::ChangeSnmpUsmAuthPassword(const char* strMacAddress, const char* strUserName,
                                                  const char* strOldPassword, const char* strNewPassword)
{
    // The order is user, old password, new password, all of one type, so the compiler would not
    // notice a swap. A result numbered 15070 reaches the client as a WardenException whose text
    // starts with "SNMPv3 error, ", because CheckServantResult does not use Snmpv3Exception.
    CheckServantResult(Manager().ChangeSnmpUsmAuthPassword(Text(strMacAddress), CText(strUserName),
                                                           CText(strOldPassword), CText(strNewPassword)));
}

void CSnmpQueryServant::ChangeSnmpUsmPrivPassword(const char* strMacAddress, const char* strUserName,
                                                  const char* strOldPassword, const char* strNewPassword)
{
    // Same argument order as for the authentication password; number 15071 is likewise reported
    // with the SNMPv3 prefix.
    CheckServantResult(Manager().ChangeSnmpUsmPrivPassword(Text(strMacAddress), CText(strUserName),
                                                           CText(strOldPassword), CText(strNewPassword)));
}

void CSnmpQueryServant::SetNoAuthProtocol(const char* strMacAddress, const char* strUserName)
{
    CheckServantResult(Manager().SetNoAuthProtocol(Text(strMacAddress), CText(strUserName)));
}

void CSnmpQueryServant::SetNoPrivProtocol(const char* strMacAddress, const char* strUserName)
{
    CheckServantResult(Manager().SetNoPrivProtocol(Text(strMacAddress), CText(strUserName)));
}

// This interface has no operation that turns the version back on, and the same holds for
// DisableSnmpv2.
void CSnmpQueryServant::DisableSnmpv1(const char* strMacAddress)
{
    CheckServantResult(Manager().DisableSnmpv1(Text(strMacAddress)));
}

void CSnmpQueryServant::DisableSnmpv2(const char* strMacAddress)
{
    CheckServantResult(Manager().DisableSnmpv2(Text(strMacAddress)));
}
