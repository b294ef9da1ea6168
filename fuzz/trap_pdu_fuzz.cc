// A received datagram, parsed by the SNMP library as the trap session does
// for SNMPv1 and SNMPv2c messages, then decoded into the common trap form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <vector>

#include "server/config/traps/TrapDecoding.h"
#include "server/snmp/SnmpLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer calls this function many times in one process; the static initialiser runs the
    // library's set-up on the first call only.
    static const bool initialised = [] {
        CSnmpLibrary::Initialise();
        return true;
    }();
    (void)initialised;
    // The parser takes a writable pointer, while the fuzzer's input must stay unchanged, so it
    // works on a copy.
    std::vector<u_char> message(data, data + size);
    size_t length = message.size();
    u_char community[256];
    size_t communityLength = sizeof community;
    long version = -1;
    // On entry communityLength is the room in the buffer. The call returns where the PDU starts
    // and leaves in length the bytes that remain for snmp_pdu_parse.
    u_char* body = snmp_comstr_parse(message.data(), &length, community, &communityLength, &version);
    if (body == nullptr)
        return 0;
    netsnmp_pdu* pdu = snmp_pdu_create(0);
    pdu->version = version;
    if (snmp_pdu_parse(pdu, body, &length) == 0) {
        // Allocated with calloc because snmp_free_pdu releases transport_data with free; the pair
        // must not be deleted here as well.
        auto* pair = static_cast<netsnmp_indexed_addr_pair*>(std::calloc(1, sizeof(netsnmp_indexed_addr_pair)));
        pair->remote_addr.sin.sin_family = AF_INET;
        pair->remote_addr.sin.sin_addr.s_addr = htonl(0x7F000009);
        pdu->transport_data = pair;
        pdu->transport_data_length = sizeof(netsnmp_indexed_addr_pair);
        CTrapRecord trap;
        if (fw::traps::DecodeTrapPdu(*pdu, trap) == fw::traps::ETrapDecoded::kDecoded) {
            // Everything decoded is within the text bounds.
            for (const CSnmpVariable& v : trap.variables) {
                if (v.OidRef().str().size() > fw::traps::kMaxBindingText ||
                    v.ValueRef().str().size() > fw::traps::kMaxBindingText)
                    __builtin_trap();
            }
        }
    }
    snmp_free_pdu(pdu);
    return 0;
}
