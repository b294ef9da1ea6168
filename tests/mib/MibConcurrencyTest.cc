/*
 * Stresses the shared MIB tree: two threads load modules while four others print values and OIDs.
 * Worker threads count their failures in an atomic, and the main thread checks that count and the
 * collected texts after joining them all. The printers keep going until both loaders are done, so
 * loading never runs without printing beside it.
 */
#include "tests/mib/MibTestSupport.h"

#include <atomic>
#include <set>
#include <thread>

#include "server/snmp/SnmpRequest.h"

using mibtest::CModuleTree;
using mibtest::Manager;

namespace {

// Feeds a hand-made response through the request's own reading, which
// prints values under the shared tree lock.
class CPrintingRequest : public SnmpRequest {
public:
    CResult Read(netsnmp_pdu* response) { return ReadResponse(response); }
};

// Builds three variables: an integer, a string and six raw octets. Net-SNMP copies the values, so
// the local arrays may go out of scope; the caller frees the PDU with snmp_free_pdu.
netsnmp_pdu* MakeResponse() {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
    const oid state[] = {1, 3, 6, 1, 4, 1, 99999, 1, 3, 0};
    long up = 1;
    snmp_pdu_add_variable(pdu, state, OID_LENGTH(state), ASN_INTEGER,
                          reinterpret_cast<const u_char*>(&up), sizeof up);
    const oid label[] = {1, 3, 6, 1, 4, 1, 99999, 1, 10, 1, 3, 1, 1};
    // The zero byte in the middle checks that the length of 3 is used and not a C string's end.
    const char text[] = {'a', '\0', 'b'};
    snmp_pdu_add_variable(pdu, label, OID_LENGTH(label), ASN_OCTET_STR,
                          reinterpret_cast<const u_char*>(text), sizeof text);
    const oid mac[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 6, 1};
    const u_char octets[] = {0x02, 0x00, 0x5E, 0xA1, 0xB2, 0xC3};
    snmp_pdu_add_variable(pdu, mac, OID_LENGTH(mac), ASN_OCTET_STR, octets, sizeof octets);
    return pdu;
}

TEST(MibConcurrency, LoadsAndUnloadsWhileOtherThreadsPrint) {
    CMibTreeManager* manager = Manager();
    constexpr int kLoadsPerThread = 100;
    constexpr int kMinimumPrints = 200;
    const char* const modules[] = {"FW-TEST-MIB", "IF-MIB", "FW-NOISY-MIB", "FW-BROKEN-MIB"};

    // Set to the full number before any thread starts, so that a printer cannot see 0 before the
    // loaders have begun.
    std::atomic<int> loadersRunning{2};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLoadsPerThread; ++i) {
                // The offset by t keeps the loaders on different modules in the same round: thread
                // 0 starts with FW-TEST-MIB, thread 1 with IF-MIB. In 100 rounds each takes every
                // module 25 times.
                const char* module = modules[(i + t) % 4];
                CModuleTree tree(manager, module);
                bool broken = std::string(module) == "FW-BROKEN-MIB";
                // The broken module must fail with exactly this code; the others must succeed and
                // give a count of at least 2.
                if (tree.result.GetCode() != (broken ? 0x80003E91u : 0u) || (!broken && tree.Count() < 2))
                    failures.fetch_add(1);
                manager->GetLoadMessages();
            }
            loadersRunning.fetch_sub(1);
        });
    }
    // Sized before the threads start, and each printer touches only its own set, so no lock is
    // needed.
    std::vector<std::set<std::string>> seen(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kMinimumPrints || loadersRunning.load() > 0; ++i) {
                netsnmp_pdu* response = MakeResponse();
                CPrintingRequest request;
                CResult result = request.Read(response);
                // Freed before the results are read, so these must hold their own copies.
                snmp_free_pdu(response);
                if (result.IsFailure() || request.Results().size() != 3) {
                    failures.fetch_add(1);
                    continue;
                }
                seen[t].insert(request.Results()[0].GetValue().str());
                // This text can differ with the modules loaded at that moment, so it is only
                // checked for not being empty.
                if (request.Results()[2].GetValue().str().empty()) failures.fetch_add(1);
                // OID printing looks the name up in the tree.
                const oid state[] = {1, 3, 6, 1, 4, 1, 99999, 1, 3, 0};
                char buffer[256];
                {
                    // Held only for the lookup; the buffer is the thread's own and is compared
                    // after the lock is released.
                    CMibTreeReadGuard tree;
                    snprint_objid(buffer, sizeof buffer, state, OID_LENGTH(state));
                }
                if (std::string(buffer) != ".1.3.6.1.4.1.99999.1.3.0") failures.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // An INTEGER prints as its number, or by its name while the module is in.
    for (const std::set<std::string>& values : seen) {
        for (const std::string& value : values) {
            EXPECT_TRUE(value == "1" || value == "up") << value;
        }
    }
}

} // namespace
