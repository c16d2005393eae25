// Text runs through a producer's slot: counting, narrowing to the run's
// fonts, writing, and advancing the per-font usage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "geometry_cache.h"
#include "text_measure.h"
#include "text_slot.h"
#include "vx_app_view_record.h"

namespace {

// Takes text runs through the two phases a producer goes through. First each run is counted and
// the counts are merged into one declaration, which sizes a range per font. Then each run is
// narrowed to the free part of those ranges, written there, and added to the usage, so that the
// next run starts behind it. Counts and written totals are in the run's own font order, while
// usage and ranges follow the slot's order; font_map leads from the first to the second.
std::string build_dir() { return std::getenv("VX_BUILD_DIR"); }

// A producer's slot over its own arrays, one range per declared font.
struct Slot_Fixture {
    std::vector<Slug_Vertex4U> verts[GEOMETRY_MAX_FONTS];
    std::vector<uint16_t> indices[GEOMETRY_MAX_FONTS];
    Geometry_Slot slot;

    // Sizes the arrays to exactly what was declared, so there is no spare room to hide an overrun.
    // The slot refers to these vectors, which must therefore not be resized while it is in use.
    // Indices start at 0xFFFF to show which were written. Without list_fonts the slot names no
    // fonts, and the mapping has to come from elsewhere.
    explicit Slot_Fixture(const Geometry_Decl& decl, bool list_fonts = true) {
        for (int k = 0; k < decl.text_font_count; ++k) {
            verts[k].assign(decl.text_verts[k], Slug_Vertex4U{});
            indices[k].assign(decl.text_indices[k], 0xFFFF);
            slot.text_verts[k] = verts[k];
            slot.text_indices[k] = indices[k];
        }
        if (list_fonts) {
            slot.text_font_count = decl.text_font_count;
            for (int k = 0; k < decl.text_font_count; ++k) slot.text_fonts[k] = decl.text_fonts[k];
        }
        slot.valid = true;
    }
};

class TextSlot : public ::testing::Test {
protected:
    void SetUp() override {
        // The font system outlives a single fixture, so anything left by earlier code is cleared
        // first. The program path is set before the registry is initialised, and the map is handed
        // to the application before any text call uses it.
        font_system_destroy(nullptr);
        app.font_textures = &map;
        font_set_program_path((build_dir() + "/bin/vx").c_str());
        font_system_init_registry(Font_Scheme_Mode::Full);
        text_set_linear_color_output(false);
    }
    void TearDown() override { font_system_destroy(&map); }

    // Uses the same size of 14 and the same zero spacing argument as write() below; with other
    // values the counts would no longer describe what is written.
    Text_Geometry_Counts count(const char* text, Font_Asset font = Font_Asset::Inter_Variable) {
        Text_Geometry_Counts c;
        EXPECT_TRUE(slug_count_text(text, font, &app, {}, &c, 14.0f, 0.0f));
        return c;
    }
    // The declaration phase of one producer: each run's counts added under its fonts.
    Geometry_Decl declare(std::initializer_list<Text_Geometry_Counts> runs) {
        // Accumulating merges runs that share a font into one range, and a font without geometry
        // gets none. "ab" lists three fonts but leads to a single range.
        Geometry_Decl decl;
        for (const Text_Geometry_Counts& c : runs) {
            Geometry_Decl one;
            one.has_text = true;
            one.text_font_count = c.font_count;
            for (int i = 0; i < c.font_count; ++i) {
                one.text_fonts[i] = c.fonts[i];
                one.text_verts[i] = c.verts[i];
                one.text_indices[i] = c.indices[i];
            }
            geometry_decl_accumulate(&decl, &one);
        }
        return decl;
    }
    // The write phase of one run, in the callers' order.
    float write(Slot_Fixture& f, const Geometry_Decl& decl, const char* text, float x, float y, Text_Slot_Usage* usage,
                int32_t wv[16], int32_t wi[16], Font_Asset font = Font_Asset::Inter_Variable) {
        const Text_Geometry_Counts c = count(text, font);
        Geometry_Slot narrowed;
        int64_t font_map[16];
        // Narrowing reads the usage before this run is added to it. Adding the totals afterwards
        // is what moves the next run forward; without that step it would overwrite this one.
        EXPECT_TRUE(text_geometry_counts_by_font(f.slot, &decl, c, usage, &narrowed, font_map));
        const float width = write_text_to_slot(&narrowed, text, font, 0xFF0000FFu, &app, 14.0f, x, y, 0.0f, {}, wv, wi);
        text_font_totals_add(usage, c.font_count, font_map, wv, wi);
        return width;
    }
    Font_Texture_Map map;
    VX_App_View app;  // the text procedures' application, holding the map above
};

TEST_F(TextSlot, RunsOfOneProducerFollowEachOtherInTheirFontRanges) {
    const Text_Geometry_Counts ab = count("ab"), cde = count("c de");
    EXPECT_EQ(ab.font_count, 3);
    EXPECT_EQ(ab.verts[0], 8u);
    EXPECT_EQ(ab.verts[1] + ab.verts[2] + ab.indices[1] + ab.indices[2], 0u) << "fallbacks count nothing";
    // "ab" needs 8 vertices and 12 indices. "c de" draws three glyphs, since the space has no
    // geometry, and needs 12 and 18. The shared range therefore holds 20 vertices and 30 indices.
    const Geometry_Decl decl = declare({ab, cde});
    ASSERT_EQ(decl.text_font_count, 1);
    Slot_Fixture f(decl);
    Text_Slot_Usage usage{};
    int32_t wv[16], wi[16];
    const float w1 = write(f, decl, "ab", 5.0f, 30.0f, &usage, wv, wi);
    EXPECT_FLOAT_EQ(w1, measure_text_with_asset("ab", Font_Asset::Inter_Variable, &map, 14.0f, 0.0f).width);
    EXPECT_EQ(wv[0], 8);
    EXPECT_EQ(wi[0], 12);
    write(f, decl, "c de", 0.0f, 60.0f, &usage, wv, wi);
    EXPECT_EQ(wv[0], 12);
    EXPECT_EQ(usage.total_vertices, 20);
    EXPECT_EQ(usage.total_indices, 30);
    EXPECT_EQ(usage.verts[0], 20u);
    // Every index of the second run points at its own vertices, behind the first run's.
    for (size_t k = 12; k < 30; ++k) {
        EXPECT_GE(f.indices[0][k], 8) << k;
        EXPECT_LT(f.indices[0][k], 20) << k;
    }
    EXPECT_GT(f.verts[0][0].position.x, 4.0f);
    EXPECT_LE(f.verts[0][0].position.y, 30.0f);
    EXPECT_GT(f.verts[0][8].position.y, 40.0f) << "second run placed at its own baseline";
    EXPECT_EQ(f.verts[0][0].color.red, 0xFF);
    EXPECT_EQ(f.verts[0][0].color.blue, 0x00);
    // The range is full now: a third run no longer fits behind the usage.
    Geometry_Slot narrowed;
    int64_t font_map[16];
    // Usage equal to the range size is still accepted and gives an empty range. It is the write
    // that finds no room, returns zero width and reports zero vertices.
    ASSERT_TRUE(text_geometry_counts_by_font(f.slot, &decl, count("x"), &usage, &narrowed, font_map));
    EXPECT_EQ(write_text_to_slot(&narrowed, "x", Font_Asset::Inter_Variable, ~0u, &app, 14.0f, 0, 0, 0, {}, wv, wi),
              0.0f);
    EXPECT_EQ(wv[0], 0);
}

TEST_F(TextSlot, FallbackGlyphsLandInTheFallbackFontsRangeWhereverTheSlotListsIt) {
    Slug_Font_Desc inter, mono;
    ASSERT_TRUE(font_get_desc(&map, Font_Asset::Inter_Variable, &inter));
    ASSERT_TRUE(font_get_desc(&map, Font_Asset::JetBrainsMono_Regular, &mono));
    uint32_t box = 0;
    for (uint32_t c = 0x2500; c <= 0x257F && !box; ++c)
        if (slug_get_glyph_index(inter.font_header, c) == 0 && slug_get_glyph_index(mono.font_header, c) != 0) box = c;
    ASSERT_NE(box, 0u);
    std::string text = "a";
    // Characters from 0x2500 to 0x257F take three bytes in UTF-8, so the other lengths need no
    // handling here.
    text += char(0xE0 | (box >> 12));
    text += char(0x80 | ((box >> 6) & 0x3F));
    text += char(0x80 | (box & 0x3F));
    const Text_Geometry_Counts c = count(text.c_str());
    ASSERT_EQ(c.fonts[1], Font_Asset::JetBrainsMono_Regular);
    EXPECT_EQ(c.verts[0], 4u);
    EXPECT_EQ(c.verts[1], 4u);
    // Another run declared first puts the mono font in slot range 0.
    const Geometry_Decl decl = declare({count("x", Font_Asset::JetBrainsMono_Regular), c});
    ASSERT_EQ(decl.text_fonts[0], Font_Asset::JetBrainsMono_Regular);
    ASSERT_EQ(decl.text_fonts[1], Font_Asset::Inter_Variable);
    Slot_Fixture f(decl);
    Text_Slot_Usage usage{};
    int32_t wv[16], wi[16];
    write(f, decl, "x", 0, 0, &usage, wv, wi, Font_Asset::JetBrainsMono_Regular);
    write(f, decl, text.c_str(), 0, 0, &usage, wv, wi);
    // The written counts are in run order, Inter first, while the usage checked below is in slot
    // order, where the mono font comes first.
    EXPECT_EQ(wv[0], 4);
    EXPECT_EQ(wv[1], 4);
    EXPECT_EQ(usage.verts[0], 8u) << "mono range: the code run and the fallback glyph";
    EXPECT_EQ(usage.verts[1], 4u);
    // The earlier "x" used 4 vertices and 6 indices of this range, so the fallback glyph's first
    // index sits at position 6 and refers to vertex 4. In the Inter range the run is the first and
    // starts at 0.
    EXPECT_EQ(f.indices[0][6], 4) << "the fallback glyph follows the earlier run";
    EXPECT_EQ(f.indices[1][0], 0);
}

TEST_F(TextSlot, NarrowingMapsFontsOrRefuses) {
    const Text_Geometry_Counts ab = count("ab");  // Inter_Variable, JBMono, JBMono
    Geometry_Decl listed = declare({ab});
    Slot_Fixture with_fonts(listed), without_fonts(listed, false);
    Geometry_Decl other = listed;
    other.text_fonts[0] = Font_Asset::Inter_Bold;
    Text_Slot_Usage past{};
    // The range holds 8 vertices, so 9 lies beyond its end and must be refused.
    past.verts[0] = 9;
    Geometry_Slot invalid;
    struct Case {
        const char* name;
        const Geometry_Slot* slot;
        const Geometry_Decl* decl;
        const Text_Slot_Usage* usage;
        bool ok;
        int64_t map0, map1;
    } cases[] = {
        {"slot lists the fonts", &with_fonts.slot, nullptr, nullptr, true, 0, -1},
        {"declaration lists them", &without_fonts.slot, &listed, nullptr, true, 0, -1},
        {"neither: run order", &without_fonts.slot, nullptr, nullptr, true, 0, 1},
        {"font with geometry missing", &without_fonts.slot, &other, nullptr, false, -1, -1},
        {"usage past the range", &with_fonts.slot, nullptr, &past, false, -1, -1},
        {"slot not valid", &invalid, &listed, nullptr, false, -1, -1},
    };
    for (const Case& c : cases) {
        Geometry_Slot narrowed;
        // Preset to true so that a refusal has to clear the flag itself.
        narrowed.valid = true;
        int64_t font_map[16];
        EXPECT_EQ(text_geometry_counts_by_font(*c.slot, c.decl, ab, c.usage, &narrowed, font_map), c.ok) << c.name;
        EXPECT_EQ(narrowed.valid, c.ok) << c.name;
        EXPECT_EQ(font_map[0], c.map0) << c.name;
        EXPECT_EQ(font_map[1], c.map1) << c.name;
    }
    // With usage the narrowed range starts behind it and carries the offset.
    Text_Slot_Usage used{};
    used.verts[0] = 4;
    used.indices[0] = 6;
    Geometry_Slot narrowed;
    int64_t font_map[16];
    ASSERT_TRUE(text_geometry_counts_by_font(with_fonts.slot, nullptr, ab, &used, &narrowed, font_map));
    EXPECT_EQ(narrowed.text_verts[0].data(), with_fonts.verts[0].data() + 4);
    // Of the 8 declared vertices 4 are used, which leaves 4 behind them.
    EXPECT_EQ(narrowed.text_verts[0].size(), 4u);
    EXPECT_EQ(narrowed.text_v_offsets[0], 4u);
    EXPECT_EQ(narrowed.text_i_offsets[0], 6u);
}

TEST_F(TextSlot, WritesLandInTheStoresTextBuffersAtTheEntrysRanges) {
    Geometry_Store store;
    geometry_store_init(&store, 4);
    const Geometry_Decl decl = declare({count("ab")});
    Geometry_Cache_Entry first, second;
    // Both entries get ranges of the same size in one store, so the second starts at vertex 8 and
    // index 12. Writing to the second shows whether the entry's offsets are applied.
    for (Geometry_Cache_Entry* e : {&first, &second}) {
        ASSERT_TRUE(geometry_cache_entry_realloc(&store, e, decl));
        e->decl = decl;
        e->valid = true;
    }
    ASSERT_EQ(second.text_v_offsets[0], 8u);
    const Geometry_Slot slot = geometry_cache_make_write_slot(&store, &second, &decl);
    Geometry_Slot narrowed;
    int64_t font_map[16];
    ASSERT_TRUE(text_geometry_counts_by_font(slot, &decl, count("ab"), nullptr, &narrowed, font_map));
    int32_t wv[16], wi[16];
    write_text_to_slot(&narrowed, "ab", Font_Asset::Inter_Variable, ~0u, &app, 14.0f, 0, 0, 0, {}, wv, wi);
    ASSERT_EQ(wv[0], 8);
    // Indices count from the entry's own first vertex; the first entry is untouched.
    for (uint32_t k = 0; k < 12; ++k) {
        // The values stay below 8 although the vertices lie at 8 to 15 in the store, so whoever
        // draws the entry has to add its first vertex.
        EXPECT_LT(store.text_indices.data[12 + k], 8) << k;
        EXPECT_EQ(store.text_indices.data[k], 0) << k;
    }
    EXPECT_GT(store.text_vertices.data[8].position.x + store.text_vertices.data[15].position.x, 0.0f);
    EXPECT_EQ(store.text_vertices.data[0].position.x, 0.0f);
    // The entries return their ranges while the store still exists.
    geometry_cache_entry_give_back(&store, &first, nullptr);
    geometry_cache_entry_give_back(&store, &second, nullptr);
    geometry_store_destroy(&store);
}

TEST_F(TextSlot, NothingToWriteLeavesTheSlotUntouched) {
    const Geometry_Decl decl = declare({count("ab")});
    Slot_Fixture f(decl);
    int32_t wv[16], wi[16];
    Geometry_Slot invalid;
    EXPECT_EQ(write_text_to_slot(&invalid, "ab", Font_Asset::Inter_Variable, ~0u, &app, 14, 0, 0, 0, {}, wv, wi), 0.0f);
    EXPECT_EQ(write_text_to_slot(&f.slot, "", Font_Asset::Inter_Variable, ~0u, &app, 14, 0, 0, 0, {}, wv, wi), 0.0f);
    EXPECT_EQ(write_text_to_slot(nullptr, "ab", Font_Asset::Inter_Variable, ~0u, &app, 14, 0, 0, 0, {}, wv, wi), 0.0f);
    // The arrays are not initialised above, so the zeros must come from the writer, which has to
    // clear its totals even when it returns early.
    EXPECT_EQ(wv[0] + wi[0], 0);
    for (uint16_t i : f.indices[0]) EXPECT_EQ(i, 0xFFFF);
    // Whitespace only: a width but no geometry.
    Slot_Fixture g(decl);
    Text_Slot_Usage usage{};
    // The pen still advances over spaces, so a caller can place the next run behind them.
    EXPECT_GT(write(g, decl, "  ", 0, 0, &usage, wv, wi), 0.0f);
    EXPECT_EQ(usage.total_vertices, 0);
}

}  // namespace
