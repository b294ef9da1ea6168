#pragma once

#include <string>
#include <vector>

#include "VxCore.h"
#include "server/runtime/Result.h"

// Where a unit action that asks for it saves the unit's configuration: the
// configuration processor's save requests and the warnings of its last
// script conversion.
class IUnitConfigSaver {
public:
    virtual ~IUnitConfigSaver() = default;
    virtual CResult SaveUnitConfig(const std::string& macAddress, bool withSnmpSpecific) = 0;
    virtual CResult SaveUnitTgxScript(const std::string& macAddress) = 0;
    virtual std::vector<std::string> GetScriptWarnings() = 0;
};

// The SnmpAbstraction module: settings groups, row counts, conditions and
// actions of registered units through the abstraction engine, and the
// descriptions of a unit type's abstractions. Holds no state between calls.
class CSnmpAbstractionServant : public POA_VxCore::SnmpAbstraction {
public:
    // saver: null when the server has no configuration processor; the
    // save actions then fail with the processor's failure texts instead of
    // claiming a file that was never written.
    explicit CSnmpAbstractionServant(IUnitConfigSaver* saver = nullptr);
    ~CSnmpAbstractionServant() override;

    CSnmpAbstractionServant(const CSnmpAbstractionServant&) = delete;
    CSnmpAbstractionServant& operator=(const CSnmpAbstractionServant&) = delete;

    void GetSnmpAbstractionInfoItems(CORBA::Long lUnitId,
                                     VxCore::SeqSnmpAbstractionDescription_out descriptions) override;
    void GetSnmpAbstractionStruct(const char* strMacAddress, CORBA::Any& value, CORBA::Long lIndex) override;
    void SetSnmpAbstractionStruct(const char* strMacAddress, const CORBA::Any& value, CORBA::Long lIndex) override;
    void GetSnmpAbstractionItemCount(const char* strMacAddress, const char* strKey, CORBA::Long& lCount) override;
    void GetSnmpAbstractionFunction(const char* strMacAddress, const char* strKey, CORBA::Any_OUT_arg value) override;
    void SetSnmpAbstractionFunction(const char* strMacAddress, const char* strKey, const CORBA::Any& value) override;
    void SetSnmpAbstractionFunctionWithReturnWarning(const char* strMacAddress, const char* strKey,
                                                     const CORBA::Any& value, VxCore::SeqString_out warnings) override;
    void GetSnmpAbstractionCondition(const char* strMacAddress, const char* strKey, CORBA::Boolean& bResult) override;
    void ClearOidsCache() override;
    void ClearItemUnitOidsCache(CORBA::Long lUnitId) override;

    // Runs the action on the unit and, when it succeeded, the save step the
    // action names; the more severe of the two results.
    virtual CResult RunAction(const std::string& macAddress, const std::string& actionName, const CORBA::Any& value);
    // "SaveConfig", "SaveConfigWithSnmpSpecific" and "SaveTgxScript" (exact
    // case) save the unit's configuration; any other name is a success.
    virtual CResult SaveConfigurationAfterAction(const std::string& macAddress, const std::string& actionName);

private:
    IUnitConfigSaver* m_saver;
};
