// Time_Wheel creation, inserts and queries. Roll-ups live in
// time_wheel_rollup.cpp.
#include <algorithm>
#include <cmath>

#include "fatal.h"
#include "time_wheel_internal.h"

namespace {

// Pairs of seconds per slot and slot count, finest first. Each granularity is a multiple of the
// one before, as creation demands. The first tier covers 3600 seconds, the second 60 * 1440 = one
// day, the third 300 * 2016 = seven days.
const Tier_Config k_default_config[] = {
    {1, 3600},      {60, 1440},       {300, 2016},       {900, 2880},       {3600, 2190},
    {86400, 1092},  {604800, 1560},   {2419200, 1300},   {31449600, 1000},
};

// Covers half an hour in seconds, 12 hours in minutes and seven days in hours, with 2688 slots in
// total.
const Tier_Config k_minimal_config[] = {{1, 1800}, {60, 720}, {3600, 168}};

// Runs once, on the first insert. With the minimal tiers a first timestamp of 125 gives the bases
// 125, 120 and 0. rolled_until starts at the same values, so no period before the first one counts
// as waiting for a roll-up.
template <class T>
void init_at(Time_Wheel<T>* w, int64_t ts) {
    // Periods of every tier start at multiples of its granularity, so a
    // roll-up's period and a query's slot agree whatever the first timestamp.
    for (int t = 0; t < w->num_tiers; ++t) {
        int64_t base = ts_align_down(ts, w->tier_granularities[t]);
        w->tier_base_times[t] = base;
        w->rolled_until[t] = base;
    }
    w->epoch = w->tier_base_times[0];
    w->current_time = ts;
    w->current_slot = wheel_slot(w, 0, ts);
    w->initialized = true;
}

// ts lies in a later finest-tier period than current_time: the slots of the
// periods in between still hold data from a lap ago and are reset. Data
// that reset would discard before it was rolled up is rolled up first.
template <class T>
void advance_finest(Time_Wheel<T>* w, int64_t ts, int32_t slot) {
    const int64_t g = w->tier_granularities[0];
    const int32_t cap = w->tier_capacities[0];
    // Reads current_time as the old position, so callers must raise it only after this function
    // returns.
    int64_t now_period = ts_floor_div(ts_wrap_sub(w->current_time, w->epoch), g);
    int64_t new_period = ts_floor_div(ts_wrap_sub(ts, w->epoch), g);
    // Within the same period the slot already holds current data, which a reset would wipe.
    if (new_period == now_period) return;
    uint64_t skipped = static_cast<uint64_t>(new_period) - static_cast<uint64_t>(now_period);
    if (w->num_tiers >= 2) {
        // Timestamps below kept_from leave the finest tier's window.
        int64_t kept_from = ts_sat_sub(ts_align_down(ts, g), ts_sat_mul(cap - 1, g));
        // Tier 1 has not yet rolled up a period that starts before kept_from. With one-second
        // slots and capacity 3600, ts = 4000 gives kept_from = 401, so a rolled_until[1] of 360
        // calls for a flush.
        bool unrolled = w->rolled_until[1] < kept_from && w->rolled_until[1] <= w->current_time;
        // A dirty range is empty while its minimum exceeds its maximum. This catches late values
        // whose period was rolled up before they arrived.
        bool late_pending = w->dirty_min[1] <= w->dirty_max[1] && w->dirty_min[1] < kept_from;
        if (unrolled || late_pending) {
            // Roll up through the period holding the last timestamp that
            // leaves the window, not further: later periods may still be
            // filled by the values that follow.
            const int64_t g1 = w->tier_granularities[1];
            // Continuing the example with 60-second periods: 400 aligns down to 360, so the
            // horizon is 420. It is capped at ts below.
            int64_t horizon = ts_sat_add(ts_align_down(ts_sat_sub(kept_from, 1), g1), g1);
            wheel_flush_through(w, horizon < ts ? horizon : ts);
        }
    }
    // The resets follow the flush, since they erase the entries that the roll-up has yet to take
    // in. One lap is the most that can need clearing.
    int32_t n = skipped >= static_cast<uint64_t>(cap) ? cap : static_cast<int32_t>(skipped);
    int32_t s = slot;
    for (int32_t i = 0; i < n; ++i) {
        wheel_entry(w, 0, s) = ohlc_sentinel<T>();
        // Goes backwards from the slot of ts and wraps from slot 0 to the last one.
        s = s == 0 ? cap - 1 : s - 1;
    }
}

// A multiple of tier 1's granularity lies in (before, after].
template <class T>
bool crosses_rollup_period(const Time_Wheel<T>* w, int64_t before, int64_t after) {
    if (w->num_tiers < 2 || after <= before) return false;
    int64_t g1 = w->tier_granularities[1];
    uint64_t step = static_cast<uint64_t>(after) - static_cast<uint64_t>(before);
    // The remainder is the distance from after back to the last multiple, which must be smaller
    // than the step. With g1 = 60, going from 118 to 121 gives 1 < 3, a crossing; from 120 to 121
    // gives 1 < 1, none, as 120 was already counted.
    if (step < static_cast<uint64_t>(g1)) return static_cast<uint64_t>(ts_floor_mod(after, g1)) < step;
    // A step of at least g1 contains a multiple wherever it starts.
    return true;
}

// Finest-tier slot of ts through the reciprocal of the granularity, checked
// against the integer rule so rounding can never pick a neighbour (one
// second per slot needs no division at all).
template <class T>
int32_t finest_slot_fp(const Time_Wheel<T>* w, int64_t ts) {
    const int64_t g = w->tier_granularities[0];
    if (g == 1) return wheel_slot(w, 0, ts);
    int64_t off = ts_wrap_sub(ts, w->epoch);
    // Offsets up to 2^52 convert to double exactly. Larger ones could be rounded, so they take the
    // integer route.
    if (off > (int64_t(1) << 52) || off < -(int64_t(1) << 52)) return wheel_slot(w, 0, ts);
    int64_t q = static_cast<int64_t>(std::floor(static_cast<double>(off) * w->tier0_inv_granularity));
    // The product with the reciprocal can land just beside a whole number. With g = 49 and off =
    // 49 it comes out slightly below 1, floor gives 0, and since 1 * 49 <= 49 the quotient is
    // raised to 1.
    if (q * g > off) --q;
    else if ((q + 1) * g <= off) ++q;
    // A negative q, from a time before the epoch, turns into a huge unsigned number and fails this
    // test. It then takes the floor remainder below, where -1 with 1800 slots gives 1799.
    if (static_cast<uint64_t>(q) < (uint64_t(1) << 32))
        return static_cast<int32_t>(
            ts_mod_u32(static_cast<uint32_t>(q), w->tier_mod_magic[0], static_cast<uint32_t>(w->tier_capacities[0])));
    return static_cast<int32_t>(ts_floor_mod(q, w->tier_capacities[0]));
}

}  // namespace

// Both spans refer to static arrays, so they stay valid for the whole run.
std::span<const Tier_Config> time_wheel_default_config() { return k_default_config; }
std::span<const Tier_Config> time_wheel_minimal_config() { return k_minimal_config; }

// A tier that breaks the rules stops the program, while an empty config, too many slots or a
// failed allocation returns nullptr. Callers with untested input have to check the tiers first, as
// time_wheel_load does.
template <class T>
Time_Wheel<T>* time_wheel_create_with_config(std::span<const Tier_Config> config, TS_Allocator allocator) {
    // Tiers beyond MAX_TIERS are left out without an error.
    int n = config.size() < MAX_TIERS ? static_cast<int>(config.size()) : MAX_TIERS;
    if (n == 0) return nullptr;
    int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        if (config[i].granularity < 1 || config[i].entries < 1)
            vx_fatal("ASSERTION FAILED: ", "Tier granularity and slot count must be at least 1");
        if (i > 0) {
            if (config[i].granularity % config[i - 1].granularity != 0)
                vx_fatal("ASSERTION FAILED: ", "Tier granularity must be exact multiple of previous tier");
            // After the remainder test this catches equal granularities: 60 % 60 is 0, yet a tier
            // must be coarser than the one below it.
            if (config[i].granularity <= config[i - 1].granularity)
                vx_fatal("ASSERTION FAILED: ", "Tier granularity must increase monotonically");
        }
        total += config[i].entries;
    }
    // Offsets into the shared array are 32-bit, so the sum is taken in 64 bits and bounded here.
    if (total > INT32_MAX) return nullptr;
    auto* w = static_cast<Time_Wheel<T>*>(ts_alloc(allocator, sizeof(Time_Wheel<T>), 8));
    if (!w) return nullptr;
    *w = Time_Wheel<T>{};
    w->num_tiers = n;
    w->allocator = allocator;
    int32_t offset = 0;
    for (int i = 0; i < n; ++i) {
        // Each tier starts where the previous one ends; the minimal tiers begin at 0, 1800 and
        // 2520.
        w->tier_offsets[i] = offset;
        w->tier_capacities[i] = config[i].entries;
        w->tier_granularities[i] = config[i].granularity;
        w->tier_inv_granularities[i] = 1.0 / static_cast<double>(config[i].granularity);
        // Precomputed so that finest_slot_fp can reduce a 32-bit period number modulo the slot
        // count through ts_mod_u32.
        w->tier_mod_magic[i] = ts_mod_magic(static_cast<uint32_t>(config[i].entries));
        offset += config[i].entries;
    }
    w->entries = ts_alloc_array<OHLC_Entry<T>>(allocator, total, k_ohlc_align);
    if (!w->entries) {
        ts_free(allocator, w);
        return nullptr;
    }
    w->entry_count = total;
    for (int64_t i = 0; i < total; ++i) w->entries[i] = ohlc_sentinel<T>();
    w->tier0_inv_granularity = w->tier_inv_granularities[0];
    for (int i = 0; i < MAX_TIERS; ++i) {
        // A minimum above the maximum means an empty range, so advance_finest sees no late values
        // pending.
        w->dirty_min[i] = k_ts_max;
        w->dirty_max[i] = k_ts_min;
    }
    return w;
}

template <class T>
Time_Wheel<T>* time_wheel_create(TS_Allocator allocator) {
    return time_wheel_create_with_config<T>(k_default_config, allocator);
}

template <class T>
Time_Wheel<T>* time_wheel_create_minimal(TS_Allocator allocator) {
    return time_wheel_create_with_config<T>(k_minimal_config, allocator);
}

template <class T>
void time_wheel_destroy(Time_Wheel<T>* w) {
    if (!w) return;
    // Copied out because the allocator is stored in the wheel that is about to be freed.
    TS_Allocator a = w->allocator;
    ts_free(a, w->entries);
    ts_free(a, w);
}

// Updates the finest tier directly and leaves notes for the coarser ones: a pending bit when a
// tier 1 period has ended, and dirty marks for a late value. Only advance_finest may trigger a
// roll-up from here, when data would otherwise be lost.
template <class T>
void time_wheel_insert(Time_Wheel<T>* w, int64_t ts, T value) {
    if (!w->initialized) init_at(w, ts);
    // Taken after init_at, so on the first insert before equals ts and the value counts as neither
    // an advance nor late.
    const int64_t before = w->current_time;
    // A value too old for the finest window is dropped silently; its slot belongs to a newer
    // period.
    if (ts <= wheel_window_floor(w, 0)) return;
    int32_t slot = wheel_slot(w, 0, ts);
    // Must precede the update, because the slot may still hold an entry from the previous lap.
    if (ts > before) advance_finest(w, ts, slot);
    OHLC_Entry<T>& e = wheel_entry(w, 0, slot);
    e = ohlc_update(e, value);
    if (crosses_rollup_period(w, before, ts)) w->pending_rollups |= 1;
    // A late value may fall in a period that the coarser tiers have already summed up, so those
    // periods are marked for another pass.
    if (ts < before) mark_dirty_tiers(w, ts);
    if (ts > w->current_time) w->current_time = ts;
    w->current_slot = slot;
}

// Spans of different length insert nothing, unlike the ring's batch, which stops at the shorter
// one. Unsorted timestamps are accepted.
template <class T>
void time_wheel_insert_batch(Time_Wheel<T>* w, std::span<const int64_t> timestamps, std::span<const T> values) {
    const size_t n = timestamps.size();
    if (n == 0 || n != values.size()) return;
    // Starts from the first pair, not the smallest timestamp, as inserting the pairs one by one
    // would.
    if (!w->initialized) init_at(w, timestamps[0]);
    const int64_t before = w->current_time;
    int64_t m = timestamps[0];
    for (size_t i = 1; i < n; ++i) m = std::max(m, timestamps[i]);
    // A value that is inside the window now but would leave it once the
    // batch's newest timestamp is in takes the order of its pairs: whether
    // it is kept depends on what comes before it. Such batches go pair by
    // pair; all others give the same entries in one pass.
    const int64_t span = ts_sat_mul(w->tier_capacities[0], w->tier_granularities[0]);
    const int64_t old_floor = wheel_window_floor(w, 0);
    // With a 3600-second window, before = 5000 and m = 6000 give a new floor of 2400. A value at
    // 2000 is kept if it comes ahead of 6000 and dropped if it comes after.
    const int64_t new_floor = ts_sat_sub(std::max(before, m), span);
    for (size_t i = 0; i < n; ++i) {
        if (timestamps[i] > old_floor && timestamps[i] <= new_floor) {
            // No value has been stored yet at this point, so starting over with single inserts
            // counts nothing twice.
            for (size_t k = 0; k < n; ++k) time_wheel_insert(w, timestamps[k], values[k]);
            return;
        }
    }
    // Open the batch's newest period first; every value then lands in a
    // slot that already belongs to its own period.
    if (m > before) {
        // Called while current_time still has its old value, from which the skipped periods are
        // counted.
        advance_finest(w, m, wheel_slot(w, 0, m));
        w->current_time = m;
    }
    const int64_t floor_ts = wheel_window_floor(w, 0);
    // Values in periods the tiers above have already rolled up re-aggregate.
    const int64_t rolled = w->num_tiers >= 2 ? w->rolled_until[1] : k_ts_min;
    // The test against rolled is needed besides the one against before: advance_finest may just
    // have rolled up periods later than before, whose values from this batch are stored only now.
    auto put = [&](size_t i, int32_t slot) {
        int64_t ts = timestamps[i];
        OHLC_Entry<T>& e = wheel_entry(w, 0, slot);
        e = ohlc_update(e, values[i]);
        if (ts < before || ts < rolled) mark_dirty_tiers(w, ts);
    };
    size_t i = 0;
    // Works out four slots first and then stores the values in order. Values that share a slot
    // still add up correctly, since put reads the entry afresh each time.
    for (; i + 4 <= n; i += 4) {
        int32_t s[4];
        for (int k = 0; k < 4; ++k) s[k] = finest_slot_fp(w, timestamps[i + k]);
        for (int k = 0; k < 4; ++k)
            if (timestamps[i + k] > floor_ts) put(i + k, s[k]);
    }
    // The up to three values left over take the plain slot calculation, which gives the same
    // slots.
    for (; i < n; ++i)
        if (timestamps[i] > floor_ts) put(i, wheel_slot(w, 0, timestamps[i]));
    // One test over the whole step from before to m replaces the test after each single insert.
    if (crosses_rollup_period(w, before, m)) w->pending_rollups |= 1;
    w->current_slot = wheel_slot(w, 0, m);
}

template <class T>
Entry_Lookup<T> time_wheel_get(const Time_Wheel<T>* w, int64_t ts, int tier) {
    const Entry_Lookup<T> none{{T(0), T(0), T(0), T(0)}, false};
    if (tier < 0 || tier >= w->num_tiers) return none;
    // Before the first insert there is no window to compare with; a new wheel holds only
    // sentinels, so the validity test below gives not found.
    if (w->initialized && (ts > w->current_time || ts <= wheel_window_floor(w, tier))) return none;
    OHLC_Entry<T> e = w->entries[w->tier_offsets[tier] + wheel_slot(w, tier, ts)];
    if (!ohlc_is_valid(e)) return none;
    return {e, true};
}

// Tiers run from fine to coarse, so the first hit has the finest resolution still holding ts. The
// result is -1 when no tier has it.
template <class T>
int find_best_tier(const Time_Wheel<T>* w, int64_t ts) {
    for (int t = 0; t < w->num_tiers; ++t)
        if (time_wheel_get(w, ts, t).found) return t;
    return -1;
}

template <class T>
Entry_Range<T> time_wheel_range(const Time_Wheel<T>* w, int64_t start, int64_t end, int tier, TS_Allocator allocator) {
    if (tier < 0 || tier >= w->num_tiers) return {{}, false};
    int64_t diff;
    if (__builtin_sub_overflow(end, start, &diff)) return {{}, false};
    int64_t q = diff / w->tier_granularities[tier];
    // Negative when the end lies one granularity or more before the start. Such a range, or one of
    // INT32_MAX steps or more, comes back empty.
    if (q < 0 || q >= INT32_MAX) return {{}, false};
    const int32_t cap = w->tier_capacities[tier];
    int64_t count = std::min<int64_t>(q + 1, cap);
    int32_t s = wheel_slot(w, tier, start);
    int32_t e = wheel_slot(w, tier, end);
    OHLC_Entry<T>* base = w->entries + w->tier_offsets[tier];
    // A run without a wrap is returned as a view into the wheel, so later inserts change what the
    // caller sees.
    if (e >= s && e - s + 1 == count) return {{base + s, static_cast<size_t>(count)}, false};
    OHLC_Entry<T>* out = ts_alloc_array<OHLC_Entry<T>>(allocator, count, k_ohlc_align);
    if (!out) return {{}, false};
    // A wrapped run is copied in two parts: from s to the tier's last slot, then on from the
    // tier's slot 0.
    int64_t first = std::min<int64_t>(count, cap - s);
    std::copy_n(base + s, first, out);
    std::copy_n(base, count - first, out + first);
    return {{out, static_cast<size_t>(count)}, true};
}

template <class T>
OHLC_Entry<T> aggregate_range(const Time_Wheel<T>* w, int tier, int64_t start, int64_t end) {
    if (tier < 0 || tier >= w->num_tiers) return ohlc_sentinel<T>();
    TS_Allocator heap = ts_heap_allocator();
    Entry_Range<T> r = time_wheel_range(w, start, end, tier, heap);
    OHLC_Entry<T> a = rollup_entries(std::span<const OHLC_Entry<T>>(r.entries));
    // Frees only a copy. When the range is a view, its pointer lies inside the wheel's own array
    // and must not reach ts_free.
    entry_range_free(&r, heap);
    return a;
}

// Fills out[i] with the finest entry for timestamp i, counting from 0, and returns how many
// entries are valid, interpolated ones included.
template <class T>
int64_t time_wheel_export(const Time_Wheel<T>* w, std::span<OHLC_Entry<T>> out, Interpolation_Mode mode) {
    if (w->num_tiers == 0 || out.empty()) return 0;
    const int64_t len = static_cast<int64_t>(out.size());
    const int32_t cap = w->tier_capacities[0];
    auto count_valid = [&] {
        int64_t c = 0;
        for (const OHLC_Entry<T>& e : out) c += ohlc_is_valid(e);
        return c;
    };
    // One copy suffices when slots are single seconds, out reaches no further than current_time
    // and the wheel has not yet run past second 0. The slots must also not wrap, which the inner
    // test checks; otherwise the loop below does the work.
    if (w->tier_granularities[0] == 1 && mode == Interpolation_Mode::None && w->initialized &&
        w->current_time >= len - 1 && w->current_time < cap) {
        int32_t s = wheel_slot(w, 0, 0);
        if (s + len <= cap) {
            std::copy_n(w->entries + w->tier_offsets[0] + s, len, out.data());
            return count_valid();
        }
    }
    for (int64_t i = 0; i < len; ++i) {
        Entry_Lookup<T> l = time_wheel_get(w, i, 0);
        out[i] = l.found ? l.entry : ohlc_sentinel<T>();
    }
    // Repeats the whole last valid entry through a gap. Positions before the first valid entry
    // stay sentinels.
    if (mode == Interpolation_Mode::Previous) {
        int64_t last = -1;
        for (int64_t i = 0; i < len; ++i) {
            if (ohlc_is_valid(out[i])) last = i;
            else if (last >= 0) out[i] = out[last];
        }
    } else if (mode == Interpolation_Mode::Linear) {
        int64_t a = -1;
        for (int64_t b = 0; b < len; ++b) {
            if (!ohlc_is_valid(out[b])) continue;
            // Fills the gap between two neighbouring valid entries a and b, from the close of a to
            // the open of b. Gaps at either end of out have only one neighbour and stay empty.
            if (a >= 0 && b - a > 1) {
                const T A = out[a].close;
                const T D = out[b].open - A;
                const T span = static_cast<T>(b - a);
                for (int64_t j = a + 1; j < b; ++j) {
                    // With close 10 at a = 2 and open 16 at b = 5, position 3 runs from 12 to 14
                    // and position 4 from 14 to 16, so each entry opens where the one before it
                    // closes.
                    T o = A + D * static_cast<T>(j - a) / span;
                    T c = A + D * static_cast<T>(j - a + 1) / span;
                    // High and low are the larger and the smaller of open and close, so the order
                    // also holds on a falling line.
                    out[j] = {o, c > o ? c : o, c < o ? c : o, c};
                }
            }
            a = b;
        }
    }
    return count_valid();
}

#define TS_INSTANTIATE_WHEEL(T)                                                                                  \
    template Time_Wheel<T>* time_wheel_create_with_config<T>(std::span<const Tier_Config>, TS_Allocator);        \
    template Time_Wheel<T>* time_wheel_create<T>(TS_Allocator);                                                  \
    template Time_Wheel<T>* time_wheel_create_minimal<T>(TS_Allocator);                                          \
    template void time_wheel_destroy(Time_Wheel<T>*);                                                            \
    template void time_wheel_insert(Time_Wheel<T>*, int64_t, T);                                                 \
    template void time_wheel_insert_batch(Time_Wheel<T>*, std::span<const int64_t>, std::span<const T>);        \
    template Entry_Lookup<T> time_wheel_get(const Time_Wheel<T>*, int64_t, int);                                 \
    template int find_best_tier(const Time_Wheel<T>*, int64_t);                                                  \
    template Entry_Range<T> time_wheel_range(const Time_Wheel<T>*, int64_t, int64_t, int, TS_Allocator);         \
    template OHLC_Entry<T> aggregate_range(const Time_Wheel<T>*, int, int64_t, int64_t);                         \
    template int64_t time_wheel_export(const Time_Wheel<T>*, std::span<OHLC_Entry<T>>, Interpolation_Mode);
// Only these two value types can be linked from other source files, as the bodies above are not in
// a header.
TS_INSTANTIATE_WHEEL(float)
TS_INSTANTIATE_WHEEL(double)
