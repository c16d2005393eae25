// The page drawing device. The engine runs a page through it; it draws one
// thing itself, where its own drawing is exact and cheap: filled
// axis-aligned rectangles (antialiased edges). Everything else (text, any
// other path, strokes under the matrix, shadings, patterns, images with
// their alpha and soft masks, transparency groups, blend modes and clip
// masks) goes to the engine's own rasteriser, which draws into the same
// pixels in paint order. While a clip mask, group, soft mask or pattern
// cell is open the engine's rasteriser takes rectangles too, because only
// it composites through those.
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

// How much of the pixel span [p, p + 1) the interval [lo, hi) covers, 0 to 1.
float slug_span_coverage(float lo, float hi, int32_t p);
