// Our font file layout after the 80-byte file header, shared by the font
// compiler, the kit and the tests.
//
//   0    Slug_File_Header (80 B)
//   80   Gk_Font_Header; table offsets below are relative to its start
//        glyph records, cmap, key table, key values (all before the curve
//        texture: the CPU copy of a font keeps only that prefix)
//   curve_texture_offset  curve texels, RGBA16F, W x H x 8 B, raw
//   band_texture_offset   band texels, RG16UI, W x H x 4 B, raw
//
// Glyph space is em units with y down (baseline at 0, capitals above it at
// negative y). A glyph's band data starts at its band location (linear
// texel index, wrapping at the band texture's width): h_bands header texels
// (curve count, list offset) for horizontal bands (split along y), then
// v_bands header texels for vertical bands (split along x); list offsets
// count from the glyph's band location. A list entry is the (x, y) of a
// curve's first texel; a glyph curve takes two linear texels:
// (p0.x, p0.y, p1.x, p1.y), (p2.x, p2.y, 0, 0).
#pragma once

#include <cstdint>

namespace gk {

constexpr uint32_t file_signature = 0x31464B47;  // "GKF1"
constexpr uint32_t file_version = 1;
constexpr uint32_t font_header_magic = 0x48464B47;  // "GKFH"
constexpr int32_t max_texture_size = 4096;
constexpr int32_t texture_width = 4096;
constexpr int32_t max_glyph_bands = 16;

struct Font_Header {
    uint32_t magic;
    uint32_t header_size;
    uint32_t glyph_count;
    uint32_t glyph_offset;
    uint32_t cmap_count;
    uint32_t cmap_offset;
    uint32_t key_count;
    uint32_t key_offset;
    float units_per_em;
    float ascender;   // em, y up
    float descender;  // em, y up (negative below the baseline)
    float line_height;  // em
};

struct Glyph {
    float advance;  // em
    float min_x, min_y, max_x, max_y;  // em, y down; min > max when empty
    uint32_t band_location;  // linear texel index in the band texture
    uint16_t h_bands;  // 0 when the glyph has no outline
    uint16_t v_bands;
    float band_scale_x, band_scale_y, band_offset_x, band_offset_y;
    uint32_t curve_count;
};
static_assert(sizeof(Glyph) == 48);

struct Cmap_Entry {
    uint32_t code;
    uint32_t glyph;
};

struct Key_Entry {
    uint32_t key;
    uint32_t count;   // f32 values
    uint32_t offset;  // from the font header
    uint32_t reserved;
};

}  // namespace gk
