/*
 * Turns a trap-mode item's name into an OID and enumeration for a unit type, reads such an item
 * out of a trap, and sends new values to the unit. The write methods resolve first and send
 * nothing if an item or label is missing. WriteTrapMode and WriteNotNeedConfigAndCommit then send
 * on the caller's thread once the unit's queued writes are done, while PostCommit leaves the
 * sending to the queue's thread.
 */
#include "server/config/traps/TrapUnitItems.h"

#include "server/config/traps/TrapDecoding.h"
#include "server/config/traps/TrapIdentifier.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/snmp/abstraction/AbstractionModel.h"

CTrapUnitItems::CTrapUnitItems(const CTrapServices& services, CTrapIdentifier& identifier)
    : m_services(services), m_identifier(identifier)
{
}

// On success the variable has the OID and type but an empty value, which the caller fills before a
// write. Labels are appended to the enumeration without clearing it, so pass an empty one.
CResult CTrapUnitItems::Resolve(int32_t unitTypeId, const std::string& itemName, CSnmpVariable& variable,
                                CEnumValueList& enumeration) const
{
    CAbstractionItemEntry* item = m_services.model ? m_services.model->FindItem(unitTypeId, itemName) : nullptr;
    if (item == nullptr)
        return CResult(kUnsupportedType);
    const CAbstractionGroup* group = item->GetGroup();
    // The item must come down to one OID with one non-empty enumeration; with two OIDs it would be
    // open which one to read or write.
    if (group == nullptr || group->m_oids.size() != 1 || group->m_enumerations.size() != 1 ||
        group->m_enumerations[0].empty())
        return CResult(kOidNotInDatabase);
    const CSnmpAbstractionOidRecord& row = group->m_oids[0];
    // The row's TYPE is signed (its sign tells whether the engine writes it);
    // the SNMP type is its magnitude.
    const int32_t type = row.m_TYPE < 0 ? -row.m_TYPE : row.m_TYPE;
    variable = CSnmpVariable(row.m_OID.c_str(), type, "");
    for (const CSnmpAbstractionEnumerationRecord& e : group->m_enumerations[0])
        enumeration.emplace_back(e.m_ENUM_STRING, e.m_ENUM_VALUE);
    return CResult();
}

CResult CTrapUnitItems::FindTrapValue(const CSnmpVariableList& variables, const CSnmpVariable& item, int32_t& value)
{
    for (const CSnmpVariable& v : variables) {
        if (v.OidRef() == item.OidRef()) {
            value = fw::traps::LeadingDecimal(v.ValueRef().str());
            return CResult();
        }
    }
    return CResult(kOidNotInTrap);
}

int32_t CTrapUnitItems::FindEnumValue(const CEnumValueList& enumeration, const std::string& label)
{
    for (const auto& pair : enumeration) {
        if (pair.first == label)
            return pair.second;
    }
    // -1 means the label was not found, so a label stored with the value -1 counts as missing too.
    return -1;
}

bool CTrapUnitItems::IsEnumValue(const CEnumValueList& enumeration, const std::string& label, int32_t value)
{
    const int32_t labelled = FindEnumValue(enumeration, label);
    return labelled != -1 && value == labelled;
}

bool CTrapUnitItems::WriteItems(const CUnitEntry& entry, const CSnmpVariableList& variables)
{
    // Without this wait a Commit posted earlier could reach the unit after a Record written here
    // and undo it.
    m_writes.Await(entry.macAddress);
    return SendItems(entry, variables);
}

// Does not wait for the unit's other writes, because PostCommit's job calls it on the queue's
// thread: the job itself is still counted as pending there, so waiting would block the queue on
// itself.
bool CTrapUnitItems::SendItems(const CUnitEntry& entry, const CSnmpVariableList& variables)
{
    if (m_services.requests == nullptr)
        return false;
    // The server's own dialogue is no operator change: the state is not
    // marked as reviewed.
    CSnmpPreferences prefs;
    // Proven at its address a moment ago: the write goes there without
    // asking the unit for its MAC once more.
    if (m_identifier.ProvenPreferences(entry, prefs))
        return m_services.requests
            ->SetSnmp(variables, 0, entry.ipAddress, true, entry.unitTypeId, false, &prefs, kSnmpPrefGivenWhole)
            .IsSuccess();
    return m_services.requests->SetSnmp(variables, 0, entry.macAddress, false, entry.unitTypeId, false).IsSuccess();
}

bool CTrapUnitItems::WriteTrapMode(const CUnitEntry& entry, EMode mode)
{
    CSnmpVariable variable;
    return ResolveTrapMode(entry, mode, variable) && WriteItems(entry, {variable});
}

bool CTrapUnitItems::ResolveTrapMode(const CUnitEntry& entry, EMode mode, CSnmpVariable& variable) const
{
    CEnumValueList enumeration;
    if (Resolve(entry.unitTypeId, kTrapMode, variable, enumeration).IsFailure())
        return false;
    const int32_t value = FindEnumValue(enumeration, mode == kRecord ? "Record" : "Commit");
    if (value == -1)
        return false;
    variable.SetValue(std::to_string(value).c_str());
    return true;
}

bool CTrapUnitItems::WriteNotNeedConfigAndCommit(const CUnitEntry& entry)
{
    CSnmpVariable mode;
    CSnmpVariable request;
    CEnumValueList modeValues;
    CEnumValueList requestValues;
    if (Resolve(entry.unitTypeId, kTrapMode, mode, modeValues).IsFailure() ||
        Resolve(entry.unitTypeId, kTrapRequest, request, requestValues).IsFailure())
        return false;
    const int32_t commit = FindEnumValue(modeValues, "Commit");
    const int32_t notNeedConfig = FindEnumValue(requestValues, "NotNeedConfig");
    if (commit == -1 || notNeedConfig == -1)
        return false;
    request.SetValue(std::to_string(notNeedConfig).c_str());
    mode.SetValue(std::to_string(commit).c_str());
    // Both labels were found before this single call, so a missing one cannot leave the unit with
    // only half of the pair.
    return WriteItems(entry, {request, mode});
}

void CTrapUnitItems::PostCommit(const CUnitEntry& entry)
{
    CSnmpVariable commit;
    if (!ResolveTrapMode(entry, kCommit, commit))
        return;
    // The job may run after the caller's entry is gone, so it carries its own copy.
    const CUnitEntry target = entry;
    m_writes.Post(entry.macAddress, entry.ipAddress, commit.ValueRef().str(), [this, target, commit] {
        if (!SendItems(target, {commit}))
            m_identifier.ForgetProven(target.ipAddress, target.macAddress);
    });
}
