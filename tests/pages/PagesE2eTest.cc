// The configuration pages on the real server with the demo fleet: which
// group items each unit gets, what the pages draw, and the Edit dialogs
// writing one unit, several, none, or nothing after Cancel.
#include "tests/pages/PagesE2eFixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QtTest/QTest>

#include "client/pages/ConfigFileFetchingDlg.h"
#include "client/pages/ConfigFileFetchingView.h"
#include "client/pages/StunDlg.h"
#include "client/pages/StunTemplate.h"
#include "client/pages/StunView.h"
#include "tests/fixtures/net/FreePort.h"
#include "tests/fixtures/process/ChildProcess.h"

using namespace fwpages;

namespace {

// The demo agents serve StunIpConfig at common node 9: host .1, port .2.
const char* const kStunHostOid = ".1.3.6.1.4.1.4935.20.1.1.9.1.0";
// The trailing .0 names the single instance of a scalar object, which an SNMP GET needs in order
// to return a value.
const char* const kStunPortOid = ".1.3.6.1.4.1.4935.20.1.1.9.2.0";

// Saves what an Edit changes on the classic and gen5 units' STUN groups and
// puts it back afterwards.
struct CStunRestore {
    // The destructor still writes through this reference, so the document must outlive the object.
    // The tests declare the fixture first and this second, and locals are destroyed in reverse
    // order.
    CClientDocument& d;
    // One entry per unit: its id, then the STUN group paired with the IP configuration group, in
    // the order the destructor writes them back.
    std::vector<std::pair<CUnitId, std::pair<CStun, CStunIpConfig>>> kept;
    // The copies are taken here, so construct this before the Edit; built later, it would keep the
    // edited values and restore those.
    explicit CStunRestore(CClientDocument& document) : d(document)
    {
        for (const char* unit : {"classic", "gen5"}) {
            const CUnitId id = d.Unit(Mac(unit));
            kept.push_back({id, {d.doc.GetAbstractionDataCollection().GetStun(id),
                                 d.doc.GetAbstractionDataCollection().GetStunIpConfig(id)}});
        }
    }
    // Runs on an early return from a failed ASSERT too, so a broken test does not hand its edits
    // to the next one. EXPECT lets the loop go on to the other unit when one write fails; ASSERT
    // cannot be used here, because it returns a value-less statement that a destructor does not
    // accept.
    ~CStunRestore()
    {
        std::string line;
        for (const auto& k : kept) {
            EXPECT_TRUE(d.doc.GetAbstractionDataCollection().SetStun(k.first, k.second.first, line)) << line;
            EXPECT_TRUE(d.doc.GetAbstractionDataCollection().SetStunIpConfig(k.first, k.second.second, line)) << line;
        }
    }
};

TEST(GroupItems, EachDemoUnitGetsTheItemsOfTheGroupsItsTypeSupports)
{
    CPagesFixture f;
    struct Case {
        const char* unit;
        std::vector<std::string> labels;
    } cases[] = {
        // In the order they are made, not sorted.
        {"classic", {"Administration", "Port", "Sip", "Gateway", "H.323", "CorNet-IP", "Fault Management", "DialMap",
                     "Subscriber Services", "Telephony Attributes", "Software Download",
                     "Configuration File Fetching", "STUN"}},
        {"gen5", {"Administration", "Port", "Sip", "Software Download", "STUN"}},
        // A classic unit not yet found silent; its signalling cannot be
        // read, so it gets no Gateway.
        {"dead", {"Administration", "Port", "H.323", "CorNet-IP", "Fault Management", "DialMap", "Subscriber Services",
                  "Telephony Attributes", "Software Download", "Configuration File Fetching", "STUN"}},
    };
    for (const Case& c : cases) {
        // Comparing whole vectors checks the order and the number of items as well as the names,
        // so an extra group fails as surely as a missing one.
        EXPECT_EQ(f.ChildLabels(c.unit), c.labels) << c.unit;
    }
    // Every flag of the group, for both types.
    for (const char* unit : {"classic", "gen5"}) {
        CUnitTemplate* item = f.UnitItem(unit);
        for (const SGroupCreator& creator : GroupCreators()) {
            if (std::string(creator.label) == "STUN") {
                EXPECT_EQ(GroupFlags(creator, f.doc, *item), (std::vector<bool>{true, true, true, true})) << unit;
            }
        }
    }
    CGroupItem* stun = f.GroupItem("classic", "STUN");
    ASSERT_NE(stun, nullptr);
    EXPECT_EQ(stun->GetItemKind(), 22);
    EXPECT_EQ(stun->GetMenuId(), kMenuGroupItem);
    EXPECT_FALSE(stun->GetTreeItem()->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator);
    // A group item is never counted as a unit.
    int online = 0;
    int offline = 0;
    stun->CountUnits(online, offline);
    EXPECT_EQ(online + offline, 0);
}

TEST(StunPage, DrawsTheUnitsValuesOrThatTheyCouldNotBeRead)
{
    CPagesFixture f;
    const CUnitId classic = f.Unit(Mac("classic"));
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    const CStun stun = data.GetStun(classic);
    const CStunIpConfig ip = data.GetStunIpConfig(classic);
    const CStunCurrentIpConfig current = data.GetStunCurrentIpConfig(classic);
    const CStunNatBinding nat = data.GetStunNatBinding(classic);

    CGroupItem* item = f.GroupItem("classic", "STUN");
    ASSERT_NE(item, nullptr);
    // Selecting the tree item is all it takes to switch the page; the cast on the next line proves
    // that the view followed the selection.
    f.tree->setCurrentItem(item->GetTreeItem());
    ASSERT_NE(dynamic_cast<CStunView*>(f.views->GetCurrentView()), nullptr);
    // Each inner list is one drawn row, with its cells from left to right. The values come from
    // the collection's getters and not from constants, so the test holds for whatever the demo
    // agent is set to.
    const std::vector<std::vector<std::string>> expected = {
        {" STUN"},
        {"STUN Client"},
        {"Status", stun.GetEnableText(classic.m_unitType)},
        {"Current", "Configured"},
        {"Host", current.GetHostText(), ip.GetHostText()},
        {"Port", current.GetPortText(), ip.GetPortText()},
        {"Query Timeout (ms)", stun.GetQueryTimeoutText(), "Query Cache Duration(s)",
         stun.GetQueryCacheDurationText()},
        {"Keepalive Interval (s)", stun.GetKeepAliveIntervalText(), "NAT Binding Query Interval (s)",
         nat.GetNatBindingQueryIntervalText()},
    };
    EXPECT_EQ(f.PageLines(), NoBlanks(expected));
    // Ties the expected text to the agent itself. Without this, the page and the collection could
    // agree with each other on a wrong value.
    EXPECT_EQ(ip.GetHostText(), AgentValue("classic", kStunHostOid));
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_stun_page");

    // The dead unit's group could not be read: no default values shown.
    auto* page = dynamic_cast<CStunView*>(f.views->GetCurrentView());
    // Loads the dead unit straight into the view already showing, so the tree selection stays on
    // the classic unit. All four group flags are true, which means the missing rows come from the
    // failed read and not from an unsupported group.
    page->Load(f.doc, f.Unit(Mac("dead")), {true, true, true, true});
    EXPECT_EQ(f.PageLines(),
              NoBlanks({{" STUN"}, {"STUN Client"}, {"Unavailable: the unit's values could not be read"}}));
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_stun_page_unavailable");
}

TEST(StunEdit, WritesTheUnitAfterARefusedRangeAndTheRefreshedPageShowsIt)
{
    CPagesFixture f;
    CStunRestore restore(f);
    CGroupItem* item = f.GroupItem("classic", "STUN");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    // Picks a port the agent does not hold now: 3490 becomes 3491, and anything else becomes 3490.
    // An Edit that wrote nothing could therefore not pass the check on the agent.
    const std::string port = AgentValue("classic", kStunPortOid) == "3490" ? "3491" : "3490";
    bool refusedKeptOpen = false;
    // Plays the operator: the fixture calls it with the dialog that the command opens, and the
    // return value is the dialog's result. It captures locals by reference, so they must live
    // until the command is done.
    f.script = [&](QDialog& dialog) {
        auto* stun = dynamic_cast<CStunDlg*>(&dialog);
        // EXPECT with a manual return is used because ASSERT expands to a plain return, which does
        // not compile in a lambda that returns int.
        EXPECT_NE(stun, nullptr);
        if (stun == nullptr) {
            // The cast keeps the return types alike. The lambda has no declared return type, and a
            // bare enumerator next to the int from result() would not compile.
            return static_cast<int>(QDialog::Rejected);
        }
        dialog.show();
        // One above the top of the range 1 to 65535, so this is the smallest value that is too
        // large.
        Type(stun->PortEdit(), "65536");
        QTest::mouseClick(stun->OkButton(), Qt::LeftButton);
        // Must be read between the two clicks; after the second one the dialog is accepted and the
        // refusal can no longer be seen.
        refusedKeptOpen = dialog.isVisible() && dialog.result() != QDialog::Accepted;
        Type(stun->PortEdit(), QString::fromStdString(port));
        Type(stun->QueryTimeoutEdit(), "2500");
        // The .invalid top-level domain is reserved and never resolves, so the name can belong to
        // no real host.
        Type(stun->HostEdit(), "stun.test.invalid");
        QTest::mouseClick(stun->OkButton(), Qt::LeftButton);
        return dialog.result();
    };
    // Drops the progress events recorded so far, because the whole event list is compared below.
    f.recorder.Clear();
    ASSERT_TRUE(item->OnCommand(kCmdProperties));
    // The writes belong to the document's work, so it has to settle before the agent, the log and
    // the page are looked at.
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_TRUE(refusedKeptOpen);
    // Exactly one message: the first click was refused, and the second one passed every check
    // without a word.
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Please enter an integer between 1 and 65535."});

    // On the agent, in a re-read, and on the refreshed page.
    EXPECT_EQ(AgentValue("classic", kStunPortOid), port);
    EXPECT_EQ(AgentValue("classic", kStunHostOid), "stun.test.invalid");
    // The write dropped the cached copy: this reads the unit again.
    const CUnitId classic = f.Unit(Mac("classic"));
    EXPECT_EQ(f.doc.GetAbstractionDataCollection().GetStun(classic).GetStruct().lQueryTimeout, 2500);
    const std::vector<std::string> lines = LogLines(f.host);
    // ASSERT and not EXPECT, since the next line indexes the first log.
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "STUN");
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
        // rfind with position 0 can match only at the start of the line, which makes this a prefix
        // test.
        EXPECT_EQ(line.rfind(Mac("classic") + " : Success", 0), 0u) << line;
    }
    const std::vector<std::string> progress = f.recorder.Events();
    // The Edit makes three writes for one unit, so three steps are announced and three are taken,
    // matching the three log lines.
    EXPECT_EQ(progress, (std::vector<std::string>{"start 3", "step", "step", "step", "end"}));
    bool pageShowsPort = false;
    for (const auto& cells : f.PageLines()) {
        // A Port row has three cells: label, current value, configured value. The Edit changes the
        // configured one, so the third cell is compared. The size check comes first and keeps the
        // indexes in range.
        pageShowsPort = pageShowsPort || (cells.size() == 3 && cells[0] == "Port" && cells[2] == port);
    }
    EXPECT_TRUE(pageShowsPort);
}

TEST(StunEdit, ManyTargetsGetOneLinePerUnitAndWriteAndAnEmptyListWritesNothing)
{
    CPagesFixture f;
    CStunRestore restore(f);
    CGroupItem* item = f.GroupItem("classic", "STUN");
    ASSERT_NE(item, nullptr);
    // Chosen against gen5's value, because gen5 is the unit that is reached only through the
    // target list.
    const std::string port = AgentValue("gen5", kStunPortOid) == "3492" ? "3493" : "3492";

    // gen5 (another type) and the offline unit join the edited unit.
    f.script = [&](QDialog& dialog) {
        if (auto* stun = dynamic_cast<CStunDlg*>(&dialog)) {
            stun->show();
            // Answers the dialog that SetTargetUnits opens from within this one, so it has to be
            // set before that call. The first list names the units moved in, the second those
            // moved out.
            f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"gen5", "dead"}, {}); };
            stun->SetTargetUnits();
            EXPECT_TRUE(Settle(f.Work()));
            // The edited unit is a target from the start: classic plus gen5 and dead makes three.
            EXPECT_EQ(stun->Targets().size(), 3u);
            Type(stun->PortEdit(), QString::fromStdString(port));
            Type(stun->QueryTimeoutEdit(), "2000");
            QTest::mouseClick(stun->OkButton(), Qt::LeftButton);
            SaveScreenshot(*stun, FW_SCREENSHOT_DIR, "pages_stun_dialog_e2e");
            return stun->result();
        }
        return static_cast<int>(QDialog::Rejected);
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("classic", kStunPortOid), port);
    EXPECT_EQ(AgentValue("gen5", kStunPortOid), port);
    std::map<std::string, std::vector<std::string>> byUnit;
    for (const std::string& line : LogLines(f.host)) {
        // A line reads like "<unit> : Success ...". The search includes the blanks on both sides,
        // so a bare colon inside the unit's name does not split it, and the 3 added below skips
        // the separator's length.
        const size_t colon = line.find(" : ");
        ASSERT_NE(colon, std::string::npos) << line;
        const std::string rest = line.substr(colon + 3);
        // Keeps only the first word of the outcome, "Success" or "ERROR". If there is no blank,
        // find returns npos and substr takes the whole rest.
        byUnit[line.substr(0, colon)].push_back(rest.substr(0, rest.find(' ')));
    }
    EXPECT_EQ(byUnit[Mac("classic")], (std::vector<std::string>{"Success", "Success", "Success"}));
    EXPECT_EQ(byUnit[Mac("gen5")], (std::vector<std::string>{"Success", "Success", "Success"}));
    // A unit that cannot be written still gets a line for each of its three writes, and its
    // failure does not stop the writes to the other two.
    EXPECT_EQ(byUnit[Mac("dead")], (std::vector<std::string>{"ERROR", "ERROR", "ERROR"}));
    ASSERT_FALSE(f.recorder.Events().empty());
    // Three units times three writes. The failed writes of the dead unit count as steps too, so
    // the progress reaches its end.
    EXPECT_EQ(f.recorder.Events().front(), "start 9");
    EXPECT_EQ(f.recorder.Steps(), 9);

    // Every unit moved away, the edited one included: nothing is written
    // and the log opens empty.
    const std::string before = AgentValue("classic", kStunPortOid);
    f.script = [&](QDialog& dialog) {
        if (auto* stun = dynamic_cast<CStunDlg*>(&dialog)) {
            stun->show();
            f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {}, {"classic"}); };
            stun->SetTargetUnits();
            EXPECT_TRUE(Settle(f.Work()));
            EXPECT_TRUE(stun->Targets().empty());
            // Differs from both ports the first Edit could have chosen, so a stray write would
            // show on the agent.
            Type(stun->PortEdit(), "4000");
            Type(stun->QueryTimeoutEdit(), "2000");
            QTest::mouseClick(stun->OkButton(), Qt::LeftButton);
            return stun->result();
        }
        return static_cast<int>(QDialog::Rejected);
    };
    f.recorder.Clear();
    // The first Edit left its log here, and the check below expects exactly one.
    f.host.logs.clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("classic", kStunPortOid), before);
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_TRUE(LogLines(f.host).empty());
    // With no targets the progress still opens and closes, announcing zero steps.
    EXPECT_EQ(f.recorder.Events(), (std::vector<std::string>{"start 0", "end"}));
}

TEST(StunEdit, TheDemoUnitsValuesPassTheDialogsChecksUnchanged)
{
    CPagesFixture f;
    CStunRestore restore(f);
    for (const char* unit : {"classic", "gen5"}) {
        CGroupItem* item = f.GroupItem(unit, "STUN");
        ASSERT_NE(item, nullptr) << unit;
        // Starts as Rejected, so the check below also fails when no dialog opens at all.
        int result = QDialog::Rejected;
        f.script = [&](QDialog& dialog) {
            dialog.show();
            // Only the OK button is needed, so the common base class serves. The cast is to a
            // reference and throws if the dialog is of another kind.
            QTest::mouseClick(dynamic_cast<CGroupDialog&>(dialog).OkButton(), Qt::LeftButton);
            result = dialog.result();
            return result;
        };
        // The messages pile up across the loop; clearing them ties a refusal to the unit that
        // caused it.
        f.prompter.texts.clear();
        item->OnCommand(kCmdProperties);
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_EQ(result, QDialog::Accepted) << unit;
        EXPECT_TRUE(f.prompter.texts.empty()) << unit;
    }
}

TEST(StunEdit, CancelWritesNothingAndAnUnreadableGroupIsNotEdited)
{
    CPagesFixture f;
    CStunRestore restore(f);
    CGroupItem* item = f.GroupItem("classic", "STUN");
    ASSERT_NE(item, nullptr);
    const std::string before = AgentValue("classic", kStunPortOid);
    f.script = [&](QDialog& dialog) {
        auto* stun = dynamic_cast<CStunDlg*>(&dialog);
        EXPECT_NE(stun, nullptr);
        if (stun != nullptr) {
            stun->show();
            Type(stun->PortEdit(), "4001");
            QTest::mouseClick(stun->CancelButton(), Qt::LeftButton);
        }
        return dialog.result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    // Shows that the dialog did open. Otherwise a command that did nothing would pass the checks
    // that nothing was written.
    EXPECT_EQ(f.dialogsRun, 1);
    EXPECT_EQ(AgentValue("classic", kStunPortOid), before);
    // Cancel differs from an empty target list: here no log opens and no progress starts, while
    // there both happen with nothing in them.
    EXPECT_TRUE(f.host.logs.empty());
    EXPECT_TRUE(f.recorder.Events().empty());

    // The dead unit's copy could not be read: refused before any dialog.
    CUnitTemplate* dead = f.UnitItem("dead");
    ASSERT_NE(dead, nullptr);
    auto* deadStun = new CStunTemplate(f.Unit(Mac("dead")), {true, true, true, true});
    f.tree->InsertTemplateItem(deadStun, dead->GetTreeItem(), true);
    // Sets the count back after the Cancel part, which ran one dialog.
    f.dialogsRun = 0;
    deadStun->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(f.dialogsRun, 0);
    // The messages were not cleared since the start of the test, so a single entry also proves
    // that Cancel raised none.
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"The STUN settings of unit " + Mac("dead") +
                                                         " could not be read; they cannot be edited."});
    EXPECT_TRUE(f.host.logs.empty());
    EXPECT_TRUE(f.recorder.Events().empty());
}

// The classic demo agent serves ConfigFileFetching at classic node 86 and
// its IP configuration at 88.
const char* const kFetchingUserOid = ".1.3.6.1.4.1.4935.20.1.2.86.6.0";
const char* const kFetchingEnableOid = ".1.3.6.1.4.1.4935.20.1.2.86.1.0";
// This value lies in the IP configuration group, so checking it next to the other two shows that
// an Edit reached both groups.
const char* const kFetchingHostOid = ".1.3.6.1.4.1.4935.20.1.2.88.2.0";

// A unit whose SNMP time-out outlasts the test, so that a request to it
// stays in flight while its agent is stopped, and a timer on the windows'
// thread that counts its ticks.
struct CSilentUnitWatch {
    // The agent must still be answering when this runs, and Suspend comes after it in the tests.
    // The old preferences are read first, as the destructor puts them back.
    CSilentUnitWatch(CUnitCollection& units, const std::string& mac) : units(units), mac(mac)
    {
        EXPECT_TRUE(units.GetUnitSnmpPrefs(mac, kept, false));
        VxCore::UnitSnmpPref prefs = kept;
        // The time-out is in milliseconds: 600000 is ten minutes, well beyond the 120 seconds
        // WithEvents waits. With no retries, a request to the stopped agent stays open for as long
        // as a test needs it.
        prefs.lTimeout = 600000;
        prefs.lRetries = 0;
        EXPECT_TRUE(units.SetUnitSnmpPrefs(mac, prefs, "", "", false));
        timer.setInterval(20);
        // The handler holds a pointer to this object. The timer is a member, so the connection
        // ends with it and no tick can arrive later.
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start();
    }
    ~CSilentUnitWatch() { units.SetUnitSnmpPrefs(mac, kept, "", "", false); }
    // `condition` comes true while the windows' thread handles its events.
    static bool WithEvents(const std::function<bool()>& condition)
    {
        // Each round handles events for up to 10 ms and then tests the condition, because a plain
        // wait would starve the timer and the windows. The result is false when the condition has
        // not come true in 120 seconds.
        return fwtest::Eventually([&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return condition();
        }, std::chrono::seconds(120));
    }
    bool TicksGoOn()
    {
        // Counts from the present value: with 7 ticks so far it waits for 10, about 60 ms at the
        // 20 ms interval. Ticks arrive only while this thread handles events, so a blocked thread
        // would show none.
        const int before = ticks;
        return WithEvents([&] { return ticks >= before + 3; });
    }

    CUnitCollection& units;
    const std::string mac;
    VxCore::UnitSnmpPref kept;
    QTimer timer;
    // Needs no lock: the timer fires on the thread that built this object, and the same thread
    // reads the count.
    int ticks = 0;
};

// A page's unit stops answering while its group is read on a worker: the
// windows' thread invalidates that unit and draws another unit's page while
// the read is in flight, and its timer goes on ticking meanwhile.
TEST(SilentUnit, TheWindowsThreadWaitsOnNoReadInFlight)
{
    CPagesFixture f;
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    const CUnitId classic = f.Unit(Mac("classic"));
    CGroupItem* other = f.GroupItem("gen5", "STUN");
    ASSERT_NE(other, nullptr);
    CSilentUnitWatch watch(f.doc.GetUnitCollection(), Mac("classic"));
    // Drops the cached copy, so that the GetStun below has to ask the agent.
    data.InvalidateUnit(classic);

    fwtest::SimulatedUnit& agent = World().Unit("classic");
    // Declared before the guard so that it is destroyed after it. A future from std::async waits
    // for its task in its destructor, and on an early return the agent must be running again by
    // then.
    std::future<CStun> read;
    ASSERT_TRUE(agent.Suspend());
    const fwtest::ResumeGuard resume([&agent] { agent.Resume(); });
    // launch::async forces a thread of its own. A deferred task would run only at get(), and
    // nothing would be in flight.
    read = std::async(std::launch::async, [&] { return data.GetStun(classic); });
    // Waiting zero seconds only polls: "timeout" means that the task is still running.
    const auto inFlight = [&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::timeout; };
    ASSERT_TRUE(watch.WithEvents(
        [&] { return data.PeekGroup(classic, CStun::Key()).loadState == CUnitData::kLoading; }));

    data.InvalidateUnit(classic);
    // Had the call waited for the read, the read would be over by the time it returned. The same
    // check follows each later step.
    EXPECT_TRUE(inFlight()) << "InvalidateUnit waited for the read";
    f.tree->setCurrentItem(other->GetTreeItem());
    const std::vector<std::vector<std::string>> drawn = f.PageLines();
    EXPECT_TRUE(inFlight()) << "the other unit's page waited for the read";
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), std::vector<std::string>{"STUN"});
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(),
                         std::vector<std::string>{NoBlanks("Unavailable: the unit's values could not be read")}),
              0);
    EXPECT_TRUE(watch.TicksGoOn());
    EXPECT_TRUE(inFlight()) << "the timer ticked only once the read was over";

    // Must come before get(), which would otherwise sit out the ten-minute time-out.
    agent.Resume();
    // The reader still receives its loaded values although the unit was invalidated during the
    // read.
    EXPECT_EQ(read.get().GetLoadState(), CUnitData::kLoaded);
}

// A write to a unit that stopped answering holds up no window either: the
// windows' thread invalidates the unit while the write waits on it, and the
// group is read anew after it.
TEST(SilentUnit, AWriteInFlightHoldsUpNoWindow)
{
    CPagesFixture f;
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    const CUnitId gen5 = f.Unit(Mac("gen5"));
    // Read while the agent still answers, then written back unchanged, so the test leaves nothing
    // to restore.
    const CPppConfig_gen5 ppp = data.GetPppConfig_gen5(gen5);
    ASSERT_EQ(ppp.GetLoadState(), CUnitData::kLoaded);
    CSilentUnitWatch watch(f.doc.GetUnitCollection(), Mac("gen5"));

    fwtest::SimulatedUnit& agent = World().Unit("gen5");
    ASSERT_TRUE(agent.Suspend());
    const fwtest::ResumeGuard resume([&agent] { agent.Resume(); });
    std::string line;
    // The task fills line by reference on another thread, so line may be looked at only after
    // write.get().
    std::future<bool> write = std::async(std::launch::async, [&] { return data.SetPppConfig_gen5(gen5, ppp, line); });
    const auto inFlight = [&] { return write.wait_for(std::chrono::seconds(0)) == std::future_status::timeout; };
    // The write's request has reached the stopped agent.
    ASSERT_TRUE(watch.WithEvents([&] { return fwtest::UnreadBytesAt("udp", agent.Port(), agent.Address()); }));

    data.InvalidateUnit(gen5);
    EXPECT_TRUE(inFlight()) << "InvalidateUnit waited for the write";
    EXPECT_TRUE(watch.TicksGoOn());
    EXPECT_TRUE(inFlight()) << "the timer ticked only once the write was over";

    agent.Resume();
    EXPECT_TRUE(write.get()) << line;
    // After the write no loaded copy may remain, so the next reader goes to the agent.
    EXPECT_NE(data.PeekGroup(gen5, CPppConfig_gen5::Key()).loadState, CUnitData::kLoaded);
}

// An Edit with "Refresh data before opening dialog box" on, on a unit that
// stopped answering: the refresh waits out one time-out, not one per read,
// and the operator is told what was not done, as with the option off.
TEST(SilentUnit, AnEditThatRefreshesFirstSaysTheUnitDidNotAnswerAfterOneTimeOut)
{
    CPagesFixture f;
    f.host.editionRefresh = true;
    CUnitCollection& units = f.doc.GetUnitCollection();
    const std::string mac = Mac("classic");
    CGroupItem* item = f.GroupItem("classic", "STUN");
    ASSERT_NE(item, nullptr);
    VxCore::UnitSnmpPref kept;
    ASSERT_TRUE(units.GetUnitSnmpPrefs(mac, kept, false));
    VxCore::UnitSnmpPref prefs = kept;
    const long timeoutMs = 4000;
    prefs.lTimeout = timeoutMs;
    prefs.lRetries = 0;
    ASSERT_TRUE(units.SetUnitSnmpPrefs(mac, prefs, "", "", false));

    fwtest::SimulatedUnit& agent = World().Unit("classic");
    ASSERT_TRUE(agent.Suspend());
    std::chrono::steady_clock::duration took{};
    {
        const fwtest::ResumeGuard resume([&agent] { agent.Resume(); });
        f.dialogsRun = 0;
        const auto start = std::chrono::steady_clock::now();
        // The item may leave the tree with its unit's going offline.
        item->OnCommand(kCmdProperties);
        EXPECT_TRUE(Settle(f.Work()));
        // Covers the command and the work it left behind, so a wait on either side counts.
        took = std::chrono::steady_clock::now() - start;
    }
    agent.Resume();
    // The usual time-out comes back before the refresh that follows, which then runs under the
    // unit's normal preferences.
    units.SetUnitSnmpPrefs(mac, kept, "", "", false);
    // Back online for the tests after this one.
    units.RefreshUnit(f.Unit(mac), true, true);

    EXPECT_EQ(f.dialogsRun, 0);
    EXPECT_EQ(f.prompter.texts,
              std::vector<std::string>{"The STUN settings of unit " + mac + " could not be read; they cannot be edited."});
    EXPECT_TRUE(f.host.logs.empty());
    // One time-out is the agent's time-out with no retry; a second read of
    // the silent unit would double it.
    EXPECT_LT(took, std::chrono::milliseconds(2 * timeoutMs - 500)) << "the refresh waited on the silent unit twice";
}

TEST(FetchingPage, DrawsTheServerDownloadAndPrivacyBlocksWithSecretsMasked)
{
    CPagesFixture f;
    const CUnitId classic = f.Unit(Mac("classic"));
    // The texts of enumerated values depend on the unit's type, so the getters below are given it.
    const long type = classic.m_unitType;
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    const CConfigFileFetching fetching = data.GetConfigFileFetching(classic);
    const CConfigFileFetchingIpConfig ip = data.GetConfigFileFetchingIpConfig(classic);
    const CConfigFileFetchingCurrentIpConfig current = data.GetConfigFileFetchingCurrentIpConfig(classic);
    const CConfigFileFetchingEx ex = data.GetConfigFileFetchingEx(classic);
    // An empty text would let the Time Range row match without showing that the range is drawn.
    ASSERT_FALSE(ex.GetTimeRangeText().empty());

    CGroupItem* item = f.GroupItem("classic", "Configuration File Fetching");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemKind(), 21);
    f.tree->setCurrentItem(item->GetTreeItem());
    ASSERT_NE(dynamic_cast<CConfigFileFetchingView*>(f.views->GetCurrentView()), nullptr);
    const std::vector<std::vector<std::string>> expected = {
        {"Configuration File Fetching"},
        {"Configuration File Fetching"},
        {"Status", current.GetStatusText(type)},
        {"Description", "Current IP", "Port", "Mode", "Static IP", "Port"},
        {"Host", current.GetHostText(), current.GetPortText(), ip.GetConfigSourceText(type), ip.GetHostText(),
         ip.GetPortText()},
        {"Download"},
        {"Transfer Protocol", fetching.GetProtocolText(type), "Username", fetching.GetUsernameText()},
        {"Password", fetching.GetPasswordText()},
        {"Specific File Name", fetching.GetSpecificFileNameText()},
        {"Generic File Name", fetching.GetFileNameText()},
        {"File Location", fetching.GetFileLocationText()},
        {"Auto-Update"},
        {"On Restart", fetching.GetRestartEnableText(type)},
        {"Periodic", fetching.GetPeriodicEnableText(type)},
        {"Update Every", fetching.GetUpdatePeriodText(type)},
        {"Time Range", ex.GetTimeRangeText()},
        {"Privacy"},
        {"Status", fetching.GetPrivacyEnableText(type)},
        {"Specific Secret", fetching.GetSpecificSecretText()},
        {"Generic Secret", fetching.GetGenericSecretText()},
    };
    EXPECT_EQ(f.PageLines(), NoBlanks(expected));
    std::string drawn;
    for (const auto& row : f.PageLines()) {
        for (const std::string& cell : row) {
            // The separator keeps neighbouring cells apart, so the search below cannot match text
            // formed by joining two of them.
            drawn += cell + "|";
        }
    }
    // A check of its own, because the expected rows come from the same getters the page may use:
    // if those returned a secret in clear, the comparison above would still pass.
    EXPECT_EQ(drawn.find("demo-secret"), std::string::npos) << drawn;
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_fetching_page");
}

TEST(FetchingEdit, WritesTheUnitWithTheEnumerationsOfItsType)
{
    CPagesFixture f;
    const CUnitId classic = f.Unit(Mac("classic"));
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    // Both groups are kept before the dialog opens, since the Edit changes values in each of them.
    const CConfigFileFetching keptFetching = data.GetConfigFileFetching(classic);
    const CConfigFileFetchingIpConfig keptIp = data.GetConfigFileFetchingIpConfig(classic);
    CGroupItem* item = f.GroupItem("classic", "Configuration File Fetching");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    std::string protocolShown;
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CConfigFileFetchingDlg*>(&dialog);
        EXPECT_NE(d, nullptr);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        protocolShown = d->ProtocolCombo()->currentText().toStdString();
        EXPECT_GT(d->ProtocolCombo()->count(), 1);
        // The space key toggles the box that has the focus, so its effect depends on the state the
        // unit's value gave it.
        QTest::keyClick(d->EnableCheck(), Qt::Key_Space);
        Type(d->UsernameEdit(), "operator7");
        // The address comes from a block reserved for documentation, so it stands for no real
        // host.
        Type(d->HostEdit(), "192.0.2.99");
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_fetching_dialog_e2e");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    // The protocol text seen in the dialog must be the one for the classic type, which shows that
    // the list was filled for the unit being edited.
    EXPECT_EQ(protocolShown, keptFetching.GetProtocolText(classic.m_unitType));
    EXPECT_EQ(AgentValue("classic", kFetchingUserOid), "operator7");
    EXPECT_EQ(AgentValue("classic", kFetchingHostOid), "192.0.2.99");
    // The demo unit's 3 showed the check on; cleared, it writes 0.
    EXPECT_EQ(AgentValue("classic", kFetchingEnableOid), "0");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "Configuration File Fetching");
    EXPECT_EQ(LogLines(f.host).size(), 3u);
    EXPECT_EQ(f.recorder.Events().front(), "start 3");

    std::string line;
    // Puts both groups back through the collection, so later tests find the demo values again.
    EXPECT_TRUE(data.SetConfigFileFetching(classic, keptFetching, line)) << line;
    EXPECT_TRUE(data.SetConfigFileFetchingIpConfig(classic, keptIp, line)) << line;
}

} // namespace
