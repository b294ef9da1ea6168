// direct_get: the reference the end-to-end benchmarks set beside the
// server's group read. A process of its own with nothing else in it (no ORB,
// no threads) opens one Net-SNMP session, makes a few warm-up GETs, then
// times COUNT GETs of the given OIDs and prints "MEAN_US MEDIAN_US". Pinned
// by whoever starts it: a child of a pinned benchmark inherits its CPUs.
//
// usage: direct_get PEER COUNT (v2c COMMUNITY | v3 USER AUTHPASS PRIVPASS) OID...
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DirectGet.h"
#include "server/snmp/SnmpLibrary.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    size_t first = 0;
    if (args.size() >= 4 && args[2] == "v2c") first = 4;
    else if (args.size() >= 6 && args[2] == "v3") first = 6;
    const int count = args.size() > 1 ? std::atoi(args[1].c_str()) : 0;
    if (first == 0 || first >= args.size() || count <= 0) {
        std::fprintf(stderr,
                     "usage: direct_get PEER COUNT (v2c COMMUNITY | v3 USER AUTHPASS PRIVPASS) OID...\n");
        return 2;
    }
    // The library set up as the server sets it up.
    CSnmpLibrary::Initialise();
    std::string peer = args[0];
    std::string community = first == 4 ? args[3] : std::string();
    netsnmp_session record = first == 4 ? fwbench::V2cRecord(peer, community)
                                        : fwbench::UsmRecord(peer, args[3].c_str(), args[4].c_str(),
                                                             args[5].c_str());
    const auto names = fwbench::ParseOids(std::vector<std::string>(args.begin() + first, args.end()));
    void* handle = snmp_sess_open(&record);
    if (handle == nullptr) {
        std::fprintf(stderr, "direct_get: cannot open a session to %s\n", peer.c_str());
        return 1;
    }
    std::vector<double> times;
    times.reserve(count);
    const int warmUp = std::min(count, 20);
    for (int i = 0; i < warmUp + count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!fwbench::GetOnce(handle, names)) {
            std::fprintf(stderr, "direct_get: the GET to %s failed\n", peer.c_str());
            snmp_sess_close(handle);
            return 1;
        }
        if (i >= warmUp)
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    snmp_sess_close(handle);
    double sum = 0;
    for (double t : times) sum += t;
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    std::printf("%.3f %.3f\n", sum / times.size(), times[times.size() / 2]);
    return 0;
}
