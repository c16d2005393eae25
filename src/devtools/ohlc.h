// Open/high/low/close summaries of the time-series store, the operations on
// one entry, and the run operations over many (roll-up, validation,
// interpolation). Generic over float and double.
#pragma once

#include <cstdint>
#include <span>

template <class T>
struct OHLC_Entry {
    T open;
    T high;
    T low;
    T close;
};
static_assert(sizeof(OHLC_Entry<float>) == 16, "4 float entries per cache line");
static_assert(sizeof(OHLC_Entry<double>) == 32, "2 double entries per cache line");

// Arrays of entries owned by rings and wheels start on a cache line.
constexpr size_t k_ohlc_align = 64;

// high >= low; false when either is NaN.
template <class T>
inline bool ohlc_is_valid(OHLC_Entry<T> e) {
    return e.high >= e.low;
}

// "No data": invalid on purpose (high below low).
template <class T>
inline OHLC_Entry<T> ohlc_sentinel() {
    return {T(0), T(-1), T(1), T(0)};
}

template <class T>
inline OHLC_Entry<T> ohlc_init(T v) {
    return {v, v, v, v};
}

template <class T>
inline OHLC_Entry<T> ohlc_update(OHLC_Entry<T> e, T v) {
    if (!ohlc_is_valid(e)) return ohlc_init(v);
    if (v > e.high) e.high = v;
    if (v < e.low) e.low = v;
    e.close = v;
    return e;
}

// a is the earlier entry. An invalid side contributes nothing.
template <class T>
inline OHLC_Entry<T> ohlc_merge(OHLC_Entry<T> a, OHLC_Entry<T> b) {
    if (!ohlc_is_valid(a)) return b;
    if (!ohlc_is_valid(b)) return a;
    return {a.open, b.high > a.high ? b.high : a.high, b.low < a.low ? b.low : a.low, b.close};
}

// One entry summarising a run: open of the first valid entry, close of the
// last, the largest high and smallest low of the valid ones; the sentinel
// when none is valid. Takes the vector path from 16 entries on.
template <class T>
OHLC_Entry<T> rollup_entries(std::span<const OHLC_Entry<T>> run);
template <class T>
OHLC_Entry<T> rollup_entries_scalar(std::span<const OHLC_Entry<T>> run);
// Same bits as the scalar path.
template <class T>
OHLC_Entry<T> rollup_entries_simd(std::span<const OHLC_Entry<T>> run);

struct Validate_Result {
    int64_t first_bad;  // index of the first NaN or infinity, or -1
    bool all_finite;
};
Validate_Result validate_batch_simd(std::span<const float> values);

// Spreads the parent's move from open to close over the output: entry k runs
// from open + d*k*t to open + d*(k+1)*t. Leaves the output alone when the
// parent is invalid. Callers pass t = 1 / out.size().
template <class T>
void interpolate_entries(std::span<OHLC_Entry<T>> out, OHLC_Entry<T> parent, float t);
