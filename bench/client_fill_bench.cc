// The desktop client (offscreen) connecting to the real server program with
// a registered fleet: connect -> tree and unit list filled, against the
// remote calls that filling needs made by a minimal client in the same run
// (connect, login, GetUnits, one GetUnitInfoEx per unit, one GetProductInfo
// per unit type). Also printed: the longest time the GUI thread went without
// serving a timer while the client filled, and the peak resident memory.
// FW_FILL_UNITS sets the fleet's size (default 10000).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <set>
#include <string>

#include "client/session/Fleetwarden.h"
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
    int run = 0;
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
        // The GUI thread's service: a timer that should fire every 5 ms.
        QElapsedTimer sinceTick;
        double gap = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap = std::max(gap, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        ticker.start();
        sinceTick.start();
        state.ResumeTiming();

        const bool connected = app->ConnectToServer("127.0.0.1", static_cast<int>(w.world.WardenPort()),
                                                    QString::fromStdString(w.world.User()),
                                                    QString::fromStdString(w.world.Password()));

        state.PauseTiming();
        gap = std::max(gap, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        ticker.stop();
        longestGapMs = std::max(longestGapMs, gap);
        CChildFrame* frame = connected ? app->GetActiveChildFrame() : nullptr;
        if (frame == nullptr) {
            state.SkipWithError("no connection window");
            return;
        }
        auto* list = dynamic_cast<CUnitListView*>(frame->GetRightViewContainer()->GetCurrentView());
        rows = list != nullptr ? list->GetList()->topLevelItemCount() : 0;
        treeUnits = frame->GetLeftView()->topLevelItem(0)->childCount();
        app.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (rows != w.units || treeUnits != w.units) state.SkipWithError("the tree or the list is not filled");
    state.counters["units"] = static_cast<double>(w.units);
    state.counters["list_rows"] = rows;
    state.counters["gui_longest_gap_ms"] = longestGapMs;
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
