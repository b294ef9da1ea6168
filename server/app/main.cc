#include "platform/paths/Paths.h"
#include "server/db/DataSourceSetup.h"
#include "server/app/FleetwardenApp.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The one application object of the process.
CFleetwardenApp theApp;

// glibc gives each thread that finds the heap busy an arena of its own, up
// to eight per core. Across the server's hundreds of trap lanes, ORB and
// polling threads each arena keeps the pages its threads freed among those
// still in use, and the resident memory creeps up for hours; a soak with two
// arenas levels off, at no cost to the trap storms, since these threads
// mostly wait on the network.
constexpr int kMallocArenas = 2;

} // namespace

int main(int argc, char** argv) {
    // Before any thread starts; MALLOC_ARENA_MAX, when set, decides.
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr)
        mallopt(M_ARENA_MAX, kMallocArenas);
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
