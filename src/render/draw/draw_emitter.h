// The renderer's shape emitter: the widget kinds' shapes become glyph-kit
// fills, strokes and text runs (and simple rectangles) in the producer's
// geometry slot, through the shape writers. The emitter holds the running
// cursors of the widget being written; reset them before each widget.
#pragma once

#include "shape_writers.h"
#include "text_slot.h"
#include "vxui_shape_emitter.h"

struct Draw_Emitter {
    VXUI_Shape_Emitter table;  // install with vxui_shape_emitter_set(&e.table)
    Geometry_Write_Cursor fill_cursor;
    Geometry_Write_Cursor stroke_cursor;
    Text_Slot_Usage text_usage{};
};

void draw_emitter_init(Draw_Emitter* emitter);
// Zeroes the cursors: the next writes start at the slot's beginning.
void draw_emitter_begin_widget(Draw_Emitter* emitter);

// An open polyline as strokes of at most 16 straight segments each (each a
// quadratic whose control point is the segment's midpoint).
void draw_polyline(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                   Geometry_Write_Cursor* cursor, uint32_t mode, uint32_t color, const VXUI_Point* points, int count,
                   float width);
