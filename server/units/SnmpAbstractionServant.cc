/*
 * Serves the abstraction operations by turning CORBA arguments into strings, calling the
 * abstraction engine and passing its result to CheckServantResult, which throws on failure. Out
 * values are built or assigned after that check, so they describe a completed call. Both action
 * setters share RunAction, which runs the action and then saves the configuration if the action's
 * name asks for it. Descriptions and the cache clearing go to the CAbstractionModel singleton
 * instead and do nothing, or give an empty list, while there is none.
 */
#include "server/units/SnmpAbstractionServant.h"

#include "server/snmp/abstraction/AbstractionEngine.h"
#include "server/snmp/abstraction/AbstractionIndex.h"
#include "server/snmp/abstraction/AbstractionModel.h"
#include "server/units/ServantResult.h"

namespace {

// Compared with GetNumber, so it is the bare message number without severity.
constexpr uint32_t kNoSuchVariable = 15075;    // the agent does not know an OID
constexpr uint32_t kSaveConfigFailed = 15114;
constexpr uint32_t kTgxScriptFailed = 15108;

}  // namespace

CSnmpAbstractionServant::CSnmpAbstractionServant(IUnitConfigSaver* saver) : m_saver(saver) {}

CSnmpAbstractionServant::~CSnmpAbstractionServant() = default;

void CSnmpAbstractionServant::GetSnmpAbstractionInfoItems(CORBA::Long lUnitId,
                                                          VxCore::SeqSnmpAbstractionDescription_out descriptions)
{
    CAbstractionDescriptionVector found;
    // Without a model the list stays empty and the client gets a sequence of length 0, not an
    // exception.
    if (const CAbstractionModel* model = CAbstractionModel::GetInstance()) {
        model->GetAbstractionDescriptions(lUnitId, found);
    }
    // The _var owns the sequence until _retn, so an exception while filling it leaks nothing.
    VxCore::SeqSnmpAbstractionDescription_var out =
        new VxCore::SeqSnmpAbstractionDescription(static_cast<CORBA::ULong>(found.size()));
    // The constructor argument just reserves room; the length starts at 0 and has to be set before
    // any element is indexed.
    out->length(static_cast<CORBA::ULong>(found.size()));
    for (CORBA::ULong d = 0; d < out->length(); ++d) {
        const CAbstractionDescription& from = found[d];
        VxCore::SnmpAbstractionDescription& to = out[d];
        // string_dup gives the member a CORBA string that it owns and frees; the strings in found
        // go away when the method returns.
        to.strName = CORBA::string_dup(from.name.c_str());
        to.strDisplayName = CORBA::string_dup(from.displayName.c_str());
        to.lType = from.kind;
        to.items.length(static_cast<CORBA::ULong>(from.items.size()));
        for (CORBA::ULong i = 0; i < to.items.length(); ++i) {
            const CAbstractionItemDescription& item = from.items[i];
            VxCore::SnmpAbstractionDescriptionItem& member = to.items[i];
            member.strName = CORBA::string_dup(item.name.c_str());
            member.strDisplayName = CORBA::string_dup(item.displayName.c_str());
            member.strDefaultValue = CORBA::string_dup(item.member.hasDefault ? item.member.defaultValue.c_str() : "");
            // The sign of the stored type carries the access and its size the type. A stored -4
            // goes out as lType 4 with bReadOnly false, a stored 4 as lType 4 with bReadOnly true.
            member.lType = item.member.type < 0 ? -item.member.type : item.member.type;
            member.bReadOnly = item.member.type > 0;
            member.enumeration.length(static_cast<CORBA::ULong>(item.member.enumeration.size()));
            for (CORBA::ULong e = 0; e < member.enumeration.length(); ++e) {
                member.enumeration[e].lId = item.member.enumeration[e].id;
                member.enumeration[e].strDisplayValue = CORBA::string_dup(item.member.enumeration[e].label.c_str());
            }
        }
    }
    descriptions = out._retn();
}

void CSnmpAbstractionServant::GetSnmpAbstractionStruct(const char* strMacAddress, CORBA::Any& value,
                                                       CORBA::Long lIndex)
{
    // The engine fills a copy, so a failure leaves what the client sent.
    CheckServantResult(GetAbstractionStruct(Text(strMacAddress), value, false, lIndex));
}

void CSnmpAbstractionServant::SetSnmpAbstractionStruct(const char* strMacAddress, const CORBA::Any& value,
                                                       CORBA::Long lIndex)
{
    CheckServantResult(SetAbstractionStruct(Text(strMacAddress), value, false, lIndex));
}

void CSnmpAbstractionServant::GetSnmpAbstractionItemCount(const char* strMacAddress, const char* strKey,
                                                          CORBA::Long& lCount)
{
    const std::string mac = Text(strMacAddress);
    CAbstractionItemEntry* entry = nullptr;
    const CResult found = FindUnitAbstraction(mac, Text(strKey), kAbstractionSettings, true, entry);
    // Tested before CheckServantResult, which would throw for this number as for any other
    // failure. The mask cuts the constant down to the number part that GetNumber returns.
    if (found.GetNumber() == (AbstractionResult::kIsNotTable & CResult::kNumberMask)) {
        // A plain structure counts as one row.
        lCount = 1;
        return;
    }
    CheckServantResult(found);
    // Counted into a local, so lCount is written only after the count succeeded.
    int32_t rows = 0;
    CheckServantResult(GetAbstractionItemCount(*entry, VxCore::CString(mac.c_str()), rows));
    lCount = rows;
}

void CSnmpAbstractionServant::GetSnmpAbstractionFunction(const char* strMacAddress, const char* strKey,
                                                         CORBA::Any_OUT_arg)
{
    // A name that is no action of the unit gets the interface's own answer;
    // reading an action back is not offered.
    CAbstractionItemEntry* entry = nullptr;
    CheckServantResult(FindUnitAbstraction(Text(strMacAddress), Text(strKey), kAbstractionAction, false, entry));
    throw CORBA::NO_IMPLEMENT(0, CORBA::COMPLETED_NO);
}

void CSnmpAbstractionServant::SetSnmpAbstractionFunction(const char* strMacAddress, const char* strKey,
                                                         const CORBA::Any& value)
{
    CheckServantResult(RunAction(Text(strMacAddress), Text(strKey), value));
}

void CSnmpAbstractionServant::SetSnmpAbstractionFunctionWithReturnWarning(const char* strMacAddress,
                                                                          const char* strKey,
                                                                          const CORBA::Any& value,
                                                                          VxCore::SeqString_out warnings)
{
    // The action has to run first: a script conversion it triggers is the one whose warnings are
    // read below. If the action or its save fails, this line throws and no warnings are returned.
    CheckServantResult(RunAction(Text(strMacAddress), Text(strKey), value));
    std::vector<std::string> texts;
    // Without a saver the texts stay empty, and the client still receives a valid sequence of
    // length 0.
    if (m_saver != nullptr) {
        texts = m_saver->GetScriptWarnings();
    }
    VxCore::SeqString_var out = new VxCore::SeqString(static_cast<CORBA::ULong>(texts.size()));
    out->length(static_cast<CORBA::ULong>(texts.size()));
    for (CORBA::ULong i = 0; i < out->length(); ++i) {
        out[i] = CORBA::string_dup(texts[i].c_str());
    }
    warnings = out._retn();
}

void CSnmpAbstractionServant::GetSnmpAbstractionCondition(const char* strMacAddress, const char* strKey,
                                                          CORBA::Boolean& bResult)
{
    bool isTrue = false;
    const CResult result =
        EvaluateAbstractionCondition(Text(strMacAddress), Text(strKey), false, -1, nullptr, 0, isTrue);
    if (result.GetNumber() == kNoSuchVariable) {
        // A unit that does not know the condition's object does not meet it.
        bResult = false;
        return;
    }
    // Other failures, such as a time-out, still throw, so a unit that could not be asked is not
    // reported as one that fails the condition.
    CheckServantResult(result);
    bResult = isTrue;
}

void CSnmpAbstractionServant::ClearOidsCache()
{
    if (CAbstractionModel* model = CAbstractionModel::GetInstance()) {
        model->ClearOidsCache();
    }
}

void CSnmpAbstractionServant::ClearItemUnitOidsCache(CORBA::Long lUnitId)
{
    if (CAbstractionModel* model = CAbstractionModel::GetInstance()) {
        model->ClearItemUnitOidsCache(lUnitId);
    }
}

CResult CSnmpAbstractionServant::RunAction(const std::string& macAddress, const std::string& actionName,
                                           const CORBA::Any& value)
{
    // A failed action returns here, before the save step, so its failure does not lead to a saved
    // configuration.
    const CResult action = RunAbstractionFunction(macAddress, actionName, value, false);
    if (action.IsFailure()) {
        return action;
    }
    // The unit has already carried out the action at this point. A failing save therefore makes
    // the whole call fail without undoing the action.
    return CResult::Combine(action, SaveConfigurationAfterAction(macAddress, actionName));
}

CResult CSnmpAbstractionServant::SaveConfigurationAfterAction(const std::string& macAddress,
                                                              const std::string& actionName)
{
    // Both names lead to the same save and differ in the flag: "SaveConfig" passes false,
    // "SaveConfigWithSnmpSpecific" passes true. The comparison is exact, so "saveconfig" falls
    // through to the success at the end.
    if (actionName == "SaveConfig" || actionName == "SaveConfigWithSnmpSpecific") {
        if (m_saver == nullptr) {
            return CResult::Error(kSaveConfigFailed);
        }
        return m_saver->SaveUnitConfig(macAddress, actionName == "SaveConfigWithSnmpSpecific");
    }
    if (actionName == "SaveTgxScript") {
        // Fails under its own number, so the client can tell a missing script save from a missing
        // configuration save by the text.
        if (m_saver == nullptr) {
            return CResult::Error(kTgxScriptFailed);
        }
        return m_saver->SaveUnitTgxScript(macAddress);
    }
    // Success for an action that needs no save, which lets RunAction combine the results without a
    // special case.
    return CResult(0);
}
