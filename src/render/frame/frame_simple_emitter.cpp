// Widget shapes into the simple batches: see the header.
#include "frame_simple_emitter.h"

#include "vx_app.h"
#include "frame_render_placeholder.h"
#include "instance_records.h"

namespace {

// Turns the shapes a widget writes into rectangle and line instances in the application's simple
// batches. The init function fills a table of callbacks whose userdata is the emitter itself, and
// each callback recovers it through this cast. A callback first checks the mode and slot, then
// shifts the shape by the emitter's x and y, the origin of the widget being written, and appends
// it. The drawing itself happens later, when the batches are flushed.
Frame_Simple_Emitter* target_of(void* userdata) { return static_cast<Frame_Simple_Emitter*>(userdata); }

// A nil or invalid slot writes nothing, as for every emitter.
bool writes(uint32_t mode, const Geometry_Slot* slot) {
    return (mode & VXUI_MODE_WRITE) && slot != nullptr && slot->valid;
}

void add_rect(Frame_Simple_Emitter* t, uint32_t color, VXUI_Rect r, float radius) {
    // Without a batch the shape is dropped silently; add_line does the same.
    if (t->app->simple.simple_rect_batch == nullptr) return;
    ovk::Simple_Rect_Instance rect{};
    rect.x = t->x + r.x;
    rect.y = t->y + r.y;
    rect.w = r.w;
    rect.h = r.h;
    color_u32_to_linear_rgba(color, rect.color);
    rect.z_depth = Z_DEPTH_SIMPLE;
    rect.radius = radius;
    simple_rect_batch_add(*t->app->simple.simple_rect_batch, rect);
}

void add_line(Frame_Simple_Emitter* t, uint32_t color, float x0, float y0, float x1, float y1, float width) {
    if (t->app->simple.simple_line_batch == nullptr) return;
    ovk::Simple_Line_Instance line{};
    line.p0[0] = t->x + x0;
    line.p0[1] = t->y + y0;
    line.p1[0] = t->x + x1;
    line.p1[1] = t->y + y1;
    color_u32_to_linear_rgba(color, line.color);
    line.width = width;
    line.z_depth = Z_DEPTH_SIMPLE;
    simple_line_batch_add(*t->app->simple.simple_line_batch, line);
}

// Channel by channel, rounded to nearest.
uint32_t mean_color(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // The added 1 rounds halves up: 255 and 0 give 256 / 2 = 128.
        out |= ((ca + cb + 1) / 2) << shift;
    }
    return out;
}

void filled_rect(void* u, Geometry_Decl*, Geometry_Slot* slot, Widget_Geometry_Context*, uint32_t mode,
                 uint32_t color, VXUI_Rect r, float radius) {
    if (writes(mode, slot)) add_rect(target_of(u), color, r, radius);
}

// Four lines of the stroke's width lying inside the rectangle; the vertical
// ones stop short of the horizontal ones so no pixel is blended twice.
void rect_stroke(void* u, Geometry_Decl*, Geometry_Slot* slot, Widget_Geometry_Context*, uint32_t mode,
                 uint32_t color, VXUI_Rect r, float w, float) {
    if (!writes(mode, slot)) return;
    Frame_Simple_Emitter* t = target_of(u);
    // Lines are centred on their end points, so each is moved inward by half its width. For a 10
    // by 10 rectangle at 0 with w = 2, the top line runs at y = 1 and the bottom at y = 9, while
    // the sides run from y = 2 to y = 8.
    const float h = w * 0.5f;
    add_line(t, color, r.x, r.y + h, r.x + r.w, r.y + h, w);
    add_line(t, color, r.x, r.y + r.h - h, r.x + r.w, r.y + r.h - h, w);
    // At a height of 2 * w the horizontal lines already fill the rectangle and the sides would
    // have no length.
    if (r.h > 2 * w) {
        add_line(t, color, r.x + h, r.y + w, r.x + h, r.y + r.h - w, w);
        add_line(t, color, r.x + r.w - h, r.y + w, r.x + r.w - h, r.y + r.h - w, w);
    }
}

// A simple rectangle holds one colour, so the gradient becomes the mean of its two colours and its
// orientation is ignored.
void gradient_rect(void* u, Geometry_Decl*, Geometry_Slot* slot, Widget_Geometry_Context*, uint32_t mode,
                   VXUI_Gradient_Orientation, uint32_t first, uint32_t second, VXUI_Rect r, float radius) {
    if (writes(mode, slot)) add_rect(target_of(u), mean_color(first, second), r, radius);
}

void polyline(void* u, Geometry_Decl*, Geometry_Slot* slot, Widget_Geometry_Context*, uint32_t mode, uint32_t color,
              const VXUI_Point* points, int count, float w) {
    if (!writes(mode, slot)) return;
    // Joins neighbours only, so the line stays open: 4 points give 3 lines, and 0 or 1 point gives
    // none.
    for (int i = 0; i + 1 < count; ++i)
        add_line(target_of(u), color, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, w);
}

}  // namespace

void frame_simple_emitter_init(Frame_Simple_Emitter* emitter, VX_App* app) {
    emitter->app = app;
    emitter->x = emitter->y = 0;
    emitter->table = VXUI_Shape_Emitter{};
    // The table points back at its own emitter, so the emitter must stay at this address while the
    // table is installed; a copy would still write through the original.
    emitter->table.userdata = emitter;
    emitter->table.filled_rect = filled_rect;
    emitter->table.rect_stroke = rect_stroke;
    emitter->table.gradient_rect = gradient_rect;
    emitter->table.polyline = polyline;
}
