// The glyphs of each face that text built for drawing has used, each once,
// in the order of first use. Text building notes them; the face's texture
// writer takes the ones it has not written yet (font_glyph_uploads.h).
// Safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "font_registry.h"

struct Font_Glyph_Use {
    Font_Asset asset;
    int32_t glyph;
};
void font_glyphs_used(const Font_Glyph_Use* uses, size_t count);

// Appends to `out` the glyphs of `asset` used after the first `from`;
// returns how many it has used in all.
size_t font_glyphs_used_since(Font_Asset asset, size_t from, std::vector<int32_t>* out);
