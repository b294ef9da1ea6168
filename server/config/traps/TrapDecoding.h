#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "server/snmp/SnmpVariable.h"

// One received trap in the form both versions are brought to: the SNMPv1
// trap fields plus the variable bindings.
struct CTrapRecord {
    int32_t version = 0;            // 1 SNMPv1, 2 SNMPv2c
    // SNMPv1: the agent-address field of the PDU (the sender fills it in as
    // it likes); SNMPv2c: the datagram's source address.
    std::string agentAddress;
    // The IPv4 source address of the datagram, for both versions: the only
    // address the server talks back to.
    std::string sourceAddress;
    int32_t genericTrap = 0;
    int32_t specificTrap = 0;
    std::string enterprise;
    // SNMPv1: the PDU's TimeTicks (unsigned, 32 bits); SNMPv2c: 0.
    uint32_t timeStamp = 0;
    CSnmpVariableList variables;
    // The wall time it arrived at, for a trap handled long after (it waited
    // for its sender to answer); 0: it is logged at the time it is handled.
    std::time_t received = 0;
};

namespace fw::traps {

// Texts of an OID or a value are cut to this many bytes (on a character
// boundary) rather than refused.
constexpr size_t kMaxBindingText = 2560;

// What a unit's trap can be. A gateway's trap holds at most half a dozen
// bindings (sysUpTime, snmpTrapOID, snmpTrapEnterprise, its MAC address, one
// trap-mode item or an interface's three) of at most a DisplayString each,
// and fits in one Ethernet frame. Past these bounds a datagram is refused
// before it is parsed, a trap before its bindings are printed, each counted:
// a crafted trap of 64 KB holds thousands of bindings, each printed and kept.
constexpr size_t kMaxTrapDatagram = 4096;
constexpr size_t kMaxTrapBindings = 64;
constexpr const char* kOversizedDatagramReason = "datagram larger than a unit's trap (over 4096 bytes)";
constexpr const char* kTooManyBindingsReason = "trap with more bindings than a unit's trap (over 64)";

constexpr const char* kSnmpTrapOid = ".1.3.6.1.6.3.1.1.4.1.0";
constexpr const char* kSnmpTrapEnterprise = ".1.3.6.1.6.3.1.1.4.3.0";

// Generic trap given to an SNMPv2c trap whose snmpTrapOID.0 is missing: out of
// the 0..6 range, so the processor treats it as an unrecognised trap.
constexpr int32_t kUnknownGenericTrap = -1;

enum class ETrapPduKind { kIgnored, kV1, kV2c };

// Which handler a received PDU goes to: an SNMPv1 Trap in an SNMPv1 message,
// an SNMPv2-Trap in an SNMPv2c message; everything else (SNMPv3, informs,
// responses, a PDU type that does not match its version) is ignored.
ETrapPduKind ClassifyTrapPdu(int command, long version);

// Why ClassifyTrapPdu ignores a PDU, for the log: its PDU type and version.
std::string DescribeIgnoredPdu(int command, long version);

// Why a datagram the SNMP library could not parse was dropped, from its
// first bytes: an SNMPv3 message (whose user the server does not know), or
// a malformed datagram.
std::string DescribeUnreadableDatagram(const unsigned char* head, size_t length);

// The dotted-decimal text of the datagram's IPv4 source address; empty when
// the PDU carries none.
std::string SourceAddressOf(const netsnmp_pdu& pdu);

enum class ETrapDecoded { kDecoded, kIgnored, kTooManyBindings };

// Fills the record from a parsed PDU; anything but kDecoded leaves the
// record untouched: a PDU that ClassifyTrapPdu ignores, or one with more
// than kMaxTrapBindings bindings (counted, not printed). Holds the MIB
// tree's shared lock while printing.
ETrapDecoded DecodeTrapPdu(const netsnmp_pdu& pdu, CTrapRecord& record);

// What a decoded trap takes in memory, its texts included: the dispatcher
// bounds its queue by it.
size_t TrapRecordBytes(const CTrapRecord& record);

// A trap whose handling registers its sender: a boot trap (coldStart,
// warmStart, linkUp) or a TrapRequest.
bool IsBootTrap(const CTrapRecord& trap);

// The SNMPv2c-to-SNMPv1 mapping of a trap's identity (snmpTrapOID.0 and
// snmpTrapEnterprise.0, RFC 3584 section 3.2).
void MapV2cTrapIdentity(const CSnmpVariableList& variables, int32_t& genericTrap, int32_t& specificTrap,
                        std::string& enterprise);
// An enterprise-specific trap OID: the last sub-identifier is the specific
// trap, the rest (less a trailing ".0") the enterprise. An OID without a dot
// leaves both unchanged.
void SplitEnterpriseTrapOid(const std::string& trapOid, int32_t& specificTrap, std::string& enterprise);

// The decimal number at the start of a text (after an optional sign); 0 when
// there is none; saturates instead of overflowing.
int32_t LeadingDecimal(const std::string& text);

// The library's printers into a bounded buffer, cut on a character boundary.
std::string PrintOid(const oid* name, size_t length);
std::string PrintValue(const netsnmp_variable_list& variable);

}  // namespace fw::traps
