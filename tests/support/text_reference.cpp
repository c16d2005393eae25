// Text references for the GPU tests: see the header.
#include "text_reference.h"

#include "font_registry.h"
#include "glyph_kit_reference.h"
#include "text_geometry.h"

#include <algorithm>

// Reads 4 bytes a pixel, so the image must have been loaded with 4 channels, and (x, y) must lie
// inside it. The weights add up to 1000, so white gives 255 and black 0.
int test_png_luma(const Test_Png& png, int x, int y) {
    const uint8_t* p = &png.pixels[(size_t(y) * size_t(png.width) + size_t(x)) * 4];
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
}

Text_Reference text_reference(const std::string& text, VXUI_Font_Type type, float size) {
    Text_Reference r;
    // The width allows one em for each byte of text plus a margin. Five bytes at size 16 give a 96
    // x 32 image with the baseline at row 22.
    r.w = int(size * float(text.size())) + 16;
    r.h = int(size * 2);
    r.origin_x = 4;
    r.origin_y = int(size * 1.4f);
    r.coverage.assign(size_t(r.w) * size_t(r.h), 0);
    const Font_Asset font = font_asset_for_type(type);
    Text_Build_Setup setup = text_build_setup(text, font, 0xFFFFFFFFu, nullptr, size, 0, {0, 0, 0, 0, false});
    const Font_Bytes bytes = font_get_data(font);
    if (!setup.ok || bytes.empty()) return r;
    const Slug_Font_Desc desc{bytes.data + 80, 1.0f, 0.0f};
    // The renderer writes straight into r.coverage, which must already have its full size here.
    Slug_Coverage_Image image{r.w, r.h, r.coverage.data()};
    slug_reference_render_text(1, &desc, nullptr, &setup.layout, setup.text.c_str(), setup.text_byte_count,
                               {float(r.origin_x), float(r.origin_y)}, &image);
    font_release_data(font);
    return r;
}

double text_reference_best_overlap(const Test_Png& png, const Text_Reference& ref, int x0, int x1, int y0, int y1) {
    return text_reference_best_match(png, ref, x0, x1, y0, y1).overlap;
}

// Tries each placement and scores it as pixels dark in both divided by pixels dark in either, so
// missing ink and extra ink both lower the score: 30 shared out of 40 gives 0.75.
Text_Reference_Match text_reference_best_match(const Test_Png& png, const Text_Reference& ref, int x0, int x1, int y0,
                                               int y1) {
    Text_Reference_Match best;
    for (int oy = y0; oy <= y1; ++oy)
        for (int ox = x0; ox <= x1; ++ox) {
            int64_t both = 0, either = 0;
            for (int y = 0; y < ref.h; ++y)
                for (int x = 0; x < ref.w; ++x) {
                    const int px = ox - ref.origin_x + x, py = oy - ref.origin_y + y;
                    // Reference pixels that fall outside the capture count neither for nor against
                    // the placement.
                    if (px < 0 || py < 0 || px >= png.width || py >= png.height) continue;
                    const bool ink = test_png_luma(png, px, py) < 128;
                    const bool want = ref.coverage[size_t(y) * size_t(ref.w) + size_t(x)] >= 128;
                    both += ink && want;
                    either += ink || want;
                }
            // Only a strictly better score replaces the best, so among equals the first in row
            // order stays; with no shared ink the result remains 0 at (0, 0).
            if (either > 0 && double(both) / double(either) > best.overlap)
                best = {double(both) / double(either), ox, oy};
        }
    return best;
}
