// A shape emitter that turns what the widget kinds write into instances of
// the simple rectangle and line batches, until the full renderer (fill,
// stroke and text batches) takes over. Filled rectangles become rectangles
// (rounded by the rectangle shader); stroked rectangles become four lines
// inside the edge; polylines become one line per segment. Vertical and
// horizontal gradients become a rectangle of the mean of their two colours.
// Discs, rings, text runs and images are dropped. Declare mode counts
// nothing: the simple batches grow on their own.
#pragma once

#include "vxui_shape_emitter.h"

struct VX_App;

// Where the shapes of the widget being written go: the app's simple
// batches, moved from widget-local coordinates by (x, y).
struct Frame_Simple_Emitter {
    VXUI_Shape_Emitter table;  // install with vxui_shape_emitter_set(&e.table)
    VX_App* app = nullptr;
    float x = 0, y = 0;
};

void frame_simple_emitter_init(Frame_Simple_Emitter* emitter, VX_App* app);
