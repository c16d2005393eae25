// Font access inside the kit: typed views of a validated font file.
#pragma once

#include "glyph_kit.h"
#include "gk_format.h"

namespace gk {

inline const Font_Header* font_header(const void* header) { return static_cast<const Font_Header*>(header); }

inline const Glyph* font_glyphs(const Font_Header* header) {
    return reinterpret_cast<const Glyph*>(reinterpret_cast<const uint8_t*>(header) + header->glyph_offset);
}

inline const Glyph* font_glyph(const Font_Header* header, int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= header->glyph_count) index = 0;
    return font_glyphs(header) + index;
}

// The band and curve texels of the font whose header this is (raw data,
// directly after the prefix in the same file).
const uint16_t* font_curve_texels(const Font_Header* header);
const uint16_t* font_band_texels(const Font_Header* header);

}  // namespace gk
