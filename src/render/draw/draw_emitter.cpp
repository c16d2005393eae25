// The renderer's shape emitter: see the header.
#include "draw_emitter.h"

#include "font_registry.h"
#include "trace_events.h"

#include <algorithm>

namespace {

// Most segments one polyline write takes. It also sizes the stack array in draw_polyline, so the
// two must change together.
constexpr int MAX_STROKE_CURVES = 16;

// The userdata that draw_emitter_init puts in the table is the emitter itself; the callbacks get
// back to its cursors through this cast, so nothing else may be installed as userdata.
Draw_Emitter* of(void* u) { return static_cast<Draw_Emitter*>(u); }

void filled_rect(void* u, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                 uint32_t color, VXUI_Rect r, float radius) {
    // Filled rectangles, gradients and circles share the one fill cursor, so each continues where
    // the fill before it ended. Outlines, lines and polylines share the stroke cursor in the same
    // way.
    geometry_emit_filled_rect(decl, slot, ctx, &of(u)->fill_cursor, color, mode, r.x, r.y, r.w, r.h, radius);
}

void rect_stroke(void* u, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                 uint32_t color, VXUI_Rect r, float width, float radius) {
    geometry_emit_rect_stroke(decl, slot, ctx, &of(u)->stroke_cursor, color, mode, r.x, r.y, r.w, r.h, width, radius);
}

void gradient_rect(void* u, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                   VXUI_Gradient_Orientation orientation, uint32_t first, uint32_t second, VXUI_Rect r,
                   float radius) {
    // The writer takes the orientation as a bool: every value other than Vertical passes false.
    geometry_emit_gradient_rect(decl, slot, ctx, &of(u)->fill_cursor, first, second,
                                orientation == VXUI_Gradient_Orientation::Vertical, mode, r.x, r.y, r.w, r.h, radius);
}

void circle(void* u, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
            uint32_t color, float cx, float cy, float radius) {
    slot_write_circle(decl, slot, ctx, &of(u)->fill_cursor, color, mode, cx, cy, radius);
}

void circle_stroke(void* u, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                   uint32_t color, float cx, float cy, float radius, float width) {
    slot_write_circle_stroke(decl, slot, ctx, &of(u)->stroke_cursor, color, mode, cx, cy, radius, width);
}

void polyline(void* u, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
              uint32_t color, const VXUI_Point* points, int count, float width) {
    draw_polyline(decl, slot, ctx, &of(u)->stroke_cursor, mode, color, points, count, width);
}

void line(void* u, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
          uint32_t color, VXUI_Point p0, VXUI_Point p1, float width) {
    grid_write_line_stroke(decl, slot, ctx, &of(u)->stroke_cursor, color, mode, p0.x, p0.y, p1.x, p1.y, width);
}

float text(void* u, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
           const VXUI_Text_Run* run) {
    // The clip is filled by position, both x bounds before both y bounds, so the order must follow
    // the members of Geometry_Text_Clip.
    const Geometry_Text_Clip clip{run->clip.x0, run->clip.x1, run->clip.y0, run->clip.y1, run->clip.enabled};
    return geometry_emit_text(decl, slot, ctx, run->text, font_asset_for_type(run->font), run->font_size, run->x,
                              run->baseline, run->letter_spacing, run->color, mode, &of(u)->text_usage, clip);
}

bool embed_widget(void* u, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                  const VXUI_Embedded_Widget* widget) {
    return draw_embed_widget(of(u), decl, slot, ctx, mode, widget);
}

// Counting takes no userdata and leaves the cursors alone, so it does not disturb a widget that is
// being written.
void count_filled_rect(void*, Widget_Geometry_Context* ctx, VXUI_Rect r, float radius, uint32_t counts[4]) {
    shape_count_filled_rect(ctx, r.x, r.y, r.w, r.h, radius, counts);
}

}  // namespace

void draw_polyline(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                   Geometry_Write_Cursor* cursor, uint32_t mode, uint32_t color, const VXUI_Point* points, int count,
                   float width) {
    // Fewer than two points make no segment, and a colour whose top byte is zero is not drawn.
    // Written as !(width > 0), the test also turns away a NaN width, which width <= 0 would let
    // through.
    if (count < 2 || (color >> 24) == 0 || !(width > 0)) return;
    const Slug_Stroke_Data stroke = shape_stroke_data(color, width);
    Slug_QuadraticBezier2D curves[MAX_STROKE_CURVES];
    // Neighbouring batches share a point, so the line has no gap between them. With 20 points
    // there are 19 segments: the first batch takes 16 (points 0 to 16), the second starts at point
    // 16 and takes 20 - 1 - 16 = 3.
    for (int first = 0; first + 1 < count; first += MAX_STROKE_CURVES) {
        const int n = std::min(MAX_STROKE_CURVES, count - 1 - first);
        for (int i = 0; i < n; ++i) {
            const VXUI_Point a = points[first + i], b = points[first + i + 1];
            // A control point halfway between the ends keeps the quadratic exactly straight: from
            // (0,0) to (10,4) it is (5,2).
            curves[i] = {{{a.x, a.y}, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, {b.x, b.y}}};
        }
        if ((mode & 2) && ctx && ctx->state && trace_geometry_active())
            trace_geometry_emit_polyline_stroke(ctx, color, stroke, std::span(curves, size_t(n)));
        grid_write_polyline_stroke(decl, slot, ctx, cursor, &stroke, 0, std::span(curves, size_t(n)), mode);
    }
}

// The table keeps the emitter's own address, so the emitter must stay where it is afterwards: a
// copy's callbacks would still move the cursors of the first one.
void draw_emitter_init(Draw_Emitter* e) {
    e->table = VXUI_Shape_Emitter{};
    e->table.userdata = e;
    e->table.filled_rect = filled_rect;
    e->table.rect_stroke = rect_stroke;
    e->table.gradient_rect = gradient_rect;
    e->table.circle = circle;
    e->table.circle_stroke = circle_stroke;
    e->table.polyline = polyline;
    e->table.line = line;
    e->table.text = text;
    e->table.count_filled_rect = count_filled_rect;
    e->table.embed_widget = embed_widget;
    draw_emitter_begin_widget(e);
}

// Resets what belongs to one widget. The UI state, the embedding depth and the scratch buffers
// stay as they are.
void draw_emitter_begin_widget(Draw_Emitter* e) {
    e->fill_cursor = {};
    e->stroke_cursor = {};
    e->text_usage = {};
}
