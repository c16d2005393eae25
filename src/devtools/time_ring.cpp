/*
 * Folds time-ordered values into a fixed set of OHLC slots and answers lookups from them. A
 * timestamp becomes a period number counted from base_time, and the period modulo the capacity
 * gives the slot, so periods one lap apart share a slot. The first insert fixes base_time, and
 * later inserts clear the slots they pass before writing. Single lookups compare the timestamp
 * with current_time, while a range hands out a view of the slots or a copy when the run wraps past
 * the end.
 */
#include "time_ring.h"

#include <algorithm>

#include "fatal.h"
#include "ts_math.h"

template <class T>
Time_Ring<T>* time_ring_create(int64_t granularity, int32_t capacity, TS_Allocator allocator) {
    auto* ring = static_cast<Time_Ring<T>*>(ts_alloc(allocator, sizeof(Time_Ring<T>), 8));
    if (!ring) return nullptr;
    OHLC_Entry<T>* entries = ts_alloc_array<OHLC_Entry<T>>(allocator, capacity, k_ohlc_align);
    if (!entries) {
        // The struct came from the same allocator and nobody else holds it yet, so it is given
        // back here.
        ts_free(allocator, ring);
        return nullptr;
    }
    // Sentinels mark slots without data; time_ring_get relies on them to report a slot as not
    // found.
    for (int32_t i = 0; i < capacity; ++i) entries[i] = ohlc_sentinel<T>();
    *ring = Time_Ring<T>{entries, capacity, granularity, 1.0 / static_cast<double>(granularity), 0, 0, false, allocator};
    return ring;
}

template <class T>
void time_ring_destroy(Time_Ring<T>* ring) {
    if (!ring) return;
    // The allocator is stored inside the struct being freed, so it is copied out first. The
    // entries go before the struct that points to them.
    TS_Allocator a = ring->allocator;
    ts_free(a, ring->entries);
    ts_free(a, ring);
}

template <class T>
void time_ring_insert(Time_Ring<T>* ring, int64_t ts, T value) {
    const int64_t g = ring->granularity;
    const int32_t cap = ring->capacity;
    // Aligning puts slot borders on multiples of the granularity: with 60-second slots a first
    // timestamp of 125 gives base_time 120. No slot needs clearing on a newly created ring.
    if (!ring->initialized) {
        ring->base_time = ts_align_down(ts, g);
        ring->current_time = ts;
        ring->initialized = true;
    } else {
        // An equal timestamp passes and updates the same slot.
        if (ts < ring->current_time)
            vx_fatal("FATAL: ", "Time_Ring: out-of-order insert detected. Use Time_Wheel for out-of-order data.");
        int64_t now_period = ts_floor_div(ts_wrap_sub(ring->current_time, ring->base_time), g);
        int64_t new_period = ts_floor_div(ts_wrap_sub(ts, ring->base_time), g);
        if (new_period != now_period) {
            // The slots of the periods from the one after the latest up to
            // the new one still hold data from a lap ago.
            uint64_t skipped = static_cast<uint64_t>(new_period) - static_cast<uint64_t>(now_period);
            // A jump of a full lap or more clears each slot once; going further would only repeat
            // the work.
            int32_t n = skipped >= static_cast<uint64_t>(cap) ? cap : static_cast<int32_t>(skipped);
            int32_t s = ts_slot(ts, ring->base_time, g, cap);
            // Walks backwards from the new slot. With capacity 5, 60-second slots and base_time 0,
            // going from 130 (period 2) to 310 (period 5) gives n = 3 and s = 0, and clears slots
            // 0, 4 and 3.
            for (int32_t i = 0; i < n; ++i) ring->entries[ts_floor_mod(int64_t(s) - i, cap)] = ohlc_sentinel<T>();
        }
    }
    OHLC_Entry<T>& e = ring->entries[ts_slot(ts, ring->base_time, g, cap)];
    e = ohlc_update(e, value);
    if (ts > ring->current_time) ring->current_time = ts;
}

// The shorter span sets the number of pairs. Pairs go in one at a time, so a decreasing timestamp
// stops the program with the earlier ones already stored.
template <class T>
void time_ring_insert_batch(Time_Ring<T>* ring, std::span<const int64_t> timestamps, std::span<const T> values) {
    size_t n = timestamps.size() < values.size() ? timestamps.size() : values.size();
    for (size_t i = 0; i < n; ++i) time_ring_insert(ring, timestamps[i], values[i]);
}

template <class T>
Entry_Lookup<T> time_ring_get(const Time_Ring<T>* ring, int64_t ts) {
    const Entry_Lookup<T> none{{T(0), T(0), T(0), T(0)}, false};
    // Before the first insert current_time has no meaning, so the window test is skipped and the
    // sentinels of a fresh ring give the not-found answer. The saturating helpers keep the
    // window's lower edge from overflowing for extreme times.
    if (ring->initialized) {
        int64_t span = ts_sat_mul(ring->capacity, ring->granularity);
        if (ts > ring->current_time || ts <= ts_sat_sub(ring->current_time, span)) return none;
    }
    OHLC_Entry<T> e = ring->entries[ts_slot(ts, ring->base_time, ring->granularity, ring->capacity)];
    if (!ohlc_is_valid(e)) return none;
    return {e, true};
}

template <class T>
Entry_Lookup<T> time_ring_latest(const Time_Ring<T>* ring) {
    if (ring->current_time == 0) return {{T(0), T(0), T(0), T(0)}, false};
    return time_ring_get(ring, ring->current_time);
}

template <class T>
Entry_Range<T> time_ring_range(const Time_Ring<T>* ring, int64_t start, int64_t end, TS_Allocator allocator) {
    int64_t diff;
    // A distance too large for 64 bits gives an empty range instead of a wrapped count.
    if (__builtin_sub_overflow(end, start, &diff)) return {{}, false};
    // Both ends count: 0 to 240 with 60-second slots is 240 / 60 + 1 = 5 slots. An end one
    // granularity or more before the start gives less than 1 and so an empty range.
    int64_t count = diff / ring->granularity + 1;
    if (count < 1) return {{}, false};
    if (count > ring->capacity) count = ring->capacity;
    int32_t s = ts_slot(start, ring->base_time, ring->granularity, ring->capacity);
    int32_t e = ts_slot(end, ring->base_time, ring->granularity, ring->capacity);
    // Without a wrap the result points into the ring itself, so later inserts show through it and
    // it must not outlive the ring.
    if (e >= s && e - s + 1 == count) return {{ring->entries + s, static_cast<size_t>(count)}, false};
    OHLC_Entry<T>* out = ts_alloc_array<OHLC_Entry<T>>(allocator, count, k_ohlc_align);
    if (!out) return {{}, false};
    // Copies the part up to the end of the array, then the rest from slot 0. With capacity 5, s =
    // 3 and count 3, first is 2: slots 3 and 4, then slot 0.
    int64_t first = ring->capacity - s < count ? ring->capacity - s : count;
    std::copy_n(ring->entries + s, first, out);
    std::copy_n(ring->entries, count - first, out + first);
    return {{out, static_cast<size_t>(count)}, true};
}

#define TS_INSTANTIATE_RING(T)                                                                                   \
    template Time_Ring<T>* time_ring_create<T>(int64_t, int32_t, TS_Allocator);                                  \
    template void time_ring_destroy(Time_Ring<T>*);                                                              \
    template void time_ring_insert(Time_Ring<T>*, int64_t, T);                                                   \
    template void time_ring_insert_batch(Time_Ring<T>*, std::span<const int64_t>, std::span<const T>);           \
    template Entry_Lookup<T> time_ring_get(const Time_Ring<T>*, int64_t);                                        \
    template Entry_Lookup<T> time_ring_latest(const Time_Ring<T>*);                                              \
    template Entry_Range<T> time_ring_range(const Time_Ring<T>*, int64_t, int64_t, TS_Allocator);
// The function bodies are visible only in this source file, so another value type needs its own
// line here.
TS_INSTANTIATE_RING(float)
TS_INSTANTIATE_RING(double)
