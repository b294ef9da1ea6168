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
#include <QPixmap>
#include <QTreeWidget>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <unistd.h>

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

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// With FW_FILL_STACKS naming a file, every thread's stack is appended to it
// (by gdb) once the GUI thread has gone a second without a turn: where a long
// pause waits.
class CStallDump {
public:
    explicit CStallDump(const std::atomic<int64_t>& lastTick) : m_lastTick(lastTick)
    {
        const char* file = std::getenv("FW_FILL_STACKS");
        if (file == nullptr || *file == '\0') return;
        const std::string command = "gdb -p " + std::to_string(getpid()) +
                                    " -batch -ex 'thread apply all bt' >> '" + file + "' 2>&1";
        m_thread = std::thread([this, command] {
            int64_t dumped = 0;
            while (!m_stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const int64_t tick = m_lastTick.load();
                if (tick != dumped && NowNs() - tick > 1000000000) {
                    dumped = tick;
                    if (std::system(command.c_str()) != 0) return;
                }
            }
        });
    }
    ~CStallDump()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    const std::atomic<int64_t>& m_lastTick;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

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
        m_lastTick = NowNs();
    }

    std::atomic<int64_t> m_lastTick{NowNs()};
    CStallDump m_stalls{m_lastTick};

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

// Serves events until `done` holds (ten minutes at most: a large fleet's
// connect and fill on a busy machine).
template <class Done>
void ServeUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The client's tree and the root's list hold every unit of the fleet.
bool Filled(CFleetwardenClientApp& app, int units)
{
    CChildFrame* frame = app.GetActiveChildFrame();
    if (frame == nullptr) return false;
    auto* list = dynamic_cast<CUnitListView*>(frame->GetRightViewContainer()->GetCurrentView());
    QTreeWidgetItem* root = frame->GetLeftView()->topLevelItem(0);
    return list != nullptr && list->GetList()->topLevelItemCount() == units && root != nullptr &&
           root->childCount() == units;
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

// A client as the program starts one, on the world's ORB, with a settings
// file of its own.
std::unique_ptr<CFleetwardenClientApp> StartClient(CBenchWorld& w, CScriptedPrompter& prompter,
                                                   std::unique_ptr<CClientRegistry>& registry, const QString& file)
{
    ClientOptions() = CClientOptions();
    registry = std::make_unique<CClientRegistry>(QString::fromStdString(w.world.Root()) + "/" + file);
    auto app = std::make_unique<CFleetwardenClientApp>(prompter, *registry);
    CFleetwardenClientApp::Options options;
    options.orb = w.world.Orb();
    options.poa = w.world.Poa();
    options.automation = true;
    app->InitInstance({"fleetwarden-client"}, options);
    return app;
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
        std::unique_ptr<CClientRegistry> registry;
        auto app = StartClient(w, prompter, registry, "fill-" + QString::number(++run) + ".ini");
        QObject::connect(app->GetMainFrame()->GetProgress(), &QProgressBar::valueChanged,
                         [&](int) { progressMaximum = std::max(progressMaximum, app->GetMainFrame()->GetProgress()->maximum()); });
        auto watch = std::make_unique<CGapWatch>();
        state.ResumeTiming();

        // The connection and the fleet's read run off the GUI thread; a large
        // fleet fills from the event loop after the connect answered.
        bool connected = false;
        bool ended = false;
        app->ConnectToServer("127.0.0.1", static_cast<int>(w.world.WardenPort()), QString::fromStdString(w.world.User()),
                             QString::fromStdString(w.world.Password()), [&](bool answered) {
                                 connected = answered;
                                 ended = true;
                             });
        ServeUntil([&] { return ended && (!connected || Filled(*app, w.units)); });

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
        ServeUntil([&] { return !tree->IsFilling(); });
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

// The pause an operator sees: the client as it runs for real (the connection
// watch on), the GUI thread watched from the connect until the tree and the
// list are filled and for three seconds after. With FW_FILL_SCREENSHOTS set,
// the main window is grabbed every 200 ms meanwhile, as a screenshot tool
// beside the client makes it paint. One fill per repetition: each run's
// longest pause is its gui_longest_pause_ms.
void BM_ClientFillPause(benchmark::State& state)
{
    CBenchWorld& w = World();
    TestApplication();
    CConnectionDocument::SetWatchPeriodMs(10000);
    const bool screenshots = std::getenv("FW_FILL_SCREENSHOTS") != nullptr;
    const char* stallText = std::getenv("FW_FILL_STALL_SERVER");
    const int stallSeconds = stallText != nullptr ? std::atoi(stallText) : 0;
    const char* stallAtText = std::getenv("FW_FILL_STALL_AT");
    const int stallAt = stallAtText != nullptr ? std::atoi(stallAtText) : 10;
    CScriptedPrompter prompter;
    static int run = 0;
    double longestMs = 0;
    int grabs = 0;
    for (auto _ : state) {
        std::unique_ptr<CClientRegistry> registry;
        auto app = StartClient(w, prompter, registry, "pause-" + QString::number(++run) + ".ini");
        QTimer shooter;
        shooter.setInterval(200);
        QObject::connect(&shooter, &QTimer::timeout, [&] {
            if (app->GetMainFrame()->grab().isNull()) return;
            ++grabs;
        });
        if (screenshots) shooter.start();
        // FW_FILL_STALL_SERVER=S: the server stopped for S seconds once
        // FW_FILL_STALL_AT percent of the records are read (default 10), as
        // when a call meets one of its waits; the windows should not wait
        // with it.
        std::thread stall;
        if (stallSeconds > 0) {
            QObject::connect(app->GetMainFrame()->GetProgress(), &QProgressBar::valueChanged, [&](int value) {
                QProgressBar* bar = app->GetMainFrame()->GetProgress();
                if (stall.joinable() || bar->maximum() < 10 || value * 100 < bar->maximum() * stallAt) return;
                const pid_t server = w.world.ServerPid();
                std::fprintf(stderr, "client_fill: server stopped for %d s at record %d of %d steps\n", stallSeconds,
                             value, bar->maximum());
                stall = std::thread([server, stallSeconds] {
                    kill(server, SIGSTOP);
                    std::this_thread::sleep_for(std::chrono::seconds(stallSeconds));
                    kill(server, SIGCONT);
                });
            });
        }
        const auto filled = [&] { return Filled(*app, w.units); };
        bool connected = false;
        const double gap = LongestGapMs(
            [&] {
                connected = app->ConnectToServer("127.0.0.1", static_cast<int>(w.world.WardenPort()),
                                                 QString::fromStdString(w.world.User()),
                                                 QString::fromStdString(w.world.Password()));
            },
            filled, 3000);
        shooter.stop();
        if (stall.joinable()) stall.join();
        app.reset();
        QCoreApplication::processEvents();
        if (!connected || gap < 0) {
            state.SkipWithError("the tree or the list is not filled");
            return;
        }
        longestMs = gap;
        std::fprintf(stderr, "client_fill: run %d: longest GUI pause %.1f ms\n", run, gap);
    }
    state.counters["units"] = static_cast<double>(w.units);
    state.counters["gui_longest_pause_ms"] = longestMs;
    state.counters["screenshots"] = grabs;
}
BENCHMARK(BM_ClientFillPause)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // --serve: only the registered fleet's server, for the real client
    // program to fill from; its port, user and password on one line, up
    // until standard input ends.
    if (argc == 2 && std::string(argv[1]) == "--serve") {
        CBenchWorld& w = World();
        std::printf("%u %s %s\n", static_cast<unsigned>(w.world.WardenPort()), w.world.User().c_str(),
                    w.world.Password().c_str());
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    TestApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
