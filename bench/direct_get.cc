// direct_get: the reference the end-to-end benchmarks set beside the
// server's group read. A process of its own with nothing else in it (no ORB,
// no threads) opens one Net-SNMP session, makes a few warm-up GETs, then
// times COUNT GETs of the given OIDs and prints "MEAN_US MEDIAN_US". Pinned
// by whoever starts it: a child of a pinned benchmark inherits its CPUs.
// PEER may list several units ("A:P,B:Q"): one session each, the GETs going
// to them in turn.
//
// usage: direct_get PEER[,PEER...] COUNT (v2c COMMUNITY | v3 USER AUTHPASS PRIVPASS) OID...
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
    // The library set up as the server sets it up.
    CSnmpLibrary::Initialise();
    fwbench::CDirectGetArgs get;
    if (!get.ParseCommandLine(argc, argv, "direct_get"))
        return 2;
    const int count = get.count;
    const std::string& peer = get.peer;
    const auto& names = get.names;
    std::vector<std::string> peers = fwbench::SplitPeers(peer);
    std::vector<void*> handles;
    bool opened = true;
    for (std::string& one : peers) {
        netsnmp_session record = get.record;
        record.peername = one.data();
        handles.push_back(snmp_sess_open(&record));
        if (handles.back() == nullptr) {
            std::fprintf(stderr, "direct_get: cannot open a session to %s\n", one.c_str());
            opened = false;
        }
    }
    size_t next = 0;
    const bool done = opened && fwbench::TimeAndPrint(count, [&] {
        return fwbench::GetOnce(handles[next++ % handles.size()], names);
    });
    for (void* handle : handles)
        if (handle != nullptr) snmp_sess_close(handle);
    if (opened && !done) {
        std::fprintf(stderr, "direct_get: a GET to %s failed\n", peer.c_str());
        return 1;
    }
    return opened ? 0 : 1;
}
