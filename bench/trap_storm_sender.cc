// Sends a storm of SNMPv2c warmStart traps, each carrying its unit's MAC
// binding, from one process through Net-SNMP's API: one session per source
// address, round robin, paced to a rate.
//   trap_storm_sender TARGET COUNT RATE SOURCE=MAC [SOURCE=MAC ...]
// Prints "sent N in S s".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace {

// Opens a session for each SOURCE=MAC pair, sends the traps over them in turn on a schedule
// counted from the start, and closes the sessions at the end. The library's switches are set
// before init_snmp, so that it neither reads configuration files nor saves state. The source
// address is a setting of the whole library, so it is set anew just before each session is opened.
// Sends that fail only lower the printed count.
struct Source {
    void* session = nullptr;
    std::string mac;  // raw octets
};

// Takes digits without separators: "0a1B" gives the two octets 0x0A and 0x1B. An odd last digit is
// dropped, and a pair that does not start as a number makes stoi throw.
std::string Octets(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: trap_storm_sender TARGET COUNT RATE SOURCE=MAC...\n");
        return 2;
    }
    const std::string target = argv[1];
    const long count = std::atol(argv[2]);
    const double rate = std::atof(argv[3]);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    init_snmp("trap_storm_sender");
    std::vector<Source> sources;
    for (int i = 4; i < argc; ++i) {
        const std::string pair = argv[i];
        const size_t eq = pair.find('=');
        netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_CLIENT_ADDR, pair.substr(0, eq).c_str());
        netsnmp_session s;
        snmp_sess_init(&s);
        s.peername = const_cast<char*>(target.c_str());
        s.version = SNMP_VERSION_2c;
        s.community = reinterpret_cast<u_char*>(const_cast<char*>("public"));
        // The length of "public" without its terminating zero.
        s.community_len = 6;
        Source source;
        source.session = snmp_sess_open(&s);
        source.mac = Octets(pair.substr(eq + 1));
        if (source.session == nullptr) {
            snmp_perror("open");
            return 1;
        }
        sources.push_back(source);
    }
    static const oid kUptime[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};
    static const oid kTrapOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
    static const oid kWarmStart[] = {1, 3, 6, 1, 6, 3, 1, 1, 5, 2};
    static const oid kMacOid[] = {1, 3, 6, 1, 4, 1, 4935, 10, 15, 1, 1, 0};
    const auto start = std::chrono::steady_clock::now();
    long sent = 0;
    for (long i = 0; i < count; ++i) {
        // A rate of 0 or less sends without pausing.
        if (rate > 0) {
            const auto due = start + std::chrono::duration<double>(i / rate);
            std::this_thread::sleep_until(due);
        }
        Source& source = sources[static_cast<size_t>(i) % sources.size()];
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_TRAP2);
        const u_long ticks = static_cast<u_long>(i);
        // SNMPv2 wants the uptime first and the trap's OID second, before other bindings.
        snmp_pdu_add_variable(pdu, kUptime, OID_LENGTH(kUptime), ASN_TIMETICKS, &ticks, sizeof ticks);
        // The name's length is counted in sub-identifiers, the value's in bytes.
        snmp_pdu_add_variable(pdu, kTrapOid, OID_LENGTH(kTrapOid), ASN_OBJECT_ID, kWarmStart, sizeof kWarmStart);
        snmp_pdu_add_variable(pdu, kMacOid, OID_LENGTH(kMacOid), ASN_OCTET_STR, source.mac.data(), source.mac.size());
        // After a successful send the library frees the PDU; on 0 it is still the caller's.
        if (snmp_sess_send(source.session, pdu) == 0)
            snmp_free_pdu(pdu);
        else
            ++sent;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (Source& source : sources)
        snmp_sess_close(source.session);
    std::printf("sent %ld in %.3f s\n", sent, seconds);
    return 0;
}
