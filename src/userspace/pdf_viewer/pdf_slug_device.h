// The page drawing device: a deliberately small rasteriser for the viewer.
// It keeps a rectangular clip only; of vector paths it draws those that are
// axis-aligned rectangles after transformation (fills as solid rectangles,
// strokes as four solid bands); images are sampled through their transform
// (mirrored ones are not drawn); text is drawn from the glyphs the engine
// rasterises, composited through the clip box. Curves, shadings, patterns
// and the contents of soft masks are not drawn.
//
// Only the engine boundary (pdf_engine.cpp) creates it; it is declared for
// that unit and for tests of the rectangle rules.
#pragma once

#include "pdf_engine.h"

#include <cstdint>

extern "C" {
typedef struct fz_context fz_context;
typedef struct fz_device fz_device;
}

// A device drawing into `bitmap` (not owned; it must outlive the device).
// May jump (MuPDF's error convention): call inside fz_try.
fz_device* slug_device_new(fz_context* ctx, const Pdf_Bitmap* bitmap);

// Integer rectangle: left, top inclusive; right, bottom exclusive.
struct Slug_Rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The outer integer rectangle of a float one: left and top rounded down,
// right and bottom up, then ordered.
Slug_Rect slug_outer_rect(float x0, float y0, float x1, float y1);

// The width in pixels of each band of a stroked rectangle for a line width:
// its magnitude rounded up, at least 1.
int32_t slug_stroke_band_width(float line_width);

// One glyph handed to the text hook.
struct Slug_Glyph {
    uint32_t glyph_index;
    uint32_t unicode;
    float origin_x, origin_y;
};
