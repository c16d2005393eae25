// The shape emitter: the one door through which widget kinds produce
// geometry. A kind never touches vertex buffers or atlases; it names filled
// and stroked shapes, gradient rectangles, text runs and images in its own
// local coordinates (top-left corner at 0, 0), and the emitter either counts
// them into a Geometry_Decl (mode bit 0) or writes them into the widget's
// Geometry_Slot (mode bit 1). The renderer implements the table; tests and
// the dump tool use the recording emitter (vxui_recording_emitter.h).
//
// Colours are packed 32-bit values with red in the low byte and alpha in the
// top byte (vxui_color_pack). A shape with zero alpha or a non-positive size
// is skipped by the wrappers below before it reaches the emitter, so every
// emitter sees the same shapes in both modes.
#pragma once

#include "geometry_store.h"
#include "vxui_texture_handle.h"
#include "vxui_types.h"

#include <cstdint>
#include <string_view>

// Mode bits of every shape writer and geometry builder.
inline constexpr uint32_t VXUI_MODE_DECLARE = 1u;  // add counts to the decl
inline constexpr uint32_t VXUI_MODE_WRITE = 2u;    // write into the slot

enum class VXUI_Gradient_Orientation : uint8_t { Vertical = 0, Horizontal = 1 };

// Horizontal (x0..x1) and vertical (y0..y1) clip of a text run; applied when
// `enabled` and x0 < x1 or y0 < y1.
struct VXUI_Text_Clip {
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool enabled = false;
};

struct VXUI_Point {
    float x = 0, y = 0;
};

struct VXUI_Text_Run {
    std::string_view text;
    VXUI_Font_Type font = VXUI_Font_Type::Body;  // the renderer maps it to its font asset
    float font_size = 0;
    float x = 0, baseline = 0;
    float letter_spacing = 0;
    uint32_t color = 0;
    VXUI_Text_Clip clip;
};

// A widget of the tree drawn inside the producer being built (a grid
// cell's embedded widget): laid out at (0, 0, w, h), its geometry placed at
// (x, y) of the producer's local coordinates. The producer only borrows it.
struct VXUI_Embedded_Widget {
    VXUI_WidgetKind kind = VXUI_WidgetKind::Button;
    VXUI_UIIndex index = -1;
    float x = 0, y = 0, w = 0, h = 0;
};

// The table a renderer fills. `decl` is set in declare mode, `slot` may be
// nil in declare mode and is checked by the emitter in write mode (a nil or
// invalid slot writes nothing). In declare mode a filled rectangle counts as
// one simple rectangle when the renderer's simple-rectangle batch is ready,
// else as fill geometry; gradients and circles always count as fill.
struct VXUI_Shape_Emitter {
    void* userdata = nullptr;
    void (*filled_rect)(void* userdata, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                        uint32_t mode, uint32_t color, VXUI_Rect rect, float radius) = nullptr;
    void (*rect_stroke)(void* userdata, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                        uint32_t mode, uint32_t color, VXUI_Rect rect, float line_width, float radius) = nullptr;
    // First colour at the top (vertical) or left (horizontal) edge.
    void (*gradient_rect)(void* userdata, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                          uint32_t mode, VXUI_Gradient_Orientation orientation, uint32_t first, uint32_t second,
                          VXUI_Rect rect, float radius) = nullptr;
    void (*circle)(void* userdata, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                   uint32_t mode, uint32_t color, float cx, float cy, float radius) = nullptr;
    void (*circle_stroke)(void* userdata, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                          uint32_t mode, uint32_t color, float cx, float cy, float radius,
                          float line_width) = nullptr;
    // An open polyline with round joins and caps.
    void (*polyline)(void* userdata, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                     uint32_t mode, uint32_t color, const VXUI_Point* points, int count, float line_width) = nullptr;
    // One straight line; emitters without it get a two-point polyline.
    void (*line)(void* userdata, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                 uint32_t mode, uint32_t color, VXUI_Point p0, VXUI_Point p1, float line_width) = nullptr;
    // Returns the run's width.
    float (*text)(void* userdata, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                  uint32_t mode, const VXUI_Text_Run* run) = nullptr;
    void (*image)(void* userdata, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                  uint32_t mode, VXUI_Texture_Handle texture, VXUI_Rect rect, uint32_t tint,
                  float opacity) = nullptr;
    // Another widget's geometry inside this producer's: declared through
    // its kind (declare mode: added to `decl`), written into a temporary
    // slot that continues this producer's cursors and atlas regions, and
    // copied behind the cursors, moved by (x, y). False, with nothing done,
    // when the emitter cannot embed it (no UI state, a kind or index that
    // names no widget, a kind without geometry, embedding too deep).
    bool (*embed_widget)(void* userdata, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                         uint32_t mode, const VXUI_Embedded_Widget* widget) = nullptr;
    // Fill counts of a rounded rectangle; all zero when the emitter cannot
    // fill (no context, no fill workspace).
    void (*count_filled_rect)(void* userdata, Widget_Geometry_Context* ctx, VXUI_Rect rect, float radius,
                              uint32_t counts[4]) = nullptr;
};

// The emitter the kinds use. Until one is set, an emitter that draws and
// counts nothing.
const VXUI_Shape_Emitter* vxui_shape_emitter_current();
// nil restores the empty emitter. Returns the previous one.
const VXUI_Shape_Emitter* vxui_shape_emitter_set(const VXUI_Shape_Emitter* emitter);

// ---- Wrappers the kinds call --------------------------------------------------
// Each skips zero alpha and non-positive sizes (and widths), then forwards.

void vxui_shape_filled_rect(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                            VXUI_Color color, float x, float y, float w, float h, float radius);
void vxui_shape_rect_stroke(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                            VXUI_Color color, float x, float y, float w, float h, float line_width, float radius);
void vxui_shape_circle(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                       VXUI_Color color, float cx, float cy, float radius);
void vxui_shape_circle_stroke(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                              VXUI_Color color, float cx, float cy, float radius, float line_width);
void vxui_shape_polyline(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                         VXUI_Color color, const VXUI_Point* points, int count, float line_width);
// One straight line from p0 to p1.
void vxui_shape_line(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                     VXUI_Color color, VXUI_Point p0, VXUI_Point p1, float line_width);
// The run's width (0 when nothing was emitted).
float vxui_shape_text(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                      const VXUI_Text_Run& run);
// The emitter's embed_widget; false when it has none.
bool vxui_shape_embed_widget(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                             const VXUI_Embedded_Widget& widget);
void vxui_shape_image(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                      VXUI_Texture_Handle texture, VXUI_Rect rect, VXUI_Color tint, float opacity);

// Gradient rectangles: nothing for a non-positive size or when both colours
// are transparent; otherwise the first colour at the top (left) edge and the
// second at the bottom (right) edge.
void slot_write_gradient_rect_vertical(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                                       VXUI_Color first, VXUI_Color second, float x, float y, float w, float h,
                                       float radius, uint32_t mode);
void slot_write_gradient_rect_horizontal(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                                         VXUI_Color first, VXUI_Color second, float x, float y, float w, float h,
                                         float radius, uint32_t mode);

struct VXUI_Fill_Counts {
    uint32_t vertices = 0, indices = 0, curve_texels = 0, band_texels = 0;
};

// What a filled rounded rectangle costs in fill geometry; all zero for a
// non-positive size or when the emitter cannot fill (the renderer's answer
// for a nil context or a missing fill workspace).
VXUI_Fill_Counts slot_count_filled_rect(Widget_Geometry_Context* ctx, float x, float y, float w, float h,
                                        float radius);
