// Drawing of one grid cell: the dispatcher that turns a Cell_Content into
// rectangles, lines and text runs, the text-run writer every cell text goes
// through, the number writer, the tree expander and the custom cells.
//
// Like every geometry producer these run twice over the same code, once to
// declare (mode bit 0) and once to write (mode bit 1), and take the same
// decisions both times. Everything goes through the shape emitter, whose
// cursors keep the running write positions of the grid's slot.
#pragma once

#include "geometry_store.h"
#include "vxui_grid_cell_types.h"
#include "vxui_grid_record.h"
#include "vxui_shape_emitter.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The clip of the grid's body in grid-local coordinates. A right or bottom
// of 0 or less means "not set" on that side.
struct Grid_Clip_Region {
    float left = 0, right = 0, top = 0, bottom = 0;
};

struct Cell_Write_Context {
    VXUI_Grid* grid = nullptr;
    Geometry_Slot* slot = nullptr;
    Widget_Geometry_Context* ctx = nullptr;
    Geometry_Decl* decl = nullptr;
    uint32_t mode = 0;
    bool has_clip = false;
    Grid_Clip_Region clip;
    Cell_Text_Buffer* text_buf = nullptr;
    int64_t row = 0, col = 0;
    int depth = 0;  // composite nesting
};

// Composite cells nest through model data; deeper levels draw nothing.
inline constexpr int GRID_MAX_COMPOSITE_DEPTH = 8;

void grid_cell_write_geometry(VXUI_Grid* grid, const Cell_Content* content, int64_t row, int64_t col,
                              Geometry_Slot* slot, Widget_Geometry_Context* ctx, float x, float y, float w, float h,
                              Geometry_Decl* decl, uint32_t mode, const Grid_Clip_Region* clip,
                              Cell_Text_Buffer* text_buf);

// One text run in the grid's font, justified in the box, centred vertically,
// cut to the box and the clip. A text wider than the box ends in an
// ellipsis (grid_fit_text). A transparent colour means palette fg.
void grid_cell_write_text(VXUI_Grid* grid, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                          Grid_Cell_Justification justification, float x, float y, float w, float h,
                          std::string_view text, VXUI_Color color, uint32_t mode, const Grid_Clip_Region* clip);

void grid_format_number_content(Cell_Write_Context* cw, const Number_Content* number, float x, float y, float w,
                                float h);

struct Grid_Expander_Layout {
    bool visible = false;
    float total_width = 0, size = 0, gap = 8.0f, stroke_width = 1.0f;
};

// The tree chevron at x, centred over y..y+h: down when expanded, else right.
void grid_cell_write_mark(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                          const Grid_Expander_Layout* layout, bool expanded, float x, float y, float h,
                          VXUI_Color color, uint32_t mode);

// The Line kind of a sparkline: one segment per pair of values (a single
// value draws a horizontal line), width 1.5. `range` must be positive.
void grid_emit_sparkline_line(Cell_Write_Context* cw, std::span<const float> values, VXUI_Color color, float min,
                              float range, float x, float y, float w, float h);

// ---- Custom cells (grid_custom_cells.cpp) ----------------------------------------

struct Local_Point2D {
    float x = 0, y = 0;
};

struct Batch_Fill_Stroke_Rect {
    Local_Point2D pos;
    float w = 0, h = 0;
    VXUI_Color fill_color;
    float stroke_width = 0;
    VXUI_Color stroke_color;
    float radius = 0;
};

struct Batch_Stroke_Line {
    Local_Point2D start, end;
    float stroke_width = 0;
    VXUI_Color color;
};

struct Batch_Text_Item {
    std::string_view text;
    Local_Point2D pos;  // x and baseline
    VXUI_Font_Type font = VXUI_Font_Type::Body;
    float font_size = 0;
    VXUI_Color color;
    float clip_left = 0, clip_right = 0;  // 0: not set
};

// What a custom cell's render procedure fills; items are in the grid's
// local coordinates, like clip_rect.
struct Custom_Render_Context {
    std::vector<Batch_Text_Item>* text_items = nullptr;
    std::vector<Batch_Fill_Stroke_Rect>* fill_rects = nullptr;
    std::vector<Batch_Stroke_Line>* stroke_lines = nullptr;
    VXUI_Rect clip_rect;
    VXUI_Font_Type font_body = VXUI_Font_Type::Body;
    VXUI_Font_Type font_code = VXUI_Font_Type::Code;
    VXUI_Font_Type font_heading = VXUI_Font_Type::H1;
    bool is_selected = false, is_hovered = false;
    int64_t row_index = 0, col_index = 0;
};

// Draws a custom cell: the widget its factory names when the emitter can
// embed it, else its render procedure's items clipped to the cell.
void grid_emit_custom_content(VXUI_Grid* grid, const Custom_Content* custom, int64_t row, int64_t col,
                              Geometry_Slot* slot, Widget_Geometry_Context* ctx, float x, float y, float w, float h,
                              Geometry_Decl* decl, uint32_t mode, const Grid_Clip_Region* clip);

// The widget a Widget_Reference descriptor names, laid out at the cell's
// size and drawn at (x, y); false when the descriptor names no widget or
// the emitter cannot embed it (the caller then uses the render procedure).
bool grid_emit_widget_reference_content(VXUI_Grid* grid, const Widget_Descriptor* descriptor, int64_t row,
                                        int64_t col, Geometry_Slot* slot, Widget_Geometry_Context* ctx, float x,
                                        float y, float w, float h, Geometry_Decl* decl, uint32_t mode);

// A segment cut to the rectangle [left, right] x [top, bottom] (Liang-Barsky);
// false when no part of it lies inside.
bool grid_clip_segment(float left, float top, float right, float bottom, float* x0, float* y0, float* x1, float* y1);
