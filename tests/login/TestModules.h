#pragma once

#include <string>
#include <vector>

#include "VxCore.h"

// Stand-in module servants for the login tests: each answers to its
// interface's repository ids; SnmpAbstraction serves ClearOidsCache and
// every other operation raises NO_IMPLEMENT.
class CTestModule : public PortableServer::DynamicImplementation {
public:
    CTestModule(CORBA::ORB_ptr orb, std::vector<std::string> repositoryIds);

    CORBA::RepositoryId _primary_interface(const PortableServer::ObjectId&, PortableServer::POA_ptr) override;
    CORBA::Boolean _is_a(const char* repositoryId) override;
    void invoke(CORBA::ServerRequest_ptr request) override;

private:
    CORBA::ORB_var m_orb;
    std::vector<std::string> m_ids;   // most derived first
};

// The four modules in the server's order: unit collection, MibManager,
// SnmpAbstraction, SnmpQuery. The caller owns one count of each.
std::vector<PortableServer::Servant> MakeTestModules(CORBA::ORB_ptr orb);
