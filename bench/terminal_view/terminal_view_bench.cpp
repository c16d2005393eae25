// The Terminal widget's CPU work per frame, without a device: a 200x60
// terminal whose whole screen changes every frame (a scrolling `cat`, fed
// the way the pseudo-terminal reader feeds it, so the cache is stale and
// every row is synced and rebuilt), and the same terminal where one row
// changes per frame. The frame is the render-tree pass: layout, the
// widget's declare (size handshake, row sync, row build) and write (copy
// into its ranges, text draw list). Parsing the output is not timed.
// Counters: rows_built per frame (one, when one row changed) and the frames
// that ran out of budget before every row was built. Read the CPU column:
// on a shared machine the wall clock also counts time spent waiting.
#include "fast_replay.h"
#include "fast_terminal.h"
#include "font_registry.h"
#include "render_tree.h"
#include "terminal_view.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

struct Bench_Terminal {
    std::unique_ptr<VX_App> app = std::make_unique<VX_App>();
    VXUI_State* state = nullptr;
    Fast_Terminal* model = nullptr;
    VXUI_Terminal* widget = nullptr;
    int dummy_batch = 0;

    Bench_Terminal() {
        const char* root = std::getenv("VX_BUILD_DIR");
        font_set_program_path((std::string(root ? root : "build") + "/bin/vx").c_str());
        terminal_view_register_widget_kinds();
        app->font_textures = font_current_map();
        app->app.ctx.swapchain.extent = {3000, 2000};
        const uint32_t size = 512;
        app->fill_atlas_width = app->fill_atlas_height = app->stroke_atlas_width = app->stroke_atlas_height = size;
        app->fill_curve_cpu.assign(size_t(size) * size, {});
        app->fill_band_cpu.assign(size_t(size) * size, {});
        app->stroke_curve_cpu.assign(size_t(size) * size, {});
        app->fill_curve_atlas = atlas_create(int32_t(size), int32_t(size));
        app->fill_band_atlas = atlas_create(int32_t(size), int32_t(size));
        app->stroke_curve_atlas = atlas_create(int32_t(size), int32_t(size));
        app->fill_workspace = new Slug_FillWorkspace;
        // The device makes the simple-rectangle batch; its presence is all
        // the writers look at.
        app->simple.simple_rect_ready = true;
        app->simple.simple_rect_batch = reinterpret_cast<ovk::Simple_Rect_Batch*>(&dummy_batch);
        state = vxui_init();
        add(VXUI_WidgetKind::Window, -1);
        const VXUI_HandleId h = add(VXUI_WidgetKind::Terminal, 0);
        Fast_Terminal_Error e;
        model = fast_terminal_create_detached(60, 200, fast_allocator_default(), &e);
        widget = reinterpret_cast<VXUI_Terminal*>(vxui_tree_get_widget_base(state, h));
        widget_type_info(VXUI_WidgetKind::Terminal)->init(&state->widgets.pool, 0);
        widget->resize_on_layout = false;
        terminal_view_attach(widget, model);
        settle();
    }
    ~Bench_Terminal() {
        vxui_destroy(state);
        fast_terminal_destroy(model);
        app->simple.simple_rect_batch = nullptr;
        for (Atlas* a : {app->fill_curve_atlas, app->fill_band_atlas, app->stroke_curve_atlas}) atlas_destroy(a);
        delete app->fill_workspace;
        font_system_destroy(nullptr);
    }
    VXUI_HandleId add(VXUI_WidgetKind kind, VXUI_HandleId parent) {
        const VXUI_HandleId id = vxui_tree_add_widget(state, kind, "term", parent);
        vxui_tree_get_widget_base(state, id)->lifecycle_state = Widget_Lifecycle_State::Ready;
        return id;
    }
    // Output as the reader thread delivers it, then the program's frame
    // update: the cache is stale, a sync is pending.
    void output(const std::string& bytes) {
        fast_replay_feed(model, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr);
        model->cache_stale.store(1);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        widget->output_last_time_ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
        widget->row_cache_sync_pending = true;
        widget->parent.dirty_flags |= uint8_t(vxui_bit(Dirty_Flag::Geometry));
    }
    void frame() {
        vxui_render_tree(app.get(), state);
        Geometry_Store& s = state->geometry_store;
        for (auto* d : {&s.fill_vertices.dirty, &s.stroke_vertices.dirty, &s.text_vertices.dirty}) d->clear();
        for (auto* d : {&s.fill_indices.dirty, &s.stroke_indices.dirty, &s.text_indices.dirty}) d->clear();
    }
    void settle() {
        for (int i = 0; i < 100 && (i == 0 || !widget->row_geom_cache_valid); ++i) frame();
    }
};

// Sixty lines of 199 characters, a different text each frame, in a few colours.
std::string screenful(int64_t frame) {
    std::string out;
    for (int r = 0; r < 60; ++r) {
        out += "\x1b[3" + std::to_string((frame + r) % 8) + "m";
        for (int c = 0; c < 199; ++c) out += char(33 + (frame * 7 + r * 13 + c) % 94);
        out += "\x1b[0m\r\n";
    }
    return out;
}

void BM_WholeScreenChangesEveryFrame(benchmark::State& st) {
    Bench_Terminal b;
    // Warm-up: the faces' glyph meshes are made on first use.
    for (int i = 0; i < 8; ++i) {
        b.output(screenful(1000 + i));
        b.settle();
    }
    int64_t n = 0;
    const uint64_t built = b.widget->rows_built;
    int64_t invalid_frames = 0;
    for (auto _ : st) {
        st.PauseTiming();
        b.output(screenful(n++));
        st.ResumeTiming();
        b.frame();
        invalid_frames += !b.widget->row_geom_cache_valid;
    }
    st.counters["rows_built"] = benchmark::Counter(double(b.widget->rows_built - built) / double(n));
    st.counters["unfinished_frames"] = benchmark::Counter(double(invalid_frames));
}
BENCHMARK(BM_WholeScreenChangesEveryFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_OneRowChangesEveryFrame(benchmark::State& st) {
    Bench_Terminal b;
    b.output(screenful(0));
    b.settle();
    int64_t n = 0;
    const uint64_t built = b.widget->rows_built;
    for (auto _ : st) {
        st.PauseTiming();
        // The same row, the same glyph counts, another text.
        std::string row = "\x1b[31;1H";
        for (int c = 0; c < 199; ++c) row += char(33 + (n * 7 + 31 * 13 + c) % 94);
        b.output(row);
        ++n;
        st.ResumeTiming();
        b.frame();
    }
    st.counters["rows_built"] = benchmark::Counter(double(b.widget->rows_built - built) / double(n));
}
BENCHMARK(BM_OneRowChangesEveryFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
