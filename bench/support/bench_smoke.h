// Smoke runs: the test suite runs every benchmark once with VX_BENCH_SMOKE
// set, so that a benchmark that no longer builds its data, crashes or stops
// fails the suite. In a smoke run the workloads shrink to their smallest
// size, timed loops run once and peers are not started; no figure from such
// a run means anything.
#pragma once

#include <cstdint>
#include <cstdlib>

inline bool bench_smoke() {
    static const bool on = [] {
        const char* v = std::getenv("VX_BENCH_SMOKE");
        return v && *v && *v != '0';
    }();
    return on;
}

// `full` in a real run, `smoke` in a smoke run.
template <typename T>
inline T bench_size(T full, T smoke) {
    return bench_smoke() ? smoke : full;
}

// For a benchmark's ->MinTime(): a real run's minimum, or next to nothing.
inline double bench_min_time(double seconds) { return bench_smoke() ? 1e-3 : seconds; }

// For a benchmark's ->Iterations(): a real run's count, or one.
inline int64_t bench_iterations(int64_t n) { return bench_smoke() ? 1 : n; }

// A figure that could not be measured (our side failed, or the peer in a
// real run) is a failure of the benchmark: counted here, and main returns
// bench_exit_status() so that scripts/bench and the smoke test see it.
inline int& bench_failure_count() {
    static int count = 0;
    return count;
}
inline void bench_note_failure() { ++bench_failure_count(); }
inline int bench_exit_status() { return bench_failure_count() ? 1 : 0; }
