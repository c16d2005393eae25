// The render-tree pass without a device: layers and z-orders in the tiles,
// the render copies, first-render handler registration, what a pass leaves
// clean, the empty tree and a grow request that cannot grow.
#include "cpu_app.h"
#include "log.h"
#include "ready_widget.h"
#include "render_tree.h"
#include "vxui_overlay.h"
#include "vxui_tile_registry.h"

#include <gtest/gtest.h>

namespace {

// The fixture owns the state and lends it to the application. Most tests follow one pattern: add
// widgets, alter their records by hand, run a pass and read what it left in the state.
struct Render_Tree : ::testing::Test {
    Cpu_App app;
    VXUI_State* state = vxui_init();

    Render_Tree() { app->vxui_state = state; }

    ~Render_Tree() override { vxui_destroy(state); }

    // The size defaults to 0 by 0 for widgets whose extent the test does not set. Widgets start
    // out ready; a test that needs another lifecycle state sets it afterwards.
    VXUI_HandleId add(VXUI_WidgetKind kind, const char* name, VXUI_HandleId parent, float w = 0, float h = 0) {
        return add_ready_widget(state, kind, name, parent, w, h);
    }
    VXUI_WidgetBase* base(VXUI_HandleId id) { return vxui_tree_get_widget_base(state, id); }
    void pass() { vxui_render_tree(app.get(), state); }
    // True when any of the three vertex streams has a range waiting for upload. Index streams are
    // not looked at.
    bool store_dirty() {
        const Geometry_Store& s = state->geometry_store;
        return !s.fill_vertices.dirty.empty() || !s.text_vertices.dirty.empty() || !s.stroke_vertices.dirty.empty();
    }
    // Empties the pending ranges of the vertices and the indices alike. No device takes them here,
    // so without this the ranges of an earlier pass would be mistaken for writes of the next one.
    void forget_uploads() {
        Geometry_Store& s = state->geometry_store;
        for (auto* d : {&s.fill_vertices.dirty, &s.stroke_vertices.dirty, &s.text_vertices.dirty}) d->clear();
        for (auto* d : {&s.fill_indices.dirty, &s.stroke_indices.dirty, &s.text_indices.dirty}) d->clear();
    }
};

// The top 8 bits of a z-order hold the layer: (2 << 24) | 1 gives 2.
constexpr uint32_t layer_of(Z_Order z) { return z >> 24; }

TEST_F(Render_Tree, LayersReachChildrenAndDetachedOverlaysCountTheirParents) {
    const VXUI_HandleId window = add(VXUI_WidgetKind::Window, "main", -1);
    const VXUI_HandleId column = add(VXUI_WidgetKind::VBox, "column", window);
    const VXUI_HandleId modal = add(VXUI_WidgetKind::Panel, "modal", column, 200, 100);
    const VXUI_HandleId child = add(VXUI_WidgetKind::Card, "child", modal, 40, 20);
    const VXUI_HandleId empty = add(VXUI_WidgetKind::Card, "empty", column, 0, 0);
    // Only the modal is given a layer. Its child is left alone, so layer 1 on the child can only
    // have come from the pass.
    base(modal)->render_layer = VXUI_Render_Layer::Modal;
    base(empty)->z_order = 0xABCD;
    // Outside the laid-out tree: a root of its own with a child, both drawn
    // where their computed rectangles say.
    const VXUI_HandleId popup = add(VXUI_WidgetKind::Panel, "popup", -1);
    // Given its layer directly, unlike the modal's child: this pair is not reached by the layout,
    // and what is tested is that its depth is counted from its parent.
    const VXUI_HandleId item = add(VXUI_WidgetKind::Card, "item", popup);
    base(popup)->render_layer = VXUI_Render_Layer::Overlay;
    base(item)->render_layer = VXUI_Render_Layer::Overlay;
    base(popup)->box_model.computed_rect = {400, 300, 100, 80};
    base(item)->box_model.computed_rect = {410, 310, 30, 20};
    pass();

    EXPECT_EQ(layer_of(base(modal)->z_order), 1u);
    EXPECT_EQ(layer_of(base(child)->z_order), 1u);  // inherited through the layout
    EXPECT_EQ(layer_of(base(column)->z_order), 0u);
    EXPECT_EQ(base(child)->z_order & 0xFFFF, 3u);   // window, column, modal above it
    EXPECT_EQ(base(empty)->z_order, 0xABCDu);       // no area: untouched and not hit
    EXPECT_EQ(base(item)->z_order, (2u << 24) | 1u);
    EXPECT_EQ(base(popup)->z_order, 2u << 24);
    // The point lies in both rectangles, as the item spans 410 to 440 by 310 to 330. The item wins
    // because its z-order is one higher than the popup's.
    EXPECT_EQ(vxui_hit_test(state, 420, 320), item);
    // Inside the popup, which ends at 500 by 380, but outside the item.
    EXPECT_EQ(vxui_hit_test(state, 480, 370), popup);
}

// Covers two copies of the widget data, the array of records and the separate arrays per field.
// Both are indexed by widget handle, not by layout slot.
TEST_F(Render_Tree, RenderCopiesFollowTheLayoutAndGrowOnly) {
    const VXUI_HandleId window = add(VXUI_WidgetKind::Window, "main", -1);
    const VXUI_HandleId card = add(VXUI_WidgetKind::Card, "card", window, 120, 60);
    base(card)->bg_color = {1, 2, 3, 4};
    base(card)->flags |= uint8_t(vxui_bit(Widget_Flag::Disabled));
    pass();
    const int64_t n = state->widgets.handles.size();
    ASSERT_EQ(int64_t(state->render_data.size()), n);
    // Layout slots have an order of their own, so the handle has to go through the mapping to find
    // its slot.
    const VXUI_Layout_Slot& slot = state->layout_cache.slots[state->layout_cache.mapping.widget_to_slot[size_t(card)]];
    const Widget_Render_Data& d = state->render_data[size_t(card)];
    EXPECT_EQ(d.rect.x, float(slot.x));
    EXPECT_EQ(d.rect.w, 120.0f);
    EXPECT_EQ(d.kind, VXUI_WidgetKind::Card);
    EXPECT_EQ(d.bg_color.alpha, 4);
    EXPECT_EQ(d.flags, uint8_t(vxui_bit(Widget_Flag::Disabled)));
    EXPECT_FALSE(state->render_data_dirty);

    // A reference, not a copy: the checks after the second pass read the grown arrays through it.
    const Widget_Render_Arrays& a = state->render_soa_arrays;
    EXPECT_EQ(a.count, n);
    EXPECT_EQ(a.capacity, 256);
    // Red is in the lowest byte and alpha in the highest, so {1, 2, 3, 4} packs to 0x04030201.
    EXPECT_EQ(a.bg_colors[size_t(card)], 0x04030201u);
    EXPECT_EQ(a.rects_h[size_t(card)], 60.0f);
    EXPECT_EQ(a.kinds[size_t(card)], VXUI_WidgetKind::Card);
    EXPECT_EQ(a.concrete_indices[size_t(card)], state->widgets.handles[card].concrete_object_index);

    // With the window and the first card this makes 302 widgets, more than the 256 there is room
    // for, which forces one doubling.
    for (int i = 0; i < 300; ++i) add(VXUI_WidgetKind::Card, "more", window, 2, 2);
    pass();
    EXPECT_EQ(a.capacity, 512);  // twice the old capacity, above the count
    EXPECT_EQ(a.count, state->widgets.handles.size());
}

TEST_F(Render_Tree, HandlersComeOnceWhenAWidgetIsReadyAndShown) {
    const VXUI_HandleId window = add(VXUI_WidgetKind::Window, "main", -1);
    const VXUI_HandleId shown = add(VXUI_WidgetKind::Button, "shown", window, 80, 30);
    const VXUI_HandleId hidden = add(VXUI_WidgetKind::Button, "hidden", window, 80, 30);
    const VXUI_HandleId later = add(VXUI_WidgetKind::Button, "later", window, 80, 30);
    // Two separate reasons to hold registration back: this button is ready but hidden, the next
    // one is shown but not ready.
    base(hidden)->flags |= uint8_t(vxui_bit(Widget_Flag::Hidden));
    base(later)->lifecycle_state = Widget_Lifecycle_State::Uninitialized;
    pass();
    EXPECT_TRUE(base(shown)->handlers_registered);
    // Kept as the baseline, since a second registration would show as a longer list.
    const size_t listeners = base(shown)->event_listeners.size();
    EXPECT_GT(listeners, 0u);
    EXPECT_EQ(base(shown)->event_listeners[0].userdata, state);
    EXPECT_FALSE(base(hidden)->handlers_registered);
    EXPECT_FALSE(base(later)->handlers_registered);

    base(later)->lifecycle_state = Widget_Lifecycle_State::Ready;
    base(hidden)->flags = 0;
    // The first of these passes registers the two buttons held back so far; the second gives a
    // repeated registration another chance to show up.
    pass();
    pass();
    EXPECT_TRUE(base(later)->handlers_registered);
    EXPECT_TRUE(base(hidden)->handlers_registered);
    EXPECT_EQ(base(shown)->event_listeners.size(), listeners);  // not registered twice
}

TEST_F(Render_Tree, APassLeavesNoDirtFlagsOrOverlayItems) {
    const VXUI_HandleId window = add(VXUI_WidgetKind::Window, "main", -1);
    const VXUI_HandleId card = add(VXUI_WidgetKind::Card, "card", window, 50, 50);
    vxui_overlay_submit_fill(state, {10, 10, 20, 20, {255, 0, 0, 255}, 0});
    // Sets the five lowest bits at once, so a pass that clears only the flag it acted on would
    // leave some behind.
    base(card)->dirty_flags = 0x1F;
    pass();
    EXPECT_EQ(base(card)->dirty_flags, 0);
    EXPECT_FALSE(state->any_dirty);
    // The pass uses up what was submitted, so an overlay has to be submitted again before each
    // pass that should draw it.
    EXPECT_TRUE(state->overlay_state.fills.empty());
    EXPECT_EQ(state->overlay_state.fill_alloc_index, -1);
}

// The overlay's atlas regions count in its usage records: this pass's
// record holds what it draws now, the cumulative one what it ever took.
TEST_F(Render_Tree, OverlayFillsCountTheirAtlasUsage) {
    const VXUI_HandleId window = add(VXUI_WidgetKind::Window, "main", -1);
    add(VXUI_WidgetKind::Card, "card", window, 50, 50);
    vxui_overlay_submit_fill(state, {10, 10, 20, 20, {255, 0, 0, 255}, 4});
    vxui_overlay_submit_stroke(state, {10, 10, 40, 20, {0, 0, 255, 255}, 2, 3});
    pass();
    const Geometry_Store& store = state->geometry_store;
    // Copied by value, because the next pass overwrites the record while the store is only
    // referenced. The cumulative record is copied further down for the same reason.
    const Widget_Texture_Usage first = store.overlay_texture_usage;
    EXPECT_GT(first.fill_curve_texels, 0u);
    EXPECT_GT(first.fill_band_texels, 0u);
    EXPECT_GT(first.stroke_texels, 0u);
    // The byte counts follow from the texel counts: 8 bytes for a curve texel and 16 for a stroke
    // texel.
    EXPECT_EQ(first.fill_curve_bytes, first.fill_curve_texels * 8);
    EXPECT_EQ(first.stroke_bytes, first.stroke_texels * 16);
    const Widget_Texture_Usage taken = store.overlay_texture_usage_cumulative;
    EXPECT_GT(taken.fill_curve_texels, 0u);
    EXPECT_GT(taken.stroke_texels, 0u);

    // The same overlay again reuses its regions: nothing newly taken.
    vxui_overlay_submit_fill(state, {10, 10, 20, 20, {255, 0, 0, 255}, 4});
    // Every value matches the first submission, since a changed size or radius could call for
    // other regions. The per-pass count must then repeat while the cumulative one stands still.
    vxui_overlay_submit_stroke(state, {10, 10, 40, 20, {0, 0, 255, 255}, 2, 3});
    pass();
    EXPECT_EQ(store.overlay_texture_usage.fill_curve_texels, first.fill_curve_texels);
    EXPECT_EQ(store.overlay_texture_usage.stroke_texels, first.stroke_texels);
    EXPECT_EQ(store.overlay_texture_usage_cumulative.fill_curve_texels, taken.fill_curve_texels);

    // No overlay: nothing drawn, nothing counted for this pass.
    pass();
    EXPECT_EQ(store.overlay_texture_usage.fill_curve_texels, 0u);
    EXPECT_EQ(store.overlay_texture_usage.stroke_texels, 0u);
}

TEST_F(Render_Tree, AnEmptyTreeEndsEarlyWithItsOwnTraceLine) {
    // The trace goes to standard output, so the capture has to surround the pass, and the module
    // is chosen before the capture starts.
    log_set_modules("render");
    testing::internal::CaptureStdout();
    pass();
    const std::string out = testing::internal::GetCapturedStdout();
    log_set_modules("");
    EXPECT_NE(out.find("[vxui_render_tree] START t="), std::string::npos) << out;
    EXPECT_NE(out.find("[vxui_render_tree] layout="), std::string::npos) << out;
    EXPECT_NE(out.find("soa_widgets=0"), std::string::npos) << out;
    EXPECT_NE(out.find("[vxui_render_tree] END   t="), std::string::npos) << out;
    EXPECT_NE(out.find("[no widgets]"), std::string::npos) << out;
    // Ending early must still leave consistent results: no widgets in the arrays and no geometry
    // producers.
    EXPECT_EQ(state->render_soa_arrays.count, 0);
    EXPECT_TRUE(state->geometry_store.producers.empty());
}

TEST_F(Render_Tree, AGrowRequestAtTheLargestSizeRepacksEverythingAndMarksNothing) {
    const VXUI_HandleId window = add(VXUI_WidgetKind::Window, "main", -1);
    const VXUI_HandleId panel = add(VXUI_WidgetKind::Panel, "panel", window, 200, 80);
    // This pass writes the geometry for the first time. Its pending ranges are dropped and an
    // unchanged pass follows, so that any range found after the grow request is due to the
    // request.
    pass();
    forget_uploads();
    pass();
    ASSERT_FALSE(store_dirty());  // a clean frame writes nothing

    // The atlases claim the largest size, so the request cannot grow them:
    // every cached entry is given back and written again, the flags clear.
    app->fill_atlas_width = app->stroke_atlas_width = 4096;
    app->fill_atlas_grow_pending = app->stroke_atlas_grow_pending = true;
    pass();
    EXPECT_FALSE(app->fill_atlas_grow_pending);
    EXPECT_FALSE(app->stroke_atlas_grow_pending);
    EXPECT_EQ(app->fill_atlas_width, 4096u);
    EXPECT_TRUE(store_dirty());
    // The entry must be valid again after being given back, or the panel would be left without
    // usable geometry.
    EXPECT_TRUE(state->geometry_store.cache_entries[size_t(panel)].valid);
    // The claimed width was only for this test, so the fields do not keep it when the fixture is
    // torn down.
    app->fill_atlas_width = app->stroke_atlas_width = 512;
}

// A pass after a change must leave what a first pass over the changed tree
// leaves, however much of the previous pass it reuses. Each case changes one
// thing between two passes of one state; a second state gets the same change
// before its first pass.
struct Repeat_Case {
    const char* name;
    // Applies the change to either state. The flag is true for the state that has not been through
    // a pass; only the case that spoils an earlier result needs it. A plain function pointer
    // suffices because the lambdas capture nothing.
    void (*change)(VX_App* app, VXUI_State* state, bool before_first_pass);
};

// Some names occur several times in the tree. Both states are built by the same steps, so one name
// leads to the same position in each, which is what the comparison by index relies on.
VXUI_WidgetBase* record(VXUI_State* s, const char* name) {
    return vxui_tree_get_widget_base(s, vxui_find_widget_by_name(s, name));
}

// Adds sixteen widgets: the window, the column, three rows of three, and a placed panel with one
// child. Both states must be built by this one function, as their widgets are compared handle by
// handle.
void build_repeat_tree(VXUI_State* s) {
    auto add = [s](VXUI_WidgetKind kind, const char* name, VXUI_HandleId parent, float w, float h) {
        const VXUI_HandleId id = vxui_tree_add_widget(s, kind, name, parent);
        VXUI_WidgetBase* b = vxui_tree_get_widget_base(s, id);
        b->box_model.constraints.width = w;
        b->box_model.constraints.height = h;
        b->lifecycle_state = Widget_Lifecycle_State::Ready;
        return id;
    };
    const VXUI_HandleId window = add(VXUI_WidgetKind::Window, "main", -1, 0, 0);
    const VXUI_HandleId column = add(VXUI_WidgetKind::VBox, "column", window, 0, 0);
    for (int r = 0; r < 3; ++r) {
        const VXUI_HandleId row = add(VXUI_WidgetKind::HBox, "row", column, 0, 0);
        // Images take their constraints as their preferred size.
        add(VXUI_WidgetKind::Image, r == 1 ? "grows" : "image", row, 60, 20);
        // The names "grows" and "layered" each occur once, so the cases that use them change a
        // known row while the other rows stay as they were.
        add(VXUI_WidgetKind::Card, r == 2 ? "layered" : "card", row, 40, 20);
        // Stands behind the widget that changes size, so a wider neighbour has something to push
        // along and a stale position would show.
        add(VXUI_WidgetKind::Image, "after", row, 30, 20);
    }
    const VXUI_HandleId placed = add(VXUI_WidgetKind::Panel, "placed", column, 50, 40);
    VXUI_WidgetBase* p = vxui_tree_get_widget_base(s, placed);
    p->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width) | vxui_bit(Explicit_Property::Height);
    // Positioned by its own coordinates instead of by the column. The image inside it shows
    // whether a move of the panel also reaches its children.
    p->position_mode = VXUI_Position_Mode::Coord;
    p->box_model.coord_x = 300;
    p->box_model.coord_y = 200;
    add(VXUI_WidgetKind::Image, "inside", placed, 10, 10);
}

const Repeat_Case repeat_cases[] = {
    {"nothing", [](VX_App*, VXUI_State*, bool) {}},
    {"viewport", [](VX_App* app, VXUI_State*, bool) { app->app.ctx.swapchain.extent = {500, 300}; }},
    {"preferred size",
     [](VX_App*, VXUI_State* s, bool) {
         // The width goes from 60 to 90, and the flag reports that the preferred size is out of
         // date.
         record(s, "grows")->box_model.constraints.width = 90;
         record(s, "grows")->dirty_flags |= uint8_t(vxui_bit(Dirty_Flag::Preferred_Size));
     }},
    {"same preferred size",
     [](VX_App*, VXUI_State* s, bool) {
         // The flag without a new size: measuring again must end in the same layout.
         record(s, "grows")->dirty_flags |= uint8_t(vxui_bit(Dirty_Flag::Preferred_Size));
     }},
    {"rectangle overwritten",
     [](VX_App*, VXUI_State* s, bool first) {
         // Applied only after a pass, as it spoils a result that pass computed. The next pass must
         // restore the laid-out rectangle even though no flag reports the damage.
         if (!first) record(s, "card")->box_model.computed_rect = {1, 2, 3, 4};
     }},
    {"colours and flags",
     [](VX_App*, VXUI_State* s, bool) {
         // Neither change raises a dirty flag, so the pass has to pick up colours and flags from
         // the records by itself.
         record(s, "card")->bg_color = {9, 8, 7, 6};
         record(s, "after")->flags |= uint8_t(vxui_bit(Widget_Flag::Disabled));
     }},
    {"coordinates", [](VX_App*, VXUI_State* s, bool) { record(s, "placed")->box_model.coord_x = 120; }},
    {"layer", [](VX_App*, VXUI_State* s, bool) { record(s, "layered")->render_layer = VXUI_Render_Layer::Modal; }},
    // What an opened dropdown does to its grid, without touching the layer.
    {"z order overwritten", [](VX_App*, VXUI_State* s, bool) { record(s, "image")->z_order = 10000; }},
    // As the writers of the flag do: the layout is told to flatten again.
    {"hidden flag",
     [](VX_App*, VXUI_State* s, bool) {
         record(s, "card")->flags |= uint8_t(vxui_bit(Widget_Flag::Hidden));
         s->layout_cache.dirty = true;
     }},
    // A registration between passes (a modal overlay shown at once) lasts
    // until the next rebuild, as it would after a first pass.
    {"tile registered",
     [](VX_App*, VXUI_State* s, bool) {
         // The tile covers 600 by 400 of the 640 by 480 area on the overlay layer. If only one of
         // the two states kept it, the hit tests would differ over a large part of the grid.
         const VXUI_UIIndex card = vxui_find_widget_by_name(s, "card");
         tile_registry_register(&s->tile_registry, vxui_widget_handle_make(card, VXUI_WidgetKind::Card),
                                vxui_z_order_make(VXUI_Render_Layer::Overlay, 1), 0, 0, 600, 400);
     }},
    {"new widget",
     [](VX_App*, VXUI_State* s, bool) {
         // The widget is appended after the existing ones, so the earlier handles keep their
         // meaning and both states end with the same count.
         const VXUI_HandleId id = vxui_tree_add_widget(s, VXUI_WidgetKind::Card, "new",
                                                      vxui_find_widget_by_name(s, "column"));
         VXUI_WidgetBase* b = vxui_tree_get_widget_base(s, id);
         b->box_model.constraints = {70, 15, 0, 0, 0, 0};
         b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width) | vxui_bit(Explicit_Property::Height);
         b->lifecycle_state = Widget_Lifecycle_State::Ready;
         s->layout_cache.dirty = true;
     }},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const Repeat_Case& c, std::ostream* os) { *os << c.name; }

// Holds nothing, because the test needs two states that take turns on one application.
class Repeated_Pass : public ::testing::TestWithParam<Repeat_Case> {};

TEST_P(Repeated_Pass, LeavesWhatAFirstPassOverTheChangedTreeLeaves) {
    Cpu_App app;
    VXUI_State* again = vxui_init();
    VXUI_State* fresh = vxui_init();
    build_repeat_tree(again);
    build_repeat_tree(fresh);
    app->vxui_state = again;
    vxui_render_tree(app.get(), again);
    // This state has already been through a pass, so the next one may reuse cached work. That
    // reuse is what the comparison puts to the test.
    GetParam().change(app.get(), again, false);
    vxui_render_tree(app.get(), again);

    // The viewport case has just set 500 by 300 on the shared application. The size is put back
    // first, so that the change starts from the same point for the second state.
    app->app.ctx.swapchain.extent = {640, 480};
    GetParam().change(app.get(), fresh, true);
    app->vxui_state = fresh;
    vxui_render_tree(app.get(), fresh);

    const int64_t n = fresh->widgets.handles.size();
    // Stops the test on a mismatch, because the loop uses one index for both states.
    ASSERT_EQ(again->widgets.handles.size(), n);
    for (int64_t i = 0; i < n; ++i) {
        SCOPED_TRACE("widget " + std::to_string(i));
        const VXUI_WidgetBase* a = vxui_tree_get_widget_base(again, VXUI_UIIndex(i));
        const VXUI_WidgetBase* f = vxui_tree_get_widget_base(fresh, VXUI_UIIndex(i));
        const VXUI_Rect ra = a->box_model.computed_rect, rf = f->box_model.computed_rect;
        // Compared exactly, without a tolerance: a reused rectangle has to equal a newly computed
        // one. The record's rectangle is checked here and its copies in the render data and the
        // arrays below.
        EXPECT_TRUE(ra.x == rf.x && ra.y == rf.y && ra.w == rf.w && ra.h == rf.h)
            << ra.x << "," << ra.y << " " << ra.w << "x" << ra.h << " against " << rf.x << "," << rf.y << " "
            << rf.w << "x" << rf.h;
        EXPECT_EQ(a->z_order, f->z_order);
        const Widget_Render_Data& da = again->render_data[size_t(i)];
        const Widget_Render_Data& df = fresh->render_data[size_t(i)];
        EXPECT_TRUE(da.rect.x == df.rect.x && da.rect.y == df.rect.y && da.rect.w == df.rect.w &&
                    da.rect.h == df.rect.h);
        EXPECT_EQ(da.bg_color.red, df.bg_color.red);
        EXPECT_EQ(da.flags, df.flags);
        EXPECT_EQ(da.z_order, df.z_order);
        EXPECT_EQ(again->render_soa_arrays.rects_x[size_t(i)], fresh->render_soa_arrays.rects_x[size_t(i)]);
        EXPECT_EQ(again->render_soa_arrays.bg_colors[size_t(i)], fresh->render_soa_arrays.bg_colors[size_t(i)]);
        // Only the repeated state is asked, since flags raised between its passes must not outlast
        // the second one.
        EXPECT_EQ(a->dirty_flags, 0);
    }
    // Samples the centre of every 10 by 10 cell, 64 across and 48 down, so 3072 points. This
    // compares the tiles through their answers, not their storage.
    for (float y = 5; y < 480; y += 10)
        for (float x = 5; x < 640; x += 10)
            ASSERT_EQ(vxui_hit_test(again, x, y), vxui_hit_test(fresh, x, y)) << "at " << x << "," << y;
    // The application outlives both states here, so it must let go of the pointer before they are
    // destroyed.
    app->vxui_state = nullptr;
    vxui_destroy(again);
    vxui_destroy(fresh);
}

INSTANTIATE_TEST_SUITE_P(Changes, Repeated_Pass, ::testing::ValuesIn(repeat_cases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "z order overwritten" becomes "z_order_overwritten". The
                             // results must also differ from one another.
                             std::string n = info.param.name;
                             for (char& c : n) if (c == ' ') c = '_';
                             return n;
                         });

}  // namespace
