// What the per-frame batch builders share: the projection, the transform
// that places a widget's local geometry, the producer filter and the
// placement of simple instances. Cached vertices are never touched: moving
// a widget changes only its instance.
#pragma once

#include "geometry_store.h"
#include "instance_records.h"

#include <vector>

struct VXUI_State;
struct VXUI_WidgetBase;

struct Batch_Projection {
    float sx, sy, tx, ty;
};

// The projection of a swapchain of extent (width, height) pixels, scaled by
// ui_scale and panned by (pan_x, pan_y) logical pixels.
Batch_Projection batch_projection(float extent_width, float extent_height, float ui_scale, float pan_x, float pan_y);

// Rows of the local-to-clip transform of a widget whose rectangle starts at
// (x, y).
void batch_widget_transform(const Batch_Projection& p, float x, float y, float m0[4], float m1[4], float m2[4],
                            float m3[4]);

// 0 Normal, 1 Modal, 2 Overlay: the largest render layer on the way from the
// widget to the root.
uint8_t widget_effective_render_layer(VXUI_State* state, int64_t widget);

// Whether a producer of the store takes part in the Normal layer's batch
// whose count is `count` (fill or stroke indices, simple rectangles or
// lines): the widget's record when it does, else null.
VXUI_WidgetBase* batch_producer_widget(VXUI_State* state, const Producer_Entry& p, uint32_t count);

// Every instance of the slot, moved by (x, y), at `depth`.
void simple_rect_batch_add(std::vector<Simple_Rect_Instance>* batch, const Geometry_Slot& slot, float x, float y,
                           float depth);
// The same for lines; lines of width 0 or less are left out.
void simple_line_batch_add(std::vector<Simple_Line_Instance>* batch, const Geometry_Slot& slot, float x, float y,
                           float depth);
