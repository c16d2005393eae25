// Fill, stroke and simple instance batches over a small widget tree: which
// producers take part, how they are placed, and the command-instance pairing.
#include "atlas.h"
#include "geometry_batches.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using K = VXUI_WidgetKind;

// Builds a small widget tree in an 800 by 600 window and batches the geometry of hand-made
// producers. A test calls produce for the widgets it wants, adjusts the returned slot, runs
// pool_build_geometry_batches, and then reads the scratch lists, the simple shape batches or the
// scene held by app. The slots are filled in directly, so neither layout nor the offset
// computation runs here. The geometry store stays in its declaration phase throughout, since
// producers can be added in no other phase.
class BatchBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = vxui_init();
        root = add(K::Window, "root", -1, {0, 0, 800, 600});
        panel = add(K::Panel, "panel", root, {10, 20, 300, 200});
        button = add(K::Button, "button", panel, {40, 50, 100, 30});
        dialog = add(K::Card, "dialog", root, {200, 200, 200, 100});
        // The layer is set on the card alone. Its label is left as created, so whatever layer the
        // label ends up with has to come from its ancestor.
        vxui_tree_get_widget_base(state, dialog)->render_layer = VXUI_Render_Layer::Modal;
        in_dialog = add(K::Label, "in_dialog", dialog, {210, 210, 50, 20});
        menu = add(K::Menu, "menu", root, {0, 0, 50, 50});
        geometry_store_begin_declaration(&state->geometry_store);
        // Same size as the root widget, so one logical pixel is 2 / 800 wide and 2 / 600 high in
        // clip space at scale 1.
        app->app.ctx.swapchain.extent = {800, 600};
    }
    void TearDown() override { vxui_destroy(state); }

    // Writes the rectangle straight into the computed box. Rectangles are in window coordinates,
    // not relative to the parent: the button at (40, 50) is drawn there, although its panel starts
    // at (10, 20). A parent of -1 makes a root.
    VXUI_HandleId add(K kind, std::string_view name, VXUI_HandleId parent, VXUI_Rect rect) {
        VXUI_HandleId h = vxui_tree_add_widget(state, kind, vxui_state_store_string(state, name), parent);
        vxui_tree_get_widget_base(state, h)->box_model.computed_rect = rect;
        return h;
    }

    // A producer with fills and strokes at fixed offsets.
    Producer_Entry& produce(int64_t widget, Producer_Type type = Producer_Type::Unknown) {
        Geometry_Snapshot s;
        s.decl.fill_indices = 6;
        s.decl.stroke_indices = 12;
        const int64_t i = geometry_store_add_producer(&state->geometry_store, widget, s, type);
        Producer_Entry& p = state->geometry_store.producers[static_cast<size_t>(i)];
        p.slot.valid = true;
        // The producer's index is part of its fill offsets, so a command can be traced back to its
        // producer: index 7 gives 107 and 207. Stroke offsets are the same for all.
        p.slot.fill_i_offset = 100 + static_cast<uint32_t>(i);
        p.slot.fill_v_offset = 200 + static_cast<uint32_t>(i);
        p.slot.stroke_i_offset = 300;
        p.slot.stroke_v_offset = 400;
        return p;
    }

    VXUI_State* state = nullptr;
    VXUI_HandleId root, panel, button, dialog, in_dialog, menu;
    std::unique_ptr<VX_App> app = std::make_unique<VX_App>();
};

// Of the eight producers only the first and the last get through, and each of the six between them
// is left out for a reason of its own.
TEST_F(BatchBuilderTest, OnlyNormalLayerWidgetProducersTakePart) {
    produce(button);
    produce(in_dialog);                         // inside a modal: the modal phase draws it
    produce(menu);                              // menus never
    produce(-1, Producer_Type::Overlay_Fill);   // overlays never
    produce(button, Producer_Type::Overlay_Text);
    produce(99);                                // no such widget
    produce(panel).slot.valid = false;          // nothing written
    produce(root);
    // The label reports the layer of the dialog above it, while the button, with no modal
    // ancestor, stays on 0.
    EXPECT_EQ(widget_effective_render_layer(state, in_dialog), 1);
    EXPECT_EQ(widget_effective_render_layer(state, button), 0);

    const uint32_t strokes = pool_build_geometry_batches(app.get(), state);
    // The return value counts stroke commands; the fill count is left in last_fill_count.
    EXPECT_EQ(strokes, 2u);
    ASSERT_EQ(app->fill_instances_scratch.size(), 2u);
    ASSERT_EQ(app->fill_commands_scratch.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const Draw_Indexed_Indirect_Command& c = app->fill_commands_scratch[i];
        // Command i draws exactly one instance and starts at instance i, so the command and
        // instance lists must keep the same order and length. Dropping an entry from just one of
        // them would draw shapes with another widget's transform.
        EXPECT_EQ(c.firstInstance, i);
        EXPECT_EQ(c.instanceCount, 1u);
        EXPECT_EQ(c.indexCount, 6u);
    }
    EXPECT_EQ(app->fill_commands_scratch[0].firstIndex, 100u);
    EXPECT_EQ(app->fill_commands_scratch[0].vertexOffset, 200);
    EXPECT_EQ(app->fill_commands_scratch[1].firstIndex, 107u);  // root's producer, 8th
    EXPECT_EQ(app->last_fill_count, 2u);
    EXPECT_EQ(app->stroke_commands_scratch[1].firstIndex, 300u);
    // Strokes and fills get different fixed depths, 0.6 and 0.5.
    EXPECT_FLOAT_EQ(app->stroke_instances_scratch[0].z_depth, 0.6f);
    EXPECT_FLOAT_EQ(app->fill_instances_scratch[0].z_depth, 0.5f);
}

// With a scene, every fill and every outline drawn is listed as a draw call
// of its widget; producers left out of the batches are not.
TEST_F(BatchBuilderTest, TheSceneListsARectAndAnOutlinePerDrawnWidget) {
    produce(button);
    produce(in_dialog);
    // Without stroke indices the panel keeps its fill but gets no outline, which leaves three draw
    // calls for two drawn widgets.
    produce(panel).snapshot.decl.stroke_indices = 0;
    app->scene = scene_manager_init();
    ASSERT_NE(app->scene, nullptr);
    pool_build_geometry_batches(app.get(), state);
    struct Want {
        Draw_Call_Type type;
        const char* id;
        const char* kind;
        VXUI_Rect r;
    };
    // All fills come first, in producer order, and the outlines follow.
    const Want want[] = {
        {Draw_Call_Type::Rect, "button", "Button", {40, 50, 100, 30}},
        {Draw_Call_Type::Rect, "panel", "Panel", {10, 20, 300, 200}},
        {Draw_Call_Type::Rect_Stroke, "button", "Button", {40, 50, 100, 30}},
    };
    const std::vector<Draw_Call>& list = app->scene->draw_list;
    // Stops the test here on a wrong length, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(list.size(), std::size(want));
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].call_type, want[i].type);
        EXPECT_EQ(list[i].widget_id, want[i].id);
        EXPECT_EQ(list[i].widget_type, want[i].kind);
        EXPECT_FLOAT_EQ(list[i].x, want[i].r.x);
        EXPECT_FLOAT_EQ(list[i].y, want[i].r.y);
        EXPECT_FLOAT_EQ(list[i].w, want[i].r.w);
        EXPECT_FLOAT_EQ(list[i].h, want[i].r.h);
        EXPECT_FLOAT_EQ(list[i].bg_color[3], 0.0f);
    }
    scene_manager_destroy(app->scene, {});
    // Cleared so that app does not keep a pointer to the destroyed scene.
    app->scene = nullptr;
}

TEST_F(BatchBuilderTest, TransformPlacesTheWidgetWithScaleAndPan) {
    produce(button);
    pool_build_geometry_batches(app.get(), state);
    const Fill_Instance& f = app->fill_instances_scratch.at(0);
    // Local (0, 0) lands at the widget's corner (40, 50) in clip space.
    EXPECT_FLOAT_EQ(f.m0[0], 2.0f / 800);
    // The fourth column holds the translation: x is 80 / 800 - 1 = -0.9 and y is 100 / 600 - 1,
    // about -0.83.
    EXPECT_FLOAT_EQ(f.m0[3], 2.0f * 40 / 800 - 1);
    EXPECT_FLOAT_EQ(f.m1[3], 2.0f * 50 / 600 - 1);
    EXPECT_FLOAT_EQ(f.m2[2], 1.0f);
    EXPECT_FLOAT_EQ(f.m3[3], 1.0f);

    // Twice the scale covers twice the pixels; a pan of (px, py) logical
    // pixels moves the image by that much.
    app->ui_scale = 2;
    app->pan_x = 15;
    app->pan_y = -5;
    const Batch_Projection p = app_batch_projection(app.get());
    EXPECT_FLOAT_EQ(p.sx, 2 * (2.0f / 800));
    EXPECT_FLOAT_EQ(p.sy, 2 * (2.0f / 600));
    const float clip_x = p.sx * 40 + p.tx;
    // Undoes the clip mapping, from -1..1 back to 0..800 pixels. The pan is in logical pixels, so
    // it is scaled along with the position: (40 + 15) * 2 = 110, and for y (50 - 5) * 2 = 90.
    const float pixel_x = (clip_x + 1) / 2 * 800;
    EXPECT_FLOAT_EQ(pixel_x, (40 + 15) * 2.0f);
    const float clip_y = p.sy * 50 + p.ty;
    EXPECT_FLOAT_EQ((clip_y + 1) / 2 * 600, (50 - 5) * 2.0f);
}

TEST_F(BatchBuilderTest, StrokeCurveSlotComesFromTheRegion) {
    Atlas_Item region;
    region.texture_index = 3;
    Atlas_Item unset;
    // UINT32_MAX marks a region that has no texture index yet. It must not reach the instance as a
    // slot number, so slot 0 is used, just as for the root's producer, which is given no region.
    unset.texture_index = UINT32_MAX;
    // The slot stores the address of a local, so both regions have to live until the batches are
    // built.
    produce(button).slot.stroke_region = &region;
    produce(panel).slot.stroke_region = &unset;
    produce(root);
    pool_build_geometry_batches(app.get(), state);
    ASSERT_EQ(app->stroke_instances_scratch.size(), 3u);
    EXPECT_EQ(app->stroke_instances_scratch[0].curve_slot, 3u);
    EXPECT_EQ(app->stroke_instances_scratch[1].curve_slot, 0u);
    EXPECT_EQ(app->stroke_instances_scratch[2].curve_slot, 0u);
}

TEST_F(BatchBuilderTest, SimpleShapesMoveToTheWindowAndDropZeroWidthLines) {
    // The app only points to these two batches, so they must outlive every build in the test.
    ovk::Simple_Rect_Batch rect_batch;
    ovk::Simple_Line_Batch line_batch;
    app->simple.simple_rect_batch = &rect_batch;
    app->simple.simple_line_batch = &line_batch;
    app->simple.simple_rect_ready = true;
    app->simple.simple_line_ready = true;
    Simple_Rect_Instance rects[2] = {};
    // Depth 0.1 and padding 7 are values the batch must not pass on: the result has depth 0.5 and
    // padding 0. Width and radius come through unchanged.
    rects[0].x = 1, rects[0].y = 2, rects[0].w = 5, rects[0].radius = 3, rects[0].z_depth = 0.1f, rects[0]._pad = 7;
    rects[1].x = 4;
    Simple_Line_Instance lines[2] = {};
    lines[0].p0[0] = 1, lines[0].p1[1] = 9, lines[0].width = 2, lines[0].flags = 5;
    // A line of zero width is dropped, leaving one of the two.
    lines[1].width = 0;
    Producer_Entry& p = produce(button);
    p.slot.simple_rect_count = 2;
    p.slot.simple_rect_instances = rects;
    p.slot.simple_line_count = 2;
    p.slot.simple_line_instances = lines;
    // Uses the same rectangles under the modal dialog. If they were let in, the batch would hold
    // four instead of two.
    Producer_Entry& hidden = produce(in_dialog);
    hidden.slot.simple_rect_count = 2;
    hidden.slot.simple_rect_instances = rects;

    pool_build_geometry_batches(app.get(), state);
    ASSERT_EQ(rect_batch.instances.size(), 2u);
    // The button's corner is added to the local position: 1 + 40 = 41 and 2 + 50 = 52. Both ends
    // of a line move the same way, so p1's y becomes 9 + 50 = 59.
    EXPECT_FLOAT_EQ(rect_batch.instances[0].x, 41);
    EXPECT_FLOAT_EQ(rect_batch.instances[0].y, 52);
    EXPECT_FLOAT_EQ(rect_batch.instances[0].w, 5);
    EXPECT_FLOAT_EQ(rect_batch.instances[0].radius, 3);
    EXPECT_FLOAT_EQ(rect_batch.instances[0].z_depth, 0.5f);
    EXPECT_EQ(rect_batch.instances[0]._pad, 0u);
    ASSERT_EQ(line_batch.instances.size(), 1u);
    EXPECT_FLOAT_EQ(line_batch.instances[0].p0[0], 41);
    EXPECT_FLOAT_EQ(line_batch.instances[0].p1[1], 59);
    EXPECT_EQ(line_batch.instances[0].flags, 5u);

    // Not ready: the lists are left alone.
    app->simple.simple_rect_ready = false;
    pool_build_geometry_batches(app.get(), state);
    // Still two from the earlier build: a cleared list would hold none, and one appended to would
    // hold four.
    EXPECT_EQ(rect_batch.instances.size(), 2u);
}

// Rectangles open the pass over the clear colour: one that would repaint
// untouched pixels with that very colour is left out, every other one is
// drawn in its order.
TEST_F(BatchBuilderTest, RectanglesThatRepaintTheClearColourAreLeftOut) {
    ovk::Simple_Rect_Batch rect_batch;
    ovk::Simple_Line_Batch line_batch;
    app->simple.simple_rect_batch = &rect_batch;
    app->simple.simple_line_batch = &line_batch;
    app->simple.simple_rect_ready = app->simple.simple_line_ready = true;
    const float clear[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    std::copy(clear, clear + 4, app->frame_clear_rgba);
    struct Case {
        const char* what;
        float x, y, w, h, radius, alpha;
        bool clear_colour;
        bool drawn;
    };
    // Order matters, since each case is judged against the rectangles drawn before it. The header
    // covers x 0 to 100, and the third case overlaps it, so it is drawn and itself counts as
    // painted, up to x = 50 + 100 = 150. The fourth starts exactly there, which shows that a
    // shared edge is enough to be kept. The last two touch nothing, but half alpha and a corner
    // radius each rule out leaving them out.
    const Case cases[] = {
        {"window background", 0, 0, 800, 600, 0, 1, true, false},
        {"header in another colour", 0, 0, 100, 30, 0, 1, false, true},
        {"clear colour over the header", 50, 10, 100, 100, 0, 1, true, true},
        {"clear colour touching the header's edge", 150, 0, 20, 20, 0, 1, true, true},
        {"clear colour apart from every drawn one", 300, 300, 50, 50, 0, 1, true, false},
        {"translucent clear colour", 400, 400, 10, 10, 0, 0.5f, true, true},
        {"rounded clear colour", 500, 0, 10, 10, 4, 1, true, true},
    };
    std::vector<Simple_Rect_Instance> rects;
    for (const Case& c : cases) {
        Simple_Rect_Instance r{};
        r.x = c.x, r.y = c.y, r.w = c.w, r.h = c.h, r.radius = c.radius;
        const float other[4] = {0.9f, 0.1f, 0.1f, 1.0f};
        std::copy(c.clear_colour ? clear : other, (c.clear_colour ? clear : other) + 4, r.color);
        // Comes after the colour copy, which would otherwise overwrite the case's alpha with 1.
        r.color[3] = c.alpha;
        rects.push_back(r);
    }
    // The root sits at (0, 0), so local and window coordinates agree and the first case covers the
    // whole window.
    Producer_Entry& p = produce(root);
    p.slot.simple_rect_count = static_cast<uint32_t>(rects.size());
    p.slot.simple_rect_instances = rects;

    app->frame_clear_known = true;
    pool_build_geometry_batches(app.get(), state);
    std::vector<float> drawn_x, expected_x;
    for (const ovk::Simple_Rect_Instance& r : rect_batch.instances) drawn_x.push_back(r.x);
    for (const Case& c : cases)
        if (c.drawn) expected_x.push_back(c.x);
    // Rectangles are recognised by their x. The first two cases share x = 0, but only the header
    // is to be drawn, so a second 0 in the list would make it differ.
    EXPECT_EQ(drawn_x, expected_x);

    // Outside the frame's pass the clear colour is not known: all are drawn.
    app->frame_clear_known = false;
    pool_build_geometry_batches(app.get(), state);
    EXPECT_EQ(rect_batch.instances.size(), rects.size());
}

TEST_F(BatchBuilderTest, NoProducersEmptiesEverything) {
    produce(button);
    // Fills the lists first, so that the second build has something to empty.
    pool_build_geometry_batches(app.get(), state);
    geometry_store_reset_frame(&state->geometry_store);
    // With no producers left, the build still has to clear the scratch lists and counters;
    // otherwise the previous frame's commands would stay in them.
    EXPECT_EQ(pool_build_geometry_batches(app.get(), state), 0u);
    EXPECT_TRUE(app->fill_instances_scratch.empty());
    EXPECT_TRUE(app->stroke_commands_scratch.empty());
    EXPECT_EQ(app->last_fill_count, 0u);
    EXPECT_EQ(app->last_stroke_count, 0u);
}

}  // namespace
