// Per-frame collection over a real widget tree, without a device: cache
// hits, rewrites by dirty flag or size, hidden subtrees and full atlases.
#include "render_tree.h"
#include "geometry_cache.h"
#include "geometry_collect.h"
#include "font_registry.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Collect_Fixture : ::testing::Test {
    std::unique_ptr<VX_App> app = std::make_unique<VX_App>();
    VXUI_State* state = nullptr;
    VXUI_UIIndex panel = -1, label = -1, inner = -1;

    void SetUp() override {
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        app->app.ctx.swapchain.extent = {640, 480};
        atlases(512);
        app->fill_workspace = new Slug_FillWorkspace;
        state = vxui_init();
        add(VXUI_WidgetKind::Window, -1, 0, 0);
        const VXUI_HandleId column = add(VXUI_WidgetKind::VBox, 0, 0, 0);
        panel = add(VXUI_WidgetKind::Panel, column, 200, 80);
        inner = add(VXUI_WidgetKind::Card, panel, 60, 30);
        label = add(VXUI_WidgetKind::Label, column, 0, 0);
        reinterpret_cast<VXUI_Label*>(vxui_tree_get_widget_base(state, label))->text = "Label text";
    }
    void TearDown() override {
        vxui_destroy(state);
        for (Atlas* a : {app->fill_curve_atlas, app->fill_band_atlas, app->stroke_curve_atlas}) atlas_destroy(a);
        delete app->fill_workspace;
        font_system_destroy(nullptr);
    }
    void atlases(uint32_t size) {
        app->fill_atlas_width = app->fill_atlas_height = app->stroke_atlas_width = app->stroke_atlas_height = size;
        app->fill_curve_cpu.assign(size_t(size) * size, {});
        app->fill_band_cpu.assign(size_t(size) * size, {});
        app->stroke_curve_cpu.assign(size_t(size) * size, {});
        app->fill_curve_atlas = atlas_create(int32_t(size), int32_t(size));
        app->fill_band_atlas = atlas_create(int32_t(size), int32_t(size));
        app->stroke_curve_atlas = atlas_create(int32_t(size), int32_t(size));
    }
    VXUI_HandleId add(VXUI_WidgetKind kind, VXUI_HandleId parent, float w, float h) {
        const VXUI_HandleId id = vxui_tree_add_widget(state, kind, "w", parent);
        VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, id);
        if (w > 0) {
            b->box_model.constraints.width = w;
            b->box_model.constraints.height = h;
            b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width) | vxui_bit(Explicit_Property::Height);
        }
        b->lifecycle_state = Widget_Lifecycle_State::Ready;
        return id;
    }
    // One pass; then the store's dirty lists and the atlases' marks are
    // emptied, as the draw phase's uploads would.
    void pass() {
        vxui_render_tree(app.get(), state);
        Geometry_Store& s = state->geometry_store;
        for (auto* d : {&s.fill_vertices.dirty, &s.stroke_vertices.dirty, &s.text_vertices.dirty}) d->clear();
        for (auto* d : {&s.fill_indices.dirty, &s.stroke_indices.dirty, &s.text_indices.dirty}) d->clear();
        for (Atlas* a : {app->fill_curve_atlas, app->fill_band_atlas, app->stroke_curve_atlas}) atlas_clear_upload_marks(a);
    }
    bool has_producer(VXUI_UIIndex i) {
        for (const Producer_Entry& p : state->geometry_store.producers)
            if (p.widget_index == i) return true;
        return false;
    }
    bool anything_dirty() {
        const Geometry_Store& s = state->geometry_store;
        return !s.fill_vertices.dirty.empty() || !s.stroke_vertices.dirty.empty() || !s.text_vertices.dirty.empty();
    }
    void mark(VXUI_UIIndex i, Dirty_Flag f) {
        vxui_tree_get_widget_base(state, i)->dirty_flags |= uint8_t(vxui_bit(f));
    }
};

TEST_F(Collect_Fixture, CleanWidgetsAreDrawnFromTheirCacheAndDirtyOnesRewritten) {
    pass();
    ASSERT_TRUE(has_producer(panel));
    ASSERT_TRUE(has_producer(label));
    const Geometry_Cache_Entry before = state->geometry_store.cache_entries[size_t(panel)];
    ASSERT_TRUE(before.valid);
    ASSERT_NE(before.curve_region, nullptr);  // the panel's fills go through the kit here

    // Nothing changed: every producer again, nothing written or uploaded.
    vxui_render_tree(app.get(), state);
    EXPECT_TRUE(has_producer(panel));
    EXPECT_FALSE(anything_dirty());
    EXPECT_TRUE(app->fill_curve_atlas->dirty_regions.empty());

    // Text only: rewritten, but its atlas regions are not sent again.
    mark(label, Dirty_Flag::Text);
    mark(panel, Dirty_Flag::Text);
    pass();
    mark(panel, Dirty_Flag::Text);
    vxui_render_tree(app.get(), state);
    EXPECT_TRUE(anything_dirty());
    EXPECT_TRUE(app->fill_curve_atlas->dirty_regions.empty());
    EXPECT_EQ(state->geometry_store.cache_entries[size_t(panel)].curve_region, before.curve_region);

    // Geometry: the reused regions are marked for upload again.
    pass();
    mark(panel, Dirty_Flag::Geometry);
    vxui_render_tree(app.get(), state);
    EXPECT_FALSE(app->fill_curve_atlas->dirty_regions.empty());
}

TEST_F(Collect_Fixture, HiddenSubtreesRegisterNothingAndKeepTheirEntries) {
    pass();
    ASSERT_TRUE(has_producer(inner));
    vxui_tree_get_widget_base(state, panel)->flags |= uint8_t(vxui_bit(Widget_Flag::Hidden));
    pass();
    EXPECT_FALSE(has_producer(panel));
    EXPECT_FALSE(has_producer(inner));  // hidden through its parent
    EXPECT_TRUE(state->geometry_store.cache_entries[size_t(inner)].valid);
    vxui_tree_get_widget_base(state, panel)->flags &= uint8_t(~vxui_bit(Widget_Flag::Hidden));
    vxui_render_tree(app.get(), state);
    EXPECT_TRUE(has_producer(inner));
    EXPECT_FALSE(anything_dirty());  // shown again unchanged: nothing written
}

// With the fill atlases full, a widget with earlier geometry keeps drawing
// it for two failed passes and is drawn without its fills on the third; a
// widget without geometry is not drawn. Both ask the atlases to grow.
TEST_F(Collect_Fixture, FullAtlasesAskForGrowthAndRetryBeforeDroppingFills) {
    pass();
    ASSERT_TRUE(has_producer(panel));
    for (Atlas* a : {app->fill_curve_atlas, app->fill_band_atlas})
        for (int32_t texels = 512; texels >= 1; texels /= 2)
            while (atlas_add(nullptr, a, texels, 512, 0).ok) {}  // owned by the window: never swept
    // The entry keeps its geometry but no region it could reuse.
    Geometry_Cache_Entry& e = state->geometry_store.cache_entries[size_t(panel)];
    e.curve_region = e.band_region = nullptr;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        mark(panel, Dirty_Flag::Geometry);
        app->fill_atlas_grow_pending = false;
        pass();
        EXPECT_TRUE(app->fill_atlas_grow_pending);
        ASSERT_TRUE(has_producer(panel));
        const Geometry_Decl& d = state->geometry_store.cache_entries[size_t(panel)].decl;
        EXPECT_EQ(d.has_fill, attempt < 3);  // previous geometry, then without fills
    }
    // A widget with nothing cached is not drawn while its fills do not fit.
    Widget_Geometry_Context ctx;
    ctx.state = app.get();
    geometry_cache_entry_release(&state->geometry_store, &state->geometry_store.cache_entries[size_t(inner)], &ctx);
    mark(inner, Dirty_Flag::Geometry);
    app->fill_atlas_grow_pending = false;
    pass();
    EXPECT_TRUE(app->fill_atlas_grow_pending);
    EXPECT_FALSE(has_producer(inner));
}

}  // namespace
