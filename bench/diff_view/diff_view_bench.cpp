// The Diff view over large diffs: building the display-row maps (and the
// fold mappings) of a 100,000-line diff, and the work of one scrolled frame
// (a wheel notch, then declaring and writing the widget's geometry) over a
// 1,000-line and a 100,000-line diff. The frame's work should depend on the
// rows on screen only: the two frame timings should stay within 1.2x.
#include "bench_smoke.h"
#include "diff_view.h"
#include "text_measure.h"
#include "vxui_shape_emitter.h"
#include "vxui_events.h"
#include "vxui_state.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Hunks of six context lines around a replaced line, until `lines` lines.
std::string make_diff(int lines) {
    std::string t = "--- a/big.txt\n+++ b/big.txt\n";
    int n = 0, old_line = 1;
    while (n < lines) {
        t += "@@ -" + std::to_string(old_line) + ",7 +" + std::to_string(old_line) + ",7 @@\n";
        for (int i = 0; i < 3; ++i) t += " unchanged line " + std::to_string(old_line + i) + " with some text\n";
        t += "-removed line " + std::to_string(old_line + 3) + " with the old text\n";
        t += "+added line " + std::to_string(old_line + 3) + " with the new text\n";
        for (int i = 4; i < 7; ++i) t += " unchanged line " + std::to_string(old_line + i) + " with some text\n";
        n += 8;
        old_line += 20;
    }
    return t;
}

Text_Size fixed_advance(std::string_view text, Font_Asset, float size, float) {
    return {float(text.size()) * size * 0.5f, size};
}

// Counts what a frame would draw, as cheaply as the renderer's declare pass.
struct Counter {
    VXUI_Shape_Emitter table;
    int64_t shapes = 0;
};
Counter g_counter;

void count_rect(void* u, Geometry_Decl*, Geometry_Slot*, Widget_Geometry_Context*, uint32_t, uint32_t, VXUI_Rect,
                float) {
    ++static_cast<Counter*>(u)->shapes;
}
float count_text(void* u, Geometry_Decl*, Geometry_Slot*, Widget_Geometry_Context*, uint32_t,
                 const VXUI_Text_Run* run) {
    static_cast<Counter*>(u)->shapes += int64_t(run->text.size());
    return 0;
}

struct Scene {
    Diff_Parse_Result parsed;
    VXUI_State* state = nullptr;
    VXUI_HandleId handle = -1;
    explicit Scene(int lines) {
        parsed = diff_parse_unified(make_diff(lines));
        state = vxui_init();
        handle = vxui_tree_add_widget(state, VXUI_WidgetKind::Diff, "diff", -1);
        vxui_tree_get_widget_base(state, handle)->box_model.computed_rect = {0, 0, 1000, 800};
        diff_view_attach_document(state, handle, &parsed.doc, true);
    }
    ~Scene() {
        vxui_destroy(state);
        diff_document_destroy(&parsed.doc);
    }
};

void setup_once() {
    static bool done = false;
    if (done) return;
    done = true;
    diff_view_register_widget_kinds();
    text_measure_set_procedure(fixed_advance);
    g_counter.table.userdata = &g_counter;
    g_counter.table.filled_rect = count_rect;
    g_counter.table.text = count_text;
    vxui_shape_emitter_set(&g_counter.table);
}

void BM_DisplayRowMapBuild(benchmark::State& st) {
    setup_once();
    Diff_Parse_Result parsed = diff_parse_unified(make_diff(int(st.range(0))));
    VXUI_Diff d{};
    for (auto _ : st) {
        diff_model_build(&d.model, &parsed.doc);
        diff_fold_build_regions(&d.fold_state, &d.model, d.fold_threshold, d.fold_padding);
        benchmark::DoNotOptimize(d.fold_state.visual_count);
    }
    st.counters["rows"] = double(d.model.line_index.unified_count);
    diff_fold_destroy(&d.fold_state);
    diff_model_destroy(&d.model);
    diff_document_destroy(&parsed.doc);
}
BENCHMARK(BM_DisplayRowMapBuild)->Arg(bench_size(100000, 1000))->Unit(benchmark::kMillisecond);

void BM_ScrolledFrame(benchmark::State& st) {
    setup_once();
    Scene scene(int(st.range(0)));
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(scene.state, scene.handle);
    VXUI_Diff* d = reinterpret_cast<VXUI_Diff*>(base);
    const VXUI_UIIndex index = vxui_tree_get_handle_ptr(&scene.state->widgets, scene.handle)->concrete_object_index;
    const VXUI_Rect r = base->box_model.computed_rect;
    Geometry_Slot slot;
    slot.valid = true;
    // Start in the middle so both diffs scroll without meeting an end.
    widget_protocol_declare(&scene.state->widgets.pool, VXUI_WidgetKind::Diff, index, nullptr, nullptr, r);
    d->scroll_offset_y = float(vxui_diff_total_rows(*d)) * d->line_height / 2;
    VXUI_MouseEvent wheel{};
    wheel.head.type = VXUI_EventType::MouseWheel;
    float direction = -1;
    for (auto _ : st) {
        wheel.y = direction;
        direction = -direction;
        vxui_diff_on_mouse_wheel(&wheel.head, base, scene.state);
        Geometry_Snapshot snap =
            widget_protocol_declare(&scene.state->widgets.pool, VXUI_WidgetKind::Diff, index, nullptr, nullptr, r);
        widget_protocol_write(&scene.state->widgets.pool, VXUI_WidgetKind::Diff, index, &snap, &slot, nullptr);
    }
    st.counters["rows"] = double(vxui_diff_total_rows(*d));
}
BENCHMARK(BM_ScrolledFrame)->Arg(1000)->Arg(bench_size(100000, 2000))->Unit(benchmark::kMicrosecond);

}  // namespace
