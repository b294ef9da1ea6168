/*
 * Implements the module servants through CORBA's dynamic skeleton interface: type questions are
 * answered from a list of repository ids, and operations arrive by name in invoke.
 */
#include "tests/login/TestModules.h"

#include <cstring>

namespace {

constexpr const char* kWardenModuleId = "IDL:VxCore/WardenModule:1.0";
constexpr const char* kSnmpAbstractionId = "IDL:VxCore/SnmpAbstraction:1.0";

}  // namespace

CTestModule::CTestModule(CORBA::ORB_ptr orb, std::vector<std::string> repositoryIds)
    : m_orb(CORBA::ORB::_duplicate(orb)), m_ids(std::move(repositoryIds))
{
    // Goes last so that front() stays the most derived id, which _primary_interface reports and
    // invoke compares. The list passed in must not be empty, or this general id would take that
    // place.
    m_ids.push_back(kWardenModuleId);
}

CORBA::RepositoryId CTestModule::_primary_interface(const PortableServer::ObjectId&, PortableServer::POA_ptr)
{
    return CORBA::string_dup(m_ids.front().c_str());
}

CORBA::Boolean CTestModule::_is_a(const char* repositoryId)
{
    for (const auto& id : m_ids) {
        if (id == repositoryId) {
            return true;
        }
    }
    return std::strcmp(repositoryId, "IDL:omg.org/CORBA/Object:1.0") == 0;
}

void CTestModule::invoke(CORBA::ServerRequest_ptr request)
{
    if (m_ids.front() == kSnmpAbstractionId && std::strcmp(request->operation(), "ClearOidsCache") == 0) {
        // A dynamic servant must call arguments() even for an operation without parameters, hence
        // the empty list, which the ORB then owns. With no result set, the reply is void.
        CORBA::NVList_ptr args;
        m_orb->create_list(0, args);
        request->arguments(args);
        return;
    }
    throw CORBA::NO_IMPLEMENT();
}

std::vector<PortableServer::Servant> MakeTestModules(CORBA::ORB_ptr orb)
{
    return {
        new CTestModule(orb, {"IDL:VxCore/UnitCollectionEx:1.0", "IDL:VxCore/UnitCollection:1.0"}),
        new CTestModule(orb, {"IDL:VxCore/MibManager:1.0"}),
        new CTestModule(orb, {kSnmpAbstractionId}),
        new CTestModule(orb, {"IDL:VxCore/SnmpQuery:1.0"}),
    };
}
