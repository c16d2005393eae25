// Declaration phases, producer totals, the prefix-sum layout and merging of
// declarations.
#include "geometry_store.h"

#include <gtest/gtest.h>

namespace {

// Drives the geometry store through its frame cycle: begin declaration, add producers, end
// declaration, compute offsets, reset. Declarations built by text_decl feed both the merge test,
// which needs no store, and the prefix-sum test, which reads totals and offsets back from the
// store. The fixture gives each of its tests a freshly initialised store, so phase flags do not
// carry over between tests. The death tests make calls out of that order and match the message the
// store stops with.
constexpr Font_Asset A = static_cast<Font_Asset>(1);
constexpr Font_Asset B = static_cast<Font_Asset>(2);
constexpr Font_Asset C = static_cast<Font_Asset>(3);

// Appends one entry per tuple to the parallel text arrays, in list order. Equal fonts are not
// merged and the array bound is not checked, so a list must fit the slots. An entry with zero
// counts still takes a slot and sets has_text: {{A, 0, 0}} gives a count of 1.
Geometry_Decl text_decl(std::initializer_list<std::tuple<Font_Asset, uint32_t, uint32_t>> fonts) {
    Geometry_Decl d;
    for (auto [font, v, i] : fonts) {
        d.text_fonts[d.text_font_count] = font;
        d.text_verts[d.text_font_count] = v;
        d.text_indices[d.text_font_count] = i;
        d.text_font_count += 1;
    }
    d.has_text = d.text_font_count > 0;
    return d;
}

TEST(GeometryDecl, AccumulateMergesTextByFontAndTracksPresence) {
    Geometry_Decl into = text_decl({{B, 10, 15}, {C, 4, 6}});
    Geometry_Decl from = text_decl({{A, 8, 12}, {B, 1, 2}});
    from.has_fill = true;
    from.fill_verts = 3;
    from.fill_indices = 6;
    from.fill_curve_texels = 9;
    from.fill_band_texels = 2;
    // B is on both sides, so its counts add up in place: 10 + 1 = 11 vertices and 15 + 2 = 17
    // indices in slot 0. A is new and goes behind C into slot 2, although it comes first in the
    // source.
    geometry_decl_accumulate(&into, &from);
    ASSERT_EQ(into.text_font_count, 3);
    EXPECT_EQ(into.text_fonts[0], B);
    EXPECT_EQ(into.text_fonts[1], C);
    EXPECT_EQ(into.text_fonts[2], A);
    EXPECT_EQ(into.text_verts[0], 11u);
    EXPECT_EQ(into.text_indices[0], 17u);
    EXPECT_EQ(into.text_verts[2], 8u);
    EXPECT_TRUE(into.has_fill);
    EXPECT_EQ(into.fill_curve_texels, 9u);

    // Simple shapes summing to zero clear their flag.
    Geometry_Decl rects;
    rects.has_simple_rect = true;
    Geometry_Decl none;
    none.has_simple_rect = true;
    // Both sides carry the flag without a count. Joining the flags with OR would leave it set, so
    // the expected false shows that it follows from the summed count.
    geometry_decl_accumulate(&rects, &none);
    EXPECT_FALSE(rects.has_simple_rect);

    // A font slot with nothing in it takes no slot; a missing target is fine.
    Geometry_Decl empty_text = text_decl({{A, 0, 0}});
    Geometry_Decl target;
    geometry_decl_accumulate(&target, &empty_text);
    EXPECT_EQ(target.text_font_count, 0);
    EXPECT_FALSE(target.has_text);
    // No expectation follows, as returning at all is the check.
    geometry_decl_accumulate(nullptr, &empty_text);
}

class GeometryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { geometry_store_init(&store, 256); }
    Geometry_Store store;
};

TEST_F(GeometryStoreTest, InitGivesTheBufferCapacities) {
    // Each capacity is a multiple of the 256 given to init: 4 times for fill vertices, 2 for
    // stroke and 8 for text. Each index buffer holds twice as many elements as its vertex buffer.
    EXPECT_EQ(store.fill_vertices.data.size(), 1024u);
    EXPECT_EQ(store.fill_indices.data.size(), 2048u);
    EXPECT_EQ(store.stroke_vertices.data.size(), 512u);
    EXPECT_EQ(store.stroke_indices.data.size(), 1024u);
    EXPECT_EQ(store.text_vertices.data.size(), 2048u);
    EXPECT_EQ(store.text_indices.data.size(), 4096u);
    EXPECT_FALSE(store.in_declaration || store.in_write || store.offsets_computed);
    geometry_store_destroy(&store);
    EXPECT_TRUE(store.fill_vertices.data.empty());
}

TEST_F(GeometryStoreTest, PrefixSumLaysProducersOutOneAfterAnother) {
    geometry_store_begin_declaration(&store);
    Geometry_Snapshot first;
    first.decl = text_decl({{A, 10, 30}, {B, 5, 6}});
    first.decl.fill_verts = 4;
    first.decl.fill_indices = 6;
    first.decl.simple_rect_count = 2;
    Geometry_Snapshot empty;  // adds nothing
    Geometry_Snapshot second;
    second.decl = text_decl({{C, 7, 9}});
    second.decl.fill_verts = 8;
    second.decl.stroke_verts = 3;
    second.decl.stroke_indices = 3;
    second.decl.simple_line_count = 1;
    // The return value is the producer's index in order of adding. The empty snapshot still takes
    // index 1, so the second one with content gets 2.
    EXPECT_EQ(geometry_store_add_producer(&store, 0, first, Producer_Type::Widget_Button), 0);
    EXPECT_EQ(geometry_store_add_producer(&store, 1, empty, Producer_Type::Unknown), 1);
    EXPECT_EQ(geometry_store_add_producer(&store, 2, second, Producer_Type::Widget_Label), 2);
    geometry_store_end_declaration(&store);
    EXPECT_EQ(store.total_fill_v, 12u);
    // Slot 0 holds font A in the first producer and font C in the other, and still sums to 10 + 7
    // = 17.
    EXPECT_EQ(store.total_text_v[0], 17u);  // slot index, not font
    EXPECT_EQ(store.total_text_v[1], 5u);

    geometry_store_compute_offsets(&store);
    const Geometry_Slot& s0 = store.producers[0].slot;
    // Within one producer the text slots follow each other: slot 0 at 0, slot 1 after its 10
    // vertices, and the unused slots at the end, 10 + 5 = 15. Indices run the same way, 30 + 6 =
    // 36.
    EXPECT_EQ(s0.text_v_offsets[0], 0u);
    EXPECT_EQ(s0.text_v_offsets[1], 10u);
    for (int l = 2; l < 16; ++l) EXPECT_EQ(s0.text_v_offsets[l], 15u) << l;
    EXPECT_EQ(s0.text_i_offsets[2], 36u);
    const Geometry_Slot& s2 = store.producers[2].slot;
    EXPECT_EQ(s2.fill_v_offset, 4u);
    EXPECT_EQ(s2.fill_i_offset, 6u);
    EXPECT_EQ(s2.stroke_v_offset, 0u);
    // Text starts after both slots of the first producer, at 15. A layout kept per slot would give
    // 10 here.
    EXPECT_EQ(s2.text_v_offsets[0], 15u);
    EXPECT_EQ(s2.simple_rect_offset, 2u);
    EXPECT_EQ(s2.simple_line_count, 1u);
    EXPECT_TRUE(store.offsets_computed);
}

TEST_F(GeometryStoreTest, EmptyFrameComputesAndResetClearsEverything) {
    geometry_store_begin_declaration(&store);
    geometry_store_end_declaration(&store);
    geometry_store_compute_offsets(&store);
    EXPECT_TRUE(store.offsets_computed);
    geometry_store_reset_frame(&store);
    EXPECT_FALSE(store.offsets_computed);
    EXPECT_TRUE(store.producers.empty());
}

TEST_F(GeometryStoreTest, PhaseViolationsStopTheProgram) {
    // EXPECT_DEATH runs its statement in a child process, so the store in this process keeps its
    // state and the test can go on to the next phase.
    EXPECT_DEATH(geometry_store_end_declaration(&store), "runtime assertion: Not in declaration phase");
    EXPECT_DEATH(geometry_store_add_producer(&store, 0, {}, Producer_Type::Unknown),
                 "Must be in declaration phase to add producers");
    geometry_store_begin_declaration(&store);
    EXPECT_DEATH(geometry_store_begin_declaration(&store), "Already in declaration phase");
    EXPECT_DEATH(geometry_store_compute_offsets(&store), "Cannot compute offsets during declaration");
    geometry_store_end_declaration(&store);
    geometry_store_compute_offsets(&store);
    EXPECT_DEATH(geometry_store_compute_offsets(&store), "Offsets already computed");
    // Set by hand so that the declaration check passes and the one for computed offsets is what
    // stops the call.
    store.in_declaration = true;
    EXPECT_DEATH(geometry_store_add_producer(&store, 0, {}, Producer_Type::Unknown),
                 "Cannot add producers after offsets computed");
    store.in_declaration = false;
    store.in_write = true;
    EXPECT_DEATH(geometry_store_begin_declaration(&store), "Cannot declare while writing");
    store.in_write = false;
    EXPECT_DEATH(geometry_store_init(&store, -1), "negative capacity");

    Geometry_Snapshot too_many;
    // One more than the 16 text slots that the prefix-sum test walks through.
    too_many.decl.text_font_count = 17;
    // Clears offsets_computed, so that the add below stops on the font count and not on the
    // offsets check.
    geometry_store_reset_frame(&store);
    geometry_store_begin_declaration(&store);
    EXPECT_DEATH(geometry_store_add_producer(&store, 0, too_many, Producer_Type::Unknown), "out of range");
}

}  // namespace
