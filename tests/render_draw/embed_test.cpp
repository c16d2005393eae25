// A widget of the tree embedded in another producer through the renderer's
// emitter, on the CPU: its geometry arrives moved to its place and nothing
// else about it changes, its declaration reserves its room even when the
// host has no space for it, and kinds or indices that name no widget are
// declined without touching anything.
#include "cpu_app.h"
#include "draw_emitter.h"
#include "geometry_collect.h"
#include "vxui_theme.h"
#include "vxui_widget_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A slot over owned arrays, sized from a declaration, with atlas regions at
// the atlases' first texel.
struct Owned_Slot {
    std::vector<Slug_Vertex4U> fill_v, stroke_v, text_v[GEOMETRY_MAX_FONTS];
    std::vector<uint16_t> fill_i, stroke_i, text_i[GEOMETRY_MAX_FONTS];
    std::vector<Simple_Rect_Instance> rects;
    std::vector<Simple_Line_Instance> lines;
    Atlas_Item curve, band, stroke;
    Geometry_Slot slot;

    explicit Owned_Slot(const Geometry_Decl& d, uint32_t fill_room = UINT32_MAX) {
        fill_v.assign(std::min(d.fill_verts, fill_room), Slug_Vertex4U{});
        fill_i.assign(d.fill_indices, 0);
        stroke_v.assign(d.stroke_verts, Slug_Vertex4U{});
        stroke_i.assign(d.stroke_indices, 0);
        rects.assign(d.simple_rect_count, Simple_Rect_Instance{});
        lines.assign(d.simple_line_count, Simple_Line_Instance{});
        slot.valid = true;
        slot.fill_verts = fill_v;
        slot.fill_indices = fill_i;
        slot.stroke_verts = stroke_v;
        slot.stroke_indices = stroke_i;
        slot.simple_rect_instances = rects;
        slot.simple_line_instances = lines;
        slot.curve_region = &curve;
        slot.band_region = &band;
        slot.stroke_region = &stroke;
        slot.text_font_count = d.text_font_count;
        for (int32_t i = 0; i < d.text_font_count; ++i) {
            slot.text_fonts[i] = d.text_fonts[i];
            text_v[i].assign(d.text_verts[i], Slug_Vertex4U{});
            text_i[i].assign(d.text_indices[i], 0);
            slot.text_verts[i] = text_v[i];
            slot.text_indices[i] = text_i[i];
        }
    }
};

bool same_bytes(const Slug_Vertex4U& a, const Slug_Vertex4U& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Embed_Fixture : ::testing::Test {
    Cpu_App app;
    VXUI_State* state = nullptr;
    Draw_Emitter emitter;
    const VXUI_Shape_Emitter* previous = nullptr;
    Widget_Geometry_Context ctx;
    VXUI_UIIndex button = -1;  // the Button pool index

    void SetUp() override {
        state = vxui_init();
        vxui_tree_add_widget(state, VXUI_WidgetKind::Window, "win", -1);
        const VXUI_HandleId id = vxui_tree_add_widget(state, VXUI_WidgetKind::Button, "b", 0);
        auto* b = reinterpret_cast<VXUI_Button*>(vxui_tree_get_widget_base(state, id));
        b->text = "Embedded";
        button = vxui_tree_get_handle_ptr(&state->widgets, id)->concrete_object_index;
        draw_emitter_init(&emitter);
        emitter.ui_state = state;
        previous = vxui_shape_emitter_set(&emitter.table);
        ctx = geometry_context_for(app.get(), 1);
    }
    void TearDown() override {
        vxui_shape_emitter_set(previous);
        vxui_destroy(state);
    }
    VXUI_Embedded_Widget at(float x, float y) {
        VXUI_Embedded_Widget w;
        w.kind = VXUI_WidgetKind::Button;
        w.index = button;
        w.x = x;
        w.y = y;
        w.w = 160;
        w.h = 36;
        return w;
    }
    // The button declared and written on its own at its size.
    Geometry_Snapshot declare_alone() {
        return widget_protocol_declare(&state->widgets.pool, VXUI_WidgetKind::Button, button, theme_get_current(),
                                       &ctx, VXUI_Rect{0, 0, 160, 36});
    }
};

TEST_F(Embed_Fixture, EveryVertexMovesByThePlaceAndNothingElseChanges) {
    const Geometry_Snapshot alone = declare_alone();
    ASSERT_TRUE(alone.decl.has_fill || alone.decl.has_simple_rect);
    ASSERT_TRUE(alone.decl.has_text);
    Owned_Slot reference(alone.decl);
    draw_emitter_begin_widget(&emitter);
    widget_protocol_write(&state->widgets.pool, VXUI_WidgetKind::Button, button, &alone, &reference.slot, &ctx);

    for (const float dx : {120.0f, 0.0f}) {
        const float dy = dx == 0 ? 0.0f : 40.0f;
        SCOPED_TRACE(dx);
        Geometry_Decl host{};
        draw_emitter_begin_widget(&emitter);
        const VXUI_Embedded_Widget place = at(dx, dy);
        ASSERT_TRUE(draw_embed_widget(&emitter, &host, nullptr, &ctx, VXUI_MODE_DECLARE, &place));
        EXPECT_EQ(host.fill_verts, alone.decl.fill_verts);
        EXPECT_EQ(host.text_verts[0], alone.decl.text_verts[0]);
        Owned_Slot embedded(host);
        draw_emitter_begin_widget(&emitter);
        const VXUI_Embedded_Widget w = at(dx, dy);
        ASSERT_TRUE(draw_embed_widget(&emitter, nullptr, &embedded.slot, &ctx, VXUI_MODE_WRITE, &w));

        auto check = [&](const std::vector<Slug_Vertex4U>& got, const std::vector<Slug_Vertex4U>& want,
                         const char* what) {
            ASSERT_EQ(got.size(), want.size()) << what;
            for (size_t i = 0; i < got.size(); ++i) {
                Slug_Vertex4U moved = want[i];
                moved.position.x += dx;
                moved.position.y += dy;
                EXPECT_TRUE(same_bytes(got[i], moved)) << what << " vertex " << i;
            }
        };
        check(embedded.fill_v, reference.fill_v, "fill");
        check(embedded.stroke_v, reference.stroke_v, "stroke");
        EXPECT_EQ(embedded.fill_i, reference.fill_i);
        EXPECT_EQ(embedded.stroke_i, reference.stroke_i);
        for (int32_t f = 0; f < host.text_font_count; ++f) {
            check(embedded.text_v[f], reference.text_v[f], "text");
            EXPECT_EQ(embedded.text_i[f], reference.text_i[f]);
        }
        ASSERT_EQ(embedded.rects.size(), reference.rects.size());
        for (size_t i = 0; i < embedded.rects.size(); ++i) {
            EXPECT_FLOAT_EQ(embedded.rects[i].x, reference.rects[i].x + dx);
            EXPECT_FLOAT_EQ(embedded.rects[i].y, reference.rects[i].y + dy);
            EXPECT_FLOAT_EQ(embedded.rects[i].w, reference.rects[i].w);
        }
        // The host's cursors stand behind everything the widget declared.
        EXPECT_EQ(emitter.fill_cursor.v_offset, host.fill_verts);
        EXPECT_EQ(emitter.fill_cursor.texel_offset, host.fill_curve_texels);
        EXPECT_EQ(emitter.stroke_cursor.v_offset, host.stroke_verts);
        EXPECT_EQ(emitter.text_usage.verts[0], host.text_verts[0]);
    }
}

// With room for only part of the widget's fills, none of them is copied,
// and what the host writes next still starts behind the widget's share.
TEST_F(Embed_Fixture, AWidgetThatDoesNotFitIsDroppedButKeepsItsRoom) {
    const Geometry_Snapshot alone = declare_alone();
    ASSERT_GT(alone.decl.fill_verts, 1u) << "the button's fills go through the kit here";
    Owned_Slot host(alone.decl, alone.decl.fill_verts - 1);
    draw_emitter_begin_widget(&emitter);
    const VXUI_Embedded_Widget w = at(10, 10);
    ASSERT_TRUE(draw_embed_widget(&emitter, nullptr, &host.slot, &ctx, VXUI_MODE_WRITE, &w));
    for (const Slug_Vertex4U& v : host.fill_v) EXPECT_TRUE(same_bytes(v, Slug_Vertex4U{}));
    for (uint16_t i : host.fill_i) EXPECT_EQ(i, 0);
    EXPECT_EQ(emitter.fill_cursor.v_offset, alone.decl.fill_verts);
    EXPECT_EQ(emitter.fill_cursor.i_offset, alone.decl.fill_indices);
    EXPECT_EQ(emitter.fill_cursor.texel_offset, alone.decl.fill_curve_texels);
    EXPECT_EQ(emitter.fill_cursor.band_texel_offset, alone.decl.fill_band_texels);
    // Text had its room and is there.
    ASSERT_GT(host.text_v[0].size(), 0u);
    EXPECT_FALSE(same_bytes(host.text_v[0][0], Slug_Vertex4U{}));
}

// Kinds and indices come from model data: those that name no widget, and
// an emitter without a UI state, are declined with nothing declared or
// moved, so the caller can draw its fallback.
TEST_F(Embed_Fixture, WhatNamesNoDrawableWidgetIsDeclinedUntouched) {
    struct Case {
        const char* what;
        VXUI_WidgetKind kind;
        VXUI_UIIndex index;
        bool with_state;
        int depth = 0;  // levels of embedding already under way
    };
    const Case cases[] = {
        {"kind past the last", static_cast<VXUI_WidgetKind>(40), 0, true},
        {"negative index", VXUI_WidgetKind::Button, -1, true},
        {"index past the pool", VXUI_WidgetKind::Button, 1000, true},
        {"kind with an empty pool", VXUI_WidgetKind::Checkbox, 0, true},
        {"no UI state", VXUI_WidgetKind::Button, 0, false},
        {"nested too deep", VXUI_WidgetKind::Button, 0, true, DRAW_MAX_EMBED_DEPTH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emitter.ui_state = c.with_state ? state : nullptr;
        emitter.embed_depth = c.depth;
        VXUI_Embedded_Widget w = at(5, 5);
        w.kind = c.kind;
        w.index = c.index;
        Geometry_Decl decl{};
        draw_emitter_begin_widget(&emitter);
        EXPECT_FALSE(draw_embed_widget(&emitter, &decl, nullptr, &ctx, VXUI_MODE_DECLARE, &w));
        EXPECT_TRUE(geometry_decl_is_empty(decl));
        EXPECT_FALSE(vxui_shape_embed_widget(&decl, nullptr, &ctx, VXUI_MODE_DECLARE, w));
        EXPECT_EQ(emitter.fill_cursor.v_offset, 0u);
    }
    emitter.ui_state = state;
    emitter.embed_depth = DRAW_MAX_EMBED_DEPTH - 1;
    EXPECT_TRUE(vxui_shape_embed_widget(nullptr, nullptr, &ctx, VXUI_MODE_DECLARE, at(0, 0)));
    EXPECT_EQ(emitter.embed_depth, DRAW_MAX_EMBED_DEPTH - 1);
}

}  // namespace
