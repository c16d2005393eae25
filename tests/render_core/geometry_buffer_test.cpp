// Range requests, release with coalescing, growth to the cap, dirty-range
// compaction; tables for the fixed cases and randomized runs against a plain
// model of which elements are taken.
#include "geometry_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Ranges = std::vector<Geometry_Range>;

// Writes a list as text such as {0,4}{10,8}, so that one comparison checks offsets, counts and
// order together and a failure prints both lists whole.
std::string show(const Ranges& rs) {
    std::string s;
    for (const Geometry_Range& r : rs) s += "{" + std::to_string(r.offset) + "," + std::to_string(r.count) + "}";
    return s;
}

// Builds a buffer in a chosen state by setting used and the free list directly. Nothing checks
// them against each other, so a case has to pass free ranges that make sense below used.
Index_Buffer index_buffer(uint32_t capacity, uint32_t used, Ranges free) {
    Index_Buffer b;
    geometry_buffer_init(&b, capacity);
    b.used = used;
    b.free = std::move(free);
    return b;
}

TEST(GeometryBuffer, RangeRequestsTable) {
    struct Case {
        const char* what;
        Ranges free_before;
        uint32_t old_offset, old_count, new_count;
        uint32_t offset;
        bool allocated, release_old;
        // The part cut off by a shrink: going from 10 to 8 elements at 40 leaves {48, 2}. It is
        // reported to the caller and does not show up in free_after.
        Geometry_Range tail;
        Ranges free_after;
        uint32_t used_after;
    };
    const Case cases[] = {
        {"zero elements gives the old range back", {}, 7, 5, 0, 0, false, true, {0, 0}, {}, 64},
        {"shrink stays in place and reports the tail", {}, 40, 10, 8, 40, false, false, {48, 2}, {}, 64},
        {"same size stays in place", {}, 40, 10, 10, 40, false, false, {0, 0}, {}, 64},
        {"first fit takes the start of a larger range",
         {{0, 4}, {10, 8}},
         0,
         0,
         6,
         10,
         true,
         false,
         {0, 0},
         {{0, 4}, {16, 2}},
         64},
        {"an exact fit leaves the list", {{0, 4}, {10, 8}}, 0, 0, 4, 0, true, false, {0, 0}, {{10, 8}}, 64},
        {"nothing fits: bump at used", {{0, 4}, {10, 8}}, 0, 0, 9, 64, true, false, {0, 0}, {{0, 4}, {10, 8}}, 73},
        {"growth from an old range asks for a new one", {}, 20, 3, 5, 64, true, true, {0, 0}, {}, 69},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 64 of 128 elements are in use, so even the largest bump, 64 + 9 = 73, fits without
        // growth and the table tests placement alone.
        Index_Buffer b = index_buffer(128, 64, c.free_before);
        Geometry_Range_Alloc r;
        ASSERT_TRUE(geometry_buffer_alloc_range(&b, c.old_offset, c.old_count, c.new_count, &r));
        EXPECT_EQ(r.offset, c.offset);
        EXPECT_EQ(r.allocated, c.allocated);
        EXPECT_EQ(r.release_old, c.release_old);
        EXPECT_EQ(r.tail_offset, c.tail.offset);
        EXPECT_EQ(r.tail_count, c.tail.count);
        EXPECT_EQ(show(b.free), show(c.free_after));
        EXPECT_EQ(b.used, c.used_after);
        // The old range is never given back by the request itself.
        EXPECT_EQ(b.total_frees, 0u);
    }
    Geometry_Range_Alloc r;
    // The element type is spelled out because it cannot be deduced from a null pointer.
    EXPECT_FALSE(geometry_buffer_alloc_range<uint16_t>(nullptr, 0, 0, 4, &r));
}

// Releases must keep the list sorted and free of touching ranges. In the first row {4, 6} starts
// at the end of {0, 4} and ends at 10, where {10, 8} begins, so the three become {0, 18}. In the
// second, {5, 2} leaves a gap on either side and stays separate.
TEST(GeometryBuffer, ReleaseMergesWithBothNeighbours) {
    struct Case {
        Ranges before;
        Geometry_Range released;
        Ranges after;
    };
    const Case cases[] = {
        {{{0, 4}, {10, 8}}, {4, 6}, {{0, 18}}},
        {{{0, 4}, {10, 8}}, {5, 2}, {{0, 4}, {5, 2}, {10, 8}}},
        {{{10, 8}}, {2, 8}, {{2, 16}}},
        {{{0, 4}}, {4, 2}, {{0, 6}}},
        {{}, {30, 3}, {{30, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.before) + " + " + show({c.released}));
        Index_Buffer b = index_buffer(64, 40, c.before);
        geometry_buffer_free_range(&b, c.released);
        EXPECT_EQ(show(b.free), show(c.after));
        EXPECT_EQ(b.total_frees, 1u);
    }
}

TEST(GeometryBuffer, GrowthDoublesUpToTheCapAndRefusesPastIt) {
    Vertex_Buffer v;
    geometry_buffer_init(&v, 1024);
    Geometry_Range_Alloc r;
    ASSERT_TRUE(geometry_buffer_alloc_range(&v, 0, 0, 1500, &r));
    EXPECT_EQ(v.data.size(), 2048u);
    EXPECT_EQ(v.grow_count, 1u);

    // Initialising the same object again must start it afresh; the 1500 elements taken above no
    // longer count.
    geometry_buffer_init(&v, 400000);
    ASSERT_TRUE(geometry_buffer_alloc_range(&v, 0, 0, 450000, &r));
    // Doubling 400000 would give 800000, past the cap, so the array stops at the cap itself. The
    // request still fits, which is why cap_reached stays false.
    EXPECT_EQ(v.data.size(), 493447u);
    EXPECT_FALSE(v.cap_reached);

    geometry_buffer_init(&v, 400000);
    // One element more than the cap. The refusal sets the flag but must leave used and the array
    // length as they were.
    EXPECT_FALSE(geometry_buffer_alloc_range(&v, 0, 0, 493448, &r));
    EXPECT_TRUE(v.cap_reached);
    EXPECT_EQ(v.used, 0u);
    EXPECT_EQ(v.data.size(), 400000u);
    geometry_buffer_destroy(&v);

    Index_Buffer i;
    geometry_buffer_init(&i, 16);
    EXPECT_FALSE(geometry_buffer_alloc_range(&i, 0, 0, 16777217, &r));
    EXPECT_TRUE(i.cap_reached);
    // A refusal is not final: with cap_reached already set, the same buffer still serves a request
    // of exactly the cap.
    ASSERT_TRUE(geometry_buffer_alloc_range(&i, 0, 0, 16777216, &r));
    EXPECT_EQ(i.data.size(), 16777216u);
}

TEST(GeometryBuffer, StatisticsFollowAllocationAndRelease) {
    Index_Buffer b;
    geometry_buffer_init(&b, 100);
    Geometry_Range_Alloc r;
    ASSERT_TRUE(geometry_buffer_alloc_range(&b, 0, 0, 40, &r));
    ASSERT_TRUE(geometry_buffer_alloc_range(&b, 0, 0, 20, &r));
    EXPECT_EQ(b.peak_used, 60u);
    EXPECT_FLOAT_EQ(b.fragmentation_ratio, 0.4f);  // 40 never used of 100
    geometry_buffer_free_range(&b, {0, 40});
    // The 40 released elements and the 40 never used make 80 of 100. Releasing does not lower the
    // peak or the allocation count.
    EXPECT_FLOAT_EQ(b.fragmentation_ratio, 0.8f);
    EXPECT_EQ(b.total_allocs, 2u);
    EXPECT_EQ(b.total_frees, 1u);
    // Inconsistent bookkeeping (more free than used) reads as 0, unrepaired.
    b.free.push_back({60, 100});
    geometry_buffer_update_stats(&b);
    EXPECT_FLOAT_EQ(b.fragmentation_ratio, 0.0f);
}

// Compaction sorts, joins and cuts. In the first row {0, 5} and {5, 10} touch and become {0, 15},
// and {100, 50} would end at 150 but is cut at used = 120, leaving {100, 20}. A list with one
// range is passed through as it is, even where it reaches past used, as the last row shows.
TEST(GeometryBuffer, DirtyCompactionTable) {
    struct Case {
        const char* what;
        uint32_t used;
        Ranges dirty, after;
    };
    const Case cases[] = {
        {"sort, merge touching, cut at used",
         120,
         {{30, 10}, {0, 5}, {5, 10}, {100, 50}},
         {{0, 15}, {30, 10}, {100, 20}}},
        {"overlaps merge to the larger end", 200, {{10, 20}, {15, 3}, {0, 11}}, {{0, 30}}},
        {"empty and past-the-end ranges drop", 50, {{60, 5}, {3, 0}, {4, 2}}, {{4, 2}}},
        {"nothing used: all dropped", 0, {{0, 5}, {8, 2}}, {}},
        {"a single range is left alone", 10, {{5, 100}}, {{5, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The array is longer than used in every case, so used alone decides where ranges are cut.
        Index_Buffer b = index_buffer(256, c.used, {});
        b.dirty = c.dirty;
        geometry_buffer_compact_dirty(&b);
        EXPECT_EQ(show(b.dirty), show(c.after));
    }
}

TEST(GeometryBuffer, UploadRangesCutOnlyAtTheArrayLength) {
    Index_Buffer b = index_buffer(64, 10, {});
    b.dirty = {{5, 100}};
    // {5, 100} would end at 105 and is cut at the array length: 64 - 5 = 59. That used is only 10
    // plays no part here, unlike in compaction.
    EXPECT_EQ(show(geometry_buffer_upload_ranges(&b)), show({{5, 59}}));
    b.dirty = {{70, 3}};
    EXPECT_TRUE(geometry_buffer_upload_ranges(&b).empty());

    // An empty range must not remain in the list, and the full mark replaces what was there: the
    // leftover {70, 3} is gone afterwards too.
    geometry_buffer_mark_dirty_range(&b, {0, 0});
    geometry_buffer_mark_full_dirty(&b);
    EXPECT_EQ(show(b.dirty), show({{0, 10}}));
    b.used = 0;
    geometry_buffer_mark_full_dirty(&b);
    EXPECT_TRUE(b.dirty.empty());
}

// The allocator against a model that knows only which elements are taken:
// the free list must be exactly the gaps below `used`, every request must
// land on the first gap that fits (or at `used`), and live ranges never
// overlap.
TEST(GeometryBuffer, RandomizedAllocationMatchesAModel) {
    // A fixed seed gives the same sequence each time, so the run and step printed by a failure are
    // enough to find it again.
    std::mt19937 rng(12345);
    for (int run = 0; run < 20; ++run) {
        Index_Buffer b;
        geometry_buffer_init(&b, 32);
        std::vector<Geometry_Range> live;
        std::vector<bool> taken;

        for (int step = 0; step < 400; ++step) {
            // Releases are a little rarer than requests, so live ranges pile up while holes keep
            // opening between them.
            const bool do_free = !live.empty() && (rng() % 100) < 45;
            if (do_free) {
                const size_t k = rng() % live.size();
                const Geometry_Range r = live[k];
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
                // The model is updated from the same range that is handed to the buffer, so the
                // two can be compared after the step.
                for (uint32_t e = r.offset; e < r.offset + r.count; ++e) taken[e] = false;
                geometry_buffer_free_range(&b, r);
            } else {
                // Between 1 and 24 elements against an initial length of 32, so growth comes up
                // early in a run as well as reuse of holes.
                const uint32_t n = 1 + rng() % 24;
                // Expected: the first whole gap below `used` that is long
                // enough, else `used`.
                uint32_t first_fit = b.used;
                for (uint32_t e = 0; e < b.used;) {
                    if (taken[e]) {
                        ++e;
                        continue;
                    }
                    uint32_t end = e;
                    while (end < b.used && !taken[end]) ++end;
                    if (end - e >= n) {
                        first_fit = e;
                        break;
                    }
                    // The gap was too short; skip all of it, since starting inside it could only
                    // give a shorter one.
                    e = end;
                }
                Geometry_Range_Alloc r;
                // The expected offset had to be worked out before this call, which changes both
                // used and the free list.
                ASSERT_TRUE(geometry_buffer_alloc_range(&b, 0, 0, n, &r));
                ASSERT_EQ(r.offset, first_fit) << "run " << run << " step " << step;
                // A bump raises used past the model's end; the new elements start as not taken, so
                // the loop below can claim them.
                if (taken.size() < b.used) taken.resize(b.used, false);
                for (uint32_t e = r.offset; e < r.offset + n; ++e) {
                    ASSERT_FALSE(taken[e]) << "element " << e << " handed out twice";
                    taken[e] = true;
                }
                live.push_back({r.offset, n});
            }

            // The free list is exactly the model's gaps below `used`.
            Ranges gaps;
            for (uint32_t e = 0; e < b.used;) {
                if (taken[e]) {
                    ++e;
                    continue;
                }
                uint32_t end = e;
                while (end < b.used && !taken[end]) ++end;
                // Each gap is taken at its full length, so a free list holding two touching ranges
                // would differ from this one even though it covered the same elements.
                gaps.push_back({e, end - e});
                e = end;
            }
            ASSERT_EQ(show(b.free), show(gaps)) << "run " << run << " step " << step;
            ASSERT_LE(b.used, b.data.size());
        }
    }
}

// Compaction against a bitmap of the dirty elements below the limit.
TEST(GeometryBuffer, RandomizedCompactionCoversExactlyTheDirtyElements) {
    std::mt19937 rng(777);
    for (int run = 0; run < 200; ++run) {
        const uint32_t length = 64 + rng() % 64;
        // Can be up to 19 more than the array length, so that either of the two may be the limit.
        const uint32_t used = rng() % (length + 20);
        Index_Buffer b = index_buffer(length, used, {});
        const uint32_t limit = std::min(used, length);
        std::vector<bool> want(limit, false);
        // At least two ranges, because compaction leaves a list of one uncut and the bounds below
        // would not hold for it.
        const int n = 2 + static_cast<int>(rng() % 10);
        for (int i = 0; i < n; ++i) {
            // May be empty, overlap others or start beyond the limit; the bitmap takes just the
            // elements below the limit.
            Geometry_Range r{static_cast<uint32_t>(rng() % (length + 10)), static_cast<uint32_t>(rng() % 30)};
            b.dirty.push_back(r);
            for (uint32_t e = r.offset; e < r.offset + r.count && e < limit; ++e) want[e] = true;
        }
        geometry_buffer_compact_dirty(&b);
        std::vector<bool> got(limit, false);
        for (size_t i = 0; i < b.dirty.size(); ++i) {
            const Geometry_Range& r = b.dirty[i];
            ASSERT_GT(r.count, 0u);
            ASSERT_LE(r.offset + r.count, limit);
            if (i > 0) {
                // Strictly greater: ranges that merely touch should have been joined, so at least
                // one clean element lies between neighbours.
                ASSERT_GT(r.offset, b.dirty[i - 1].offset + b.dirty[i - 1].count) << "touching ranges left";
            }
            for (uint32_t e = r.offset; e < r.offset + r.count; ++e) got[e] = true;
        }
        ASSERT_EQ(got, want) << "run " << run;
    }
}

}  // namespace
