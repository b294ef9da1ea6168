// The MIB node model without a server: cache files (round trip, damage of
// every kind, the text prefixes, module names), the tree builder (added
// parents, order, duplicates, labels of OIDs) and the tree items (pictures,
// read/write flags, texts, leaves), and the result markup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <unistd.h>

#include "client/snmptools/mib/MibArchive.h"
#include "client/snmptools/mib/MibModuleCache.h"
#include "client/snmptools/mib/MibNodeWrapper.h"
#include "client/snmptools/mib/MibTreeBuilder.h"
#include "client/snmptools/mib/ResultMarkup.h"
#include "client/snmptools/mib/SnmpHelper.h"
#include "platform/paths/Paths.h"

namespace fs = std::filesystem;

namespace {

// Exercises cached MIB records, the tree assembled from them and the text shown for them, with
// hand-made nodes in place of compiled modules. One path goes from nodes to archive bytes to a
// file in a temporary folder and back through the cache's Read, which appends to a table the
// caller already holds. The other puts nodes straight into a builder, calls Assemble to link them
// by index, then wraps them into an owned tree that the helpers search by label. Assemble has to
// come after the last node is added and before labels or wrappers are asked for. The remaining
// tests need no tree: they check enumeration mapping, requests without a session, and colour tags.
CMibNode Node(const std::string& oid, const std::string& label, int kind, int access = CMibNode::kReadOnly)
{
    CMibNode n;
    n.SetOid(oid);
    n.SetLabel(label);
    // The sub-identifier is the last component of the OID: ".1.3.6" gives rfind 4, so the text
    // from position 5 is "6" and the number is 6. Sibling order depends on this number, so it must
    // agree with the OID.
    n.SetSubId(std::atoi(oid.substr(oid.rfind('.') + 1).c_str()));
    n.SetKind(kind);
    n.SetAccess(access);
    return n;
}

// Fills the fields whose round trip is easiest to get wrong: quotes inside a default value, a line
// break and a non-ASCII letter in the description, a range bound of 4294967295 that does not fit a
// signed 32-bit integer, and a negative enumeration value. Bounds and values are kept as text.
CMibNode FullNode()
{
    CMibNode n = Node(".1.3.6.1.2.1.2.2.1.7", "ifAdminStatus", CMibNode::kColumn, CMibNode::kReadWrite);
    n.SetType(2);
    n.SetTypeText("INTEGER");
    n.SetAccessText("read-write");
    n.SetDefaultValue("\"up\"");
    n.SetStatus(1);
    n.SetStatusText("current");
    n.SetDescription("The desired state.\n    Second line é.");
    n.SetIndexes({"ifIndex", "other"});
    n.SetRanges({{"255", "0"}, {"4294967295", "7"}});
    // An enumeration entry is stored in a variable binding: the label goes in the OID field and
    // the number, as text, in the value field.
    CSnmpVarBind up, down;
    up.SetOid("up");
    up.SetValue("1");
    down.SetOid("down");
    down.SetValue("-2");
    n.SetEnumerations({up, down});
    // These links are positions in some node table and mean nothing in another one. They are set
    // here so that the round-trip test can show that the file does not carry them.
    n.AddChild(3);
    n.SetParent(1);
    return n;
}

// Gives each test its own temporary directory and the means to write or read raw module files
// behind the cache's back. That is how damaged files get in front of Read, and how the exact bytes
// produced by Write can be inspected.
class CacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/fw-mibcache-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // Only the name is set here; the folder itself is not created. The first Write has to make
        // it, and Put makes it for tests that place their own bytes.
        m_folder = m_dir + "/server_1002";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A file of the given nodes with its header, as the cache writes it.
    std::string Bytes(int32_t version, int32_t id, std::vector<CMibNode> nodes, std::optional<int32_t> count = {})
    {
        // The layout is three 32-bit integers (version, module id, node count), so 12 bytes of
        // header, followed by the node records without separators. Passing a count makes the
        // header disagree with the records: a count of 2 with one node announces a record that is
        // not there.
        CMibArchive ar = CMibArchive::ForStoring();
        int32_t n = count ? *count : static_cast<int32_t>(nodes.size());
        ar.Int32(version);
        ar.Int32(id);
        ar.Int32(n);
        // Serialize is called on non-const nodes, which is why the list is taken by value: the
        // caller's nodes cannot be changed by it.
        for (CMibNode& node : nodes) node.Serialize(ar);
        return ar.Bytes();
    }
    void Put(const std::string& module, const std::string& bytes)
    {
        fs::create_directories(m_folder);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // a Read right after it sees the whole file. Opening it also truncates, so a shorter case
        // leaves no tail of a longer one. Binary mode keeps the bytes unchanged.
        std::ofstream(m_folder + "/" + module + ".arc", std::ios::binary) << bytes;
    }
    std::string Get(const std::string& module)
    {
        // A file that is missing or cannot be opened gives an empty string, not an error, so a
        // caller that expects content has to check the bytes.
        std::ifstream in(m_folder + "/" + module + ".arc", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string m_dir;
    std::string m_folder;
};

// Covers the start index of Write, the permissions of the new folder and the appending done by
// Read, as well as the record fields themselves.
TEST_F(CacheTest, AWrittenModuleReadsBackAsTheSameNodesWithoutLinks)
{
    CMibModuleCache cache(m_folder);
    std::vector<CMibNode> written = {Node(".1.3", "skipped", -1), FullNode(), Node(".1.3.6", "dod", -1)};
    // Constructing the cache must not touch the disk; the folder appears with the first successful
    // Write.
    EXPECT_FALSE(fs::exists(m_folder));
    // The final argument is the index of the first node to store. With 1, the node labelled
    // "skipped" stays out and the file holds two records. This lets one shared table be written
    // module by module.
    ASSERT_TRUE(cache.Write("IF-MIB", 77, 1, written, 1));
    // The folder must belong to its owner alone, mode 0700. The mask drops the special bits such
    // as set-group-ID, which can be inherited from the parent directory and would make the
    // comparison fail.
    EXPECT_EQ(fs::status(m_folder).permissions() & fs::perms::all, fs::perms::owner_all);

    // One node is already in the table, and Read must add behind it. It also makes the positions
    // line up: written[0] was skipped and read[0] was there before, so index i means the same
    // record in both vectors for 1 and 2.
    std::vector<CMibNode> read = {Node(".1", "already", -1)};
    ASSERT_TRUE(cache.Read("IF-MIB", 77, 1, read));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].GetLabel(), "already");
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        // SameRecord has to ignore the tree links: written[1] has a child and a parent while the
        // node read back has neither, and the two must still count as equal. The links are
        // therefore checked separately below.
        EXPECT_TRUE(read[i].SameRecord(written[i]));
        EXPECT_TRUE(read[i].GetChildren().empty());
        EXPECT_EQ(read[i].GetParent(), -1);
    }
    EXPECT_EQ(read[1].GetIndexCount(), 2);
    EXPECT_EQ(read[1].GetRangeCount(), 2);
    // Nothing but the file is left behind by the atomic write.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

// Read is all or nothing: a file that turns out bad halfway must not leave the nodes before the
// damage in the table. Callers can therefore try the cache first and fall back without cleaning
// up.
TEST_F(CacheTest, EveryDamagedOrOutdatedFileIsRefusedAndLeavesTheTableAsItWas)
{
    // Builds a full node whose three lists have chosen lengths, so that one limit can be crossed
    // while the other two lists stay empty.
    const auto withLists = [](size_t indexes, size_t ranges, size_t enums) {
        CMibNode n = FullNode();
        n.SetIndexes(std::vector<std::string>(indexes, "i"));
        n.SetRanges(std::vector<CMibNode::CRange>(ranges, {"1", "0"}));
        n.SetEnumerations(std::vector<CSnmpVarBind>(enums));
        return n;
    };
    // Two records matter here. Cutting 9 bytes off the end damages the second and leaves the first
    // readable, which is the case where a reader that appends as it goes would leave one node too
    // many.
    const std::string good = Bytes(1, 5, {FullNode(), FullNode()});
    // Limits are tested on both sides. A node with 1024 entries in all three lists at once is
    // accepted, so the limit applies to a list and not to their sum, while 1025 in one list alone
    // is refused. The version and module id in the header must both match what the caller asks
    // for.
    const struct {
        const char* what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"intact", good, true},
        {"cut in the middle of the second record", good.substr(0, good.size() - 9), false},
        {"cut inside the header", good.substr(0, 6), false},
        {"empty file", "", false},
        {"other module id", Bytes(1, 6, {FullNode()}), false},
        {"other format version", Bytes(2, 5, {FullNode()}), false},
        {"node count above 10000", Bytes(1, 5, {}, 10001), false},
        {"negative node count", Bytes(1, 5, {}, -1), false},
        {"1024 indexes, ranges and enumerations", Bytes(1, 5, {FullNode(), withLists(1024, 1024, 1024)}), true},
        {"1025 indexes", Bytes(1, 5, {FullNode(), withLists(1025, 0, 0)}), false},
        {"1025 ranges", Bytes(1, 5, {FullNode(), withLists(0, 1025, 0)}), false},
        {"1025 enumerations", Bytes(1, 5, {FullNode(), withLists(0, 0, 1025)}), false},
        {"more nodes announced than stored", Bytes(1, 5, {FullNode()}, 2), false},
    };
    CMibModuleCache cache(m_folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("MOD", c.bytes);
        std::vector<CMibNode> table = {Node(".1", "kept", -1)};
        // The arguments are module id 5 and format version 1, the reverse of the order in which
        // Bytes takes them.
        EXPECT_EQ(cache.Read("MOD", 5, 1, table), c.accepted);
        // Both accepted files hold two records, so the table grows from one node to three; after a
        // refusal the single earlier node must be what remains.
        ASSERT_EQ(table.size(), c.accepted ? 3u : 1u);
        EXPECT_EQ(table[0].GetLabel(), "kept");
    }
}

// The node limit is inclusive: 10000 passes here, while a header announcing 10001 is refused in
// the test above.
TEST_F(CacheTest, ExactlyTenThousandNodesAreRead)
{
    std::vector<CMibNode> many(10000, Node(".1.3", "n", -1));
    Put("BIG", Bytes(1, 1, many));
    std::vector<CMibNode> table;
    EXPECT_TRUE(CMibModuleCache(m_folder).Read("BIG", 1, 1, table));
    EXPECT_EQ(table.size(), 10000u);
}

// A length up to 254 takes one byte. From 255 the byte FF announces a 16-bit length, low byte
// first, so 255 becomes FF FF 00. From 0xFFFE the 16-bit field is itself FFFF and a 32-bit length
// follows, giving FF FF FF FE FF 00 00. The cases sit on both sides of each switch, because a
// prefix one size off would shift the rest of the record.
TEST_F(CacheTest, TextLengthPrefixesGrowAt255And0xFFFE)
{
    const struct {
        size_t length;
        std::string prefix;
    } cases[] = {
        {0, std::string("\x00", 1)},
        {254, std::string("\xFE", 1)},
        {255, std::string("\xFF\xFF\x00", 3)},
        {0xFFFD, std::string("\xFF\xFD\xFF", 3)},
        {0xFFFE, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
    };
    CMibModuleCache cache(m_folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        CMibNode n = Node(".1", "root", -1);
        // The OID is the first text in a record, so its prefix starts right behind the header. A
        // run of x is no valid OID, and the cache must store and return it all the same: it does
        // not check the content.
        n.SetOid(std::string(c.length, 'x'));
        ASSERT_TRUE(cache.Write("TEXT", 1, 1, {n}, 0));
        const std::string bytes = Get("TEXT");
        // Header (12 bytes), then the OID's prefix.
        EXPECT_EQ(bytes.substr(12, c.prefix.size()), c.prefix);
        std::vector<CMibNode> table;
        ASSERT_TRUE(cache.Read("TEXT", 1, 1, table));
        EXPECT_EQ(table.at(0).GetOid().size(), c.length);
    }
}

// A module name becomes part of a path, so names that are empty, are one or two dots, contain a
// slash, backslash, colon or line break, or run to 201 characters must be turned down. Write, Read
// and GetFilePath have to agree on this; GetFilePath reports a refusal as an empty path.
TEST_F(CacheTest, OnlyNamesThatStandAsOneFileNameAreCached)
{
    const struct {
        std::string name;
        bool cached;
    } cases[] = {
        {"SNMPv2-MIB", true}, {"VANTRELIX_DEMO-MIB2", true}, {"", false},      {".", false},
        {"..", false},        {"a/b", false},                {"a\\b", false}, {"C:x", false},
        {"new\nline", false}, {std::string(201, 'M'), false},
    };
    CMibModuleCache cache(m_folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Write comes before Read so that an accepted name has a file to find. For a refused name
        // both return false and nothing may be created.
        EXPECT_EQ(cache.Write(c.name, 1, 1, {FullNode()}, 0), c.cached);
        std::vector<CMibNode> table;
        EXPECT_EQ(cache.Read(c.name, 1, 1, table), c.cached);
        EXPECT_EQ(cache.GetFilePath(c.name).empty(), !c.cached);
    }
    EXPECT_EQ(cache.GetFilePath("SNMPv2-MIB"), m_folder + "/SNMPv2-MIB.arc");
    // Only the two good names reached the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 2);
}

TEST(CacheFolder, OneFolderPerServerUnderTheUserCache)
{
    // The root is process-wide state, so it is set back to empty at the end; otherwise later tests
    // in the same run would resolve their paths under /r.
    fw::paths::SetRoot("/r");
    const std::string root = "/r/home/.cache/fleetwarden/mibs/";
    EXPECT_EQ(CMibModuleCache::ServerFolder("demo.example", 1002), root + "demo.example_1002");
    // Slashes and colons in the host become underscores while dots stay, so "../../etc" turns into
    // the single folder name ".._.._etc" and cannot climb out of the cache. The port is appended
    // after another underscore. An empty host counts as one underscore, hence "__7" for port 7.
    EXPECT_EQ(CMibModuleCache::ServerFolder("../../etc", 1), root + ".._.._etc_1");
    EXPECT_EQ(CMibModuleCache::ServerFolder("::1", 1002), root + "__1_1002");
    EXPECT_EQ(CMibModuleCache::ServerFolder("", 7), root + "__7");
    fw::paths::SetRoot("");
}

// A small module: system with a scalar, a table with an entry of an index
// column, a writable column and a not-accessible one, out of order.
std::vector<CMibNode> SmallModule()
{
    // The entry names its index column by label, and ifIndex below is that column.
    CMibNode entry = Node(".1.3.6.1.2.1.2.2.1", "ifEntry", CMibNode::kTableEntry, CMibNode::kNotAccessible);
    entry.SetIndexes({"ifIndex"});
    CMibNode status = Node(".1.3.6.1.2.1.2.2.1.7", "ifAdminStatus", CMibNode::kColumn, CMibNode::kReadWrite);
    CSnmpVarBind up;
    up.SetOid("up");
    up.SetValue("1");
    status.SetEnumerations({up});
    // The first element has the same OID as the status node further down but another label, so the
    // result shows which of the two was kept. The column also comes before its table and entry,
    // and nothing above "system" or "ifTable" is given, so a builder that relied on input order or
    // complete parents would fail.
    return {
        Node(".1.3.6.1.2.1.2.2.1.7", "dupAdminStatus", CMibNode::kColumn, CMibNode::kReadWrite),
        Node(".1.3.6.1.2.1.1.4", "sysContact", CMibNode::kScalar, CMibNode::kReadWrite),
        Node(".1.3.6.1.2.1.1.1", "sysDescr", CMibNode::kScalar, CMibNode::kReadOnly),
        Node(".1.3.6.1.2.1.1", "system", -1),
        Node(".1.3.6.1.2.1.2.2", "ifTable", CMibNode::kTable, CMibNode::kNotAccessible),
        status,
        entry,
        Node(".1.3.6.1.2.1.2.2.1.1", "ifIndex", CMibNode::kColumn, CMibNode::kReadOnly),
        Node(".1.3.6.1.2.1.2.2.1.9", "ifSecret", CMibNode::kColumn, CMibNode::kNotAccessible),
        Node(".1.3.6.1.2.1.1.9", "sysTrap", CMibNode::kTrapType, CMibNode::kAccessibleForNotify),
    };
}

// One node with seven components needs six ancestors. They are appended from the nearest one
// outwards, which leaves the given node at index 0 and the root at index 6.
TEST(TreeBuilder, MissingParentsAreAddedUpToTheRoot)
{
    CMibTreeBuilder builder("/nonexistent");
    // The nodes are assigned directly, so no module has to be loaded from the path given to the
    // constructor.
    builder.Nodes() = {Node(".1.3.6.1.4.1.2", "two", CMibNode::kScalar)};
    builder.Assemble();
    ASSERT_NE(builder.GetRoot(), nullptr);
    EXPECT_EQ(builder.GetRoot()->GetOid(), ".1");
    const struct {
        const char* oid;
        const char* label;
    } added[] = {{".1.3.6.1.4.1", "1"}, {".1.3.6.1.4", "4"}, {".1.3.6.1", "1"},
                 {".1.3.6", "6"},       {".1.3", "3"},       {".1", "1"}};
    const auto& nodes = builder.GetNodes();
    ASSERT_EQ(nodes.size(), 7u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(added[i].oid);
        // An added parent is named after its own last component, has kind -1 and the type text
        // "Other". Since each was created for the node before it, nodes[i + 1] has the one child
        // i: .1.3.6.1.4 at index 2 points to .1.3.6.1.4.1 at index 1.
        EXPECT_EQ(nodes[i + 1].GetOid(), added[i].oid);
        EXPECT_EQ(nodes[i + 1].GetLabel(), added[i].label);
        EXPECT_EQ(nodes[i + 1].GetTypeText(), "Other");
        EXPECT_EQ(nodes[i + 1].GetKind(), -1);
        ASSERT_EQ(nodes[i + 1].GetChildren().size(), 1u);
        EXPECT_EQ(nodes[i + 1].GetChildren()[0], static_cast<int32_t>(i));
    }
    EXPECT_EQ(nodes[0].GetParent(), 1);
}

// Labels along the tree, depth first, in child order.
void Flatten(const CMibNodeWrapper& w, std::vector<std::string>& out)
{
    out.push_back(w.GetLabel());
    for (const auto& c : w.GetChildren()) Flatten(*c, out);
}

// Depth-first search that returns the first match, or null. Added parents are labelled with bare
// numbers that repeat, so searching for "1" gives the root and not a deeper node. The pointer
// refers into the tree and is valid as long as the tree is.
const CMibNodeWrapper* Find(const CMibNodeWrapper& w, const std::string& label)
{
    if (w.GetLabel() == label) return &w;
    for (const auto& c : w.GetChildren()) {
        if (const CMibNodeWrapper* f = Find(*c, label)) return f;
    }
    return nullptr;
}

// The ten input nodes lose one duplicate and gain seven parents, which makes the 16 labels
// expected here. Children of "system" come as 1, 4, 9 although they were given as 4, 1, 9, and
// dupAdminStatus stands where ifAdminStatus would have been.
TEST(TreeBuilder, ChildrenComeInSubIdOrderAndTheFirstOfTwoEqualOidsWins)
{
    CMibTreeBuilder builder("/nonexistent");
    builder.Nodes() = SmallModule();
    builder.Assemble();
    auto root = builder.CreateWrapperTree();
    ASSERT_TRUE(root);
    std::vector<std::string> labels;
    Flatten(*root, labels);
    const std::vector<std::string> expected = {"1",        "3",        "6",           "1",       "2",
                                               "1",        "system",   "sysDescr",    "sysContact", "sysTrap",
                                               "2",        "ifTable",  "ifEntry",     "ifIndex", "dupAdminStatus",
                                               "ifSecret"};
    EXPECT_EQ(labels, expected);
}

// Instance suffixes are resolved by going up to the nearest known node, which counts only if it is
// a scalar or a column. For .1.3.6.1.2.1.2.2.1.5.1 no column 5 exists and the nearest node is
// ifEntry, so the label is empty. An exact match counts for other kinds too, as ".1" shows with
// the label of an added parent.
TEST(TreeBuilder, AnOidIsNamedByItsNodeOrByTheScalarOrColumnAboveIt)
{
    CMibTreeBuilder builder("/nonexistent");
    builder.Nodes() = SmallModule();
    builder.Assemble();
    const struct {
        const char* oid;
        const char* label;
    } cases[] = {
        {".1.3.6.1.2.1.1.4", "sysContact"},      {".1.3.6.1.2.1.1.4.0", "sysContact"},
        {".1.3.6.1.2.1.2.2.1.1.3", "ifIndex"},   {".1.3.6.1.2.1.2.2.1.5.1", ""},
        {".1.3.6.1.2.1.1.77.0", ""},             {".1.3.6.1.2.1.2.2.1.7.12", "dupAdminStatus"},
        {".1.2.9", ""},                          {".1", "1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oid);
        EXPECT_EQ(builder.GetLabelForOid(c.oid), c.label);
    }
}

TEST(TreeItem, PictureAndReadWriteFlagsFollowKindAndAccess)
{
    CMibTreeBuilder builder("/nonexistent");
    builder.Nodes() = SmallModule();
    // Extra nodes have to go in before Assemble, which builds the links and the order. The last
    // two use plain kind numbers, so kinds 6 and 8 are covered as well.
    builder.Nodes().push_back(Node(".1.3.6.1.2.1.1.5", "sysWriteOnly", CMibNode::kScalar, CMibNode::kWriteOnly));
    builder.Nodes().push_back(Node(".1.3.6.1.2.1.1.6", "sysHidden", CMibNode::kScalar, CMibNode::kNotAccessible));
    builder.Nodes().push_back(Node(".1.3.6.1.2.1.1.7", "sysCreate", CMibNode::kScalar, CMibNode::kReadCreate));
    builder.Nodes().push_back(Node(".1.3.6.1.2.1.1.8", "sysGroup", CMibNode::kNotificationGroup));
    builder.Nodes().push_back(Node(".1.3.6.1.2.1.1.10", "sysIdentity", CMibNode::kModuleIdentity));
    builder.Nodes().push_back(Node(".1.3.6.1.2.1.1.11", "sysCompliance", 8));
    builder.Nodes().push_back(Node(".1.3.6.1.2.1.1.12", "sysOwn", 6));
    builder.Assemble();
    auto root = builder.CreateWrapperTree();
    // The flags do not simply repeat the access value: a write-only or not-accessible scalar still
    // counts as gettable, and ifTable has both flags although its own access is not-accessible.
    // Kind matters too, since ifEntry with that same access has neither. ifIndex, which the entry
    // lists as its index, has picture 6 where the other two columns have 4.
    const struct {
        const char* label;
        int image;
        bool gettable;
        bool settable;
    } cases[] = {
        {"sysDescr", 2, true, false},      {"sysContact", 2, true, true},      {"sysWriteOnly", 2, true, true},
        {"sysHidden", 2, true, false},     {"sysCreate", 2, true, true},       {"sysTrap", 9, false, false},
        {"ifTable", 3, true, true},        {"ifEntry", 5, false, false},       {"ifIndex", 6, true, false},
        {"dupAdminStatus", 4, true, true}, {"ifSecret", 4, true, false},      {"system", 1, false, false},
        {"sysGroup", 7, false, false},     {"sysIdentity", 0, false, false},   {"sysCompliance", 1, false, false},
        {"sysOwn", 8, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CMibNodeWrapper* w = Find(*root, c.label);
        // A fatal assertion, because the checks after it dereference the pointer.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetImage(), c.image);
        EXPECT_EQ(w->IsGettable(), c.gettable);
        EXPECT_EQ(w->IsSettable(), c.settable);
    }
}

TEST(TreeItem, DefaultValueAndDescriptionAreShownCleaned)
{
    const struct {
        const char* stored;
        // A leading quote is removed even when the closing one is missing, and a value that is a
        // single quote becomes empty instead of being cut beyond its length. Unquoted text such as
        // 42 passes through.
        const char* shown;
    } defaults[] = {{"\"abc\"", "abc"}, {"\"", ""}, {"", ""}, {"42", "42"}, {"\"open", "open"}};
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.stored);
        CMibNode n;
        n.SetDefaultValue(d.stored);
        EXPECT_EQ(CMibNodeWrapper(n, nullptr, nullptr).GetDefaultValue(), d.shown);
    }
    // Indentation at the start of a line goes, a tab inside a line stays, an empty line is kept
    // and line ends become CR LF.
    EXPECT_EQ(CMibNodeWrapper::FormatDescription("First line\n    second\tline\n\n  third"),
              "First line\r\nsecond\tline\r\n\r\nthird");
}

TEST(TreeItem, LeavesOfABranchAreItsScalarsThenTheTableColumns)
{
    CMibTreeBuilder builder("/nonexistent");
    builder.Nodes() = SmallModule();
    builder.Assemble();
    auto root = builder.CreateWrapperTree();
    // The branch is reached through the parent of "system" because its own label is "1", and Find
    // would return the root for that.
    const CMibNodeWrapper* mib2 = Find(*root, "system")->GetParent();
    std::vector<std::string> leaves;
    // Find and GetParent are used through const pointers here, so the cast is needed to call
    // CollectLeaves. It descends through tables and entries without listing them, and the trap
    // node counts as a leaf like the scalars.
    for (CMibNodeWrapper* w : const_cast<CMibNodeWrapper*>(mib2)->CollectLeaves()) leaves.push_back(w->GetLabel());
    EXPECT_EQ(leaves, (std::vector<std::string>{"sysDescr", "sysContact", "sysTrap", "ifIndex", "dupAdminStatus",
                                                "ifSecret"}));
    // Without a request helper nothing is sent and outputs stay untouched.
    std::string value = "untouched", result = "untouched";
    EXPECT_FALSE(const_cast<CMibNodeWrapper*>(Find(*root, "sysDescr"))->GetScalarValue(value, result));
    EXPECT_EQ(value, "untouched");
    std::vector<int> failed;
    EXPECT_FALSE(const_cast<CMibNodeWrapper*>(Find(*root, "ifTable"))
                     ->SetTableValues({"a", "b"}, {{0, 0}, {0, 1}, {1, 0}}, 2, result, failed));
}

// Two labels share the value 2 on purpose. Reading 2 gives the later entry, "dormant", while
// writing either label must still send 2.
TEST(TreeItem, EnumeratedValuesReadAsLabelsAndLabelsAreSentAsNumbers)
{
    CMibNode node = Node(".1.3.6.1.2.1.2.2.1.7", "ifAdminStatus", CMibNode::kColumn, CMibNode::kReadWrite);
    std::vector<CSnmpVarBind> entries;
    for (const auto& e : {std::make_pair("up", "1"), std::make_pair("down", "2"), std::make_pair("dormant", "2")}) {
        CSnmpVarBind v;
        v.SetOid(e.first);
        v.SetValue(e.second);
        entries.push_back(v);
    }
    node.SetEnumerations(entries);
    const CMibNodeWrapper wrapper(node, nullptr, nullptr);
    const struct {
        const char* received;
        // Values are compared as text, so "01" does not match "1". Anything without an entry is
        // shown as received, which keeps unknown numbers visible.
        const char* shown;
    } reads[] = {{"1", "up"}, {"2", "dormant"}, {"7", "7"}, {"01", "01"}, {"", ""}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.received);
        EXPECT_EQ(CSnmpHelper::EnumValueToLabel(&wrapper, r.received), r.shown);
    }
    const struct {
        const char* typed;
        // Labels are matched with their case, so "Up" is not "up" and goes out as typed, and a
        // plain number such as 3 is passed on unchanged.
        const char* sent;
    } writes[] = {{"down", "2"}, {"up", "1"}, {"3", "3"}, {"Up", "Up"}};
    for (const auto& w : writes) {
        SCOPED_TRACE(w.typed);
        EXPECT_EQ(CSnmpHelper::EnumLabelToValue(&wrapper, w.typed), w.sent);
    }
}

TEST(RequestHelper, WithoutASessionEveryRequestIsAnInternalErrorNotACrash)
{
    CSnmpHelper helper;
    // Both the first argument and the query reference are nil, so a request that went ahead would
    // have nothing to call. Each kind of request has to notice this itself, return false and leave
    // its output alone.
    helper.SetUnit(nullptr, VxCore::SnmpQuery::_nil(), CUnitId("02005EA1E001", 1, 0, true));
    std::string value = "untouched";
    EXPECT_FALSE(helper.GetSnmp(".1.3.6.1.2.1.1.1", value, nullptr));
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(helper.GetResultText(), "Internal error");
    EXPECT_FALSE(helper.GetSnmpWalk(".1.3.6.1.2.1.1", nullptr));
    EXPECT_EQ(helper.GetResultText(), "Internal error");
    EXPECT_FALSE(helper.GetSnmpTable(".1.3.6.1.2.1.2.2", {".1.3.6.1.2.1.2.2.1.1"}, {nullptr}));
    EXPECT_EQ(helper.GetResultText(), "Internal error");
    EXPECT_FALSE(helper.SetSnmpScalar(".1.3.6.1.2.1.1.4", 2, "x", nullptr));
    EXPECT_EQ(helper.GetResultHeader(), "");
    EXPECT_EQ(helper.GetResultText(), "Internal error");
}

// A tag is one of a few lower-case letters in angle brackets and sets the colour until the next
// tag. Since unknown brackets stay, text from a device that contains "<x>" or "<script>" is
// displayed as it is and not lost.
TEST(ResultMarkup, TagsColourTheTextAfterThemAndOtherBracketsStayText)
{
    using C = EMarkupColour;
    const struct {
        const char* text;
        std::vector<CMarkupSegment> segments;
    } cases[] = {
        {"Get request result: <g>SUCCESS<n>\r\n",
         {{C::kNormal, "Get request result: "}, {C::kGreen, "SUCCESS"}, {C::kNormal, "\r\n"}}},
        {"<x>a<r>b<n>c", {{C::kNormal, "<x>a"}, {C::kRed, "b"}, {C::kNormal, "c"}}},
        {"<b><d>v<", {{C::kDarkBlue, "v<"}}},
        {"<R>not a tag<<n>", {{C::kNormal, "<R>not a tag<"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitMarkup(c.text), c.segments);
    }
    EXPECT_EQ(StripMarkup("a (<b>.1.3<n>) = <d><script><n>"), "a (.1.3) = <script>");
}

} // namespace
