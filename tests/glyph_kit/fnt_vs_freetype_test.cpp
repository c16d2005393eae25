// Text rendered by fnt_render (the kit's reference rasteriser) against
// FreeType's own unhinted rendering of the source face at the same size.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "font_fixture.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

// Draws each sample text twice, once by running the fnt_render tool and reading back its PNG, once
// with FreeType into an image of the same dimensions, and compares the two as ink coverage. The
// baseline of the FreeType image comes from the MTRC values of the font file, so that file is
// loaded and validated first. For every face and size the overlap must reach 0.95 and the measured
// text width must lie within half a pixel of FreeType's summed advances. The tool is found through
// VX_BUILD_DIR, source faces with a relative path through VX_SOURCE_DIR.
struct Face_Case {
    const char* fnt;
    const char* source;  // absolute, or relative to the source tree
    const char* text;
};

const Face_Case k_faces[] = {
    {"Inter-VariableFont.fnt", "/usr/share/fonts/opentype/inter/Inter-Regular.otf", "Hamburgefonstiv 0123 @&?"},
    {"Inter-Italic-VariableFont.fnt", "/usr/share/fonts/opentype/inter/Inter-Italic.otf", "Hamburgefonstiv 0123"},
    {"Inter-Regular.fnt", "/usr/share/fonts/opentype/inter/Inter-Regular.otf", "Quick brown fox, 42%"},
    {"Inter-Medium.fnt", "/usr/share/fonts/opentype/inter/Inter-Medium.otf", "Quick brown fox, 42%"},
    {"Inter-SemiBold.fnt", "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf", "Quick brown fox, 42%"},
    {"Inter-Bold.fnt", "/usr/share/fonts/opentype/inter/Inter-Bold.otf", "Quick brown fox, 42%"},
    {"JetBrainsMono-Regular.fnt", "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf",
     "fn main() { x += 1; }"},
    {"JetBrainsMono-Bold.fnt", "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf", "let y = [0, 1];"},
    {"JetBrainsMono-Italic.fnt", "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Italic.ttf",
     "// comment @ 0x1F"},
    {"JetBrainsMono-Light.fnt", "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Light.ttf", "Light {x} 789"},
    {"RobotoMono-Regular.fnt", "node_modules/@fontsource/roboto-mono/files/roboto-mono-latin-400-normal.woff",
     "Roboto Mono 1234 #$"},
};

// Small sizes agree less (at 14 px the IoU is 0.91-0.96 per face): the
// antialiasing of edges of stems about a pixel wide differs from exact
// area coverage.
const int k_sizes[] = {24, 32, 64};

// Rows run from the top without padding, so pixel (x, y) is coverage[y * width + x]; 1 is full
// ink.
struct Grey_Image {
    int width = 0, height = 0;
    std::vector<float> coverage;  // 0..1
};

// The single quotes keep characters such as & ? ; and # in the sample texts from the shell. A text
// must therefore not contain a single quote itself.
bool run_fnt_render(const std::string& fnt, int size, const std::string& text, const std::string& png) {
    const std::string tool = std::string(std::getenv("VX_BUILD_DIR")) + "/bin/fnt_render";
    const std::string command = "'" + tool + "' '" + fnt + "' " + std::to_string(size) + " '" + text + "' '" + png +
                                "' > /dev/null";
    return std::system(command.c_str()) == 0;
}

bool read_png(const std::string& path, Grey_Image* out) {
    int channels = 0;
    // The final 1 asks for one grey byte per pixel whatever the file stores; channels only
    // receives the file's own count.
    unsigned char* data = stbi_load(path.c_str(), &out->width, &out->height, &channels, 1);
    if (!data) return false;
    out->coverage.resize(static_cast<size_t>(out->width) * out->height);
    // White 255 becomes 0 and black 0 becomes 1; a grey of 204 gives 51 / 255 = 0.2.
    for (size_t i = 0; i < out->coverage.size(); ++i) out->coverage[i] = (255 - data[i]) / 255.0f;  // ink is dark
    stbi_image_free(data);
    return true;
}

// FreeType's unhinted rendering with the same pen placement as fnt_render:
// pen x at the margin, the baseline at round(margin + ascender * size),
// each glyph rendered at its fractional pen position.
void freetype_render(FT_Face face, int size, const std::string& text, float ascender_em, Grey_Image* image,
                     double* advance) {
    const int margin = 4;
    // A width of 0 tells FreeType to use the height for both directions.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    // With an ascender of 0.97 em at 24 px this is round(4 + 23.28) = 27, a whole pixel row.
    const float baseline = std::round(margin + ascender_em * size);
    double pen = margin;
    *advance = 0;
    // Each byte is looked up as one character code, so the sample texts have to stay ASCII.
    for (unsigned char ch : text) {
        const FT_UInt index = FT_Get_Char_Index(face, ch);
        // FT_LOAD_NO_BITMAP guarantees an outline in the glyph slot, which the translation below
        // needs. ASSERT_EQ works only in a function returning void, so the image and the advance
        // go back through pointers.
        ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        const double whole = std::floor(pen);
        // The fraction in FreeType's 1/64 pixel units: a pen at 10.37 gives whole 10 and frac 24.
        const FT_Pos frac = static_cast<FT_Pos>(std::lround((pen - whole) * 64.0));
        // The shift has to come before FT_Render_Glyph, which replaces the outline by a bitmap.
        FT_Outline_Translate(&face->glyph->outline, frac, 0);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        const int ox = static_cast<int>(whole) + face->glyph->bitmap_left;
        // bitmap_top counts upwards from the baseline while rows count downwards: baseline 27 and
        // bitmap_top 18 put the first row at 9.
        const int oy = static_cast<int>(baseline) - face->glyph->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c) {
                const int x = ox + static_cast<int>(c), y = oy + static_cast<int>(r);
                // The image has the size fnt_render chose, so ink beyond it is dropped.
                if (x < 0 || y < 0 || x >= image->width || y >= image->height) continue;
                float& dst = image->coverage[static_cast<size_t>(y) * image->width + x];
                // Rows are pitch bytes apart, which can be more than the bitmap's width.
                const float a = bm.buffer[r * bm.pitch + c] / 255.0f;
                // Where neighbouring glyphs overlap, coverage combines without passing 1: 0.5 over
                // 0.5 gives 0.75.
                dst = a + dst * (1 - a);
            }
        // The advance is 16.16 fixed point, 65536 to a pixel. The pen moves by it alone; no pair
        // kerning is added.
        const double glyph_advance = face->glyph->linearHoriAdvance / 65536.0;
        pen += glyph_advance;
        *advance += glyph_advance;
    }
}

// Sums the smaller coverage of each pixel and divides by the sum of the larger: {1, 0.5} against
// {1, 0.25} gives 1.25 / 1.5 = 0.83. Both images must have the same size, since the loop is
// bounded by a alone.
double soft_iou(const Grey_Image& a, const Grey_Image& b) {
    double inter = 0, uni = 0;
    for (size_t i = 0; i < a.coverage.size(); ++i) {
        inter += std::min(a.coverage[i], b.coverage[i]);
        uni += std::max(a.coverage[i], b.coverage[i]);
    }
    // Two blank images have no union to divide by and count as equal.
    return uni > 0 ? inter / uni : 1.0;
}

std::string source_path(const char* source) {
    if (source[0] == '/') return source;
    return std::string(std::getenv("VX_SOURCE_DIR")) + "/" + source;
}

}  // namespace

TEST(FntVsFreetype, EveryFaceAtThreeSizesMatchesFreetypeCoverageAndAdvances) {
    // Checked first because run_fnt_render builds a std::string straight from this variable, which
    // must not be null.
    ASSERT_NE(std::getenv("VX_BUILD_DIR"), nullptr);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const Face_Case& face_case : k_faces) {
        Test_Font font;
        ASSERT_TRUE(load_test_font(face_case.fnt, &font)) << face_case.fnt;
        ASSERT_EQ(slug_validate_font_file(font.bytes.get(), font.size), Slug_File_Ok) << face_case.fnt;
        const float ascender = GetFontKeyData(font.desc.font_header, Slug_Key_MTRC)[2];
        FT_Face face;
        ASSERT_EQ(FT_New_Face(library, source_path(face_case.source).c_str(), 0, &face), 0) << face_case.source;
        for (int size : k_sizes) {
            SCOPED_TRACE(std::string(face_case.fnt) + " at " + std::to_string(size) + " px");
            // Face and size are both in the name, so no render overwrites another.
            const std::string png = std::string("render_") + face_case.fnt + "_" + std::to_string(size) + ".png";
            ASSERT_TRUE(run_fnt_render(test_fonts_dir() + "/" + face_case.fnt, size, face_case.text, png));
            Grey_Image ours;
            ASSERT_TRUE(read_png(png, &ours));
            Grey_Image theirs;
            // Taking the size from the tool's image lets soft_iou compare the two index by index.
            theirs.width = ours.width;
            theirs.height = ours.height;
            theirs.coverage.assign(ours.coverage.size(), 0.0f);
            double ft_advance = 0;
            freetype_render(face, size, face_case.text, ascender, &theirs, &ft_advance);
            const double iou = soft_iou(ours, theirs);
            EXPECT_GE(iou, 0.95);

            Slug_Layout_Data layout;
            slug_set_default_layout_data(&layout);
            layout.font_size = static_cast<float>(size);
            // freetype_render sets the text on a single line, so wrapping is turned off before the
            // widths are compared.
            layout.layout_flags = Slug_Layout_WrapDisable;
            const float width = slug_measure_text(1, &font.desc, nullptr, &layout, face_case.text,
                                                  static_cast<int32_t>(std::strlen(face_case.text)), 0, nullptr,
                                                  nullptr, nullptr, 0);
            // The tolerance covers the whole line, not each glyph, and is tightest at 64 px: about
            // 0.008 em there, 0.021 em at 24 px.
            EXPECT_NEAR(width, ft_advance, 0.5);
            std::printf("%-32s %2d px  IoU %.4f  advance %.3f vs %.3f\n", face_case.fnt, size, iou, width, ft_advance);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}
