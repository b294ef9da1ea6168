// The target-unit dialog on the real server with the demo fleet: its trees
// follow the unit tree's hierarchy and filter, units and folders move both
// ways, and OK gives the targets in tree order.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include "client/controls/TreeCtrlEx.h"
#include "client/controls/UnitDestinationDlg.h"
#include "client/shell/fleetview/LeftView.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/fixtures/qt/FleetViewTestHost.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

// Registered during static initialization, before the tests run; googletest owns the environment
// and sets it up ahead of the first test. World() is therefore for use inside tests, not in other
// static initializers.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment);

CE2eWorld& World()
{
    return CE2eServerEnvironment::World();
}

// The demo units: "classic", "gen5", and the dead one.
std::string Mac(const char* unit)
{
    return std::string(unit) == "dead" ? World().DeadMac() : World().Mac(unit);
}

// A virtual group "Site" (classic in Paris, gen5 in Lyon, the dead unit in
// none), a hierarchy by it and a filter on Paris, made once on the server.
void MakeLayout()
{
    // A local static is initialized once per process, so the lambda runs for the first fixture
    // only and later ones find the layout on the server. Running it again would ask for a second
    // "Site" group.
    static const bool made = [] {
        CClientDocument d;
        CGroupInfoCollection& info = d.doc.GetGroupInfoCollection();
        std::string error;
        const long site = info.AddVirtualGroup("Site", error);
        const long paris = info.AddGroupInstance(site, "Paris", error);
        const long lyon = info.AddGroupInstance(site, "Lyon", error);
        EXPECT_TRUE(site >= 0 && paris >= 0 && lyon >= 0) << error;
        CGroupCollection& links = d.doc.GetGroupCollection();
        // Only classic and gen5 are linked. The dead unit stays without a Site value, and the
        // trees list it under <Unknown>.
        EXPECT_TRUE(links.LinkUnitToVirtualGroup(d.Unit(Mac("classic")), site, paris, error)) << error;
        EXPECT_TRUE(links.LinkUnitToVirtualGroup(d.Unit(Mac("gen5")), site, lyon, error)) << error;
        CHierarchy bySite;
        bySite.SetName("by site");
        bySite.AddGroup(site);
        EXPECT_TRUE(d.doc.GetHierarchiesManager().AddHierarchy(bySite, error)) << error;
        CFilter parisOnly;
        parisOnly.SetName("paris only");
        auto* in = new CVirtualGroupCondition;
        in->Set(CVirtualGroupCondition::kIs, site, paris);
        parisOnly.SetRootCondition(in);
        EXPECT_TRUE(d.doc.GetFiltersManager().AddFilter(parisOnly, error)) << error;
        return true;
    }();
    (void)made;
}

// Searches all levels, collapsed folders included, for a label that matches exactly, and gives
// null when there is none. With equal labels the first match wins.
QTreeWidgetItem* Find(QTreeWidget& tree, const std::string& text)
{
    const QList<QTreeWidgetItem*> found =
        tree.findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

struct CDestinationFixture : CClientDocument {
    CTestFleetViewHost host;
    CScriptedPrompter prompter;
    CLeftView* view;

    CDestinationFixture()
    {
        PreloadRecords();
        TestApplication();
        MakeLayout();
        view = new CLeftView(doc, host, prompter, nullptr);
        view->OnInitialUpdate();
    }
    // The view goes first: the destructor body runs before the members are destroyed, so `host`,
    // `prompter` and the base's `doc` still exist while the view that was given them is deleted.
    ~CDestinationFixture() { delete view; }
    // The links that place the units are held, as the tree's fill leaves them.
    void UseHierarchy(const char* name)
    {
        // Fills the host's hierarchy in place, so call this before building the dialog that should
        // follow it. A failing ASSERT_TRUE leaves only this helper; the calling test goes on.
        ASSERT_TRUE(doc.GetHierarchiesManager().FindHierarchy(name, host.hierarchy)) << name;
        doc.GetGroupCollection().ReadUnitGroupInstances(doc.GetUnitCollection().GetUnitIds(), view->LinkedGroupsWanted());
    }
    void UseFilter(const char* name)
    {
        ASSERT_TRUE(doc.GetFiltersManager().FindFilter(name, host.filter)) << name;
        doc.GetGroupCollection().ReadUnitGroupInstances(doc.GetUnitCollection().GetUnitIds(), view->LinkedGroupsWanted());
    }
    // All three demo units are candidates in each input; the arguments choose only the targets and
    // the edited unit. The default for `edited` is evaluated at each call, so Mac() runs inside a
    // test, when the server is up.
    CUnitDestinationInput Input(const std::vector<std::string>& targets, const std::string& edited = Mac("classic"))
    {
        CUnitDestinationInput input;
        input.editedUnit = Unit(edited);
        for (const std::string& mac : {Mac("classic"), Mac("gen5"), Mac("dead")}) {
            input.candidates.push_back(Unit(mac));
        }
        for (const std::string& mac : targets) {
            input.targets.push_back(Unit(mac));
        }
        return input;
    }
    static std::vector<std::string> Macs(const std::vector<CUnitId>& units)
    {
        std::vector<std::string> macs;
        for (const CUnitId& u : units) {
            macs.push_back(u.m_macAddress);
        }
        return macs;
    }
    // Selects items by label in a tree (a plain selection, then added ones).
    static void Select(CTreeCtrlEx& tree, const std::vector<std::string>& labels)
    {
        // Clears the caret as well as the selection. Each setCurrentItem() with Select then adds
        // an item without dropping the earlier ones, and the last label ends as the caret, on
        // which the Add button depends.
        tree.DeselectAll(false);
        for (const std::string& label : labels) {
            QTreeWidgetItem* item = Find(tree, label);
            ASSERT_NE(item, nullptr) << label;
            tree.setCurrentItem(item, 0, QItemSelectionModel::Select);
        }
    }
};

TEST(UnitDestination, FlatTreeMovesUnitsBothWaysAndOkGivesTreeOrder)
{
    CDestinationFixture f;
    CUnitDestinationDlg dialog(f.Input({Mac("classic")}), *f.view);
    EXPECT_EQ(f.host.waitDepth, 0);
    EXPECT_EQ(dialog.windowTitle(), "Communication Unit Destination");
    // The addresses come from the world at run time, so the expected order of the two units is
    // worked out by sorting, as the tree lists them by address.
    std::vector<std::string> rest = {Mac("gen5"), Mac("dead")};
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(TreePaths(*dialog.AvailableTree()),
              (std::vector<std::string>{"Fleetwarden", "Fleetwarden/" + rest[0], "Fleetwarden/" + rest[1]}));
    EXPECT_EQ(TreePaths(*dialog.TargetTree()),
              (std::vector<std::string>{"Fleetwarden", "Fleetwarden/" + Mac("classic")}));
    EXPECT_FALSE(dialog.AddButton()->isEnabled()) << "no caret yet";
    // isHidden() tells whether the label itself was hidden. isVisible() would be false in any
    // case, because the dialog is never shown in this test.
    EXPECT_TRUE(dialog.NoteLabel()->isHidden());

    CDestinationFixture::Select(*dialog.AvailableTree(), {Mac("gen5")});
    EXPECT_TRUE(dialog.AddButton()->isEnabled());
    QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.AvailableTree()->currentItem(), nullptr) << "the source loses its caret";
    EXPECT_FALSE(dialog.AddButton()->isEnabled());
    CDestinationFixture::Select(*dialog.TargetTree(), {Mac("classic")});
    dialog.MoveToAvailable();
    EXPECT_FALSE(dialog.NoteLabel()->isHidden()) << "the edited unit left the targets";
    EXPECT_FALSE(dialog.NoteLabel()->text().isEmpty());
    EXPECT_EQ(TreePaths(*dialog.TargetTree()), (std::vector<std::string>{"Fleetwarden", "Fleetwarden/" + Mac("gen5")}));

    dialog.accept();
    EXPECT_EQ(CDestinationFixture::Macs(dialog.Targets()), std::vector<std::string>{Mac("gen5")});
}

TEST(UnitDestination, TheNoteTellsWhetherTheEditedUnitReceivesTheChanges)
{
    CDestinationFixture f;
    const struct {
        const char* what;
        std::vector<std::string> candidates;
        std::vector<std::string> targets;
        std::string note;
        // Whether the note is still shown after every available unit was moved to the targets.
        bool noteOnceAllMoved;
    } cases[] = {
        {"a candidate among the targets", {"classic", "gen5"}, {"classic"}, "", false},
        {"a candidate left out", {"classic", "gen5"}, {"gen5"},
         "The unit being edited is not among the targets: the changes will not be applied to it.", false},
        {"no candidate: the caller's own target", {"gen5", "dead"}, {},
         "The changes are applied to the unit being edited and to the units chosen here.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CUnitDestinationInput input;
        input.editedUnit = f.Unit(Mac("classic"));
        for (const std::string& unit : c.candidates) input.candidates.push_back(f.Unit(Mac(unit.c_str())));
        for (const std::string& unit : c.targets) input.targets.push_back(f.Unit(Mac(unit.c_str())));
        CUnitDestinationDlg dialog(input, *f.view);
        EXPECT_EQ(dialog.NoteLabel()->isHidden(), c.note.empty());
        EXPECT_EQ(dialog.NoteLabel()->text().toStdString(), c.note);
        // In the second case the move brings classic into the targets and the note goes away. In
        // the third classic is no candidate, so no move can change its part and the note stays.
        CDestinationFixture::Select(*dialog.AvailableTree(), {"Fleetwarden"});
        dialog.MoveToTargets();
        EXPECT_EQ(dialog.NoteLabel()->isHidden(), !c.noteOnceAllMoved);
    }
}

TEST(UnitDestination, HierarchyFoldersMoveWholeAndEmptyFoldersGo)
{
    CDestinationFixture f;
    f.UseHierarchy("by site");
    CUnitDestinationDlg dialog(f.Input({Mac("classic")}), *f.view);
    // A folder is there only when it holds a unit of that tree: Paris is missing from the
    // available tree and Lyon from the targets.
    EXPECT_EQ(TreePaths(*dialog.TargetTree()),
              (std::vector<std::string>{"Fleetwarden", "Fleetwarden/Paris", "Fleetwarden/Paris/" + Mac("classic")}));
    EXPECT_EQ(TreePaths(*dialog.AvailableTree()),
              (std::vector<std::string>{"Fleetwarden", "Fleetwarden/Lyon", "Fleetwarden/Lyon/" + Mac("gen5"),
                                        "Fleetwarden/<Unknown>", "Fleetwarden/<Unknown>/" + Mac("dead")}));

    // A folder and a unit inside it: the unit moves once, the folder goes.
    // Only what the operator sees is selected.
    CDestinationFixture::Select(*dialog.AvailableTree(), {"Lyon", Mac("gen5")});
    EXPECT_EQ(dialog.AvailableTree()->CountSelectedItems(), 1u) << "Lyon is collapsed";
    dialog.AvailableTree()->expandAll();
    CDestinationFixture::Select(*dialog.AvailableTree(), {"Lyon", Mac("gen5")});
    EXPECT_EQ(dialog.AvailableTree()->CountSelectedItems(), 2u);
    dialog.MoveToTargets();
    EXPECT_EQ(TreePaths(*dialog.AvailableTree()),
              (std::vector<std::string>{"Fleetwarden", "Fleetwarden/<Unknown>",
                                        "Fleetwarden/<Unknown>/" + Mac("dead")}));
    // Lyon comes before Paris although Paris was there first: a moved folder takes its place in
    // the tree's order instead of going to the end.
    EXPECT_EQ(TreePaths(*dialog.TargetTree()),
              (std::vector<std::string>{"Fleetwarden", "Fleetwarden/Lyon", "Fleetwarden/Lyon/" + Mac("gen5"),
                                        "Fleetwarden/Paris", "Fleetwarden/Paris/" + Mac("classic")}));

    // The root moves everything and stays alone.
    CDestinationFixture::Select(*dialog.AvailableTree(), {"Fleetwarden"});
    dialog.MoveToTargets();
    EXPECT_EQ(TreePaths(*dialog.AvailableTree()), std::vector<std::string>{"Fleetwarden"});

    // A double-click on a folder moves nothing; on a unit it moves it.
    QTreeWidgetItem* paris = Find(*dialog.TargetTree(), "Paris");
    ASSERT_NE(paris, nullptr);
    // The signal is emitted directly, so no mouse event selects an item first. That is why the
    // unit below is selected by hand before its own signal.
    emit dialog.TargetTree()->itemDoubleClicked(paris, 0);
    EXPECT_EQ(TreePaths(*dialog.AvailableTree()), std::vector<std::string>{"Fleetwarden"});
    dialog.TargetTree()->expandAll();
    CDestinationFixture::Select(*dialog.TargetTree(), {Mac("gen5")});
    emit dialog.TargetTree()->itemDoubleClicked(Find(*dialog.TargetTree(), Mac("gen5")), 0);
    EXPECT_EQ(TreePaths(*dialog.AvailableTree()),
              (std::vector<std::string>{"Fleetwarden", "Fleetwarden/Lyon", "Fleetwarden/Lyon/" + Mac("gen5")}));

    // Items in collapsed folders cannot be selected, and the picks below sit in Paris and
    // <Unknown>.
    dialog.AvailableTree()->expandAll();
    dialog.TargetTree()->expandAll();
    dialog.resize(700, 460);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    CDestinationFixture::Select(*dialog.TargetTree(), {Mac("classic"), Mac("dead")});
    EXPECT_EQ(dialog.TargetTree()->CountSelectedItems(), 2u);
    SaveScreenshot(dialog, FW_SCREENSHOT_DIR, "controls_unit_destination");
    dialog.accept();
    EXPECT_EQ(CDestinationFixture::Macs(dialog.Targets()), (std::vector<std::string>{Mac("classic"), Mac("dead")}))
        << "Paris, then <Unknown>";

    // The next dialog opens at the size this one was left at.
    CUnitDestinationDlg next(f.Input({}), *f.view);
    // `dialog` still exists here, so its size was kept at accept() at the latest, not on
    // destruction. 700 by 460 is above the minimum of 520 by 380 and so comes back unchanged.
    EXPECT_EQ(next.size(), QSize(700, 460));
    EXPECT_EQ(next.minimumSize(), QSize(520, 380));
}

TEST(UnitDestination, FilterAndCandidatesBoundTheResult)
{
    CDestinationFixture f;
    f.UseHierarchy("by site");
    f.UseFilter("paris only");
    // The gen5 target is hidden by the filter and is dropped on OK.
    CUnitDestinationDlg dialog(f.Input({Mac("gen5"), Mac("classic")}), *f.view);
    // Of the three candidates only classic passes the filter, and it is a target already, so
    // nothing is left to offer.
    EXPECT_EQ(TreePaths(*dialog.AvailableTree()), std::vector<std::string>{"Fleetwarden"});
    EXPECT_EQ(TreePaths(*dialog.TargetTree()),
              (std::vector<std::string>{"Fleetwarden", "Fleetwarden/Paris", "Fleetwarden/Paris/" + Mac("classic")}));
    dialog.accept();
    EXPECT_EQ(CDestinationFixture::Macs(dialog.Targets()), std::vector<std::string>{Mac("classic")});

    // No candidates: two bare roots, and OK empties the targets.
    CUnitDestinationInput none = f.Input({Mac("classic")});
    // The target list still names classic. A target that is no candidate gets no place in the
    // tree, so OK gives an empty list.
    none.candidates.clear();
    CUnitDestinationDlg empty(none, *f.view);
    EXPECT_EQ(TreePaths(*empty.AvailableTree()), std::vector<std::string>{"Fleetwarden"});
    EXPECT_EQ(TreePaths(*empty.TargetTree()), std::vector<std::string>{"Fleetwarden"});
    empty.accept();
    EXPECT_TRUE(empty.Targets().empty());

    // Cancel after moves leaves the targets as they were.
    f.host.filter = CFilter();
    // The empty filter lets all three units in again. With "paris only" still set, classic would
    // be the one unit and a target already, and the move below would have nothing to carry.
    CUnitDestinationDlg cancelled(f.Input({Mac("classic")}), *f.view);
    CDestinationFixture::Select(*cancelled.AvailableTree(), {"Fleetwarden"});
    cancelled.MoveToTargets();
    cancelled.reject();
    // gen5 and the dead unit had been moved across, but after reject() Targets() gives the list
    // the dialog was opened with.
    EXPECT_EQ(CDestinationFixture::Macs(cancelled.Targets()), std::vector<std::string>{Mac("classic")});
}

} // namespace
