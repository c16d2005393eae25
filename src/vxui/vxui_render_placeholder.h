// PLACEHOLDER for the renderer's per-widget geometry types and the per-state
// geometry store: only what the widget tree and the kind table need to name
// them. The renderer replaces this file with its own definitions.
#pragma once

#include "vxui_types.h"

#include <vector>

struct Geometry_Decl {
    uint32_t fill_verts = 0, fill_indices = 0, fill_curve_texels = 0, fill_band_texels = 0;
    uint32_t simple_rect_count = 0;
    bool has_fill = false;
    bool has_simple_rect = false;
};

struct Geometry_Snapshot {
    VXUI_Rect bounds;
    Geometry_Decl decl;
};

struct Geometry_Slot {
    bool valid = false;
};

struct Widget_Geometry_Context;

struct Geometry_Store {
    std::vector<int32_t> entries;
};

void geometry_store_init(Geometry_Store* store, int initial_capacity);
void geometry_store_destroy(Geometry_Store* store);

struct Widget_Render_Data {
    VXUI_Rect rect;
    uint32_t bg_color, fg_color, z_order;
    VXUI_WidgetKind kind;
    uint8_t flags;
    uint8_t reserved[2];
};

struct Widget_Render_Arrays {
    int32_t count = 0;
    int32_t capacity = 0;
    std::vector<float> rects_x, rects_y, rects_w, rects_h;
    std::vector<uint32_t> bg_colors, fg_colors;
    std::vector<uint8_t> kinds, flags;
    std::vector<uint32_t> z_orders;
    std::vector<int32_t> geom_allocs, text_allocs, concrete_indices;
};

// A GPU texture handle of the device layer: index and generation; generation
// 0 is never valid.
struct VXUI_Texture_Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
};
