// Asks a running server for GetWardenServerInfo through the fixed-key
// reference, as an outside client would; prints the product and version.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "idl/OrbInit.h"
#include "idl/ServerReference.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fw_server_info HOST PORT\n");
        return 2;
    }
    const std::string host = argv[1];
    const int port = std::atoi(argv[2]);
    // Hides HOST and PORT from the ORB's own option parsing.
    int orbArgc = 1;
    CORBA::ORB_var orb = InitOrb(orbArgc, argv);
    // Stays 1 until the answer has been printed, so an exception on the way leaves the failure
    // code in place; 2 is kept for wrong usage.
    int rc = 1;
    try {
        // The reference is computed from host and port, so no login or name service is needed,
        // only the fixed key the server listens under.
        const std::string ior = BuildServerObjectReference(kFleetwardenRepositoryId, host, port, 2);
        CORBA::Object_var obj = orb->string_to_object(ior.c_str());
        VxCore::Fleetwarden_var root = VxCore::Fleetwarden::_narrow(obj);
        VxCore::WardenServerInfo_var info = root->GetWardenServerInfo();
        std::printf("%s %s\n", info->strProductName.in(), info->strProductVersion.in());
        rc = 0;
    } catch (const CORBA::SystemException& e) {
        std::fprintf(stderr, "fw_server_info: %s\n", e._name());
    }
    orb->destroy();
    return rc;
}
