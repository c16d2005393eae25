// A collection that takes the last widget walk's result as a whole must
// leave what a full walk leaves. Two states are built alike; each step
// changes both the same way, then one passes as it will and the other is
// made to walk every widget. Steps that change nothing the walk reads must
// be the ones that repeat.
#include "cpu_app.h"
#include "geometry_cache.h"
#include "ready_widget.h"
#include "render_tree.h"
#include "shared_atlases.h"
#include "vxui_tile_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Two of these trees run through one list of steps, and after each step their geometry stores are
// compared field by field. Both keep their state from step to step, so a step starts from what the
// earlier ones left, and hiding a widget needs a later step to show it again. The counter
// repeated_walks tells whether the first tree really reused its last walk, since equal results
// alone would not show it. Each tree owns its application record and UI state, so neither can
// disturb the other's producers or atlases.
struct Ui {
    Cpu_App app;
    VXUI_State* state = vxui_init();
    VXUI_UIIndex panel = -1, label = -1, column = -1, row = -1;

    // Widgets are added in a fixed order, so the same index names the same widget in both trees
    // and producers can be compared by widget_index. The panel and the row have children of their
    // own, which lets one flag on the parent affect several widgets.
    Ui() {
        app->vxui_state = state;
        const VXUI_HandleId window = add(VXUI_WidgetKind::Window, -1, 0, 0);
        column = add(VXUI_WidgetKind::VBox, window, 0, 0);
        panel = add(VXUI_WidgetKind::Panel, column, 200, 80);
        add(VXUI_WidgetKind::Card, panel, 60, 30);
        label = add(VXUI_WidgetKind::Label, column, 0, 0);
        // The cast from the base record holds only because this index was just added with the
        // Label kind.
        reinterpret_cast<VXUI_Label*>(vxui_tree_get_widget_base(state, label))->text = "Label text";
        row = add(VXUI_WidgetKind::HBox, column, 0, 0);
        for (int c = 0; c < 3; ++c) add(VXUI_WidgetKind::Card, row, 40, 20);
    }
    // This body runs before the app member is destroyed, so the UI state goes while the atlases
    // and fonts still exist. The pointer is cleared first, so the application's own teardown
    // cannot see a freed state.
    ~Ui() {
        app->vxui_state = nullptr;
        vxui_destroy(state);
    }
    VXUI_HandleId add(VXUI_WidgetKind kind, VXUI_HandleId parent, float w, float h) {
        return add_ready_widget(state, kind, "w", parent, w, h);
    }
    // The record is looked up at each use, so no step holds a pointer across the adding of a
    // widget.
    VXUI_WidgetBase* record(VXUI_UIIndex i) { return vxui_tree_get_widget_base(state, i); }
    // One pass, then the uploads forgotten as the draw phase would.
    void pass(bool walk_everything) {
        Geometry_Store& s = state->geometry_store;
        // This has to come before the render call, which would otherwise be free to take over the
        // last walk's result.
        if (walk_everything) s.collect_repeat.valid = false;
        vxui_render_tree(app.get(), state);
        // Without this, the ranges marked in one pass would still be listed in the next.
        for (auto* d : {&s.fill_vertices.dirty, &s.stroke_vertices.dirty, &s.text_vertices.dirty}) d->clear();
        for (auto* d : {&s.fill_indices.dirty, &s.stroke_indices.dirty, &s.text_indices.dirty}) d->clear();
        for (Atlas* a : {app->fill_curve_atlas, app->fill_band_atlas, app->stroke_curve_atlas})
            atlas_clear_upload_marks(a);
    }
};

// A failed ASSERT leaves only this function, so the caller goes on to the next step. The sizes are
// asserted first because the loops index both stores by the length of the wanted one.
void expect_same_collection(const Geometry_Store& got, const Geometry_Store& want) {
    ASSERT_EQ(got.producers.size(), want.producers.size());
    for (size_t k = 0; k < want.producers.size(); ++k) {
        SCOPED_TRACE("producer " + std::to_string(k));
        const Producer_Entry& a = got.producers[k];
        const Producer_Entry& b = want.producers[k];
        EXPECT_EQ(a.widget_index, b.widget_index);
        EXPECT_EQ(a.producer_type, b.producer_type);
        // Bounds are compared exactly, without a tolerance, because both trees go through the same
        // arithmetic on the same inputs.
        EXPECT_TRUE(a.snapshot.bounds.x == b.snapshot.bounds.x && a.snapshot.bounds.y == b.snapshot.bounds.y &&
                    a.snapshot.bounds.w == b.snapshot.bounds.w && a.snapshot.bounds.h == b.snapshot.bounds.h);
        EXPECT_EQ(a.snapshot.decl.fill_verts, b.snapshot.decl.fill_verts);
        EXPECT_EQ(a.snapshot.decl.stroke_verts, b.snapshot.decl.stroke_verts);
        EXPECT_EQ(a.snapshot.decl.text_font_count, b.snapshot.decl.text_font_count);
        EXPECT_EQ(a.slot.valid, b.slot.valid);
        // Offsets and sizes are compared rather than addresses, since each store has buffers of
        // its own.
        EXPECT_EQ(a.slot.fill_v_offset, b.slot.fill_v_offset);
        EXPECT_EQ(a.slot.text_v_offsets[0], b.slot.text_v_offsets[0]);
        EXPECT_EQ(a.slot.fill_verts.size(), b.slot.fill_verts.size());
    }
    EXPECT_EQ(got.total_fill_v, want.total_fill_v);
    EXPECT_EQ(got.total_fill_i, want.total_fill_i);
    EXPECT_EQ(got.total_stroke_v, want.total_stroke_v);
    EXPECT_EQ(got.total_text_v[0], want.total_text_v[0]);
    EXPECT_EQ(got.total_text_i[0], want.total_text_i[0]);
    EXPECT_EQ(got.total_curve_texels, want.total_curve_texels);
    EXPECT_EQ(got.total_simple_rect, want.total_simple_rect);
    ASSERT_EQ(got.widget_texture_usage.size(), want.widget_texture_usage.size());
    for (size_t i = 0; i < want.widget_texture_usage.size(); ++i) {
        EXPECT_EQ(got.widget_texture_usage[i].fill_curve_texels, want.widget_texture_usage[i].fill_curve_texels) << i;
        EXPECT_EQ(got.widget_texture_usage[i].stroke_bytes, want.widget_texture_usage[i].stroke_bytes) << i;
    }
}

// The change must depend only on the tree it is given, as it is run once on each. The last field
// is the expected outcome: true when the pass should reuse the walk before it.
struct Step {
    const char* what;
    std::function<void(Ui&)> change;
    bool repeats;
};

TEST(Collect_Repeat, ARepeatedWalkLeavesWhatAFullWalkLeaves) {
    const Step steps[] = {
        {"first pass", [](Ui&) {}, false},
        {"nothing changed", [](Ui&) {}, true},
        // Written straight into the records, as some callers do, with no
        // dirty bit and no new layout.
        {"a hidden panel", [](Ui& u) { u.record(u.panel)->flags |= uint8_t(vxui_bit(Widget_Flag::Hidden)); }, false},
        {"still hidden", [](Ui&) {}, true},
        {"shown again", [](Ui& u) { u.record(u.panel)->flags &= uint8_t(~vxui_bit(Widget_Flag::Hidden)); }, false},
        {"a box model hidden row", [](Ui& u) { u.record(u.row)->box_model.hidden = true; }, false},
        {"the row back", [](Ui& u) { u.record(u.row)->box_model.hidden = false; }, false},
        {"a background on the column, which drew nothing",
         [](Ui& u) {
             // The colour is written together with its explicit flag, and neither a dirty bit nor
             // the layout is touched, so the pass has to notice the record itself.
             u.record(u.column)->bg_color = {200, 10, 10, 255};
             u.record(u.column)->box_model.explicit_flags |= vxui_bit(Explicit_Property::Bg_Color);
         },
         false},
        {"new text", [](Ui& u) {
             // Unlike the steps that write only to the records, this one also sets the Text dirty
             // bit.
             reinterpret_cast<VXUI_Label*>(u.record(u.label))->text = "Another text";
             u.record(u.label)->dirty_flags |= uint8_t(vxui_bit(Dirty_Flag::Text));
         }, false},
        {"settled", [](Ui&) {}, true},
        // What leaving a screen does: every entry and region given back.
        {"entries released", [](Ui& u) { geometry_store_release_cached(&u.state->geometry_store, u.app.get()); },
         false},
        {"a registration between passes",
         [](Ui& u) {
             // No widget record changes here; the tile registry alone must be enough to rule out a
             // repeat.
             tile_registry_register(&u.state->tile_registry, vxui_widget_handle_make(u.label, VXUI_WidgetKind::Label),
                                    vxui_z_order_make(VXUI_Render_Layer::Overlay, 1), 0, 0, 600, 400);
         },
         false},
        {"a smaller window", [](Ui& u) { u.app->app.ctx.swapchain.extent = {320, 200}; }, false},
        {"a wider panel",
         [](Ui& u) {
             // The width goes from 200 to 260 as a layout constraint, so the layout cache is
             // marked dirty along with it.
             u.record(u.panel)->box_model.constraints.width = 260;
             u.state->layout_cache.dirty = true;
         },
         false},
        {"a new widget",
         [](Ui& u) {
             u.add(VXUI_WidgetKind::Card, u.row, 30, 20);
             u.state->layout_cache.dirty = true;
         },
         false},
        {"settled at last", [](Ui&) {}, true},
    };
    Ui repeated, full;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(repeated);
        step.change(full);
        // The counter is read after the change and before the pass, so a difference can come only
        // from this pass.
        const uint64_t before = repeated.state->geometry_store.collect_repeat.repeated_walks;
        repeated.pass(false);
        full.pass(true);
        EXPECT_EQ(repeated.state->geometry_store.collect_repeat.repeated_walks != before, step.repeats);
        // The comparison also runs after repeated walks, where a stale result would show.
        expect_same_collection(repeated.state->geometry_store, full.state->geometry_store);
    }
}

}  // namespace
