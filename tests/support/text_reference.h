// Text as the glyph kit's CPU reference renders it, and where it best lies
// over the dark ink of a capture: how the GPU tests read text on screen.
#pragma once

#include "test_png.h"
#include "vxui_theme.h"

#include <cstdint>
#include <string>
#include <vector>

// Coverage of `text` in a w x h image, the pen at (origin_x, origin_y).
struct Text_Reference {
    int w = 0, h = 0, origin_x = 0, origin_y = 0;
    std::vector<uint8_t> coverage;
};

// The font registry must be started (font_system_init_registry) first.
Text_Reference text_reference(const std::string& text, VXUI_Font_Type type, float size);

// The best overlap of dark ink (luma below 128) in the capture with the
// reference's coverage over every placement of the reference's origin in
// [x0, x1] x [y0, y1]: 1 when the two agree pixel for pixel.
double text_reference_best_overlap(const Test_Png& png, const Text_Reference& ref, int x0, int x1, int y0, int y1);

// The same search, with the pen position of the best overlap.
struct Text_Reference_Match {
    double overlap = 0;
    int x = 0, y = 0;
};
Text_Reference_Match text_reference_best_match(const Test_Png& png, const Text_Reference& ref, int x0, int x1, int y0,
                                               int y1);

int test_png_luma(const Test_Png& png, int x, int y);
