// Band construction shared by the font compiler and the fill builder.
//
// A shape's curves are sorted into h horizontal bands (split along y) and
// v vertical bands (split along x) over its bounds. The band data is a run
// of texels: h + v headers (curve count, list offset from the run's start)
// followed by the lists; a list entry is the (x, y) of a curve's first texel.
#pragma once

#include <cstdint>

#include "glyph_kit.h"

namespace gk {

struct Band_Layout {
    int32_t h_bands;
    int32_t v_bands;
    float scale_x, scale_y, offset_x, offset_y;
};

Band_Layout bands_layout(Slug_Box2D bounds, int32_t h_bands, int32_t v_bands);

// Bounds of the curves' control points.
Slug_Box2D curves_bounds(const Slug_QuadraticBezier2D* curves, int32_t count);

// Texels the band data of these curves takes.
int64_t bands_texel_count(const Slug_QuadraticBezier2D* curves, int32_t count, const Band_Layout& layout);

// Writes the band data into out (2 u16 per texel, bands_texel_count texels).
// curve_locations[i] is the (x, y) texel of curve i. Returns false when a
// list offset does not fit 16 bits.
bool bands_write(const Slug_QuadraticBezier2D* curves, int32_t count, const Band_Layout& layout,
                 const uint16_t (*curve_locations)[2], uint16_t* out);

}  // namespace gk
