// The per-draw records of the six pipelines and the indexed indirect draw
// command. They are copied byte for byte into GPU buffers and read by the
// shaders, so their layouts are fixed; the checks below keep them so.
#pragma once

#include <cstddef>
#include <cstdint>

// Fill and stroke pipelines.
struct Fill_Instance {
    float m0[4], m1[4], m2[4], m3[4];  // rows of the local-to-clip transform
    uint32_t curve_slot;
    uint32_t band_slot;
    float z_depth;
    uint32_t _pad;
};

struct Text_Instance {
    float m0[4], m1[4], m2[4], m3[4];
    uint32_t curve_index;  // the font's slot in the curve-texture array
    uint32_t band_index;   // same as curve_index
    float z_depth;
    uint32_t _pad;
    float color[4];  // multiplies the glyph colours
};

struct Image_Instance {
    float m0[4], m1[4];  // unit quad to the image rectangle (x and y rows)
    // The part of the texture the quad shows: u, v of its corner and the
    // width and height it spans, (0, 0, 1, 1) for the whole picture.
    float uv_rect[4];
    float m3[4];
    float tint_color[4];
    float opacity;
    uint32_t texture_index;
    float z_depth;
    uint32_t _pad;
};

// Relative to the widget as the shape writers leave it; relative to the
// window once the batch builder has placed it.
struct Simple_Rect_Instance {
    float x, y;
    float w, h;
    float color[4];
    float z_depth;
    float radius;
    uint32_t flags;
    uint32_t _pad;
};

struct Simple_Line_Instance {
    float p0[2];
    float p1[2];
    float color[4];
    float width;  // 0 or less is never drawn
    float z_depth;
    uint32_t flags;
    uint32_t _pad;
};

// Byte-identical to VkDrawIndexedIndirectCommand.
struct Draw_Indexed_Indirect_Command {
    uint32_t indexCount;
    uint32_t instanceCount;
    uint32_t firstIndex;
    int32_t vertexOffset;
    uint32_t firstInstance;
};

// Depths: every shader writes clip z = 1 - z_depth and tests less-than, so a
// larger value is nearer.
inline constexpr float Z_DEPTH_FILL = 0.5f;
inline constexpr float Z_DEPTH_SIMPLE = 0.5f;
inline constexpr float Z_DEPTH_IMAGE = 0.55f;
inline constexpr float Z_DEPTH_STROKE = 0.6f;
inline constexpr float Z_DEPTH_TEXT = 0.7f;
inline constexpr float Z_DEPTH_MODAL = 0.90f;
inline constexpr float Z_DEPTH_OVERLAY = 0.95f;

static_assert(sizeof(Fill_Instance) == 80 && offsetof(Fill_Instance, curve_slot) == 64 &&
              offsetof(Fill_Instance, band_slot) == 68 && offsetof(Fill_Instance, z_depth) == 72 &&
              offsetof(Fill_Instance, _pad) == 76);
static_assert(sizeof(Text_Instance) == 96 && offsetof(Text_Instance, curve_index) == 64 &&
              offsetof(Text_Instance, z_depth) == 72 && offsetof(Text_Instance, color) == 80);
static_assert(sizeof(Image_Instance) == 96 && offsetof(Image_Instance, tint_color) == 64 &&
              offsetof(Image_Instance, opacity) == 80 && offsetof(Image_Instance, texture_index) == 84 &&
              offsetof(Image_Instance, z_depth) == 88);
static_assert(sizeof(Simple_Rect_Instance) == 48 && offsetof(Simple_Rect_Instance, color) == 16 &&
              offsetof(Simple_Rect_Instance, z_depth) == 32 && offsetof(Simple_Rect_Instance, flags) == 40);
static_assert(sizeof(Simple_Line_Instance) == 48 && offsetof(Simple_Line_Instance, width) == 32 &&
              offsetof(Simple_Line_Instance, z_depth) == 36 && offsetof(Simple_Line_Instance, flags) == 40);
static_assert(sizeof(Draw_Indexed_Indirect_Command) == 20);
