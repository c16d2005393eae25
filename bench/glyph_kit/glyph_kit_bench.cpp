// Building text geometry for a million glyphs of mixed text, and measuring
// a repeated string through the width cache.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "font_registry.h"
#include "glyph_kit.h"
#include "text_measure.h"

namespace {

// Times two stages of text work: turning a string into vertices and indices, and finding a
// string's width. The geometry benchmark loads two font files from the build tree, counts what one
// chunk of sample text needs, sizes its arrays from that count, then builds the chunk over and
// over. The width benchmarks share process-wide state instead: both set the program path before
// they initialise the font registry, and only then measure. One repeats a single string and
// reports cache counters, the other changes the string on each pass.
struct Font {
    std::unique_ptr<uint8_t, decltype(&std::free)> bytes{nullptr, &std::free};
    Slug_Font_Desc desc{};
};

// The build tree: VX_BUILD_DIR, else two folders above this program
// (<build>/bench/bin/glyph_kit_bench).
std::string build_dir() {
    if (const char* build = std::getenv("VX_BUILD_DIR")) return build;
    char path[4096];
    // readlink writes no terminating zero, so the string below is made from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "build";
    std::string exe(path, size_t(n));
    // The first cut drops the program name, the next two the folders: /b/bench/bin/glyph_kit_bench
    // becomes /b.
    for (int i = 0; i < 3; ++i) exe = exe.substr(0, exe.rfind('/'));
    return exe;
}

std::string fonts_dir() { return build_dir() + "/resources/fonts/"; }

bool load(const std::string& name, Font* font) {
    std::ifstream in(fonts_dir() + name, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const size_t size = static_cast<size_t>(in.tellg());
    // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes are rounded up
    // to 112. The memory must go back through free, hence the deleter in Font.
    font->bytes.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) / 16 * 16)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(font->bytes.get()), static_cast<std::streamsize>(size));
    // The descriptor points into bytes, past the file header, so the Font has to outlive every
    // copy of it.
    font->desc = {font->bytes.get() + sizeof(Slug_File_Header), 1.0f, 0.0f};
    return true;
}

// About 1000 characters of prose, code, accents and box drawing (which
// comes from the fallback font).
std::string mixed_chunk() {
    const std::string pieces[] = {"The quick brown fox jumps over the lazy dog. ", "for (int i = 0; i < n; ++i) { x += i; } ",
                                  "Crème brûlée, naïve façade — déjà vu. ", "\xE2\x94\x80\xE2\x94\xAC\xE2\x94\x80 ",
                                  "0123456789 +-*/ ", "\t"};
    std::string s;
    // The limit counts bytes, not characters, and pieces go in whole, so no UTF-8 sequence is
    // split and the text can end past 1000.
    for (int i = 0; s.size() < 1000; ++i) s += pieces[i % 6];
    return s;
}

void BM_BuildTextMillionGlyphs(benchmark::State& state) {
    Font inter, mono;
    if (!load("Inter-Regular.fnt", &inter) || !load("JetBrainsMono-Regular.fnt", &mono)) {
        state.SkipWithError("fonts not built (set VX_BUILD_DIR)");
        return;
    }
    const Slug_Font_Desc descs[2] = {inter.desc, mono.desc};
    const uint32_t type = 0;
    const uint8_t table[2] = {0, 1};
    const Slug_FontMap map{1, 2, &type, table};
    Slug_Layout_Data layout;
    slug_set_default_layout_data(&layout);
    layout.font_size = 18.0f;
    layout.layout_flags = Slug_Layout_WrapDisable;
    const std::string chunk = mixed_chunk();
    const int32_t length = static_cast<int32_t>(chunk.size());
    int32_t vertices[2], triangles[2];
    // Counting must use the same fonts, map, layout and text as the build below, because the
    // arrays get exactly this size.
    slug_count_text_geometry(2, descs, &map, &layout, chunk.c_str(), length, vertices, triangles, nullptr, 0);
    // Each glyph is a quad of four vertices, summed over both fonts. The chunk count rounds up: at
    // 900 glyphs a chunk, 1112 chunks give 1,000,800 glyphs.
    const int64_t glyphs_per_chunk = (vertices[0] + vertices[1]) / 4;
    const int64_t chunks = (1000000 + glyphs_per_chunk - 1) / glyphs_per_chunk;
    std::vector<Slug_Vertex4U> v0(vertices[0]), v1(vertices[1]);
    std::vector<uint16_t> i0(triangles[0] * 3), i1(triangles[1] * 3);
    for (auto _ : state) {
        for (int64_t c = 0; c < chunks; ++c) {
            // Fresh buffers send every chunk to the front of the same arrays, which have room for
            // one chunk only.
            Slug_Geometry_Buffer buffers[2] = {
                {v0.data(), i0.data(), 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16},
                {v1.data(), i1.data(), 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16}};
            slug_build_text(2, descs, &map, &layout, chunk.c_str(), length, {0, 0}, buffers, nullptr, nullptr,
                            nullptr, 0);
            benchmark::DoNotOptimize(buffers[0].vertex_ptr);
        }
    }
    state.counters["glyphs"] = double(chunks * glyphs_per_chunk);
    state.SetItemsProcessed(state.iterations() * chunks * glyphs_per_chunk);
}
BENCHMARK(BM_BuildTextMillionGlyphs)->Unit(benchmark::kMillisecond);

void BM_MeasureRepeatedStringHitsTheCache(benchmark::State& state) {
    const std::string program = build_dir() + "/bin/x";
    font_set_program_path(program.c_str());
    font_system_init_registry(Font_Scheme_Mode::Full);
    const std::string text = "Repeated label text 12345";
    // Measured once before the first snapshot, so that the initial miss stays out of the counters.
    measure_text_with_asset(text, Font_Asset::Inter_Variable, nullptr, 14.0f, 0.0f);
    const Text_Measure_Stats before = text_measure_stats();
    for (auto _ : state) {
        benchmark::DoNotOptimize(measure_text_with_asset(text, Font_Asset::Inter_Variable, nullptr, 14.0f, 0.0f));
    }
    const Text_Measure_Stats after = text_measure_stats();
    state.counters["hits"] = double(after.hits - before.hits);
    state.counters["misses"] = double(after.misses - before.misses);
}
BENCHMARK(BM_MeasureRepeatedStringHitsTheCache);

void BM_MeasureNewStringMisses(benchmark::State& state) {
    const std::string program = build_dir() + "/bin/x";
    font_set_program_path(program.c_str());
    font_system_init_registry(Font_Scheme_Mode::Full);
    uint64_t n = 0;
    for (auto _ : state) {
        // Making the label is inside the timed loop, so its cost is part of the result.
        const std::string text = "label " + std::to_string(n++);
        benchmark::DoNotOptimize(measure_text_with_asset(text, Font_Asset::Inter_Variable, nullptr, 13.0f, 0.0f));
    }
}
BENCHMARK(BM_MeasureNewStringMisses);

}  // namespace
