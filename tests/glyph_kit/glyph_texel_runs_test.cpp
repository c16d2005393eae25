// A glyph's texel runs are all a text draw reads of it: text drawn from a
// copy of the font whose texels outside the runs of the glyphs the build
// reports are zeroed renders exactly as from the whole file. The renderer
// writes a face's textures only in those runs, so a glyph the build leaves
// out, or a run cut short, shows here as a changed pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "font_fixture.h"
#include "gk_format.h"
#include "glyph_kit_reference.h"

namespace {

constexpr int W = 900, H = 80;

struct Noted {
    std::vector<std::pair<int32_t, int32_t>> glyphs;  // font, glyph
};

void note(void* user, int32_t font, int32_t glyph) { static_cast<Noted*>(user)->glyphs.push_back({font, glyph}); }

// The glyphs a build of `text` in the set draws, and its vertex count.
Noted built_glyphs(int32_t n, const Slug_Font_Desc* descs, const Slug_FontMap* map, const Slug_Layout_Data& layout,
                   const std::string& text, int32_t* vertices) {
    int32_t counts[2] = {}, triangles[2] = {};
    slug_count_text_geometry(n, descs, map, &layout, text.c_str(), int32_t(text.size()), counts, triangles, nullptr,
                             0);
    *vertices = counts[0] + counts[1];
    std::vector<Slug_Vertex4U> verts[2];
    std::vector<uint16_t> indices[2];
    Slug_Geometry_Buffer buffers[2];
    for (int i = 0; i < n; ++i) {
        verts[i].resize(size_t(counts[i]) + 1);
        indices[i].resize(size_t(triangles[i]) * 3 + 1);
        buffers[i] = {verts[i].data(), indices[i].data(), 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16};
    }
    Noted noted;
    slug_build_text_noting(n, descs, map, &layout, text.c_str(), int32_t(text.size()), {0, 0}, buffers, nullptr,
                           nullptr, note, &noted);
    return noted;
}

// A copy of the file with every texel outside the glyphs' runs zeroed.
std::vector<uint8_t> only_runs(const Test_Font& font, const std::vector<int32_t>& glyphs) {
    const uint8_t* bytes = font.bytes.get();
    Slug_File_Header h;
    std::memcpy(&h, bytes, sizeof h);
    std::vector<uint8_t> out(bytes, bytes + font.size);
    const size_t curve_bytes = size_t(h.curve_texture_size_x) * h.curve_texture_size_y * 8;
    const size_t band_bytes = size_t(h.band_texture_size_x) * h.band_texture_size_y * 4;
    std::memset(out.data() + h.curve_texture_offset, 0, curve_bytes);
    std::memset(out.data() + h.band_texture_offset, 0, band_bytes);
    for (int32_t g : glyphs) {
        Slug_Texel_Run curve, band;
        EXPECT_TRUE(slug_glyph_texel_runs(bytes, g, &curve, &band)) << g;
        std::memcpy(out.data() + h.curve_texture_offset + size_t(curve.first) * 8,
                    bytes + h.curve_texture_offset + size_t(curve.first) * 8, size_t(curve.count) * 8);
        std::memcpy(out.data() + h.band_texture_offset + size_t(band.first) * 4,
                    bytes + h.band_texture_offset + size_t(band.first) * 4, size_t(band.count) * 4);
    }
    return out;
}

std::vector<uint8_t> render(int32_t n, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                            const Slug_Layout_Data& layout, const std::string& text) {
    std::vector<uint8_t> pixels(size_t(W) * H, 0);
    Slug_Coverage_Image image{W, H, pixels.data()};
    EXPECT_TRUE(slug_reference_render_text(n, descs, map, &layout, text.c_str(), int32_t(text.size()), {4, 56},
                                           &image));
    return pixels;
}

class GlyphTexelRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(load_test_font("Inter-Regular.fnt", &inter));
        ASSERT_TRUE(load_test_font("JetBrainsMono-Bold.fnt", &mono));
    }
    static Test_Font inter, mono;
};
Test_Font GlyphTexelRuns::inter, GlyphTexelRuns::mono;

// One face alone and a face with a fallback (the second face draws what the
// first lacks), over texts with accents, symbols and a glyph the faces lack.
TEST_F(GlyphTexelRuns, TextFromOnlyTheNotedGlyphsRunsDrawsAsFromTheWholeFile) {
    const std::string texts[] = {"Hxg8", "The quick brown fox jumps: {}[]@#%&", "\xC3\x84\xC3\x96 \xC3\x9F \xE2\x82\xAC \xE2\x95\xAC",
                                 "\xE2\x96\x88\xE2\x94\x80 mixed \xE2\x96\x91"};
    for (int fonts = 1; fonts <= 2; ++fonts) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::to_string(fonts) + " face(s): " + text);
            Slug_Font_Desc descs[2] = {inter.desc, mono.desc};
            uint32_t type = 0;
            uint8_t table[2] = {0, 1};
            const Slug_FontMap map{1, 2, &type, table};
            const Slug_FontMap* m = fonts == 2 ? &map : nullptr;
            Slug_Layout_Data layout;
            slug_set_default_layout_data(&layout);
            layout.font_size = 28.0f;
            layout.layout_flags = Slug_Layout_WrapDisable;
            int32_t vertices = 0;
            const Noted noted = built_glyphs(fonts, descs, m, layout, text, &vertices);
            EXPECT_EQ(int32_t(noted.glyphs.size()) * 4, vertices) << "one note per drawn quad";

            std::vector<int32_t> used[2];
            for (const auto& [font, glyph] : noted.glyphs) {
                ASSERT_TRUE(font >= 0 && font < fonts);
                used[font].push_back(glyph);
            }
            const std::vector<uint8_t> whole = render(fonts, descs, m, layout, text);
            size_t ink = 0;
            for (uint8_t p : whole) ink += p > 0;
            ASSERT_GT(ink, 0u);
            std::vector<uint8_t> trimmed[2];
            const Test_Font* files[2] = {&inter, &mono};
            for (int i = 0; i < fonts; ++i) {
                trimmed[i] = only_runs(*files[i], used[i]);
                descs[i] = {trimmed[i].data() + sizeof(Slug_File_Header), 1.0f, 0.0f};
            }
            EXPECT_EQ(render(fonts, descs, m, layout, text), whole);
        }
    }
}

// Runs lie inside their textures, hold at least the band headers, and are
// empty for a glyph without an outline; an index past the table has none.
TEST_F(GlyphTexelRuns, RunsLieInsideTheTexturesAndOnlyOutlinedGlyphsHaveThem) {
    for (const Test_Font* font : {&inter, &mono}) {
        const uint8_t* bytes = font->bytes.get();
        Slug_File_Header h;
        std::memcpy(&h, bytes, sizeof h);
        const auto* header = reinterpret_cast<const gk::Font_Header*>(bytes + 80);
        const auto* glyphs = reinterpret_cast<const gk::Glyph*>(bytes + 80 + header->glyph_offset);
        const uint64_t curve_texels = uint64_t(h.curve_texture_size_x) * h.curve_texture_size_y;
        const uint64_t band_texels = uint64_t(h.band_texture_size_x) * h.band_texture_size_y;
        int outlined = 0;
        for (uint32_t g = 0; g < header->glyph_count; ++g) {
            Slug_Texel_Run curve, band;
            ASSERT_TRUE(slug_glyph_texel_runs(bytes, int32_t(g), &curve, &band));
            if (glyphs[g].h_bands == 0) {
                EXPECT_EQ(curve.count + band.count, 0u) << g;
                continue;
            }
            ++outlined;
            EXPECT_EQ(band.first, glyphs[g].band_location) << g;
            EXPECT_GE(band.count, uint32_t(glyphs[g].h_bands) + glyphs[g].v_bands) << g;
            EXPECT_GE(curve.count, 2u) << g;
            EXPECT_LE(uint64_t(curve.first) + curve.count, curve_texels) << g;
            EXPECT_LE(uint64_t(band.first) + band.count, band_texels) << g;
        }
        EXPECT_GT(outlined, 100);
        Slug_Texel_Run curve{1, 1}, band{1, 1};
        EXPECT_FALSE(slug_glyph_texel_runs(bytes, int32_t(header->glyph_count), &curve, &band));
        EXPECT_FALSE(slug_glyph_texel_runs(bytes, -1, &curve, &band));
        EXPECT_EQ(curve.count + band.count, 0u);
    }
}

}  // namespace
