// Filter trees: their wire form, evaluation against group values, and their
// descriptions; the unit search patterns they share.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <map>
#include <memory>

#include "client/session/Filter.h"
#include "client/session/UnitCollection.h"
#include "idl/FilterBounds.h"

namespace {

// Group values of units by unit number, counting every question.
class CValues : public IUnitGroupValues {
public:
    // Both maps are keyed by unit number and group id, so {1, 5} is group 5 of unit 1. Tests fill
    // them directly.
    std::map<std::pair<int, long>, long> instances;
    std::map<std::pair<int, long>, std::string> builtIn;
    // Both getters raise this one counter, whether or not a value is found, so a test can tell how
    // many leaves were evaluated.
    int asked = 0;

    long GetUnitGroupInstance(const CUnitId& unit, long groupId) override
    {
        ++asked;
        auto it = instances.find({unit.m_unitNumber, groupId});
        // A unit without an entry is reported as -1, the value a condition on instance -1 compares
        // with. Using find keeps a question from adding an entry to the map.
        return it == instances.end() ? -1 : it->second;
    }
    std::string GetBuiltInGroupValue(const CUnitId& unit, long groupId) override
    {
        ++asked;
        auto it = builtIn.find({unit.m_unitNumber, groupId});
        // An unknown value is still a text, not an empty one, so a condition on "Online" fails for
        // it while the lone star matches.
        return it == builtIn.end() ? "????" : it->second;
    }
};

class CNames : public IGroupNames {
public:
    // Built-in names come from the client's own table, so the expected descriptions also depend on
    // its texts, such as "Subnet" for -13. Only the virtual names below are made up here.
    std::string GetBuiltInName(long groupId) override { return CGroupInfoCollection::GetBuiltInGroupName(groupId); }
    std::string GetVirtualGroupName(long groupId) override { return groupId == 5 ? "Site" : "n/a"; }
    std::string GetGroupInstanceName(long instanceId) override { return instanceId == 7 ? "Paris" : "n/a"; }
};

CStaticGroupCondition* Static(long op, long group, const char* pattern)
{
    // The result of Set is not looked at, because some tests pass an operator out of range to get
    // a node that is not valid. The caller gets a bare pointer and has to hand it to a parent or a
    // filter.
    auto* c = new CStaticGroupCondition;
    c->Set(op, group, pattern);
    return c;
}

CVirtualGroupCondition* Virtual(long op, long group, long instance)
{
    auto* c = new CVirtualGroupCondition;
    c->Set(op, group, instance);
    return c;
}

CLogicalCondition* Logical(long op, std::initializer_list<CFilterCondition*> children)
{
    // Children are added in list order, which the wire order, the descriptions and the early stop
    // in evaluation all depend on. Callers also pass the operator as a number, 0 for AND and 1 for
    // OR.
    auto* c = new CLogicalCondition;
    c->SetOperator(op);
    for (CFilterCondition* child : children) {
        c->AddChild(child);
    }
    return c;
}

CUnitId Unit(int number)
{
    // The unit number goes into the id and is also passed by itself, which is what CValues looks
    // up. One digit keeps the id at twelve characters.
    return CUnitId("02005EA1E00" + std::to_string(number), 1, number, true);
}

// AND(Subnet Is 10.1.2, OR(Unit type Is A*, Online status Is Not Online))
CFilter SampleFilter()
{
    CFilter filter;
    filter.SetName("sample");
    filter.SetRootCondition(Logical(CLogicalCondition::kAnd,
                                    {Static(0, -13, "10.1.2"),
                                     Logical(CLogicalCondition::kOr, {Static(0, -10, "A*"), Static(1, -12, "Online")})}));
    return filter;
}

TEST(FilterWire, TreeFlattensInPreOrderAndRebuildsTheSameTree)
{
    const CFilter filter = SampleFilter();
    VxCore::SeqFilterCondition nodes;
    filter.ToIdl(nodes);
    ASSERT_EQ(nodes.length(), 5u);
    // Pre-order puts each parent before its children: AND at 0, Subnet and OR at 1, then the OR's
    // two leaves at 2. Depth and order together are all that tells the reader which node belongs
    // to which parent.
    const long depths[] = {0, 1, 1, 2, 2};
    const VxCore::FilterConditionKind kinds[] = {VxCore::FilterLogical, VxCore::FilterStaticGroup,
                                                 VxCore::FilterLogical, VxCore::FilterStaticGroup,
                                                 VxCore::FilterStaticGroup};
    for (CORBA::ULong i = 0; i < 5; ++i) {
        EXPECT_EQ(nodes[i].lDepth, depths[i]) << i;
        EXPECT_EQ(nodes[i].eKind, kinds[i]) << i;
        // The kind is sent twice, as a field and as the union's discriminator. The two must agree,
        // since the discriminator decides which member of the union may be read.
        EXPECT_EQ(nodes[i].uValue._d(), kinds[i]) << i;
    }
    EXPECT_STREQ(nodes[1].uValue.strValue(), "10.1.2");
    EXPECT_EQ(nodes[1].lGroupId, -13);
    EXPECT_EQ(nodes[4].lOperator, 1);

    CFilter rebuilt;
    ASSERT_TRUE(rebuilt.FromIdl(nodes));
    VxCore::SeqFilterCondition again;
    rebuilt.ToIdl(again);
    ASSERT_EQ(again.length(), nodes.length());
    CNames names;
    // Trees have no comparison here, so equal descriptions stand in for equal structure: brackets,
    // operators, groups and patterns all show in the text.
    EXPECT_EQ(rebuilt.GetDescription(&names), filter.GetDescription(&names));
    EXPECT_EQ(filter.GetDescription(&names),
              "(Subnet Is 10.1.2 AND (Unit type Is A* OR Online status Is Not Online))");
}

TEST(FilterWire, LeafKindsSwapOnTheWire)
{
    CFilter filter;
    filter.SetName("v");
    filter.SetRootCondition(Logical(0, {Virtual(0, 5, 7), Static(0, -12, "Online")}));
    VxCore::SeqFilterCondition nodes;
    filter.ToIdl(nodes);
    ASSERT_EQ(nodes.length(), 3u);
    // The two leaf kinds are numbered the other way round in memory, so a plain cast between the
    // enums would turn each leaf into the other. Checking one of each, both ways, catches that.
    EXPECT_EQ(nodes[1].eKind, VxCore::FilterVirtualGroup);  // kind 2 in memory
    EXPECT_EQ(nodes[1].uValue.lInstanceId(), 7);
    EXPECT_EQ(nodes[2].eKind, VxCore::FilterStaticGroup);   // kind 1 in memory

    CFilter rebuilt;
    ASSERT_TRUE(rebuilt.FromIdl(nodes));
    // The cast is unchecked and relies on the first node sent having been a logical one.
    auto* root = static_cast<CLogicalCondition*>(rebuilt.GetRootCondition());
    ASSERT_EQ(root->GetChildCount(), 2u);
    EXPECT_EQ(root->GetChild(0)->GetKind(), CFilterCondition::kVirtualGroup);
    EXPECT_EQ(static_cast<CVirtualGroupCondition*>(root->GetChild(0))->GetInstanceId(), 7);
    EXPECT_EQ(root->GetChild(1)->GetKind(), CFilterCondition::kStaticGroup);
}

VxCore::FilterConditionNode Node(VxCore::FilterConditionKind kind, long depth, long op)
{
    VxCore::FilterConditionNode n;
    n.eKind = kind;
    n.lDepth = depth;
    n.lOperator = op;
    // Every node gets the same group, logical ones included, as only kind, depth and operator
    // matter to the tests that use this.
    n.lGroupId = -12;
    if (kind == VxCore::FilterStaticGroup) {
        // Setting the member also sets the union's discriminator to the static kind. Other kinds
        // leave the union as constructed.
        n.uValue.strValue("Online");
    }
    return n;
}

TEST(FilterWire, ReceivedListsThatDoNotFitExactly)
{
    // FromIdl accepts every one of these lists, so the count sent back is what shows how each was
    // read. In the last row three nodes arrive, the one with operator 7 is not sent, and its leaf
    // moves up to the root, which leaves two.
    struct Case {
        const char* label;
        std::vector<VxCore::FilterConditionNode> nodes;
        bool rebuilt;
        size_t sent;  // nodes sent back after the rebuild
    } cases[] = {
        {"empty list: no root", {}, true, 0},
        {"a leaf two levels deeper is still a child",
         {Node(VxCore::FilterLogical, 0, 0), Node(VxCore::FilterStaticGroup, 2, 0)}, true, 2},
        {"a second root is ignored",
         {Node(VxCore::FilterStaticGroup, 0, 0), Node(VxCore::FilterStaticGroup, 0, 1)}, true, 1},
        {"an operator out of range gives a node that is not sent",
         {Node(VxCore::FilterLogical, 0, 0), Node(VxCore::FilterStaticGroup, 1, 4)}, true, 1},
        {"a logical node with a bad operator lends its children to its parent",
         {Node(VxCore::FilterLogical, 0, 1), Node(VxCore::FilterLogical, 1, 7), Node(VxCore::FilterStaticGroup, 2, 0)},
         true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VxCore::SeqFilterCondition nodes;
        // A CORBA sequence has to be given its length before its elements can be assigned by
        // index.
        nodes.length(static_cast<CORBA::ULong>(c.nodes.size()));
        for (CORBA::ULong i = 0; i < nodes.length(); ++i) {
            nodes[i] = c.nodes[i];
        }
        CFilter filter;
        EXPECT_EQ(filter.FromIdl(nodes), c.rebuilt);
        VxCore::SeqFilterCondition sent;
        filter.ToIdl(sent);
        EXPECT_EQ(sent.length(), c.sent);
    }
}

TEST(FilterWire, NodesThatAreNotValidAreLeftOut)
{
    CFilter filter;
    filter.SetName("unset");
    // A condition on which Set was never called is not valid. As it is the root here, nothing
    // remains to send and the list is empty, although the filter has a name.
    filter.SetRootCondition(new CStaticGroupCondition);
    VxCore::SeqFilterCondition nodes;
    filter.ToIdl(nodes);
    EXPECT_EQ(nodes.length(), 0u);
}

// A chain of logical nodes `levels` deep in all, a leaf at its end.
VxCore::SeqFilterCondition Chain(CORBA::ULong levels)
{
    VxCore::SeqFilterCondition nodes;
    nodes.length(levels);
    // Writing i + 1 < levels avoids subtracting from an unsigned number. Chain(3) puts logical
    // nodes at depths 0 and 1 and the leaf at index 2, depth 2. The leaf always needs a place, so
    // levels must be at least 1.
    for (CORBA::ULong i = 0; i + 1 < levels; ++i) {
        nodes[i] = Node(VxCore::FilterLogical, static_cast<long>(i), 0);
    }
    nodes[levels - 1] = Node(VxCore::FilterStaticGroup, static_cast<long>(levels - 1), 0);
    return nodes;
}

// Every client reads every stored filter when it connects: one it cannot
// use is refused whole, never a crash, and the bound is the server's.
TEST(FilterWire, ListsPastTheLevelBoundAreRefusedWhole)
{
    VxCore::SeqFilterCondition wide;
    // One root and ten thousand leaves make only two levels, so a bound on the number of nodes
    // instead of the nesting would fail this case.
    wide.length(10001);
    wide[0] = Node(VxCore::FilterLogical, 0, 1);
    for (CORBA::ULong i = 1; i < wide.length(); ++i) {
        wide[i] = Node(VxCore::FilterStaticGroup, 1, 0);
    }
    // The depth numbers run to two million, but each node is simply a child of the one before it,
    // which makes three levels.
    VxCore::SeqFilterCondition jumps;
    jumps.length(3);
    jumps[0] = Node(VxCore::FilterLogical, 0, 0);
    jumps[1] = Node(VxCore::FilterLogical, 1000000, 0);
    jumps[2] = Node(VxCore::FilterStaticGroup, 2000000, 0);
    const struct {
        const char* label;
        VxCore::SeqFilterCondition nodes;
        bool read;
    } cases[] = {
        {"at the bound", Chain(FilterBounds::kMostLevels), true},
        {"one level past it", Chain(FilterBounds::kMostLevels + 1), false},
        {"a chain of 100,000 levels", Chain(100000), false},
        {"ten thousand leaves on one level", wide, true},
        {"levels count nesting, not depth numbers", jumps, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CFilter filter;
        // The starting text shows that FromIdl leaves the reason alone when it accepts the list.
        std::string refused = "none";
        EXPECT_EQ(filter.FromIdl(c.nodes, &refused), c.read);
        // The number is written out here while the cases use kMostLevels, so the two have to be
        // kept in step.
        EXPECT_EQ(refused, c.read ? "none" : "the filter is nested deeper than 256 levels");
        VxCore::SeqFilterCondition sent;
        filter.ToIdl(sent);
        // After a refusal the filter has no root and sends nothing, not even the levels within the
        // bound.
        EXPECT_EQ(sent.length(), c.read ? c.nodes.length() : 0u);
    }
}

// A tree far deeper than any stored filter, built in memory: copied, sent,
// rebuilt, evaluated, described and let go.
void DeepTreeSteps()
{
    constexpr int kLevels = 100000;
    auto* root = new CLogicalCondition;
    root->SetOperator(CLogicalCondition::kAnd);
    CLogicalCondition* end = root;
    // The root is level 1 and the leaf the last one, so the loop adds levels 2 to 99,999 and the
    // tree has exactly kLevels nodes.
    for (int i = 2; i < kLevels; ++i) {
        auto* next = new CLogicalCondition;
        // With a single child, AND and OR both give the child's result, so alternating them runs
        // both paths without changing the outcome.
        next->SetOperator(i % 2 == 0 ? CLogicalCondition::kOr : CLogicalCondition::kAnd);
        end->AddChild(next);
        end = next;
    }
    end->AddChild(Static(0, -12, "Online"));
    auto deep = std::make_unique<CFilter>();
    deep->SetName("deep");
    deep->SetRootCondition(root);

    const CFilter copy = *deep;
    // Destroying the original first means that everything below reads the copy's own nodes. It
    // also runs the destructor of a deep tree on the small stack.
    deep.reset();
    VxCore::SeqFilterCondition nodes;
    copy.ToIdl(nodes);
    ASSERT_EQ(nodes.length(), static_cast<CORBA::ULong>(kLevels));
    EXPECT_EQ(nodes[kLevels - 1].lDepth, kLevels - 1);
    EXPECT_EQ(nodes[kLevels - 1].eKind, VxCore::FilterStaticGroup);

    CORBA::ULong index = 0;
    // The tree is built directly because FromIdl would refuse this many levels. The index is
    // passed by reference and is left on the last node used, not one past it.
    std::unique_ptr<CFilterCondition> rebuilt = BuildFilterCondition(nodes, index);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(index, static_cast<CORBA::ULong>(kLevels - 1));
    CValues values;
    values.builtIn[{1, -12}] = "Online";
    CNames names;
    EXPECT_TRUE(copy.Evaluate(Unit(1), &values));
    EXPECT_FALSE(copy.Evaluate(Unit(2), &values));
    EXPECT_TRUE(rebuilt->Evaluate(Unit(1), &values));
    // A node with one child adds neither brackets nor a separator, so only the leaf's text is left
    // of all the levels.
    EXPECT_EQ(copy.GetDescription(&names), "Online status Is Online");
}

// Runs `body` on a thread with a stack of 512 KB, a fraction of any thread's:
// one call per level of a deep tree overflows it at once.
void OnASmallStack(const std::function<void()>& body)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
    pthread_t thread;
    // pthread_create takes a plain function pointer, which a lambda converts to only when it
    // captures nothing. The body therefore travels through the void pointer argument.
    const auto run = [](void* f) -> void* {
        (*static_cast<const std::function<void()>*>(f))();
        return nullptr;
    };
    const int started = pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body));
    // The attributes are read only while the thread is created, so they can go while it runs.
    // Doing this before the check also frees them when the start failed.
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(started, 0);
    // The thread uses the caller's function object by address, so this function must not return
    // before the thread has ended.
    pthread_join(thread, nullptr);
}

TEST(Filter, TreesOfAnyDepthNeedNoStackPerLevel)
{
    OnASmallStack(DeepTreeSteps);
}

TEST(FilterEvaluation, Table)
{
    CValues values;
    // Unit 1: classic product in 10.1.2, online, site Paris (7).
    values.builtIn[{1, -10}] = "Alpha";
    values.builtIn[{1, -12}] = "Online";
    values.builtIn[{1, -13}] = "10.1.2";
    values.instances[{1, 5}] = 7;
    // Unit 2: other product, other subnet, offline, not linked.
    values.builtIn[{2, -10}] = "Beta";
    values.builtIn[{2, -12}] = "Offline";
    values.builtIn[{2, -13}] = "10.9.9";

    struct Case {
        const char* label;
        CFilterCondition* root;
        bool unit1;
        bool unit2;
    } cases[] = {
        {"static Is", Static(0, -13, "10.1.2"), true, false},
        {"static Is Not", Static(1, -13, "10.1.2"), false, true},
        {"prefix, any case", Static(0, -10, "al*|BE*"), true, true},
        {"whole value only", Static(0, -10, "alph"), false, false},
        {"lone star matches an unknown value", Static(0, -9, "*"), true, true},
        {"virtual Is", Virtual(0, 5, 7), true, false},
        {"virtual Is Not holds for a unit not linked", Virtual(1, 5, 7), false, true},
        {"virtual Is -1 names the units not linked", Virtual(0, 5, -1), false, true},
        {"AND", Logical(0, {Static(0, -12, "Online"), Virtual(0, 5, 7)}), true, false},
        {"OR", Logical(1, {Static(0, -13, "10.9.*"), Virtual(0, 5, 7)}), true, true},
        {"logical without children", Logical(0, {}), true, true},
        {"a nested OR decides its AND",
         Logical(0, {Logical(1, {Static(0, -12, "Offline"), Static(0, -12, "Online")}), Virtual(0, 5, 7)}), true,
         false},
        {"a nested node that is not valid holds for no unit", Logical(1, {new CLogicalCondition}), false, false},
        {"operator out of range", Static(2, -12, "Online"), false, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        CFilter filter;
        filter.SetName("t");
        filter.SetRootCondition(c.root);
        EXPECT_EQ(filter.Evaluate(Unit(1), &values), c.unit1);
        EXPECT_EQ(filter.Evaluate(Unit(2), &values), c.unit2);
    }
    // Leaves without anyone to ask hold for no unit.
    CFilter orphan;
    // Both leaves are Is Not, which would hold if a missing source were treated as a value that
    // does not match. The false result shows that this is decided before the negation.
    orphan.SetRootCondition(Logical(1, {Static(1, -12, "x"), Virtual(1, 5, 7)}));
    EXPECT_FALSE(orphan.Evaluate(Unit(1), nullptr));
    CFilter empty;
    // A filter without a root holds for no unit, whereas a logical root without children holds for
    // all units in the table above.
    EXPECT_FALSE(empty.Evaluate(Unit(1), &values));
}

TEST(FilterEvaluation, AndAndOrStopAtTheFirstDecidingChild)
{
    CValues values;
    values.builtIn[{1, -12}] = "Online";
    CFilter andFilter;
    andFilter.SetRootCondition(Logical(0, {Static(0, -12, "Offline"), Virtual(0, 5, 7)}));
    EXPECT_FALSE(andFilter.Evaluate(Unit(1), &values));
    // The Offline leaf costs one question and settles the AND. A count of 2 would mean that the
    // virtual leaf had been asked too.
    EXPECT_EQ(values.asked, 1);

    // The same values serve all three filters, so the count has to start again before each.
    values.asked = 0;
    CFilter orFilter;
    orFilter.SetRootCondition(Logical(1, {Static(0, -12, "Online"), Virtual(0, 5, 7)}));
    EXPECT_TRUE(orFilter.Evaluate(Unit(1), &values));
    EXPECT_EQ(values.asked, 1);

    // A nested node's result decides its parent the same way.
    values.asked = 0;
    CFilter nested;
    nested.SetRootCondition(
        Logical(0, {Logical(1, {Static(0, -12, "Offline"), Static(0, -12, "x")}), Virtual(0, 5, 7)}));
    EXPECT_FALSE(nested.Evaluate(Unit(1), &values));
    // The inner OR must ask both of its leaves before it fails, which makes 2. The outer AND then
    // stops, and a third question would come from the virtual leaf.
    EXPECT_EQ(values.asked, 2);
}

TEST(FilterDescription, SeparatorsAndBrackets)
{
    CNames names;
    const struct {
        const char* label;
        CFilterCondition* root;
        const char* text;
    } cases[] = {
        {"one child, no brackets", Logical(0, {Static(0, -13, "192.168.1")}), "Subnet Is 192.168.1"},
        {"virtual leaf", Virtual(1, 5, 7), "Site Is Not Paris"},
        {"unknown ids", Virtual(0, 9, 9), "n/a Is n/a"},
        {"no separator beside an empty text",
         Logical(0, {Static(0, -12, "a"), Logical(1, {}), Static(0, -12, "b")}),
         "(Online status Is aOnline status Is b)"},
        {"a node that is not valid", new CStaticGroupCondition, "n/a"},
        {"a nested node that is not valid", Logical(1, {Static(0, -12, "a"), new CLogicalCondition}),
         "(Online status Is a OR n/a)"},
    };
    for (const auto& c : cases) {
        CFilter filter;
        // No name is set, so these filters as a whole are not valid, yet they are still described.
        // The text depends on the conditions alone.
        filter.SetRootCondition(c.root);
        EXPECT_EQ(filter.GetDescription(&names), c.text) << c.label;
        // Without a source of names the whole text becomes "n/a", brackets and separators
        // included.
        EXPECT_EQ(filter.GetDescription(nullptr), "n/a") << c.label;
    }
}

TEST(Filter, CopiesAreDeepAndNamesMustNotBeEmpty)
{
    CFilter filter = SampleFilter();
    // A refused name leaves the earlier one in place.
    EXPECT_FALSE(filter.SetName(""));
    EXPECT_EQ(filter.GetName(), "sample");
    CFilter copy = filter;
    // Dropping the original's tree before the copy is read would leave the copy with dangling
    // nodes if the two shared any.
    filter.DeleteRootCondition();
    CNames names;
    EXPECT_NE(copy.GetDescription(&names), "");
    EXPECT_TRUE(copy.IsValid());
    CFilter unnamed;
    // This filter has neither a name nor a root.
    EXPECT_FALSE(unnamed.IsValid());

    auto* root = static_cast<CLogicalCondition*>(copy.GetRootCondition());
    CFilterCondition* first = root->GetChild(0);
    // ReplaceChild takes the old node out of the tree without deleting it, so it is freed here. It
    // also has to stay alive for the RemoveChild call below, which is given the same pointer.
    std::unique_ptr<CFilterCondition> old(first);
    EXPECT_TRUE(root->ReplaceChild(first, Static(0, -11, "4.*")));
    // The node was replaced a line earlier, so it is no longer found among the children.
    EXPECT_FALSE(root->RemoveChild(first));
    EXPECT_TRUE(root->RemoveChild(root->GetChild(0)));
    // The AND started with two children. Replacing one kept the count at 2, and the removal
    // brought it to 1.
    EXPECT_EQ(root->GetChildCount(), 1u);
    EXPECT_FALSE(root->AddChild(nullptr));
}

TEST(SearchPatterns, Table)
{
    // A bar separates alternatives, each compared with the whole text regardless of case. A star
    // is a wildcard at the end of a pattern, while in "a*b" it stands for itself. An empty
    // alternative, as in "x||y" or "x|", matches only the empty text, so "z" fails.
    const struct {
        const char* text;
        const char* patterns;
        bool match;
    } cases[] = {
        {"ABCdef", "abc*|192.168.*", true}, {"192.168.0.1", "abc*|192.168.*", true},
        {"xabc", "abc*|192.168.*", false},  {"UNIT1", "unit1", true},
        {"UNIT10", "unit1", false},         {"", "*", true},
        {"anything", "*", true},            {"a*b", "a*b", true},
        {"axb", "a*b", false},              {"", "x||y", true},
        {"", "x|", true},                   {"z", "x||y", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesSearchPatterns(c.text, c.patterns), c.match) << c.text << " ~ " << c.patterns;
    }
}

}  // namespace
