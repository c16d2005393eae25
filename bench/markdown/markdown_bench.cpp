// Building the block tree and the layout of a 5 MB document (headings,
// paragraphs with inline spans, lists, tables and code blocks) against
// md4c's own HTML renderer turning the same text into HTML. The ratio
// counter of BM_TreeAndLayoutVsHtml is (tree + layout time) / HTML time, both
// measured in the same iterations; it should stay at or below 3.
// BM_RelayoutAfterWidthChange lays out an already parsed document at
// alternating widths: the cost of a window resize, without a parse.
#include <benchmark/benchmark.h>
#include <md4c-html.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>

#include "md_layout.h"
#include "text_measure_procs.h"
#include "vxui_theme.h"

namespace {

std::string generated_document(size_t bytes) {
    std::string doc;
    doc.reserve(bytes + 4096);
    for (int section = 0; doc.size() < bytes; ++section) {
        const std::string n = std::to_string(section);
        doc += "## Section " + n + " of the *generated* document\n\n";
        doc += "A paragraph with **strong words**, *emphasis*, `inline code`, a [link](https://example.com/" + n +
               ") and ~~struck text~~ that runs long enough to wrap over several lines of the reading column, "
               "as ordinary prose does in a README or a design note written by people.\n\n";
        doc += "- first item with `code`\n- second item with **bold** text\n  - nested item " + n +
               "\n- [x] a finished task\n\n";
        doc += "1. ordered one\n2. ordered two with a longer line of text to wrap around the column edge\n\n";
        doc += "| Name | Value | Note |\n|:-----|------:|:----:|\n";
        for (int r = 0; r < 4; ++r)
            doc += "| row " + std::to_string(r) + " | " + std::to_string(r * 37 + section) + " | *note* " + n + " |\n";
        doc += "\n```c\nint section_" + n + "(int a, int b) {\n    return a * b + " + n + ";\n}\n```\n\n";
        doc += "> A quoted remark with **weight** in section " + n + ".\n\n";
    }
    return doc;
}

const std::string& document_text() {
    static const std::string text = generated_document(5u << 20);
    return text;
}

struct Fonts {
    Font_Texture_Map map;
    Markdown_Font_Table table;
    Fonts() {
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
        for (int i = 0; i < 3 && path.rfind('/') != std::string::npos; ++i) path.resize(path.rfind('/'));
        font_set_program_path((path + "/bin/vx").c_str());  // <build>/bench/bin/markdown_bench
        font_system_init_registry(Font_Scheme_Mode::Full);
        table = md_font_table_from_roles();
        markdown_measure_publish(&table, &map);
    }
};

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
    static Fonts fonts;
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
    static Fonts fonts;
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
