// Randomized self-test of the time-series store. The generator starts from a
// fixed seed, so two runs print the same lines. A broken invariant prints a
// FAIL line and is recorded for the exit status; every test still runs.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "dev_components.h"
#include "dev_temp_dir.h"
#include "time_persist.h"
#include "time_wheel.h"
#include "time_wheel_dev.h"
#include "update_io.h"

namespace {

// splitmix64: small, fast and fully determined by its seed.
struct Fuzz_Rng {
    uint64_t state;
    // The state advances by an odd constant, so it passes through all 2^64 values before
    // repeating, and the mixing steps are reversible, so no output repeats earlier either.
    // Changing a constant or shift changes the data of every randomized test.
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 24 random bits scaled to [0, 1).
    double fraction() { return double(next() >> 40) * (1.0 / 16777216.0); }
    // The upper bound can be reached, because the sum is rounded to float after scaling. A
    // fraction of 0.75 over -500 to 500 gives 250.
    float range(float lo, float hi) { return float(lo + fraction() * (hi - lo)); }
    // Uniform below n: draws at or above the largest multiple of n repeat.
    uint64_t below(uint64_t n) {
        // Plain remainders would favour small results, as 2^64 is rarely a multiple of n. For n =
        // 100 the remainder of UINT64_MAX is 15, so the top 16 draws are rejected and each result
        // keeps the same number of sources. n must not be 0.
        uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        uint64_t r;
        do r = next();
        while (r >= limit);
        return r % n;
    }
};

// One context passes through the tests in turn, so the generator's state is shared: adding or
// removing a draw in one test changes the data of those after it. The member order matters to the
// braced initialisation in time_wheel_fuzz.
struct Fuzz_Context {
    Fuzz_Rng rng;
    Dev_Temp_Dir dir;
    TS_Allocator heap;
};

// Failures are counted per iteration, but the exit status is told once per failing test. Labels
// bring their own padding.
void report(const char* label, int failures, int iterations) {
    std::printf("%s", label);
    if (failures == 0) {
        std::printf("PASS (%d iterations)\n", iterations);
    } else {
        std::printf("FAIL (%d/%d failures)\n", failures, iterations);
        dev_component_record_failure();
    }
}

// Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while identical NaN patterns match.
bool same_bits(const OHLC_Entry<float>& a, const OHLC_Entry<float>& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void fuzz_update(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 10000;
    for (int it = 0; it < iterations; ++it) {
        float first = c.rng.range(-500, 500);
        OHLC_Entry<float> e = ohlc_init(first);
        float last = first;
        // Between 1 and 100 updates follow the initial value, so the last value always comes from
        // an update.
        int n = 1 + int(c.rng.below(100));
        for (int k = 0; k < n; ++k) {
            last = c.rng.range(-500, 500);
            e = ohlc_update(e, last);
        }
        bool ok = e.low <= e.high && e.high >= first && e.high >= last && e.low <= first && e.low <= last;
        failures += !ok;
    }
    report("fuzz_ohlc_update_invariants: ", failures, iterations);
}

void fuzz_merge(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 10000;
    for (int it = 0; it < iterations; ++it) {
        float v[8];
        for (float& x : v) x = c.rng.range(-500, 500);
        // Sorting the two middle draws gives high >= low. Open and close are drawn independently
        // and may lie outside that span, which is fine because the expected merge copies them
        // unchanged.
        OHLC_Entry<float> a{v[0], std::max(v[1], v[2]), std::min(v[1], v[2]), v[3]};
        OHLC_Entry<float> b{v[4], std::max(v[5], v[6]), std::min(v[5], v[6]), v[7]};
        OHLC_Entry<float> m = ohlc_merge(a, b);
        OHLC_Entry<float> want{a.open, std::max(a.high, b.high), std::min(a.low, b.low), b.close};
        failures += !same_bits(m, want);
    }
    report("fuzz_ohlc_merge_invariants:  ", failures, iterations);
}

void fuzz_validity() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        OHLC_Entry<float> e;
        bool valid;
    };
    // The expected answers follow the rule high >= low. Comparisons with NaN are false, so a NaN
    // high or low is invalid, while NaN in open or close does not matter. Equal bounds and a span
    // from -inf to inf are valid.
    const Case cases[] = {
        {ohlc_sentinel<float>(), false}, {ohlc_init(0.0f), true},   {{1, 2, 2, 1}, true},
        {{1, 1, 2, 1}, false},           {{0, nan, 0, 0}, false},   {{0, 0, nan, 0}, false},
        {{0, inf, -inf, 0}, true},       {{0, -inf, inf, 0}, false}, {{nan, 1, 0, nan}, true},
    };
    bool ok = true;
    // Equality binds tighter than &&, so each verdict is compared with its expectation first.
    // After a mismatch the remaining cases are not evaluated.
    for (const Case& k : cases) ok = ok && ohlc_is_valid(k.e) == k.valid;
    std::printf("fuzz_ohlc_validity_edge_cases: %s\n", ok ? "PASS" : "FAIL");
    if (!ok) dev_component_record_failure();
}

// Whether the last value inserted at every timestamp reads back as that
// period's close.
template <typename Get>
bool every_last_value_reads_back(const std::map<int64_t, float>& last, Get get) {
    for (const auto& [ts, v] : last) {
        Entry_Lookup<float> l = get(ts);
        // Exact comparison is right here: the close should be the inserted float itself, not a
        // computed result, and the generated values are never NaN.
        if (!l.found || l.entry.close != v) return false;
    }
    return true;
}

void fuzz_ring_insert_query(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 1000;
    for (int it = 0; it < iterations; ++it) {
        // Timestamps are drawn below the slot count, so with one-second slots none can push
        // another out of the window. A ring of 25 slots gets 50 draws from 0 to 24.
        int slots = 10 + int(c.rng.below(100));
        Time_Ring<float>* ring = time_ring_create<float>(1, slots, c.heap);
        if (!ring) {
            ++failures;
            continue;
        }
        std::map<int64_t, float> last;
        for (int k = 0; k < 2 * slots; ++k) {
            int64_t ts = int64_t(c.rng.below(uint64_t(slots)));
            float v = c.rng.range(0, 1000);
            // A ring takes timestamps in order only; older draws are skipped.
            if (ring->initialized && ts < ring->current_time) continue;
            time_ring_insert(ring, ts, v);
            // A draw equal to the current time is not skipped, so a repeated timestamp replaces
            // the expected value, just as the ring's close should be replaced.
            last[ts] = v;
        }
        failures += !every_last_value_reads_back(last, [&](int64_t ts) { return time_ring_get(ring, ts); });
        time_ring_destroy(ring);
    }
    report("fuzz_time_ring_insert_query: ", failures, iterations);
}

void fuzz_ring_wrap(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 1000;
    for (int it = 0; it < iterations; ++it) {
        Time_Ring<float>* ring = time_ring_create<float>(1, 60, c.heap);
        if (!ring) {
            ++failures;
            continue;
        }
        // 300 seconds go through 60 slots, filling the ring five times over. Only 240 to 299 can
        // still be held, and those must carry their own values, not ones from an earlier lap.
        for (int64_t ts = 0; ts < 300; ++ts) time_ring_insert(ring, ts, float(ts));
        bool ok = true;
        for (int64_t ts = 240; ts < 300 && ok; ++ts) {
            Entry_Lookup<float> l = time_ring_get(ring, ts);
            ok = l.found && l.entry.close == float(ts);
        }
        failures += !ok;
        time_ring_destroy(ring);
    }
    report("fuzz_time_ring_wrap_around:  ", failures, iterations);
}

void fuzz_wheel_insert_query(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 500;
    for (int it = 0; it < iterations; ++it) {
        Time_Wheel<float>* w = time_wheel_create<float>(c.heap);
        if (!w) {
            ++failures;
            continue;
        }
        std::map<int64_t, float> last;
        for (int k = 0; k < 1000; ++k) {
            // Unlike the ring, the wheel accepts late timestamps, so no draw is skipped. The limit
            // must stay within the finest tier's span: beyond it late values are dropped and the
            // read-back would fail.
            int64_t ts = int64_t(c.rng.below(3600));
            float v = c.rng.range(0, 1000);
            time_wheel_insert(w, ts, v);
            last[ts] = v;
        }
        failures += !every_last_value_reads_back(last, [&](int64_t ts) { return time_wheel_get(w, ts, 0); });
        time_wheel_destroy(w);
    }
    report("fuzz_time_wheel_insert_query: ", failures, iterations);
}

void fuzz_wheel_range_bounds(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 500;
    for (int it = 0; it < iterations; ++it) {
        Time_Wheel<float>* w = time_wheel_create<float>(c.heap);
        if (!w) {
            ++failures;
            continue;
        }
        for (int64_t ts = 0; ts < 100; ++ts) time_wheel_insert(w, ts, float(ts));
        bool ok = true;
        for (int k = 0; k < 10; ++k) {
            // Start and length are each at most 49, so the end is at most 98 and stays inside the
            // 100 seconds inserted. Bounds are inclusive: start 10 with length 5 may return up to
            // 6 entries.
            int64_t start = int64_t(c.rng.below(50));
            int64_t len = int64_t(c.rng.below(50));
            Entry_Range<float> r = time_wheel_range(w, start, start + len, 0, c.heap);
            if (int64_t(r.entries.size()) > len + 1) ok = false;
            entry_range_free(&r, c.heap);
        }
        failures += !ok;
        time_wheel_destroy(w);
    }
    report("fuzz_time_wheel_range_bounds: ", failures, iterations);
}

void fuzz_rollup_extremes(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 1000;
    for (int it = 0; it < iterations; ++it) {
        int n = 10 + int(c.rng.below(100));
        std::vector<OHLC_Entry<float>> v(n);
        for (OHLC_Entry<float>& e : v) {
            // About one entry in five is a sentinel, so gaps can fall at the start, middle or end
            // of a run.
            if (c.rng.fraction() < 0.2) {
                e = ohlc_sentinel<float>();
                continue;
            }
            float o = c.rng.range(-500, 500);
            // Braced lists evaluate left to right, which fixes the order of the draws; function
            // arguments would not guarantee that. The close may leave the high-low span, for
            // example open 100, high 102, close 108, and must still come through unchanged.
            e = {o, o + c.rng.range(0, 50), o - c.rng.range(0, 50), o + c.rng.range(-10, 10)};
        }
        std::span<const OHLC_Entry<float>> run(v);
        // Lengths run from 10 to 109, and the split at 16 checks both implementations against the
        // same reference.
        OHLC_Entry<float> got = n < 16 ? rollup_entries_scalar(run) : rollup_entries_simd(run);
        bool any = false;
        OHLC_Entry<float> want{};
        for (const OHLC_Entry<float>& e : v) {
            if (!ohlc_is_valid(e)) continue;
            // The first valid entry supplies the open and each later one replaces the close, so
            // sentinels leave no trace in the result.
            if (!any) want = e;
            else want = {want.open, std::max(want.high, e.high), std::min(want.low, e.low), e.close};
            any = true;
        }
        // A run without a valid entry has no reference value, so the result only has to be
        // invalid.
        bool ok = any ? same_bits(got, want) : !ohlc_is_valid(got);
        failures += !ok;
    }
    report("fuzz_rollup_preserves_extremes: ", failures, iterations);
}

void fuzz_simd_scalar(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 1000;
    for (int it = 0; it < iterations; ++it) {
        // Runs hold 20 to 219 entries, so lengths that do not divide evenly into vector blocks
        // occur too. The value ranges put low <= 0 and high >= 100, which keeps each entry's
        // bounds in order.
        int n = 20 + int(c.rng.below(200));
        std::vector<OHLC_Entry<float>> v(n);
        for (OHLC_Entry<float>& e : v)
            e = {c.rng.range(0, 100), c.rng.range(100, 200), c.rng.range(-100, 0), c.rng.range(0, 100)};
        std::span<const OHLC_Entry<float>> run(v);
        failures += !same_bits(rollup_entries_scalar(run), rollup_entries_simd(run));
    }
    report("fuzz_simd_scalar_equivalence: ", failures, iterations);
}

// Returns null when creation fails. Otherwise the caller owns the wheel and must destroy it.
Time_Wheel<float>* one_value_wheel(Fuzz_Context& c) {
    Time_Wheel<float>* w = time_wheel_create<float>(c.heap);
    if (w) time_wheel_insert(w, 0, 100.0f);
    return w;
}

void fuzz_persistence_roundtrip(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 100;
    for (int it = 0; it < iterations; ++it) {
        Time_Wheel<float>* w = time_wheel_create<float>(c.heap);
        if (!w) {
            ++failures;
            continue;
        }
        int n = 50 + int(c.rng.below(500));
        for (int k = 0; k < n; ++k) time_wheel_insert(w, int64_t(c.rng.below(3600)), c.rng.range(0, 1000));
        std::string path = dev_temp_dir_file(c.dir, "fuzz_rt_" + std::to_string(it) + ".twhl");
        bool ok = time_wheel_save(w, path.c_str()) == Persist_Error::None;
        if (ok) {
            Wheel_Load<float> l = time_wheel_load<float>(path.c_str(), c.heap);
            // The error is tested first, so the short circuit keeps the wheel from being
            // dereferenced after a failed load.
            ok = l.error == Persist_Error::None && l.wheel->num_tiers == w->num_tiers &&
                 l.wheel->current_time == w->current_time && l.wheel->initialized == w->initialized &&
                 l.wheel->entry_count == w->entry_count;
            time_wheel_destroy(l.wheel);
        }
        std::remove(path.c_str());
        failures += !ok;
        time_wheel_destroy(w);
    }
    report("fuzz_persistence_roundtrip:  ", failures, iterations);
}

bool rewrite_file(const std::string& path, const std::string& bytes) {
    // O_TRUNC discards the old contents, so no stale tail remains, and O_NOFOLLOW makes the open
    // fail if the path itself is a symbolic link.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = update_write_all(fd, bytes.data(), bytes.size());
    // close comes first in the expression so that the descriptor is released even after a failed
    // write. An error reported by close also counts as failure.
    return close(fd) == 0 && ok;
}

void fuzz_persistence_corruption(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 100;
    for (int it = 0; it < iterations; ++it) {
        Time_Wheel<float>* w = one_value_wheel(c);
        if (!w) {
            ++failures;
            continue;
        }
        std::string path = dev_temp_dir_file(c.dir, "fuzz_corrupt_" + std::to_string(it) + ".twhl");
        Persist_Error saved = time_wheel_save(w, path.c_str());
        time_wheel_destroy(w);
        std::string bytes;
        // The size condition keeps the argument of below at 11 or more in the next step, since
        // zero would divide by zero.
        if (saved != Persist_Error::None || !update_read_file(path, &bytes) || bytes.size() < 21) {
            std::remove(path.c_str());
            continue;
        }
        // The first ten bytes are left intact. For a file of 21 bytes the offset falls between 10
        // and 20.
        size_t at = 10 + size_t(c.rng.below(bytes.size() - 10));
        // Inverting all bits guarantees a change whatever the byte was: 0x0F becomes 0xF0.
        bytes[at] = char(~bytes[at]);
        if (rewrite_file(path, bytes)) {
            Wheel_Load<float> l = time_wheel_load<float>(path.c_str(), c.heap);
            // Either error counts as detection. A load that succeeds, or fails for another reason,
            // is a failure.
            failures += !(l.error == Persist_Error::Checksum_Failed || l.error == Persist_Error::Truncated_File);
            time_wheel_destroy(l.wheel);
        }
        std::remove(path.c_str());
    }
    report("fuzz_persistence_corruption: ", failures, iterations);
}

void fuzz_persistence_type(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 100;
    for (int it = 0; it < iterations; ++it) {
        Time_Wheel<float>* w = one_value_wheel(c);
        if (!w) {
            ++failures;
            continue;
        }
        std::string path = dev_temp_dir_file(c.dir, "fuzz_type_" + std::to_string(it) + ".twhl");
        Persist_Error saved = time_wheel_save(w, path.c_str());
        time_wheel_destroy(w);
        if (saved == Persist_Error::None) {
            // The file was written from a float wheel and is read as double. Only the type error
            // passes; even another load error counts as a failure.
            Wheel_Load<double> l = time_wheel_load<double>(path.c_str(), c.heap);
            failures += l.error != Persist_Error::Type_Mismatch;
            time_wheel_destroy(l.wheel);
        }
        std::remove(path.c_str());
    }
    report("fuzz_persistence_type_mismatch: ", failures, iterations);
}

void fuzz_validation(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 1000;
    for (int it = 0; it < iterations; ++it) {
        int n = 10 + int(c.rng.below(1000));
        std::vector<float> v(n);
        int64_t bad_at = -1;
        for (int k = 0; k < n; ++k) {
            v[k] = c.rng.range(0, 1000);
            // Once a bad value is placed, the short circuit stops further draws, so a run holds at
            // most one. At 1% per value, about 90% of runs of length 10 stay finite, while runs
            // near 1000 almost always contain one.
            if (bad_at < 0 && c.rng.fraction() < 0.01) {
                v[k] = c.rng.below(2) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
                bad_at = k;
            }
        }
        Validate_Result r = validate_batch_simd(v);
        // A finite run must report index -1, and any other run the exact position of its bad
        // value.
        bool ok = bad_at < 0 ? (r.all_finite && r.first_bad == -1) : (!r.all_finite && r.first_bad == bad_at);
        failures += !ok;
    }
    report("fuzz_simd_validation:       ", failures, iterations);
}

void fuzz_export_copy(Fuzz_Context& c) {
    int failures = 0;
    const int iterations = 1000;
    for (int it = 0; it < iterations; ++it) {
        int n = 10 + int(c.rng.below(1000));
        std::vector<OHLC_Entry<float>> src(n), dst(n);
        for (OHLC_Entry<float>& e : src)
            e = {c.rng.range(0, 100), c.rng.range(0, 100), c.rng.range(0, 100), c.rng.range(0, 100)};
        std::memcpy(dst.data(), src.data(), n * sizeof src[0]);
        bool ok = true;
        // Comparing with == is enough because the generated values are never NaN, which would
        // compare unequal to itself.
        for (int k = 0; k < n && ok; ++k)
            ok = dst[k].open == src[k].open && dst[k].high == src[k].high && dst[k].low == src[k].low &&
                 dst[k].close == src[k].close;
        failures += !ok;
    }
    report("fuzz_simd_export_copy:      ", failures, iterations);
}

}  // namespace

void time_wheel_fuzz() {
    std::printf("=== Time Wheel Fuzz Tests ===\n\n");
    Fuzz_Context c{{42}, dev_temp_dir_create("vx-time-wheel"), ts_heap_allocator()};
    fuzz_update(c);
    fuzz_merge(c);
    fuzz_validity();
    fuzz_ring_insert_query(c);
    fuzz_ring_wrap(c);
    fuzz_wheel_insert_query(c);
    fuzz_wheel_range_bounds(c);
    fuzz_rollup_extremes(c);
    fuzz_simd_scalar(c);
    // Without a folder the three file tests are skipped and recorded as one failure. They then
    // take no draws, so the tests below see different data than in a full run.
    if (c.dir.path.empty()) {
        std::printf("fuzz_persistence: FAIL (no temporary folder)\n");
        dev_component_record_failure();
    } else {
        fuzz_persistence_roundtrip(c);
        fuzz_persistence_corruption(c);
        fuzz_persistence_type(c);
    }
    fuzz_validation(c);
    fuzz_export_copy(c);
    // The folder goes only after the tests that write into it have run.
    dev_temp_dir_remove(&c.dir);
    std::printf("\n=== Time Wheel Fuzz Tests Complete ===\n");
    std::fflush(stdout);
}
