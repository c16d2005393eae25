// Run operations over entries. The vector paths use the compiler's generic
// vectors (4 lanes), which stay within the baseline instruction set.
//
// Roll-ups must give the same bits on both paths, whatever order the lanes
// meet in. Valid entries never carry NaN in high or low, so the only values
// that compare equal with different bits are +0 and -0: the larger of two
// equal values is taken as their bitwise AND and the smaller as their OR,
// which orders -0 below +0 and makes the minimum and maximum independent of
// the order of the operands.
//
// The float path takes the processor's max and min instructions, which keep
// their first operand when the second is NaN: an invalid entry's high and
// low are turned into NaN so they drop out. Those instructions do not order
// -0 and +0, so a result of zero is settled by the scalar rule afterwards.
#include <cstring>
#include <limits>
#include <xmmintrin.h>

#include "ohlc.h"

namespace {

template <class T>
struct Lanes;

template <>
struct Lanes<float> {
    typedef float V __attribute__((vector_size(16)));
    typedef int32_t M __attribute__((vector_size(16)));
    using Bits = uint32_t;
};

template <>
struct Lanes<double> {
    typedef double V __attribute__((vector_size(32)));
    typedef int64_t M __attribute__((vector_size(32)));
    using Bits = uint64_t;
};

template <class T>
T bits_and(T a, T b) {
    typename Lanes<T>::Bits x, y;
    std::memcpy(&x, &a, sizeof a);
    std::memcpy(&y, &b, sizeof b);
    x &= y;
    std::memcpy(&a, &x, sizeof a);
    return a;
}

template <class T>
T bits_or(T a, T b) {
    typename Lanes<T>::Bits x, y;
    std::memcpy(&x, &a, sizeof a);
    std::memcpy(&y, &b, sizeof b);
    x |= y;
    std::memcpy(&a, &x, sizeof a);
    return a;
}

template <class T>
T max_ordered(T a, T b) {
    if (b > a) return b;
    if (b == a) return bits_and(a, b);
    return a;
}

template <class T>
T min_ordered(T a, T b) {
    if (b < a) return b;
    if (b == a) return bits_or(a, b);
    return a;
}

// acc becomes the lane-wise ordered maximum (minimum) of acc and b. Passed
// by reference: 32-byte vectors by value would change the calling
// convention between builds with and without AVX.
template <class T>
inline void vmax_ordered(typename Lanes<T>::V& acc, const typename Lanes<T>::V& b) {
    using M = typename Lanes<T>::M;
    using V = typename Lanes<T>::V;
    M gt = b > acc, eq = b == acc;
    M ia = (M)acc, ib = (M)b;
    acc = (V)((gt & ib) | (eq & (ia & ib)) | (~(gt | eq) & ia));
}

template <class T>
inline void vmin_ordered(typename Lanes<T>::V& acc, const typename Lanes<T>::V& b) {
    using M = typename Lanes<T>::M;
    using V = typename Lanes<T>::V;
    M lt = b < acc, eq = b == acc;
    M ia = (M)acc, ib = (M)b;
    acc = (V)((lt & ib) | (eq & (ia | ib)) | (~(lt | eq) & ia));
}

// The highs and lows of four consecutive entries as two vectors: each entry
// is loaded whole as one vector (open, high, low, close) and the four are
// transposed with shuffles.
template <class T>
inline void highs_lows(const OHLC_Entry<T>* e, typename Lanes<T>::V& highs, typename Lanes<T>::V& lows) {
    using V = typename Lanes<T>::V;
    using M = typename Lanes<T>::M;
    V a, b, c, d;
    std::memcpy(&a, e, sizeof a);
    std::memcpy(&b, e + 1, sizeof b);
    std::memcpy(&c, e + 2, sizeof c);
    std::memcpy(&d, e + 3, sizeof d);
    const M pick_hl = {1, 5, 2, 6};  // h0 h1 l0 l1
    V ab = __builtin_shuffle(a, b, pick_hl);
    V cd = __builtin_shuffle(c, d, pick_hl);
    const M lo_half = {0, 1, 4, 5}, hi_half = {2, 3, 6, 7};
    highs = __builtin_shuffle(ab, cd, lo_half);
    lows = __builtin_shuffle(ab, cd, hi_half);
}

// First and last valid index; false when there is none.
template <class T>
bool valid_bounds(std::span<const OHLC_Entry<T>> run, size_t* first, size_t* last) {
    size_t n = run.size();
    size_t i = 0;
    while (i < n && !ohlc_is_valid(run[i])) ++i;
    if (i == n) return false;
    size_t j = n - 1;
    while (!ohlc_is_valid(run[j])) --j;
    *first = i;
    *last = j;
    return true;
}

}  // namespace

template <class T>
OHLC_Entry<T> rollup_entries_scalar(std::span<const OHLC_Entry<T>> run) {
    size_t i, j;
    if (!valid_bounds(run, &i, &j)) return ohlc_sentinel<T>();
    T hi = -std::numeric_limits<T>::infinity();
    T lo = std::numeric_limits<T>::infinity();
    for (size_t k = i; k <= j; ++k) {
        const OHLC_Entry<T>& e = run[k];
        if (!ohlc_is_valid(e)) continue;
        hi = max_ordered(hi, e.high);
        lo = min_ordered(lo, e.low);
    }
    return {run[i].open, hi, lo, run[j].close};
}

template <class T>
OHLC_Entry<T> rollup_entries_simd(std::span<const OHLC_Entry<T>> run) {
    using V = typename Lanes<T>::V;
    using M = typename Lanes<T>::M;
    size_t i, j;
    if (!valid_bounds(run, &i, &j)) return ohlc_sentinel<T>();
    const T inf = std::numeric_limits<T>::infinity();
    V hi0 = {-inf, -inf, -inf, -inf}, hi1 = hi0;
    V lo0 = {inf, inf, inf, inf}, lo1 = lo0;
    const V neg_inf = hi0, pos_inf = lo0;
    const OHLC_Entry<T>* e = run.data();
    size_t k = i;
    for (; k + 8 <= j + 1; k += 8) {
        V h0, l0, h1, l1;
        highs_lows<T>(e + k, h0, l0);
        highs_lows<T>(e + k + 4, h1, l1);
        // Invalid lanes are replaced by the identities of max and min.
        M ok0 = h0 >= l0, ok1 = h1 >= l1;
        h0 = (V)((ok0 & (M)h0) | (~ok0 & (M)neg_inf));
        l0 = (V)((ok0 & (M)l0) | (~ok0 & (M)pos_inf));
        h1 = (V)((ok1 & (M)h1) | (~ok1 & (M)neg_inf));
        l1 = (V)((ok1 & (M)l1) | (~ok1 & (M)pos_inf));
        vmax_ordered<T>(hi0, h0);
        vmin_ordered<T>(lo0, l0);
        vmax_ordered<T>(hi1, h1);
        vmin_ordered<T>(lo1, l1);
    }
    vmax_ordered<T>(hi0, hi1);
    vmin_ordered<T>(lo0, lo1);
    T hi = max_ordered(max_ordered(hi0[0], hi0[1]), max_ordered(hi0[2], hi0[3]));
    T lo = min_ordered(min_ordered(lo0[0], lo0[1]), min_ordered(lo0[2], lo0[3]));
    for (; k <= j; ++k) {
        if (!ohlc_is_valid(e[k])) continue;
        hi = max_ordered(hi, e[k].high);
        lo = min_ordered(lo, e[k].low);
    }
    return {e[i].open, hi, lo, e[j].close};
}

template <>
OHLC_Entry<float> rollup_entries_simd<float>(std::span<const OHLC_Entry<float>> run) {
    size_t i, j;
    if (!valid_bounds(run, &i, &j)) return ohlc_sentinel<float>();
    const float inf = std::numeric_limits<float>::infinity();
    __m128 hi0 = _mm_set1_ps(-inf), hi1 = hi0;
    __m128 lo0 = _mm_set1_ps(inf), lo1 = lo0;
    const float* f = reinterpret_cast<const float*>(run.data());
    size_t k = i;
    for (; k + 8 <= j + 1; k += 8) {
        // Four entries are four rows (open, high, low, close); transposed,
        // rows 1 and 2 hold the highs and the lows.
        __m128 a = _mm_loadu_ps(f + 4 * k), b = _mm_loadu_ps(f + 4 * k + 4);
        __m128 c = _mm_loadu_ps(f + 4 * k + 8), d = _mm_loadu_ps(f + 4 * k + 12);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        __m128 bad = _mm_cmpnge_ps(b, c);  // invalid entries, NaN included
        hi0 = _mm_max_ps(_mm_or_ps(b, bad), hi0);
        lo0 = _mm_min_ps(_mm_or_ps(c, bad), lo0);
        a = _mm_loadu_ps(f + 4 * k + 16), b = _mm_loadu_ps(f + 4 * k + 20);
        c = _mm_loadu_ps(f + 4 * k + 24), d = _mm_loadu_ps(f + 4 * k + 28);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        bad = _mm_cmpnge_ps(b, c);
        hi1 = _mm_max_ps(_mm_or_ps(b, bad), hi1);
        lo1 = _mm_min_ps(_mm_or_ps(c, bad), lo1);
    }
    float h[8], l[8];
    _mm_storeu_ps(h, hi0);
    _mm_storeu_ps(h + 4, hi1);
    _mm_storeu_ps(l, lo0);
    _mm_storeu_ps(l + 4, lo1);
    float hi = h[0], lo = l[0];
    for (int q = 1; q < 8; ++q) {
        if (h[q] > hi) hi = h[q];
        if (l[q] < lo) lo = l[q];
    }
    for (; k <= j; ++k) {
        const OHLC_Entry<float>& e = run[k];
        if (!ohlc_is_valid(e)) continue;
        if (e.high > hi) hi = e.high;
        if (e.low < lo) lo = e.low;
    }
    if (hi == 0.0f || lo == 0.0f) {
        OHLC_Entry<float> exact = rollup_entries_scalar(run);
        hi = exact.high;
        lo = exact.low;
    }
    return {run[i].open, hi, lo, run[j].close};
}

template <class T>
OHLC_Entry<T> rollup_entries(std::span<const OHLC_Entry<T>> run) {
    return run.size() < 16 ? rollup_entries_scalar(run) : rollup_entries_simd(run);
}

Validate_Result validate_batch_simd(std::span<const float> values) {
    using V = Lanes<float>::V;
    using M = Lanes<float>::M;
    // x - x is 0 for every finite x and NaN for NaN and the infinities.
    auto bad = [](float x) { return !(x - x == 0.0f); };
    size_t n = values.size();
    const float* v = values.data();
    size_t k = 0;
    if (n >= 8) {
        const V zero = {0, 0, 0, 0};
        for (; k + 8 <= n; k += 8) {
            V a, b;
            std::memcpy(&a, v + k, sizeof a);
            std::memcpy(&b, v + k + 4, sizeof b);
            M ok = ((a - a) == zero) & ((b - b) == zero);
            if (ok[0] & ok[1] & ok[2] & ok[3]) continue;
            for (size_t q = k; q < k + 8; ++q)
                if (bad(v[q])) return {static_cast<int64_t>(q), false};
        }
    }
    for (; k < n; ++k)
        if (bad(v[k])) return {static_cast<int64_t>(k), false};
    return {-1, true};
}

template <class T>
void interpolate_entries(std::span<OHLC_Entry<T>> out, OHLC_Entry<T> parent, float t) {
    using V = typename Lanes<T>::V;
    if (!ohlc_is_valid(parent)) return;
    const T o = parent.open;
    const T d = parent.close - parent.open;
    const T tt = static_cast<T>(t);
    size_t n = out.size();
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        T b = static_cast<T>(k);
        V idx = {b, b + 1, b + 2, b + 3};
        V ov = o + d * (idx * tt);
        V cv = o + d * ((idx + 1) * tt);
        for (int q = 0; q < 4; ++q) {
            OHLC_Entry<T>& e = out[k + q];
            e.open = ov[q];
            e.close = cv[q];
            e.high = cv[q] > ov[q] ? cv[q] : ov[q];
            e.low = cv[q] < ov[q] ? cv[q] : ov[q];
        }
    }
    for (; k < n; ++k) {
        T a = o + d * (static_cast<T>(k) * tt);
        T c = o + d * ((static_cast<T>(k) + 1) * tt);
        out[k] = {a, c > a ? c : a, c < a ? c : a, c};
    }
}

template OHLC_Entry<float> rollup_entries_scalar(std::span<const OHLC_Entry<float>>);
template OHLC_Entry<double> rollup_entries_scalar(std::span<const OHLC_Entry<double>>);
template OHLC_Entry<float> rollup_entries_simd(std::span<const OHLC_Entry<float>>);
template OHLC_Entry<double> rollup_entries_simd(std::span<const OHLC_Entry<double>>);
template OHLC_Entry<float> rollup_entries(std::span<const OHLC_Entry<float>>);
template OHLC_Entry<double> rollup_entries(std::span<const OHLC_Entry<double>>);
template void interpolate_entries(std::span<OHLC_Entry<float>>, OHLC_Entry<float>, float);
template void interpolate_entries(std::span<OHLC_Entry<double>>, OHLC_Entry<double>, float);
