// A guided tour of the time-series store that prints every step. Its files
// go to a private temporary folder that is removed at the end.
#include <cstdio>
#include <cstring>
#include <vector>

#include "dev_temp_dir.h"
#include "time_persist.h"
#include "time_wheel.h"
#include "time_wheel_dev.h"

namespace {

// Both results are string literals, so callers can hand them straight to printf and never free
// them.
const char* yes_no(bool b) { return b ? "true" : "false"; }

void print_entry(const char* label, OHLC_Entry<float> e) {
    std::printf("   %s -> O=%.1f H=%.1f L=%.1f C=%.1f\n", label, e.open, e.high, e.low, e.close);
}

// Works on plain entry values alone, so unlike the later phases it has no allocation to check and
// nothing to release.
void phase_entries() {
    std::printf("--- Phase 1: OHLC Entry Basics ---\n\n");
    std::printf("1. Initialize an OHLC entry:\n");
    OHLC_Entry<float> e = ohlc_init(100.0f);
    std::printf("   ohlc_init(100.0) -> O=%.1f H=%.1f L=%.1f C=%.1f\n\n", e.open, e.high, e.low, e.close);

    std::printf("2. Update with new values:\n");
    // ohlc_update returns the new entry instead of changing its argument, so the result has to be
    // assigned back. Starting from 100, the value 105 raises the high, 95 lowers the low and 102
    // is left as the close, while the open stays 100: O=100 H=105 L=95 C=102.
    for (float v : {105.0f, 95.0f, 102.0f}) {
        e = ohlc_update(e, v);
        std::printf("   ohlc_update(%.1f) -> O=%.1f H=%.1f L=%.1f C=%.1f\n", v, e.open, e.high, e.low, e.close);
    }
    std::printf("\n3. Check validity:\n");
    std::printf("   ohlc_is_valid(entry) -> %s\n", yes_no(ohlc_is_valid(e)));
    // The sentinel is the marker that the roll-up code writes into slots whose period has no data,
    // so validity is how a reader tells an empty slot from a real one.
    std::printf("   ohlc_is_valid(sentinel) -> %s\n\n", yes_no(ohlc_is_valid(ohlc_sentinel<float>())));

    std::printf("4. Merge two entries:\n");
    OHLC_Entry<float> a{100, 110, 90, 105}, b{105, 115, 95, 110};
    print_entry("A", a);
    print_entry("B", b);
    // Argument order matters, because the earlier entry supplies the open and the later one the
    // close. Here the result is O=100 H=115 L=90 C=110; swapping a and b would give O=105 and
    // C=105 with the same extremes.
    print_entry("ohlc_merge(A, B)", ohlc_merge(a, b));
    std::printf("   (open from A, close from B, high=max, low=min)\n\n");

    std::printf("5. Entry sizes:\n");
    std::printf("   size_of(OHLC_Entry(f32)) = %d bytes\n", int(sizeof(OHLC_Entry<float>)));
    std::printf("   size_of(OHLC_Entry(f64)) = %d bytes\n", int(sizeof(OHLC_Entry<double>)));
    std::printf("   (4 entries per cache line for f32, 2 for f64)\n\n");
}

// The ring and the range result are separate allocations from the same heap allocator. The range
// is released as soon as its size is printed, the ring at the end of the phase.
void phase_ring() {
    std::printf("--- Phase 2: Time Ring (Single Resolution) ---\n\n");
    TS_Allocator heap = ts_heap_allocator();
    std::printf("1. Create a ring of 60 one-second slots:\n");
    Time_Ring<float>* ring = time_ring_create<float>(1, 60, heap);
    if (!ring) {
        std::printf("   Error: allocation failed\n\n");
        return;
    }
    std::printf("   time_ring_create(f32, 1, 60) -> granularity=%lld, capacity=%d\n\n",
                static_cast<long long>(ring->granularity), ring->capacity);

    std::printf("2. Insert values in time order:\n");
    for (int i = 0; i < 3; ++i) {
        // Timestamps 1000, 1001 and 1002 receive 100, 101 and 102, so the lookup of 1001 further
        // down should show 101.
        time_ring_insert(ring, 1000 + i, 100.0f + i);
        std::printf("   time_ring_insert(%d, %.1f)\n", 1000 + i, 100.0f + i);
    }
    std::printf("\n3. Look up one timestamp:\n");
    Entry_Lookup<float> l = time_ring_get(ring, 1001);
    if (l.found) std::printf("   time_ring_get(1001) -> O=%.1f C=%.1f\n", l.entry.open, l.entry.close);
    std::printf("\n4. Read a range:\n");
    Entry_Range<float> r = time_ring_range(ring, 1000, 1002, heap);
    std::printf("   time_ring_range(1000, 1002) -> %d entries\n\n", int(r.entries.size()));
    // The entries were allocated through the allocator passed to time_ring_range, so the same one
    // must be given here. The count has to be printed before this call.
    entry_range_free(&r, heap);

    std::printf("5. Latest entry:\n");
    l = time_ring_latest(ring);
    if (l.found) std::printf("   time_ring_latest() -> C=%.1f\n", l.entry.close);
    std::printf("\n6. Insert a batch:\n");
    // The two arrays run in parallel: vals[i] belongs to ts[i], giving 110 at 1010 up to 114 at
    // 1014. Seconds 1003 to 1009 receive no value, so the batch also moves the ring across a gap.
    int64_t ts[5];
    float vals[5];
    for (int i = 0; i < 5; ++i) {
        ts[i] = 1010 + i;
        vals[i] = 110.0f + i;
    }
    time_ring_insert_batch<float>(ring, ts, vals);
    std::printf("   time_ring_insert_batch(5 values at 1010-1014) -> current_time=%lld\n\n",
                static_cast<long long>(ring->current_time));
    time_ring_destroy(ring);
}

void phase_wheel() {
    std::printf("--- Phase 3: Time Wheel (Multi-Resolution) ---\n\n");
    TS_Allocator heap = ts_heap_allocator();
    std::printf("1. Create the default wheel:\n");
    Time_Wheel<float>* w = time_wheel_create<float>(heap);
    Time_Wheel<float>* minimal = time_wheel_create_minimal<float>(heap);
    // Both wheels are checked together, so one of them may exist when the other failed. Destroying
    // both releases whichever was made, and relies on time_wheel_destroy accepting null.
    if (!w || !minimal) {
        std::printf("   Error: allocation failed\n\n");
        time_wheel_destroy(w);
        time_wheel_destroy(minimal);
        return;
    }
    std::printf("   time_wheel_create(f32) -> %d tiers\n\n", w->num_tiers);
    std::printf("2. Its finest tiers:\n");
    // The bound on num_tiers keeps the loop inside the configured tiers should the wheel have
    // fewer than four. The granularity is a 64-bit value and is narrowed to int to match %d.
    for (int t = 0; t < w->num_tiers && t < 4; ++t)
        std::printf("   Tier %d: %d entries @ %d sec/slot\n", t, w->tier_capacities[t], int(w->tier_granularities[t]));
    std::printf("   ...\n\n");
    std::printf("3. Create the minimal wheel:\n");
    std::printf("   time_wheel_create_minimal(f32) -> %d tiers\n\n", minimal->num_tiers);

    std::printf("4. Insert 100 values and read one back:\n");
    // Each value is ten times its timestamp, so the entry read back at 50 should close at 500.
    for (int64_t ts = 0; ts < 100; ++ts) time_wheel_insert(w, ts, float(ts * 10));
    Entry_Lookup<float> l = time_wheel_get(w, 50, 0);
    if (l.found) std::printf("   time_wheel_get(50, tier=0) -> C=%.1f\n", l.entry.close);
    std::printf("\n5. Find the finest tier holding a timestamp:\n");
    std::printf("   find_best_tier(50) -> tier %d\n\n", find_best_tier(w, 50));
    time_wheel_destroy(w);
    time_wheel_destroy(minimal);
}

// Follows one ten-second period from incomplete, to due, to rolled up. The pending flag is printed
// after each step, so the order of inserts and flush is what the phase demonstrates.
void phase_rollups() {
    std::printf("--- Phase 4: Roll-Up Engine ---\n\n");
    TS_Allocator heap = ts_heap_allocator();
    std::printf("1. A wheel of two tiers:\n");
    // Each pair is granularity in seconds, then number of slots. Tier 0 therefore spans 60 seconds
    // and tier 1 spans 600, and one slot of tier 1 summarises ten slots of tier 0.
    const Tier_Config config[] = {{1, 60}, {10, 60}};
    Time_Wheel<float>* w = time_wheel_create_with_config<float>(config, heap);
    if (!w) {
        std::printf("   Error: allocation failed\n\n");
        return;
    }
    std::printf("   Tier 0: 60 entries @ 1 sec/slot, Tier 1: 60 entries @ 10 sec/slot\n\n");
    std::printf("2. Insert values 100-109 at timestamps 0-9:\n");
    // These ten values fill exactly the period 0-9 of tier 1. It does not count as complete yet,
    // because the current time 9 rounded down to a multiple of 10 is still 0.
    for (int64_t ts = 0; ts < 10; ++ts) time_wheel_insert(w, ts, 100.0f + float(ts));
    std::printf("   pending roll-up of tier 0: %s\n\n", yes_no(w->pending_rollups & 1));
    std::printf("3. Insert 110 at timestamp 10:\n");
    // Timestamp 10 opens the next period of tier 1, which makes 0-9 complete. The value 110
    // belongs to 10-19 and must not show up in the roll-up of 0-9.
    time_wheel_insert(w, 10, 110.0f);
    std::printf("   pending roll-up of tier 0: %s\n\n", yes_no(w->pending_rollups & 1));
    std::printf("4. Flush the roll-ups:\n");
    // With the current time at 10, the flush rolls periods ending at or before 10. It gathers the
    // ten children at 0-9, writes the tier 1 slot and moves that tier's rolled-up end to 10, which
    // leaves nothing due and clears the flag.
    time_wheel_flush_rollups(w);
    std::printf("   pending roll-up of tier 0: %s\n", yes_no(w->pending_rollups & 1));
    // The last argument picks the tier. Timestamp 0 falls in the slot for 0-9, so the expected
    // entry is O=100 H=109 L=100 C=109.
    Entry_Lookup<float> l = time_wheel_get(w, 0, 1);
    if (l.found) print_entry("tier 1 at timestamp 0", l.entry);
    std::printf("\n5. Aggregate a range of tier 0:\n");
    OHLC_Entry<float> a = aggregate_range(w, 0, 0, 5);
    std::printf("   aggregate_range(tier=0, 0-5) -> O=%.1f C=%.1f\n\n", a.open, a.close);
    time_wheel_destroy(w);
}

// Timestamps 1 and 3 are left empty on purpose, so that the three export modes have gaps to treat
// differently.
void phase_export() {
    std::printf("--- Phase 5: Range Query & Export ---\n\n");
    TS_Allocator heap = ts_heap_allocator();
    std::printf("1. A wheel with values at timestamps 0, 2 and 4:\n");
    Time_Wheel<float>* w = time_wheel_create<float>(heap);
    if (!w) {
        std::printf("   Error: allocation failed\n\n");
        return;
    }
    time_wheel_insert(w, 0, 100.0f);
    time_wheel_insert(w, 2, 120.0f);
    time_wheel_insert(w, 4, 140.0f);
    std::printf("   time_wheel_insert(0, 100.0), (2, 120.0), (4, 140.0)\n\n");
    std::printf("2. Range query:\n");
    Entry_Range<float> r = time_wheel_range(w, 0, 4, 0, heap);
    std::printf("   time_wheel_range(0, 4, tier=0) -> %d entries\n\n", int(r.entries.size()));
    entry_range_free(&r, heap);

    // One buffer serves all three exports, so after each call it holds the result of that mode
    // only.
    OHLC_Entry<float> out[5];
    std::printf("3. Export without filling gaps:\n");
    std::printf("   time_wheel_export(5, None) -> %d valid\n\n", int(time_wheel_export<float>(w, out, Interpolation_Mode::None)));
    std::printf("4. Export filling gaps forward:\n");
    std::printf("   time_wheel_export(5, Previous) -> %d valid\n\n",
                int(time_wheel_export<float>(w, out, Interpolation_Mode::Previous)));
    std::printf("5. Export filling gaps linearly:\n");
    std::printf("   time_wheel_export(5, Linear) -> %d valid\n",
                int(time_wheel_export<float>(w, out, Interpolation_Mode::Linear)));
    // Prints what the Linear call left in the buffer, as it ran last. Halfway between 100 at
    // timestamp 0 and 120 at timestamp 2 a straight line gives 110, and likewise 130 between 120
    // and 140. Entries that are not valid are passed over.
    for (int i = 0; i < 5; ++i)
        if (ohlc_is_valid(out[i])) std::printf("   [%d] close=%.1f\n", i, out[i].close);
    std::printf("\n");
    time_wheel_destroy(w);
}

// Expects a folder that exists; time_wheel_usage checks for an empty path before calling. A failed
// save is printed but does not end the phase, so the loads after it then report errors of their
// own.
void phase_persistence(const Dev_Temp_Dir& dir) {
    std::printf("--- Phase 6: Persistence ---\n\n");
    TS_Allocator heap = ts_heap_allocator();
    std::printf("1. A wheel with 50 values:\n");
    Time_Wheel<float>* w = time_wheel_create<float>(heap);
    if (!w) {
        std::printf("   Error: allocation failed\n\n");
        return;
    }
    for (int64_t ts = 0; ts < 50; ++ts) time_wheel_insert(w, ts, float(ts * 10));
    std::printf("   values 0, 10, ..., 490 at timestamps 0-49\n\n");

    std::string path = dev_temp_dir_file(dir, "tw_usage_example.twhl");
    std::printf("2. Save it:\n");
    Persist_Error err = time_wheel_save(w, path.c_str());
    if (err == Persist_Error::None) std::printf("   Saved to %s\n", path.c_str());
    else std::printf("   Error: %s\n", persist_error_name(err));
    // The original goes before the load, so what is printed next can come only from the file.
    time_wheel_destroy(w);

    std::printf("\n3. Load it back:\n");
    Wheel_Load<float> loaded = time_wheel_load<float>(path.c_str(), heap);
    // The wheel is dereferenced only when the error is None. For 50 values at timestamps 0-49 the
    // current time should read 49.
    if (loaded.error == Persist_Error::None)
        std::printf("   Loaded successfully: %d tiers, current_time=%d\n", loaded.wheel->num_tiers,
                    int(loaded.wheel->current_time));
    else std::printf("   Error: %s\n", persist_error_name(loaded.error));
    time_wheel_destroy(loaded.wheel);

    std::printf("\n4. Load errors:\n");
    // The folder in this path is assumed not to exist, so the call shows the error for a file that
    // cannot be opened.
    Wheel_Load<float> missing = time_wheel_load<float>("/nonexistent/path.twhl", heap);
    std::printf("   time_wheel_load(\"/nonexistent/path.twhl\") -> %s\n", persist_error_name(missing.error));
    time_wheel_destroy(missing.wheel);
    // Reads the file that was saved from a float wheel as a double wheel, to show how a mismatch
    // of value type is reported.
    Wheel_Load<double> as_f64 = time_wheel_load<double>(path.c_str(), heap);
    std::printf("   time_wheel_load(f64, saved f32 file) -> %s\n", persist_error_name(as_f64.error));
    time_wheel_destroy(as_f64.wheel);
    // Has to follow the double load, which still needs the file. The result is ignored, since
    // after a failed save there may be nothing to delete.
    std::remove(path.c_str());

    std::printf("\n5. Save and load a ring:\n");
    std::string ring_path = dev_temp_dir_file(dir, "ring_usage_example.trng");
    Time_Ring<float>* ring = time_ring_create<float>(1, 60, heap);
    if (ring) {
        for (int64_t ts = 0; ts < 30; ++ts) time_ring_insert(ring, ts, float(ts));
        err = time_ring_save(ring, ring_path.c_str());
        if (err == Persist_Error::None) std::printf("   Saved ring to %s\n", ring_path.c_str());
        else std::printf("   Error: %s\n", persist_error_name(err));
        // As with the wheel, the saved ring is released before its file is read back. The loaded
        // one is a separate object with its own destroy call.
        time_ring_destroy(ring);
        Ring_Load<float> rl = time_ring_load<float>(ring_path.c_str(), heap);
        if (rl.error == Persist_Error::None)
            std::printf("   Loaded ring: capacity=%d, current_time=%d\n", rl.ring->capacity, int(rl.ring->current_time));
        else std::printf("   Error: %s\n", persist_error_name(rl.error));
        time_ring_destroy(rl.ring);
        std::remove(ring_path.c_str());
    }
    std::printf("\n");
}

void phase_simd() {
    std::printf("--- Phase 7: SIMD Optimization ---\n\n");
    std::printf("1. Roll up 60 entries:\n");
    std::vector<OHLC_Entry<float>> v(60);
    // Entry k is shifted up by k, so the roll-up is easy to check: open 100 from the first entry,
    // high 59 + 110 = 169, low 90 from the first, and close 59 + 105 = 164 from the last.
    for (int k = 0; k < 60; ++k) v[k] = {float(k + 100), float(k + 110), float(k + 90), float(k + 105)};
    print_entry("rollup_entries(60)", rollup_entries<float>(v));
    std::printf("   (Uses SIMD for 16+ entries, scalar for smaller)\n\n");

    std::printf("2. Validate a batch of values:\n");
    float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Validate_Result vr = validate_batch_simd(values);
    std::printf("   validate_batch_simd([1..8]) -> valid=%s, first bad index=%lld\n\n", yes_no(vr.all_finite),
                static_cast<long long>(vr.first_bad));

    std::printf("3. Copy a block of entries:\n");
    // Both vectors are built with 100 elements, not merely reserved, because memcpy writes into
    // existing elements and does not change the size. The byte count is elements times element
    // size, and the last close should be 99.
    std::vector<OHLC_Entry<float>> src(100), dst(100);
    for (int k = 0; k < 100; ++k) src[k] = ohlc_init(float(k));
    std::memcpy(dst.data(), src.data(), src.size() * sizeof src[0]);
    std::printf("   copied %d entries, last close=%.1f\n\n", int(dst.size()), dst.back().close);

    std::printf("4. Interpolate one entry into ten:\n");
    OHLC_Entry<float> out[10];
    interpolate_entries<float>(out, {100, 150, 50, 120}, 0.1f);
    std::printf("   interpolate_entries(O=100 C=120, 10) -> first close=%.1f, last close=%.1f\n\n", out[0].close,
                out[9].close);

    std::printf("5. Insert a batch into a wheel:\n");
    Time_Wheel<float>* w = time_wheel_create<float>(ts_heap_allocator());
    if (w) {
        std::vector<int64_t> ts(100);
        std::vector<float> vals(100);
        // Even timestamps only, so every other second has no value. The last one is 2 * 99 = 198,
        // which becomes the current time printed below.
        for (int i = 0; i < 100; ++i) {
            ts[i] = 2 * i;
            vals[i] = float(i);
        }
        time_wheel_insert_batch<float>(w, ts, vals);
        std::printf("   time_wheel_insert_batch(100 values at 0, 2, ..., 198) -> current_time=%lld\n",
                    static_cast<long long>(w->current_time));
        time_wheel_destroy(w);
    }
    std::printf("\n");
}

}  // namespace

// Runs the phases in a fixed order, though each builds its own data and none uses the results of
// another. Only the persistence phase needs the temporary folder.
void time_wheel_usage() {
    std::printf("=== Time Wheel Usage Examples ===\n\n");
    Dev_Temp_Dir dir = dev_temp_dir_create("vx-time-wheel");
    phase_entries();
    phase_ring();
    phase_wheel();
    phase_rollups();
    phase_export();
    // Without a folder the phase is skipped, but its heading is printed here so the numbering of
    // the tour stays unbroken.
    if (dir.path.empty()) std::printf("--- Phase 6: Persistence ---\n\n   Error: no temporary folder\n\n");
    else phase_persistence(dir);
    phase_simd();
    // Comes after the last use of the folder, and runs even when its creation failed.
    dev_temp_dir_remove(&dir);
    std::printf("=== Time Wheel Usage Complete ===\n");
    // Pushes out buffered text before returning, since stdout is usually held back in blocks when
    // it goes to a pipe or file.
    std::fflush(stdout);
}
