// The real server program, reached as a client reaches it: login, then the
// SnmpAbstraction, SnmpQuery and MibManager modules on simulated units.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <string>
#include <vector>

#include "client/session/Fleetwarden.h"
#include "idl/CountedServant.h"
#include "platform/paths/Paths.h"
#include "tests/e2e/E2eEnvironment.h"

namespace {

// Runs while the program's globals are initialised, so the environment is known before the tests
// start. GoogleTest takes ownership of the object and deletes it; the pointer only gives the call
// a place to stand.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment);

// Usable from test bodies on, not from initialisers of globals: the world is made in the
// environment's SetUp.
CE2eWorld& World()
{
    return CE2eServerEnvironment::World();
}

// Answers the challenge with an MD5 digest (kind 0): the client session
// itself always answers SHA-1.
class CMd5Challenge : public CountedServant<POA_VxCore::SecurityChallenge> {
public:
    CMd5Challenge(std::string user, std::string password) : m_user(std::move(user)), m_password(std::move(password)) {}
    void Challenge(CORBA::Long challenge, CORBA::String_out user, CORBA::Long& kind,
                   VxCore::ChallengeDigest_out digest) override
    {
        // The digest covers the challenge in decimal, the password and the user name, joined
        // without separators: challenge 42, password "pw" and user "op" give "42pwop". The server
        // must build the same text, so the order cannot change here alone.
        const std::string text = std::to_string(challenge) + m_password + m_user;
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(text.data(), text.size(), md, &n, EVP_md5(), nullptr);
        VxCore::ChallengeDigest_var out = new VxCore::ChallengeDigest(n);
        // The constructor's argument only reserves room; the length has to be set before elements
        // are written. For MD5 it is 16.
        out->length(n);
        for (unsigned int i = 0; i < n; ++i) {
            out[i] = md[i];
        }
        // The receiver of the out values frees them, so the name is a fresh copy and _retn() gives
        // up the sequence instead of letting the _var delete it.
        user = CORBA::string_dup(m_user.c_str());
        kind = 0;
        digest = out._retn();
    }

private:
    std::string m_user;
    std::string m_password;
};

// One logged-in session for the module tests.
CFleetwarden& Session()
{
    return CE2eServerEnvironment::Session();
}

// Reads the value from the simulated unit and not through the server, so a test can tell that a
// write really arrived there.
std::string Served(const std::string& type, const std::string& oid)
{
    return ServedValue(World().Unit(type), oid);
}

TEST(Login, RightUserAndDigestGetTheModulesWrongPasswordIsRefused)
{
    // Each digest kind is tried with the right and a wrong password, so a server that accepted one
    // kind unchecked would show up.
    struct Case {
        const char* label;
        bool md5;
        std::string password;
        bool accepted;
    } cases[] = {
        {"sha1", false, World().Password(), true},
        {"md5", true, World().Password(), true},
        {"sha1 wrong password", false, World().Password() + "x", false},
        {"md5 wrong password", true, "x" + World().Password(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The client session covers the SHA-1 cases; the MD5 ones need a challenge object made by
        // hand.
        if (!c.md5) {
            CFleetwarden session;
            ASSERT_TRUE(session.Connect("127.0.0.1", World().WardenPort()));
            EXPECT_EQ(session.Login(World().User().c_str(), c.password.c_str(), World().Poa()), c.accepted);
            EXPECT_EQ(session.IsLoggedIn(), c.accepted);
            continue;
        }
        VxCore::Fleetwarden_var root = World().RootObject("127.0.0.1");
        PortableServer::Servant_var<CMd5Challenge> answer = new CMd5Challenge(World().User(), c.password);
        // The object has to be active before the call below, because the server calls back to its
        // Challenge method while GetWardenModules is still running.
        PortableServer::ObjectId_var id = World().Poa()->activate_object(answer.in());
        CORBA::Object_var obj = World().Poa()->id_to_reference(id.in());
        VxCore::SecurityChallenge_var challenger = VxCore::SecurityChallenge::_narrow(obj);
        try {
            VxCore::WardenModuleSeq_var modules = root->GetWardenModules(challenger.in());
            // A refusal comes as an exception and not as an empty list, so getting here with a
            // wrong password is a failure.
            EXPECT_TRUE(c.accepted);
            // What exists, in the server's order.
            ASSERT_EQ(modules->length(), 4u);
            EXPECT_TRUE(modules[0u]->_is_a("IDL:VxCore/UnitCollectionEx:1.0"));
            EXPECT_TRUE(modules[1u]->_is_a("IDL:VxCore/MibManager:1.0"));
            EXPECT_TRUE(modules[2u]->_is_a("IDL:VxCore/SnmpAbstraction:1.0"));
            EXPECT_TRUE(modules[3u]->_is_a("IDL:VxCore/SnmpQuery:1.0"));
        } catch (const VxCore::SecurityChallengeException&) {
            EXPECT_FALSE(c.accepted);
        }
        // Takes the servant out of the POA, which otherwise keeps it active under this id after
        // the case has ended.
        World().Poa()->deactivate_object(id.in());
    }
}

TEST(SnmpAbstraction, ScalarGroupReadsAndWritesThroughTheServer)
{
    VxCore::SnmpAbstraction_var abstraction = Session().GetSnmpAbstraction();
    ASSERT_FALSE(CORBA::is_nil(abstraction));
    const std::string mac = World().Mac("classic");

    CORBA::Any any;
    // The blank structure tells the server which type is wanted; the call returns the same Any
    // filled in. Row -1 stands for a structure that is not a table.
    any <<= VxCore::Syslog();
    abstraction->GetSnmpAbstractionStruct(mac.c_str(), any, -1);
    const VxCore::Syslog* read = nullptr;
    ASSERT_TRUE(any >>= read);
    // The extracted pointer belongs to the Any and is pointed at another one later, so the values
    // to put back are copied.
    const VxCore::Syslog original = *read;

    VxCore::Syslog changed = original;
    changed.strStaticHost = CORBA::string_dup("192.0.2.77");
    // Adding one always gives a different port: 514 becomes 515, and 65535 wraps to 0 through the
    // cast.
    changed.usStaticPort = static_cast<CORBA::UShort>(original.usStaticPort + 1);
    CORBA::Any write;
    write <<= changed;
    abstraction->SetSnmpAbstractionStruct(mac.c_str(), write, -1);

    CORBA::Any again;
    // Starts from a blank structure again, so the new values can only come from this second read.
    again <<= VxCore::Syslog();
    abstraction->GetSnmpAbstractionStruct(mac.c_str(), again, -1);
    ASSERT_TRUE(again >>= read);
    EXPECT_STREQ(read->strStaticHost.in(), "192.0.2.77");
    EXPECT_EQ(read->usStaticPort, changed.usStaticPort);

    // The unit is shared by all tests of the program, so its first values are put back.
    CORBA::Any restore;
    restore <<= original;
    abstraction->SetSnmpAbstractionStruct(mac.c_str(), restore, -1);
}

TEST(SnmpAbstraction, TableGroupRowsCountReadAndWrite)
{
    VxCore::SnmpAbstraction_var abstraction = Session().GetSnmpAbstraction();
    const std::string mac = World().Mac("classic");
    CORBA::Long count = 0;
    // The group is named by the interface repository id of its structure.
    abstraction->GetSnmpAbstractionItemCount(mac.c_str(), "IDL:VxCore/Port:1.0", count);
    EXPECT_EQ(count, 4);
    // A plain structure counts as one row.
    abstraction->GetSnmpAbstractionItemCount(mac.c_str(), "IDL:VxCore/Syslog:1.0", count);
    EXPECT_EQ(count, 1);

    CORBA::Any any;
    any <<= VxCore::Port();
    // A table is read and written one row at a time, so a row number takes the place of -1.
    abstraction->GetSnmpAbstractionStruct(mac.c_str(), any, 3);
    const VxCore::Port* row = nullptr;
    ASSERT_TRUE(any >>= row);
    const VxCore::Port original = *row;
    VxCore::Port changed = original;
    // Picks a value that differs from the one read: 1 becomes 2, and anything else becomes 1.
    // Without a real change the check below would pass even if the write did nothing.
    changed.lChangeState = original.lChangeState == 1 ? 2 : 1;
    CORBA::Any write;
    write <<= changed;
    abstraction->SetSnmpAbstractionStruct(mac.c_str(), write, 3);
    CORBA::Any again;
    again <<= VxCore::Port();
    abstraction->GetSnmpAbstractionStruct(mac.c_str(), again, 3);
    ASSERT_TRUE(again >>= row);
    EXPECT_EQ(row->lChangeState, changed.lChangeState);
    CORBA::Any restore;
    restore <<= original;
    abstraction->SetSnmpAbstractionStruct(mac.c_str(), restore, 3);
}

TEST(SnmpAbstraction, ConditionsAndActionsRunOnTheUnit)
{
    VxCore::SnmpAbstraction_var abstraction = Session().GetSnmpAbstraction();
    const std::string mac = World().Mac("classic");
    const struct {
        const char* name;
        bool expected;
    } conditions[] = {{"IsCurrentSignalingProtocolSip", true}, {"IsCurrentSignalingProtocolMgcp", false}};
    for (const auto& c : conditions) {
        // Starts as the opposite of what is expected, so a call that leaves the result alone fails
        // the check.
        CORBA::Boolean result = !c.expected;
        abstraction->GetSnmpAbstractionCondition(mac.c_str(), c.name, result);
        EXPECT_EQ(static_cast<bool>(result), c.expected) << c.name;
    }

    CORBA::Any none;
    abstraction->SetSnmpAbstractionFunction(mac.c_str(), "SaveRunningConfiguration", none);
    // The effect is looked for on the unit. This object reads 1 after SaveRunningConfiguration;
    // after SaveConfig, the test of the saved files expects 2 from it.
    EXPECT_EQ(Served("classic", ".1.3.6.1.4.1.4935.20.1.4.4.0"), "1");
    VxCore::SeqString_var warnings;
    abstraction->SetSnmpAbstractionFunctionWithReturnWarning(mac.c_str(), "SaveRunningConfiguration", none,
                                                             warnings.out());
    // No warnings means an empty sequence, which is still there to be read.
    EXPECT_EQ(warnings->length(), 0u);
}

TEST(SnmpAbstraction, DescriptionsOfAUnitType)
{
    VxCore::SnmpAbstraction_var abstraction = Session().GetSnmpAbstraction();
    VxCore::SeqSnmpAbstractionDescription_var descriptions;
    abstraction->GetSnmpAbstractionInfoItems(1, descriptions.out());
    const struct {
        const char* name;
        CORBA::Long kind;
        // The kind tells the entries apart: 1 for structures, 2 for actions and 3 for conditions.
        // The item count is compared for structures only.
        CORBA::ULong items;
    } wanted[] = {{"IDL:VxCore/Syslog:1.0", 1, 4},
                  {"IDL:VxCore/Port:1.0", 1, 7},
                  {"SaveRunningConfiguration", 2, 0},
                  {"IsCurrentSignalingProtocolSip", 3, 0}};
    for (const auto& w : wanted) {
        SCOPED_TRACE(w.name);
        const VxCore::SnmpAbstractionDescription* found = nullptr;
        for (CORBA::ULong i = 0; i < descriptions->length(); ++i) {
            // Points into the sequence held by descriptions, so it is good only until the next
            // call that fills descriptions again.
            if (std::string(descriptions[i].strName.in()) == w.name) found = &descriptions[i];
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->lType, w.kind);
        if (w.kind == 1) {
            ASSERT_EQ(found->items.length(), w.items);
            for (CORBA::ULong i = 0; i < found->items.length(); ++i) {
                EXPECT_GT(found->items[i].lType, 0) << i;
                EXPECT_NE(std::string(found->items[i].strName.in()), "") << i;
            }
        }
    }
    // An unknown unit type gives an empty list here, whereas GetMibModulesInfo raises an exception
    // for the same number.
    abstraction->GetSnmpAbstractionInfoItems(99, descriptions.out());
    EXPECT_EQ(descriptions->length(), 0u);
}

TEST(SnmpAbstraction, FailuresArriveAsTheirExceptionsWithTheirTexts)
{
    VxCore::SnmpAbstraction_var abstraction = Session().GetSnmpAbstraction();
    const std::string classic = World().Mac("classic");
    struct Case {
        const char* label;
        std::string mac;
        // Builds the Any anew for its case; the type inside it is what the server has to accept or
        // refuse.
        std::function<CORBA::Any()> make;
        CORBA::Long row;
        // Chooses the exception class: a unit that does not answer raises SnmpTimeOutException,
        // the other failures raise WardenException.
        bool timeout;
        const char* text;
    } cases[] = {
        {"unknown MAC", "02005EA1FFFF", [] { CORBA::Any a; a <<= VxCore::Syslog(); return a; }, -1, false,
         "Unknown MacAddress."},
        {"structure the type lacks", classic, [] { CORBA::Any a; a <<= VxCore::HostConfig_gen5(); return a; }, -1,
         false, "Unsupported type."},
        {"table read whole", classic, [] { CORBA::Any a; a <<= VxCore::Port(); return a; }, -1, false,
         "The structure is a table."},
        {"dead unit", World().DeadMac(), [] { CORBA::Any a; a <<= VxCore::Syslog(); return a; }, -1, true,
         "Timeout error"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        CORBA::Any any = c.make();
        const auto call = [&] { abstraction->GetSnmpAbstractionStruct(c.mac.c_str(), any, c.row); };
        if (c.timeout) {
            EXPECT_EQ(Raised<VxCore::SnmpTimeOutException>(call), c.text);
        } else {
            EXPECT_EQ(Raised<VxCore::WardenException>(call), c.text);
        }
    }
    // An action on an unknown unit fails before any save step.
    CORBA::Any none;
    EXPECT_EQ(Raised<VxCore::WardenException>(
                  [&] { abstraction->SetSnmpAbstractionFunction("02005EA1FFFF", "SaveConfig", none); }),
              "Unknown MacAddress.");
    // For a unit and an action that both exist, this call ends in the CORBA system exception. The
    // cases below show that the unit and the name are checked before that.
    EXPECT_THROW(
        {
            CORBA::Any_var out;
            abstraction->GetSnmpAbstractionFunction(classic.c_str(), "SaveConfig", out.out());
        },
        CORBA::NO_IMPLEMENT);
    // A name that is no action of the unit, or no unit, gets the interface's
    // own exception.
    const struct {
        std::string mac;
        const char* name;
        const char* text;
    } unknown[] = {
        {classic, "NoSuchFunction", "Unsupported type."},
        {"02005EA1FFFF", "SaveConfig", "Unknown MacAddress."},
    };
    for (const auto& u : unknown) {
        EXPECT_EQ(Raised<VxCore::WardenException>([&] {
                      CORBA::Any_var out;
                      abstraction->GetSnmpAbstractionFunction(u.mac.c_str(), u.name, out.out());
                  }),
                  u.text)
            << u.name;
    }
}

TEST(SnmpAbstraction, SaveActionsWriteTheUnitsFiles)
{
    VxCore::SnmpAbstraction_var abstraction = Session().GetSnmpAbstraction();
    const std::string classic = World().Mac("classic");
    CORBA::Any nothing;
    // The save step of an action writes the unit's XML file; a unit without a
    // configuration file of its own starts from its type's default.
    const std::string gen5 = World().Mac("gen5");
    // The test reads the files straight from the server's directories, so it has to run on the
    // same machine and root as the server.
    const std::string cfgDir = fw::paths::CfgFileDir() + "/";
    const std::string defaults = fw::paths::DefaultCfgFileDir() + "/";
    const std::string head = "<VX_Config_File VersionNumber=\"1.0\" FileId=\"ConfigFile\">\r\n";
    const std::string end = "</VX_Config_File>\r\n";
    abstraction->SetSnmpAbstractionFunction(gen5.c_str(), "SaveConfig", nothing);
    EXPECT_EQ(Served("gen5", ".1.3.6.1.4.1.4935.20.1.4.4.0"), "2");
    // The unit had no .cfg of its own, so the one now there must be a plain copy of the default
    // for its type.
    EXPECT_EQ(fwtest::ReadFile(cfgDir + gen5 + ".cfg"), fwtest::ReadFile(defaults + "vx5800-default.cfg"));
    const std::string xml = fwtest::ReadFile(cfgDir + gen5 + ".xml");
    // The object's OID is split in two: Prefix names the object and Suffix its instance, 0 for a
    // scalar. Unlike the .cfg lines, the prefix has no leading dot.
    const std::string host = "<Object Name=\"VANTRELIX-DEMO-MIB_vxmSyslogStaticHost\" "
                             "Prefix=\"1.3.6.1.4.1.4935.20.1.1.6.3\" Suffix=\"0\" Value=\"syslog.example.net\"/>\r\n";
    EXPECT_EQ(xml.substr(0, head.size()), head);
    EXPECT_NE(xml.find(host), std::string::npos);
    // Checked before the subtraction below: the sizes are unsigned, so a shorter file would give a
    // huge start position and substr would throw.
    ASSERT_GE(xml.size(), end.size());
    EXPECT_EQ(xml.substr(xml.size() - end.size()), end);
    abstraction->SetSnmpAbstractionFunction(gen5.c_str(), "SaveConfigWithSnmpSpecific", nothing);
    const std::string snmpTemplate = fwtest::ReadFile(defaults + "SnmpGenericTemplate.xml");
    // The second action writes the same XML up to its closing line and puts the SNMP template in
    // that line's place, so the template has to bring the end of the document itself.
    EXPECT_EQ(fwtest::ReadFile(cfgDir + gen5 + ".xml"), xml.substr(0, xml.size() - end.size()) + snmpTemplate);

    // The script, with the warning of a value the style sheet cannot carry,
    // handed back by the action that asked for it.
    {
        // The stream lives in a block of its own, so the file is flushed and closed before the
        // server is asked to read it.
        std::ofstream cfg(cfgDir + classic + ".cfg", std::ios::binary | std::ios::trunc);
        // Two settings: a plain address, and a user agent whose value, a "b", holds the quotes
        // that the script uses as delimiters.
        cfg << "VANTRELIX-DEMO-MIB::vxmSyslogStaticHost : .1.3.6.1.4.1.4935.20.1.1.6.3 : .0 : 4=\"192.0.2.7\"\r\n"
               "VANTRELIX-DEMO-MIB::vxmSipUserAgent : .1.3.6.1.4.1.4935.20.1.1.9.1 : .0 : 4=\"a \"b\"\"\r\n";
    }
    VxCore::SeqString_var warnings;
    abstraction->SetSnmpAbstractionFunctionWithReturnWarning(classic.c_str(), "SaveTgxScript", nothing,
                                                             warnings.out());
    ASSERT_EQ(warnings->length(), 1u);
    EXPECT_STREQ(warnings[0].in(),
                 " vxmSipUserAgent: a value holding a double quote cannot be written in the script; left out");
    // The script keeps the first setting and puts a comment in place of the second, so one bad
    // value does not stop the rest. The warning handed back is that comment without its
    // "#WARNING", which is why it begins with a space.
    EXPECT_EQ(fwtest::ReadFile(cfgDir + classic + "_TGX_Script.cfg"),
              "# Vantrelix unit script\r\nset vxmSyslogStaticHost \"192.0.2.7\"\r\n"
              "#WARNING vxmSipUserAgent: a value holding a double quote cannot be written in the script; left out\r\n"
              "# end\r\n");
}

TEST(SnmpQuery, GetWalkTableAndSetOnAUnit)
{
    VxCore::SnmpQuery_var query = Session().GetSnmpQuery();
    ASSERT_FALSE(CORBA::is_nil(query));
    const std::string mac = World().Mac("classic");

    // Type and value of a request play no part.
    VxCore::SeqSnmpVarBind binds;
    binds.length(2);
    binds[0].strOid = CORBA::string_dup(".1.3.6.1.2.1.1.2.0");
    binds[0].lType = 99;
    binds[0].strValue = CORBA::string_dup("ignored");
    // Only the OID is set for this entry; for a read that is enough.
    binds[1].strOid = CORBA::string_dup(".1.3.6.1.4.1.4935.20.1.1.1.2.0");
    query->GetSnmp(mac.c_str(), binds);
    ASSERT_EQ(binds.length(), 2u);
    EXPECT_EQ(std::string(binds[0].strValue.in()), World().Unit("classic").Config().sysObjectId);
    // The 99 and the text "ignored" sent with the request are overwritten: an object identifier
    // comes back as type 1, a text as type 2.
    EXPECT_EQ(binds[0].lType, 1);
    EXPECT_STREQ(binds[1].strValue.in(), "HW-C2");
    EXPECT_EQ(binds[1].lType, 2);

    VxCore::SeqSnmpVarBind_var walked;
    query->GetSnmpWalk(mac.c_str(), ".1.3.6.1.2.1.1", walked.out());
    ASSERT_GE(walked->length(), 2u);
    for (CORBA::ULong i = 0; i < walked->length(); ++i) {
        // A match at position 0 means that the OID starts with the walked root. The final dot
        // matters: without it .1.3.6.1.2.1.11 would pass as part of .1.3.6.1.2.1.1.
        EXPECT_EQ(std::string(walked[i].strOid.in()).rfind(".1.3.6.1.2.1.1.", 0), 0u) << walked[i].strOid.in();
    }

    VxCore::SeqString columns;
    columns.length(2);
    // The table is asked for by its columns, here ifIndex and ifType of the interfaces table.
    columns[0] = CORBA::string_dup(".1.3.6.1.2.1.2.2.1.1");
    columns[1] = CORBA::string_dup(".1.3.6.1.2.1.2.2.1.3");
    VxCore::SnmpTable_var table;
    query->GetSnmpTable(mac.c_str(), columns, table.out());
    EXPECT_EQ(table->lRowCount, 1);
    EXPECT_EQ(table->lColumnCount, 2);
    ASSERT_EQ(table->seqCells.length(), 2u);
    // With one row of two columns, cell 1 is the second column, the interface type; 6 stands for
    // Ethernet.
    EXPECT_STREQ(table->seqCells[1].strValue.in(), "6");

    const char* oid = ".1.3.6.1.4.1.4935.20.1.1.8.1.0";
    VxCore::SeqSnmpVarBind set;
    set.length(1);
    set[0].strOid = CORBA::string_dup(oid);
    // The same type number with which text values come back from a read.
    set[0].lType = 2;
    set[0].strValue = CORBA::string_dup("set through the server");
    query->SetSnmp(mac.c_str(), false, set);
    // Read from the unit itself, so the server cannot answer with what it was just sent.
    EXPECT_EQ(Served("classic", oid), "set through the server");
}

TEST(SnmpQuery, UsmTableListsTheUnitsUsers)
{
    VxCore::SnmpQuery_var query = Session().GetSnmpQuery();
    VxCore::SnmpTable_var table;
    query->GetSnmpUsmTable(World().Mac("gen5").c_str(), table.out());
    EXPECT_EQ(table->lColumnCount, 5);
    ASSERT_GE(table->lRowCount, 1);
    // The grid must be complete, as the loop below works out cell positions from the row number.
    ASSERT_EQ(table->seqCells.length(), static_cast<CORBA::ULong>(table->lRowCount * 5));
    bool found = false;
    for (CORBA::Long r = 0; r < table->lRowCount; ++r) {
        // The cells lie row after row, five to a row: row 1 takes cells 5 to 9, with the name in
        // cell 5, the authentication protocol in cell 6 and the privacy protocol in cell 8.
        if (std::string(table->seqCells[static_cast<CORBA::ULong>(r * 5)].strValue.in()) == "fwadmin") {
            found = true;
            EXPECT_STREQ(table->seqCells[static_cast<CORBA::ULong>(r * 5 + 1)].strValue.in(), "2");   // HMAC-SHA
            EXPECT_STREQ(table->seqCells[static_cast<CORBA::ULong>(r * 5 + 3)].strValue.in(), "1");   // DES
        }
    }
    // Needed because the loop checks nothing when the user is absent.
    EXPECT_TRUE(found);
}

TEST(SnmpQuery, SilentAndUnknownUnitsRaise)
{
    VxCore::SnmpQuery_var query = Session().GetSnmpQuery();
    VxCore::SeqSnmpVarBind binds;
    binds.length(1);
    binds[0].strOid = CORBA::string_dup(".1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(Raised<VxCore::SnmpTimeOutException>([&] { query->GetSnmp(World().DeadMac().c_str(), binds); }),
              "Timeout error");
    // The binds are passed in and out; a call that fails must leave the caller's entry in place.
    EXPECT_EQ(binds.length(), 1u);
    // SnmpQuery has a text of its own for an unknown unit; the abstraction says "Unknown
    // MacAddress." for the same address.
    EXPECT_EQ(Raised<VxCore::WardenException>([&] { query->GetSnmp("02005EA1FFFF", binds); }),
              "Unit not found in Fleetwarden collection");
}

TEST(MibManager, ModulesOfADemoTypeAndOneModuleTree)
{
    VxCore::MibManager_var mibs = Session().GetMibManager();
    ASSERT_FALSE(CORBA::is_nil(mibs));
    VxCore::SeqMibModuleInfo_var modules;
    CORBA::Long version = 0;
    mibs->GetMibModulesInfo(1, modules.out(), version);
    EXPECT_EQ(version, 1);
    ASSERT_EQ(modules->length(), 3u);
    // The order is part of the check, and the tree below is asked for by position: entry 2 is the
    // demo module.
    const char* names[] = {"SNMPv2-MIB", "IF-MIB", "VANTRELIX-DEMO-MIB"};
    for (CORBA::ULong i = 0; i < 3; ++i) {
        EXPECT_STREQ(modules[i].strModuleName.in(), names[i]);
        EXPECT_GT(modules[i].lFileTime, 0);
    }
    VxCore::SeqMibModuleInfo_var none;
    EXPECT_EQ(Raised<VxCore::WardenException>([&] { mibs->GetMibModulesInfo(99, none.out(), version); }),
              "Unit ID not found");

    VxCore::SeqMibNodeInfo_var nodes;
    CORBA::Boolean loaded = false;
    VxCore::SeqString_var messages;
    mibs->GetMibModuleTree(modules[2u], nodes.out(), loaded, messages.out());
    // Success is reported twice, by the flag and by an empty list of messages, and the two have to
    // agree.
    EXPECT_TRUE(loaded);
    EXPECT_EQ(messages->length(), 0u);
    ASSERT_GT(nodes->length(), 10u);
    bool column = false;
    for (CORBA::ULong i = 0; i < nodes->length(); ++i) {
        // Stays true once a node of kind 2 has been seen; one such node anywhere in the tree is
        // enough.
        column = column || nodes[i].lKind == 2;
    }
    EXPECT_TRUE(column);

    VxCore::SeqLong_var types;
    // The classic type and the classic type without SIP ALG share version 1.
    mibs->GetUnitId(1, types.out());
    // Copied out and sorted, so the test does not depend on the order in which the server lists
    // the types.
    std::vector<CORBA::Long> ids(types->get_buffer(), types->get_buffer() + types->length());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<CORBA::Long>{1, 3}));
    // A version that no type has gives an empty list and no exception.
    mibs->GetUnitId(77, types.out());
    EXPECT_EQ(types->length(), 0u);
}

TEST(StartUp, ATakenInterfacePortEndsTheStartWithItsEvent)
{
    // The suite's server holds the interface port this root is configured
    // with; the second start gets a trap port of its own.
    World().SetTrapPortSetting(FreeUdpPort());
    // Runs the suite's own server command a second time and waits for it to end, while the first
    // server keeps running.
    fwtest::Outcome o = fwtest::RunProgram(World().ServerCommand());
    // Put back straight after the run: the next test needs the configured trap port to be the one
    // the running server holds.
    World().SetTrapPortSetting(World().TrapPort());
    EXPECT_NE(o.exitCode, 0);
    const std::string event = "Error:: Failed to start the Fleetwarden, interface port is not available, Port:" +
                              std::to_string(World().WardenPort()) + ".\n";
    // The stop message must follow the event directly, and the check after it makes sure that the
    // service never reported itself as running.
    EXPECT_NE(o.out.find(event + "Service Control Manager: SERVICE_STOPPED\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("SERVICE_RUNNING"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("port " + std::to_string(World().WardenPort())), std::string::npos) << o.err;
}

TEST(StartUp, ATakenTrapPortEndsTheStartBeforeAnythingElse)
{
    // The suite's server holds both ports: the trap port is tried first. The
    // console wraps event texts at 80 columns.
    fwtest::Outcome o = fwtest::RunProgram(World().ServerCommand());
    EXPECT_EQ(o.exitCode, 1);
    const std::string tail = "Error:: Failed to start the Fleetwarden, Trap port listener is not availlable ,\nPort:" +
                             std::to_string(World().TrapPort()) + ".\nService Control Manager: SERVICE_STOPPED\n";
    ASSERT_GE(o.out.size(), tail.size()) << o.out;
    // Compares the end of the output, so nothing may be printed after the stop message.
    EXPECT_EQ(o.out.substr(o.out.size() - tail.size()), tail) << o.out;
    EXPECT_EQ(o.out.find("SERVICE_RUNNING"), std::string::npos) << o.out;
}

TEST(StartUp, MissingDataSourcesEndTheStartWithItsEvent)
{
    // A root without odbc.ini, and no data sources of this process either;
    // only a trap port of its own (162 may be another receiver's).
    fwtest::TempDir root;
    fw::paths::SetRoot(root.Path());
    // The setting is written under whichever root is current, so the root is switched for this one
    // call and then set back to the suite's.
    World().SetTrapPortSetting(FreeUdpPort());
    fw::paths::SetRoot(World().Root());
    const char* inherited = std::getenv("ODBCINI");
    // Copied, because the pointer from getenv may no longer be valid once the variable is removed.
    const std::string saved = inherited != nullptr ? inherited : "";
    // The started program inherits this environment and could otherwise find the suite's data
    // sources through ODBCINI.
    unsetenv("ODBCINI");
    fwtest::Outcome o = fwtest::RunProgram({FLEETWARDEN_BIN, "--root", root.Path(), "-console"});
    if (!saved.empty()) setenv("ODBCINI", saved.c_str(), 1);
    EXPECT_NE(o.exitCode, 0);
    EXPECT_NE(o.out.find("Error:: Unable to open database\nService Control Manager: SERVICE_STOPPED\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("SERVICE_RUNNING"), std::string::npos) << o.out;
}

// Last: the suite's server stops in order on SIGTERM and its process ends.
TEST(ShutDown, SigtermStopsTheServerInOrder)
{
    std::string output;
    // StopServer returns the exit status and fills output with what the server printed; only the
    // closing lines are compared, as earlier output depends on the tests run.
    EXPECT_EQ(World().StopServer(output), 0) << output;
    const std::string tail = "Service Control Manager: SERVICE_STOP_PENDING\n"
                             "Information:: \"Fleetwarden Network 3.2\" stopped successfully.\n"
                             "Service Control Manager: SERVICE_STOPPED\n";
    ASSERT_GE(output.size(), tail.size()) << output;
    EXPECT_EQ(output.substr(output.size() - tail.size()), tail) << output;
}

}  // namespace
