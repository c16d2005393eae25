// Band construction shared by the font compiler and the fill builder.
//
// A shape's curves are sorted into h horizontal bands (split along y) and
// v vertical bands (split along x) over its bounds. The band data is a run
// of texels: h + v headers (curve count, list offset from the run's start)
// followed by the lists; a list entry is the (x, y) of a curve's first texel.
// A list is ordered by how far its curves reach along the band's ray (the
// largest x of a horizontal band's curves first, the largest y of a vertical
// band's), so a sample can stop at the first curve that ends behind it.
//
// A fill's run also has, after the headers, one solid-span texel per
// horizontal band: (lo, hi) in eighths of a shape unit, an x range where
// the band, grown by solid_span_margin above and below, holds no curve and
// lies inside the shape. A pixel whose square fits in it is fully covered,
// so the shader skips the curves there; (0, 0) when the band has none.
// After those, one ink-span texel per horizontal band: (lo, hi) in eighths,
// the x range that holds every curve the grown band meets. A pixel whose
// square lies wholly outside it has no coverage (a closed outline's winding
// is zero there and every crossing is half a pixel away or more), so the
// shader skips the curves there too; (65535, 0) when the band meets none.
#pragma once

#include <cstdint>
#include <vector>

#include "glyph_kit.h"

namespace gk {

struct Band_Layout {
    int32_t h_bands;
    int32_t v_bands;
    float scale_x, scale_y, offset_x, offset_y;
};

Band_Layout bands_layout(Slug_Box2D bounds, int32_t h_bands, int32_t v_bands);

constexpr float solid_span_margin = 1.0f;
constexpr float solid_span_unit = 8.0f;  // texel value per shape unit

// Bounds of the curves' control points.
Slug_Box2D curves_bounds(const Slug_QuadraticBezier2D* curves, int32_t count);

// Boxes that together hold the curves, grown by `grow` on every side: a
// line's own box, or the control boxes of a curve's quarters, which hug an
// arc far closer than the whole curve's.
void curve_piece_boxes(const Slug_QuadraticBezier2D* curves, int32_t count, float grow, std::vector<Slug_Box2D>& out);

// Texels the band data of these curves takes.
int64_t bands_texel_count(const Slug_QuadraticBezier2D* curves, int32_t count, const Band_Layout& layout,
                          bool solid_spans);

// Writes the band data into out (2 u16 per texel, bands_texel_count texels).
// curve_locations[i] is the (x, y) texel of curve i. Returns false when a
// list offset does not fit 16 bits. Solid spans need the layout's bounds to
// start at (0, 0).
bool bands_write(const Slug_QuadraticBezier2D* curves, int32_t count, const Band_Layout& layout,
                 const uint16_t (*curve_locations)[2], bool solid_spans, uint16_t* out);

}  // namespace gk
