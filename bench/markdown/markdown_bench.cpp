// Building the block tree and the layout of a 5 MB document (headings,
// paragraphs with inline spans, lists, tables and code blocks) against
// md4c's own HTML renderer turning the same text into HTML. The ratio
// counter of BM_TreeAndLayoutVsHtml is (tree + layout time) / HTML time, both
// measured in the same iterations; it should stay at or below 3.
// BM_RelayoutAfterWidthChange lays out an already parsed document at
// alternating widths: the cost of a window resize, without a parse.
// BM_LongParagraphVsShortParagraphs compares one 3.2 MB paragraph with the
// same text in short paragraphs.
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

// One paragraph of 3.2 MB against the same words cut into short
// paragraphs: line breaking is linear in a paragraph's length, so the
// ratio counter (long / short, both tree and layout) should stay within 2.
std::string paragraph_words(size_t bytes, size_t paragraph_bytes) {
    std::string text;
    text.reserve(bytes + 256);
    size_t in_paragraph = 0;
    for (int i = 0; text.size() < bytes; ++i) {
        const std::string word = i % 11 == 0 ? "**strong" + std::to_string(i % 89) + "**" : "word" + std::to_string(i % 97);
        text += word;
        in_paragraph += word.size() + 1;
        if (paragraph_bytes && in_paragraph >= paragraph_bytes) {
            text += "\n\n";
            in_paragraph = 0;
        } else {
            text += ' ';
        }
    }
    return text + "\n";
}

void BM_LongParagraphVsShortParagraphs(benchmark::State& state) {
    static Md_Bench_Fonts fonts;
    static const std::string one = paragraph_words(bench_size(3200u << 10, 64u << 10), 0);
    static const std::string many = paragraph_words(bench_size(3200u << 10, 64u << 10), 400);
    const MD_Theme theme = typography();
    double long_s = 0, short_s = 0;
    float long_h = 0, short_h = 0;
    tree_and_layout_once(many, theme, &short_h);  // loads the fonts
    for (auto _ : state) {
        long_s += tree_and_layout_once(one, theme, &long_h);
        short_s += tree_and_layout_once(many, theme, &short_h);
    }
    state.counters["ratio"] = long_s / short_s;
    state.counters["long_ms"] = long_s * 1000 / static_cast<double>(state.iterations());
    state.counters["short_ms"] = short_s * 1000 / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_LongParagraphVsShortParagraphs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Md4cHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeAndLayoutVsHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayoutAfterWidthChange)->Unit(benchmark::kMillisecond);
