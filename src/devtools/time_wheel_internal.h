// Helpers shared by the wheel's insert and query file and its roll-up file.
#pragma once

#include "time_wheel.h"
#include "ts_math.h"

template <class T>
inline int32_t wheel_slot(const Time_Wheel<T>* w, int t, int64_t ts) {
    int64_t origin = t == 0 ? w->epoch : w->tier_base_times[t];
    return ts_slot(ts, origin, w->tier_granularities[t], w->tier_capacities[t], w->tier_mod_magic[t]);
}

template <class T>
inline OHLC_Entry<T>& wheel_entry(Time_Wheel<T>* w, int t, int32_t slot) {
    return w->entries[w->tier_offsets[t] + slot];
}

// Timestamps at or below this are outside tier t's live window.
template <class T>
inline int64_t wheel_window_floor(const Time_Wheel<T>* w, int t) {
    return ts_sat_sub(w->current_time, ts_sat_mul(w->tier_capacities[t], w->tier_granularities[t]));
}

// Re-aggregates late data, then rolls up every period of the finest tier
// that is complete at the horizon (a timestamp at or after current_time).
template <class T>
void wheel_flush_through(Time_Wheel<T>* w, int64_t horizon);
