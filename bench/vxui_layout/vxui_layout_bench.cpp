// Layout of a tree of nested boxes, flattening included, at 1,000 and
// 60,000 widgets; items are widgets, so the per-widget cost of both sizes
// can be compared.
#include "bench_smoke.h"
#include "vxui_state.h"

#include <benchmark/benchmark.h>

namespace {

using K = VXUI_WidgetKind;

// Returns the handle so that the caller can pass it as the parent of the next level; the root
// passes -1.
VXUI_HandleId add(VXUI_State* s, K kind, VXUI_HandleId parent) {
    VXUI_HandleId h = vxui_tree_add_widget(s, kind, "w", parent);
    vxui_tree_get_widget_base(s, h)->lifecycle_state = Widget_Lifecycle_State::Ready;
    return h;
}

// Window > VBox > sections (VBox) > rows (HBox) > 10 leaves of mixed kinds.
VXUI_State* build(int widgets) {
    VXUI_State* s = vxui_init();
    VXUI_HandleId root = add(s, K::Window, -1);
    VXUI_HandleId col = add(s, K::VBox, root);
    // The window and its column are counted already. Each loop below checks n again, so the tree
    // stops at exactly `widgets`, even in the middle of a row. A full section is 1 + 10 * 11 = 111
    // widgets: 1,000 gives eight of them (890 with the first two), and a ninth whose last row has
    // nine leaves.
    int n = 2;
    const K leaves[] = {K::Panel, K::Spacer, K::Image, K::Slider, K::ToggleSwitch};
    while (n < widgets) {
        VXUI_HandleId section = add(s, K::VBox, col);
        ++n;
        for (int r = 0; r < 10 && n < widgets; ++r) {
            VXUI_HandleId row = add(s, K::HBox, section);
            ++n;
            for (int i = 0; i < 10 && n < widgets; ++i, ++n) add(s, leaves[i % 5], row);
        }
    }
    return s;
}

void BM_LayoutWithFlattening(benchmark::State& bs) {
    VXUI_State* s = build(static_cast<int>(bs.range(0)));
    for (auto _ : bs) {
        // Set again before each pass; without it this loop would be the same as the one in
        // BM_LayoutSteady.
        s->layout_cache.dirty = true;
        vxui_compute_layout(&s->widgets, 0, 1920, 1080, &s->layout_cache);
        benchmark::ClobberMemory();
    }
    bs.SetItemsProcessed(bs.iterations() * bs.range(0));
    vxui_destroy(s);
}
BENCHMARK(BM_LayoutWithFlattening)->Arg(1000)->Arg(bench_size(60000, 2000))->Unit(benchmark::kMicrosecond);

void BM_LayoutSteady(benchmark::State& bs) {
    VXUI_State* s = build(static_cast<int>(bs.range(0)));
    // The first layout of the new tree runs outside the timed loop, which then repeats the call
    // with nothing changed in between.
    vxui_compute_layout(&s->widgets, 0, 1920, 1080, &s->layout_cache);
    for (auto _ : bs) {
        vxui_compute_layout(&s->widgets, 0, 1920, 1080, &s->layout_cache);
        benchmark::ClobberMemory();
    }
    bs.SetItemsProcessed(bs.iterations() * bs.range(0));
    vxui_destroy(s);
}
BENCHMARK(BM_LayoutSteady)->Arg(1000)->Arg(bench_size(60000, 2000))->Unit(benchmark::kMicrosecond);

}  // namespace
