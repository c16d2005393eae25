// The shelf allocator: region shapes, shelf choice, reuse, dirty regions
// with overflow to a full upload, release with span merging, the orphan
// sweep, and a randomized run that checks live regions never overlap.
#include "atlas.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct Atlas_Owner {
    Atlas* atlas;
    explicit Atlas_Owner(int32_t w, int32_t h) : atlas(atlas_create(w, h)) {}
    ~Atlas_Owner() { atlas_destroy(atlas); }
};

std::string spans(const Atlas_Shelf& shelf) {
    std::string s;
    for (const Atlas_Span* p = shelf.free_spans; p; p = p->next) {
        s += "[" + std::to_string(p->x) + "+" + std::to_string(p->width) + "]";
    }
    return s;
}

TEST(Atlas, RegionShapesAndShelfPacking) {
    Atlas_Owner o(512, 512);
    Atlas* a = o.atlas;
    struct Case {
        int32_t texels;
        int32_t x, y, w, h;
    };
    const Case cases[] = {
        {100, 0, 0, 100, 1},    // one row, new shelf
        {100, 100, 0, 100, 1},  // same shelf, right of the first
        {1300, 0, 1, 512, 3},   // ceil(1300 / 512) rows, full width, new shelf
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texels);
        Atlas_Add_Result r = atlas_add(nullptr, a, c.texels, 512, 7);
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.is_new);
        EXPECT_EQ(r.item->x, c.x);
        EXPECT_EQ(r.item->y, c.y);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
        EXPECT_EQ(r.item->end.x, c.x + c.w);
        EXPECT_EQ(r.item->end.y, c.y + c.h);
        EXPECT_EQ(r.item->owner_widget_idx, 7);
    }
    EXPECT_EQ(a->shelves.size(), 2u);
    EXPECT_TRUE(a->allocated_this_frame);
    EXPECT_EQ(a->dirty_regions.size(), 3u);

    // A two-row request prefers the smallest waste among taller shelves with
    // a wide enough span: the 3-row shelf is full, so a new shelf opens.
    Atlas_Add_Result two = atlas_add(nullptr, a, 700, 512, 1);
    ASSERT_TRUE(two.ok);
    EXPECT_EQ(two.item->y, 4);
    EXPECT_EQ(two.height, 2);

    // Texel n of a region wraps at the atlas width.
    int32_t x = 0, y = 0;
    atlas_texel_position(a, two.item, 600, &x, &y);
    EXPECT_EQ(x, 88);
    EXPECT_EQ(y, 5);

    EXPECT_FALSE(atlas_add(nullptr, a, 0, 512, 1).ok);
    EXPECT_FALSE(atlas_add(nullptr, nullptr, 5, 512, 1).ok);
    EXPECT_FALSE(atlas_add(nullptr, a, 5, 0, 1).ok);
}

TEST(Atlas, ReuseBySameOwnerMarksNothing) {
    Atlas_Owner o(256, 64);
    Atlas_Add_Result first = atlas_add(nullptr, o.atlas, 50, 256, 2);
    o.atlas->dirty_regions.clear();
    Atlas_Add_Result again = atlas_add(first.item, o.atlas, 40, 256, 2);
    EXPECT_EQ(again.item, first.item);
    EXPECT_FALSE(again.is_new);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.width, 40);
    EXPECT_TRUE(o.atlas->dirty_regions.empty());
    // Another owner, or a larger need, gets a new region.
    EXPECT_NE(atlas_add(first.item, o.atlas, 40, 256, 3).item, first.item);
    EXPECT_NE(atlas_add(first.item, o.atlas, 60, 256, 2).item, first.item);
}

TEST(Atlas, SixtyFifthRegionTurnsIntoAFullUpload) {
    Atlas_Owner o(4096, 64);
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(atlas_add(nullptr, o.atlas, 10, 4096, i).ok);
    EXPECT_EQ(o.atlas->dirty_regions.size(), 64u);
    EXPECT_FALSE(o.atlas->full_dirty);
    ASSERT_TRUE(atlas_add(nullptr, o.atlas, 10, 4096, 64).ok);
    EXPECT_EQ(o.atlas->dirty_regions.size(), 64u);
    EXPECT_TRUE(o.atlas->full_dirty);
    EXPECT_TRUE(o.atlas->never_uploaded);
    atlas_clear_upload_marks(o.atlas);
    EXPECT_FALSE(o.atlas->full_dirty || o.atlas->never_uploaded || o.atlas->allocated_this_frame);
    EXPECT_TRUE(o.atlas->dirty_regions.empty());
}

TEST(Atlas, ReleaseMergesSpansAndIgnoresInvalidRegions) {
    Atlas_Owner o(90, 10);
    Atlas* a = o.atlas;
    Atlas_Item* left = atlas_add(nullptr, a, 30, 90, 1).item;
    Atlas_Item* middle = atlas_add(nullptr, a, 30, 90, 1).item;
    Atlas_Item* right = atlas_add(nullptr, a, 30, 90, 1).item;
    EXPECT_EQ(spans(a->shelves[0]), "");
    EXPECT_TRUE(atlas_remove(a, middle));
    EXPECT_EQ(spans(a->shelves[0]), "[30+30]");
    EXPECT_TRUE(atlas_remove(a, left));
    EXPECT_EQ(spans(a->shelves[0]), "[0+60]");
    EXPECT_TRUE(atlas_remove(a, right));
    EXPECT_EQ(spans(a->shelves[0]), "[0+90]");

    // A region given back twice, or one from no shelf, changes nothing.
    EXPECT_FALSE(atlas_remove(a, right));
    EXPECT_EQ(spans(a->shelves[0]), "[0+90]");
    Atlas_Item stray;
    stray.shelf_index = 5;
    EXPECT_FALSE(atlas_remove(a, &stray));
    EXPECT_FALSE(atlas_remove(a, nullptr));
    EXPECT_FALSE(atlas_remove(nullptr, left));
}

TEST(Atlas, TallRequestFailsWithoutRoomBelowTheShelves) {
    Atlas_Owner o(100, 4);
    ASSERT_TRUE(atlas_add(nullptr, o.atlas, 10, 100, 1).ok);   // shelf of 1 row
    ASSERT_TRUE(atlas_add(nullptr, o.atlas, 200, 100, 1).ok);  // shelf of 2 rows
    // 90 of the first shelf's texels are free, yet a 2-row request has no
    // shelf with a full-width span and only 1 row below: it fails.
    Atlas_Add_Result r = atlas_add(nullptr, o.atlas, 150, 100, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.item, nullptr);
    EXPECT_FALSE(atlas_add(nullptr, o.atlas, 101, 100, 1).ok || atlas_add(nullptr, o.atlas, 500, 100, 1).ok);
}

TEST(Atlas, DefaultsAndOrphanSweep) {
    Atlas_Owner tiny(0, 0);
    EXPECT_EQ(tiny.atlas->width, 64);
    EXPECT_EQ(tiny.atlas->height, 64);

    Atlas_Owner o(64, 64);
    Atlas_Item* keep = atlas_add(nullptr, o.atlas, 8, 64, 5).item;
    Atlas_Item* gone = atlas_add(nullptr, o.atlas, 8, 64, 6).item;
    Atlas_Item* overlay = atlas_add(nullptr, o.atlas, 8, 64, -1).item;
    Atlas_Item* freed = atlas_add(nullptr, o.atlas, 8, 64, 9).item;
    atlas_remove(o.atlas, freed);
    atlas_sweep_orphans(o.atlas, 6);
    EXPECT_EQ(keep->owner_widget_idx, 5);
    EXPECT_EQ(gone->owner_widget_idx, -1);
    EXPECT_EQ(overlay->owner_widget_idx, -1);
    EXPECT_GE(overlay->shelf_index, 0);  // overlays are not swept
    EXPECT_EQ(spans(o.atlas->shelves[0]), "[8+8][24+40]");

    // Regions taken after a sweep are found by the next one, and a sweep
    // for a larger tree leaves everything alone.
    Atlas_Item* later = atlas_add(nullptr, o.atlas, 8, 64, 12).item;
    atlas_sweep_orphans(o.atlas, 20);
    EXPECT_EQ(later->owner_widget_idx, 12);
    atlas_sweep_orphans(o.atlas, 13);
    EXPECT_EQ(later->owner_widget_idx, 12);
    atlas_sweep_orphans(o.atlas, 12);
    EXPECT_EQ(later->owner_widget_idx, -1);
    EXPECT_EQ(keep->owner_widget_idx, 5);
    Atlas_Item* again = atlas_add(nullptr, o.atlas, 8, 64, 7).item;
    atlas_sweep_orphans(o.atlas, 7);
    EXPECT_EQ(again->owner_widget_idx, -1);
    EXPECT_EQ(keep->owner_widget_idx, 5);
}

TEST(Atlas, RandomizedLiveRegionsNeverOverlap) {
    std::mt19937 rng(99);
    Atlas_Owner o(128, 128);
    std::vector<Atlas_Item*> live;
    for (int step = 0; step < 3000; ++step) {
        if (!live.empty() && rng() % 3 == 0) {
            const size_t k = rng() % live.size();
            ASSERT_TRUE(atlas_remove(o.atlas, live[k]));
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            const int32_t texels = 1 + static_cast<int32_t>(rng() % (rng() % 4 == 0 ? 400 : 60));
            Atlas_Add_Result r = atlas_add(nullptr, o.atlas, texels, 128, 1);
            if (!r.ok) continue;
            ASSERT_GE(int64_t(r.width) * r.height, texels);
            live.push_back(r.item);
        }
        std::vector<int> cover(128 * 128, 0);
        for (const Atlas_Item* it : live) {
            ASSERT_LE(it->x + it->width, 128);
            ASSERT_LE(it->y + it->height, 128);
            for (int y = it->y; y < it->y + it->height; ++y) {
                for (int x = it->x; x < it->x + it->width; ++x) ASSERT_EQ(cover[y * 128 + x]++, 0) << step;
            }
        }
        for (const Atlas_Shelf& shelf : o.atlas->shelves) {
            for (const Atlas_Span* s = shelf.free_spans; s && s->next; s = s->next) {
                ASSERT_LT(s->x + s->width, s->next->x) << "spans overlap or touch";
            }
        }
    }
}

}  // namespace
