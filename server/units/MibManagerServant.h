#pragma once

#include "VxCore.h"

class CMibModuleManager;
class CMibTreeManager;

// The MibManager module: the MIB modules of a unit type's MIB version with
// their files' times, the node tree of one module, and the unit types that
// share a MIB version. Failures become WardenException with the message.
class CMibManagerServant : public POA_VxCore::MibManager {
public:
    // Serves through the process's MIB tree manager and the module manager
    // the start-up sequence made.
    CMibManagerServant();
    // Serves through the given managers (tests); neither is owned.
    CMibManagerServant(CMibTreeManager* treeManager, CMibModuleManager* moduleManager);
    ~CMibManagerServant() override;

    CMibManagerServant(const CMibManagerServant&) = delete;
    CMibManagerServant& operator=(const CMibManagerServant&) = delete;

    void GetMibModulesInfo(CORBA::Long lUnitTypeId, VxCore::SeqMibModuleInfo_out modules,
                           CORBA::Long& lMibVersionId) override;
    void GetMibModuleTree(const VxCore::MibModuleInfo& module, VxCore::SeqMibNodeInfo_out nodes,
                          CORBA::Boolean& bLoaded, VxCore::SeqString_out messages) override;
    void GetUnitId(CORBA::Long lMibVersionId, VxCore::SeqLong_out unitTypeIds) override;

private:
    CMibModuleManager& ModuleManager() const;

    CMibTreeManager* m_treeManager;
    CMibModuleManager* m_moduleManager;
};

// A decimal text of a range bound or enumeration value as a 32-bit value:
// leading blanks and a sign accepted, conversion stops at the first
// non-digit, no digits give 0, and a value beyond 32 bits keeps its low 32
// bits (4294967295 becomes -1).
CORBA::Long MibNumber(const char* text);
