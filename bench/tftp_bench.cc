// Pushes of a 10 KB and a 512 KB file to tftpd-hpa on loopback: the server's
// TFTP client (as the tftp_put process) against the tftp-hpa client sending
// the same file to the same server, same run. Then 50 transfers at once to
// 50 servers (FW_BENCH_TFTP_SERVERS), each with its own file: every file must
// arrive whole and at its own server.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/tftp/TftpPeer.h"

namespace {

std::string Pattern(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

struct CWorld {
    fwtest::TempDir files;
    std::vector<std::unique_ptr<fwtest::TftpPeer>> peers;
    std::string hpaClient = fwtest::FindInPath("tftp");

    static CWorld& Get() {
        static CWorld world;
        return world;
    }
    fwtest::TftpPeer& Peer(size_t i) {
        while (peers.size() <= i) {
            peers.push_back(std::make_unique<fwtest::TftpPeer>());
            if (!peers.back()->Start()) throw std::runtime_error("tftpd-hpa did not start");
        }
        return *peers[i];
    }
    std::string File(size_t size, uint32_t seed) {
        const std::string path = files.Path() + "/f" + std::to_string(size) + "_" + std::to_string(seed);
        std::ifstream probe(path);
        if (!probe.good()) std::ofstream(path, std::ios::binary) << Pattern(size, seed);
        return path;
    }
};

// False, with the benchmark stopped by an error, when the program failed.
bool Run(benchmark::State& state, const std::vector<std::string>& argv) {
    fwtest::ToolResult r = fwtest::RunTool(argv, 60000);
    if (r.status == 0) return true;
    state.SkipWithError(("exit status " + std::to_string(r.status) + ": " + argv[0]).c_str());
    return false;
}

void BM_HpaClientPut(benchmark::State& state) {
    CWorld& world = CWorld::Get();
    fwtest::TftpPeer& peer = world.Peer(0);
    const std::string file = world.File(static_cast<size_t>(state.range(0)), 1);
    for (auto _ : state)
        if (!Run(state, {world.hpaClient, "-m", "binary", peer.Address(), std::to_string(peer.Port()), "-c", "put",
                         file, "hpa.cfg"}))
            break;
}

void BM_OurClientPut(benchmark::State& state) {
    CWorld& world = CWorld::Get();
    fwtest::TftpPeer& peer = world.Peer(0);
    const std::string file = world.File(static_cast<size_t>(state.range(0)), 1);
    for (auto _ : state)
        if (!Run(state, {FW_TFTP_PUT, file, peer.Address(), std::to_string(peer.Port()), "ours.cfg"}))
            break;
}

// Servers taking transfers at once: FW_BENCH_TFTP_SERVERS, 50 by default.
size_t Servers() {
    static const size_t servers = [] {
        const char* text = std::getenv("FW_BENCH_TFTP_SERVERS");
        const int count = text != nullptr ? std::atoi(text) : 0;
        return count > 0 ? static_cast<size_t>(count) : size_t{50};
    }();
    return servers;
}

constexpr size_t kConcurrentSize = 10240;

// Every server holds the file made for it, byte for byte; false, with the
// benchmark stopped by an error, when one does not.
bool CheckDelivered(benchmark::State& state, const std::string& remote) {
    CWorld& world = CWorld::Get();
    for (size_t i = 0; i < Servers(); ++i) {
        std::string got;
        if (!world.Peer(i).WaitForFile(remote, kConcurrentSize, got, 5000) ||
            got != Pattern(kConcurrentSize, static_cast<uint32_t>(100 + i))) {
            state.SkipWithError(("server " + std::to_string(i) + " did not get its own file").c_str());
            return false;
        }
        std::remove(world.Peer(i).FilePath(remote).c_str());
    }
    return true;
}

void BM_Ours50Servers(benchmark::State& state) {
    CWorld& world = CWorld::Get();
    std::vector<std::string> argv{FW_TFTP_PUT};
    for (size_t i = 0; i < Servers(); ++i) {
        fwtest::TftpPeer& peer = world.Peer(i);
        argv.insert(argv.end(), {world.File(kConcurrentSize, static_cast<uint32_t>(100 + i)), peer.Address(),
                                 std::to_string(peer.Port()), "ours50.cfg"});
    }
    // An error stops the loop at once: the timer may not be paused after it.
    for (auto _ : state) {
        if (!Run(state, argv)) break;
        state.PauseTiming();
        if (!CheckDelivered(state, "ours50.cfg")) break;
        state.ResumeTiming();
    }
}

void BM_Hpa50Servers(benchmark::State& state) {
    CWorld& world = CWorld::Get();
    std::vector<std::vector<std::string>> commands;
    for (size_t i = 0; i < Servers(); ++i) {
        fwtest::TftpPeer& peer = world.Peer(i);
        commands.push_back({world.hpaClient, "-m", "binary", peer.Address(), std::to_string(peer.Port()), "-c", "put",
                            world.File(kConcurrentSize, static_cast<uint32_t>(100 + i)), "hpa50.cfg"});
    }
    for (auto _ : state) {
        std::vector<pid_t> pids;
        for (const auto& command : commands) pids.push_back(fwtest::Spawn(command));
        bool failed = false;
        for (pid_t pid : pids) failed = fwtest::WaitForExit(pid) != 0 || failed;
        if (failed) {
            state.SkipWithError("a tftp-hpa client failed");
            break;
        }
        state.PauseTiming();
        if (!CheckDelivered(state, "hpa50.cfg")) break;
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_HpaClientPut)->Arg(10240)->Arg(524288)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OurClientPut)->Arg(10240)->Arg(524288)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hpa50Servers)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_Ours50Servers)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

BENCHMARK_MAIN();
