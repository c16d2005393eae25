// Parsing plus tree building of markup: bytes per second on the built-in
// markup and on a generated document of 60,000 widgets, and the cost per
// widget of each, which should stay about the same (linear growth).
#include "vxui_markup_load.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// The built-in window's contents repeated under one window, each copy's
// names made unique, topped up with labels to exactly `widgets` widgets.
std::string generated_document(int widgets) {
    std::string builtin(vxui_builtin_markup);
    size_t body_start = builtin.find('\n') + 1;
    size_t body_end = builtin.rfind('}');
    std::string body = builtin.substr(body_start, body_end - body_start);
    int per_copy = 0;
    for (size_t at = body.find("widget "); at != std::string::npos; at = body.find("widget ", at + 1)) ++per_copy;

    std::string doc = "widget main_window: Window {\n";
    int made = 1, copy = 0;
    while (made + per_copy <= widgets) {
        std::string suffix = "_";
        suffix += std::to_string(copy++);
        suffix += ':';
        std::string renamed;
        renamed.reserve(body.size() + per_copy * suffix.size());
        size_t from = 0;
        for (size_t at = body.find("widget "); at != std::string::npos; at = body.find("widget ", from)) {
            size_t colon = body.find(':', at);
            renamed.append(body, from, colon - from).append(suffix);
            from = colon + 1;
        }
        renamed.append(body, from, std::string::npos);
        doc += renamed;
        made += per_copy;
    }
    for (; made < widgets; ++made) {
        doc += "  widget filler_";
        doc += std::to_string(made);
        doc += ": Label { text: \"x\" }\n";
    }
    doc += "}\n";
    return doc;
}

void run(benchmark::State& bench, const std::string& text, int widgets) {
    VXUI_State* state = vxui_init();
    for (auto _ : bench) {
        if (!vxui_parse_markup(text, state)) {
            bench.SkipWithError("markup failed to parse");
            break;
        }
        benchmark::DoNotOptimize(state->widgets.handles.size());
    }
    if (state->widgets.handles.size() != widgets) bench.SkipWithError("unexpected widget count");
    vxui_destroy(state);
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * static_cast<int64_t>(text.size()));
    bench.counters["widgets"] = widgets;
    // Shown as time per widget (an inverted rate of widgets per second).
    bench.counters["per_widget"] = benchmark::Counter(
        widgets, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParseBuiltinMarkup(benchmark::State& bench) {
    run(bench, std::string(vxui_builtin_markup), 134);
}
BENCHMARK(BM_ParseBuiltinMarkup);

void BM_ParseGenerated60000Widgets(benchmark::State& bench) {
    static const std::string doc = generated_document(60000);
    run(bench, doc, 60000);
}
BENCHMARK(BM_ParseGenerated60000Widgets)->Unit(benchmark::kMillisecond);

}  // namespace
