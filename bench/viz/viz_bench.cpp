// Treemap costs:
//  - the squarified layout of 100,000 weighted items (100 groups of 1,000
//    leaves, values spread over three orders of magnitude): sort, strips and
//    recursion, as the widget runs it after new data or a resize;
//  - a timed reload of "ram_processes" with at least 1,000 processes
//    running (the bench starts sleeping children to get there): /proc
//    listing and reading, sorting, the pivot build and the sums. Its CPU
//    time (user and system) is what counts.
#include "bench_smoke.h"
#include "process_info_linux.h"
#include "psp_context.h"
#include "treemap_layout.h"
#include "treemap_models.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace {

void BM_SquarifiedLayout100k(benchmark::State& state) {
    std::mt19937_64 rng(7);
    std::vector<std::string> users, procs;
    std::vector<double> values;
    for (int i = 0; i < bench_size(100000, 2000); ++i) {
        users.push_back(std::string("user").append(std::to_string(i % 100)));
        procs.push_back(std::string("p").append(std::to_string(i)));
        values.push_back(double(1 + rng() % 1000) * double(1 + rng() % 100));
    }
    VXUI_Treemap t{};
    if (!treemap_model_build_psp(&t, &users, &procs, &values)) {
        state.SkipWithError("pivot build failed");
        return;
    }
    Treemap_Layout layout;
    for (auto _ : state) {
        treemap_layout_tree(t.psp_ctx, 0, 1920, 1080, 0, &layout);
        benchmark::DoNotOptimize(layout.rect_count);
    }
    state.counters["rects"] = double(layout.rect_count);
    treemap_model_release_runtime_data(&t);
}
BENCHMARK(BM_SquarifiedLayout100k)->Unit(benchmark::kMillisecond);

struct Sleepers {
    std::vector<pid_t> pids;
    explicit Sleepers(size_t want_total) {
        const size_t have = process_info_get_all_pids().size();
        for (size_t i = have; i < want_total; ++i) {
            const pid_t p = fork();
            if (p == 0) {
                pause();
                _exit(0);
            }
            if (p < 0) break;
            pids.push_back(p);
        }
    }
    ~Sleepers() {
        for (pid_t p : pids) kill(p, SIGKILL);
        for (pid_t p : pids) waitpid(p, nullptr, 0);
    }
};

void BM_RamProcessesReload(benchmark::State& state) {
    Sleepers sleepers(bench_size<size_t>(1000, 50));
    VXUI_Treemap t{};
    t.model_name = "ram_processes";
    t.refresh_seconds = 2;
    for (auto _ : state) {
        if (!treemap_model_load(&t)) {
            state.SkipWithError("load failed");
            break;
        }
    }
    state.counters["processes"] = double(process_info_get_all_pids().size());
    state.counters["kept"] = double(t.model_users.size());
    treemap_model_release_runtime_data(&t);
}
BENCHMARK(BM_RamProcessesReload)->Unit(benchmark::kMillisecond);

}  // namespace
