/*
 * Turns a received net-snmp PDU into a CTrapRecord of texts and numbers. DecodeTrapPdu classifies
 * the PDU, counts its bindings, prints them, and then fills in the generic trap, specific trap and
 * enterprise: from the PDU's own fields for SNMPv1, through MapV2cTrapIdentity for SNMPv2c. The
 * Describe functions word the reason for input that is not decoded. IsBootTrap and TrapRecordBytes
 * work on the finished record.
 */
#include "server/config/traps/TrapDecoding.h"

#include <cstdio>

#include <arpa/inet.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>

#include "server/snmp/MibTreeLock.h"

namespace fw::traps {

namespace {

// Cuts a text to at most `limit` bytes without splitting a UTF-8 sequence.
void CutOnCharacter(std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return;
    // text[limit] is the first byte to be cut. If a two-byte character sits at limit - 1 and
    // limit, that byte is a continuation byte, so end drops to limit - 1 and the whole character
    // goes.
    size_t end = limit;
    // Back off over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

template <class Printer>
std::string PrintWith(Printer print)
{
    size_t size = 256;
    size_t used = 0;
    // net-snmp may grow this buffer with realloc and change the pointer, so it has to come from
    // malloc and be freed through the updated pointer.
    auto* buffer = static_cast<u_char*>(std::malloc(size));
    if (buffer == nullptr)
        return std::string();
    buffer[0] = 0;
    print(&buffer, &size, &used);
    std::string text(reinterpret_cast<char*>(buffer), used);
    std::free(buffer);
    CutOnCharacter(text, kMaxBindingText);
    return text;
}

}  // namespace

// Command and version must fit together: an InformRequest, or an SNMPv2-Trap in an SNMPv3 message,
// is ignored.
ETrapPduKind ClassifyTrapPdu(int command, long version)
{
    if (command == SNMP_MSG_TRAP && version == SNMP_VERSION_1)
        return ETrapPduKind::kV1;
    if (command == SNMP_MSG_TRAP2 && version == SNMP_VERSION_2c)
        return ETrapPduKind::kV2c;
    return ETrapPduKind::kIgnored;
}

std::string DescribeIgnoredPdu(int command, long version)
{
    std::string pduType;
    switch (command) {
    case SNMP_MSG_TRAP: pduType = "SNMPv1 Trap"; break;
    case SNMP_MSG_TRAP2: pduType = "SNMPv2-Trap"; break;
    case SNMP_MSG_INFORM: pduType = "InformRequest"; break;
    case SNMP_MSG_RESPONSE: pduType = "Response"; break;
    case SNMP_MSG_GET: pduType = "GetRequest"; break;
    case SNMP_MSG_GETNEXT: pduType = "GetNextRequest"; break;
    case SNMP_MSG_GETBULK: pduType = "GetBulkRequest"; break;
    case SNMP_MSG_SET: pduType = "SetRequest"; break;
    case SNMP_MSG_REPORT: pduType = "Report"; break;
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(command) & 0xFFu);
        pduType = std::string("PDU type ") + text;
        break;
    }
    }
    const char* versionText = version == SNMP_VERSION_1    ? "SNMPv1"
                              : version == SNMP_VERSION_2c ? "SNMPv2c"
                              : version == SNMP_VERSION_3  ? "SNMPv3"
                                                           : "another version";
    return "unsupported version or PDU (" + pduType + " in an " + versionText + " message)";
}

std::string DescribeUnreadableDatagram(const unsigned char* head, size_t length)
{
    // SEQUENCE, its length (short or long form), then INTEGER 3.
    size_t at = 2;
    // In the long form the low seven bits count the length bytes that follow. 30 2E 02 01 03
    // leaves `at` at 2; 30 81 90 02 01 03 has one such byte, so `at` becomes 3.
    if (length >= 2 && head[0] == 0x30 && (head[1] & 0x80) != 0)
        at += head[1] & 0x7F;
    // The length is tested first because `at` comes from the datagram and can reach 129.
    if (length >= at + 3 && head[0] == 0x30 && head[at] == 0x02 && head[at + 1] == 0x01 && head[at + 2] == 3)
        return "unsupported version or PDU (an SNMPv3 message that cannot be read)";
    return "malformed datagram";
}

// Gives a dotted IPv4 address, or an empty text when the transport data is missing, too short for
// the address pair or of another family.
std::string SourceAddressOf(const netsnmp_pdu& pdu)
{
    if (pdu.transport_data == nullptr || pdu.transport_data_length < static_cast<int>(sizeof(netsnmp_indexed_addr_pair)))
        return std::string();
    const auto* pair = static_cast<const netsnmp_indexed_addr_pair*>(pdu.transport_data);
    if (pair->remote_addr.sin.sin_family != AF_INET)
        return std::string();
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &pair->remote_addr.sin.sin_addr, text, sizeof text) == nullptr)
        return std::string();
    return text;
}

std::string PrintOid(const oid* name, size_t length)
{
    if (name == nullptr)
        return std::string();
    return PrintWith([&](u_char** buffer, size_t* size, size_t* used) {
        sprint_realloc_objid(buffer, size, used, 1, name, length);
    });
}

std::string PrintValue(const netsnmp_variable_list& variable)
{
    return PrintWith([&](u_char** buffer, size_t* size, size_t* used) {
        sprint_realloc_value(buffer, size, used, 1, variable.name, variable.name_length, &variable);
    });
}

// Reads an optional sign and the digits after it: "12ab" gives 12, and a text without digits gives
// 0.
int32_t LeadingDecimal(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps the next multiplication within a long long. 99999999999
        // gives 2147483647, and with a minus sign -2147483647.
        if (value > INT_MAX) {
            value = INT_MAX;
            break;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// Both ".1.2.3.0.700" and ".1.2.3.700" give 700 and ".1.2.3", as a 0 before the last number is
// dropped. A text without a dot leaves both outputs as they were.
void SplitEnterpriseTrapOid(const std::string& trapOid, int32_t& specificTrap, std::string& enterprise)
{
    const size_t dot = trapOid.rfind('.');
    if (dot == std::string::npos)
        return;
    const std::string last = trapOid.substr(dot + 1);
    // Leading digits only; none gives 0.
    specificTrap = (!last.empty() && last[0] >= '0' && last[0] <= '9') ? LeadingDecimal(last) : 0;
    std::string rest = trapOid.substr(0, dot);
    const size_t previous = rest.rfind('.');
    if (previous != std::string::npos && rest.compare(previous + 1, std::string::npos, "0") == 0)
        rest.resize(previous);
    enterprise = rest;
}

void MapV2cTrapIdentity(const CSnmpVariableList& variables, int32_t& genericTrap, int32_t& specificTrap,
                        std::string& enterprise)
{
    static const char* const kStandard[] = {
        ".1.3.6.1.6.3.1.1.5.1", ".1.3.6.1.6.3.1.1.5.2", ".1.3.6.1.6.3.1.1.5.3",
        ".1.3.6.1.6.3.1.1.5.4", ".1.3.6.1.6.3.1.1.5.5", ".1.3.6.1.6.3.1.1.5.6",
    };
    // Set first, so that a trap without the trap OID binding comes back as unknown, with no
    // enterprise.
    genericTrap = kUnknownGenericTrap;
    specificTrap = 0;
    enterprise.clear();
    const CSnmpVariable* trapOid = nullptr;
    for (const CSnmpVariable& v : variables) {
        if (v.OidRef() == kSnmpTrapOid) {
            trapOid = &v;
            break;
        }
    }
    if (trapOid == nullptr)
        return;
    const std::string value = trapOid->ValueRef().str();
    // The position in the table is the SNMPv1 generic trap number: linkUp ends in .4, is fourth
    // and gives 3. The enterprise stays empty when its binding is absent.
    for (int32_t g = 0; g < 6; ++g) {
        if (value == kStandard[g]) {
            genericTrap = g;
            for (const CSnmpVariable& v : variables) {
                if (v.OidRef() == kSnmpTrapEnterprise) {
                    enterprise = v.ValueRef().str();
                    break;
                }
            }
            return;
        }
    }
    // 6 is enterpriseSpecific in SNMPv1; the trap OID itself then supplies the specific trap and
    // the enterprise.
    genericTrap = 6;
    SplitEnterpriseTrapOid(value, specificTrap, enterprise);
}

ETrapDecoded DecodeTrapPdu(const netsnmp_pdu& pdu, CTrapRecord& record)
{
    const ETrapPduKind kind = ClassifyTrapPdu(pdu.command, pdu.version);
    if (kind == ETrapPduKind::kIgnored)
        return ETrapDecoded::kIgnored;
    // Counted before anything is printed, so a PDU over the bound costs no formatting.
    size_t bindings = 0;
    for (const netsnmp_variable_list* v = pdu.variables; v != nullptr; v = v->next_variable) {
        if (++bindings > kMaxTrapBindings)
            return ETrapDecoded::kTooManyBindings;
    }
    CTrapRecord out;
    out.variables.reserve(bindings);
    // net-snmp numbers SNMPv1 as 0 and SNMPv2c as 1, so the record holds 1 or 2.
    out.version = static_cast<int32_t>(pdu.version) + 1;
    out.sourceAddress = SourceAddressOf(pdu);
    {
        // Printing looks names up in net-snmp's MIB tree, so all of it stays inside this scope;
        // what follows works without the tree.
        CMibTreeReadGuard tree;
        for (const netsnmp_variable_list* v = pdu.variables; v != nullptr; v = v->next_variable) {
            out.variables.emplace_back(PrintOid(v->name, v->name_length).c_str(), static_cast<int32_t>(v->type),
                                       PrintValue(*v).c_str());
        }
        if (kind == ETrapPduKind::kV1)
            out.enterprise = PrintOid(pdu.enterprise, pdu.enterprise_length);
    }
    if (kind == ETrapPduKind::kV1) {
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, pdu.agent_addr, text, sizeof text) != nullptr)
            out.agentAddress = text;
        out.genericTrap = static_cast<int32_t>(pdu.trap_type);
        out.specificTrap = static_cast<int32_t>(pdu.specific_type);
        out.timeStamp = static_cast<uint32_t>(pdu.time);
    } else {
        // An SNMPv2c trap has no agent address field, so the sender's address is used.
        out.agentAddress = out.sourceAddress;
        MapV2cTrapIdentity(out.variables, out.genericTrap, out.specificTrap, out.enterprise);
        out.timeStamp = 0;
    }
    // The caller's record is written only here; the other results leave it unchanged.
    record = std::move(out);
    return ETrapDecoded::kDecoded;
}

// Generic traps 0, 1 and 3 are coldStart, warmStart and linkUp. Specific trap 700 counts under any
// enterprise, as that is not compared.
bool IsBootTrap(const CTrapRecord& trap)
{
    return trap.genericTrap == 0 || trap.genericTrap == 1 || trap.genericTrap == 3 ||
           (trap.genericTrap == 6 && trap.specificTrap == 700);
}

// Counts capacity, not length. CTrapBootRecords adds this number when it files a trap and
// subtracts it when another trap expires, so it must not change for a trap in between.
size_t TrapRecordBytes(const CTrapRecord& record)
{
    size_t bytes = sizeof record + record.agentAddress.capacity() + record.sourceAddress.capacity() +
                   record.enterprise.capacity() + record.variables.capacity() * sizeof(CSnmpVariable);
    for (const CSnmpVariable& v : record.variables)
        bytes += v.OidRef().str().capacity() + v.ValueRef().str().capacity();
    return bytes;
}

}  // namespace fw::traps
