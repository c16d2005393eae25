// Reference rasteriser: the coverage method of the kit's shaders, run on
// the CPU over the same vertices and texels. Tests and fnt_render use it.
#pragma once

#include <cstdint>

#include "glyph_kit.h"

extern "C" {

// 8-bit coverage, row-major, pixel (x, y) covers [x, x+1) x [y, y+1).
struct Slug_Coverage_Image {
    int32_t width;
    int32_t height;
    uint8_t* pixels;
};

// Lays the text out with the pen at `pen` and composites every glyph quad
// into the image. The fonts must be whole validated files (textures
// included). Returns false when the text cannot be laid out.
bool slug_reference_render_text(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                                const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                                Slug_Point2D pen, Slug_Coverage_Image* image);

// Composites one built fill quad (4 vertices) using the fill atlas texels.
void slug_reference_render_fill(const Slug_Vertex4U* quad, const Slug_Texel16* curve_texels, int32_t curve_width,
                                int32_t curve_height, const Slug_Band_Texel* band_texels, int32_t band_width,
                                int32_t band_height, Slug_Coverage_Image* image);

}  // extern "C"
