// Integer helpers of the time-series store: floor division and alignment of
// timestamps, and arithmetic that cannot overflow on values read from files.
#pragma once

#include <cstdint>
#include <limits>

constexpr int64_t k_ts_max = std::numeric_limits<int64_t>::max();
constexpr int64_t k_ts_min = std::numeric_limits<int64_t>::min();

// a - b with two's-complement wrap-around instead of overflow.
inline int64_t ts_wrap_sub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

inline int64_t ts_sat_sub(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) return b > 0 ? k_ts_min : k_ts_max;
    return r;
}

inline int64_t ts_sat_add(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? k_ts_max : k_ts_min;
    return r;
}

// Both factors non-negative.
inline int64_t ts_sat_mul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return k_ts_max;
    return r;
}

// Floor division and the matching non-negative remainder (b > 0).
inline int64_t ts_floor_div(int64_t a, int64_t b) {
    if (b == 1) return a;
    int64_t q = a / b;
    if (a - q * b != 0 && a < 0) --q;
    return q;
}
inline int64_t ts_floor_mod(int64_t a, int64_t b) {
    if (b == 1) return 0;
    int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// t rounded down to a multiple of g (g > 0), saturating at the bottom.
inline int64_t ts_align_down(int64_t t, int64_t g) { return ts_sat_sub(t, ts_floor_mod(t, g)); }

// Remainders by a fixed 32-bit divisor through two multiplications instead
// of a division (Lemire's method): magic = ts_mod_magic(d), then
// ts_mod_u32(a, magic, d) == a % d for every 32-bit a.
inline uint64_t ts_mod_magic(uint32_t d) { return UINT64_MAX / d + 1; }
inline uint32_t ts_mod_u32(uint32_t a, uint64_t magic, uint32_t d) {
    uint64_t low = magic * a;
    return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * d) >> 64);
}

// Slot of timestamp ts in a ring of cap slots of g seconds whose slot 0
// starts at base; magic is ts_mod_magic(cap).
inline int32_t ts_slot(int64_t ts, int64_t base, int64_t g, int32_t cap, uint64_t magic) {
    int64_t off = ts_wrap_sub(ts, base);
    int64_t period = g == 1 ? off : ts_floor_div(off, g);
    if (static_cast<uint64_t>(period) < (uint64_t(1) << 32))
        return static_cast<int32_t>(ts_mod_u32(static_cast<uint32_t>(period), magic, static_cast<uint32_t>(cap)));
    return static_cast<int32_t>(ts_floor_mod(period, cap));
}
inline int32_t ts_slot(int64_t ts, int64_t base, int64_t g, int32_t cap) {
    int64_t off = ts_wrap_sub(ts, base);
    int64_t period = g == 1 ? off : ts_floor_div(off, g);
    if (static_cast<uint64_t>(period) < (uint64_t(1) << 32))
        return static_cast<int32_t>(static_cast<uint32_t>(period) % static_cast<uint32_t>(cap));
    return static_cast<int32_t>(ts_floor_mod(period, cap));
}
