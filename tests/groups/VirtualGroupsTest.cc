// The virtual groups dialog against the real server: groups, instances and
// links made in the dialog are replayed in order on Apply/OK; a refused
// instance creation leaves the units' links on the server alone; units of an
// instance deleted before Apply go to "<Unknown>". The units' links are read
// on a worker, the dialog held meanwhile: the tests wait for them.
#include <csignal>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTimer>

#include "client/shell/ShellDialogs.h"
#include "client/shell/groups/NamePropDlgs.h"
#include "client/shell/groups/VirtualGroupsDlg.h"
#include "client/shell/groups/VirtualGroupsTreeCtrl.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/groups/GroupsWorld.h"

namespace {

// Serves events until the links the dialog shows have arrived and no wait
// is left; false when they did not within the guard against hanging.
bool Settled(CVirtualGroupsDlg& dlg)
{
    return fwtest::ServeUntil([&] { return !dlg.IsReadingLinks() && dlg.Work().Pending() == 0; });
}

// Shows the dialog with its units, once their links have arrived.
void ShowUnits(CVirtualGroupsDlg& dlg)
{
    dlg.show();
    dlg.ShowUnitsBox()->setChecked(true);
    ASSERT_TRUE(Settled(dlg));
}

// Answers the next name prompt with `name`.
void AnswerName(CScriptedRunner& runner, fwwait::CWorkOwner& work, const std::string& name)
{
    runner.steps.push_back([name, &work](QDialog& d) {
        auto& ask = dynamic_cast<CNamePropDlg&>(d);
        ask.NameEdit()->setText(ToQString(name));
        ClickOk(work, ask);
    });
}

// Drags the unit onto the instance item labelled `target`.
void Drop(CVirtualGroupsDlg& dlg, CClientDocument& d, const std::string& mac, const char* target)
{
    ASSERT_TRUE(Settled(dlg));
    CVirtualGroupsTreeCtrl* tree = dlg.Tree();
    QTreeWidgetItem* unit = tree->FindUnitItem(d.Unit(mac).m_unitNumber);
    ASSERT_NE(unit, nullptr) << mac;
    tree->DeselectAll(false);
    tree->SetSelectState(unit, true);
    const auto found = tree->findItems(target, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << target;
    ASSERT_TRUE(tree->HandleDrop(unit, found.front()));
}

long Link(CClientDocument& d, const std::string& mac, long group)
{
    return d.doc.GetGroupCollection().GetUnitGroupInstance(d.Unit(mac), group);
}

long GroupId(CClientDocument& d, const std::string& name)
{
    CGroupInfoCollection& info = d.doc.GetGroupInfoCollection();
    for (long id : info.GetVirtualGroupIds()) {
        if (info.GetVirtualGroupName(id) == name) return id;
    }
    return -1;
}

long InstanceId(CClientDocument& d, long group, const std::string& name)
{
    CGroupInfoCollection& info = d.doc.GetGroupInfoCollection();
    for (long id : info.GetGroupInstanceIds(group)) {
        if (info.GetGroupInstanceName(id) == name) return id;
    }
    return -1;
}

TEST(VirtualGroups, ANewGroupItsInstancesAndLinksReachTheServerInOrder)
{
    Site();
    CGroupsFixture f;
    CVirtualGroupsDlg dlg(f.doc, IFleetViewHost::kLabelMac, f.prompter, f.Work(), f.runner.Runner());
    ShowUnits(dlg);
    AnswerName(f.runner, f.Work(), "Floor");
    Click(f.Work(), dlg.NewGroupButton());
    ASSERT_TRUE(Settled(dlg));
    AnswerName(f.runner, f.Work(), "F1");
    Click(f.Work(), dlg.NewInstanceButton());
    AnswerName(f.runner, f.Work(), "F2");
    Click(f.Work(), dlg.NewInstanceButton());
    // A name already in the dialog is refused and asked again.
    AnswerName(f.runner, f.Work(), "F2");
    AnswerName(f.runner, f.Work(), "F3");
    Click(f.Work(), dlg.NewInstanceButton());
    EXPECT_EQ(f.prompter.texts,
              (std::vector<std::string>{"Cannot create instance 'F2'. An instance with the same name already exists."}));
    Drop(dlg, f, Mac("classic"), "F1");
    Drop(dlg, f, Mac("gen5"), "F2");
    ASSERT_TRUE(Settled(dlg));
    EXPECT_EQ(TreePaths(*dlg.Tree()),
              (std::vector<std::string>{"F1", "F1/" + Mac("classic"), "F2", "F2/" + Mac("gen5"), "F3", "<Unknown>",
                                        "<Unknown>/" + Mac("dead")}));
    SaveScreenshot(dlg, FW_SCREENSHOT_DIR, "groups_virtual_groups");
    Click(f.Work(), dlg.ApplyButton());
    EXPECT_TRUE(dlg.IsChanged());

    CClientDocument other;
    const long floor = GroupId(other, "Floor");
    ASSERT_GE(floor, 0);
    EXPECT_EQ(Link(other, Mac("classic"), floor), InstanceId(other, floor, "F1"));
    EXPECT_EQ(Link(other, Mac("gen5"), floor), InstanceId(other, floor, "F2"));
    EXPECT_GE(InstanceId(other, floor, "F3"), 0);
    // The tree's items took the server's ids.
    EXPECT_NE(dlg.Tree()->FindInstanceItem(InstanceId(other, floor, "F1")), nullptr);

    // Renaming and deleting an instance; its units go to "<Unknown>".
    dlg.Tree()->setCurrentItem(dlg.Tree()->findItems("F2", Qt::MatchExactly).front());
    ASSERT_TRUE(dlg.DeleteInstanceButton()->isEnabled());
    f.prompter.answer = CPrompter::kAnswerYes;
    Click(f.Work(), dlg.DeleteInstanceButton());
    EXPECT_EQ(f.prompter.texts.back(),
              "All units under instance 'F2' will be moved to 'Unknown'.\nAre you sure you wish to delete instance 'F2'?");
    dlg.Tree()->setCurrentItem(dlg.Tree()->findItems("F3", Qt::MatchExactly).front());
    AnswerName(f.runner, f.Work(), "F3b");
    Click(f.Work(), dlg.RenameInstanceButton());
    Click(f.Work(), dlg.ApplyButton());
    CClientDocument after;
    EXPECT_EQ(InstanceId(after, floor, "F2"), -1);
    EXPECT_GE(InstanceId(after, floor, "F3b"), 0);
    EXPECT_EQ(Link(after, Mac("gen5"), floor), -1);
    EXPECT_EQ(Link(after, Mac("classic"), floor), InstanceId(after, floor, "F1"));
}

TEST(VirtualGroups, AGroupMadeAndDeletedBeforeApplyingSendsNothing)
{
    Site();
    CGroupsFixture f;
    CVirtualGroupsDlg dlg(f.doc, IFleetViewHost::kLabelMac, f.prompter, f.Work(), f.runner.Runner());
    // A name the server's groups hold is refused and asked again.
    AnswerName(f.runner, f.Work(), "Site");
    AnswerName(f.runner, f.Work(), "Fleeting");
    Click(f.Work(), dlg.NewGroupButton());
    EXPECT_EQ(f.prompter.texts,
              (std::vector<std::string>{"Cannot create group 'Site'. A group with the same name already exists."}));
    AnswerName(f.runner, f.Work(), "Fleeting two");
    Click(f.Work(), dlg.RenameGroupButton());
    f.prompter.answer = CPrompter::kAnswerYes;
    Click(f.Work(), dlg.DeleteGroupButton());
    EXPECT_EQ(f.prompter.texts.back(), "All instances under group 'Fleeting two' will be deleted.\nAre you sure you "
                                       "wish to delete group 'Fleeting two'?");
    bool applied = false;
    dlg.ApplyChanges([&applied](bool done) { applied = done; });
    Settle(f.Work());
    EXPECT_TRUE(applied);
    EXPECT_FALSE(dlg.IsChanged());
    CClientDocument other;
    EXPECT_EQ(GroupId(other, "Fleeting"), -1);
    EXPECT_EQ(GroupId(other, "Fleeting two"), -1);
}

TEST(VirtualGroups, ARefusedInstanceLeavesTheOtherLinksAndIsListed)
{
    CGroupsFixture f;
    std::string error;
    CGroupInfoCollection& info = f.doc.GetGroupInfoCollection();
    const long zone = info.AddVirtualGroup("Zone", error);
    const long z1 = info.AddGroupInstance(zone, "Z1", error);
    ASSERT_TRUE(zone >= 0 && z1 >= 0) << error;
    ASSERT_TRUE(f.doc.GetGroupCollection().LinkUnitToVirtualGroup(f.Unit(Mac("classic")), zone, z1, error));
    ASSERT_TRUE(f.doc.GetGroupCollection().LinkUnitToVirtualGroup(f.Unit(Mac("gen5")), zone, z1, error));

    CVirtualGroupsDlg dlg(f.doc, IFleetViewHost::kLabelMac, f.prompter, f.Work(), f.runner.Runner());
    ShowUnits(dlg);
    ASSERT_TRUE(dlg.SelectGroup("Zone"));
    ASSERT_TRUE(Settled(dlg));
    AnswerName(f.runner, f.Work(), "Z2");
    Click(f.Work(), dlg.NewInstanceButton());
    Drop(dlg, f, Mac("classic"), "Z2");
    Drop(dlg, f, Mac("gen5"), "<Unknown>");
    // Someone else takes the name first: the server refuses the creation.
    {
        CClientDocument other;
        ASSERT_GE(other.doc.GetGroupInfoCollection().AddGroupInstance(zone, "Z2", error), 0) << error;
    }
    std::vector<std::string> log;
    f.runner.steps.push_back([&](QDialog& d) {
        auto& shown = dynamic_cast<CMessageLogDlg&>(d);
        auto* title = shown.findChild<QLabel*>("title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text().toStdString(), "Virtual groups management");
        for (int i = 0; i < shown.List()->count(); ++i) log.push_back(shown.List()->item(i)->text().toStdString());
        SaveScreenshot(shown, FW_SCREENSHOT_DIR, "groups_virtual_groups_errors");
    });
    Click(f.Work(), dlg.ApplyButton());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].rfind("Error creating instance 'Z2': ", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind(Mac("classic") + " : Assignation error - ", 0), 0u) << log[1];
    EXPECT_EQ(log[2], "2 error(s)");
    EXPECT_TRUE(dlg.IsChanged());

    CClientDocument after;
    EXPECT_EQ(Link(after, Mac("classic"), zone), z1) << "the refused instance took the unit's link away";
    EXPECT_EQ(Link(after, Mac("gen5"), zone), -1);
    // OK with failures stays open.
    f.runner.steps.push_back([](QDialog&) {});
    dlg.accept();
    Settle(f.Work());
    EXPECT_TRUE(dlg.isVisible());
}

TEST(VirtualGroups, AnInstanceDeletedBeforeApplyTakesItsUnitsToUnknownAndOkCloses)
{
    CGroupsFixture f;
    std::string error;
    const long yard = f.doc.GetGroupInfoCollection().AddVirtualGroup("Yard", error);
    const long y1 = f.doc.GetGroupInfoCollection().AddGroupInstance(yard, "Y1", error);
    ASSERT_TRUE(yard >= 0 && y1 >= 0) << error;
    ASSERT_TRUE(f.doc.GetGroupCollection().LinkUnitToVirtualGroup(f.Unit(Mac("classic")), yard, y1, error));

    CVirtualGroupsDlg dlg(f.doc, IFleetViewHost::kLabelMac, f.prompter, f.Work(), f.runner.Runner());
    ShowUnits(dlg);
    ASSERT_TRUE(dlg.SelectGroup("Yard"));
    ASSERT_TRUE(Settled(dlg));
    AnswerName(f.runner, f.Work(), "Y2");
    Click(f.Work(), dlg.NewInstanceButton());
    Drop(dlg, f, Mac("classic"), "Y2");
    Drop(dlg, f, Mac("gen5"), "Y2");
    dlg.Tree()->setCurrentItem(dlg.Tree()->findItems("Y2", Qt::MatchExactly).front());
    f.prompter.answer = CPrompter::kAnswerYes;
    Click(f.Work(), dlg.DeleteInstanceButton());
    ASSERT_TRUE(Settled(dlg));
    EXPECT_EQ(TreePaths(*dlg.Tree()), (std::vector<std::string>{"Y1", "<Unknown>", "<Unknown>/" + Mac("classic"),
                                                                "<Unknown>/" + Mac("gen5"), "<Unknown>/" + Mac("dead")}));
    // Any message log would be an error list.
    f.runner.steps.push_back([](QDialog& d) { ADD_FAILURE() << d.metaObject()->className(); });
    dlg.accept();
    Settle(f.Work());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    CClientDocument after;
    EXPECT_EQ(Link(after, Mac("classic"), yard), -1);
    EXPECT_EQ(Link(after, Mac("gen5"), yard), -1);
    EXPECT_EQ(InstanceId(after, yard, "Y2"), -1);
}

// A session lost while the tree is refilled ends the dialog and leaves no
// wait cursor behind.
TEST(VirtualGroups, ALostSessionDuringARefillLeavesNoWaitCursor)
{
    Site();
    CGroupsFixture f;
    {
        // The box is remembered: the next dialog reads no links as it opens.
        CVirtualGroupsDlg before(f.doc, IFleetViewHost::kLabelMac, f.prompter, f.Work(), f.runner.Runner());
        before.ShowUnitsBox()->setChecked(false);
        before.reject();
    }
    CVirtualGroupsDlg dlg(f.doc, IFleetViewHost::kLabelMac, f.prompter, f.Work(), f.runner.Runner());
    dlg.show();
    ASSERT_FALSE(dlg.ShowUnitsBox()->isChecked());
    ASSERT_TRUE(dlg.SelectGroup("Rack"));
    // The server goes; the units' links are not read yet, neither by the
    // dialog nor by the tree for its hierarchy.
    for (const CUnitId& unit : f.doc.GetUnitCollection().GetUnitIds()) f.doc.GetGroupCollection().InvalidateUnit(unit);
    std::string output;
    World().StopServer(output);
    dlg.ShowUnitsBox()->setChecked(true);
    const bool settled = Settled(dlg);
    const bool lost = dlg.HasPendingException();
    const bool visible = dlg.isVisible();
    ASSERT_TRUE(World().StartServer(output)) << output;
    EXPECT_TRUE(settled);
    EXPECT_TRUE(lost);
    EXPECT_FALSE(visible);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// With the server stopped, ticking "Show units" returns at once: the
// dialog's timers run on and its input is refused behind the notice until
// the links arrive, or until Cancel, which leaves the box unticked over a
// tree without units.
TEST(VirtualGroups, WithTheServerStoppedShowingUnitsReturnsAtOnceAndCanBeCancelled)
{
    Site();
    const std::vector<std::string> instancesOnly{"Lyon", "Paris"};
    const std::vector<std::string> withUnits{"Lyon", "Lyon/" + Mac("gen5"), "Paris", "Paris/" + Mac("classic"),
                                             "<Unknown>", "<Unknown>/" + Mac("dead")};
    const struct {
        const char* name;
        bool cancel;
        bool ticked;
        std::vector<std::string> tree;
    } cases[] = {
        {"the server answers", false, true, withUnits},
        {"Cancel", true, false, instancesOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGroupsFixture f;
        CVirtualGroupsDlg dlg(f.doc, IFleetViewHost::kLabelMac, f.prompter, f.Work(), f.runner.Runner());
        dlg.show();
        dlg.ShowUnitsBox()->setChecked(false);
        ASSERT_TRUE(dlg.SelectGroup("Site"));
        ASSERT_TRUE(Settled(dlg));
        // Not read yet, neither by the dialog nor by the tree.
        for (const CUnitId& unit : f.doc.GetUnitCollection().GetUnitIds()) f.doc.GetGroupCollection().InvalidateUnit(unit);
        CStoppedServerTicking server;
        ASSERT_TRUE(server.stopped);

        // On the box's mark: the rest of its row takes no click.
        QCheckBox* box = dlg.ShowUnitsBox();
        const QPoint mark(box->height() / 2, box->height() / 2);
        fwtest::QueueClickAt(*box, mark);
        fwtest::FlushWindowSystemInput();
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(dlg.IsReadingLinks()) << "the links were read on the GUI thread";
        EXPECT_EQ(TreePaths(*dlg.Tree()), instancesOnly);
        const int ticksAtReturn = server.ticks;
        QProgressDialog* notice = nullptr;
        ASSERT_TRUE(fwtest::ServeUntil([&] { return (notice = fwtest::ShownNotice()) != nullptr; }));
        EXPECT_EQ(notice->labelText().toStdString(), "Reading the units of group 'Site'\u2026");
        auto* cancel = notice->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(fwtest::ServeUntil([&] { return server.ticks >= ticksAtReturn + 5; })) << "the dialog froze";
        // The held dialog refuses a click meanwhile.
        fwtest::QueueClickAt(*box, mark);
        fwtest::FlushWindowSystemInput();
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(dlg.IsReadingLinks()) << "the server answered while stopped";

        if (c.cancel) {
            fwtest::QueueClick(*cancel);
            fwtest::FlushWindowSystemInput();
            ASSERT_TRUE(Settled(dlg));
            EXPECT_EQ(fwtest::ShownNotice(), nullptr);
        }
        server.Resume();
        ASSERT_TRUE(Settled(dlg));
        // A cancelled read that ends later changes nothing.
        ASSERT_TRUE(f.Work().Workers().WaitForWorkers());
        ASSERT_TRUE(Settled(dlg));
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.ShowUnitsBox()->isChecked(), c.ticked);
        EXPECT_EQ(TreePaths(*dlg.Tree()), c.tree);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// A dialog opened with "Show units" ticked reads the links once it is up:
// run modally, it is held from then on, its box refusing a click.
TEST(VirtualGroups, ADialogOpenedShowingUnitsIsHeldOnceUpUntilItsLinksArrive)
{
    Site();
    CGroupsFixture f;
    {
        // The box is remembered: the next dialog opens with it ticked.
        CVirtualGroupsDlg before(f.doc, IFleetViewHost::kLabelMac, f.prompter, f.Work(), f.runner.Runner());
        before.ShowUnitsBox()->setChecked(true);
        before.reject();
    }
    for (const CUnitId& unit : f.doc.GetUnitCollection().GetUnitIds()) f.doc.GetGroupCollection().InvalidateUnit(unit);
    const pid_t server = World().ServerPid();
    ASSERT_TRUE(fwtest::SuspendProcess(server));
    fwtest::ResumeGuard resume([server] { kill(server, SIGCONT); });
    CVirtualGroupsDlg dlg(f.doc, IFleetViewHost::kLabelMac, f.prompter, f.Work(), f.runner.Runner());
    // As the application runs it.
    dlg.setWindowModality(Qt::ApplicationModal);
    dlg.show();
    ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Waiting(); }));
    QCheckBox* box = dlg.ShowUnitsBox();
    fwtest::QueueClickAt(*box, QPoint(box->height() / 2, box->height() / 2));
    fwtest::FlushWindowSystemInput();
    EXPECT_TRUE(box->isChecked()) << "the dialog took a click while its links were read";
    kill(server, SIGCONT);
    ASSERT_TRUE(Settled(dlg));
    EXPECT_TRUE(box->isChecked());
    EXPECT_NE(dlg.Tree()->FindUnitItem(f.Unit(Mac("classic")).m_unitNumber), nullptr);
}

// A unit moved while the cache no longer holds its record keeps the label
// it was read with: the move never waits on the server.
TEST(VirtualGroups, AMoveNeverAsksTheServerForTheUnitsRecord)
{
    Site();
    CGroupsFixture f;
    CVirtualGroupsDlg dlg(f.doc, IFleetViewHost::kLabelMac, f.prompter, f.Work(), f.runner.Runner());
    ShowUnits(dlg);
    ASSERT_TRUE(dlg.SelectGroup("Site"));
    ASSERT_TRUE(Settled(dlg));
    CUnitCollection& units = f.doc.GetUnitCollection();
    const CUnitId classic = f.Unit(Mac("classic"));
    // A write leaves the record to be read again.
    ASSERT_TRUE(units.SetFriendlyName(classic, units.GetHeldUnitInfo(classic.m_unitNumber).GetFriendlyName()));
    ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0 && f.Work().Workers().Running() == 0; }));
    ASSERT_NE(units.GetHeldUnitInfo(classic.m_unitNumber).GetLoadState(), CUnitData::kLoaded);
    const pid_t server = World().ServerPid();
    ASSERT_TRUE(fwtest::SuspendProcess(server));
    fwtest::ResumeGuard resume([server] { kill(server, SIGCONT); });
    Drop(dlg, f, Mac("classic"), "Lyon");
    const bool read = units.GetHeldUnitInfo(classic.m_unitNumber).GetLoadState() == CUnitData::kLoaded;
    kill(server, SIGCONT);
    EXPECT_FALSE(read) << "the move read the unit's record on the GUI thread";
    QTreeWidgetItem* moved = dlg.Tree()->FindUnitItem(classic.m_unitNumber);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved->parent(), nullptr);
    EXPECT_EQ(moved->parent()->text(0).toStdString(), "Lyon");
    EXPECT_EQ(moved->text(0).toStdString(), Mac("classic"));
}

TEST(VirtualGroups, NamePromptsTakeOneToThirtyTwoCharacters)
{
    CGroupsFixture f;
    const struct {
        std::string name;
        bool accepted;
    } cases[] = {{"", false}, {"x", true}, {std::string(32, 'n'), true}, {std::string(33, 'n'), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        f.prompter.texts.clear();
        CInstancePropDlg ask(true, f.prompter);
        ask.show();
        ask.NameEdit()->setText(ToQString(c.name));
        ClickOk(f.Work(), ask);
        EXPECT_EQ(ask.isVisible(), !c.accepted);
        EXPECT_EQ(f.prompter.texts.empty(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(f.prompter.texts[0], "Please enter an instance name with a length between 1 and 32 characters");
        }
    }
}

} // namespace
