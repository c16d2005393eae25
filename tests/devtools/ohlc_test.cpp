/*
 * Checks open/high/low/close entries from single updates up to rollups of whole runs, then the
 * search for non-finite values, interpolation and the multiplicative remainder. The rollup tests
 * run a scalar and a SIMD path over the same data and demand identical bits from both. Invalid
 * entries, whether sentinels or entries with NaN in high or low, must leave no trace in a result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ohlc.h"
#include "ts_math.h"

namespace {

using E = OHLC_Entry<float>;

// Comparing bytes tells +0 from -0 and lets equal NaN patterns match; == on the fields does
// neither.
bool same_bits(const E& a, const E& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// All four values climb by 1 per entry, so a rollup takes open and low from the first entry and
// high and close from the last: 60 entries give 100, 169, 90, 164.
std::vector<E> ramp(int n) {
    std::vector<E> v(n);
    for (int k = 0; k < n; ++k) v[k] = {float(k + 100), float(k + 110), float(k + 90), float(k + 105)};
    return v;
}

void expect_entry(const E& e, float o, float h, float l, float c) {
    EXPECT_EQ(e.open, o);
    EXPECT_EQ(e.high, h);
    EXPECT_EQ(e.low, l);
    EXPECT_EQ(e.close, c);
}

}  // namespace

TEST(OhlcEntry, UpdateAndMerge) {
    // All four fields start at 100; then 105 raises high, 95 lowers low, and the last value, 102,
    // stays as close.
    E e = ohlc_init(100.0f);
    for (float v : {105.0f, 95.0f, 102.0f}) e = ohlc_update(e, v);
    expect_entry(e, 100, 105, 95, 102);
    // An update of an invalid entry starts it afresh.
    expect_entry(ohlc_update(ohlc_sentinel<float>(), 7.0f), 7, 7, 7, 7);

    // Open comes from the left entry and close from the right, so the argument order matters; high
    // is the larger of 110 and 115, low the smaller of 90 and 95.
    expect_entry(ohlc_merge<float>({100, 110, 90, 105}, {105, 115, 95, 110}), 100, 115, 90, 110);
    expect_entry(ohlc_merge<float>(ohlc_sentinel<float>(), {1, 2, 0, 1}), 1, 2, 0, 1);
    expect_entry(ohlc_merge<float>({1, 2, 0, 1}, ohlc_sentinel<float>()), 1, 2, 0, 1);
}

TEST(OhlcEntry, ValidityFollowsHighAboveLow) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(ohlc_is_valid(ohlc_sentinel<float>()));
    EXPECT_FALSE(ohlc_is_valid(ohlc_sentinel<double>()));
    // High equal to low is still valid. A NaN in either field makes the entry invalid, as an
    // ordered comparison with NaN is false.
    EXPECT_TRUE(ohlc_is_valid(E{0, 1, 1, 0}));
    EXPECT_FALSE(ohlc_is_valid(E{0, nan, 0, 0}));
    EXPECT_FALSE(ohlc_is_valid(E{0, 0, nan, 0}));
}

TEST(OhlcRollup, BothPathsSummariseTheValidEntries) {
    // The lengths cover a single entry, both sides of 16 and the odd 67, so runs with and without
    // a partial last block are met.
    for (int n : {1, 15, 16, 17, 60, 67}) {
        std::vector<E> v = ramp(n);
        E s = rollup_entries_scalar<float>(v), d = rollup_entries_simd<float>(v);
        expect_entry(s, 100, float(n - 1 + 110), 90, float(n - 1 + 105));
        EXPECT_TRUE(same_bits(s, d)) << n;
    }
    std::vector<E> v = ramp(60);
    expect_entry(rollup_entries<float>(v), 100, 169, 90, 164);

    // Sentinels and entries made invalid by NaN at both ends and inside do
    // not touch open, close or the extremes.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only entries 3, 20 and 31 end up valid: open 5 comes from entry 3, high 50 and low -3 from
    // entry 20, close 7.5 from entry 31.
    std::vector<E> padded(40, ohlc_sentinel<float>());
    // The values of 1000 and -1000 lie outside the valid ones, so they would show in the result if
    // such an entry were counted.
    for (int k : {0, 5, 12, 26, 39}) padded[k] = {1000, nan, -1000, 1000};
    padded[9] = {-1000, 1000, nan, -1000};
    padded[3] = {5, 9, 4, 6};
    padded[20] = {1, 50, -3, 2};
    padded[31] = {7, 8, 6, 7.5f};
    for (std::span<const E> run : {std::span<const E>(padded), std::span<const E>(padded).first(10)}) {
        E s = rollup_entries_scalar(run), d = rollup_entries_simd(run);
        EXPECT_TRUE(same_bits(s, d));
    }
    expect_entry(rollup_entries<float>(padded), 5, 50, -3, 7.5f);

    std::vector<E> none(30, ohlc_sentinel<float>());
    EXPECT_TRUE(same_bits(rollup_entries_simd<float>(none), ohlc_sentinel<float>()));
    EXPECT_TRUE(same_bits(rollup_entries_scalar<float>(none), ohlc_sentinel<float>()));
    EXPECT_TRUE(same_bits(rollup_entries<float>({}), ohlc_sentinel<float>()));
}

// +0 and -0 compare equal: the two paths meet them in different orders and
// must still agree on the bits.
TEST(OhlcRollup, SignedZeroExtremesGiveTheSameBitsOnBothPaths) {
    for (int first_neg = 0; first_neg < 2; ++first_neg) {
        std::vector<E> v(24);
        for (int k = 0; k < 24; ++k) {
            // first_neg swaps which sign comes first. High must be +0 and low -0 in both rounds,
            // so the result cannot depend on the order of the entries.
            float z = ((k + first_neg) % 2) ? -0.0f : 0.0f;
            v[k] = {z, z, z, z};
        }
        E s = rollup_entries_scalar<float>(v), d = rollup_entries_simd<float>(v);
        EXPECT_TRUE(same_bits(s, d));
        EXPECT_FALSE(std::signbit(s.high));
        EXPECT_TRUE(std::signbit(s.low));
    }
    std::vector<OHLC_Entry<double>> v(20, OHLC_Entry<double>{0, -0.0, -0.0, 0});
    // A single +0 among negative zeros has to win high, wherever a path happens to meet it.
    v[13] = {0, 0.0, 0.0, 0};
    OHLC_Entry<double> s = rollup_entries_scalar<double>(v), d = rollup_entries_simd<double>(v);
    EXPECT_EQ(std::memcmp(&s, &d, sizeof s), 0);
}

TEST(OhlcValidate, FindsTheFirstNonFiniteValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> ok{1, 2, 3, 4, 5, 6, 7, 8};
    Validate_Result r = validate_batch_simd(ok);
    EXPECT_TRUE(r.all_finite);
    EXPECT_EQ(r.first_bad, -1);
    EXPECT_TRUE(validate_batch_simd({}).all_finite);

    // With blocks of 8, size 19 is two whole blocks and a tail at 16 to 18, so its two cases hit
    // the first and last tail positions; size 16 with position 9 falls inside the second block.
    struct Case {
        int size, at;
        float bad;
    };
    // Short runs, inside a block of 8, and after the last whole block.
    for (Case c : {Case{5, 4, nan}, {8, 0, inf}, {16, 9, -inf}, {19, 16, nan}, {19, 18, inf}, {100, 99, -inf}}) {
        std::vector<float> v(c.size, 1.5f);
        v[c.at] = c.bad;
        if (c.at + 1 < c.size) v[c.size - 1] = nan;  // a later bad value does not win
        r = validate_batch_simd(v);
        EXPECT_FALSE(r.all_finite) << c.size << " " << c.at;
        EXPECT_EQ(r.first_bad, c.at) << c.size;
    }
}

TEST(OhlcInterpolate, SpreadsOpenToCloseOverJoinedEntries) {
    for (int n : {10, 7}) {
        std::vector<E> out(n, ohlc_sentinel<float>());
        // The last argument is the share of the move per entry. For n = 10 each entry covers 20 /
        // 10 = 2, so the first runs from 100 to 102. The source's high of 150 and low of 50 do not
        // appear in the output.
        interpolate_entries<float>(out, {100, 150, 50, 120}, 1.0f / float(n));
        EXPECT_FLOAT_EQ(out[0].open, 100);
        EXPECT_FLOAT_EQ(out[0].close, 100 + 20.0f / float(n));
        // 1/7 has no exact float form, so the last close is given a tolerance.
        EXPECT_NEAR(out[n - 1].close, 120, 1e-4);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(out[k].high, std::max(out[k].open, out[k].close));
            EXPECT_EQ(out[k].low, std::min(out[k].open, out[k].close));
            if (k) {
                EXPECT_FLOAT_EQ(out[k].open, out[k - 1].close) << k;
            }
        }
    }
    std::vector<E> falling(6);
    // Entry 2 opens near 113.3 and closes near 110, so on a falling move high must come from open.
    interpolate_entries<float>(falling, {120, 150, 50, 100}, 1.0f / 6);
    EXPECT_GT(falling[2].high, falling[2].low);
    EXPECT_EQ(falling[2].high, falling[2].open);

    std::vector<E> untouched(4, E{1, 2, 0, 1});
    // An invalid source writes nothing: the output keeps what it held before.
    interpolate_entries<float>(untouched, ohlc_sentinel<float>(), 0.25f);
    for (const E& e : untouched) expect_entry(e, 1, 2, 0, 1);
}

// Slots are taken modulo the capacity by multiplication; it must agree with
// the division for every capacity a wheel can have.
TEST(TimeSlots, MultiplicativeRemainderMatchesDivision) {
    const uint32_t divisors[] = {1, 2, 3, 7, 60, 1000, 1440, 2016, 3600, 65535, 1000003, 0x7FFFFFFF};
    // Values from 0x80000000 up have the top bit set and would go wrong in signed arithmetic;
    // those near a divisor, such as 59, 60 and 61, catch a quotient that is off by one.
    const uint32_t values[] = {0, 1, 2, 59, 60, 61, 3599, 3600, 86399, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (uint32_t d : divisors) {
        uint64_t magic = ts_mod_magic(d);
        for (uint32_t a : values) EXPECT_EQ(ts_mod_u32(a, magic, d), a % d) << a << " % " << d;
        // The largest product is 4999 * 7919 = 39587081, so nothing wraps in 32 bits. ASSERT ends
        // the test at the first mismatch instead of reporting thousands.
        for (uint32_t a = 0; a < 5000; ++a) ASSERT_EQ(ts_mod_u32(a * 7919u, magic, d), (a * 7919u) % d);
    }
}
