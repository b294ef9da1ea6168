// The connection window's Hierarchies and Filters commands: the main
// frame's commands open the list dialogs, and the window's tree follows a
// change of its active hierarchy or filter.
#include <future>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>

#include "client/shell/ChildFrame.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/MainFrame.h"
#include "client/shell/groups/FilterPropDlg.h"
#include "client/shell/groups/FiltersDlg.h"
#include "client/shell/groups/HierarchiesDlg.h"
#include "client/shell/groups/VirtualGroupsDlg.h"
#include "client/shell/groups/VirtualGroupsTreeCtrl.h"
#include "tests/fixtures/qt/FleetViewTestHost.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/groups/GroupsWorld.h"
#include "tests/shell/ShellTestSupport.h"
#include "client/pages/PageCatalog.h"
#include "client/shell/fleetview/PageRegistry.h"

namespace {
// The program plugs the pages into its windows; so do these tests.
const bool kPagesPlugged = (SetPageRegistration(&RegisterConfigurationPages), true);
} // namespace

namespace {

// Runs the whole client application against the test server, logs in through the dialog script and
// keeps the first connection window in `frame`. The registry is declared before the application
// that refers to it, so it is destroyed after it.
struct CFrameFixture : CWithApplication {
    CShellPrompter prompter;
    CDialogScript script;
    std::unique_ptr<CClientRegistry> registry;
    std::unique_ptr<CFleetwardenClientApp> app;
    CChildFrame* frame = nullptr;

    CFrameFixture()
    {
        // Gives each fixture its own settings file, groups-client-1.ini, then groups-client-2.ini
        // and so on, so that no test starts with what an earlier one stored.
        static int count = 0;
        // The options are shared by the whole process, so they are put back to their defaults
        // before the application starts.
        ClientOptions() = CClientOptions();
        registry = std::make_unique<CClientRegistry>(QString::fromStdString(World().Root()) + "/groups-client-" +
                                                     QString::number(++count) + ".ini");
        app = std::make_unique<CFleetwardenClientApp>(prompter, *registry);
        app->SetDialogRunner([this](QDialog& d) { return script.Run(d); });
        // The answers must be in place before InitInstance, which starts the login.
        script.answerLogin = true;
        script.login = {"127.0.0.1", World().WardenPort(), QString::fromStdString(World().User()),
                        QString::fromStdString(World().Password()), false};
        CFleetwardenClientApp::Options options;
        options.orb = World().Orb();
        options.poa = World().Poa();
        EXPECT_TRUE(app->InitInstance({"fleetwarden-client"}, options));
        // The connection is read off the GUI thread.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !app->IsConnectInProgress(); }, 60000));
        const auto frames = app->GetMainFrame()->GetChildFrames();
        EXPECT_EQ(frames.size(), 1u);
        // A failed expectation does not stop a constructor. Without a connection `frame` stays
        // null, which is why the tests assert on it before they use it.
        if (!frames.empty()) frame = frames.front();
    }
    QAction* Command(int id) { return app->GetMainFrame()->GetAction(id); }
    fwwait::CWorkOwner& Work() { return app->Work(); }
    // The tree once its fill and the reads of what places its units ended.
    std::vector<std::string> Paths()
    {
        CLeftView* tree = frame->GetLeftView();
        EXPECT_TRUE(ServeUntilTreePlaced(*tree)) << "the tree was never whole";
        return TreePaths(*tree);
    }
};

TEST(FrameCommands, GroupsHierarchiesAndFiltersAreOpenOnAConnection)
{
    Site();
    CFrameFixture f;
    ASSERT_NE(f.frame, nullptr);
    for (int id : {kIdGroups, kIdHierarchies, kIdFilters}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(f.Command(id)->isEnabled());
    }
}

// Holds a group write open on a worker, then triggers the three commands. Each must answer with
// the message about the write under way, and no dialog may open.
TEST(FrameCommands, TheGroupDialogsAreRefusedWhileAGroupWriteGoesOn)
{
    CFrameFixture f;
    ASSERT_NE(f.frame, nullptr);
    // A group dialog's write that runs until released, as a cancelled one
    // on a stopped server does.
    std::promise<void> release;
    // A shared future can be copied into the callable that is sent off; a plain one can only be
    // moved.
    const std::shared_future<void> released = release.get_future().share();
    CCorbaExceptionSafeDialog writer;
    SendFromDialog(
        f.Work(), writer, "Held change\u2026",
        [released] {
            // Keeps the write under way until the test sets the promise.
            released.wait();
            return std::string();
        },
        [](const std::string&) {});
    // Without this check the commands could run before the write counts as started, and the test
    // would say nothing about refusal.
    ASSERT_TRUE(f.Work().WriteUnderWay(kGroupsWrite));
    int opened = 0;
    f.script.other = [&opened](QDialog&) {
        ++opened;
        return static_cast<int>(QDialog::Rejected);
    };
    for (int id : {kIdGroups, kIdHierarchies, kIdFilters}) {
        SCOPED_TRACE(id);
        // Cleared for each command, so the comparison below means exactly one message from this
        // one.
        f.prompter.texts.clear();
        f.Command(id)->trigger();
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{GroupsWriteUnderWayText().toStdString()});
    }
    EXPECT_EQ(opened, 0) << "a group dialog opened while a group write went on";
    // Has to come before Settle, which would otherwise wait for a write that cannot end.
    release.set_value();
    Settle(f.Work());
}

// Apply writes the link at once, so closing the dialog with Cancel afterwards must not keep the
// tree from being rebuilt.
TEST(FrameCommands, AnAppliedLinkRebuildsTheTreeEvenAfterCancel)
{
    // Set up through a session of its own, which ends with the block before the application
    // connects.
    long wing = -1;
    {
        CClientDocument d;
        std::string error;
        wing = d.doc.GetGroupInfoCollection().AddVirtualGroup("Wing", error);
        ASSERT_GE(d.doc.GetGroupInfoCollection().AddGroupInstance(wing, "W1", error), 0) << error;
        CHierarchy h;
        h.SetName("by wing");
        h.AddGroup(wing);
        ASSERT_TRUE(d.doc.GetHierarchiesManager().AddHierarchy(h, error)) << error;
    }
    CFrameFixture f;
    ASSERT_NE(f.frame, nullptr);
    CFleetwardenClientDoc& doc = f.frame->GetDocument()->Doc();
    // Groups and hierarchies are read again before the hierarchy is chosen by its name, so that
    // both are known to the window's document.
    doc.GetGroupInfoCollection().LoadVirtualGroups();
    doc.GetHierarchiesManager().LoadHierarchies();
    f.frame->SetHierarchy("by wing", true);
    f.script.other = [&](QDialog& d) {
        auto* groups = qobject_cast<CVirtualGroupsDlg*>(&d);
        if (!groups) return static_cast<int>(QDialog::Rejected);
        // Shown, as the application's runner shows it: the links are read
        // once the dialog is up.
        groups->show();
        EXPECT_TRUE(groups->SelectGroup("Wing"));
        groups->ShowUnitsBox()->setChecked(true);
        // The unit item is looked up and dropped below, so the links must be in and no work
        // pending before that.
        EXPECT_TRUE(fwtest::ServeUntil([&] { return !groups->IsReadingLinks() && f.Work().Pending() == 0; }));
        CUnitId classic;
        EXPECT_TRUE(doc.GetUnitCollection().FindUnitIdByMacAddress(Mac("classic"), classic));
        CVirtualGroupsTreeCtrl* tree = groups->Tree();
        QTreeWidgetItem* unit = tree->FindUnitItem(classic.m_unitNumber);
        const auto w1 = tree->findItems("W1", Qt::MatchExactly);
        // Gives up instead of using a null item or an empty list; the missing link then fails the
        // check of the paths.
        if (!unit || w1.isEmpty()) return static_cast<int>(QDialog::Rejected);
        tree->SetSelectState(unit, true);
        // The unit is selected and then dropped on W1, as a drag would do it. Apply writes the
        // change, and reject closes the dialog the way Cancel does.
        tree->HandleDrop(unit, w1.front());
        Click(f.Work(), groups->ApplyButton());
        groups->reject();
        return static_cast<int>(QDialog::Rejected);
    };
    f.Command(kIdGroups)->trigger();
    EXPECT_TRUE(f.prompter.texts.empty()) << f.prompter.texts.front();
    // Classic now sits under W1. The other two units have no instance in the group and so fall
    // under the <Unknown> folder.
    EXPECT_EQ(f.Paths(), (std::vector<std::string>{"Fleetwarden", "Fleetwarden/W1", "Fleetwarden/W1/" + Mac("classic"),
                                                   "Fleetwarden/<Unknown>", "Fleetwarden/<Unknown>/" + Mac("gen5"),
                                                   "Fleetwarden/<Unknown>/" + Mac("dead")}));
}

TEST(FrameCommands, EditingTheActiveFilterRebuildsTheTreeUnderItsNewName)
{
    const CSite& site = Site();
    {
        CClientDocument d;
        CFilter lyon;
        lyon.SetName("frame filter");
        auto* leaf = new CVirtualGroupCondition;
        leaf->Set(CVirtualGroupCondition::kIs, site.site, site.lyon);
        lyon.SetRootCondition(leaf);
        std::string error;
        ASSERT_TRUE(d.doc.GetFiltersManager().AddFilter(lyon, error)) << error;
    }
    CFrameFixture f;
    ASSERT_NE(f.frame, nullptr);
    f.frame->GetDocument()->Doc().GetFiltersManager().LoadFilters();
    f.frame->SetFilter("frame filter", true);
    // The state before the edit: Lyon lets gen5 through. The edit to Paris must swap it for
    // classic, so a tree that was not rebuilt cannot pass.
    ASSERT_EQ(f.Paths(), (std::vector<std::string>{"Fleetwarden", "Fleetwarden/" + Mac("gen5")}));

    int lists = 0;
    // Called for both dialogs, one inside the other: the click on Edit in the list opens the
    // editor, which comes back to this same handler. `lists` counts the list dialog alone.
    f.script.other = [&](QDialog& d) {
        if (auto* list = qobject_cast<CFiltersDlg*>(&d)) {
            ++lists;
            EXPECT_TRUE(list->SelectName("frame filter"));
            Click(f.Work(), list->EditButton());
            return static_cast<int>(QDialog::Accepted);
        }
        auto* editor = qobject_cast<CFilterPropDlg*>(&d);
        if (!editor) return static_cast<int>(QDialog::Rejected);
        editor->show();
        editor->NameEdit()->setText("frame filter, paris");
        const auto leaf = editor->Tree()->findItems("Site Is Lyon", Qt::MatchExactly | Qt::MatchRecursive);
        if (leaf.isEmpty()) return static_cast<int>(QDialog::Rejected);
        editor->Tree()->setCurrentItem(leaf.front());
        // As with a described leaf elsewhere, the new instance is not confirmed with Modify; OK
        // takes it into the selected node.
        editor->InstanceList()->setCurrentIndex(editor->InstanceList()->findText("Paris"));
        ClickOk(f.Work(), *editor);
        // Passes on the editor's own outcome, so the list sees Accepted just when OK went through.
        return editor->result();
    };
    f.Command(kIdFilters)->trigger();
    EXPECT_EQ(lists, 1);
    EXPECT_TRUE(f.prompter.texts.empty()) << f.prompter.texts.front();
    EXPECT_EQ(f.frame->GetCurrentFilterName(), "frame filter, paris");
    EXPECT_EQ(f.Paths(), (std::vector<std::string>{"Fleetwarden", "Fleetwarden/" + Mac("classic")}));
}

// Deleting the hierarchy in use must leave the window without one and the units directly under the
// root.
TEST(FrameCommands, DeletingTheActiveHierarchyFlattensTheTree)
{
    const CSite& site = Site();
    {
        CClientDocument d;
        CHierarchy h;
        h.SetName("frame hierarchy");
        h.AddGroup(site.site);
        std::string error;
        ASSERT_TRUE(d.doc.GetHierarchiesManager().AddHierarchy(h, error)) << error;
    }
    CFrameFixture f;
    ASSERT_NE(f.frame, nullptr);
    f.frame->GetDocument()->Doc().GetHierarchiesManager().LoadHierarchies();
    f.frame->SetHierarchy("frame hierarchy", true);
    // Seven paths while grouped against four in the flat tree below: the root and three units are
    // in both, and the other three are folders.
    ASSERT_EQ(f.Paths().size(), 7u);
    // Set before the command runs, since Delete asks for confirmation and goes ahead on a yes.
    f.prompter.answer = CPrompter::kAnswerYes;
    f.script.other = [&](QDialog& d) {
        auto* list = qobject_cast<CHierarchiesDlg*>(&d);
        if (!list) return static_cast<int>(QDialog::Rejected);
        EXPECT_TRUE(list->SelectName("frame hierarchy"));
        Click(f.Work(), list->DeleteButton());
        return static_cast<int>(QDialog::Accepted);
    };
    f.Command(kIdHierarchies)->trigger();
    // Null means that no hierarchy is active; the window must not hold on to the deleted one.
    EXPECT_EQ(f.frame->GetCurrentHierarchy(), nullptr);
    EXPECT_EQ(f.Paths(), (std::vector<std::string>{"Fleetwarden", "Fleetwarden/" + Mac("classic"),
                                                   "Fleetwarden/" + Mac("gen5"), "Fleetwarden/" + Mac("dead")}));
}

} // namespace
