// The current-theme getter and the per-kind lookups run for every widget in
// layout and geometry; building runs a few times at start-up.
#include "vxui_theme.h"

#include <benchmark/benchmark.h>

static void BM_theme_get_current(benchmark::State& state) {
    theme_set_by_name("gruvbox-dark");
    for (auto _ : state) benchmark::DoNotOptimize(theme_get_current());
}
BENCHMARK(BM_theme_get_current);

static void BM_theme_padding_for_kind(benchmark::State& state) {
    uint8_t kind = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(theme_padding_for_kind(static_cast<VXUI_WidgetKind>(kind)));
        kind = uint8_t((kind + 1) % VXUI_WIDGET_KIND_COUNT);
    }
}
BENCHMARK(BM_theme_padding_for_kind);

static void BM_theme_build_current_compact(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(theme_build_current(&theme_swiss, VXUI_Theme_Variant::Compact));
}
BENCHMARK(BM_theme_build_current_compact);
