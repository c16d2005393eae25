// Benchmark of the time-series store. Each row times one loop with the
// monotonic clock and keeps a running checksum of the results so the work
// cannot be optimised away; rows with a target print a tick or a cross.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "time_wheel.h"
#include "time_wheel_dev.h"

namespace {

// Only the difference of two calls is used. The seconds are widened to 64 bits before the
// multiplication, so 2 s and 5 ns give 2000000005 without overflowing a narrower type.
int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Hides a value from the optimiser: it must be computed and may have changed.
template <class V>
inline void opaque(V& v) {
    // No instruction is emitted. The "+m" operand makes the compiler assume v is read and
    // rewritten in memory here, and the "memory" clobber stops it carrying other cached values
    // across. Without this, a loop with constant input could be folded or moved out of the timed
    // section.
    asm volatile("" : "+m"(v) : : "memory");
}

// The comparison is strict, so a figure equal to its target gets the cross. The result is only
// printed and does not affect the exit status.
const char* mark(double figure, double target) { return figure < target ? "✓" : "✗"; }

// Entry k keeps its low below open and close and its high above them. For n = 60 the last entry is
// {159, 169, 149, 164}, so 169 is the highest high of the run.
std::vector<OHLC_Entry<float>> bench_entries(int n) {
    std::vector<OHLC_Entry<float>> v(n);
    for (int k = 0; k < n; ++k)
        v[k] = {float(k + 100), float(k + 110), float(k + 90), float(k + 105)};
    return v;
}

void bench_entry_ops() {
    std::printf("--- OHLC Entry ---\n");
    const int n = 1000000;
    double checksum = 0;
    int64_t t0 = now_ns();
    for (int i = 0; i < n; ++i) {
        float v = float(i);
        opaque(v);
        OHLC_Entry<float> e = ohlc_init(v);
        checksum += e.close;
    }
    int64_t t1 = now_ns();
    std::printf("ohlc_init:      %6.1f ns/op (checksum: %.0f)\n", double(t1 - t0) / n, checksum);

    checksum = 0;
    OHLC_Entry<float> e = ohlc_init(100.0f);
    t0 = now_ns();
    for (int i = 0; i < n; ++i) {
        // Each update takes the entry the previous one produced, so the calls form a dependent
        // chain and cannot overlap freely. The inputs repeat every 200 iterations, so after the
        // first pass no new value arrives.
        e = ohlc_update(e, float(i % 200));
        checksum += e.close;
    }
    t1 = now_ns();
    std::printf("ohlc_update:    %6.1f ns/op (checksum: %.0f)\n", double(t1 - t0) / n, checksum);

    checksum = 0;
    OHLC_Entry<float> a{100, 110, 90, 105}, b{105, 115, 95, 115};
    t0 = now_ns();
    for (int i = 0; i < n; ++i) {
        opaque(a);
        OHLC_Entry<float> m = ohlc_merge(a, b);
        checksum += m.close;
    }
    t1 = now_ns();
    std::printf("ohlc_merge:     %6.1f ns/op (checksum: %.0f)\n", double(t1 - t0) / n, checksum);

    OHLC_Entry<float> four[4] = {{100, 110, 90, 105}, {1, 1, 1, 1}, ohlc_sentinel<float>(), {5, 9, 2, 7}};
    int valid = 0;
    t0 = now_ns();
    for (int i = 0; i < n; ++i) {
        // The parameter binds to the whole array, not to a pointer, so all four entries count as
        // possibly changed on each pass.
        opaque(four);
        for (const OHLC_Entry<float>& x : four) valid += ohlc_is_valid(x);
    }
    t1 = now_ns();
    // Each pass checks four entries, hence the division by 4n. Three of the four are meant to be
    // valid, which makes the expected count 3000000.
    std::printf("ohlc_is_valid:  %6.1f ns/op (valid count: %d)\n", double(t1 - t0) / (4.0 * n), valid);
}

void bench_inserts() {
    std::printf("--- Insert Operations ---\n");
    TS_Allocator heap = ts_heap_allocator();
    {
        Time_Wheel<float>* w = time_wheel_create<float>(heap);
        // These inserts run before the clock starts, so the first one, which fixes the wheel's
        // epoch, stays out of the measurement.
        for (int64_t ts = 0; ts < 1000; ++ts) time_wheel_insert(w, ts, float(ts));
        const int n = 1000000;
        double checksum = 0;
        int64_t t0 = now_ns();
        // Time moves on one second per insert, so each call opens a new finest-tier slot. Nothing
        // flushes here, so roll-ups forced by slots about to be discarded are part of the figure.
        for (int64_t ts = 1000; ts < 1000 + n; ++ts) {
            float v = float(ts - 1000);
            time_wheel_insert(w, ts, v);
            checksum += v;
        }
        int64_t t1 = now_ns();
        double ns = double(t1 - t0) / n;
        std::printf("insert (hot):     %6.1f ns/op %s <50ns (checksum: %.0f)\n", ns, mark(ns, 50), checksum);
        time_wheel_destroy(w);
    }
    std::vector<int64_t> ts(1000);
    std::vector<float> vals(1000);
    for (int k = 0; k < 1000; ++k) vals[k] = float(k);
    {
        Time_Wheel<float>* w = time_wheel_create<float>(heap);
        double checksum = 0;
        int64_t total = 0;
        for (int r = 0; r < 1000; ++r) {
            // Refilling the timestamps is kept outside the timed section. Round 3 covers 3000 to
            // 3999, so successive batches continue the series without overlap.
            for (int k = 0; k < 1000; ++k) ts[k] = int64_t(r) * 1000 + k;
            int64_t t0 = now_ns();
            // The explicit <float> is needed: template deduction cannot see through the conversion
            // from vector to span.
            time_wheel_insert_batch<float>(w, ts, vals);
            total += now_ns() - t0;
            checksum += r;
        }
        // One division averages over the 1000 rounds, the other turns nanoseconds into
        // microseconds. As a batch holds 1000 values, 20 µs per batch equals 20 ns per value.
        double us = double(total) / 1000 / 1000;
        std::printf("batch 1K:         %6.1f µs %s <20µs (checksum: %.0f)\n", us, mark(us, 20), checksum);
        time_wheel_destroy(w);
    }
    {
        Time_Wheel<float>* w = time_wheel_create<float>(heap);
        int64_t batch_total = 0;
        for (int r = 0; r < 500; ++r) {
            for (int k = 0; k < 1000; ++k) ts[k] = int64_t(r) * 1000 + k;
            int64_t t0 = now_ns();
            time_wheel_insert_batch<float>(w, ts, vals);
            batch_total += now_ns() - t0;
        }
        time_wheel_destroy(w);
        // The single inserts start from a fresh wheel and replay the same timestamps and values,
        // so both totals cover equal work from the same starting state.
        w = time_wheel_create<float>(heap);
        int64_t single_total = 0;
        for (int r = 0; r < 500; ++r) {
            for (int k = 0; k < 1000; ++k) ts[k] = int64_t(r) * 1000 + k;
            int64_t t0 = now_ns();
            for (int k = 0; k < 1000; ++k) time_wheel_insert(w, ts[k], vals[k]);
            single_total += now_ns() - t0;
        }
        time_wheel_destroy(w);
        double batch_us = double(batch_total) / 500 / 1000;
        double single_us = double(single_total) / 500 / 1000;
        std::printf("batch SIMD:       %6.1f µs (%.1fx vs scalar %.1f µs)\n", batch_us, single_us / batch_us, single_us);
    }
}

void bench_queries() {
    std::printf("--- Query Operations ---\n");
    TS_Allocator heap = ts_heap_allocator();
    Time_Wheel<float>* w = time_wheel_create<float>(heap);
    for (int64_t ts = 0; ts < 3600; ++ts) time_wheel_insert(w, ts, float(ts));
    const int n = 1000000;
    double checksum = 0;
    int64_t t0 = now_ns();
    for (int i = 0; i < n; ++i) {
        Entry_Lookup<float> l = time_wheel_get(w, i % 3600, 0);
        if (l.found) checksum += l.entry.close;
    }
    int64_t t1 = now_ns();
    double ns = double(t1 - t0) / n;
    std::printf("point query:      %6.1f ns/op %s <10ns (checksum: %.0f)\n", ns, mark(ns, 10), checksum);

    const int m = 100000;
    checksum = 0;
    t0 = now_ns();
    for (int i = 0; i < m; ++i) {
        // Starts advance by 7 and wrap at 3500, so the largest is 3493 and its range ends at 3592,
        // still inside the 3600 seconds filled above. Both bounds are inclusive, hence +99 for 100
        // timestamps.
        int64_t start = (7 * int64_t(i)) % 3500;
        Entry_Range<float> r = time_wheel_range(w, start, start + 99, 0, heap);
        if (!r.entries.empty()) checksum += r.entries[0].close;
        // The range's storage goes back to the allocator that was handed to the query. This
        // happens inside the timed loop, so the figure includes allocation and release.
        entry_range_free(&r, heap);
    }
    t1 = now_ns();
    ns = double(t1 - t0) / m;
    std::printf("range query 100:  %6.1f ns/op %s <500ns (checksum: %.0f)\n", ns, mark(ns, 500), checksum);
    time_wheel_destroy(w);
}

void bench_rollups() {
    std::printf("--- Roll-Up Operations ---\n");
    std::vector<OHLC_Entry<float>> v = bench_entries(60);
    std::span<const OHLC_Entry<float>> run(v);
    const int n = 100000;
    double checksum = 0;
    int64_t t0 = now_ns();
    for (int i = 0; i < n; ++i) {
        // Together with the memory clobber, this makes each pass read the run again. The highest
        // high is 169, so the 100000 passes should sum to 16900000 here and in the SIMD row.
        opaque(v[0]);
        checksum += rollup_entries_scalar(run).high;
    }
    int64_t t1 = now_ns();
    double scalar_ns = double(t1 - t0) / n;
    std::printf("rollup scalar:    %6.1f ns/op %s <200ns (checksum: %.0f)\n", scalar_ns, mark(scalar_ns, 200), checksum);

    checksum = 0;
    t0 = now_ns();
    for (int i = 0; i < n; ++i) {
        opaque(v[0]);
        checksum += rollup_entries_simd(run).high;
    }
    t1 = now_ns();
    double simd_ns = double(t1 - t0) / n;
    double extra = 0;
    int64_t t2 = now_ns();
    // The scalar roll-up is timed again right after the SIMD loop, and the speedup uses this
    // second figure. The printed ratio can therefore differ from the quotient of the two rows.
    for (int i = 0; i < 10000; ++i) {
        opaque(v[0]);
        extra += rollup_entries_scalar(run).high;
    }
    int64_t t3 = now_ns();
    opaque(extra);
    double speedup = (double(t3 - t2) / 10000) / simd_ns;
    std::printf("rollup SIMD:      %6.1f ns/op %s <100ns (%.1fx speedup, checksum: %.0f)\n", simd_ns, mark(simd_ns, 100),
                speedup, checksum);
}

void bench_exports() {
    std::printf("--- Export Operations ---\n");
    const int n = 7200;
    std::vector<OHLC_Entry<float>> src(n), dst(n);
    for (int j = 0; j < n; ++j) src[j] = {float(j), float(j + 10), float(j - 5), float(j + 3)};
    double checksum = 0;
    int64_t t0 = now_ns();
    for (int i = 0; i < 1000; ++i) {
        opaque(src[0]);
        std::memcpy(dst.data(), src.data(), n * sizeof(OHLC_Entry<float>));
        // The checksum reads only the first entry. Hiding it with a memory clobber keeps the rest
        // of the copy from being dropped.
        opaque(dst[0]);
        checksum += dst[0].close;
    }
    int64_t t1 = now_ns();
    double us = double(t1 - t0) / 1000 / 1000;
    std::printf("export direct:    %6.1f µs %s <50µs (checksum: %.0f)\n", us, mark(us, 50), checksum);

    checksum = 0;
    OHLC_Entry<float> parent{100, 150, 50, 120};
    t0 = now_ns();
    for (int i = 0; i < 1000; ++i) {
        // The parent is the same on each pass, so hiding it keeps the calls from being merged into
        // one.
        opaque(parent);
        interpolate_entries<float>(dst, parent, 1.0f / n);
        checksum += dst[0].close;
    }
    t1 = now_ns();
    us = double(t1 - t0) / 1000 / 1000;
    std::printf("export interp:    %6.1f µs %s <100µs (checksum: %.0f)\n", us, mark(us, 100), checksum);
}

void bench_validation() {
    std::printf("--- SIMD Validation ---\n");
    const int n = 10000;
    std::vector<float> values(n);
    // The values run from 0 to about 999.9 and are all finite, so the expected valid count equals
    // the 10000 passes.
    for (int k = 0; k < n; ++k) values[k] = float(k) * 0.1f;
    int all_valid = 0;
    int64_t t0 = now_ns();
    for (int i = 0; i < 10000; ++i) {
        opaque(values[0]);
        all_valid += validate_batch_simd(values).all_finite;
    }
    int64_t t1 = now_ns();
    std::printf("validate 10K:     %6.1f µs (valid count: %d)\n", double(t1 - t0) / 10000 / 1000, all_valid);
}

}  // namespace

void time_wheel_bench() {
    std::printf("=== Time Wheel Benchmarks ===\n\n");
    bench_entry_ops();
    std::printf("\n");
    bench_inserts();
    std::printf("\n");
    bench_queries();
    std::printf("\n");
    bench_rollups();
    std::printf("\n");
    bench_exports();
    std::printf("\n");
    bench_validation();
    std::printf("\n=== Time Wheel Benchmarks Complete ===\n");
    std::fflush(stdout);
}
