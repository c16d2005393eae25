// Cache entries: moves to a new declaration with all-or-nothing rollback,
// release, and the write and render slots.
#include "geometry_cache.h"

#include <gtest/gtest.h>

#include <random>

namespace {

class GeometryCacheTest : public ::testing::Test {
protected:
    void SetUp() override { geometry_store_init(&store, 16); }
    void TearDown() override { geometry_store_destroy(&store); }

    // Moves the entry and commits the declaration, as the collection does.
    void move(Geometry_Cache_Entry* e, const Geometry_Decl& d) {
        // The declaration is replaced only after the call, because until then the entry's old one
        // tells how long its present ranges are. A failed assertion here leaves this helper, not
        // the test that called it.
        ASSERT_TRUE(geometry_cache_entry_realloc(&store, e, d));
        e->decl = d;
        e->valid = true;
    }

    Geometry_Store store;
};

// A declaration with fill geometry alone. The flag follows the vertex count, so indices without
// vertices do not set it.
Geometry_Decl fill(uint32_t verts, uint32_t indices) {
    Geometry_Decl d;
    d.fill_verts = verts;
    d.fill_indices = indices;
    d.has_fill = verts > 0;
    return d;
}

TEST_F(GeometryCacheTest, ShrinkKeepsTheOffsetAndGrowthMovesAfterwards) {
    Geometry_Cache_Entry e;
    move(&e, fill(100, 150));
    EXPECT_EQ(e.fill_v_offset, 0u);

    move(&e, fill(80, 150));
    EXPECT_EQ(e.fill_v_offset, 0u);
    // The 20 vertices cut off the end go to the free list, while the entry stays at offset 0 with
    // the first 80.
    ASSERT_EQ(store.fill_vertices.free.size(), 1u);
    EXPECT_EQ(store.fill_vertices.free[0].offset, 80u);
    EXPECT_EQ(store.fill_vertices.free[0].count, 20u);

    // 120 does not fit the 20-element hole; the old 80 are freed only after
    // the new range was taken, so the widget never reuses its own range.
    move(&e, fill(120, 150));
    // The new range is bumped at used = 100. Releasing the old {0, 80} afterwards joins it with
    // the hole {80, 20}, which leaves the single free range {0, 100}.
    EXPECT_EQ(e.fill_v_offset, 100u);
    ASSERT_EQ(store.fill_vertices.free.size(), 1u);
    EXPECT_EQ(store.fill_vertices.free[0].offset, 0u);
    EXPECT_EQ(store.fill_vertices.free[0].count, 100u);
}

TEST_F(GeometryCacheTest, DroppedTextSlotIsFreedAndItsOffsetsCleared) {
    Geometry_Decl two;
    two.has_text = true;
    two.text_font_count = 2;
    two.text_verts[0] = 8, two.text_indices[0] = 12;
    two.text_verts[1] = 4, two.text_indices[1] = 6;
    Geometry_Cache_Entry e;
    move(&e, two);
    EXPECT_EQ(e.text_v_offsets[1], 8u);

    // The copy still carries counts for font 1; only text_font_count drops. The slot has to be
    // freed because it lies past the font count, not because its count is zero.
    Geometry_Decl one = two;
    one.text_font_count = 1;
    move(&e, one);
    EXPECT_EQ(e.text_v_offsets[0], 0u);
    EXPECT_EQ(e.text_v_offsets[1], 0u);
    EXPECT_EQ(e.text_i_offsets[1], 0u);
    ASSERT_EQ(store.text_vertices.free.size(), 1u);
    EXPECT_EQ(store.text_vertices.free[0].offset, 8u);
    // Font 1's indices began after the 12 of font 0, and they are released along with its
    // vertices.
    EXPECT_EQ(store.text_indices.free[0].offset, 12u);
}

// The stroke index request fails at the cap after three requests succeeded:
// everything handed out during the call is free again and the entry still
// describes its old, intact ranges.
TEST_F(GeometryCacheTest, FailureHalfWayLeavesTheOldRangesIntact) {
    Geometry_Cache_Entry e;
    Geometry_Decl old = fill(10, 12);
    old.has_stroke = true;
    old.stroke_verts = 5;
    old.stroke_indices = 6;
    move(&e, old);
    // A copy to compare with, since the call works on the entry in place and has to put back
    // whatever it changed.
    const Geometry_Cache_Entry before = e;

    Geometry_Decl huge = old;
    huge.fill_verts = 3000;                  // bumps and grows
    huge.fill_indices = 20;                  // bumps
    huge.stroke_verts = 600;                 // bumps and grows
    huge.stroke_indices = 16777217;          // past the cap
    EXPECT_FALSE(geometry_cache_entry_realloc(&store, &e, huge));
    EXPECT_TRUE(store.stroke_indices.cap_reached);

    EXPECT_EQ(e.fill_v_offset, before.fill_v_offset);
    EXPECT_EQ(e.fill_i_offset, before.fill_i_offset);
    EXPECT_EQ(e.stroke_v_offset, before.stroke_v_offset);
    EXPECT_EQ(e.stroke_i_offset, before.stroke_i_offset);
    // The new ranges went back to the free lists; `used` stays raised.
    auto only_free = [](const auto& buffer, uint32_t offset, uint32_t count) {
        return buffer.free.size() == 1 && buffer.free[0].offset == offset && buffer.free[0].count == count;
    };
    EXPECT_TRUE(only_free(store.fill_vertices, 10, 3000));
    // 10 old vertices plus the 3000 given back. Rolling back frees the range but does not lower
    // used.
    EXPECT_EQ(store.fill_vertices.used, 3010u);
    EXPECT_TRUE(only_free(store.fill_indices, 12, 20));
    EXPECT_TRUE(only_free(store.stroke_vertices, 5, 600));
    // This is the request that was refused, so no new range exists to give back, and the old one
    // must not have been released.
    EXPECT_TRUE(store.stroke_indices.free.empty());

    // The old ranges are still allocated: a request of their size cannot
    // land on them.
    Geometry_Range_Alloc r;
    ASSERT_TRUE(geometry_buffer_alloc_range(&store.fill_vertices, 0, 0, 3000, &r));
    // An exact fit for the hole left by the rollback. Landing at 0 would mean that the old ten
    // vertices had been released by mistake.
    EXPECT_EQ(r.offset, 10u);
}

TEST_F(GeometryCacheTest, ReleaseGivesBackRangesAndRegionsEvenWhenInvalid) {
    Atlas* curve = atlas_create(64, 64);
    Atlas* band = atlas_create(64, 64);
    Atlas* stroke = atlas_create(64, 64);
    const Geometry_Entry_Atlases atlases{curve, band, stroke};

    Geometry_Cache_Entry e;
    move(&e, fill(10, 12));
    e.valid = false;  // e.g. released after a failed first write
    // Regions as tall as the atlas, owned by widget 3, so each atlas has a single shelf holding
    // just one region.
    e.curve_region = atlas_add(nullptr, curve, 30, 64, 3).item;
    e.band_region = atlas_add(nullptr, band, 5, 64, 3).item;
    e.stroke_region = atlas_add(nullptr, stroke, 9, 64, 3).item;
    e.simple_rect_instances.resize(4);
    // Two kinds of resources with different conditions: buffer ranges are released only for a
    // valid entry, atlas regions whether it is valid or not.
    geometry_cache_entry_give_back(&store, &e, &atlases);

    EXPECT_TRUE(store.fill_vertices.free.empty());  // not valid: ranges untouched
    for (Atlas* a : {curve, band, stroke}) {
        ASSERT_EQ(a->shelves.size(), 1u);
        ASSERT_NE(a->shelves[0].free_spans, nullptr);
        // The released region and the rest of the shelf must merge into one span: 30 + 34, 5 + 59
        // and 9 + 55 each give 64.
        EXPECT_EQ(a->shelves[0].free_spans->width, 64);  // the whole shelf is free again
    }
    EXPECT_FALSE(e.valid);
    EXPECT_EQ(e.curve_region, nullptr);
    EXPECT_TRUE(e.simple_rect_instances.empty());

    move(&e, fill(10, 12));
    // Without atlases the buffer ranges are still released. That suits an entry like this one,
    // whose regions were cleared above.
    geometry_cache_entry_give_back(&store, &e, nullptr);
    EXPECT_EQ(store.fill_vertices.free.size(), 1u);
    atlas_destroy(curve);
    atlas_destroy(band);
    atlas_destroy(stroke);
}

TEST_F(GeometryCacheTest, SlotsCoverTheEntryRanges) {
    Geometry_Cache_Entry e;
    Geometry_Decl d = fill(6, 9);
    d.simple_rect_count = 2;
    d.has_simple_rect = true;
    move(&e, d);
    Geometry_Cache_Entry other;
    // Placed behind the first entry, so its vertices start at 6 and its indices at 9. Nonzero
    // offsets show that the slices are really offset into the shared arrays.
    move(&other, fill(3, 3));

    geometry_cache_prepare_simple_instances(&other, fill(3, 3));
    const Geometry_Decl decl_other = fill(3, 3);
    // The write slot takes the declaration separately, because new geometry is written before the
    // entry commits to it; the render slot further down relies on the one stored in the entry.
    Geometry_Slot w = geometry_cache_make_write_slot(&store, &other, &decl_other);
    ASSERT_TRUE(w.valid);
    EXPECT_EQ(w.fill_verts.data(), store.fill_vertices.data.data() + 6);
    EXPECT_EQ(w.fill_indices.size(), 3u);
    // Filled with a nonzero value first, so that the zero read back from element 9, the entry's
    // first index, can only come from the clear.
    std::fill(w.fill_indices.begin(), w.fill_indices.end(), uint16_t(7));
    geometry_slot_clear(&w, decl_other);
    EXPECT_EQ(store.fill_indices.data[9], 0u);

    geometry_cache_prepare_simple_instances(&e, d);
    Geometry_Slot r = geometry_cache_make_render_slot(&store, &e);
    EXPECT_EQ(r.simple_rect_instances.size(), 2u);
    // Offset 0 although the fill ranges sit in shared arrays: the simple instances are kept in the
    // entry itself.
    EXPECT_EQ(r.simple_rect_offset, 0u);
    EXPECT_EQ(r.stroke_verts.size(), 0u);

    // A declaration without fill: empty slices, the stored offset kept.
    Geometry_Cache_Entry no_fill;
    no_fill.valid = true;
    no_fill.fill_v_offset = 33;
    Geometry_Slot nf = geometry_cache_make_render_slot(&store, &no_fill);
    EXPECT_TRUE(nf.fill_verts.empty());
    EXPECT_EQ(nf.fill_v_offset, 33u);

    // A default entry is not valid and gives an invalid render slot; a missing declaration does
    // the same for a write slot, even with a valid entry.
    Geometry_Cache_Entry invalid;
    EXPECT_FALSE(geometry_cache_make_render_slot(&store, &invalid).valid);
    EXPECT_FALSE(geometry_cache_make_write_slot(&store, &e, nullptr).valid);

    // Emptied so that the one range expected below can only come from the marking call.
    store.fill_vertices.dirty.clear();
    geometry_store_mark_entry_dirty(&store, &other, decl_other);
    ASSERT_EQ(store.fill_vertices.dirty.size(), 1u);
    EXPECT_EQ(store.fill_vertices.dirty[0].offset, 6u);
    EXPECT_TRUE(store.stroke_vertices.dirty.empty());
}

TEST_F(GeometryCacheTest, CachedRegistrationMatchesTheRenderSlot) {
    Geometry_Cache_Entry e;
    Geometry_Decl d = fill(6, 9);
    d.has_text = true;
    d.text_font_count = 2;
    d.text_fonts[1] = static_cast<Font_Asset>(4);
    // Font 0 is left without geometry, so the test notices if font slots are packed together
    // instead of keeping their index.
    d.text_verts[1] = 3, d.text_indices[1] = 5;
    move(&e, fill(2, 2));  // something in front, so offsets are not 0
    Geometry_Cache_Entry f;
    move(&f, d);
    geometry_store_begin_declaration(&store);
    // The returned 0 is the position in the producer list; the 7 is kept as alloc_index and need
    // not match it.
    EXPECT_EQ(geometry_store_add_cached_producer(&store, 7, &f, {5, 6, 70, 80}, Producer_Type::Widget_Label), 0);
    geometry_store_end_declaration(&store);
    const Producer_Entry& p = store.producers[0];
    const Geometry_Slot r = geometry_cache_make_render_slot(&store, &f);
    EXPECT_EQ(p.alloc_index, 7);
    EXPECT_EQ(p.snapshot.bounds.w, 70);
    EXPECT_EQ(p.snapshot.decl.text_verts[1], 3u);
    EXPECT_EQ(store.total_text_i[1], 5u);
    EXPECT_EQ(store.total_fill_v, 6u);
    EXPECT_TRUE(p.slot.valid);
    // Comparing addresses and not contents shows that the registered slot refers to the entry's
    // own storage, with no second copy of the geometry.
    EXPECT_EQ(p.slot.fill_verts.data(), r.fill_verts.data());
    EXPECT_EQ(p.slot.fill_v_offset, 2u);
    EXPECT_EQ(p.slot.text_indices[1].data(), r.text_indices[1].data());
    EXPECT_EQ(p.slot.text_indices[1].size(), 5u);
    EXPECT_EQ(p.slot.text_fonts[1], static_cast<Font_Asset>(4));
    // Slots from the font count upwards stay empty.
    EXPECT_TRUE(p.slot.text_verts[2].empty());
}

TEST_F(GeometryCacheTest, RenderSlotOutsideItsBufferStops) {
    Geometry_Cache_Entry e;
    e.valid = true;
    e.decl = fill(10, 0);
    // Set by hand to a range no allocation would give: 1020 + 10 = 1030 in an array of 1024. The
    // death check runs the call in a child process, so the store can be used again afterwards.
    e.fill_v_offset = 1020;
    EXPECT_DEATH(geometry_cache_make_render_slot(&store, &e),
                 "\\[GEOM\\] fill vertex range OOB: start=1020 end=1030 len=1024");
    Geometry_Cache_Entry t;
    t.valid = true;
    t.decl.text_font_count = 2;
    t.decl.text_indices[1] = 5;
    // 4094 + 5 = 4099, three past the end of 4096. It is put in font 1 to check that the message
    // names the right font.
    t.text_i_offsets[1] = 4094;
    EXPECT_DEATH(geometry_cache_make_render_slot(&store, &t),
                 "\\[GEOM\\] text index range OOB: font=1 start=4094 end=4099 len=4096");
}

// Many entries moved, shrunk, failed and released at random: in every
// buffer the live ranges of the valid entries and the free list never
// overlap and together cover exactly [0, used).
TEST_F(GeometryCacheTest, RandomizedMovesKeepEntriesApart) {
    std::mt19937 rng(4242);
    std::vector<Geometry_Cache_Entry> entries(24);
    auto random_decl = [&] {
        Geometry_Decl d;
        // Zero counts are common on purpose, so that entries often gain or lose a whole kind of
        // geometry between moves.
        d.fill_verts = rng() % 3 ? rng() % 90 : 0;
        d.fill_indices = rng() % 120;
        d.stroke_verts = rng() % 2 ? rng() % 40 : 0;
        d.stroke_indices = rng() % 60;
        d.text_font_count = static_cast<int32_t>(rng() % 4);
        for (int i = 0; i < d.text_font_count; ++i) {
            d.text_verts[i] = rng() % 50;
            d.text_indices[i] = rng() % 70;
        }
        if (rng() % 10 == 0) d.stroke_indices = 16777217;  // fails half-way
        return d;
    };
    // Gives each element below used one owner: -1 for nobody yet, -2 for the free list, otherwise
    // the entry's position. A second claim on an element fails at once, and one still at -1 at the
    // end has leaked.
    auto check = [&](auto& buffer, auto ranges_of) {
        std::vector<int> owner(buffer.used, -1);
        for (size_t k = 0; k < entries.size(); ++k) {
            // An entry that is not valid holds no ranges, whatever its offsets and counts still
            // say.
            if (!entries[k].valid) continue;
            for (Geometry_Range r : ranges_of(entries[k])) {
                for (uint32_t e = r.offset; e < r.offset + r.count; ++e) {
                    ASSERT_LT(e, buffer.used);
                    ASSERT_EQ(owner[e], -1) << "element " << e << " shared by entries " << owner[e] << " and " << k;
                    owner[e] = static_cast<int>(k);
                }
            }
        }
        for (const Geometry_Range& r : buffer.free) {
            for (uint32_t e = r.offset; e < r.offset + r.count; ++e) {
                ASSERT_EQ(owner[e], -1) << "free element " << e << " held by entry " << owner[e];
                // Marking with -2 also exposes a free list that overlaps itself, since the second
                // visit no longer finds -1.
                owner[e] = -2;
            }
        }
        for (uint32_t e = 0; e < buffer.used; ++e) ASSERT_NE(owner[e], -1) << "element " << e << " lost";
    };
    for (int step = 0; step < 1500; ++step) {
        Geometry_Cache_Entry& e = entries[rng() % entries.size()];
        if (rng() % 6 == 0) {
            geometry_cache_entry_give_back(&store, &e, nullptr);
        } else {
            const Geometry_Decl d = random_decl();
            if (geometry_cache_entry_realloc(&store, &e, d)) {
                // Committed on success only. If a valid entry fails to move, its old declaration
                // stays, and the checks below then expect its old ranges to be intact.
                e.decl = d;
                e.valid = true;
            } else if (!e.valid) {
                // Nothing committed yet: the collection releases such an entry.
                geometry_cache_entry_give_back(&store, &e, nullptr);
            }
        }
        check(store.fill_vertices, [](const Geometry_Cache_Entry& x) {
            return std::vector<Geometry_Range>{{x.fill_v_offset, x.decl.fill_verts}};
        });
        check(store.fill_indices, [](const Geometry_Cache_Entry& x) {
            return std::vector<Geometry_Range>{{x.fill_i_offset, x.decl.fill_indices}};
        });
        check(store.stroke_indices, [](const Geometry_Cache_Entry& x) {
            return std::vector<Geometry_Range>{{x.stroke_i_offset, x.decl.stroke_indices}};
        });
        check(store.text_vertices, [](const Geometry_Cache_Entry& x) {
            std::vector<Geometry_Range> rs;
            // Counts past text_font_count may be left over from elsewhere and own nothing, so the
            // loop stops at the font count.
            for (int i = 0; i < x.decl.text_font_count; ++i) rs.push_back({x.text_v_offsets[i], x.decl.text_verts[i]});
            return rs;
        });
        // A failed assertion inside the lambda leaves only the lambda; without this the loop would
        // go on with a broken store.
        if (HasFatalFailure()) return;
    }
}

// A region is released when it differs from the entry's current one and belongs to the given
// widget. The first two calls each miss one of these conditions and must change nothing; an owner
// of -1 afterwards means released.
TEST(GeometryAtlasRollback, GivesBackOnlyFreshRegionsOfTheWidget) {
    Atlas* a = atlas_create(64, 64);
    Atlas_Item* current = atlas_add(nullptr, a, 10, 64, 4).item;
    Atlas_Item* fresh = atlas_add(nullptr, a, 10, 64, 4).item;
    Atlas_Item* foreign = atlas_add(nullptr, a, 10, 64, 9).item;
    geometry_atlas_release_on_rollback(a, current, current, 4);
    geometry_atlas_release_on_rollback(a, current, foreign, 4);
    EXPECT_EQ(foreign->owner_widget_idx, 9);
    geometry_atlas_release_on_rollback(a, current, fresh, 4);
    EXPECT_EQ(fresh->owner_widget_idx, -1);
    EXPECT_EQ(current->owner_widget_idx, 4);
    geometry_atlas_release_on_rollback(a, nullptr, foreign, -1);  // -1 accepts any owner
    EXPECT_EQ(foreign->owner_widget_idx, -1);
    atlas_destroy(a);
}

}  // namespace
