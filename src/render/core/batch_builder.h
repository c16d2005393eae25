// Per-frame instances: the geometry store's producers become one fill,
// stroke, simple-rectangle or simple-line instance each, placed by the
// widget's current rectangle, plus one indexed indirect command per fill and
// stroke instance. Cached vertices are never touched: moving a widget changes
// only its instance.
#pragma once

#include "geometry_store.h"
#include "instance_records.h"

#include <vector>

struct VXUI_State;

// What the projection needs of the window and the view.
struct Batch_View {
    float extent_width = 0;   // swapchain, pixels
    float extent_height = 0;
    float ui_scale = 1;
    float pan_x = 0;  // logical pixels
    float pan_y = 0;
};

struct Batch_Projection {
    float sx, sy, tx, ty;
};

Batch_Projection batch_projection(const Batch_View& view);

// Rows of the local-to-clip transform of a widget whose rectangle starts at
// (x, y).
void batch_widget_transform(const Batch_Projection& p, float x, float y, float m0[4], float m1[4], float m2[4],
                            float m3[4]);

// The scratch arrays the builders fill every frame (lengths reset, memory
// kept) and the previous frame's counts, used as capacity hints.
struct Geometry_Batches {
    std::vector<Fill_Instance> fill_instances_scratch;
    std::vector<Draw_Indexed_Indirect_Command> fill_commands_scratch;
    std::vector<Fill_Instance> stroke_instances_scratch;
    std::vector<Draw_Indexed_Indirect_Command> stroke_commands_scratch;
    uint32_t last_fill_count = 0;
    uint32_t last_stroke_count = 0;

    // Instances for the simple-rectangle and simple-line pipelines, in
    // window coordinates; built only while those pipelines are ready.
    bool simple_rect_ready = false;
    bool simple_line_ready = false;
    std::vector<Simple_Rect_Instance> simple_rect_batch;
    std::vector<Simple_Line_Instance> simple_line_batch;
};

// 0 Normal, 1 Modal, 2 Overlay: the largest render layer on the way from the
// widget to the root.
uint8_t widget_effective_render_layer(VXUI_State* state, int64_t widget);

// Fills, simple rectangles, simple lines, strokes, in that order. Returns
// the number of stroke instances.
uint32_t pool_build_geometry_batches(Geometry_Batches* batches, const Batch_View& view, VXUI_State* state);

void pool_build_fill_batch(Geometry_Batches* batches, const Batch_Projection& p, VXUI_State* state);
void pool_build_simple_rect_batch(Geometry_Batches* batches, VXUI_State* state);
void pool_build_simple_line_batch(Geometry_Batches* batches, VXUI_State* state);
uint32_t pool_build_stroke_batch(Geometry_Batches* batches, const Batch_Projection& p, VXUI_State* state);

// Every instance of the slot, moved by (x, y), at `depth`.
void simple_rect_batch_add(std::vector<Simple_Rect_Instance>* batch, const Geometry_Slot& slot, float x, float y,
                           float depth);
// The same for lines; lines of width 0 or less are left out.
void simple_line_batch_add(std::vector<Simple_Line_Instance>* batch, const Geometry_Slot& slot, float x, float y,
                           float depth);
