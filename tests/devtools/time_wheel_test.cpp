#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "time_wheel.h"
#include "ts_test_alloc.h"

namespace {

using Wheel = Time_Wheel<float>;

struct Wheel_Fixture : ::testing::Test {
    Test_Allocator alloc;
    std::vector<Wheel*> wheels;
    Wheel* make_default() { return keep(time_wheel_create<float>(alloc.allocator())); }
    Wheel* make(std::initializer_list<Tier_Config> config) {
        return keep(time_wheel_create_with_config<float>(std::span<const Tier_Config>(config.begin(), config.size()),
                                                         alloc.allocator()));
    }
    Wheel* keep(Wheel* w) {
        wheels.push_back(w);
        return w;
    }
    void TearDown() override {
        for (Wheel* w : wheels) time_wheel_destroy(w);
        EXPECT_EQ(alloc.live, 0);
    }
};

void expect_entry(Entry_Lookup<float> l, float o, float h, float lo, float c) {
    ASSERT_TRUE(l.found);
    EXPECT_EQ(l.entry.open, o);
    EXPECT_EQ(l.entry.high, h);
    EXPECT_EQ(l.entry.low, lo);
    EXPECT_EQ(l.entry.close, c);
}

}  // namespace

TEST_F(Wheel_Fixture, ConfigurationsAndLayout) {
    Wheel* w = make_default();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->num_tiers, 9);
    EXPECT_EQ(w->entry_count, 17078);
    EXPECT_EQ(w->tier_offsets[8], 17078 - 1000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w->entries) % 64, 0u);
    EXPECT_EQ(keep(time_wheel_create_minimal<float>(alloc.allocator()))->num_tiers, 3);
    std::vector<Tier_Config> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({int64_t(1) << i, 4});
    EXPECT_EQ(keep(time_wheel_create_with_config<float>(ten, alloc.allocator()))->num_tiers, 9);
    EXPECT_EQ(make({{1, 60}, {60, 10}})->num_tiers, 2);
    const int64_t live = alloc.live;
    for (int fail_at = 0; fail_at < 2; ++fail_at) {
        alloc.fail_after = fail_at;
        EXPECT_EQ(time_wheel_create<float>(alloc.allocator()), nullptr);
        EXPECT_EQ(alloc.live, live);
    }
    alloc.fail_after = -1;
}

TEST(TimeWheelDeath, BrokenConfigurationsStop) {
    const Tier_Config not_multiple[] = {{60, 10}, {90, 10}};
    const Tier_Config not_increasing[] = {{60, 10}, {60, 10}};
    EXPECT_DEATH(time_wheel_create_with_config<float>(not_multiple, ts_heap_allocator()),
                 "Tier granularity must be exact multiple of previous tier");
    EXPECT_DEATH(time_wheel_create_with_config<float>(not_increasing, ts_heap_allocator()),
                 "Tier granularity must increase monotonically");
}

TEST_F(Wheel_Fixture, PointQueriesAndBestTier) {
    Wheel* w = make_default();
    for (int64_t ts = 0; ts < 100; ++ts) time_wheel_insert(w, ts, float(ts * 10));
    expect_entry(time_wheel_get(w, 50, 0), 500, 500, 500, 500);
    EXPECT_EQ(find_best_tier(w, 50), 0);
    EXPECT_EQ(find_best_tier(w, 150), -1);
    EXPECT_FALSE(time_wheel_get(w, 50, 9).found);
    EXPECT_FALSE(time_wheel_get(w, 50, -1).found);

    Entry_Range<float> r = time_wheel_range(w, 0, 4, 0, alloc.allocator());
    EXPECT_EQ(r.entries.size(), 5u);
    EXPECT_FALSE(r.allocated);
    EXPECT_TRUE(time_wheel_range(w, 5, 0, 0, alloc.allocator()).entries.empty());
    EXPECT_TRUE(time_wheel_range(w, 0, 5, 12, alloc.allocator()).entries.empty());
}

TEST_F(Wheel_Fixture, OldValuesDropAndLateValuesMarkDirty) {
    Wheel* w = make_default();
    time_wheel_insert(w, 5000, 1.0f);
    time_wheel_insert(w, 5000 - 3600, 2.0f);
    EXPECT_FALSE(time_wheel_get(w, 1400, 0).found);
    EXPECT_EQ(w->dirty_max[1], INT64_MIN);
    time_wheel_insert(w, 4000, 3.0f);
    expect_entry(time_wheel_get(w, 4000, 0), 3, 3, 3, 3);
    for (int t = 1; t < 9; ++t) {
        EXPECT_EQ(w->dirty_min[t], 4000);
        EXPECT_EQ(w->dirty_max[t], 4000);
    }
    EXPECT_EQ(w->dirty_max[0], INT64_MIN);
}

TEST_F(Wheel_Fixture, OutOfOrderInsertsKeepTheLastValuePerTimestamp) {
    Wheel* w = make_default();
    std::mt19937 rng(7);
    std::vector<float> last(3600, -1);
    for (int k = 0; k < 3000; ++k) {
        int64_t ts = rng() % 3600;
        float v = float(rng() % 1000);
        time_wheel_insert(w, ts, v);
        last[ts] = v;
    }
    for (int64_t ts = 0; ts < 3600; ++ts) {
        Entry_Lookup<float> l = time_wheel_get(w, ts, 0);
        EXPECT_EQ(l.found, last[ts] >= 0) << ts;
        if (l.found) {
            EXPECT_EQ(l.entry.close, last[ts]) << ts;
        }
    }
}

TEST_F(Wheel_Fixture, ExportModes) {
    Wheel* w = make_default();
    time_wheel_insert(w, 0, 100.0f);
    time_wheel_insert(w, 2, 120.0f);
    time_wheel_insert(w, 4, 140.0f);
    OHLC_Entry<float> out[5];
    EXPECT_EQ(time_wheel_export<float>(w, out, Interpolation_Mode::None), 3);
    EXPECT_FALSE(ohlc_is_valid(out[1]));
    EXPECT_EQ(time_wheel_export<float>(w, out, Interpolation_Mode::Previous), 5);
    EXPECT_EQ(out[3].close, 120);
    EXPECT_EQ(time_wheel_export<float>(w, out, Interpolation_Mode::Linear), 5);
    EXPECT_EQ(out[1].open, 110);  // from the close at 0 to the open at 2
    EXPECT_EQ(out[1].close, 120);
    EXPECT_EQ(out[3].close, 140);
    // Leading and trailing gaps stay empty.
    Wheel* late = make_default();
    time_wheel_insert(late, 2, 1.0f);
    OHLC_Entry<float> six[6];
    EXPECT_EQ(time_wheel_export<float>(late, six, Interpolation_Mode::Previous), 4);
    EXPECT_FALSE(ohlc_is_valid(six[1]));
    EXPECT_EQ(time_wheel_export<float>(late, six, Interpolation_Mode::Linear), 1);
}

// A batch gives the entries of inserting its pairs one by one: with
// colliding slots inside one group of four, out of order, late and too old.
TEST_F(Wheel_Fixture, BatchMatchesSingleInserts) {
    struct Case {
        std::vector<int64_t> ts;
    };
    std::mt19937 rng(11);
    std::vector<int64_t> random_ts;
    for (int k = 0; k < 999; ++k) random_ts.push_back(10000 + int64_t(rng() % 5000));
    const Case cases[] = {
        {{5, 5, 6, 5, 7, 8, 9, 9}},
        {{100, 3700, 50, 3699, 1, 2, 3}},
        {random_ts},
    };
    for (const Case& c : cases) {
        Wheel* a = make_default();
        Wheel* b = make_default();
        std::vector<float> vals;
        for (size_t i = 0; i < c.ts.size(); ++i) vals.push_back(float(i));
        time_wheel_insert(a, 20, -1.0f);
        time_wheel_insert(b, 20, -1.0f);
        time_wheel_insert_batch<float>(a, c.ts, vals);
        for (size_t i = 0; i < c.ts.size(); ++i) time_wheel_insert(b, c.ts[i], vals[i]);
        EXPECT_EQ(a->current_time, b->current_time);
        time_wheel_flush_rollups(a);
        time_wheel_flush_rollups(b);
        for (int64_t ts = b->current_time - 3599; ts <= b->current_time; ++ts) {
            Entry_Lookup<float> x = time_wheel_get(a, ts, 0), y = time_wheel_get(b, ts, 0);
            ASSERT_EQ(x.found, y.found) << ts;
            EXPECT_EQ(std::memcmp(&x.entry, &y.entry, sizeof x.entry), 0) << ts;
        }
        for (int t = 1; t < 3; ++t)
            for (int64_t ts = b->current_time - 3600; ts <= b->current_time; ts += 60) {
                Entry_Lookup<float> x = time_wheel_get(a, ts, t), y = time_wheel_get(b, ts, t);
                ASSERT_EQ(x.found, y.found) << t << " " << ts;
                EXPECT_EQ(std::memcmp(&x.entry, &y.entry, sizeof x.entry), 0) << t << " " << ts;
            }
    }
    Wheel* w = make_default();
    time_wheel_insert_batch<float>(w, std::vector<int64_t>{1, 2}, std::vector<float>{1});
    EXPECT_FALSE(w->initialized);
}

TEST_F(Wheel_Fixture, FlushRollsUpAPeriodOnceItIsComplete) {
    Wheel* w = make({{1, 60}, {10, 60}});
    for (int64_t ts = 0; ts < 10; ++ts) time_wheel_insert(w, ts, 100.0f + float(ts));
    EXPECT_FALSE(w->pending_rollups & 1);
    time_wheel_insert(w, 10, 110.0f);
    EXPECT_TRUE(w->pending_rollups & 1);
    time_wheel_flush_rollups(w);
    EXPECT_FALSE(w->pending_rollups & 1);
    expect_entry(time_wheel_get(w, 0, 1), 100, 109, 100, 109);
    EXPECT_FALSE(time_wheel_get(w, 10, 1).found);  // still open
    OHLC_Entry<float> a = aggregate_range(w, 0, 0, 5);
    EXPECT_EQ(a.open, 100);
    EXPECT_EQ(a.close, 105);
    EXPECT_FALSE(ohlc_is_valid(aggregate_range(w, 4, 0, 5)));
}

// Periods start at multiples of each tier's granularity even when the first
// timestamp is not one; before, period 1010-1019 landed in the slot that
// timestamps 1015-1024 map to.
TEST_F(Wheel_Fixture, UnalignedFirstTimestamp) {
    Wheel* w = make({{1, 60}, {10, 60}});
    for (int64_t ts = 1005; ts < 1040; ++ts) time_wheel_insert(w, ts, float(ts));
    time_wheel_flush_rollups(w);
    EXPECT_EQ(w->epoch, 1005);
    EXPECT_EQ(w->tier_base_times[1], 1000);
    expect_entry(time_wheel_get(w, 1005, 1), 1005, 1009, 1005, 1009);
    for (int64_t p : {1010, 1020}) {
        expect_entry(time_wheel_get(w, p + 5, 1), float(p), float(p + 9), float(p), float(p + 9));
        EXPECT_EQ(find_best_tier(w, p + 5), 0);
    }
}

// Every completed period since the last flush is rolled up, not only the
// last one, and roll-ups cascade through the tiers in one flush.
TEST_F(Wheel_Fixture, EveryCompletedPeriodSinceTheLastFlushRollsUp) {
    Wheel* w = make_default();
    for (int64_t ts = 0; ts < 1800; ++ts) time_wheel_insert(w, ts, float(ts));
    time_wheel_flush_rollups(w);
    for (int64_t p = 0; p < 1740; p += 60) expect_entry(time_wheel_get(w, p, 1), float(p), float(p + 59), float(p), float(p + 59));
    for (int64_t p = 0; p < 1500; p += 300)
        expect_entry(time_wheel_get(w, p, 2), float(p), float(p + 299), float(p), float(p + 299));
    expect_entry(time_wheel_get(w, 0, 3), 0, 899, 0, 899);
    EXPECT_FALSE(time_wheel_get(w, 900, 3).found);

    // The first insert at timestamp 0 followed by a whole period later.
    Wheel* z = make_default();
    time_wheel_insert(z, 0, 5.0f);
    time_wheel_insert(z, 60, 6.0f);
    EXPECT_TRUE(z->pending_rollups & 1);
    time_wheel_flush_rollups(z);
    expect_entry(time_wheel_get(z, 0, 1), 5, 5, 5, 5);
}

// Data that a jump would push out of the finest tier before any flush is
// rolled up first; a long gap then shows as empty periods in every tier.
TEST_F(Wheel_Fixture, AJumpBetweenFlushesLosesNoCompletedPeriod) {
    Wheel* w = make_default();
    for (int64_t ts = 0; ts < 1800; ++ts) time_wheel_insert(w, ts, float(ts));
    const int64_t later = 2 * 86400 + 7;
    time_wheel_insert(w, later, 1.0f);
    time_wheel_flush_rollups(w);
    EXPECT_FALSE(time_wheel_get(w, 0, 0).found);
    expect_entry(time_wheel_get(w, 600, 2), 600, 899, 600, 899);
    expect_entry(time_wheel_get(w, 0, 4), 0, 1799, 0, 1799);
    expect_entry(time_wheel_get(w, 0, 5), 0, 1799, 0, 1799);
    // Inside tier 1's window, after the old data: empty, not a lap-old value.
    for (int64_t ts : {later - 86000, later - 3000, later - 60}) EXPECT_FALSE(time_wheel_get(w, ts, 1).found) << ts;
    EXPECT_EQ(find_best_tier(w, 900), 2);  // outside tier 1's day
}

// A slot reused a lap later starts afresh: before, the new period kept the
// old period's open and its high and low.
TEST_F(Wheel_Fixture, ReusedSlotsAreReset) {
    Wheel* w = make_default();
    time_wheel_insert(w, 0, 1000.0f);
    time_wheel_insert(w, 3600, 1.0f);
    expect_entry(time_wheel_get(w, 3600, 0), 1, 1, 1, 1);

    // A day later tier 1 wraps: rolled periods replace the old ones, and the
    // period still open shows nothing rather than its slot's old value.
    Wheel* d = make_default();
    for (int64_t ts = 0; ts < 7200; ts += 10) {
        time_wheel_insert(d, ts, 1000.0f);
        if (ts % 600 == 0) time_wheel_flush_rollups(d);
    }
    time_wheel_flush_rollups(d);
    for (int64_t ts = 86400; ts <= 86400 + 3630; ts += 10) time_wheel_insert(d, ts, 1.0f);
    time_wheel_flush_rollups(d);
    expect_entry(time_wheel_get(d, 86400, 1), 1, 1, 1, 1);
    expect_entry(time_wheel_get(d, 86400 + 3000, 1), 1, 1, 1, 1);
    EXPECT_FALSE(time_wheel_get(d, 86400 + 3610, 1).found);
}

TEST_F(Wheel_Fixture, LateDataReaggregatesTheTiersAbove) {
    Wheel* w = make_default();
    for (int64_t ts = 0; ts < 700; ++ts) time_wheel_insert(w, ts, 1.0f);
    time_wheel_flush_rollups(w);
    time_wheel_insert(w, 30, 500.0f);
    time_wheel_insert(w, 400, -500.0f);
    time_wheel_flush_rollups(w);
    expect_entry(time_wheel_get(w, 0, 1), 1, 500, 1, 1);
    expect_entry(time_wheel_get(w, 0, 2), 1, 500, 1, 1);
    expect_entry(time_wheel_get(w, 300, 2), 1, 1, -500, 1);
    EXPECT_EQ(w->dirty_max[1], INT64_MIN);
}

// A late value whose coarser period began before the finest tier's window:
// the part of the period the finest tier no longer holds keeps its summary
// instead of being dropped by the re-aggregation.
TEST_F(Wheel_Fixture, LateDataInAPeriodPartlyOutsideTheFinestWindow) {
    Wheel* w = make_default();
    time_wheel_insert(w, 0, 5.0f);
    for (int64_t ts = 1; ts < 60; ++ts) time_wheel_insert(w, ts, 10.0f);
    for (int64_t ts = 60; ts <= 3630; ++ts) time_wheel_insert(w, ts, 7.0f);
    time_wheel_flush_rollups(w);
    expect_entry(time_wheel_get(w, 0, 1), 5, 10, 5, 10);
    time_wheel_insert(w, 45, 1000.0f);
    time_wheel_flush_rollups(w);
    expect_entry(time_wheel_get(w, 0, 1), 5, 1000, 5, 10);
    expect_entry(time_wheel_get(w, 0, 2), 5, 1000, 5, 7);
}

// Against a plain model: every second's entry is built by the same updates,
// and every completed period of a coarser tier inside its window must equal
// the summary of the seconds it covers, through in-order data, late data,
// flushes at random moments and jumps longer than several tiers' spans.
TEST_F(Wheel_Fixture, CoarseTiersMatchAModelOfTheSeconds) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        Wheel* w = make_default();
        std::mt19937 rng(seed);
        std::map<int64_t, OHLC_Entry<float>> seconds;
        auto put = [&](int64_t ts, float v) {
            time_wheel_insert(w, ts, v);
            auto it = seconds.find(ts);
            seconds[ts] = it == seconds.end() ? ohlc_init(v) : ohlc_update(it->second, v);
        };
        int64_t now = 1000 + rng() % 5000;
        for (int step = 0; step < 30000; ++step) {
            uint32_t r = rng() % 1000;
            if (r < 2) now += 1000 + rng() % 300000;  // a gap in the data
            else now += 1 + rng() % 4;
            put(now, float(1 + rng() % 1000));
            if (rng() % 4 == 0) put(now - int64_t(rng() % 1800), float(1 + rng() % 1000));
            if (rng() % 100 == 0) time_wheel_flush_rollups(w);
        }
        time_wheel_flush_rollups(w);
        int with_data = 0;
        for (int t = 1; t < 5; ++t) {
            const int64_t g = w->tier_granularities[t];
            const int64_t end = now - now % g;  // start of the open period
            int64_t first = now - int64_t(w->tier_capacities[t]) * g + 1;
            first += (g - first % g) % g;
            for (int64_t p = first; p < end; p += g) {
                OHLC_Entry<float> want = ohlc_sentinel<float>();
                for (auto it = seconds.lower_bound(p); it != seconds.end() && it->first < p + g; ++it)
                    want = ohlc_merge(want, it->second);
                Entry_Lookup<float> got = time_wheel_get(w, p, t);
                ASSERT_EQ(got.found, ohlc_is_valid(want)) << "seed " << seed << " tier " << t << " period " << p;
                with_data += got.found;
                if (got.found) {
                    ASSERT_EQ(std::memcmp(&got.entry, &want, sizeof want), 0)
                        << "seed " << seed << " tier " << t << " period " << p;
                }
            }
        }
        EXPECT_GT(with_data, 100) << seed;
    }
}
