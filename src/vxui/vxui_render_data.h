// Per-widget copies that the render-tree pass refreshes every time it runs:
// one record per handle (render_data of the UI state) and the same values as
// parallel arrays (render_soa_arrays), for passes that read one field of
// every widget.
#pragma once

#include "vxui_types.h"
#include "vxui_widget_base.h"

#include <cstdint>
#include <vector>

struct Widget_Render_Data {
    VXUI_Rect rect;  // the widget's rectangle of this frame
    VXUI_Color bg_color;
    VXUI_Color fg_color;
    Z_Order z_order;
    VXUI_WidgetKind kind;
    uint8_t flags;  // bits of Widget_Flag
    uint8_t reserved[2];
};

// Element i of every array belongs to handle i. The arrays grow to
// `capacity` elements together and never shrink; `count` is the handle
// count of the last pass.
struct Widget_Render_Arrays {
    int64_t count = 0;
    int64_t capacity = 0;
    std::vector<float> rects_x, rects_y, rects_w, rects_h;
    std::vector<uint32_t> bg_colors, fg_colors;  // the colour's four bytes, red lowest
    std::vector<VXUI_WidgetKind> kinds;
    std::vector<uint8_t> flags;
    std::vector<Z_Order> z_orders;
    std::vector<int32_t> geom_allocs, text_allocs;
    std::vector<VXUI_UIIndex> concrete_indices;
};
