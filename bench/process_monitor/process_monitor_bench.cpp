// One refresh of the process monitor (sampling /proc, grouping, tree,
// aggregates, re-opening and re-sorting, marking the grid) against ps
// listing the same processes, with 2,000 sleeping children added so the
// machine has a realistic crowd.
#include "bench_smoke.h"
#include "peer_ratio.h"
#include "process_info_arrow.h"
#include "process_monitor.h"
#include "vxui_grid_record.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Forks a crowd of idle child processes, then times a full monitor rebuild and a complete ps run,
// first as separate benchmarks and then through peer_ratio_measure. The monitor benchmark and the
// ratio share one global state and grid, which prepare() sets up once. The children must exist
// before the first sample and stay until the ratio is printed, so main starts them first and kills
// them last.
extern char** environ;

namespace {

const int k_children = bench_size(2000, 50);

// A failed fork ends the loop early, so the returned list can be shorter than n and holds only
// children that really exist.
std::vector<pid_t> start_sleepers(int n) {
    std::vector<pid_t> pids;
    const pid_t parent = getpid();
    for (int i = 0; i < n; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The death signal covers only a parent that exits after the prctl call. If it exited
            // between fork and prctl, the child has already been reparented, and this check ends
            // it instead of leaving it asleep forever.
            if (getppid() != parent) _exit(0);
            char name[16];
            // The modulo gives at most 40 distinct names, so 2,000 children make groups of 50. The
            // longest, "bench-sleep-39", takes 15 bytes with its terminator and fits the 16 that
            // Linux keeps for a thread name.
            std::snprintf(name, sizeof name, "bench-sleep-%d", i % 40);
            prctl(PR_SET_NAME, name);
            for (;;) pause();
        }
        if (pid < 0) break;
        pids.push_back(pid);
    }
    return pids;
}

void stop_sleepers(const std::vector<pid_t>& pids) {
    // Every child is signalled before the first wait, so they die side by side rather than one per
    // wait.
    for (pid_t pid : pids) kill(pid, SIGKILL);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

// Runs ps with its output on a pipe that is read to the end; the number of
// lines it printed, or -1.
int64_t run_ps() {
    int fds[2];
    // Close-on-exec drops both original descriptors in ps; the copy that dup2 makes at descriptor
    // 1 lacks the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    char* argv[] = {const_cast<char*>("ps"), const_cast<char*>("-eo"), const_cast<char*>("pid,user,rss,pcpu,comm"),
                    nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "ps", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never report end of file
    // after ps exits.
    close(fds[1]);
    int64_t lines = 0;
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; i++) lines += buf[i] == '\n';
    close(fds[0]);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? lines - 1 : -1;  // without the heading
}

Process_Monitor_State g_state;
VXUI_Grid g_grid{};
bool g_ready = false;

bool prepare() {
    if (g_ready) return true;
    std::FILE* saved = stdout;
    stdout = std::fopen("/dev/null", "w");  // start-up progress lines
    g_ready = process_monitor_init(&g_state);
    std::fclose(stdout);
    stdout = saved;
    if (!g_ready) return false;
    g_state.grid_widget = &g_grid;
    // A sort by CPU, as a user would leave it.
    g_state.grid_interface.interaction->on_header_click(2, g_state.grid_interface.userdata);
    g_state.grid_interface.interaction->on_header_click(2, g_state.grid_interface.userdata);
    return true;
}

void BM_Process_Monitor_Refresh(benchmark::State& st) {
    if (!prepare()) {
        st.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : st) {
        process_monitor_rebuild(&g_state, process_realtime_ns());
        benchmark::DoNotOptimize(g_state.data.table.table.row_count);
    }
    st.counters["processes"] = double(g_state.data.table.table.row_count);
}
BENCHMARK(BM_Process_Monitor_Refresh)->Unit(benchmark::kMillisecond)->MinTime(bench_min_time(1.0));

void BM_Ps(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(run_ps());
}
BENCHMARK(BM_Ps)->Unit(benchmark::kMillisecond)->MinTime(bench_min_time(1.0));

void refresh_ratio() {
    if (!prepare()) {
        std::printf("RATIO process monitor refresh: not measured (start-up failed)\n");
        bench_note_failure();
        return;
    }
    int64_t ours_rows = 0, peer_rows = 0;
    Peer_Ratio r = peer_ratio_measure(
        11,
        [&] {
            return peer_ratio_time_ms([&] {
                process_monitor_rebuild(&g_state, process_realtime_ns());
                ours_rows = g_state.data.table.table.row_count;
            });
        },
        [&] {
            double ms = peer_ratio_time_ms([&] { peer_rows = run_ps(); });
            // A failed ps run still takes time, so -1 replaces its duration.
            return peer_rows < 0 ? -1.0 : ms;
        });
    peer_ratio_print("process monitor refresh (sample, pivot, tree, grid)", "ps -eo pid,user,rss,pcpu,comm", r, 1.0,
                     std::to_string(ours_rows) + " rows ours, " + std::to_string(peer_rows) + " rows ps");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<pid_t> sleepers = start_sleepers(k_children);
    std::printf("started %zu sleeping children\n", sleepers.size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    refresh_ratio();
    benchmark::Shutdown();
    // g_ready is false here only when start-up failed, since refresh_ratio calls prepare() even if
    // no benchmark did.
    if (g_ready) process_monitor_shutdown(&g_state);
    stop_sleepers(sleepers);
    return bench_exit_status();
}
