// Building the block tree and the layout of a 5 MB document (headings,
// paragraphs with inline spans, lists, tables and code blocks) against
// md4c's own HTML renderer turning the same text into HTML. The ratio
// counter of BM_TreeAndLayoutVsHtml is (tree + layout time) / HTML time, both
// measured in the same iterations; it should stay at or below 3.
// BM_RelayoutAfterWidthChange lays out an already parsed document at
// alternating widths: the cost of a window resize, without a parse.
#include "bench_smoke.h"
#include <benchmark/benchmark.h>
#include <md4c-html.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>

#include "md_bench_document.h"
#include "md_layout.h"
#include "text_measure_procs.h"
#include "vxui_theme.h"

namespace {

const std::string& document_text() {
    static const std::string text = generated_document(bench_size(5u << 20, 64u << 10));
    return text;
}

MD_Theme typography() {
    MD_Theme stored{};
    stored.font_size_body = 16;
    stored.line_height = 1.5f;
    stored.paragraph_spacing = 24;
    return md_derive_theme(stored, *theme_get_current());
}

void append(const MD_CHAR* text, MD_SIZE size, void* user) { static_cast<std::string*>(user)->append(text, size); }

double html_once(const std::string& text, std::string* html) {
    const auto t0 = std::chrono::steady_clock::now();
    html->clear();
    md_html(text.data(), static_cast<MD_SIZE>(text.size()), append, html, MD_PARSE_FLAGS, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double tree_and_layout_once(const std::string& text, const MD_Theme& theme, float* height) {
    const auto t0 = std::chrono::steady_clock::now();
    MD_Document* doc = parse_document(text);
    *height = layout_document(doc, &theme, 960);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    document_destroy(doc);
    return seconds;
}

void BM_Md4cHtml(benchmark::State& state) {
    const std::string& text = document_text();
    std::string html;
    html.reserve(text.size() * 2);
    for (auto _ : state) benchmark::DoNotOptimize(html_once(text, &html));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_TreeAndLayoutVsHtml(benchmark::State& state) {
    static Md_Bench_Fonts fonts;
    const std::string& text = document_text();
    const MD_Theme theme = typography();
    std::string html;
    html.reserve(text.size() * 2);
    double ours = 0, reference = 0;
    float height = 0;
    tree_and_layout_once(text, theme, &height);  // loads the fonts
    for (auto _ : state) {
        reference += html_once(text, &html);
        ours += tree_and_layout_once(text, theme, &height);
    }
    state.counters["ratio"] = ours / reference;
    state.counters["ours_ms"] = ours * 1000 / static_cast<double>(state.iterations());
    state.counters["html_ms"] = reference * 1000 / static_cast<double>(state.iterations());
    state.counters["height"] = height;
}

void BM_TreeOnly(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        MD_Document* doc = parse_document(text);
        benchmark::DoNotOptimize(doc->block_count);
        document_destroy(doc);
    }
}

void BM_RelayoutAfterWidthChange(benchmark::State& state) {
    static Md_Bench_Fonts fonts;
    const MD_Theme theme = typography();
    MD_Document* doc = parse_document(document_text());
    float width = 960;
    for (auto _ : state) {
        width = width == 960 ? 720 : 960;
        benchmark::DoNotOptimize(layout_document(doc, &theme, width));
    }
    document_destroy(doc);
}

}  // namespace

BENCHMARK(BM_Md4cHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeAndLayoutVsHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayoutAfterWidthChange)->Unit(benchmark::kMillisecond);
