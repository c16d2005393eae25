// Scrolling the Markdown widget: the per-frame work of its geometry pass
// (both passes, with a new scroll offset every frame) over a 5 MB document
// and over a 50 KB one built the same way, at the same kinds of content.
// A frame must cost what the visible part costs, not what the document
// holds: the "ratio" counter (5 MB time over 50 KB time, measured in the
// same iterations) should stay at or below 1.2. BM_FirstFrame40kPictures
// measures the first frame of a document of many pictures.
#include "bench_smoke.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "markdown_geometry.h"
#include "md_bench_document.h"
#include "vxui_markdown_source.h"
#include "vxui_pool.h"

namespace {

constexpr float VIEW_W = 1200, VIEW_H = 900;
constexpr int FRAMES_PER_ITERATION = 64;
constexpr float STEP = 37;  // pixels per frame, not a multiple of a line

// Counts shapes and nothing else, so that the widget's own work is measured
// (what a renderer then does per shape depends on the visible shapes only).
struct Counting_Emitter {
    VXUI_Shape_Emitter table;
    uint64_t shapes = 0;
};

Counting_Emitter* counting(void* u) { return static_cast<Counting_Emitter*>(u); }

Counting_Emitter& emitter() {
    static Counting_Emitter e = [] {
        Counting_Emitter c;
        c.table.filled_rect = [](void* u, Geometry_Decl*, Geometry_Slot*, Widget_Geometry_Context*, uint32_t, uint32_t,
                                 VXUI_Rect, float) { ++counting(u)->shapes; };
        c.table.rect_stroke = [](void* u, Geometry_Decl*, Geometry_Slot*, Widget_Geometry_Context*, uint32_t, uint32_t,
                                 VXUI_Rect, float, float) { ++counting(u)->shapes; };
        c.table.circle = [](void* u, Geometry_Decl*, Geometry_Slot*, Widget_Geometry_Context*, uint32_t, uint32_t,
                            float, float, float) { ++counting(u)->shapes; };
        c.table.text = [](void* u, Geometry_Decl*, Geometry_Slot*, Widget_Geometry_Context*, uint32_t,
                          const VXUI_Text_Run*) {
            ++counting(u)->shapes;
            return 0.0f;
        };
        return c;
    }();
    e.table.userdata = &e;
    return e;
}

struct Scrolled_Widget {
    VXUI_WidgetPool pool{};
    float base = 0;   // scroll offset the frames start from
    float range = 0;  // frames cycle over [base, base + range)
    float offset = 0;
    Geometry_Slot slot{};

    explicit Scrolled_Widget(const std::string& text) {
        vxui_pool_push_markdown(&pool, "bench");
        VXUI_Markdown* w = &pool.markdowns[0];
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string build(exe, n > 0 ? static_cast<size_t>(n) : 0);
        for (int i = 0; i < 3 && build.rfind('/') != std::string::npos; ++i) build.resize(build.rfind('/'));
        // <build>/bench/bin/markdown_scroll_bench
        w->highlight_ctx.queries_dir = build + "/" + HIGHLIGHT_QUERIES_SUBDIR;
        vxui_markdown_set_source(w, text);
        slot.valid = true;
        frame();  // lays the document out once
    }
    ~Scrolled_Widget() { vxui_markdown_release_owned(&pool.markdowns[0]); }
    VXUI_Markdown* widget() { return &pool.markdowns[0]; }
    float content_height() { return widget()->parent.box_model.content_height; }
    void frame() {
        VXUI_Markdown* w = widget();
        w->parent.box_model.computed_rect = {0, 0, VIEW_W, VIEW_H};
        w->parent.box_model.scroll_y = base + offset;
        const VXUI_Rect r{0, 0, VIEW_W, VIEW_H};
        benchmark::DoNotOptimize(markdown_geometry_pass(&pool, 0, nullptr, nullptr, VXUI_MODE_DECLARE, r));
        markdown_geometry_pass(&pool, 0, &slot, nullptr, VXUI_MODE_WRITE, r);
        offset += STEP;
        if (offset >= range) offset = 0;
    }
};

double frames(Scrolled_Widget* w) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < FRAMES_PER_ITERATION; ++i) w->frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ScrollFrame5MBvs50KB(benchmark::State& state) {
    static Md_Bench_Fonts fonts;
    vxui_shape_emitter_set(&emitter().table);
    Scrolled_Widget small(generated_document(50u << 10));
    Scrolled_Widget large(generated_document(bench_size(5u << 20, 64u << 10)));
    // Both cycle over the same stretch of their (equally built) content;
    // the large one does it in the middle of its document.
    const float range = std::max(small.content_height() - VIEW_H, STEP);
    small.range = large.range = range;
    large.base = std::max(large.content_height() / 2 - range / 2, 0.0f);
    for (int i = 0; i < int(range / STEP) + 1; ++i) {  // one lap fills both highlight caches
        small.frame();
        large.frame();
    }
    double t_small = 0, t_large = 0;
    const uint64_t shapes_before = emitter().shapes;
    for (auto _ : state) {
        t_small += frames(&small);
        t_large += frames(&large);
    }
    const double n = double(state.iterations()) * FRAMES_PER_ITERATION;
    state.counters["ratio"] = t_large / t_small;
    state.counters["frame_us_5MB"] = t_large * 1e6 / n;
    state.counters["frame_us_50KB"] = t_small * 1e6 / n;
    state.counters["shapes_per_frame"] = double(emitter().shapes - shapes_before) / (2 * n);
    state.counters["height_5MB"] = large.content_height();
    vxui_shape_emitter_set(nullptr);
}

// The first frame of 40,000 paragraphs that each name a picture (all the
// same missing file) against 40,000 paragraphs of text: finding each
// reference's entry and picture must not search the earlier ones, so the
// ratio counter (pictures / text) stays near 1.
double first_frame(const std::string& text) {
    const auto t0 = std::chrono::steady_clock::now();
    Scrolled_Widget w(text);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_FirstFrame40kPictures(benchmark::State& state) {
    static Md_Bench_Fonts fonts;
    vxui_shape_emitter_set(&emitter().table);
    std::string pictures, text;
    for (int i = 0; i < bench_size(40000, 500); ++i) {
        pictures += "![x](nofile.png)\n\n";
        text += "x nofile png\n\n";
    }
    double t_pictures = 0, t_text = 0;
    for (auto _ : state) {
        t_pictures += first_frame(pictures);
        t_text += first_frame(text);
    }
    state.counters["ratio"] = t_pictures / t_text;
    state.counters["pictures_ms"] = t_pictures * 1e3 / double(state.iterations());
    state.counters["text_ms"] = t_text * 1e3 / double(state.iterations());
    vxui_shape_emitter_set(nullptr);
}

}  // namespace

BENCHMARK(BM_ScrollFrame5MBvs50KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame40kPictures)->Unit(benchmark::kMillisecond)->Iterations(2);
