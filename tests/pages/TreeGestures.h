#pragma once

// What the tree's end-to-end suites share: a silent unit, the model's
// updates queued to the tree as the shell's document does, and how a test
// names what a gesture acted on.
#include "tests/pages/PagesE2eFixture.h"

#include <QApplication>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>

#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FillSlices.h"
#include "tests/e2e/ServerStopped.h"
#include "tests/fixtures/qt/WindowSystemInput.h"

namespace fwtree {

using namespace fwpages;

// The model's unit updates queued to the tree, as the shell's document
// does; the fixture's recorder gets them back at the end.
class CTreeNotifier : public IUnitUpdateSink {
public:
    explicit CTreeNotifier(CPagesFixture& f) : m_f(f)
    {
        m_f.doc.SetUnitUpdateSink(this);
    }
    ~CTreeNotifier() override
    {
        m_f.doc.SetUnitUpdateSink(&m_f.recorder);
        QCoreApplication::processEvents();
    }
    void OnUnitUpdated(int unitNumber, int code) override
    {
        CLeftView* tree = m_f.tree;
        QMetaObject::invokeMethod(
            tree, [tree, unitNumber, code] { tree->OnUnitNotification(unitNumber, code); }, Qt::QueuedConnection);
    }

private:
    CPagesFixture& m_f;
};

// The unit's agent stopped, its requests timing out after `timeoutMs`
// (a time-out past the test's end: a request stays in flight until the
// agent is resumed); the agent answers again, and the unit is seen online,
// at the end.
struct CSilentUnit {
    CSilentUnit(CPagesFixture& f, const std::string& unit, long timeoutMs)
        : f(f), agent(World().Unit(unit)), mac(Mac(unit))
    {
        CUnitCollection& units = f.doc.GetUnitCollection();
        EXPECT_TRUE(units.GetUnitSnmpPrefs(mac, kept, false));
        VxCore::UnitSnmpPref prefs = kept;
        prefs.lTimeout = timeoutMs;
        prefs.lRetries = 0;
        EXPECT_TRUE(units.SetUnitSnmpPrefs(mac, prefs, "", "", false));
        // Read anew from the unit, not from what a page read before.
        f.doc.GetAbstractionDataCollection().InvalidateUnit(f.Unit(mac));
        EXPECT_TRUE(agent.Suspend());
    }
    ~CSilentUnit()
    {
        agent.Resume();
        CUnitCollection& units = f.doc.GetUnitCollection();
        units.SetUnitSnmpPrefs(mac, kept, "", "", false);
        units.RefreshUnit(f.Unit(mac), true, true);
    }
    CPagesFixture& f;
    fwtest::SimulatedUnit& agent;
    const std::string mac;
    VxCore::UnitSnmpPref kept;
};

inline bool WithEvents(const std::function<bool()>& condition)
{
    return fwtest::Eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    }, std::chrono::seconds(120));
}

// The notice of a read, once shown.
inline QProgressDialog* VisibleNotice()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// The server stopped until Resume or the end of the scope; its watchdog
// resumes it after a minute and a half (`fired`), so that a window frozen on
// it fails the test instead of hanging it.
struct CStoppedServer : CServerStopped {
    CStoppedServer() : CServerStopped(World().ServerPid()) {}
};

// Counts the turns of a GUI timer: the window's event loop runs.
struct CTicks {
    CTicks()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
        timer.start(10);
    }
    QTimer timer;
    int count = 0;
};

inline bool Ended(fwwait::CWorkOwner& work)
{
    return work.Pending() == 0 && work.Workers().Running() == 0;
}

// "MAC/label" of a folder, "MAC" of a unit, "" of nothing.
inline std::string PathOf(QTreeWidgetItem* item)
{
    if (item == nullptr) {
        return std::string();
    }
    const std::string text = item->text(0).toStdString();
    return item->parent() != nullptr && item->parent()->parent() != nullptr ? PathOf(item->parent()) + "/" + text
                                                                             : text;
}

// The unit an item stands for (its own, or its folder's), by MAC address.
inline std::string UnitOf(QTreeWidgetItem* item)
{
    auto* unit = dynamic_cast<CUnitTemplate*>(CLeftView::TemplateOf(item));
    return unit != nullptr ? unit->GetUnitId().GetMacAddress() : std::string();
}

// Closes every context menu as it opens, keeping the path of the item the
// tree had selected for it.
struct CMenuWatch {
    explicit CMenuWatch(CLeftView* tree)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, tree] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                opened.push_back(PathOf(tree->currentItem()));
                for (QAction* action : menu->actions()) {
                    if (action->text() == "&Action") {
                        actionsEnabled.push_back(action->isEnabled());
                    }
                }
                menu->close();
            }
        });
        timer.start();
    }
    QTimer timer;
    std::vector<std::string> opened;
    // Whether a unit menu's Action submenu could be opened, per menu.
    std::vector<bool> actionsEnabled;
};

// The fills' slices hold `units` units while one lives.
struct CSliceUnits {
    explicit CSliceUnits(int units) { fwfill::SetSliceUnits(units); }
    ~CSliceUnits() { fwfill::SetSliceUnits(0); }
    CSliceUnits(const CSliceUnits&) = delete;
    CSliceUnits& operator=(const CSliceUnits&) = delete;
};

// The MACs of the list's rows, and of the unit items below the tree's root.
inline std::vector<std::string> ListedUnits(CUnitListView& list)
{
    std::vector<std::string> macs;
    for (int i = 0; i < list.GetList()->topLevelItemCount(); ++i) {
        macs.push_back(list.GetList()->topLevelItem(i)->text(0).toStdString());
    }
    std::sort(macs.begin(), macs.end());
    return macs;
}

inline std::vector<std::string> TreeUnits(CLeftView& tree)
{
    std::vector<CTreeItemTemplate*> items;
    tree.GetRootTemplate()->CollectUnitItems(items);
    std::vector<std::string> macs;
    for (CTreeItemTemplate* item : items) {
        macs.push_back(static_cast<CUnitTemplate*>(item)->GetUnitId().GetMacAddress());
    }
    std::sort(macs.begin(), macs.end());
    return macs;
}

} // namespace fwtree
