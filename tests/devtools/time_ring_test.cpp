/*
 * Checks a ring that keeps one open, high, low and close entry per period for the newest periods
 * only. The tests insert rising timestamps, then look at single entries, ranges and the latest
 * one, with attention to wrapping, skipped periods and the alignment of periods. Failed
 * allocations and an insert that goes back in time are covered at the end.
 */
#include <gtest/gtest.h>

#include "time_ring.h"
#include "ts_test_alloc.h"

namespace {

using Ring = Time_Ring<float>;

// The ring is made through the counting allocator and destroyed in TearDown before the count is
// checked, so tests only have to free their ranges.
struct Ring_Fixture : ::testing::Test {
    Test_Allocator alloc;
    Ring* ring = nullptr;
    void make(int64_t g, int32_t cap) { ring = time_ring_create<float>(g, cap, alloc.allocator()); }
    void TearDown() override {
        time_ring_destroy(ring);
        EXPECT_EQ(alloc.live, 0);
    }
};

}  // namespace

TEST_F(Ring_Fixture, InOrderInsertsGetRangeAndLatest) {
    make(1, 60);
    ASSERT_NE(ring, nullptr);
    // The entries must start on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ring->entries) % 64, 0u);
    for (int i = 0; i < 3; ++i) time_ring_insert(ring, 1000 + i, 100.0f + float(i));
    Entry_Lookup<float> l = time_ring_get(ring, 1001);
    ASSERT_TRUE(l.found);
    EXPECT_EQ(l.entry.open, 101);
    EXPECT_EQ(l.entry.close, 101);
    // Both ends are included, so 1000 to 1002 gives three entries. They lie side by side in the
    // ring, which lets the range point into it instead of copying.
    Entry_Range<float> r = time_ring_range(ring, 1000, 1002, alloc.allocator());
    EXPECT_EQ(r.entries.size(), 3u);
    EXPECT_FALSE(r.allocated);
    // Freeing a view is allowed, so callers need not look at allocated first.
    entry_range_free(&r, alloc.allocator());
    l = time_ring_latest(ring);
    ASSERT_TRUE(l.found);
    EXPECT_EQ(l.entry.close, 102);

    // An equal timestamp updates its slot.
    time_ring_insert(ring, 1002, 90.0f);
    l = time_ring_get(ring, 1002);
    // The slot held 102 alone, so 90 becomes its low and close while the open stays at the first
    // value.
    EXPECT_EQ(l.entry.low, 90);
    EXPECT_EQ(l.entry.close, 90);
    EXPECT_EQ(l.entry.open, 102);

    // Outside the live window or without data: not found, four zeros.
    for (int64_t ts : {int64_t(1003), int64_t(942), int64_t(990)}) {
        // With 60 slots and 1002 as the newest, the window is 943 to 1002: 1003 is one past it,
        // 942 one before it, and 990 is inside but was never written.
        l = time_ring_get(ring, ts);
        EXPECT_FALSE(l.found) << ts;
        EXPECT_EQ(l.entry.high, 0);
    }
}

TEST_F(Ring_Fixture, WrapsKeepingTheLastLap) {
    make(1, 60);
    // Five full laps of 60, leaving 240 to 299.
    for (int64_t ts = 0; ts < 300; ++ts) time_ring_insert(ring, ts, float(ts));
    for (int64_t ts = 240; ts < 300; ++ts) {
        Entry_Lookup<float> l = time_ring_get(ring, ts);
        ASSERT_TRUE(l.found) << ts;
        // A reused slot starts afresh instead of keeping a lap-old open.
        EXPECT_EQ(l.entry.open, float(ts));
        EXPECT_EQ(l.entry.close, float(ts));
    }
    EXPECT_FALSE(time_ring_get(ring, 239).found);

    // A range that wraps past the last slot is a copy; one that does not is
    // a view.
    Entry_Range<float> r = time_ring_range(ring, 290, 299, alloc.allocator());
    EXPECT_FALSE(r.allocated);
    // These overwrite slots 0 to 9, so the range below starts in slot 40 and ends in slot 5: 20
    // entries up to the last slot and 6 from the start, 26 in all.
    for (int64_t ts = 300; ts < 310; ++ts) time_ring_insert(ring, ts, float(ts));
    Entry_Range<float> w = time_ring_range(ring, 280, 305, alloc.allocator());
    ASSERT_TRUE(w.allocated);
    ASSERT_EQ(w.entries.size(), 26u);
    for (int k = 0; k < 26; ++k) EXPECT_EQ(w.entries[k].close, float(280 + k));
    entry_range_free(&w, alloc.allocator());
    // An end before the start gives an empty range.
    EXPECT_TRUE(time_ring_range(ring, 10, 0, alloc.allocator()).entries.empty());
    // A request far wider than the ring is cut to the live window, here 250 to 309.
    Entry_Range<float> capped = time_ring_range(ring, 0, 100000, alloc.allocator());
    EXPECT_EQ(capped.entries.size(), 60u);
    entry_range_free(&capped, alloc.allocator());
}

// After a jump, the slots of the skipped periods hold no data: before they
// were reset, a lookup inside the window returned the values of a lap ago.
TEST_F(Ring_Fixture, SkippedPeriodsAreEmptyAfterAJump) {
    make(10, 6);
    // Two values in each of the six periods, so every slot is filled before the jump.
    for (int64_t ts = 0; ts < 60; ts += 5) time_ring_insert(ring, ts, 1000.0f + float(ts));
    time_ring_insert(ring, 105, 1.0f);
    Entry_Lookup<float> l = time_ring_get(ring, 105);
    ASSERT_TRUE(l.found);
    // Period 100 reuses the slot of period 40, which held 1040 and 1045. An open and high of 1
    // show that it was cleared first.
    EXPECT_EQ(l.entry.open, 1);
    EXPECT_EQ(l.entry.high, 1);
    // These fall in the skipped periods 60, 70 and 90, which are inside the window of 50 to 109.
    for (int64_t ts : {int64_t(60), int64_t(75), int64_t(95)}) EXPECT_FALSE(time_ring_get(ring, ts).found) << ts;
    // The base is the first timestamp aligned down to the granularity.
    EXPECT_EQ(ring->base_time, 0);
}

TEST_F(Ring_Fixture, UnalignedFirstTimestampKeepsPeriodsOnMultiples) {
    make(10, 6);
    time_ring_insert(ring, 1005, 1.0f);
    time_ring_insert(ring, 1012, 2.0f);
    time_ring_insert(ring, 1019, 3.0f);
    // Periods start at multiples of 10, not at the first timestamp. Counted from 1005, the value
    // at 1012 would have joined the first period; here it opens 1010 and 1019 closes it.
    EXPECT_EQ(ring->base_time, 1000);
    Entry_Lookup<float> l = time_ring_get(ring, 1010);
    ASSERT_TRUE(l.found);
    EXPECT_EQ(l.entry.open, 2);
    EXPECT_EQ(l.entry.close, 3);
    EXPECT_EQ(time_ring_get(ring, 1005).entry.close, 1);
}

TEST_F(Ring_Fixture, FailedAllocationLeavesNothing) {
    // Creation makes at least two allocations. Failing the second is the harder case, as the first
    // block must be given back.
    for (int fail_at = 0; fail_at < 2; ++fail_at) {
        alloc.fail_after = fail_at;
        EXPECT_EQ(time_ring_create<float>(1, 60, alloc.allocator()), nullptr);
        EXPECT_EQ(alloc.live, 0);
    }
    alloc.fail_after = -1;
    make(1, 60);
    for (int64_t ts = 0; ts < 100; ++ts) time_ring_insert(ring, ts, 1.0f);
    alloc.fail_after = 0;
    // The window is 40 to 99, and 50 to 70 wraps past slot 59, so a copy is needed. When its
    // allocation fails the range is empty and not marked as allocated, and the ring itself is
    // unharmed.
    Entry_Range<float> r = time_ring_range(ring, 50, 70, alloc.allocator());
    EXPECT_TRUE(r.entries.empty());
    EXPECT_FALSE(r.allocated);
    alloc.fail_after = -1;
}

TEST(TimeRingDeath, OutOfOrderInsertStops) {
    Time_Ring<double>* ring = time_ring_create<double>(1, 60, ts_heap_allocator());
    time_ring_insert(ring, 100, 1.0);
    // The insert runs in a child process that dies, so the ring in this process is untouched and
    // can still be destroyed. With a granularity of 1, 99 belongs to an earlier period than 100.
    EXPECT_DEATH(time_ring_insert(ring, 99, 1.0),
                 "Time_Ring: out-of-order insert detected. Use Time_Wheel for out-of-order data.");
    time_ring_destroy(ring);
}
