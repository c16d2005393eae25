// Time_Ring: a fixed ring of OHLC slots at one resolution, for data that
// arrives in time order. Out-of-order data belongs in a Time_Wheel.
#pragma once

#include <cstdint>
#include <span>

#include "ohlc.h"
#include "ts_alloc.h"

template <class T>
struct Time_Ring {
    OHLC_Entry<T>* entries;  // capacity slots, 64-byte aligned
    int32_t capacity;
    int64_t granularity;      // seconds per slot
    double inv_granularity;   // 1 / granularity
    int64_t base_time;        // timestamp of slot 0: the first insert aligned down to the granularity
    int64_t current_time;     // largest timestamp inserted so far
    bool initialized;         // set by the first insert
    TS_Allocator allocator;
};

template <class T>
struct Entry_Lookup {
    OHLC_Entry<T> entry;  // four zeros when not found
    bool found;
};

// A run of entries: a view into the ring or wheel when allocated is false,
// else a copy the caller frees through the allocator it passed.
template <class T>
struct Entry_Range {
    std::span<OHLC_Entry<T>> entries;
    bool allocated;
};

// capacity >= 1 and granularity >= 1 are the caller's to respect. nullptr
// when an allocation fails; nothing stays allocated then.
template <class T>
Time_Ring<T>* time_ring_create(int64_t granularity, int32_t capacity, TS_Allocator allocator);
template <class T>
void time_ring_destroy(Time_Ring<T>* ring);

// Timestamps must not decrease: an older one stops the program. A timestamp
// in a later period than the latest resets the slots of the periods it
// skips, so a slot never mixes values from two laps of the ring.
template <class T>
void time_ring_insert(Time_Ring<T>* ring, int64_t ts, T value);
template <class T>
void time_ring_insert_batch(Time_Ring<T>* ring, std::span<const int64_t> timestamps, std::span<const T> values);

// Found only inside the live window (current_time - capacity*granularity,
// current_time] and for a valid slot.
template <class T>
Entry_Lookup<T> time_ring_get(const Time_Ring<T>* ring, int64_t ts);
// Not found while current_time is 0.
template <class T>
Entry_Lookup<T> time_ring_latest(const Time_Ring<T>* ring);

// The slots from start to end, at most capacity of them; slots without data
// come back as sentinels.
template <class T>
Entry_Range<T> time_ring_range(const Time_Ring<T>* ring, int64_t start, int64_t end, TS_Allocator allocator);

// Frees a range returned by a ring or wheel query.
template <class T>
void entry_range_free(Entry_Range<T>* range, TS_Allocator allocator) {
    if (range->allocated) ts_free(allocator, range->entries.data());
    range->entries = {};
    range->allocated = false;
}
