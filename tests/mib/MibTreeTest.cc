/*
 * Runs the tree manager against real MIB files and checks the records, result codes and messages
 * that a module request yields. Each request loads the module, copies its nodes into records and
 * unloads it again, except for the base module SNMPv2-SMI, which stays. The tests share one
 * manager and one folder for the whole process, so they rely only on state that holds whatever ran
 * before. Load messages describe the latest load and have to be read before the next request. The
 * last test logs from a second thread to see that a load's messages stay its own.
 */
#include "tests/mib/MibTestSupport.h"

#include <atomic>
#include <thread>

using mibtest::CModuleTree;
using mibtest::IsLoaded;
using mibtest::Manager;
using mibtest::Texts;

namespace {

// Compared for equality, so the newline at the end counts.
const char* const kModuleNotRead = "LoadMibTree : ERROR : Could not load MIB module\n";

TEST(MibTree, RequestBeforeTheDirectoryIsSetFailsWithoutMessages) {
    // A manager of its own is needed, since the shared one may already have been given its
    // directory by another test.
    CMibTreeManager fresh;
    CModuleTree tree(&fresh, "SNMPv2-MIB");
    EXPECT_EQ(tree.result.GetCode(), 0x80003E8Eu);
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_TRUE(fresh.GetLoadMessages().IsEmpty());
    EXPECT_EQ(fresh.GetMibDirectory(), "");
}

TEST(MibTree, DirectoryIsSetOnce) {
    CMibTreeManager* manager = Manager();
    // The second call must have no effect. Manager() relies on this too, as it sets the directory
    // again on every use.
    manager->SetMibDirectory("/elsewhere");
    EXPECT_EQ(manager->GetMibDirectory(), mibtest::MibFolder().c_str());
}

// Every shipped module loads cleanly and yields its own objects, with full
// numeric OIDs, below the root of no module.
TEST(MibTree, EachShippedModuleLoadsCleanly) {
    struct Case { const char* module; const char* label; const char* oid; };
    // SNMPv2-TC defines textual conventions and SNMPv2-CONF macros, so these rows have no object
    // to look up and check only the load and the root node.
    const Case cases[] = {
        {"SNMPv2-SMI", "enterprises", ".1.3.6.1.4.1"},
        {"SNMPv2-TC", nullptr, nullptr},
        {"SNMPv2-CONF", nullptr, nullptr},
        {"SNMPv2-MIB", "sysDescr", ".1.3.6.1.2.1.1.1"},
        {"IF-MIB", "ifPhysAddress", ".1.3.6.1.2.1.2.2.1.6"},
        {"SNMP-FRAMEWORK-MIB", "snmpEngineID", ".1.3.6.1.6.3.10.2.1.1"},
        {"SNMP-USER-BASED-SM-MIB", "usmUserName", ".1.3.6.1.6.3.15.1.2.2.1.2"},
        {"SNMP-VIEW-BASED-ACM-MIB", "vacmGroupName", ".1.3.6.1.6.3.16.1.2.1.3"},
    };
    for (const Case& c : cases) {
        CModuleTree tree(Manager(), c.module);
        ASSERT_EQ(tree.result.GetCode(), 0u) << c.module;
        // Read inside the loop because the next request replaces the messages.
        EXPECT_EQ(Texts(Manager()->GetLoadMessages()), std::vector<std::string>{}) << c.module;
        ASSERT_GE(tree.Count(), 1) << c.module;
        // The root comes first in each answer and carries module id -1, as it belongs to no
        // module.
        EXPECT_EQ(tree.Node(0)->GetOid(), ".1") << c.module;
        EXPECT_EQ(tree.Node(0)->GetModuleId(), -1) << c.module;
        if (c.label != nullptr) {
            const CMibTreeNode* node = tree.Find(c.label);
            ASSERT_NE(node, nullptr) << c.module << " " << c.label;
            EXPECT_EQ(node->GetOid(), c.oid) << c.label;
        }
        // "enterprises" belongs to SNMPv2-SMI, so finding it under another module would mean that
        // imported nodes leak into the answer.
        if (std::string(c.module) != "SNMPv2-SMI") {
            EXPECT_EQ(tree.Find("enterprises"), nullptr) << c.module;
            EXPECT_FALSE(IsLoaded(c.module)) << c.module;
        }
    }
    EXPECT_TRUE(IsLoaded("SNMPv2-SMI"));
}

// Holds one node's expected record, with codes beside their words. An access or status that the
// record does not carry is 0 with an empty word.
struct NodeCase {
    const char* label;
    const char* oid;
    int32_t kind;
    int32_t type;
    const char* typeText;
    int32_t access;
    const char* accessText;
    int32_t status;
    const char* statusText;
};

TEST(MibTree, TestModuleNodesCarryKindTypeAccessAndStatus) {
    // Table and entry both have type 0, so only their kinds, 0 and 1, tell them apart. fwTestPort
    // is not accessible and still a column, because that kind comes from the indexed parent and
    // not from the access.
    const NodeCase cases[] = {
        {"fwTestMib", ".1.3.6.1.4.1.99999", 4, 24, "Mib module", 0, "", 0, ""},
        {"fwTestObjects", ".1.3.6.1.4.1.99999.1", -1, 0, "Other", 0, "", 0, ""},
        {"fwTestLevel", ".1.3.6.1.4.1.99999.1.1", 3, 3, "Integer", 19, "Read write", 57, "Current"},
        {"fwTestCounter", ".1.3.6.1.4.1.99999.1.2", 3, 15, "Unsigned integer 32", 18, "Read only", 39, "Deprecated"},
        {"fwTestState", ".1.3.6.1.4.1.99999.1.3", 3, 3, "Integer", 18, "Read only", 57, "Current"},
        {"fwTestName", ".1.3.6.1.4.1.99999.1.4", 3, 2, "Octet string", 19, "Read write", 25, "Obsolete"},
        {"fwTestOffset", ".1.3.6.1.4.1.99999.1.5", 3, 16, "Integer 32", 19, "Read write", 57, "Current"},
        {"fwTestTable", ".1.3.6.1.4.1.99999.1.10", 0, 0, "Other", 21, "Not accessible", 57, "Current"},
        {"fwTestEntry", ".1.3.6.1.4.1.99999.1.10.1", 1, 0, "Other", 21, "Not accessible", 57, "Current"},
        {"fwTestPort", ".1.3.6.1.4.1.99999.1.10.1.1", 2, 16, "Integer 32", 21, "Not accessible", 57, "Current"},
        {"fwTestLabel", ".1.3.6.1.4.1.99999.1.10.1.3", 2, 2, "Octet string", 48, "Read create", 57, "Current"},
        {"fwTestMode", ".1.3.6.1.4.1.99999.1.10.1.4", 2, 3, "Integer", 48, "Read create", 57, "Current"},
        {"fwTestAlarm", ".1.3.6.1.4.1.99999.1.20", -1, 21, "Notification", 0, "", 0, ""},
        {"fwTestGroup", ".1.3.6.1.4.1.99999.2.1", -1, 22, "Object group", 0, "", 0, ""},
        {"fwTestNotifications", ".1.3.6.1.4.1.99999.2.2", 7, 23, "Notification group", 0, "", 0, ""},
        {"fwTestCompliance", ".1.3.6.1.4.1.99999.2.3", 8, 26, "Module comp.", 0, "", 0, ""},
        {"fwTestCapabilities", ".1.3.6.1.4.1.99999.2.4", 9, 25, "Agent capability", 0, "", 0, ""},
    };
    CModuleTree tree(Manager(), "FW-TEST-MIB");
    ASSERT_EQ(tree.result.GetCode(), 0u);
    for (const NodeCase& c : cases) {
        const CMibTreeNode* node = tree.Find(c.label);
        ASSERT_NE(node, nullptr) << c.label;
        EXPECT_EQ(node->GetOid(), c.oid) << c.label;
        EXPECT_EQ(node->GetKind(), c.kind) << c.label;
        EXPECT_EQ(node->GetType(), c.type) << c.label;
        EXPECT_EQ(node->GetTypeText(), c.typeText) << c.label;
        EXPECT_EQ(node->GetAccess(), c.access) << c.label;
        EXPECT_EQ(node->GetAccessText(), c.accessText) << c.label;
        EXPECT_EQ(node->GetStatus(), c.status) << c.label;
        EXPECT_EQ(node->GetStatusText(), c.statusText) << c.label;
        EXPECT_EQ(node->IsColumn(), c.kind == 2) << c.label;
        EXPECT_EQ(node->IsScalar(), c.kind == 3) << c.label;
        std::string oid = c.oid;
        // The subid must equal the last arc of the OID: for ".1.3.6.1.4.1.99999.1.10" the text
        // after the final dot is "10".
        EXPECT_EQ(std::to_string(node->GetSubId()), oid.substr(oid.rfind('.') + 1)) << c.label;
    }
}

TEST(MibTree, RangesEnumerationsIndexesAndDefaults) {
    using Ranges = std::vector<std::pair<std::string, std::string>>;
    // Pairs read upper bound first, so -100..100 is {"100", "-100"}. The empty list of fwTestState
    // shows that named values do not count as a range.
    struct Case { const char* label; Ranges ranges; };
    const Case rangeCases[] = {
        {"fwTestLevel", {{"10", "1"}}},
        {"fwTestCounter", {{"4294967295", "0"}}},   // unsigned: never "-1"
        {"fwTestOffset", {{"100", "-100"}}},
        {"fwTestName", {{"32", "0"}}},
        {"fwTestPort", {{"64", "1"}}},
        {"fwTestState", {}},
    };
    CModuleTree tree(Manager(), "FW-TEST-MIB");
    ASSERT_EQ(tree.result.GetCode(), 0u);
    for (const Case& c : rangeCases) {
        const CMibTreeNode* node = tree.Find(c.label);
        ASSERT_NE(node, nullptr) << c.label;
        // Copied into standard containers so that one comparison covers count, order and both
        // bounds.
        Ranges ranges;
        for (int i = 0; i < node->GetRanges().GetCount(); ++i)
            ranges.emplace_back(node->GetRanges()[i].first.str(), node->GetRanges()[i].second.str());
        EXPECT_EQ(ranges, c.ranges) << c.label;
    }

    using Enums = std::vector<std::pair<std::string, std::string>>;
    // A missing node also gives an empty list, which is just what is expected of fwTestLevel. That
    // check still means something because the range loop above has asserted that fwTestLevel
    // exists.
    auto enums = [&](const char* label) {
        Enums out;
        const CMibTreeNode* node = tree.Find(label);
        if (node == nullptr) return out;
        for (int i = 0; i < node->GetEnumerations().GetCount(); ++i) {
            const CSnmpVariable& e = node->GetEnumerations()[i];
            // The name sits in the OID field of the variable, and the label stays empty.
            EXPECT_EQ(e.GetLabel(), "") << label;
            out.emplace_back(e.GetOid().str(), e.GetValue().str());
        }
        return out;
    };
    EXPECT_EQ(enums("fwTestState"), (Enums{{"up", "1"}, {"down", "2"}}));
    EXPECT_EQ(enums("fwTestMode"), (Enums{{"off", "0"}, {"fxs", "1"}, {"fxo", "2"}}));
    EXPECT_EQ(enums("fwTestLevel"), Enums{});

    // Index names keep their order and appear on the entry alone, neither on the table above it
    // nor on the column that serves as index.
    EXPECT_EQ(Texts(tree.Find("fwTestEntry")->GetIndexes()), (std::vector<std::string>{"fwTestPort", "fwTestLine"}));
    EXPECT_TRUE(tree.Find("fwTestPort")->GetIndexes().IsEmpty());
    EXPECT_TRUE(tree.Find("fwTestTable")->GetIndexes().IsEmpty());

    EXPECT_EQ(tree.Find("fwTestLevel")->GetDefaultValue(), "5");
    // The default of an enumerated column stays the name "fxs" and is not turned into its number
    // 1.
    EXPECT_EQ(tree.Find("fwTestMode")->GetDefaultValue(), "fxs");
    EXPECT_EQ(tree.Find("fwTestState")->GetDefaultValue(), "");
    EXPECT_NE(std::string(tree.Find("fwTestLevel")->GetDescription()).find("A small integer."), std::string::npos);
}

// Only the module's own nodes (and the root of no module), in pre-order;
// child slots of nodes outside the module are null, never dangling.
TEST(MibTree, ModuleRequestReturnsItsNodesInPreOrderAndUnloadsIt) {
    CModuleTree tree(Manager(), "FW-TEST-MIB");
    ASSERT_EQ(tree.result.GetCode(), 0u);
    // Twenty nodes of the module itself plus the root.
    EXPECT_EQ(tree.Count(), 21);
    EXPECT_EQ(tree.Node(0)->GetLabel(), "iso");
    EXPECT_EQ(tree.Find("enterprises"), nullptr);
    // RowStatus is a textual convention, so it has no place in the OID tree.
    EXPECT_EQ(tree.Find("RowStatus"), nullptr);
    std::vector<std::string> oids = tree.Oids();
    for (size_t i = 0; i < oids.size(); ++i) {
        for (size_t j = 0; j < oids.size(); ++j) {
            // The added dot makes the prefix end at a whole arc. ".1.3.6.1.4.1.99999.1.1" is a
            // textual prefix of ".1.3.6.1.4.1.99999.1.10" but not its ancestor, and comparing with
            // "1.1." tells them apart. An ancestor j must have the smaller position.
            if (oids[i].size() > oids[j].size() && oids[i].compare(0, oids[j].size() + 1, oids[j] + ".") == 0) {
                EXPECT_LT(j, i) << oids[j] << " after " << oids[i];
            }
        }
    }

    // The root keeps a slot for each child, but those children belong to other modules and have no
    // record in this answer, so the slots are null.
    const CPointerVector& rootChildren = tree.Node(0)->GetChildren();
    ASSERT_GE(rootChildren.GetCount(), 1);
    for (int i = 0; i < rootChildren.GetCount(); ++i) {
        EXPECT_EQ(rootChildren.GetAt(i), nullptr);
    }
    const CPointerVector& tableChildren = tree.Find("fwTestTable")->GetChildren();
    ASSERT_EQ(tableChildren.GetCount(), 1);
    // Pointers are compared, not labels: a child slot refers to the very record in the node list.
    // CModuleTree deletes each listed record once, so a record must not delete its children.
    EXPECT_EQ(tableChildren.GetAt(0), tree.Find("fwTestEntry"));
    EXPECT_EQ(tree.Find("fwTestEntry")->GetChildren().GetCount(), 5);

    // The module and its direct imports are gone again; the base stays.
    EXPECT_FALSE(IsLoaded("FW-TEST-MIB"));
    EXPECT_FALSE(IsLoaded("SNMPv2-TC"));
    EXPECT_FALSE(IsLoaded("SNMPv2-CONF"));
    EXPECT_TRUE(IsLoaded("SNMPv2-SMI"));

    // The module was unloaded, so this request has to load it anew. The same OIDs in the same
    // order show that unloading left nothing behind to disturb a second load.
    CModuleTree again(Manager(), "FW-TEST-MIB");
    EXPECT_EQ(again.Oids(), oids);
}

// Repeats a request for the one module that is not unloaded, where the second answer comes from
// definitions already in memory.
TEST(MibTree, BaseModuleStaysLoadedAndAnswersTheSameTwice) {
    CModuleTree first(Manager(), "SNMPv2-SMI");
    CModuleTree second(Manager(), "SNMPv2-SMI");
    ASSERT_EQ(first.result.GetCode(), 0u);
    ASSERT_EQ(second.result.GetCode(), 0u);
    EXPECT_EQ(first.Oids(), second.Oids());
    EXPECT_TRUE(IsLoaded("SNMPv2-SMI"));
    EXPECT_NE(first.Find("enterprises"), nullptr);
}

TEST(MibTree, AnyReturnsEveryLoadedNode) {
    // "ANY" is a request word, not a module name. No count is checked, only two nodes that are
    // present while the base module is loaded.
    CModuleTree tree(Manager(), "ANY");
    ASSERT_EQ(tree.result.GetCode(), 0u);
    EXPECT_NE(tree.Find("enterprises"), nullptr);
    EXPECT_NE(tree.Find("iso"), nullptr);
    EXPECT_TRUE(IsLoaded("SNMPv2-SMI"));
}

// A module the parser cannot read, or that the folder lacks, fails the same
// way every time: one message, no node, nothing left loaded.
TEST(MibTree, UnreadableOrMissingModuleFailsWithOneMessage) {
    // The broken module comes again after the missing one, to show that a failure leaves no state
    // that changes the next answer.
    for (const char* module : {"FW-BROKEN-MIB", "NO-SUCH-MIB", "FW-BROKEN-MIB"}) {
        CModuleTree tree(Manager(), module);
        EXPECT_EQ(tree.result.GetCode(), 0x80003E91u) << module;
        EXPECT_EQ(tree.Count(), 0) << module;
        // Exactly one message is expected on each round, so messages from the failed load before
        // must not pile up.
        EXPECT_EQ(Texts(Manager()->GetLoadMessages()), std::vector<std::string>{kModuleNotRead}) << module;
        EXPECT_FALSE(IsLoaded(module)) << module;
    }
    EXPECT_TRUE(IsLoaded("SNMPv2-SMI"));
}

TEST(MibTree, ModuleWithParserComplaintsLoadsAndKeepsTheComplaints) {
    CModuleTree tree(Manager(), "FW-NOISY-MIB");
    // Complaints from the parser do not fail the request: the code is 0 and the nodes are there,
    // and the messages are the only sign.
    ASSERT_EQ(tree.result.GetCode(), 0u);
    ASSERT_NE(tree.Find("fwNoisyValue"), nullptr);
    EXPECT_EQ(tree.Find("fwNoisyValue")->GetKind(), 3);
    std::vector<std::string> messages = Texts(Manager()->GetLoadMessages());
    // The manager's own summary line comes first and at least one line from the library follows.
    // Asserting the size also guards the access to messages[0].
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], "LoadMibTree : Error parsing file\n");
    bool named = false;
    // All lines are searched, so the test does not depend on where the library reports the unknown
    // name.
    for (const std::string& m : messages) named = named || m.find("fwNoSuchThing") != std::string::npos;
    EXPECT_TRUE(named);
}

// The library's log is process-wide: a load keeps only what its own thread
// logged while it loaded.
TEST(MibTree, LoadMessagesHoldNothingLoggedElsewhere) {
    CMibTreeManager* manager = Manager();
    // Logged by the loading thread itself but too early, so filtering by thread alone would not
    // keep it out.
    snmp_log(LOG_WARNING, "logged before the load\n");
    {
        // This module loads without complaints, so any message found must come from elsewhere.
        CModuleTree tree(manager, "FW-TEST-MIB");
        ASSERT_EQ(tree.result.GetCode(), 0u);
        EXPECT_TRUE(manager->GetLoadMessages().IsEmpty());
    }

    std::atomic<bool> stop{false};
    std::atomic<int> logged{0};
    std::thread other([&] {
        while (!stop.load()) {
            snmp_log(LOG_WARNING, "logged by another thread\n");
            logged.fetch_add(1);
        }
    });
    int loads = 0;
    // Goes on until both counts are reached: after 30 loads with only 60 foreign lines it keeps
    // loading. This makes it likely that the two threads really overlap.
    while (loads < 30 || logged.load() < 100) {
        // The noisy module is used so that each load has messages of its own to search through.
        CModuleTree tree(manager, "FW-NOISY-MIB");
        ASSERT_EQ(tree.result.GetCode(), 0u);
        for (const std::string& m : Texts(manager->GetLoadMessages())) {
            EXPECT_EQ(m.find("another thread"), std::string::npos) << m;
        }
        ++loads;
    }
    // Must come before the join, as the other thread loops until it sees the flag.
    stop.store(true);
    other.join();
}

} // namespace
