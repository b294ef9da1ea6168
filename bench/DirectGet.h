#pragma once

// The bare SNMP round trip the benchmarks compare the system's own paths
// against: one GET of the same OIDs on a Net-SNMP session kept open.

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fwbench {

// Numeric OID texts (".1.3.6…") as OID arrays.
template <typename Texts>
std::vector<std::vector<oid>> ParseOids(const Texts& texts) {
    std::vector<std::vector<oid>> names;
    for (const auto& text : texts) {
        std::vector<oid> name(MAX_OID_LEN);
        size_t length = name.size();
        read_objid(std::string(text).c_str(), name.data(), &length);
        name.resize(length);
        names.push_back(name);
    }
    return names;
}

// A session record for an SNMPv2c peer ("ADDRESS:PORT"); the texts must
// outlive the record.
inline netsnmp_session PeerRecord(std::string& peer, long version) {
    netsnmp_session record;
    snmp_sess_init(&record);
    record.peername = peer.data();
    record.timeout = 1000000;
    record.retries = 1;
    record.version = version;
    return record;
}

inline netsnmp_session V2cRecord(std::string& peer, std::string& community) {
    netsnmp_session record = PeerRecord(peer, SNMP_VERSION_2c);
    record.community = reinterpret_cast<u_char*>(community.data());
    record.community_len = community.size();
    return record;
}

// The same for an SNMPv3 user, authPriv with HMAC-SHA and DES, its keys made
// here once.
inline netsnmp_session UsmRecord(std::string& peer, const char* user, const char* authPass,
                                 const char* privPass) {
    netsnmp_session record = PeerRecord(peer, SNMP_VERSION_3);
    record.securityName = const_cast<char*>(user);
    record.securityNameLen = std::strlen(user);
    record.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
    record.securityAuthProto = usmHMACSHA1AuthProtocol;
    record.securityAuthProtoLen = OID_LENGTH(usmHMACSHA1AuthProtocol);
    record.securityPrivProto = usmDESPrivProtocol;
    record.securityPrivProtoLen = OID_LENGTH(usmDESPrivProtocol);
    const std::pair<const char*, std::pair<u_char*, size_t*>> keys[] = {
        {authPass, {record.securityAuthKey, &record.securityAuthKeyLen}},
        {privPass, {record.securityPrivKey, &record.securityPrivKeyLen}}};
    for (const auto& key : keys) {
        *key.second.second = USM_AUTH_KU_LEN;
        generate_Ku(record.securityAuthProto, static_cast<u_int>(record.securityAuthProtoLen),
                    reinterpret_cast<const u_char*>(key.first), std::strlen(key.first), key.second.first,
                    key.second.second);
    }
    return record;
}

// One GET of `names` on an open session; false when it fails.
inline bool GetOnce(void* handle, const std::vector<std::vector<oid>>& names) {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    for (const std::vector<oid>& name : names) snmp_add_null_var(pdu, name.data(), name.size());
    netsnmp_pdu* response = nullptr;
    const int status = snmp_sess_synch_response(handle, pdu, &response);
    const bool ok = status == STAT_SUCCESS && response != nullptr && response->errstat == SNMP_ERR_NOERROR;
    if (response != nullptr) snmp_free_pdu(response);
    return ok;
}

// A peer list "A:P,B:Q" as its peers.
inline std::vector<std::string> SplitPeers(const std::string& list) {
    std::vector<std::string> peers;
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(',', start), list.size());
        peers.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return peers;
}

// The command line the reference programs share:
//   PEER COUNT (v2c COMMUNITY | v3 USER AUTHPASS PRIVPASS) OID...
struct CDirectGetArgs {
    std::string peer;
    int count = 0;
    std::string community;
    std::string user;  // the record's security name
    netsnmp_session record{};
    std::vector<std::vector<oid>> names;

    CDirectGetArgs() = default;
    CDirectGetArgs(const CDirectGetArgs&) = delete;  // the record points into it
    CDirectGetArgs& operator=(const CDirectGetArgs&) = delete;

    // A program's command line; false, with the usage printed, when it is not
    // of that form.
    bool ParseCommandLine(int argc, char** argv, const char* program) {
        if (Parse(std::vector<std::string>(argv + 1, argv + argc))) return true;
        std::fprintf(stderr, "usage: %s PEER COUNT (v2c COMMUNITY | v3 USER AUTHPASS PRIVPASS) OID...\n", program);
        return false;
    }

    // False (nothing opened) when the arguments are not of that form.
    bool Parse(const std::vector<std::string>& args) {
        size_t first = 0;
        if (args.size() >= 4 && args[2] == "v2c") first = 4;
        else if (args.size() >= 6 && args[2] == "v3") first = 6;
        count = args.size() > 1 ? std::atoi(args[1].c_str()) : 0;
        if (first == 0 || first >= args.size() || count <= 0) return false;
        peer = args[0];
        if (first == 4) {
            community = args[3];
            record = V2cRecord(peer, community);
        } else {
            user = args[3];
            record = UsmRecord(peer, user.c_str(), args[4].c_str(), args[5].c_str());
        }
        names = ParseOids(std::vector<std::string>(args.begin() + static_cast<long>(first), args.end()));
        return true;
    }
};

// Times `count` calls of `once` after a few warm-up calls and prints
// "MEAN_US MEDIAN_US"; false (nothing printed) when a call fails.
template <class Once>
bool TimeAndPrint(int count, Once once) {
    std::vector<double> times;
    times.reserve(static_cast<size_t>(count));
    const int warmUp = std::min(count, 20);
    for (int i = 0; i < warmUp + count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!once()) return false;
        if (i >= warmUp)
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    double sum = 0;
    for (double t : times) sum += t;
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    std::printf("%.3f %.3f\n", sum / static_cast<double>(times.size()), times[times.size() / 2]);
    return true;
}

// Opens `record` and times one GET of `names` per iteration; closes the
// session at the end. Reports an error on the state when a GET fails.
inline void RunDirectGets(benchmark::State& state, netsnmp_session& record,
                          const std::vector<std::vector<oid>>& names) {
    void* handle = snmp_sess_open(&record);
    if (handle == nullptr) {
        state.SkipWithError("cannot open the session");
        return;
    }
    for (auto _ : state) {
        if (!GetOnce(handle, names)) {
            state.SkipWithError("direct GET failed");
            break;
        }
    }
    snmp_sess_close(handle);
}

} // namespace fwbench
