// The renderer's shape emitter: the widget kinds' shapes become glyph-kit
// fills, strokes and text runs (and simple rectangles) in the producer's
// geometry slot, through the shape writers. The emitter holds the running
// cursors of the widget being written; reset them before each widget.
#pragma once

#include "shape_writers.h"
#include "text_slot.h"
#include "vxui_shape_emitter.h"

#include <vector>

struct VXUI_State;

// The temporary slot contents of one level of embedding.
struct Draw_Embed_Scratch {
    std::vector<Slug_Vertex4U> fill_verts, stroke_verts;
    std::vector<uint16_t> fill_indices, stroke_indices;
    std::vector<Simple_Rect_Instance> simple_rects;
    std::vector<Simple_Line_Instance> simple_lines;
    std::vector<Slug_Vertex4U> text_verts[GEOMETRY_MAX_FONTS];
    std::vector<uint16_t> text_indices[GEOMETRY_MAX_FONTS];
};

// Widgets embedded in widgets embedded in ...: deeper levels decline, so a
// widget that embeds itself ends.
inline constexpr int DRAW_MAX_EMBED_DEPTH = 4;

struct Draw_Emitter {
    VXUI_Shape_Emitter table;  // install with vxui_shape_emitter_set(&e.table)
    Geometry_Write_Cursor fill_cursor;
    Geometry_Write_Cursor stroke_cursor;
    Text_Slot_Usage text_usage{};
    // The UI state whose widgets may be embedded; none: embedding declines.
    VXUI_State* ui_state = nullptr;
    int embed_depth = 0;
    std::vector<Draw_Embed_Scratch> embed_scratch;  // one per depth
};

void draw_emitter_init(Draw_Emitter* emitter);
// Zeroes the cursors: the next writes start at the slot's beginning.
void draw_emitter_begin_widget(Draw_Emitter* emitter);

// The emitter's embed_widget (draw_embed.cpp).
bool draw_embed_widget(Draw_Emitter* emitter, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                       uint32_t mode, const VXUI_Embedded_Widget* widget);

// An open polyline as strokes of at most 16 straight segments each (each a
// quadratic whose control point is the segment's midpoint).
void draw_polyline(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                   Geometry_Write_Cursor* cursor, uint32_t mode, uint32_t color, const VXUI_Point* points, int count,
                   float width);
