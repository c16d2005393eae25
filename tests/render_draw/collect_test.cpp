// Per-frame collection over a real widget tree, without a device: cache
// hits, rewrites by dirty flag or size, hidden subtrees and full atlases.
#include "render_tree.h"
#include "geometry_cache.h"
#include "geometry_collect.h"
#include "font_registry.h"
#include "ready_widget.h"
#include "shared_atlases.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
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
        return add_ready_widget(state, kind, "w", parent, w, h);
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
    // The atlases claim the largest size, so that the pass cannot grow them
    // at once. The entry keeps its geometry but no region it could reuse.
    app->fill_atlas_width = app->fill_atlas_height = ATLAS_MAX_SIZE;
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

// A pass keeps last frame's producers whose cache entry did not change; what
// it leaves must be what registering every producer afresh would give,
// through moved ranges, shifted producer order, resizes, grown buffers and
// producers laid out by the frame pool in between.
bool same_span(auto a, auto b) { return a.data() == b.data() && a.size() == b.size(); }

void expect_fresh(Geometry_Store& store, VXUI_State* state) {
    uint64_t fill_v = 0, text_v = 0, text_i = 0;
    for (const Producer_Entry& p : store.producers) {
        SCOPED_TRACE(p.widget_index);
        ASSERT_GE(p.widget_index, 0);
        Geometry_Cache_Entry& e = store.cache_entries[size_t(p.widget_index)];
        const Geometry_Slot want = geometry_cache_make_render_slot(&store, &e);
        const Geometry_Slot& got = p.slot;
        const VXUI_Rect r = vxui_tree_get_widget_base(state, VXUI_UIIndex(p.widget_index))->box_model.computed_rect;
        EXPECT_EQ(p.alloc_index, p.widget_index);
        EXPECT_TRUE(p.snapshot.bounds.x == r.x && p.snapshot.bounds.y == r.y && p.snapshot.bounds.w == r.w &&
                    p.snapshot.bounds.h == r.h);
        EXPECT_EQ(p.snapshot.decl.fill_verts, e.decl.fill_verts);
        EXPECT_EQ(p.snapshot.decl.text_font_count, e.decl.text_font_count);
        EXPECT_EQ(got.valid, want.valid);
        EXPECT_EQ(got.fill_v_offset, want.fill_v_offset);
        EXPECT_EQ(got.fill_i_offset, want.fill_i_offset);
        EXPECT_EQ(got.stroke_v_offset, want.stroke_v_offset);
        EXPECT_TRUE(same_span(got.fill_verts, want.fill_verts));
        EXPECT_TRUE(same_span(got.fill_indices, want.fill_indices));
        EXPECT_TRUE(same_span(got.stroke_verts, want.stroke_verts));
        EXPECT_EQ(got.curve_region, want.curve_region);
        EXPECT_EQ(got.band_region, want.band_region);
        EXPECT_EQ(got.stroke_region, want.stroke_region);
        ASSERT_EQ(got.text_font_count, want.text_font_count);
        for (int f = 0; f < want.text_font_count; ++f) {
            EXPECT_EQ(got.text_fonts[f], want.text_fonts[f]);
            EXPECT_EQ(got.text_v_offsets[f], want.text_v_offsets[f]);
            EXPECT_TRUE(same_span(got.text_verts[f], want.text_verts[f]));
            EXPECT_TRUE(same_span(got.text_indices[f], want.text_indices[f]));
            text_v += p.snapshot.decl.text_verts[f];
            text_i += p.snapshot.decl.text_indices[f];
        }
        EXPECT_TRUE(same_span(got.simple_rect_instances, want.simple_rect_instances));
        fill_v += p.snapshot.decl.fill_verts;
    }
    EXPECT_EQ(store.total_fill_v, fill_v);
    uint64_t total_text_v = 0, total_text_i = 0;
    for (int f = 0; f < GEOMETRY_MAX_FONTS; ++f) total_text_v += store.total_text_v[f], total_text_i += store.total_text_i[f];
    EXPECT_EQ(total_text_v, text_v);
    EXPECT_EQ(total_text_i, text_i);
}

TEST_F(Collect_Fixture, ReleasedEntriesGiveTheirStrokeRegionBackToTheApplicationsAtlas) {
    VXUI_WidgetBase* card = vxui_tree_get_widget_base(state, inner);
    card->border_left_color = card->border_right_color = card->border_top_color = card->border_bottom_color =
        {0, 0, 0, 255};
    pass();
    Geometry_Cache_Entry& e = state->geometry_store.cache_entries[size_t(inner)];
    ASSERT_NE(e.stroke_region, nullptr) << "the outlined card has a stroke region";
    ASSERT_NE(e.curve_region, nullptr);
    Atlas_Item* stroke = e.stroke_region;
    Atlas_Item* curve = e.curve_region;
    ASSERT_EQ(stroke->owner_widget_idx, inner);
    // The context names only the fill atlases; the stroke atlas is the
    // application's.
    const Widget_Geometry_Context ctx = geometry_context_for(app.get(), -1);
    geometry_cache_entry_release(&state->geometry_store, &e, &ctx);
    EXPECT_EQ(e.stroke_region, nullptr);
    EXPECT_EQ(stroke->owner_widget_idx, -1);
    EXPECT_EQ(curve->owner_widget_idx, -1);
    const auto& free_items = app->stroke_curve_atlas->item_pool.free_list;
    EXPECT_NE(std::find(free_items.begin(), free_items.end(), stroke), free_items.end());
}

TEST_F(Collect_Fixture, KeptProducersAreTheOnesAFreshRegistrationWouldGive) {
    auto* text = reinterpret_cast<VXUI_Label*>(vxui_tree_get_widget_base(state, label));
    // Another user of the text vertices takes more than their capacity and
    // gives it back: the buffer's data move while no entry changed.
    auto grow_text_vertices = [&] {
        Vertex_Buffer& b = state->geometry_store.text_vertices;
        const uint32_t count = uint32_t(b.data.size()) * 2;
        Geometry_Range_Alloc r;
        ASSERT_TRUE(geometry_buffer_alloc_range(&b, 0, 0, count, &r));
        geometry_buffer_free_range(&b, {r.offset, count});
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool moves_text_buffer = false;
    };
    const Step steps[] = {
        {"nothing changed", [] {}},
        {"longer text moves the label's ranges",
         [&] { text->text = "A longer label text", mark(label, Dirty_Flag::Text); }},
        {"a hidden panel shifts the producers after it",
         [&] { vxui_tree_get_widget_base(state, panel)->flags |= uint8_t(vxui_bit(Widget_Flag::Hidden)); }},
        {"shown again", [&] { vxui_tree_get_widget_base(state, panel)->flags &= uint8_t(~vxui_bit(Widget_Flag::Hidden)); }},
        {"a resized panel", [&] { vxui_tree_get_widget_base(state, panel)->box_model.constraints.width = 260; }},
        {"the frame pool laid the producers out",
         [&] { geometry_store_compute_offsets(&state->geometry_store); }},
        {"the text vertices move", grow_text_vertices, true},
        {"nothing changed after growth", [] {}},
    };
    pass();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const void* text_data = state->geometry_store.text_vertices.data.data();
        step.change();
        pass();
        EXPECT_EQ(state->geometry_store.text_vertices.data.data() != text_data, step.moves_text_buffer);
        expect_fresh(state->geometry_store, state);
    }
    EXPECT_TRUE(has_producer(panel));
    EXPECT_TRUE(has_producer(label));
}

}  // namespace
