// What an administrator checks on a fresh installation, as a client would:
// logs in with the password on standard input, then runs each check named
// on the command line and prints one line per check.
//   product:N     GetProductInfo N answers
//   no-product:N  GetProductInfo N is refused
//   unit:TYPE     a simulated unit of the demo type TYPE is added with
//                 AddUnitInfo and its Syslog settings group is read
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "client/session/Fleetwarden.h"
#include "idl/OrbInit.h"
#include "tests/fixtures/snmp/DemoUnit.h"

namespace {

// Returns false in every case, so a check can report and end in a single return statement.
bool Fail(const std::string& check, const std::string& why) {
    std::fprintf(stderr, "fw_install_client: %s: %s\n", check.c_str(), why.c_str());
    return false;
}

// Asks for one product and judges the outcome by expected. With expected false a WardenException
// is the success and an answer the failure, so "no-product:5" passes when the server refuses
// product 5, and prints the reason it gave.
bool ProductCheck(VxCore::UnitCollectionEx_ptr units, const std::string& check, int32_t id, bool expected) {
    VxCore::ProductInfo_var product;
    try {
        units->GetProductInfo(id, product.out());
    } catch (const VxCore::WardenException& e) {
        if (!expected) {
            std::printf("%s: refused: %s\n", check.c_str(), e.strMessage.in());
            return true;
        }
        return Fail(check, e.strMessage.in());
    }
    if (!expected) return Fail(check, std::string("answered ") + product->strProductName.in());
    std::printf("%s: %s\n", check.c_str(), product->strProductName.in());
    return true;
}

bool UnitCheck(CFleetwarden& session, const std::string& check, const std::string& type) {
    // Any type other than "gen5" is added as unit type 1. The two MAC addresses differ, so a gen5
    // check and another one in the same run add separate units.
    const int32_t unitType = type == "gen5" ? 2 : 1;
    const std::string mac = type == "gen5" ? "02005EA1F005" : "02005EA1F001";
    // The simulated unit lives until this function returns, which covers the calls below in which
    // the server has to reach it.
    fwtest::SimulatedUnit unit(fwtest::DemoUnitConfig(type, mac));
    std::string error;
    if (!unit.Start(&error)) return Fail(check, "simulated unit: " + error);
    VxCore::UnitCollectionEx_var units = session.GetUnitCollectionEx();
    VxCore::SnmpAbstraction_var abstraction = session.GetSnmpAbstraction();
    try {
        VxCore::UnitInfo info{};
        info.lUnitId = unitType;
        info.strIpAddress = unit.Address().c_str();
        info.strFriendlyName = ("install check " + type).c_str();
        units->AddUnitInfo(mac.c_str(), info);
        // The unit type's preferences name port 161; the simulated unit
        // listens on a port of its own.
        VxCore::UnitSnmpPref pref{};
        pref.lRemotePort = unit.Port();
        pref.lSnmpVersion = 1;
        pref.lTimeout = 1000;
        pref.lRetries = 1;
        pref.strCommunityName = "private";
        pref.lMaxRepetitions = 10;
        pref.lAuthProtocol = -1;
        pref.lPrivProtocol = -1;
        pref.lSecurityLevel = -1;
        units->SetUnitSnmpPref(mac.c_str(), pref);
        CORBA::Any value;
        // The empty Syslog tells the server by its type which group is wanted. The same Any then
        // carries the answer back.
        value <<= VxCore::Syslog();
        abstraction->GetSnmpAbstractionStruct(mac.c_str(), value, -1);
        const VxCore::Syslog* syslog = nullptr;
        // Extraction fails if the Any holds another type. On success the pointer refers to memory
        // owned by value, so it must not be deleted or used after value is gone.
        if (!(value >>= syslog)) return Fail(check, "the group read returned no Syslog");
        std::printf("%s: unit %s added, Syslog host %s\n", check.c_str(), mac.c_str(), syslog->strStaticHost.in());
    } catch (const VxCore::WardenException& e) {
        return Fail(check, e.strMessage.in());
    } catch (const CORBA::Exception& e) {
        return Fail(check, e._name());
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Only host, port and user are enforced. With no check named, the loop below does nothing and
    // the run tests the login alone.
    if (argc < 4) {
        std::fprintf(stderr, "usage: fw_install_client HOST PORT USER CHECK... (password on standard input)\n");
        return 2;
    }
    std::string password;
    // Read from standard input, the password does not show up in the process list as an argument
    // would. getline drops the newline.
    std::getline(std::cin, password);
    // The ORB is shown the program name only, so it does not take the checks or the user name for
    // options of its own.
    int orbArgc = 1;
    CORBA::ORB_var orb = InitOrb(orbArgc, argv);
    int rc = 0;
    {
        // This inner block ends before orb->destroy(), so the session and the references in it are
        // released while the ORB still exists.
        CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
        PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
        PortableServer::POAManager_var manager = poa->the_POAManager();
        // The server calls the client back during the login, and that call is served only once the
        // manager is active.
        manager->activate();
        CFleetwarden session;
        if (!session.Connect(argv[1], std::atoi(argv[2])) || !session.Login(argv[3], password.c_str(), poa)) {
            std::fprintf(stderr, "fw_install_client: the server refused the login\n");
            rc = 1;
        } else {
            std::printf("login: accepted\n");
            VxCore::UnitCollectionEx_var units = session.GetUnitCollectionEx();
            // Stops at the first check that fails, so later ones are neither run nor reported.
            for (int i = 4; i < argc && rc == 0; ++i) {
                const std::string check = argv[i];
                const size_t colon = check.find(':');
                // "unit:gen5" splits into "unit" and "gen5". Without a colon the whole text is the
                // kind and the argument is empty, which atoi turns into product 0.
                const std::string kind = check.substr(0, colon), arg = colon == std::string::npos ? "" : check.substr(colon + 1);
                bool ok = kind == "product"      ? ProductCheck(units, check, std::atoi(arg.c_str()), true)
                          : kind == "no-product" ? ProductCheck(units, check, std::atoi(arg.c_str()), false)
                          : kind == "unit"       ? UnitCheck(session, check, arg)
                                                 : Fail(check, "unknown check");
                if (!ok) rc = 1;
            }
        }
    }
    orb->destroy();
    return rc;
}
