// Read time of a 64 MB hierarchy file and of a filter file of the same size
// through the group store, against plain 64 KiB read() calls of the same
// file (the reference: no store, no parsing).
#include <cstdlib>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "server/db/FilterRecords.h"
#include "server/db/GroupStore.h"
#include "tests/fixtures/db/TempRoot.h"

namespace {

// 64 MB; FW_GROUPFILES_MB sets another size (the smoke run reads 1 MB).
const size_t kBytes = [] {
    const char* mb = std::getenv("FW_GROUPFILES_MB");
    return static_cast<size_t>(mb && *mb ? std::atoi(mb) : 64) << 20;
}();

struct CFiles {
    fw::test::CTempRoot root;
    CGroupStore store;
    std::string hierarchy, filter;

    CFiles() {
        std::vector<std::string> names;
        store.GetHierarchies(names);  // creates the folders
        store.GetFilters(names);
        std::vector<int32_t> ids(kBytes / 4);
        for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int32_t>(i);
        store.AddHierarchy("Big", ids);
        // One AND root and conditions below it, up to the same size.
        std::vector<CFilterRecord> records(1);
        std::vector<uint8_t> packed;
        PackFilterRecords(records, packed);
        const size_t rootSize = packed.size();
        CFilterRecord condition;
        condition.eKind = CFilterRecord::kVirtualGroup;
        condition.lDepth = 1;
        condition.lGroupId = 5;
        condition.lInstanceId = 9;
        records.push_back(condition);
        PackFilterRecords(records, packed);
        const size_t conditionSize = packed.size() - rootSize;
        records.resize(1 + (kBytes - rootSize) / conditionSize, condition);
        PackFilterRecords(records, packed);
        store.AddFilter("Big", packed);
        hierarchy = fw::paths::HierarchiesDir() + "/Big.hie";
        filter = fw::paths::FiltersDir() + "/Big.fil";
    }
};

CFiles& Files() {
    static CFiles files;
    return files;
}

void BM_HierarchyRead(benchmark::State& state) {
    CFiles& files = Files();
    for (auto _ : state) {
        std::vector<int32_t> ids;
        if (files.store.GetHierarchyGroups("Big", ids).IsFailure()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_HierarchyRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterRead(benchmark::State& state) {
    CFiles& files = Files();
    for (auto _ : state) {
        std::vector<uint8_t> content;
        if (files.store.GetFilterConditions("Big", content).IsFailure()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(content.data());
    }
}
BENCHMARK(BM_FilterRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the hierarchy file's bytes by plain 64 KiB reads.
void BM_PlainRead(benchmark::State& state) {
    CFiles& files = Files();
    std::vector<char> block(64 * 1024);
    for (auto _ : state) {
        int fd = ::open(files.hierarchy.c_str(), O_RDONLY);
        size_t total = 0;
        for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;) total += static_cast<size_t>(n);
        ::close(fd);
        if (total != kBytes) state.SkipWithError("short read");
    }
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
