/*
 * Carries out SNMPv3 user, group and access changes on one unit by combining the table, USM, VACM
 * and simple requests. Each operation makes fresh request objects and passes them through Apply,
 * which gives them the unit's preferences and the shared session, if there is one. Operations that
 * alter the own user's keys or protocols first check the name against the preferences and
 * afterwards pass through Retire, because the shared session still works with the former
 * credentials. Operations with several steps stop at the first failure and return it, except that
 * a clone without a readable source group is removed again.
 */
#include "server/snmp/SnmpV3Administration.h"

#include <cstring>

#include "server/snmp/SnmpTableRequest.h"

using namespace SnmpAdminOids;

namespace {
constexpr uint32_t kCodeOwnUser = 15072;
constexpr uint32_t kCodeBadUser = 15092;
constexpr uint32_t kCodeBadOldPassword = 15093;
// Must equal the number of columns GetSnmpUsmTable asks for, as the position within a row is
// worked out from it.
constexpr size_t kUsmColumns = 5;

// Compares lengths first so that memcmp stays inside both texts. The match is exact, including
// case and any zero bytes.
bool SameBytes(const VxCore::CString& a, const VxCore::CString& b)
{
    return a.GetLength() == b.GetLength() &&
           std::memcmp(a.GetText(), b.GetText(), static_cast<size_t>(a.GetLength())) == 0;
}
} // namespace

// The preferences are kept as a copy, but the shared session is only borrowed: it must outlive
// this object and is not deleted here.
CSnmpV3Administration::CSnmpV3Administration(const VxCore::CString& address,
                                             const CSnmpPreferences& prefs, SnmpSession* shared)
    : m_address(address), m_prefs(prefs), m_shared(shared)
{
}

// Has to run on every request before its first exchange, as a new request knows neither the
// address nor the user.
void CSnmpV3Administration::Apply(SnmpSession& request) const
{
    CSnmpPreferenceRules::ApplyPreferences(false, m_address.GetText(), m_prefs, request);
    request.UseSession(m_shared);
}

CResult CSnmpV3Administration::Retire(const CResult& result) const
{
    // Only a successful change makes the session stale. After a failure the old credentials are
    // taken to be still in force, so the session stays usable.
    if (m_shared != nullptr && result.IsSuccess())
        m_shared->MarkFailed();
    return result;
}

bool CSnmpV3Administration::IsOwnUser(const VxCore::CString& user) const
{
    return SameBytes(user, m_prefs.securityName);
}

CResult CSnmpV3Administration::GetSnmpUsmTable(CSnmpVariableList& cells, int32_t& rows,
                                               int32_t& columns)
{
    SnmpTableRequest request;
    Apply(request);
    // The order is part of the result: the loop below finds the protocols at positions 1 and 3 of
    // each row.
    request.SetColumns(CSnmpVariableList{
        CSnmpVariable(kUsmUserSecurityName, 0), CSnmpVariable(kUsmUserAuthProtocol, 0),
        CSnmpVariable(kUsmUserAuthKeyChange, 0), CSnmpVariable(kUsmUserPrivProtocol, 0),
        CSnmpVariable(kUsmUserPrivKeyChange, 0)});
    CResult result = request.ReadTable();
    if (result.IsFailure())
        return result;
    request.GetCells(cells);
    // The cells lie row after row, so i % 5 is the column. Cell 6 is column 1 of the second row,
    // an authentication protocol, and cell 8 is its privacy protocol.
    for (size_t i = 0; i < cells.size(); ++i) {
        const std::string& value = cells[i].ValueRef().str();
        if (i % kUsmColumns == 1) {
            // Known protocols become short codes, with "0" for none. A protocol outside these
            // lists keeps its OID text, so callers must expect both forms.
            if (value == kUsmNoAuthProtocol)
                cells[i].SetValue("0");
            else if (value == kUsmHMACMD5AuthProtocol)
                cells[i].SetValue("1");
            else if (value == kUsmHMACSHAAuthProtocol)
                cells[i].SetValue("2");
        } else if (i % kUsmColumns == 3) {
            if (value == kUsmNoPrivProtocol)
                cells[i].SetValue("0");
            else if (value == kUsmDESPrivProtocol)
                cells[i].SetValue("1");
        }
    }
    rows = request.GetRowCount();
    columns = request.GetColumnCount();
    return result;
}

// Adds each group name once, in the order found. Names already in groups are kept and count as
// known, so a list passed in twice gains no duplicates.
CResult CSnmpV3Administration::GetVacmGroupList(std::vector<VxCore::CString>& groups)
{
    SnmpTableRequest request;
    Apply(request);
    request.SetColumns(CSnmpVariableList{CSnmpVariable(kVacmGroupName, 0)});
    CResult result = request.ReadTableIfPresent(kVacmSecurityToGroupTable);
    if (result.IsFailure())
        return result;
    CSnmpVariableList cells;
    request.GetCells(cells);
    for (const CSnmpVariable& cell : cells) {
        // The placeholder of an unreadable cell is not a group name and must not be listed.
        if (cell.GetType() == kSnmpTypeUnreadable)
            continue;
        bool known = false;
        for (const VxCore::CString& group : groups)
            known = known || SameBytes(group, cell.ValueRef());
        if (!known)
            groups.push_back(cell.GetValue());
    }
    return result;
}

CResult CSnmpV3Administration::GetUserVacmGroup(const VxCore::CString& user, VxCore::CString& group)
{
    SnmpVacmRequest request;
    Apply(request);
    return request.GetUserGroup(user, group);
}

CResult CSnmpV3Administration::SetUserVacmGroup(const VxCore::CString& user,
                                                const VxCore::CString& group)
{
    SnmpVacmRequest request;
    Apply(request);
    return request.SetUserGroup(user, group);
}

// A user can only act through a group, so cloning takes three steps: copy the USM row, look up the
// source user's group, then enter the new user in that group.
CResult CSnmpV3Administration::CloneSnmpUsmUser(const VxCore::CString& newUser,
                                                const VxCore::CString& sourceUser)
{
    SnmpUsmRequest usm;
    Apply(usm);
    CResult result = usm.CloneUser(newUser, sourceUser);
    if (result.IsFailure())
        return result;
    SnmpVacmRequest vacm;
    Apply(vacm);
    VxCore::CString group;
    CResult groupRead = vacm.GetUserGroup(sourceUser, group);
    if (groupRead.IsSuccess())
        return vacm.CreateGroupMember(kSecurityModelUsm, newUser, group);
    // Without a group the clone would be a user nobody can use: take it back.
    CResult removal = usm.DeleteUser(newUser);
    // When the clean-up worked, the caller gets the reason the group could not be read. When it
    // did not, the removal error is returned instead, since the clone may still be on the unit.
    return removal.IsSuccess() ? groupRead : removal;
}

CResult CSnmpV3Administration::DeleteSnmpUsmUser(const VxCore::CString& user)
{
    // The own user carries these very requests. Deleting it would shut this program out of the
    // unit, and the group row could no longer be removed.
    if (IsOwnUser(user))
        return CResult::Error(kCodeOwnUser);
    SnmpUsmRequest usm;
    Apply(usm);
    CResult result = usm.DeleteUser(user);
    if (result.IsFailure())
        return result;
    SnmpVacmRequest vacm;
    Apply(vacm);
    return vacm.DeleteGroupMember(kSecurityModelUsm, user);
}

// Both checks are made against the stored preferences before anything is sent. A wrong old
// password would otherwise produce a change value that leads the unit to a key nobody knows.
CResult CSnmpV3Administration::ChangeSnmpUsmAuthPassword(const VxCore::CString& user,
                                                         const VxCore::CString& oldPass,
                                                         const VxCore::CString& newPass)
{
    if (!IsOwnUser(user))
        return CResult::Error(kCodeBadUser);
    if (!SameBytes(oldPass, m_prefs.authPassword))
        return CResult::Error(kCodeBadOldPassword);
    SnmpUsmRequest request;
    Apply(request);
    // The preferences held here keep the old password, so a further call on this object still
    // compares with that one.
    return Retire(request.ChangeAuthKey(user, oldPass, newPass));
}

CResult CSnmpV3Administration::ChangeSnmpUsmPrivPassword(const VxCore::CString& user,
                                                         const VxCore::CString& oldPass,
                                                         const VxCore::CString& newPass)
{
    if (!IsOwnUser(user))
        return CResult::Error(kCodeBadUser);
    if (!SameBytes(oldPass, m_prefs.privPassword))
        return CResult::Error(kCodeBadOldPassword);
    SnmpUsmRequest request;
    Apply(request);
    return Retire(request.ChangePrivKey(user, oldPass, newPass));
}

CResult CSnmpV3Administration::SetNoAuthProtocol(const VxCore::CString& user)
{
    // The row written is always the own user's: refuse any other name
    // rather than change a different user than the one asked for.
    if (!IsOwnUser(user))
        return CResult::Error(kCodeBadUser);
    SnmpUsmRequest request;
    Apply(request);
    return Retire(request.SetNoAuth(user));
}

CResult CSnmpV3Administration::SetNoPrivProtocol(const VxCore::CString& user)
{
    if (!IsOwnUser(user))
        return CResult::Error(kCodeBadUser);
    SnmpUsmRequest request;
    Apply(request);
    return Retire(request.SetNoPriv(user));
}

CResult CSnmpV3Administration::DisableSnmpv1()
{
    // The tail is the end of an access row's index: security model, then security level. Model 1
    // is SNMPv1 and level 1 is access without authentication or privacy.
    return DisableSnmpVersion(".1.1");
}

CResult CSnmpV3Administration::DisableSnmpv2()
{
    // Model 2 is SNMPv2c, again at level 1.
    return DisableSnmpVersion(".2.1");
}

// Reads the view name columns of the access table, picks the rows whose index ends in tail and
// rewrites those cells. Rows of other models, such as ".3.1", stay untouched.
CResult CSnmpV3Administration::DisableSnmpVersion(const char* tail)
{
    SnmpTableRequest table;
    Apply(table);
    table.SetColumns(CSnmpVariableList{CSnmpVariable(kVacmAccessReadViewName, 0),
                                       CSnmpVariable(kVacmAccessWriteViewName, 0)});
    CResult result = table.ReadTableIfPresent(kVacmAccessTable);
    if (result.IsFailure())
        return result;
    CSnmpVariableList cells;
    table.GetCells(cells);
    const size_t tailLength = std::strlen(tail);
    CSnmpVariableList writes;
    for (const CSnmpVariable& cell : cells) {
        const std::string& oidText = cell.OidRef().str();
        // With tail ".1.1" an OID ending in ".0.1.1" is taken and one ending in ".0.2.1" is passed
        // over. The size test comes first so that the subtraction cannot wrap around.
        if (cell.GetType() == kSnmpTypeUnreadable || oidText.size() <= tailLength ||
            oidText.compare(oidText.size() - tailLength, tailLength, tail) != 0)
            continue;
        // The type the unit reported is sent back with the write, so it fits the column.
        writes.emplace_back(oidText.c_str(), cell.GetType(), "");
    }
    // No matching row counts as success, and no empty SET is sent.
    if (writes.empty())
        return CResult();
    SnmpSimpleRequest request;
    Apply(request);
    return request.Set(writes);
}
