// Roll-ups of the wheel: completed periods of each tier are summarised into
// the slot of the tier above, and late data re-aggregates the slots it
// changed.
//
// Each tier from 1 up remembers where its rolled-up periods end
// (rolled_until). A flush rolls every completed period of the finest tier
// since then, in time order; finishing a tier's period that completes a
// period of the tier above rolls that one at once, so the tiers fill upward
// in one pass and a tier's slot is rewritten only after the tier above has
// read it. A rolled period replaces its slot outright (a period with no data
// leaves the sentinel), so no slot keeps a value from a lap ago. Stretches
// without data, however long, are skipped in bounded work: each tier writes
// at most its capacity of sentinels.
#include <cstdlib>

#include "time_wheel_internal.h"

namespace {

// The child tier's entry for ts, or the sentinel when the slot does not hold
// that timestamp's period: outside the finest tier's live window, or outside
// the periods a coarser tier has received in its current lap.
template <class T>
OHLC_Entry<T> child_entry(Time_Wheel<T>* w, int c, int64_t ts) {
    if (c == 0) {
        if (ts > w->current_time || ts <= wheel_window_floor(w, 0)) return ohlc_sentinel<T>();
    } else {
        int64_t end = w->rolled_until[c];
        int64_t span = ts_sat_mul(w->tier_capacities[c], w->tier_granularities[c]);
        if (ts >= end || ts < ts_sat_sub(end, span)) return ohlc_sentinel<T>();
    }
    return wheel_entry(w, c, wheel_slot(w, c, ts));
}

// Roll-up of the children of tier t's period starting at p. Only children
// the child tier can hold data for are gathered, so the work is bounded by
// the child tier's capacity whatever the ratio of granularities. ok is
// false when a gathering buffer could not be allocated; whole tells whether
// the child tier still holds the period's earliest children.
template <class T>
OHLC_Entry<T> gather_rollup(Time_Wheel<T>* w, int t, int64_t p, bool* ok, bool* whole = nullptr) {
    const int c = t - 1;
    const int64_t gc = w->tier_granularities[c];
    const int64_t span = ts_sat_mul(w->tier_capacities[c], gc);
    int64_t lo, hi;  // timestamps the child tier holds, inclusive
    if (c == 0) {
        lo = ts_sat_add(wheel_window_floor(w, 0), 1);
        hi = w->current_time;
    } else {
        lo = ts_sat_sub(w->rolled_until[c], span);
        hi = ts_sat_sub(w->rolled_until[c], 1);
    }
    const int64_t from = p > lo ? p : lo;
    const int64_t last = ts_sat_add(p, w->tier_granularities[t] - 1);
    const int64_t to = last < hi ? last : hi;
    *ok = true;
    if (whole) *whole = lo <= p;
    if (from > to) return ohlc_sentinel<T>();
    const int64_t i0 = (from - p) / gc;
    const int64_t n = (to - p) / gc - i0 + 1;
    OHLC_Entry<T> stack_buf[256];
    OHLC_Entry<T>* buf = stack_buf;
    if (n > 256) {
        buf = ts_alloc_array<OHLC_Entry<T>>(w->allocator, n, k_ohlc_align);
        if (!buf) {
            *ok = false;
            return ohlc_sentinel<T>();
        }
    }
    for (int64_t i = 0; i < n; ++i) buf[i] = child_entry(w, c, ts_sat_add(p, (i0 + i) * gc));
    OHLC_Entry<T> a = rollup_entries(std::span<const OHLC_Entry<T>>(buf, static_cast<size_t>(n)));
    if (buf != stack_buf) ts_free(w->allocator, buf);
    return a;
}

template <class T>
void write_period(Time_Wheel<T>* w, int t, int64_t p, OHLC_Entry<T> e) {
    int32_t slot = wheel_slot(w, t, p);
    wheel_entry(w, t, slot) = e;
    w->tier_slots[t] = slot;
}

// Tier t's periods from `from` up to `end` (exclusive) get the sentinel.
template <class T>
void write_empty_periods(Time_Wheel<T>* w, int t, int64_t from, int64_t end) {
    const int64_t g = w->tier_granularities[t];
    for (int64_t p = from; p < end; p = ts_sat_add(p, g)) {
        write_period(w, t, p, ohlc_sentinel<T>());
        if (p > k_ts_max - g) break;
    }
}

// Period p of tier t has begun: its slot still holds the period one lap
// earlier, which is cleared once the tier above has rolled it up (the top
// tier's is simply dropped).
template <class T>
void open_period(Time_Wheel<T>* w, int t, int64_t p) {
    int64_t old = ts_sat_sub(p, ts_sat_mul(w->tier_capacities[t], w->tier_granularities[t]));
    if (t + 1 < w->num_tiers && w->rolled_until[t + 1] <= old) return;
    wheel_entry(w, t, wheel_slot(w, t, p)) = ohlc_sentinel<T>();
}

template <class T>
void roll_period(Time_Wheel<T>* w, int t, int64_t p);

// Tier t's periods from rolled_until[t] up to end (exclusive, a multiple of
// the tier's granularity) hold no data: their slots become sentinels, and
// the periods of the tiers above that they complete are rolled or skipped.
template <class T>
void skip_to(Time_Wheel<T>* w, int t, int64_t end) {
    const int64_t g = w->tier_granularities[t];
    int64_t r = w->rolled_until[t];
    if (end <= r) return;
    if (t + 1 < w->num_tiers) {
        const int64_t gp = w->tier_granularities[t + 1];
        int64_t q = ts_align_down(r, gp);
        int64_t q_end = ts_sat_add(q, gp);
        if (q_end <= end) {
            // Finish the period above that holds the last data, roll it, and
            // let the tier above skip the periods wholly inside the gap.
            write_empty_periods(w, t, r, q_end);
            w->rolled_until[t] = q_end;
            if (w->rolled_until[t + 1] <= q) roll_period(w, t + 1, q);
            skip_to(w, t + 1, ts_align_down(end, gp));
            r = q_end;
        }
    }
    int64_t span = ts_sat_mul(w->tier_capacities[t], g);
    int64_t from = ts_sat_sub(end, span);
    if (from < r) from = r;
    write_empty_periods(w, t, from, end);
    w->rolled_until[t] = end;
    open_period(w, t, end);
}

// Rolls tier t's period p (the one at rolled_until[t]) up from tier t - 1,
// then the period of tier t + 1 it completes, if any.
template <class T>
void roll_period(Time_Wheel<T>* w, int t, int64_t p) {
    bool ok = false;
    OHLC_Entry<T> a = gather_rollup(w, t, p, &ok);
    if (!ok) return;  // retried by the next flush
    const int64_t g = w->tier_granularities[t];
    write_period(w, t, p, ohlc_is_valid(a) ? a : ohlc_sentinel<T>());
    int64_t next = ts_sat_add(p, g);
    w->rolled_until[t] = next;
    open_period(w, t, next);
    if (t + 1 < w->num_tiers) {
        const int64_t gp = w->tier_granularities[t + 1];
        int64_t q = ts_sat_sub(next, gp);
        if (ts_floor_mod(next, gp) == 0 && w->rolled_until[t + 1] <= q) roll_period(w, t + 1, q);
    }
}

}  // namespace

template <class T>
void mark_dirty_tiers(Time_Wheel<T>* w, int64_t ts) {
    for (int t = 1; t < w->num_tiers; ++t) {
        if (ts < w->dirty_min[t]) w->dirty_min[t] = ts;
        if (ts > w->dirty_max[t]) w->dirty_max[t] = ts;
    }
}

template <class T>
void re_aggregate_slot(Time_Wheel<T>* w, int t, int64_t period_start) {
    if (t < 1 || t >= w->num_tiers) return;
    if (w->tier_granularities[t] / w->tier_granularities[t - 1] < 1) return;
    int64_t p = ts_align_down(period_start, w->tier_granularities[t]);
    bool ok = false, whole = true;
    OHLC_Entry<T> a = gather_rollup(w, t, p, &ok, &whole);
    if (!ok || !ohlc_is_valid(a)) return;
    OHLC_Entry<T>& slot = wheel_entry(w, t, wheel_slot(w, t, p));
    // When the tier below no longer holds the period's earliest children,
    // the slot's own summary of them stands: only the extremes and the close
    // can change, since late values land inside the tier below's window.
    if (!whole && p < w->rolled_until[t] && ohlc_is_valid(slot)) {
        slot = {slot.open, a.high > slot.high ? a.high : slot.high, a.low < slot.low ? a.low : slot.low, a.close};
        return;
    }
    slot = a;
}

namespace {

// Rolls every period of tier 1 that is complete at the horizon. The finest
// tier holds data only inside its window and up to current_time; periods
// outside that are skipped as empty.
template <class T>
void roll_finest(Time_Wheel<T>* w, int64_t horizon) {
    const int64_t g = w->tier_granularities[1];
    const int64_t end = ts_align_down(horizon, g);
    int64_t data_end = ts_sat_add(ts_align_down(w->current_time, g), g);
    if (data_end > end) data_end = end;
    int64_t first_data = ts_align_down(ts_sat_add(wheel_window_floor(w, 0), 1), g);
    if (w->rolled_until[1] < first_data) skip_to(w, 1, first_data < end ? first_data : end);
    while (w->rolled_until[1] < data_end) {
        int64_t before = w->rolled_until[1];
        roll_period(w, 1, before);
        if (w->rolled_until[1] == before) return;  // allocation failed; retried by the next flush
    }
    if (w->rolled_until[1] < end) skip_to(w, 1, end);
}

}  // namespace

template <class T>
void time_wheel_rollup_tier(Time_Wheel<T>* w, int k) {
    if (k < 0 || k + 1 >= w->num_tiers || !w->initialized) return;
    if (k == 0) {
        roll_finest(w, w->current_time);
        return;
    }
    // A coarser tier's periods are complete once the tier below has rolled
    // through their end.
    const int t = k + 1;
    int64_t end = ts_align_down(w->rolled_until[k], w->tier_granularities[t]);
    while (w->rolled_until[t] < end) {
        int64_t before = w->rolled_until[t];
        roll_period(w, t, before);
        if (w->rolled_until[t] == before) break;
    }
}

template <class T>
void wheel_flush_through(Time_Wheel<T>* w, int64_t horizon) {
    for (int t = 1; t < w->num_tiers; ++t) {
        if (w->dirty_max[t] < w->dirty_min[t]) continue;
        const int64_t g = w->tier_granularities[t];
        int64_t last = w->dirty_max[t];
        for (int64_t p = ts_align_down(w->dirty_min[t], g); p <= last; p = ts_sat_add(p, g)) {
            re_aggregate_slot(w, t, p);
            if (p > k_ts_max - g) break;
        }
        w->dirty_min[t] = k_ts_max;
        w->dirty_max[t] = k_ts_min;
    }
    if (w->num_tiers < 2 || !w->initialized) {
        w->pending_rollups = 0;
        return;
    }
    roll_finest(w, horizon);
    // A roll-up that stopped short of current_time leaves its roll-up due.
    bool due = w->rolled_until[1] < ts_align_down(w->current_time, w->tier_granularities[1]);
    w->pending_rollups = due ? 1 : 0;
}

template <class T>
void time_wheel_flush_rollups(Time_Wheel<T>* w) {
    wheel_flush_through(w, w->current_time);
}

#define TS_INSTANTIATE_ROLLUP(T)                                          \
    template void mark_dirty_tiers(Time_Wheel<T>*, int64_t);              \
    template void re_aggregate_slot(Time_Wheel<T>*, int, int64_t);        \
    template void time_wheel_rollup_tier(Time_Wheel<T>*, int);            \
    template void wheel_flush_through(Time_Wheel<T>*, int64_t);           \
    template void time_wheel_flush_rollups(Time_Wheel<T>*);
TS_INSTANTIATE_ROLLUP(float)
TS_INSTANTIATE_ROLLUP(double)
