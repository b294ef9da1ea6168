#include "platform/paths/Paths.h"
#include "server/db/DataSourceSetup.h"
#include "server/app/FleetwardenApp.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The one application object of the process.
CFleetwardenApp theApp;

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!fw::paths::InitFromArgs(args)) {
        std::fprintf(stderr, "fleetwarden: --root needs a directory\n");
        return 2;
    }
    // The data sources of the root are defined in its own odbc.ini; set
    // before any thread reads the environment.
    fw::db::UseOdbcIni();
    // "--service" is how the service manager starts the program (see the
    // unit written by -install); it is no shell command.
    auto service = std::find(args.begin(), args.end(), "--service");
    if (service != args.end()) {
        args.erase(service);
        theApp.SetStartedByServiceManager(true);
    }
    args.insert(args.begin(), argv[0]);
    return theApp.InitInstance(args);
}
