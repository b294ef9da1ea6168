// The desktop client (offscreen) connecting to the real server program with
// a registered fleet: connect -> tree and unit list filled, against the
// remote calls that filling needs made by a minimal client in the same run
// (connect, login, GetUnits, one GetUnitInfoEx per unit, one GetProductInfo
// per unit type). Also printed: the longest time the GUI thread went without
// serving a timer while the client filled, while the filled root was expanded
// again, and while a folder holding every unit was expanded; and the peak
// resident memory. FW_FILL_UNITS sets the fleet's size (default 10000).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "client/session/Fleetwarden.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/GroupInfoCollection.h"
#include "client/session/Hierarchies.h"
#include "client/shell/ChildFrame.h"
#include "client/shell/ClientApp.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/MainFrame.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"
#include "bench/RegisteredFleet.h"
#include "tests/e2e/E2eWorld.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

int Units()
{
    const char* text = std::getenv("FW_FILL_UNITS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : 10000;
}

double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The GUI thread's service: the longest time between two turns of a timer
// that should fire every 5 ms, from construction until Longest().
class CGapWatch {
public:
    CGapWatch()
    {
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { Tick(); });
        m_ticker.start();
        m_sinceTick.start();
    }
    double Longest()
    {
        Tick();
        m_ticker.stop();
        return m_gap;
    }

private:
    void Tick()
    {
        m_gap = std::max(m_gap, static_cast<double>(m_sinceTick.nsecsElapsed()) / 1e6);
        m_sinceTick.restart();
    }

    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    double m_gap = 0;
};

// The longest gap from `start` until `done` holds, and for `settleMs` after
// (the view lays out and paints on later events).
template <class Start, class Done>
double LongestGapMs(Start start, Done done, int settleMs = 300)
{
    CGapWatch watch;
    // The expansion starts from the event loop, as a click does.
    QTimer::singleShot(0, start);
    QElapsedTimer total;
    total.start();
    QElapsedTimer settled;
    while (total.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!settled.isValid() && done()) {
            settled.start();
        }
        if (settled.isValid() && settled.elapsed() >= settleMs) {
            break;
        }
    }
    const double gap = watch.Longest();
    return done() ? gap : -1;
}

// Expands `item` again (collapsed first, outside the measure) and returns
// the longest gap until it shows `children` rows below it.
double ExpandAgainMs(QTreeWidgetItem* item, int children)
{
    item->setExpanded(false);
    QCoreApplication::processEvents();
    return LongestGapMs([item] { item->setExpanded(true); },
                        [=] { return item->isExpanded() && item->childCount() == children; });
}

struct CBenchWorld {
    const int units = Units();
    // Every seventh unit offline, as a real fleet has some.
    CRegisteredFleetWorld fleet{units, 7};
    CE2eWorld& world = fleet.world;
};

CBenchWorld& World()
{
    static CBenchWorld world;
    return world;
}

void BM_RemoteCallsOnly(benchmark::State& state)
{
    CBenchWorld& w = World();
    size_t read = 0;
    for (auto _ : state) {
        CFleetwarden session;
        if (!session.Connect("127.0.0.1", w.world.WardenPort()) ||
            !session.Login(w.world.User().c_str(), w.world.Password().c_str(), w.world.Poa())) {
            state.SkipWithError("no login");
            return;
        }
        VxCore::UnitCollectionEx_var module = session.GetUnitCollectionEx();
        VxCore::SeqUnitIdEntry_var list;
        module->GetUnits(list.out());
        std::set<long> products;
        read = 0;
        for (CORBA::ULong i = 0; i < list->length(); ++i) {
            VxCore::UnitInfoEx_var info;
            module->GetUnitInfoEx(list[i].strMacAddress, false, info.out());
            if (products.insert(info->lProductId).second) {
                VxCore::ProductInfo_var product;
                try {
                    module->GetProductInfo(info->lProductId, product.out());
                } catch (const VxCore::WardenException&) {
                }
            }
            ++read;
        }
    }
    state.counters["units"] = static_cast<double>(read);
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_RemoteCallsOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ClientFill(benchmark::State& state)
{
    CBenchWorld& w = World();
    TestApplication();
    CConnectionDocument::SetWatchPeriodMs(0);
    CScriptedPrompter prompter;
    double longestGapMs = 0;
    int rows = 0;
    int treeUnits = 0;
    int progressMaximum = 0;
    // A settings file of its own for every fill: the last one keeps the
    // hierarchy the folder expansion chose.
    static int run = 0;
    std::vector<double> rootExpandMs;
    std::vector<double> folderExpandMs;
    for (auto _ : state) {
        state.PauseTiming();
        ClientOptions() = CClientOptions();
        CClientRegistry registry(QString::fromStdString(w.world.Root()) + "/fill-" + QString::number(++run) +
                                 ".ini");
        auto app = std::make_unique<CFleetwardenClientApp>(prompter, registry);
        CFleetwardenClientApp::Options options;
        options.orb = w.world.Orb();
        options.poa = w.world.Poa();
        options.automation = true;
        app->InitInstance({"fleetwarden-client"}, options);
        QObject::connect(app->GetMainFrame()->GetProgress(), &QProgressBar::valueChanged,
                         [&](int) { progressMaximum = std::max(progressMaximum, app->GetMainFrame()->GetProgress()->maximum()); });
        auto watch = std::make_unique<CGapWatch>();
        state.ResumeTiming();

        const bool connected = app->ConnectToServer("127.0.0.1", static_cast<int>(w.world.WardenPort()),
                                                    QString::fromStdString(w.world.User()),
                                                    QString::fromStdString(w.world.Password()));

        state.PauseTiming();
        longestGapMs = std::max(longestGapMs, watch->Longest());
        watch.reset();
        CChildFrame* frame = connected ? app->GetActiveChildFrame() : nullptr;
        if (frame == nullptr) {
            state.SkipWithError("no connection window");
            return;
        }
        auto* list = dynamic_cast<CUnitListView*>(frame->GetRightViewContainer()->GetCurrentView());
        rows = list != nullptr ? list->GetList()->topLevelItemCount() : 0;
        CLeftView* tree = frame->GetLeftView();
        QTreeWidgetItem* root = tree->topLevelItem(0);
        treeUnits = root->childCount();
        rootExpandMs.push_back(ExpandAgainMs(root, treeUnits));
        // One level of software versions: the fleet's units share one, so
        // one folder holds them all.
        CHierarchy oneFolder;
        oneFolder.SetName("bench one folder");
        oneFolder.AddGroup(CGroupInfoCollection::kSoftwareVersion);
        CHierarchiesManager& hierarchies = frame->GetDocument()->Doc().GetHierarchiesManager();
        CHierarchy known;
        std::string error;
        if (!hierarchies.FindHierarchy(oneFolder.GetName(), known) && !hierarchies.AddHierarchy(oneFolder, error)) {
            state.SkipWithError(("no hierarchy: " + error).c_str());
            return;
        }
        frame->SetHierarchy(oneFolder.GetName(), true);
        root = tree->topLevelItem(0);
        root->setExpanded(true);
        QCoreApplication::processEvents();
        QTreeWidgetItem* folder = root->childCount() == 1 ? root->child(0) : nullptr;
        folderExpandMs.push_back(folder != nullptr ? ExpandAgainMs(folder, w.units) : -1);
        app.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (rows != w.units || treeUnits != w.units) state.SkipWithError("the tree or the list is not filled");
    const auto unfinished = [](const std::vector<double>& gaps) {
        return gaps.empty() || *std::min_element(gaps.begin(), gaps.end()) < 0;
    };
    if (unfinished(rootExpandMs) || unfinished(folderExpandMs)) {
        state.SkipWithError("an expansion did not finish");
        return;
    }
    state.counters["units"] = static_cast<double>(w.units);
    state.counters["list_rows"] = rows;
    state.counters["gui_longest_gap_ms"] = longestGapMs;
    state.counters["root_expand_gap_ms"] = *std::max_element(rootExpandMs.begin(), rootExpandMs.end());
    state.counters["folder_expand_gap_ms"] = *std::max_element(folderExpandMs.begin(), folderExpandMs.end());
    state.counters["progress_max"] = progressMaximum;
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_ClientFill)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    TestApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
