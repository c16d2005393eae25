// The render-tree pass without a device: layers and z-orders in the tiles,
// the render copies, first-render handler registration, what a pass leaves
// clean, the empty tree and a grow request that cannot grow.
#include "cpu_app.h"
#include "log.h"
#include "render_tree.h"
#include "vxui_overlay.h"
#include "vxui_tile_registry.h"

#include <gtest/gtest.h>

namespace {

struct Render_Tree : ::testing::Test {
    Cpu_App app;
    VXUI_State* state = vxui_init();

    Render_Tree() { app->vxui_state = state; }

    ~Render_Tree() override { vxui_destroy(state); }

    VXUI_HandleId add(VXUI_WidgetKind kind, const char* name, VXUI_HandleId parent, float w = 0, float h = 0) {
        const VXUI_HandleId id = vxui_tree_add_widget(state, kind, name, parent);
        VXUI_WidgetBase* b = base(id);
        if (w > 0 || h > 0) {
            b->box_model.constraints.width = w;
            b->box_model.constraints.height = h;
            b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width) | vxui_bit(Explicit_Property::Height);
        }
        b->lifecycle_state = Widget_Lifecycle_State::Ready;
        return id;
    }
    VXUI_WidgetBase* base(VXUI_HandleId id) { return vxui_tree_get_widget_base(state, id); }
    void pass() { vxui_render_tree(app.get(), state); }
    bool store_dirty() {
        const Geometry_Store& s = state->geometry_store;
        return !s.fill_vertices.dirty.empty() || !s.text_vertices.dirty.empty() || !s.stroke_vertices.dirty.empty();
    }
    void forget_uploads() {
        Geometry_Store& s = state->geometry_store;
        for (auto* d : {&s.fill_vertices.dirty, &s.stroke_vertices.dirty, &s.text_vertices.dirty}) d->clear();
        for (auto* d : {&s.fill_indices.dirty, &s.stroke_indices.dirty, &s.text_indices.dirty}) d->clear();
    }
};

constexpr uint32_t layer_of(Z_Order z) { return z >> 24; }

TEST_F(Render_Tree, LayersReachChildrenAndDetachedOverlaysCountTheirParents) {
    const VXUI_HandleId window = add(VXUI_WidgetKind::Window, "main", -1);
    const VXUI_HandleId column = add(VXUI_WidgetKind::VBox, "column", window);
    const VXUI_HandleId modal = add(VXUI_WidgetKind::Panel, "modal", column, 200, 100);
    const VXUI_HandleId child = add(VXUI_WidgetKind::Card, "child", modal, 40, 20);
    const VXUI_HandleId empty = add(VXUI_WidgetKind::Card, "empty", column, 0, 0);
    base(modal)->render_layer = VXUI_Render_Layer::Modal;
    base(empty)->z_order = 0xABCD;
    // Outside the laid-out tree: a root of its own with a child, both drawn
    // where their computed rectangles say.
    const VXUI_HandleId popup = add(VXUI_WidgetKind::Panel, "popup", -1);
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
    EXPECT_EQ(vxui_hit_test(state, 420, 320), item);
    EXPECT_EQ(vxui_hit_test(state, 480, 370), popup);
}

TEST_F(Render_Tree, RenderCopiesFollowTheLayoutAndGrowOnly) {
    const VXUI_HandleId window = add(VXUI_WidgetKind::Window, "main", -1);
    const VXUI_HandleId card = add(VXUI_WidgetKind::Card, "card", window, 120, 60);
    base(card)->bg_color = {1, 2, 3, 4};
    base(card)->flags |= uint8_t(vxui_bit(Widget_Flag::Disabled));
    pass();
    const int64_t n = state->widgets.handles.size();
    ASSERT_EQ(int64_t(state->render_data.size()), n);
    const VXUI_Layout_Slot& slot = state->layout_cache.slots[state->layout_cache.mapping.widget_to_slot[size_t(card)]];
    const Widget_Render_Data& d = state->render_data[size_t(card)];
    EXPECT_EQ(d.rect.x, float(slot.x));
    EXPECT_EQ(d.rect.w, 120.0f);
    EXPECT_EQ(d.kind, VXUI_WidgetKind::Card);
    EXPECT_EQ(d.bg_color.alpha, 4);
    EXPECT_EQ(d.flags, uint8_t(vxui_bit(Widget_Flag::Disabled)));
    EXPECT_FALSE(state->render_data_dirty);

    const Widget_Render_Arrays& a = state->render_soa_arrays;
    EXPECT_EQ(a.count, n);
    EXPECT_EQ(a.capacity, 256);
    EXPECT_EQ(a.bg_colors[size_t(card)], 0x04030201u);
    EXPECT_EQ(a.rects_h[size_t(card)], 60.0f);
    EXPECT_EQ(a.kinds[size_t(card)], VXUI_WidgetKind::Card);
    EXPECT_EQ(a.concrete_indices[size_t(card)], state->widgets.handles[card].concrete_object_index);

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
    base(hidden)->flags |= uint8_t(vxui_bit(Widget_Flag::Hidden));
    base(later)->lifecycle_state = Widget_Lifecycle_State::Uninitialized;
    pass();
    EXPECT_TRUE(base(shown)->handlers_registered);
    const size_t listeners = base(shown)->event_listeners.size();
    EXPECT_GT(listeners, 0u);
    EXPECT_EQ(base(shown)->event_listeners[0].userdata, state);
    EXPECT_FALSE(base(hidden)->handlers_registered);
    EXPECT_FALSE(base(later)->handlers_registered);

    base(later)->lifecycle_state = Widget_Lifecycle_State::Ready;
    base(hidden)->flags = 0;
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
    base(card)->dirty_flags = 0x1F;
    pass();
    EXPECT_EQ(base(card)->dirty_flags, 0);
    EXPECT_FALSE(state->any_dirty);
    EXPECT_TRUE(state->overlay_state.fills.empty());
    EXPECT_EQ(state->overlay_state.fill_alloc_index, -1);
}

TEST_F(Render_Tree, AnEmptyTreeEndsEarlyWithItsOwnTraceLine) {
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
    EXPECT_EQ(state->render_soa_arrays.count, 0);
    EXPECT_TRUE(state->geometry_store.producers.empty());
}

TEST_F(Render_Tree, AGrowRequestAtTheLargestSizeRepacksEverythingAndMarksNothing) {
    const VXUI_HandleId window = add(VXUI_WidgetKind::Window, "main", -1);
    const VXUI_HandleId panel = add(VXUI_WidgetKind::Panel, "panel", window, 200, 80);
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
    EXPECT_TRUE(state->geometry_store.cache_entries[size_t(panel)].valid);
    app->fill_atlas_width = app->stroke_atlas_width = 512;
}

}  // namespace
