// The unit tree, its items and the right-hand views on the real server
// with the demo fleet.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <thread>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>

#include <cstring>
#include <set>

#include "client/model/UnitData.h"
#include "client/async/Synchronizer.h"
#include "client/session/CollectionPollingManager.h"
#include "client/session/Filter.h"
#include "client/session/GroupInfoCollection.h"
#include "client/session/Sinks.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/e2e/ServerStopped.h"
#include "tests/fixtures/qt/FleetViewTestHost.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/fleetmodel/ManualClock.h"
#include "tests/fleetview/RecordingDevice.h"
#include "tests/fleetview/TreeWindow.h"
#include "tests/fleetview/UnitRecords.h"

namespace {

// The fleet model's unit updates, from the polling thread, queued to the
// tree as the shell's document does it.
class CUnitUpdateForwarder : public IUnitUpdateSink {
public:
    explicit CUnitUpdateForwarder(CLeftView* view) : m_view(view) {}
    void OnUnitUpdated(int unitNumber, int code) override
    {
        CLeftView* view = m_view;
        QMetaObject::invokeMethod(
            view, [view, unitNumber, code] { view->OnUnitNotification(unitNumber, code); }, Qt::QueuedConnection);
    }

private:
    CLeftView* m_view;
};

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment);

CE2eWorld& World()
{
    return CE2eServerEnvironment::World();
}

using CTestHost = CTestFleetViewHost;

// A logged-in document with its tree and right-hand views. What shows,
// rebuilds or selects waits until the tree is placed and the reads it
// started (records, types, the list's rows) have come.
struct CTreeFixture : CTreeWindow<CTestHost> {
    void Show()
    {
        CTreeWindow::Show();
        Settle();
    }
    void Settle()
    {
        ASSERT_TRUE(fwtest::ServeUntil([this] {
            auto* list = dynamic_cast<CUnitListView*>(views->GetCurrentView());
            auto* overview = dynamic_cast<CUnitView*>(views->GetCurrentView());
            return !tree->IsFilling() && (list == nullptr || !list->IsFilling()) &&
                   (overview == nullptr || !overview->IsReading()) && Work().Pending() == 0;
        }));
    }
    void Select(QTreeWidgetItem* item)
    {
        tree->setCurrentItem(item);
        Settle();
    }
    void UseHierarchy(const std::string& name)
    {
        ASSERT_TRUE(doc.GetHierarchiesManager().FindHierarchy(name, host.hierarchy)) << name;
        tree->RebuildTree();
        Placed();
        tree->RefreshSelection();
        Settle();
    }
    // Serves events until the tree's fill and the reads of what places its
    // units (records, links) have ended.
    void Placed()
    {
        ASSERT_TRUE(ServeUntilTreePlaced(*tree)) << "the tree was never whole";
    }
    void UseFilter(const std::string& name)
    {
        if (name.empty()) {
            host.filter = CFilter();
        } else {
            ASSERT_TRUE(doc.GetFiltersManager().FindFilter(name, host.filter)) << name;
        }
        tree->RebuildSubtree(nullptr);
        Placed();
        tree->RefreshSelection();
        Settle();
    }
    CUnitTemplate* Item(const std::string& mac)
    {
        return tree->GetRootTemplate()->FindUnitItem(Unit(mac).m_unitNumber);
    }
};

std::string Classic()
{
    return World().Mac("classic");
}

std::string Gen5()
{
    return World().Mac("gen5");
}

std::string Dead()
{
    return World().DeadMac();
}

// Virtual groups, hierarchies and filters made once on the server.
struct CServerLayout {
    long site = -1;
    long paris = -1;
    long lyon = -1;
    long doomed = -1;
};

const CServerLayout& Layout()
{
    static const CServerLayout layout = [] {
        CClientDocument d;
        CGroupInfoCollection& info = d.doc.GetGroupInfoCollection();
        CServerLayout l;
        std::string error;
        l.site = info.AddVirtualGroup("Site", error);
        l.paris = info.AddGroupInstance(l.site, "Paris", error);
        l.lyon = info.AddGroupInstance(l.site, "Lyon", error);
        l.doomed = info.AddVirtualGroup("Doomed", error);
        EXPECT_TRUE(l.site >= 0 && l.paris >= 0 && l.lyon >= 0 && l.doomed >= 0) << error;
        CGroupCollection& links = d.doc.GetGroupCollection();
        EXPECT_TRUE(links.LinkUnitToVirtualGroup(d.Unit(Classic()), l.site, l.paris, error)) << error;
        EXPECT_TRUE(links.LinkUnitToVirtualGroup(d.Unit(Gen5()), l.site, l.lyon, error)) << error;

        const auto add = [&](const char* name, std::vector<long> levels) {
            CHierarchy h;
            h.SetName(name);
            for (long level : levels) {
                h.AddGroup(level);
            }
            EXPECT_TRUE(d.doc.GetHierarchiesManager().AddHierarchy(h, error)) << error;
        };
        add("by site", {l.site});
        add("by subnet", {-13});
        add("site then status", {l.site, -12});
        add("doomed then status", {l.doomed, -12});

        CFilter paris;
        paris.SetName("paris only");
        auto* in = new CVirtualGroupCondition;
        in->Set(CVirtualGroupCondition::kIs, l.site, l.paris);
        paris.SetRootCondition(in);
        EXPECT_TRUE(d.doc.GetFiltersManager().AddFilter(paris, error)) << error;
        return l;
    }();
    return layout;
}

TEST(UnitTree, FollowsHierarchiesAndFilters)
{
    Layout();
    CTreeFixture f;
    f.Show();
    // Without a hierarchy every unit sits below the root, by label.
    std::vector<std::string> flat = {Classic(), Gen5(), Dead()};
    std::sort(flat.begin(), flat.end());
    EXPECT_EQ(TreePaths(*f.tree), (std::vector<std::string>{"Fleetwarden", "Fleetwarden/" + flat[0],
                                                        "Fleetwarden/" + flat[1], "Fleetwarden/" + flat[2]}));

    f.UseHierarchy("by site");
    const std::vector<std::string> bySite = {"Fleetwarden",
                                             "Fleetwarden/Lyon",
                                             "Fleetwarden/Lyon/" + Gen5(),
                                             "Fleetwarden/Paris",
                                             "Fleetwarden/Paris/" + Classic(),
                                             "Fleetwarden/<Unknown>",
                                             "Fleetwarden/<Unknown>/" + Dead()};
    EXPECT_EQ(TreePaths(*f.tree), bySite);

    // The root's list shows the folders with their counts, unknown last.
    f.Select(f.tree->topLevelItem(0));
    auto* list = dynamic_cast<CUnitListView*>(f.views->GetCurrentView());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->IsShowingUnits());
    std::vector<std::string> rows;
    for (int i = 0; i < list->GetList()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->GetList()->topLevelItem(i);
        rows.push_back((row->text(0) + "|" + row->text(1) + "|" + row->text(2)).toStdString());
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].rfind("Lyon|", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1].rfind("Paris|", 0), 0u) << rows[1];
    // The dead unit was never read live: its stored record counts.
    EXPECT_TRUE(rows[2] == "<Unknown>|1 unit(s)|0 unit(s)" || rows[2] == "<Unknown>|0 unit(s)|1 unit(s)") << rows[2];

    // A filter drops the units it refuses and the folders they leave empty.
    f.UseFilter("paris only");
    EXPECT_EQ(TreePaths(*f.tree),
              (std::vector<std::string>{"Fleetwarden", "Fleetwarden/Paris", "Fleetwarden/Paris/" + Classic()}));
    // Relaxed again: the units come back (appended until the next sort).
    f.UseFilter("");
    f.tree->ResortTree();
    EXPECT_EQ(TreePaths(*f.tree), bySite);

    // A folder's list shows its units, one progress step each.
    QTreeWidgetItem* lyon = f.tree->topLevelItem(0)->child(0);
    f.host.progress.clear();
    f.Select(lyon);
    ASSERT_TRUE(list->IsShowingUnits());
    ASSERT_EQ(list->GetList()->topLevelItemCount(), 1);
    EXPECT_EQ(list->GetList()->topLevelItem(0)->text(0).toStdString(), Gen5());
    EXPECT_EQ(list->GetList()->topLevelItem(0)->text(4).toStdString(), "Vantrelix VX-5800");
    EXPECT_EQ(f.host.progress, (std::vector<std::string>{"start 1", "step", "end"}));
    EXPECT_EQ(f.host.waitDepth, 0);
    EXPECT_TRUE(f.prompter.texts.empty());
}

std::vector<std::string> ChildLabels(QTreeWidgetItem* item)
{
    std::vector<std::string> labels;
    for (int i = 0; i < item->childCount(); ++i) {
        labels.push_back(item->child(i)->text(0).toStdString());
    }
    return labels;
}

TEST(UnitTree, SubnetFoldersInNumericOrder)
{
    // Two units on subnets of their own (the simulated units live on
    // 127.0.x.y); nothing is sent to them.
    CClientDocument adder;
    std::string error;
    CUnitId unit;
    ASSERT_TRUE(adder.doc.AddUnit("02005EA1F010", UnitRecord(false, "127.255.10.9"), unit, error)) << error;
    ASSERT_TRUE(adder.doc.AddUnit("02005EA1F002", UnitRecord(false, "127.255.2.9"), unit, error)) << error;
    Layout();
    CTreeFixture f;
    f.Show();
    f.UseHierarchy("by subnet");
    QTreeWidgetItem* root = f.tree->topLevelItem(0);
    std::vector<std::string> folders = ChildLabels(root);
    const auto numbers = [](const std::string& label) {
        std::vector<int> v(3, 0);
        std::sscanf(label.c_str(), "%d.%d.%d", &v[0], &v[1], &v[2]);
        return v;
    };
    for (size_t i = 1; i < folders.size(); ++i) {
        EXPECT_LT(numbers(folders[i - 1]), numbers(folders[i])) << folders[i - 1] << " " << folders[i];
    }
    ASSERT_GE(folders.size(), 3u);
    EXPECT_EQ(folders[folders.size() - 2], "127.255.2");
    EXPECT_EQ(folders.back(), "127.255.10");

    // Deleting every unit of a folder removes the folder with them; No
    // leaves it alone.
    f.Select(root->child(root->childCount() - 1));
    f.prompter.answer = CPrompter::kAnswerNo;
    f.tree->OnMenuCommand(kCmdDelete);
    EXPECT_EQ(ChildLabels(root), folders);
    f.prompter.answer = CPrompter::kAnswerYes;
    const int inFolder = root->child(root->childCount() - 1)->childCount();
    f.tree->OnMenuCommand(kCmdDelete);
    EXPECT_TRUE(f.prompter.Asked("Are you sure you want to delete all units under this folder ?\n\n" +
                                 std::to_string(inFolder) + " unit(s) will be deleted on the server."));
    EXPECT_EQ(f.prompter.buttons.back(), CPrompter::kYesNoDefaultNo);
    folders.pop_back();
    EXPECT_EQ(ChildLabels(root), folders);
    CUnitId gone;
    ASSERT_TRUE(adder.doc.GetUnitCollection().FindUnitIdByMacAddress("02005EA1F002", gone));
    EXPECT_TRUE(adder.doc.DeleteUnit(gone, error)) << error;
    CClientDocument after;
    EXPECT_FALSE(after.doc.GetUnitCollection().FindUnitIdByMacAddress("02005EA1F010", gone));
}

TEST(UnitTree, UnitsFillInTheOrderOfTheirLabels)
{
    // Added in an order that is neither the labels' nor their addresses'.
    const struct {
        const char* mac;
        const char* ip;
        const char* name;
    } added[] = {
        {"02005EA1F030", "127.254.30.10", "charlie"},
        {"02005EA1F031", "127.254.30.9", "Alpha"},
        {"02005EA1F032", "127.254.4.200", "bravo"},
    };
    CClientDocument adder;
    std::string error;
    std::vector<CUnitId> units;
    for (const auto& a : added) {
        CUnitId unit;
        ASSERT_TRUE(adder.doc.AddUnit(a.mac, UnitRecord(false, a.ip, a.name), unit, error)) << error;
        units.push_back(unit);
    }
    const auto caseBlind = [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) <= 0;
    };
    const auto byNumbers = [](const std::string& a, const std::string& b) {
        std::vector<int> x(4, -1);
        std::vector<int> y(4, -1);
        std::sscanf(a.c_str(), "%d.%d.%d.%d", &x[0], &x[1], &x[2], &x[3]);
        std::sscanf(b.c_str(), "%d.%d.%d.%d", &y[0], &y[1], &y[2], &y[3]);
        return x <= y;
    };
    const struct {
        int option;
        std::function<bool(const std::string&, const std::string&)> inOrder;
        std::vector<std::string> ours;
    } cases[] = {
        {IFleetViewHost::kLabelFriendlyName, caseBlind, {"Alpha", "bravo", "charlie"}},
        {IFleetViewHost::kLabelIp, byNumbers, {"127.254.4.200", "127.254.30.9", "127.254.30.10"}},
        {IFleetViewHost::kLabelMac, caseBlind, {"02005EA1F030", "02005EA1F031", "02005EA1F032"}},
    };
    for (const auto& c : cases) {
        CTreeFixture f;
        f.host.viewOption = c.option;
        f.Show();
        const std::vector<std::string> labels = ChildLabels(f.tree->topLevelItem(0));
        for (size_t i = 1; i < labels.size(); ++i) {
            EXPECT_TRUE(c.inOrder(labels[i - 1], labels[i])) << c.option << ": " << labels[i - 1] << " " << labels[i];
        }
        std::vector<std::string> ours;
        std::copy_if(labels.begin(), labels.end(), std::back_inserter(ours), [&](const std::string& label) {
            return std::find(c.ours.begin(), c.ours.end(), label) != c.ours.end();
        });
        EXPECT_EQ(ours, c.ours) << c.option;
    }
    for (const CUnitId& unit : units) {
        EXPECT_TRUE(adder.doc.DeleteUnit(unit, error)) << error;
    }
}

TEST(UnitTree, ADeletedGroupWarnsOnceAndLeavesTheHierarchy)
{
    const CServerLayout& layout = Layout();
    CTreeFixture f;
    f.Show();
    // Gone on the server after the hierarchy was made.
    std::string error;
    ASSERT_TRUE(f.doc.GetGroupInfoCollection().DeleteVirtualGroup(layout.doomed, error)) << error;
    f.UseHierarchy("doomed then status");
    ASSERT_EQ(f.prompter.texts.size(), 1u);
    EXPECT_EQ(f.prompter.texts[0], "Hierarchy 'doomed then status' contains group ID '" +
                                       std::to_string(layout.doomed) +
                                       "', which is not valid on the server.\nThis group ID will be locally removed "
                                       "from the hierarchy.\n\nYou should edit and save the hierarchy to avoid "
                                       "getting this warning next time you use it.");
    EXPECT_EQ(f.host.hierarchy.GetGroupIds(), (std::vector<long>{-12}));
    CHierarchy stored;
    ASSERT_TRUE(f.doc.GetHierarchiesManager().FindHierarchy("doomed then status", stored));
    EXPECT_EQ(stored.GetGroupIds().size(), 2u);
    // The unit placed when the warning came lands below the root; the
    // others follow the shortened hierarchy into status folders.
    std::vector<CTreeItemTemplate*> units;
    f.tree->GetRootTemplate()->CollectUnitItems(units);
    EXPECT_EQ(units.size(), 3u);
    int direct = 0;
    for (int i = 0; i < f.tree->topLevelItem(0)->childCount(); ++i) {
        CTreeItemTemplate* child = CLeftView::TemplateOf(f.tree->topLevelItem(0)->child(i));
        const std::string label = child->GetLabel();
        if (child->GetItemKind() == 4) {
            ++direct;
        } else {
            EXPECT_TRUE(label == "Online" || label == "Offline") << label;
        }
    }
    EXPECT_EQ(direct, 1);
    // Placing again meets no warning.
    f.tree->RebuildTree();
    EXPECT_EQ(f.prompter.texts.size(), 1u);
}

// A unit on a subnet of its own (the simulated units live on 127.0.x.y),
// offline and sent nothing, for as long as it lives.
struct CUnitOnASubnetOfItsOwn {
    CClientDocument adder;
    CUnitId unit;
    bool added = false;
    CUnitOnASubnetOfItsOwn(const char* mac, const char* ip)
    {
        std::string error;
        added = adder.doc.AddUnit(mac, UnitRecord(false, ip), unit, error);
        EXPECT_TRUE(added) << error;
    }
    ~CUnitOnASubnetOfItsOwn()
    {
        std::string error;
        EXPECT_TRUE(!added || adder.doc.DeleteUnit(unit, error)) << error;
    }
};

// A rebuild that finds a unit's record not held (a write left it to be read
// again, or a poll is reading it) places the unit once the record comes; the
// folders that were open and the unit that was selected come back then too,
// unless the operator selected something else meanwhile.
TEST(UnitTree, ARestoreReachesUnitsPlacedOnceTheirRecordIsRead)
{
    Layout();
    // Every demo unit draws its subnet at random and may share the classic
    // unit's: this one keeps a folder below the root, placed from what is
    // held, whatever they drew.
    const CUnitOnASubnetOfItsOwn elsewhere("02005EA1F040", "127.255.77.9");
    ASSERT_TRUE(elsewhere.added);
    enum EMeanwhile { kNothing, kClickOnTheSelectedRow, kKeyDown };
    const struct {
        const char* name;
        EMeanwhile meanwhile;
    } cases[] = {
        {"left alone", kNothing},
        {"a click on the row selected", kClickOnTheSelectedRow},
        {"Down pressed", kKeyDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTreeFixture f;
        f.Show();
        f.UseHierarchy("by subnet");
        CUnitTemplate* item = f.Item(Classic());
        ASSERT_NE(item, nullptr);
        QTreeWidgetItem* folder = item->GetTreeItem()->parent();
        const QString folderLabel = folder->text(0);
        f.tree->expandItem(folder);
        f.Select(item->GetTreeItem());
        const CLeftView::CTreeState state = f.tree->SaveState();
        // Every unit of the folder left to be read again: the folder too is
        // made only once a record comes.
        CUnitCollection& units = f.doc.GetUnitCollection();
        for (int i = 0; i < folder->childCount(); ++i) {
            const CUnitId unit = static_cast<CUnitTemplate*>(CLeftView::TemplateOf(folder->child(i)))->GetUnitId();
            const std::string name = units.GetHeldUnitInfo(unit.m_unitNumber).GetFriendlyName();
            ASSERT_TRUE(units.SetFriendlyName(unit, name));
            ASSERT_NE(units.GetHeldUnitInfo(unit.m_unitNumber).GetLoadState(), CUnitData::kLoaded);
        }
        // The records are read only once the operator's input was taken:
        // the server answers nothing until then.
        auto held = std::make_unique<CServerStopped>(World().ServerPid());
        ASSERT_TRUE(held->stopped);
        f.tree->RebuildTree();
        f.tree->RestoreState(state);
        f.tree->setFocus();
        // The tree placed, given back and taking keys before the input.
        // The other subnets' folders are below the root, shown: Down has
        // somewhere to go. A wait that outlasts the server's stop says what
        // it waited for last.
        const char* waitedFor = "nothing";
        ASSERT_TRUE(fwtest::ServeUntil([&] {
            QTreeWidgetItem* root = f.tree->topLevelItem(0);
            const char* unmet = f.tree->IsFilling()                      ? "the fill"
                                : f.Work().Waiting()                     ? "a wait"
                                : !f.tree->hasFocus()                    ? "the focus"
                                : root == nullptr || !root->isExpanded() ? "the root, expanded"
                                : f.tree->itemBelow(root) == nullptr     ? "a row below the root"
                                                                         : nullptr;
            if (unmet != nullptr) {
                waitedFor = unmet;
            }
            return unmet == nullptr;
        }));
        ASSERT_FALSE(held->fired) << "the server was resumed while the tree waited for " << waitedFor;
        ASSERT_EQ(f.Item(Classic()), nullptr) << "placed before its record was read";
        // The rebuild left the selection on the root.
        QTreeWidgetItem* chosen = f.tree->topLevelItem(0);
        ASSERT_EQ(f.tree->currentItem(), chosen);
        if (c.meanwhile == kClickOnTheSelectedRow) {
            fwtest::QueueClickAt(*f.tree->viewport(), f.tree->visualItemRect(chosen).center());
        } else if (c.meanwhile == kKeyDown) {
            fwtest::QueueKey(*f.tree, Qt::Key_Down, QString());
            chosen = f.tree->itemBelow(chosen);
        }
        fwtest::FlushWindowSystemInput();
        ASSERT_EQ(f.tree->currentItem(), chosen);
        held->Resume();
        EXPECT_FALSE(held->fired);
        held.reset();
        ASSERT_TRUE(fwtest::ServeUntil([&] {
            return f.Item(Classic()) != nullptr && f.Work().Workers().Running() == 0 && f.Work().Pending() == 0;
        }));
        item = f.Item(Classic());
        QTreeWidgetItem* again = item->GetTreeItem()->parent();
        EXPECT_EQ(again->text(0), folderLabel);
        EXPECT_TRUE(again->isExpanded());
        EXPECT_EQ(f.tree->currentItem(), c.meanwhile == kNothing ? item->GetTreeItem() : chosen);
    }
}

// A fleet Refresh reads the list again, which renumbers the model's units
// before the tree is rebuilt: meanwhile the old items and the list's rows
// keep what they show, and nothing moves or leaves the tree. The units are
// labelled by address: a label from no record would be the MAC.
TEST(UnitTree, ItemsOfAListReadAgainKeepWhatTheyShowUntilTheRebuild)
{
    Layout();
    enum EGesture { kDrawnAgain, kNotified, kReadUnderWay };
    const struct {
        const char* name;
        EGesture gesture;
    } cases[] = {
        {"every unit's item drawn again", kDrawnAgain},
        {"a notification that every unit's record changed", kNotified},
        {"a read of every unit's record asked just before", kReadUnderWay},
    };
    const auto rows = [](QTreeWidget& list) {
        std::vector<std::string> texts;
        for (QTreeWidgetItemIterator it(&list); *it != nullptr; ++it) {
            for (int c = 0; c < list.columnCount(); ++c) {
                texts.push_back((*it)->text(c).toStdString());
            }
        }
        return texts;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTreeFixture f;
        f.host.viewOption = IFleetViewHost::kLabelIp;
        f.Show();
        f.UseHierarchy("by subnet");
        QTreeWidgetItem* root = f.tree->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) {
            f.tree->expandItem(root->child(i));
        }
        // A folder's page lists its units.
        f.Select(root->child(0));
        auto* list = dynamic_cast<CUnitListView*>(f.views->GetCurrentView());
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(fwtest::ServeUntil([&] { return f.Work().Pending() == 0 && f.Work().Workers().Running() == 0; }));
        const std::vector<std::string> paths = TreePaths(*f.tree);
        const std::vector<std::string> listed = rows(*list->GetList());
        std::vector<CTreeItemTemplate*> items;
        f.tree->GetRootTemplate()->CollectUnitItems(items);
        ASSERT_GE(items.size(), 3u);

        for (CTreeItemTemplate* item : items) {
            if (c.gesture == kReadUnderWay) {
                f.tree->WantUnitRecord(static_cast<CUnitTemplate*>(item)->GetUnitId().m_unitNumber);
            }
        }
        ASSERT_TRUE(f.doc.GetUnitCollection().LoadUnits(false));
        for (CTreeItemTemplate* item : items) {
            const int number = static_cast<CUnitTemplate*>(item)->GetUnitId().m_unitNumber;
            if (c.gesture == kDrawnAgain) {
                f.tree->RefreshItemState(item->GetTreeItem(), true);
            } else if (c.gesture == kNotified) {
                f.tree->OnUnitNotification(number, IUnitUpdateSink::kRecordChanged);
            }
        }
        // The batch of wanted records starts from the event loop.
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(fwtest::ServeUntil([&] { return f.Work().Pending() == 0 && f.Work().Workers().Running() == 0; }));
        EXPECT_EQ(TreePaths(*f.tree), paths);
        EXPECT_EQ(rows(*list->GetList()), listed);
    }
}

TEST(UnitItem, AUnitGoingOfflineThroughPollingChangesItsPictureAndTexts)
{
    CTreeFixture f;
    CUnitUpdateForwarder forwarder(f.tree);
    f.doc.SetUnitUpdateSink(&forwarder);
    f.host.viewOption = IFleetViewHost::kLabelIp;
    const CUnitId gen5 = f.Unit(Gen5());
    ASSERT_TRUE(f.doc.GetUnitCollection().GetUnitInfo(gen5.m_unitNumber, true, true).IsOnline());
    f.Show();
    CUnitTemplate* item = f.Item(Gen5());
    ASSERT_NE(item, nullptr);
    const int onlineImage = item->GetImage();
    EXPECT_TRUE(onlineImage == 21 || onlineImage == 1 || onlineImage == 31) << onlineImage;
    f.Select(item->GetTreeItem());
    auto* overview = dynamic_cast<CUnitView*>(f.views->GetCurrentView());
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(item->GetMenuId(), kMenuUnitOnline);

    const std::string address = World().Unit("gen5").Address();
    CManualClock clock;
    CCollectionPollingManager polling(fwwait::CSynchronizer::Make()->LoopStarter(), &clock);
    polling.RegisterDocument(Unowned(f.doc));
    polling.Enable();
    polling.Start();
    clock.AwaitWait(2);
    World().Unit("gen5").Stop();
    // Another client meets the silent unit; the server marks it offline.
    CClientDocument other;
    const CUnitId otherGen5 = other.Unit(Gen5());
    const CSyslog value = other.doc.GetAbstractionDataCollection().GetSyslog(otherGen5);
    std::string line;
    other.doc.GetAbstractionDataCollection().SetSyslog(otherGen5, value, line);
    other.doc.GetUnitCollection().GetUnitInfo(otherGen5.m_unitNumber, true, true);
    clock.Advance(600);
    clock.AwaitWait(3);
    // The item's picture changes only when the notification reached the tree.
    const qint64 offlinePicture = TreeImages()[11].cacheKey();
    const bool offline =
        fwtest::ServeUntil([&] { return f.Item(Gen5())->GetTreeItem()->icon(0).cacheKey() == offlinePicture; });
    polling.Stop();
    polling.UnregisterDocument(&f.doc);
    World().Unit("gen5").Start();
    ASSERT_TRUE(offline);
    // The notification that changed the picture also has the overview read
    // the unit's record again: drawn once that read is in.
    ASSERT_TRUE(fwtest::ServeUntil(
        [&] { return !overview->IsReading() && f.Work().Pending() == 0 && f.Work().Workers().Running() == 0; }));

    item = f.Item(Gen5());
    EXPECT_EQ(item->GetTreeItem()->text(0).toStdString(), address);
    EXPECT_EQ(item->GetMenuId(), kMenuUnitOffline);
    EXPECT_FALSE(item->HasChildren(true));
    // The overview of the selected unit was drawn again from the new record.
    CRecordingDevice device(700, 800);
    QPainter painter(&device);
    overview->DrawPage(painter, QRect(0, 0, 700, 800));
    painter.end();
    bool sawOffline = false;
    std::string drawn;
    for (const auto& cells : device.Lines()) {
        sawOffline = sawOffline || (cells.size() == 2 && cells[0] == "Online" && cells[1] == "No");
        for (const std::string& c : cells) {
            drawn += c + "|";
        }
        drawn += "\n";
    }
    EXPECT_TRUE(sawOffline) << drawn;
}

TEST(UnitItem, MenusAndCommandsOfTheDemoUnits)
{
    CTreeFixture f;
    f.Show();
    CUnitTemplate* classic = f.Item(Classic());
    CUnitTemplate* dead = f.Item(Dead());
    ASSERT_NE(classic, nullptr);
    ASSERT_NE(dead, nullptr);
    // Selected, the unit's type is read: its menu then knows its actions.
    f.Select(classic->GetTreeItem());
    f.doc.GetUnitCollection().GetUnitInfo(classic->GetUnitId().m_unitNumber, true, true);
    f.tree->OnUnitNotification(classic->GetUnitId().m_unitNumber, 0);
    ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
    ASSERT_TRUE(classic->IsTypeKnown());
    // A live read finds the dead unit silent.
    f.doc.GetUnitCollection().GetUnitInfo(dead->GetUnitId().m_unitNumber, true, true);
    f.tree->OnUnitNotification(dead->GetUnitId().m_unitNumber, 2);

    QMenu* online = classic->LoadContextMenu();
    ASSERT_NE(online, nullptr);
    std::vector<std::string> top;
    for (QAction* a : online->actions()) {
        if (!a->isSeparator()) {
            top.push_back(a->text().toStdString());
        }
    }
    EXPECT_EQ(top.front(), "&Edit SNMP...");
    EXPECT_EQ(top.back(), "&Refresh       F5");
    // The action submenu holds the type's own actions by display name.
    bool transfer = false;
    bool xml = false;
    bool script = false;
    const std::vector<std::string> names = classic->GetUnitActionLists(false, transfer, xml, script);
    ASSERT_FALSE(names.empty());
    ASSERT_EQ(classic->GetActions().size(), names.size());
    for (const auto& action : classic->GetActions()) {
        for (const char* file : {"DownloadConfig", "SaveConfig", "SaveConfigWithSnmpSpecific", "SaveTgxScript"}) {
            EXPECT_NE(action.first, file);
        }
    }
    for (size_t i = 1; i < classic->GetActions().size(); ++i) {
        EXPECT_LE(classic->GetActions()[i - 1].second, classic->GetActions()[i].second);
    }

    QMenu* offline = dead->LoadContextMenu();
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->actions().size(), 5);
    EXPECT_EQ(dead->GetImage(), 11);

    // Detection has no dialog in this host: greyed in the root's menu and
    // silent when asked for.
    f.Select(f.tree->topLevelItem(0));
    QMenu* rootMenu = f.tree->GetRootTemplate()->LoadContextMenu();
    for (QAction* a : rootMenu->actions()) {
        if (a->data().isValid()) {
            EXPECT_EQ(a->isEnabled(), a->data().toInt() != kCmdAutodetect) << a->text().toStdString();
        }
    }
    const size_t asked = f.prompter.texts.size();
    f.tree->OnMenuCommand(kCmdAutodetect);
    EXPECT_EQ(f.prompter.texts.size(), asked);

    // Commands of the window around the tree go to the host; a double click
    // on a unit opens its properties without toggling it.
    f.Select(classic->GetTreeItem());
    f.tree->OnMenuCommand(kCmdSnmpPreferences);
    f.tree->OnMenuCommand(kCmdEditSnmp);
    EXPECT_EQ(f.host.commands, (std::vector<int>{kCmdSnmpPreferences, kCmdEditSnmp}));
    // "Refresh tree" on a unit rebuilds from the root.
    f.tree->OnMenuCommand(kCmdRefreshTree);
    EXPECT_NE(f.Item(Classic()), nullptr);
    // A notification for a unit the tree does not hold changes nothing.
    const std::vector<std::string> before = TreePaths(*f.tree);
    f.tree->OnUnitNotification(987654, 2);
    EXPECT_EQ(TreePaths(*f.tree), before);
}

TEST(UnitOverview, DrawnRowsAndScreenshot)
{
    Layout();
    CTreeFixture f;
    const CUnitId classic = f.Unit(Classic());
    f.doc.GetUnitCollection().GetUnitInfo(classic.m_unitNumber, true, true);
    f.Show();
    f.UseHierarchy("site then status");
    f.tree->ExpandItem(f.tree->GetRootTemplate());
    f.Select(f.tree->topLevelItem(0));
    f.tree->OnMenuCommand(kCmdExpand);
    ASSERT_TRUE(f.tree->SelectUnit(classic.m_unitNumber));
    auto* overview = dynamic_cast<CUnitView*>(f.views->GetCurrentView());
    ASSERT_NE(overview, nullptr);
    // The unit's type is not read yet: the page says so until it is.
    ASSERT_TRUE(overview->IsReading());
    {
        CRecordingDevice reading(700, 800);
        QPainter painter(&reading);
        overview->DrawPage(painter, QRect(0, 0, 700, 800));
        painter.end();
        EXPECT_EQ(reading.ShownRows(), (std::vector<std::vector<std::string>>{{"Overview"}, {"Reading\u2026"}}));
    }
    ASSERT_TRUE(fwtest::ServeUntil([&] { return !overview->IsReading(); }));

    CRecordingDevice device(700, 800);
    QPainter painter(&device);
    overview->DrawPage(painter, QRect(0, 0, 700, 800));
    painter.end();
    const CUnitInfo record = f.doc.GetUnitCollection().GetUnitInfo(classic.m_unitNumber, false, false);
    const std::vector<std::vector<std::string>> expected = {
        {"Overview"},
        {"Description"},
        {"MAC Address", Classic()},
        {"Friendly name", record.GetFriendlyName()},
        {"SNMP sysName", record.GetSysName()},
        {"Type", "Vantrelix VX-410"},
        {"Software version", "4.2.1"},
        {"Hardware version", record.GetHardwareVersion()},
        {"SNMP sysLocation", record.GetSysLocation()},
        {"SNMP sysDescription", record.GetSysDescr()},
        {"SNMP sysUpTime", FormatUpTime(record.GetSysUpTime())},
        {"IP Configuration"},
        {"Local IP Address", World().Unit("classic").Address()},
        {"Status"},
        {"Online", "Yes"},
        {"Configuration State", record.GetConfigurationStateText()},
    };
    // The drawing's own rows and cells; a value that wraps is one cell of
    // several lines.
    const std::vector<std::vector<std::string>> lines = device.ShownRows();
    // Empty values draw nothing: compare the label column and the values
    // that were drawn.
    std::string drawn;
    for (const auto& cells : lines) {
        for (const std::string& c : cells) {
            drawn += c + "|";
        }
        drawn += "\n";
    }
    ASSERT_EQ(lines.size(), expected.size()) << drawn;
    for (size_t i = 0; i < expected.size(); ++i) {
        std::vector<std::string> want = expected[i];
        if (want.size() == 2 && want[1].empty()) {
            want.pop_back();
        }
        EXPECT_EQ(lines[i], want) << i;
    }
    EXPECT_EQ(overview->GetScrollSizes().width(), 500);

    f.frame.repaint();
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "fleetview_tree_overview");
}

// The units' list sorts by the texts of the column whose header is clicked
// (byte order, as the application's other lists; addresses by their
// numbers), ascending, then descending at a second click on it; another
// column starts ascending. Rows move whole.
TEST(UnitList, SortsByTheClickedColumnAscendingThenDescending)
{
    CTreeFixture f;
    f.Show();
    f.Select(f.tree->topLevelItem(0));
    auto* list = dynamic_cast<CUnitListView*>(f.views->GetCurrentView());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->IsShowingUnits());
    QTreeWidget* rows = list->GetList();
    ASSERT_GE(rows->topLevelItemCount(), 3);
    const auto texts = [rows](int column) {
        std::vector<std::string> all;
        for (int i = 0; i < rows->topLevelItemCount(); ++i) {
            all.push_back(rows->topLevelItem(i)->text(column).toStdString());
        }
        return all;
    };
    const auto wholeRows = [rows] {
        std::set<std::string> all;
        for (int i = 0; i < rows->topLevelItemCount(); ++i) {
            std::string row;
            for (int c = 0; c < rows->columnCount(); ++c) {
                row += rows->topLevelItem(i)->text(c).toStdString() + "|";
            }
            all.insert(row);
        }
        return all;
    };
    const std::set<std::string> before = wholeRows();
    const struct {
        const char* name;
        int column;
        bool ascending;
    } clicks[] = {
        {"Friendly name", 1, true}, {"Friendly name again", 1, false}, {"IP Address", 3, true},
        {"MAC Address", 0, true},   {"MAC Address again", 0, false},
    };
    int click = 0;
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        QHeaderView* header = rows->header();
        // A third or two thirds along: two clicks on one header are not
        // taken for a double click.
        const QPoint at(header->sectionViewportPosition(c.column) + header->sectionSize(c.column) * (1 + click++ % 2) / 3,
                        header->height() / 2);
        fwtest::QueueClickAt(*header->viewport(), at);
        fwtest::FlushWindowSystemInput();
        ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        std::vector<std::string> expected = texts(c.column);
        const auto numbers = [](const std::string& ip) {
            std::vector<int> v(4, 0);
            std::sscanf(ip.c_str(), "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]);
            return v;
        };
        std::stable_sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
            const int order = c.column == 3 ? (numbers(a) < numbers(b) ? -1 : numbers(b) < numbers(a) ? 1 : 0)
                                            : std::strcmp(a.c_str(), b.c_str());
            return c.ascending ? order < 0 : order > 0;
        });
        EXPECT_EQ(texts(c.column), expected);
        EXPECT_EQ(wholeRows(), before);
    }
}

// The units' list keeps its order and its selected row across a fleet
// Refresh (the list read again, the tree rebuilt and restored as the window
// does it); addresses sort by their numbers, and the header shows the order.
TEST(UnitList, AFleetRefreshKeepsTheOrderAndTheSelectedRowAddressesByNumber)
{
    // Two units whose addresses sort one way as numbers, the other as texts;
    // outside the simulated units' draw (127.0.0-15.*), so that no demo unit
    // shares one and takes its row.
    const struct {
        const char* mac;
        const char* ip;
    } added[] = {{"02005EA1F0A1", "127.1.10.231"}, {"02005EA1F0A2", "127.1.3.237"}};
    struct CAdded : CClientDocument {
        std::vector<CUnitId> units;
        ~CAdded()
        {
            std::string error;
            for (const CUnitId& unit : units) {
                doc.DeleteUnit(unit, error);
            }
        }
    } adder;
    for (const auto& a : added) {
        std::string error;
        CUnitId unit;
        ASSERT_TRUE(adder.doc.AddUnit(a.mac, UnitRecord(false, a.ip), unit, error)) << error;
        adder.units.push_back(unit);
    }
    const struct {
        const char* name;
        int clicks; // on the IP Address header
        bool ascending;
    } cases[] = {{"ascending", 1, true}, {"descending", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTreeFixture f;
        f.Show();
        f.tree->setCurrentItem(f.tree->topLevelItem(0));
        auto* list = dynamic_cast<CUnitListView*>(f.views->GetCurrentView());
        ASSERT_NE(list, nullptr);
        QTreeWidget* rows = list->GetList();
        ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0 && f.Work().Workers().Running() == 0; }));
        QHeaderView* header = rows->header();
        EXPECT_TRUE(header->isSortIndicatorShown());
        for (int click = 0; click < c.clicks; ++click) {
            const QPoint at(header->sectionViewportPosition(3) + header->sectionSize(3) * (1 + click) / 3,
                            header->height() / 2);
            fwtest::QueueClickAt(*header->viewport(), at);
            fwtest::FlushWindowSystemInput();
            ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        }
        const auto addresses = [rows] {
            std::vector<std::string> all;
            for (int i = 0; i < rows->topLevelItemCount(); ++i) {
                all.push_back(rows->topLevelItem(i)->text(3).toStdString());
            }
            return all;
        };
        const auto at = [&](const char* ip) {
            const std::vector<std::string> all = addresses();
            return std::find(all.begin(), all.end(), ip) - all.begin();
        };
        // As numbers, 127.1.3.237 comes first; as texts it would come last.
        EXPECT_EQ(at("127.1.3.237") < at("127.1.10.231"), c.ascending);
        EXPECT_EQ(header->sortIndicatorSection(), 3);
        EXPECT_EQ(header->sortIndicatorOrder(), c.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        const std::vector<std::string> ordered = addresses();
        QTreeWidgetItem* chosen = rows->topLevelItem(static_cast<int>(at("127.1.10.231")));
        fwtest::QueueClickAt(*rows->viewport(), rows->visualItemRect(chosen).center());
        fwtest::FlushWindowSystemInput();
        ASSERT_EQ(rows->currentItem(), chosen);

        // As the window's Refresh goes: the list read again, the tree rebuilt
        // under the hierarchy and the filter, the selection shown again.
        const CLeftView::CTreeState state = f.tree->SaveState();
        ASSERT_TRUE(f.doc.GetUnitCollection().LoadUnits(false));
        f.tree->RebuildTree();
        f.tree->RefreshSelection();
        f.tree->RebuildSubtree(nullptr);
        f.tree->RefreshSelection();
        f.tree->RestoreState(state);
        // The records come after the rows: the order follows them.
        EXPECT_TRUE(fwtest::ServeUntil([&] {
            return f.Work().Pending() == 0 && f.Work().Workers().Running() == 0 && addresses() == ordered;
        })) << ::testing::PrintToString(addresses());
        ASSERT_EQ(f.views->GetCurrentView(), list);
        EXPECT_EQ(header->sortIndicatorSection(), 3);
        EXPECT_EQ(header->sortIndicatorOrder(), c.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ASSERT_NE(rows->currentItem(), nullptr);
        EXPECT_EQ(rows->currentItem()->text(0).toStdString(), added[0].mac);
        EXPECT_TRUE(rows->currentItem()->isSelected());
        if (c.ascending) {
            SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "unit_list_after_fleet_refresh");
        }
    }
}

// A folder's list follows its tree under a filter: a unit the filter takes
// joins the list when it joins the tree (once its record is read), one it
// refuses joins neither, one deleted leaves both.
TEST(UnitList, AFilteredListFollowsItsTreeAsUnitsComeAndGo)
{
    CTreeFixture f;
    CFilter subnet;
    subnet.SetName("subnet 127.1.11");
    auto* leaf = new CStaticGroupCondition;
    leaf->Set(CStaticGroupCondition::kIs, CGroupInfoCollection::kSubnet, "127.1.11");
    subnet.SetRootCondition(leaf);
    f.host.filter = subnet;
    f.Show();
    f.Select(f.tree->topLevelItem(0));
    auto* list = dynamic_cast<CUnitListView*>(f.views->GetCurrentView());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->IsShowingUnits());
    const auto listed = [&] {
        std::set<std::string> macs;
        for (int i = 0; i < list->GetList()->topLevelItemCount(); ++i) {
            macs.insert(list->GetList()->topLevelItem(i)->text(0).toStdString());
        }
        return macs;
    };
    const auto inTree = [&] {
        std::set<std::string> macs;
        for (const std::string& path : TreePaths(*f.tree)) {
            if (path.rfind("Fleetwarden/", 0) == 0) macs.insert(path.substr(std::strlen("Fleetwarden/")));
        }
        return macs;
    };
    // What the filter takes of the units there before.
    const std::set<std::string> before = inTree();
    ASSERT_EQ(listed(), before);
    std::vector<CUnitId> added;
    const auto add = [&](const char* mac, const char* ip) {
        CUnitId unit;
        std::string error;
        ASSERT_TRUE(f.doc.AddUnit(mac, UnitRecord(true, ip), unit, error)) << error;
        added.push_back(unit);
        f.tree->OnUpdate(kHintUnitAdded, unit.m_unitNumber);
    };
    struct Case {
        const char* gesture;
        std::function<void()> act;
        std::set<std::string> units; // of those added
    };
    const Case cases[] = {
        {"a unit of the subnet added", [&] { add("02005EA1F0B1", "127.1.11.21"); }, {"02005EA1F0B1"}},
        {"a unit of another subnet added", [&] { add("02005EA1F0B2", "127.1.12.22"); }, {"02005EA1F0B1"}},
        {"a second unit of the subnet added", [&] { add("02005EA1F0B3", "127.1.11.23"); },
         {"02005EA1F0B1", "02005EA1F0B3"}},
        {"the first one deleted",
         [&] {
             std::string error;
             ASSERT_TRUE(f.doc.DeleteUnit(added.front(), error)) << error;
             f.tree->OnUpdate(kHintUnitRemoved, added.front().m_unitNumber);
         },
         {"02005EA1F0B3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture);
        c.act();
        f.Placed();
        std::set<std::string> expected = before;
        expected.insert(c.units.begin(), c.units.end());
        EXPECT_EQ(inTree(), expected);
        // The list is filled again once the tree has placed the units.
        const bool follows =
            fwtest::ServeUntil([&] { return !list->IsFilling() && f.Work().Pending() == 0 && listed() == inTree(); },
                               std::chrono::seconds(30));
        EXPECT_TRUE(follows) << ::testing::PrintToString(listed());
    }
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "unit_list_filtered_units_come_and_go");
    std::string error;
    for (const CUnitId& unit : added) {
        f.doc.DeleteUnit(unit, error);
    }
}

} // namespace
