// Benchmarks of the process sampling: one process read 500 times in a row,
// and the whole process table refreshed 500 times in a row. Each ends the
// process with status 1 when the sampling stops succeeding before that.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dev_benches.h"
#include "process_info_arrow.h"
#include "process_info_linux.h"

namespace {

// The two PASS lines spell out 500 themselves, so they must change along with this value.
constexpr int k_rounds = 500;

// Seconds since the previous reading; never 0, so CPU percentages stay finite.
double seconds_since(int64_t* previous_ns) {
    // The reading is stored back through the pointer, so each call measures from the one before.
    // Two readings on the same tick give 0 and are reported as 0.001.
    int64_t now = process_realtime_ns();
    double seconds = process_elapsed_seconds(*previous_ns, now);
    *previous_ns = now;
    return seconds > 0 ? seconds : 0.001;
}

// The first listed process that can be read, or -1.
int32_t process_info_bench_find_pid(Process_String_Arena* arena, Process_Cpu_Map* previous,
                                    std::vector<char>* buffer) {
    for (int32_t pid : process_info_get_all_pids()) {
        Process_Sample sample;
        // The sample only shows whether the process can be read and is then dropped, so a fixed
        // interval of 0.1 seconds will do.
        bool ok = process_info_get(pid, arena, previous, buffer, 0.1, &sample);
        process_string_arena_reset(arena);
        if (ok) return pid;
    }
    // Also the result for an empty list.
    return -1;
}

}  // namespace

void process_info_bench() {
    std::printf("=== process_info benchmark ===\n");
    std::vector<char> buffer(4096);
    Process_Cpu_Map previous;
    Process_String_Arena arena;
    // The search runs before the clock is read, so its cost is not part of the total. It shares
    // the arena, map and buffer with the timed loop.
    int32_t target = process_info_bench_find_pid(&arena, &previous, &buffer);
    if (target < 0) {
        std::printf("[FAIL] could not find a readable pid for process_info benchmark\n");
        std::fflush(stdout);
        std::exit(1);
    }
    int64_t start = process_realtime_ns();
    // start stays fixed for the total, while last moves forward every round.
    int64_t last = start;
    int successes = 0;
    for (int i = 0; i < k_rounds; i++) {
        Process_Sample sample;
        // The first failure ends the loop, so successes counts consecutive reads. A target that
        // exits midway therefore fails the benchmark.
        if (!process_info_get(target, &arena, &previous, &buffer, seconds_since(&last), &sample)) break;
        successes++;
        // The sample is not used after this point, so the arena can be reused for the next round.
        process_string_arena_reset(&arena);
    }
    double ms = process_elapsed_seconds(start, process_realtime_ns()) * 1000.0;
    std::printf("target_pid=%d success=%d/%d total=%.2f ms\n", target, successes, k_rounds, ms);
    if (successes < k_rounds) {
        std::printf("[FAIL] process_info did not reach %d consecutive successful reads\n", k_rounds);
        std::fflush(stdout);
        std::exit(1);
    }
    std::printf("[PASS] process_info reached 500 consecutive reads\n");
    process_info_cleanup();
}

void process_info_arrow_bench() {
    std::printf("=== process_info_arrow benchmark ===\n");
    Process_Info_Arrow table;
    if (!process_info_arrow_init(&table)) {
        std::printf("[FAIL] process_info_arrow_init failed\n");
        std::fflush(stdout);
        std::exit(1);
    }
    std::vector<char> buffer(4096);
    int64_t start = process_realtime_ns();
    int64_t last = start;
    int successes = 0;
    for (int i = 0; i < k_rounds; i++) {
        process_info_arrow_refresh(&table, seconds_since(&last), &buffer);
        // No status is taken from the refresh; an empty table is what counts as failure.
        if (table.table.row_count == 0) break;
        successes++;
    }
    double ms = process_elapsed_seconds(start, process_realtime_ns()) * 1000.0;
    std::printf("success=%d/%d total=%.2f ms\n", successes, k_rounds, ms);
    if (successes < k_rounds) {
        std::printf("[FAIL] process_info_arrow did not reach %d consecutive refreshes\n", k_rounds);
        std::fflush(stdout);
        std::exit(1);
    }
    std::printf("[PASS] process_info_arrow reached 500 consecutive refreshes\n");
    // The table is destroyed before the shared cleanup. The failure paths above exit the process
    // without either step.
    process_info_arrow_destroy(&table);
    process_info_cleanup();
}
