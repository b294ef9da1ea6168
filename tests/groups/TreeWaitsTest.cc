// The unit tree with the server stopped: what places a unit and is not held
// yet (its record, its links to the hierarchy's or filter's virtual groups)
// is read on a worker, so the window's timers run on; a fill that waits on
// the server shows its notice with Cancel, and a cancelled fill says so.
#include <atomic>
#include <optional>
#include <thread>

#include <QProgressDialog>

#include "client/shell/fleetview/FillSlices.h"
#include "client/shell/fleetview/TreeFill.h"
#include "tests/groups/GroupsWorld.h"

namespace {

// The status lines of the waits, as the application's reporter gets them.
struct CReportedLines {
    explicit CReportedLines(fwwait::CWorkOwner& work)
    {
        m_lineSink.emplace(work, [this](const QString& line, fwwait::ELine) { lines.push_back(line.toStdString()); });
    }
    ~CReportedLines() { m_lineSink.reset(); }
    std::vector<std::string> lines;
    std::optional<fwwait::CLineFunction> m_lineSink;
};

struct CSliceUnits {
    explicit CSliceUnits(int units) { fwfill::SetSliceUnits(units); }
    ~CSliceUnits() { fwfill::SetSliceUnits(0); }
};

// The tree's items below its root.
size_t UnitItems(CGroupsFixture& f)
{
    return TreePaths(*f.tree).size() - 1;
}

CFilter OnUnitType()
{
    CFilter filter;
    filter.SetName("any type");
    auto* leaf = new CStaticGroupCondition;
    leaf->Set(CStaticGroupCondition::kIs, CGroupInfoCollection::kUnitType, "*");
    filter.SetRootCondition(leaf);
    return filter;
}

CHierarchy BySite()
{
    CHierarchy hierarchy;
    hierarchy.SetName("by site");
    hierarchy.AddGroup(Site().site);
    return hierarchy;
}

} // namespace

TEST(TreeWaits, WithTheServerStoppedTheWindowRunsOnAndAFillThatWaitsCanBeCancelled)
{
    Site();
    const struct Case {
        const char* gesture;
        // Sets the tree's hierarchy or filter, with the server running.
        std::function<void(CGroupsFixture&)> choose;
        int sliceUnits;  // 0: the default (the demo fleet fits in one slice)
        bool cancel;     // the fill's notice shows, and its Cancel is clicked
    } cases[] = {
        {"a filter on the unit type, records not held",
         [](CGroupsFixture& f) { f.host.filter = OnUnitType(); }, 0, false},
        {"a hierarchy on a virtual group chosen", [](CGroupsFixture& f) { f.host.hierarchy = BySite(); }, 0, false},
        {"a hierarchy on a virtual group chosen, its fill cancelled",
         [](CGroupsFixture& f) { f.host.hierarchy = BySite(); }, 0, true},
        {"a fill of more than one slice, records not held", [](CGroupsFixture&) {}, 1, true},
        {"a fill of more than one slice under a filter, records not held",
         [](CGroupsFixture& f) { f.host.filter = OnUnitType(); }, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture);
        CGroupsFixture f;
        CReportedLines reported(f.Work());
        const CSliceUnits slices(c.sliceUnits);
        c.choose(f);
        // The tree as it stands once all that places its units is held.
        f.tree->RebuildTree();
        f.Placed();
        f.tree->RebuildTree();
        f.Placed();
        const std::vector<std::string> expected = TreePaths(*f.tree);
        ASSERT_GT(UnitItems(f), 0u);
        // Nothing of the fleet held any more: every record and link is to
        // be read again.
        ASSERT_TRUE(f.doc.Reload());
        {
            CStoppedServerTicking stopped;
            ASSERT_TRUE(stopped.stopped);
            f.tree->RebuildTree();
            // Returned with the server stopped, and the window's loop runs.
            const int before = stopped.ticks;
            EXPECT_TRUE(fwtest::ServeUntil([&] { return stopped.ticks >= before + 30; }));
            if (c.cancel) {
                const fwtest::CNoticeCanceller canceller(QStringLiteral("Filling the tree"));
                EXPECT_TRUE(fwtest::ServeUntil([&] { return !f.tree->IsFilling(); }));
                EXPECT_EQ(UnitItems(f), 0u);
                EXPECT_NE(std::find(reported.lines.begin(), reported.lines.end(),
                                    CTreeFill::CancelledLine().toStdString()),
                          reported.lines.end());
            }
            EXPECT_FALSE(stopped.fired) << "the window waited for the server";
        }
        if (!c.cancel) {
            // Once the server answers, every unit is placed where a tree
            // built from what is held puts it.
            EXPECT_TRUE(fwtest::ServeUntil([&] { return TreePaths(*f.tree) == expected; }, std::chrono::seconds(60)))
                << ::testing::PrintToString(TreePaths(*f.tree));
        }
        f.Placed();
    }
}

// A link read on a worker that waits on the stopped server holds up no
// reader of what is held: the window's thread finds a link already held,
// the groups, hierarchies and filters at once. The worker is in its read
// before the look-ups start.
TEST(TreeWaits, ALinkReadThatWaitsOnTheServerHoldsUpNoLookUp)
{
    const CSite& site = Site();
    CGroupsFixture f;
    const CUnitId classic = f.Unit(Mac("classic"));
    const CUnitId gen5 = f.Unit(Mac("gen5"));
    ASSERT_EQ(f.doc.GetGroupCollection().GetUnitGroupInstance(classic, site.site), site.paris);
    CStoppedServerTicking stopped;
    ASSERT_TRUE(stopped.stopped);
    std::atomic<bool> reading{false};
    std::thread worker([&] {
        reading = true;
        f.doc.GetGroupCollection().GetUnitGroupInstance(gen5, site.site);
    });
    ASSERT_TRUE(fwtest::ServeUntil([&] { return reading.load(); }));
    // A moment for the worker to reach the server; the look-ups below must
    // not wait for it whenever it does.
    const int before = stopped.ticks;
    ASSERT_TRUE(fwtest::ServeUntil([&] { return stopped.ticks >= before + 10; }));
    long held = -1;
    EXPECT_TRUE(f.doc.GetGroupCollection().GetHeldUnitGroupInstance(classic, site.site, held));
    EXPECT_EQ(held, site.paris);
    EXPECT_EQ(f.doc.GetGroupCollection().GetUnitGroupInstance(classic, site.site), site.paris);
    EXPECT_TRUE(f.doc.GetGroupInfoCollection().IsInstanceOfGroup(site.lyon, site.site));
    std::vector<std::string> names;
    f.doc.GetHierarchiesManager().GetHierarchyNames(names);
    f.doc.GetFiltersManager().GetFilterNames(names);
    EXPECT_FALSE(stopped.fired) << "a look-up waited for the server";
    stopped.Resume();
    worker.join();
    EXPECT_EQ(f.doc.GetGroupCollection().GetUnitGroupInstance(gen5, site.site), site.lyon);
}
