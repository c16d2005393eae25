// PLACEHOLDER for the render-tree pass's widget render copies and the device
// layer's texture handle: only what the widget tree needs to name them. The
// geometry records and the per-state geometry store are the renderer's own.
#pragma once

#include "geometry_store.h"
#include "vxui_types.h"

#include <vector>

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
