// Decoding of received trap PDUs into the common form.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/config/traps/TrapDecoding.h"
#include "server/snmp/SnmpLibrary.h"

namespace {

using fw::traps::kSnmpTrapEnterprise;
using fw::traps::kSnmpTrapOid;

// The code under test parses OID texts and prints bindings through the SNMP library, so the
// library has to be initialised before a test body runs.
class TrapDecoding : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, not once per test, so the
    // tests share one initialised library.
    static void SetUpTestSuite() { CSnmpLibrary::Initialise(); }
};

// The default type suits the two bindings whose value is itself an OID, snmpTrapOID.0 and the
// enterprise. The constructor takes the type before the value, the reverse of the order here.
CSnmpVariable Var(const char* oid, const char* value, int32_t type = ASN_OBJECT_ID)
{
    return CSnmpVariable(oid, type, value);
}

// One row of input bindings with the three outputs expected from MapV2cTrapIdentity; the name
// labels a failure.
struct MappingCase {
    const char* name;
    CSnmpVariableList variables;
    int32_t generic;
    int32_t specific;
    std::string enterprise;
};

// The six standard OIDs end in 1 to 6 and give generic 0 to 5 with specific 0. Other trap OIDs
// give generic 6, the last number as the specific trap and the part before it as the enterprise,
// less one trailing .0. So .1.3.6.1.4.1.4935.0.700 becomes 6, 700 and .1.3.6.1.4.1.4935.
TEST_F(TrapDecoding, V2cTrapOidsMapToTheV1Fields)
{
    const char* uptime = ".1.3.6.1.2.1.1.3.0";
    // The rows also fix the edges: the .0 is dropped only as a whole component, so 4935.10.5 keeps
    // its .10, and the enterprise binding counts only for a standard trap.
    const MappingCase cases[] = {
        {"coldStart without enterprise", {Var(uptime, "5", ASN_TIMETICKS), Var(kSnmpTrapOid, ".1.3.6.1.6.3.1.1.5.1")},
         0, 0, ""},
        {"warmStart with enterprise",
         {Var(kSnmpTrapOid, ".1.3.6.1.6.3.1.1.5.2"), Var(kSnmpTrapEnterprise, ".1.3.6.1.4.1.4935")}, 1, 0,
         ".1.3.6.1.4.1.4935"},
        {"linkDown", {Var(kSnmpTrapOid, ".1.3.6.1.6.3.1.1.5.3")}, 2, 0, ""},
        {"linkUp", {Var(kSnmpTrapOid, ".1.3.6.1.6.3.1.1.5.4")}, 3, 0, ""},
        {"authenticationFailure", {Var(kSnmpTrapOid, ".1.3.6.1.6.3.1.1.5.5")}, 4, 0, ""},
        {"egpNeighborLoss", {Var(kSnmpTrapOid, ".1.3.6.1.6.3.1.1.5.6")}, 5, 0, ""},
        {"enterprise-specific with .0", {Var(kSnmpTrapOid, ".1.3.6.1.4.1.4935.0.700")}, 6, 700,
         ".1.3.6.1.4.1.4935"},
        {"enterprise-specific without .0", {Var(kSnmpTrapOid, ".1.3.6.1.4.1.4935.800")}, 6, 800,
         ".1.3.6.1.4.1.4935"},
        {"next-to-last 10 is kept", {Var(kSnmpTrapOid, ".1.3.6.1.4.1.4935.10.5")}, 6, 5, ".1.3.6.1.4.1.4935.10"},
        {"a standard-looking OID past the six", {Var(kSnmpTrapOid, ".1.3.6.1.6.3.1.1.5.7")}, 6, 7,
         ".1.3.6.1.6.3.1.1.5"},
        {"enterprise binding ignored for specific traps",
         {Var(kSnmpTrapOid, ".1.3.6.1.4.1.4935.0.900"), Var(kSnmpTrapEnterprise, ".1.3.6.1.4.1.9")}, 6, 900,
         ".1.3.6.1.4.1.4935"},
        {"no digits after the last dot", {Var(kSnmpTrapOid, ".1.3.6.1.4.1.4935.0.abc")}, 6, 0, ".1.3.6.1.4.1.4935"},
        {"leading digits only", {Var(kSnmpTrapOid, ".1.3.6.1.4.1.4935.0.70x")}, 6, 70, ".1.3.6.1.4.1.4935"},
        {"no dot at all", {Var(kSnmpTrapOid, "700")}, 6, 0, ""},
        {"no snmpTrapOID.0", {Var(uptime, "5", ASN_TIMETICKS), Var(".1.3.6.1.4.1.4935.1", "1", ASN_INTEGER)},
         fw::traps::kUnknownGenericTrap, 0, ""},
        {"no binding at all", {}, fw::traps::kUnknownGenericTrap, 0, ""},
        {"only the first snmpTrapOID.0 counts",
         {Var(kSnmpTrapOid, ".1.3.6.1.4.1.4935.0.700"), Var(kSnmpTrapOid, ".1.3.6.1.6.3.1.1.5.1")}, 6, 700,
         ".1.3.6.1.4.1.4935"},
        {"an OID that only starts like snmpTrapOID.0", {Var(".1.3.6.1.6.3.1.1.4.1.0.1", ".1.3.6.1.6.3.1.1.5.1")},
         fw::traps::kUnknownGenericTrap, 0, ""},
        {"a huge specific trap saturates", {Var(kSnmpTrapOid, ".1.3.6.1.4.1.4935.0.99999999999999")}, 6, 2147483647,
         ".1.3.6.1.4.1.4935"},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start with values no row expects, so a mapping that returns without setting
        // all three fails even where 0 and an empty text are expected, as with an empty list.
        int32_t generic = 99;
        int32_t specific = 99;
        std::string enterprise = "stale";
        fw::traps::MapV2cTrapIdentity(c.variables, generic, specific, enterprise);
        EXPECT_EQ(generic, c.generic);
        EXPECT_EQ(specific, c.specific);
        EXPECT_EQ(enterprise, c.enterprise);
    }
}

// A parsed PDU as the library hands it over, with the datagram's source.
netsnmp_pdu* MakePdu(int command, long version, const char* source)
{
    // The caller owns the returned PDU and releases it with snmp_free_pdu.
    netsnmp_pdu* pdu = snmp_pdu_create(command);
    pdu->version = version;
    // snmp_free_pdu releases transport_data with free, so the pair must come from the C allocator,
    // not from new. The zeroed memory leaves the port and the local address at 0.
    auto* pair = static_cast<netsnmp_indexed_addr_pair*>(std::calloc(1, sizeof(netsnmp_indexed_addr_pair)));
    pair->remote_addr.sin.sin_family = AF_INET;
    inet_pton(AF_INET, source, &pair->remote_addr.sin.sin_addr);
    pdu->transport_data = pair;
    pdu->transport_data_length = sizeof(netsnmp_indexed_addr_pair);
    return pdu;
}

// The type letters are those of the snmpset and snmptrap tools, such as i for an integer and o for
// an OID. A failed ASSERT leaves only this helper: the test is marked failed but runs on.
void AddVar(netsnmp_pdu* pdu, const char* oidText, char type, const char* value)
{
    oid name[MAX_OID_LEN];
    // read_objid takes the array's capacity here and puts the OID's real length in its place,
    // which snmp_add_var then needs.
    size_t length = MAX_OID_LEN;
    ASSERT_TRUE(read_objid(oidText, name, &length)) << oidText;
    ASSERT_EQ(snmp_add_var(pdu, name, length, type, value), 0) << oidText;
}

// In a v1 trap the agent address is a field of the PDU and the source comes from the datagram; the
// two differ here, so a mix-up would show.
TEST_F(TrapDecoding, AV1TrapKeepsItsFieldsAndItsSource)
{
    netsnmp_pdu* pdu = MakePdu(SNMP_MSG_TRAP, SNMP_VERSION_1, "127.0.0.9");
    static const oid kEnterprise[] = {1, 3, 6, 1, 4, 1, 4935};
    // snmp_free_pdu frees the enterprise too, so the PDU gets a heap copy and not the static
    // array.
    pdu->enterprise = snmp_duplicate_objid(kEnterprise, OID_LENGTH(kEnterprise));
    pdu->enterprise_length = OID_LENGTH(kEnterprise);
    const unsigned char agent[4] = {10, 0, 0, 5};
    std::memcpy(pdu->agent_addr, agent, 4);
    pdu->trap_type = 6;
    pdu->specific_type = 700;
    pdu->time = 12345;
    AddVar(pdu, ".1.3.6.1.4.1.4935.20.1.4.1.0", 'i', "1");
    AddVar(pdu, ".1.3.6.1.4.1.4935.10.15.1.1.0", 's', "02005EA1B2C3");

    CTrapRecord trap;
    ASSERT_EQ(fw::traps::DecodeTrapPdu(*pdu, trap), fw::traps::ETrapDecoded::kDecoded);
    // The PDU goes before the checks, so the record must hold its own copies of what it reports.
    snmp_free_pdu(pdu);
    // The record holds the protocol's usual number, not the library's constant: SNMP_VERSION_1 is
    // 0 and SNMP_VERSION_2c is 1, yet the record says 1 and 2.
    EXPECT_EQ(trap.version, 1);
    EXPECT_EQ(trap.agentAddress, "10.0.0.5");
    EXPECT_EQ(trap.sourceAddress, "127.0.0.9");
    EXPECT_EQ(trap.genericTrap, 6);
    EXPECT_EQ(trap.specificTrap, 700);
    EXPECT_EQ(trap.enterprise, ".1.3.6.1.4.1.4935");
    EXPECT_EQ(trap.timeStamp, 12345u);
    ASSERT_EQ(trap.variables.size(), 2u);
    EXPECT_EQ(trap.variables[0].GetOid(), ".1.3.6.1.4.1.4935.20.1.4.1.0");
    EXPECT_EQ(trap.variables[0].GetType(), ASN_INTEGER);
    EXPECT_EQ(trap.variables[0].GetValue(), "1");
    // A string value keeps the quotes it was printed with, while the integer above has none; code
    // that compares values has to allow for them.
    EXPECT_EQ(trap.variables[1].GetValue(), "\"02005EA1B2C3\"");

    // The time stamp is TimeTicks: past 2^31 it stays what the unit sent.
    netsnmp_pdu* late = MakePdu(SNMP_MSG_TRAP, SNMP_VERSION_1, "127.0.0.9");
    // Held in a signed 32-bit field, this value would read back as -294967296.
    late->time = 4000000000u;
    CTrapRecord lateTrap;
    ASSERT_EQ(fw::traps::DecodeTrapPdu(*late, lateTrap), fw::traps::ETrapDecoded::kDecoded);
    snmp_free_pdu(late);
    EXPECT_EQ(lateTrap.timeStamp, 4000000000u);
}

// A v2c PDU has no agent-address field, so the datagram's source fills both addresses of the
// record.
TEST_F(TrapDecoding, AV2cTrapTakesItsAddressFromTheDatagram)
{
    netsnmp_pdu* pdu = MakePdu(SNMP_MSG_TRAP2, SNMP_VERSION_2c, "127.0.0.7");
    AddVar(pdu, ".1.3.6.1.2.1.1.3.0", 't', "4711");
    AddVar(pdu, kSnmpTrapOid, 'o', ".1.3.6.1.4.1.4935.0.800");
    // A binding that names another address changes nothing.
    AddVar(pdu, ".1.3.6.1.6.3.18.1.3.0", 'a', "10.1.2.3");

    CTrapRecord trap;
    ASSERT_EQ(fw::traps::DecodeTrapPdu(*pdu, trap), fw::traps::ETrapDecoded::kDecoded);
    snmp_free_pdu(pdu);
    EXPECT_EQ(trap.version, 2);
    EXPECT_EQ(trap.agentAddress, "127.0.0.7");
    EXPECT_EQ(trap.sourceAddress, "127.0.0.7");
    EXPECT_EQ(trap.genericTrap, 6);
    EXPECT_EQ(trap.specificTrap, 800);
    EXPECT_EQ(trap.enterprise, ".1.3.6.1.4.1.4935");
    // The uptime binding of 4711 is not carried into the time stamp; it stays available among the
    // variables.
    EXPECT_EQ(trap.timeStamp, 0u);
    // The bindings that identify the trap are kept as variables as well, in the order they were
    // sent.
    ASSERT_EQ(trap.variables.size(), 3u);
    EXPECT_EQ(trap.variables[1].GetOid(), kSnmpTrapOid);
    EXPECT_EQ(trap.variables[1].GetValue(), ".1.3.6.1.4.1.4935.0.800");
}

TEST_F(TrapDecoding, PdusOfAnotherKindOrVersionAreNotDecoded)
{
    // Command and version have to match: TRAP goes with v1 and TRAP2 with v2c. The crossed pairs,
    // v3, informs and other requests are ignored.
    const struct {
        int command;
        long version;
    } refused[] = {
        {SNMP_MSG_TRAP2, SNMP_VERSION_1},  {SNMP_MSG_TRAP, SNMP_VERSION_2c}, {SNMP_MSG_TRAP2, SNMP_VERSION_3},
        {SNMP_MSG_INFORM, SNMP_VERSION_2c}, {SNMP_MSG_RESPONSE, SNMP_VERSION_2c}, {SNMP_MSG_GET, SNMP_VERSION_1},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.command);
        netsnmp_pdu* pdu = MakePdu(r.command, r.version, "127.0.0.7");
        CTrapRecord trap;
        // This marker shows that a refused PDU leaves the caller's record as it was.
        trap.enterprise = "untouched";
        EXPECT_EQ(fw::traps::DecodeTrapPdu(*pdu, trap), fw::traps::ETrapDecoded::kIgnored);
        EXPECT_EQ(trap.enterprise, "untouched");
        snmp_free_pdu(pdu);
    }
}

// A crafted trap's thousands of bindings would each be printed and kept:
// past what a unit's trap holds, none is.
TEST_F(TrapDecoding, ATrapWithMoreBindingsThanAUnitsIsRefusedUnprinted)
{
    // The limit is inclusive: exactly kMaxTrapBindings bindings still decode, and one more is
    // refused.
    const struct {
        size_t bindings;
        fw::traps::ETrapDecoded expected;
    } cases[] = {
        {fw::traps::kMaxTrapBindings, fw::traps::ETrapDecoded::kDecoded},
        {fw::traps::kMaxTrapBindings + 1, fw::traps::ETrapDecoded::kTooManyBindings},
        {9200, fw::traps::ETrapDecoded::kTooManyBindings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bindings);
        netsnmp_pdu* pdu = MakePdu(SNMP_MSG_TRAP2, SNMP_VERSION_2c, "127.0.0.7");
        AddVar(pdu, kSnmpTrapOid, 'o', ".1.3.6.1.6.3.1.1.5.1");
        oid name[] = {1, 3, 6, 1, 4, 1, 4935, 1};
        // The count starts at 1 because the trap OID added above is already the first binding.
        for (size_t i = 1; i < c.bindings; ++i)
            snmp_pdu_add_variable(pdu, name, OID_LENGTH(name), ASN_NULL, nullptr, 0);
        CTrapRecord trap;
        trap.enterprise = "untouched";
        EXPECT_EQ(fw::traps::DecodeTrapPdu(*pdu, trap), c.expected);
        snmp_free_pdu(pdu);
        if (c.expected == fw::traps::ETrapDecoded::kDecoded) {
            // The OID text .1.3.6.1.4.1.4935.1 alone has 19 characters, so the size check below
            // passes only if texts are counted on top of the objects.
            EXPECT_EQ(trap.variables.size(), c.bindings);
            // Its size counts every text it keeps.
            EXPECT_GT(fw::traps::TrapRecordBytes(trap), c.bindings * (sizeof(CSnmpVariable) + 20));
        } else {
            EXPECT_EQ(trap.enterprise, "untouched");
        }
    }
}

TEST_F(TrapDecoding, TextsLongerThanTheBufferAreCut)
{
    // The first text is printable and is shown as it is; the second holds control bytes, shown as
    // hex at three characters a byte, so it outgrows the limit although its raw length equals it.
    const std::string text(fw::traps::kMaxBindingText + 500, 'a');
    const std::string binary(fw::traps::kMaxBindingText, '\x01');
    netsnmp_pdu* pdu = MakePdu(SNMP_MSG_TRAP2, SNMP_VERSION_2c, "127.0.0.7");
    AddVar(pdu, kSnmpTrapOid, 'o', ".1.3.6.1.6.3.1.1.5.1");
    oid name[] = {1, 3, 6, 1, 4, 1, 4935, 1};
    snmp_pdu_add_variable(pdu, name, OID_LENGTH(name), ASN_OCTET_STR, text.data(), text.size());
    snmp_pdu_add_variable(pdu, name, OID_LENGTH(name), ASN_OCTET_STR, binary.data(), binary.size());
    CTrapRecord trap;
    ASSERT_EQ(fw::traps::DecodeTrapPdu(*pdu, trap), fw::traps::ETrapDecoded::kDecoded);
    snmp_free_pdu(pdu);
    ASSERT_EQ(trap.variables.size(), 3u);
    // The opening quote uses one of the kMaxBindingText characters, which leaves one less for the
    // text. A cut value has no closing quote, so readers must not count on one.
    EXPECT_EQ(trap.variables[1].GetValue().str(), "\"" + std::string(fw::traps::kMaxBindingText - 1, 'a'));
    EXPECT_EQ(trap.variables[2].GetValue().str().size(), fw::traps::kMaxBindingText);
    EXPECT_EQ(trap.variables[2].GetValue().str().compare(0, 7, "\"01 01 "), 0);
}

// An optional sign and the digits after it are read up to the first other character, so "2
// (Commit)" gives 2. Text without a leading number gives 0, which a caller can't tell from a real
// 0, and large values stop at 2147483647. Unlike atoi, a leading blank is not skipped: " 5" gives
// 0.
TEST_F(TrapDecoding, LeadingDecimalReadsTheNumberAtTheStart)
{
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"700", 700}, {"1", 1}, {"2 (Commit)", 2}, {"Record", 0}, {"", 0},
                 {"-3", -3},   {"+4", 4}, {"99999999999", 2147483647}, {" 5", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(fw::traps::LeadingDecimal(c.text), c.value) << c.text;
}

}  // namespace
