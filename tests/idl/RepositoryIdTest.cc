/*
 * Compares the repository ids and filter enum values the program is built with against literals
 * spelled out by hand, so an IDL edit that changes what peers see on the wire fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "VxCore.h"

namespace {

// Clients pick modules out of the login's module list by these ids, and
// the exceptions travel under them: each must be exactly IDL:VxCore/<Name>:1.0.
TEST(RepositoryId, InterfacesAndExceptionsCarryTheModuleForm)
{
    struct Id {
        const char* name;
        const char* repositoryId;
    };
    const Id ids[] = {
        {"WardenModule", VxCore::WardenModule::_PD_repoId},
        {"Fleetwarden", VxCore::Fleetwarden::_PD_repoId},
        {"SecurityChallenge", VxCore::SecurityChallenge::_PD_repoId},
        {"UnitCollection", VxCore::UnitCollection::_PD_repoId},
        {"UnitCollectionEx", VxCore::UnitCollectionEx::_PD_repoId},
        {"SnmpAbstraction", VxCore::SnmpAbstraction::_PD_repoId},
        {"SnmpQuery", VxCore::SnmpQuery::_PD_repoId},
        {"MibManager", VxCore::MibManager::_PD_repoId},
        {"WardenException", VxCore::WardenException::_PD_repoId},
        {"SnmpTimeOutException", VxCore::SnmpTimeOutException::_PD_repoId},
        {"Snmpv3Exception", VxCore::Snmpv3Exception::_PD_repoId},
        {"SecurityChallengeException", VxCore::SecurityChallengeException::_PD_repoId},
    };
    for (const Id& id : ids) {
        // Rebuilds the id from the plain name: "MibManager" must give IDL:VxCore/MibManager:1.0.
        // The std::string on the right makes this a comparison of text, not of two pointers.
        EXPECT_EQ(id.repositoryId, std::string("IDL:VxCore/") + id.name + ":1.0");
    }
}

TEST(RepositoryId, FilterKindsKeepTheirWireValues)
{
    // CORBA sends an enum as its member's ordinal, so reordering these members would change their
    // meaning for peers built earlier.
    EXPECT_EQ(static_cast<int>(VxCore::FilterLogical), 0);
    EXPECT_EQ(static_cast<int>(VxCore::FilterVirtualGroup), 1);
    EXPECT_EQ(static_cast<int>(VxCore::FilterStaticGroup), 2);
}

}  // namespace
