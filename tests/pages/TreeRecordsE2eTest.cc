// A unit whose record the collection does not hold (a write left it to be
// read again) while the server is stopped: what the tree and the list do
// with it returns at once, the window's timers run on, and once the server
// answers the unit is drawn from the record read.
#include <algorithm>
#include <thread>

#include "tests/pages/TreeGestures.h"

using namespace fwtree;

namespace {

TEST(TreeRecords, AGestureOnAUnitWhoseRecordIsNotHeldNeverWaitsOnTheServer)
{
    enum EGesture { kDrawnAgain, kNotified, kSelected, kContextMenu, kListed };
    const struct {
        const char* name;
        EGesture gesture;
    } cases[] = {
        {"its item drawn again", kDrawnAgain},
        {"a notification that its record changed", kNotified},
        {"a click that selects it", kSelected},
        {"its context menu", kContextMenu},
        {"its row in the unit list", kListed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPagesFixture f;
        f.host.viewOption = IFleetViewHost::kLabelFriendlyName;
        CUnitCollection& units = f.doc.GetUnitCollection();
        const CUnitId unit = f.Unit(Mac("classic"));
        CUnitTemplate* item = f.tree->GetRootTemplate()->FindUnitItem(unit.m_unitNumber);
        ASSERT_NE(item, nullptr);
        QTreeWidgetItem* row = item->GetTreeItem();
        const std::string kept = units.GetHeldUnitInfo(unit.m_unitNumber).GetFriendlyName();
        const std::string renamed = "Renamed " + unit.GetMacAddress();
        // The write leaves the record to be read again.
        ASSERT_TRUE(units.SetFriendlyName(unit, renamed));
        ASSERT_TRUE(fwtest::ServeUntil([&f] { return Ended(f.Work()); }));
        ASSERT_NE(units.GetHeldUnitInfo(unit.m_unitNumber).GetLoadState(), CUnitData::kLoaded);
        f.tree->scrollToItem(row);
        const QRect rect = f.tree->visualItemRect(row);
        CMenuWatch menus(f.tree);
        CTicks ticks;
        {
            CStoppedServer server;
            ASSERT_TRUE(server.stopped);
            switch (c.gesture) {
            case kDrawnAgain:
                f.tree->RefreshItemState(row, true);
                break;
            case kNotified:
                f.tree->OnUnitNotification(unit.m_unitNumber, IUnitUpdateSink::kRecordChanged);
                break;
            case kSelected:
                fwtest::QueueClickAt(*f.tree->viewport(), rect.center());
                break;
            case kContextMenu:
                fwtest::QueueClickAt(*f.tree->viewport(), rect.center(), Qt::RightButton);
                break;
            case kListed:
                // The root's page lists every unit.
                fwtest::QueueClickAt(*f.tree->viewport(),
                                     f.tree->visualItemRect(f.tree->topLevelItem(0)).center());
                break;
            }
            fwtest::FlushWindowSystemInput();
            const int ticksAtReturn = ticks.count;
            EXPECT_NE(units.GetHeldUnitInfo(unit.m_unitNumber).GetLoadState(), CUnitData::kLoaded)
                << "the record was read while the server was stopped";
            EXPECT_EQ(fwtest::ShownNotice(), nullptr);
            EXPECT_TRUE(fwtest::ServeUntil([&] { return ticks.count >= ticksAtReturn + 5; })) << "the window froze";
            server.Resume();
            ASSERT_TRUE(fwtest::ServeUntil([&f] { return Ended(f.Work()); }));
            EXPECT_FALSE(server.fired) << "the window waited on the server";
        }
        // Drawn from the record read, as the tree and list show a held one.
        item = f.tree->GetRootTemplate()->FindUnitItem(unit.m_unitNumber);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetUnitInfo().GetLoadState(), CUnitData::kLoaded);
        EXPECT_EQ(item->GetTreeItem()->text(0).toStdString(), renamed);
        EXPECT_EQ(item->GetTreeItem()->icon(0).cacheKey(), TreeImages()[item->GetImage()].cacheKey());
        if (c.gesture == kListed) {
            auto* list = dynamic_cast<CUnitListView*>(f.views->GetCurrentView());
            ASSERT_NE(list, nullptr);
            const QList<QTreeWidgetItem*> rows =
                list->GetList()->findItems(QString::fromStdString(unit.GetMacAddress()), Qt::MatchExactly, 0);
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0]->text(1).toStdString(), renamed);
        }
        EXPECT_TRUE(units.SetFriendlyName(unit, kept));
        ASSERT_TRUE(fwtest::ServeUntil([&f] { return Ended(f.Work()); }));
    }
}

// A tree filled in slices, by a built-in group, passes a unit whose record
// another reader is reading (it cannot be placed yet); the record comes
// before the fill ends. The unit is placed all the same.
TEST(TreeRecords, AUnitWhoseRecordComesWhileTheTreeFillsIsPlaced)
{
    CPagesFixture f;
    f.host.viewOption = IFleetViewHost::kLabelMac;
    ASSERT_TRUE(f.host.hierarchy.SetName("by subnet"));
    f.host.hierarchy.AddGroup(-13);
    CUnitCollection& units = f.doc.GetUnitCollection();
    // The first in the fill's order, so that it is passed well before the end.
    std::vector<CUnitId> listed = units.GetUnitIds();
    ASSERT_GE(listed.size(), 3u);
    const CUnitId unit = *std::min_element(listed.begin(), listed.end(), [](const CUnitId& a, const CUnitId& b) {
        return a.GetMacAddress() < b.GetMacAddress();
    });
    std::thread reader;
    {
        CStoppedServer server;
        ASSERT_TRUE(server.stopped);
        reader = std::thread([&] { units.GetUnitInfo(unit.m_unitNumber, false, true); });
        ASSERT_TRUE(fwtest::Eventually(
            [&] { return units.GetHeldUnitInfo(unit.m_unitNumber).GetLoadState() == CUnitData::kLoading; }));
        CSliceUnits slices(1);
        // As the last unit goes in, the server answers and the record's read
        // ends: what it shows is queued before the fill's last slice.
        size_t inserted = 0;
        std::function<void()> count;
        count = [&] {
            if (++inserted == listed.size() - 1) {
                server.Resume();
                EXPECT_TRUE(fwtest::Eventually([&] {
                    return units.GetHeldUnitInfo(unit.m_unitNumber).GetLoadState() == CUnitData::kLoaded &&
                           f.Work().Workers().Running() == 0;
                }));
            } else {
                f.host.onceIconOptionAsked = count;
            }
        };
        f.host.onceIconOptionAsked = count;
        f.tree->RebuildTree();
        ASSERT_TRUE(fwtest::ServeUntil([&] { return !f.tree->IsFilling() && Ended(f.Work()); }));
        EXPECT_EQ(inserted, listed.size() - 1);
        EXPECT_FALSE(server.fired) << "the window waited on the server";
    }
    reader.join();
    CUnitTemplate* item = f.tree->GetRootTemplate()->FindUnitItem(unit.m_unitNumber);
    ASSERT_NE(item, nullptr) << "left out of the tree";
    ASSERT_NE(item->GetTreeItem()->parent(), nullptr);
    EXPECT_EQ(item->GetTreeItem()->parent()->parent(), f.tree->topLevelItem(0));
}

} // namespace
