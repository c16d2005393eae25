// The dual-mode shape writers of widget geometry. Each call either declares
// (mode bit 0: adds what the shape needs to a Geometry_Decl) or writes (mode
// bit 1: fills the widget's Geometry_Slot at the caller's cursor), so one
// widget procedure runs twice, making the same calls in the same order.
//
// Filled rectangles prefer the instanced simple-rectangle pipeline; other
// fills (gradients, discs) and every outline go through the glyph kit, whose
// curve and band texels land in the application's CPU mirrors of the shared
// atlases inside the slot's regions, addressed linearly from the region's
// corner in rows of the atlas width.
//
// Indices are 16-bit and relative to the producer's first vertex: a shape
// whose vertices would pass 65,536 is skipped (the cursor stays), with one
// warning per widget, and the frame goes on.
//
// Sections: cursor and colour, fills, strokes, traced emitters, modal filter.
#pragma once

#include "geometry_store.h"
#include "glyph_kit.h"

#include <cstdint>
#include <span>
#include <string_view>

struct Text_Slot_Usage;
struct Text_Geometry_Counts;
enum class Font_Asset : int64_t;

// ---- Cursor and colour ---------------------------------------------------------

// Running positions inside one slot; zeroed before a producer's first write.
// Fill-side writers use v/i and both texel offsets, stroke-side writers v/i
// and texel_offset of a separate cursor.
struct Geometry_Write_Cursor {
    uint32_t v_offset = 0;
    uint32_t i_offset = 0;
    uint32_t texel_offset = 0;
    uint32_t band_texel_offset = 0;
    uint32_t text_v_offsets[GEOMETRY_MAX_FONTS] = {};
    uint32_t text_i_offsets[GEOMETRY_MAX_FONTS] = {};
    uint32_t simple_rect_offset = 0;
    uint32_t simple_line_offset = 0;
};

// Each channel / 255; red, green and blue decoded from sRGB while the
// frame's colour output is linear (the swapchain stores sRGB).
void color_u32_to_linear_rgba(uint32_t color, float out[4]);
void set_linear_color_output(bool on);
bool linear_color_output();

// Texel n of a region at (rx, ry) of an atlas `width` wide: column
// (rx + n) mod width, row ry + (rx + n) div width.
Slug_Integer2D atlas_texel_position(int32_t rx, int32_t ry, uint32_t n, uint32_t width);
// Texels a kit extent covers, counted from (0, 0): width * ext.y + ext.x.
uint32_t atlas_extent_texels(Slug_Integer2D extent, uint32_t width);

// Whether a shape of `count` vertices starting at vertex `start` stays within
// the 16-bit index range; when not, warns once for the context's widget with
// "u16 overflow: <what> vertex offset exceeds 65535".
bool geometry_u16_range_ok(const Widget_Geometry_Context* ctx, uint32_t start, uint32_t count, const char* what);
// Forgets which widgets were warned about (a new UI state).
void geometry_u16_warnings_reset();

// ---- Fills ----------------------------------------------------------------------

// Fill counts of a rounded rectangle through the kit (vertices, indices,
// curve texels, band texels); all zero without a context, its application,
// the fill workspace, or for a non-positive size.
void shape_count_filled_rect(Widget_Geometry_Context* ctx, float x, float y, float w, float h, float radius,
                             uint32_t out[4]);

// One filled rectangle, as a simple rectangle when that pipeline is ready,
// else a kit fill. Nothing for w or h <= 0 or alpha 0.
void geometry_emit_filled_rect(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                               Geometry_Write_Cursor* cursor, uint32_t color, uint32_t mode, float x, float y,
                               float w, float h, float radius);

// Write mode only: one kit fill of a rounded rectangle with `fill` (colour,
// gradient). Skipped (cursor unchanged) when it does not fit the slot; the
// cursor's vertices and indices advance without regions (space reserved).
void grid_write_filled_rect_with_fill_data(Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                                           Geometry_Write_Cursor* cursor, const Slug_Fill_Data* fill, float x,
                                           float y, float w, float h, float radius);

// A rounded rectangle whose colour runs from `first` to `second`, top to
// bottom (vertical) or left to right. Dual mode; always a kit fill.
void geometry_emit_gradient_rect(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                                 Geometry_Write_Cursor* cursor, uint32_t first, uint32_t second, bool vertical,
                                 uint32_t mode, float x, float y, float w, float h, float radius);

// Filled circle (disc), built at the origin and moved by (cx, cy).
void slot_write_circle(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                       Geometry_Write_Cursor* cursor, uint32_t color, uint32_t mode, float cx, float cy,
                       float radius);

// ---- Strokes ----------------------------------------------------------------------

// Counts of a closed rounded-rectangle outline: vertices, indices, and the
// stroke texels as the result. Zero without a context or for non-positive
// sizes.
uint32_t rect_stroke_geometry_counts(Widget_Geometry_Context* ctx, uint32_t color, uint32_t* verts,
                                     uint32_t* indices, float x, float y, float w, float h, float radius,
                                     float width);
// Writes the outline at the three cursor offsets (texel_offset may be nil).
void slot_write_rect_stroke(Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t color, uint32_t* v_offset,
                            uint32_t* i_offset, uint32_t* texel_offset, float x, float y, float w, float h,
                            float width, float radius);
void slot_write_circle_stroke(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                              Geometry_Write_Cursor* cursor, uint32_t color, uint32_t mode, float cx, float cy,
                              float radius, float width);
// An open (flags 0) or closed stroke of at most 16 curves with the given
// stroke data. Dual mode; callers test colour and width.
void grid_write_polyline_stroke(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                                Geometry_Write_Cursor* cursor, const Slug_Stroke_Data* stroke, uint32_t flags,
                                std::span<const Slug_QuadraticBezier2D> curves, uint32_t mode);

// One straight line. Declare and write as one simple-line instance when
// that pipeline is ready, else as a one-curve kit stroke (round caps).
// Nothing for alpha 0 or a width that is not positive.
void grid_write_line_stroke(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                            Geometry_Write_Cursor* cursor, uint32_t color, uint32_t mode, float x0, float y0, float x1,
                            float y1, float width);

// Copies src into dst adding `base` to every index; stops at the first entry
// that would pass 65,535. A dst shorter than src copies nothing.
void grid_copy_rebased_indices(std::span<uint16_t> dst, std::span<const uint16_t> src, uint32_t base);

// The renderer's stroke data: width, colour, round caps and joins.
Slug_Stroke_Data shape_stroke_data(uint32_t color, float width);

// ---- Traced emitters ------------------------------------------------------------

// A text run's clip: left, right, top, bottom in the run's coordinates (the
// baseline at `baseline`), used when `enabled` and not empty on both axes.
struct Geometry_Text_Clip {
    float left = 0, right = 0, top = 0, bottom = 0;
    bool enabled = false;
};

// One text run at (x, baseline). Declare: counts per font merged into the
// decl's font slots (at most 16 fonts; more are dropped). Write: the run
// placed behind what the producer's earlier runs wrote (`usage`, advanced),
// with unwritten counted space zeroed. Returns the advance width; a
// declare-only call, a failed count or an empty write measure the run.
float geometry_emit_text(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                         std::string_view text, Font_Asset font, float size, float x, float baseline, float tracking,
                         uint32_t color, uint32_t mode, Text_Slot_Usage* usage, const Geometry_Text_Clip& clip);

// A rectangle outline: nothing unless alpha, width, w and h are positive.
void geometry_emit_rect_stroke(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                               Geometry_Write_Cursor* stroke_cursor, uint32_t color, uint32_t mode, float x, float y,
                               float w, float h, float width, float radius);

// ---- Modal filter -----------------------------------------------------------------

// Whether the producer's fills belong in the modal phase's fill pass: a
// valid slot whose declaration counts fill indices. `data` is not read.
bool modal_fill_filter(const Producer_Entry* entry, void* data);
