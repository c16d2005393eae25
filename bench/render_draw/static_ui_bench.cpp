// The render-tree pass over a static interface of 10,000 widgets (100 rows
// of 50 labels and 50 cards in a 4000x3000 viewport, all visible), without
// a device: what the draw phase would upload is what the pass leaves in the
// geometry store's dirty lists and the atlases' dirty regions.
//
//   BM_StaticFrame     a pass in which nothing changed: its CPU time, and
//                      the bytes and atlas regions it left to upload
//   BM_OneLabelText    a pass after one label's text changed: the bytes it
//                      left to upload against that label's own ranges
#include "bench_smoke.h"
#include "atlas.h"
#include "font_registry.h"
#include "render_tree.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Room for every widget's fill bands at once: without a device the atlases
// cannot grow, and a growth request would leave the pass without them.
const uint32_t ATLAS = bench_size(4096u, 1024u);
const int ROWS = bench_size(100, 10), COLUMNS = bench_size(100, 20);  // the middle column holds a label

struct Static_Ui {
    std::unique_ptr<VX_App> app = std::make_unique<VX_App>();
    VXUI_State* state = vxui_init();
    VXUI_UIIndex some_label = -1;

    Static_Ui() {
        if (const char* build = std::getenv("VX_BUILD_DIR"))
            font_set_program_path((std::string(build) + "/bin/vx").c_str());
        app->app.ctx.swapchain.extent = {4000, 3000};
        app->fill_atlas_width = app->fill_atlas_height = app->stroke_atlas_width = app->stroke_atlas_height = ATLAS;
        app->fill_curve_cpu.assign(size_t(ATLAS) * ATLAS, {});
        app->fill_band_cpu.assign(size_t(ATLAS) * ATLAS, {});
        app->stroke_curve_cpu.assign(size_t(ATLAS) * ATLAS, {});
        app->fill_curve_atlas = atlas_create(int32_t(ATLAS), int32_t(ATLAS));
        app->fill_band_atlas = atlas_create(int32_t(ATLAS), int32_t(ATLAS));
        app->stroke_curve_atlas = atlas_create(int32_t(ATLAS), int32_t(ATLAS));
        app->fill_workspace = new Slug_FillWorkspace;
        app->vxui_state = state;

        const VXUI_HandleId window = add(VXUI_WidgetKind::Window, -1, 0, 0);
        const VXUI_HandleId column = add(VXUI_WidgetKind::VBox, window, 0, 0);
        for (int r = 0; r < ROWS; ++r) {
            const VXUI_HandleId row = add(VXUI_WidgetKind::HBox, column, 0, 26);
            for (int c = 0; c < COLUMNS; ++c) {
                if (c % 2 == 0) {
                    const VXUI_HandleId label = add(VXUI_WidgetKind::Label, row, 38, 22);
                    auto* l = reinterpret_cast<VXUI_Label*>(vxui_tree_get_widget_base(state, label));
                    char text[16];
                    std::snprintf(text, sizeof text, "L%d", r * COLUMNS + c);
                    l->text = vxui_state_store_string(state, text);
                    if (r == ROWS / 2 && c == COLUMNS / 2) some_label = label;
                } else {
                    VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, add(VXUI_WidgetKind::Card, row, 38, 22));
                    b->bg_color = {uint8_t(r * 2), uint8_t(c * 2), 90, 255};
                }
            }
        }
        pass();  // the first frame builds everything
    }
    ~Static_Ui() {
        vxui_destroy(state);
        for (Atlas* a : {app->fill_curve_atlas, app->fill_band_atlas, app->stroke_curve_atlas}) atlas_destroy(a);
        delete app->fill_workspace;
        font_system_destroy(nullptr);
    }
    VXUI_HandleId add(VXUI_WidgetKind kind, VXUI_HandleId parent, float w, float h) {
        const VXUI_HandleId id = vxui_tree_add_widget(state, kind, "w", parent);
        VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, id);
        if (w > 0) b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width);
        if (h > 0) b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Height);
        b->box_model.constraints.width = w;
        b->box_model.constraints.height = h;
        b->lifecycle_state = Widget_Lifecycle_State::Ready;
        return id;
    }
    // One pass, then what it left to upload, counted and forgotten as the
    // draw phase's uploads would.
    struct Uploads {
        uint64_t bytes = 0, ranges = 0, atlas_regions = 0;
    };
    template <class T>
    static void take(Geometry_Buffer<T>& b, Uploads& u) {
        for (const Geometry_Range& r : b.dirty) u.bytes += uint64_t(r.count) * sizeof(T), u.ranges += 1;
        b.dirty.clear();
    }
    Uploads pass() {
        vxui_render_tree(app.get(), state);
        Uploads u;
        Geometry_Store& s = state->geometry_store;
        take(s.fill_vertices, u), take(s.fill_indices, u), take(s.stroke_vertices, u);
        take(s.stroke_indices, u), take(s.text_vertices, u), take(s.text_indices, u);
        for (Atlas* a : {app->fill_curve_atlas, app->fill_band_atlas, app->stroke_curve_atlas}) {
            u.atlas_regions += a->dirty_regions.size();
            atlas_clear_upload_marks(a);
        }
        return u;
    }
    // The bytes of the widget's own ranges in the six buffers.
    uint64_t own_bytes(VXUI_UIIndex i) const {
        const Geometry_Decl& d = state->geometry_store.cache_entries[size_t(i)].decl;
        uint64_t v = d.fill_verts + d.stroke_verts, x = d.fill_indices + d.stroke_indices;
        for (int f = 0; f < GEOMETRY_MAX_FONTS; ++f) v += d.text_verts[f], x += d.text_indices[f];
        return v * sizeof(Slug_Vertex4U) + x * sizeof(uint16_t);
    }
};

void BM_StaticFrame(benchmark::State& st) {
    Static_Ui ui;
    Static_Ui::Uploads last;
    for (auto _ : st) last = ui.pass();
    st.counters["widgets"] = double(ui.state->widgets.handles.size());
    st.counters["producers"] = double(ui.state->geometry_store.producers.size());
    st.counters["upload_bytes"] = double(last.bytes);
    st.counters["atlas_regions"] = double(last.atlas_regions);
}

void BM_OneLabelText(benchmark::State& st) {
    Static_Ui ui;
    Static_Ui::Uploads last;
    int64_t n = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto* label = reinterpret_cast<VXUI_Label*>(vxui_tree_get_widget_base(ui.state, ui.some_label));
        label->text = (n++ % 2) ? "L5050" : "L5O5O";  // same length, other glyphs
        label->parent.dirty_flags |= uint8_t(vxui_bit(Dirty_Flag::Text));
        st.ResumeTiming();
        last = ui.pass();
    }
    st.counters["upload_bytes"] = double(last.bytes);
    st.counters["upload_ranges"] = double(last.ranges);
    st.counters["label_bytes"] = double(ui.own_bytes(ui.some_label));
    st.counters["atlas_regions"] = double(last.atlas_regions);
}

BENCHMARK(BM_StaticFrame)->Unit(benchmark::kMillisecond)->MinTime(bench_min_time(1.0));
BENCHMARK(BM_OneLabelText)->Unit(benchmark::kMillisecond)->MinTime(bench_min_time(1.0));

}  // namespace
