// PLACEHOLDER for the glyph kit's vertex record and the two small records the
// geometry store shares with it. When the kit's header is on the include
// path its own definitions are used; otherwise these token-identical copies
// stand in, so both never meet in one translation unit.
#pragma once

#if __has_include("glyph_kit.h")
#include "glyph_kit.h"
#else
#include <cstdint>

extern "C" {
struct Slug_Vector4D { float x, y, z, w; };
struct Slug_Integer2D { int32_t x, y; };
struct Slug_Color4U { uint8_t red, green, blue, alpha; };
struct Slug_Vertex4U {
    Slug_Vector4D position;
    Slug_Vector4D texcoord;
    Slug_Vector4D jacobian;
    Slug_Vector4D banding;
    Slug_Color4U color;
};
static_assert(sizeof(Slug_Vertex4U) == 68, "vertex record is 68 bytes");
}
#endif
