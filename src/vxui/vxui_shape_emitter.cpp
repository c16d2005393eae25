/*
 * Forwards shape requests from widget code to whichever emitter table is current. A shape wrapper
 * first drops what could not be seen, packs the colour where it is not packed yet, and then calls
 * the matching table entry with the table's own userdata. Decl, slot, ctx and mode pass through
 * untouched, so the counting and the writing pass go through the same filter. The shared state is
 * one pointer, g_current, which is never null because a static empty table stands in when no
 * emitter is set. Table entries are optional, so each is tested before its call.
 */
#include "vxui_shape_emitter.h"

namespace {

// Its entries are all null, so with this table current each wrapper reaches its entry test and
// does nothing, and no caller needs a null check on the table itself.
const VXUI_Shape_Emitter g_empty_emitter{};
const VXUI_Shape_Emitter* g_current = &g_empty_emitter;

bool visible(VXUI_Color c) { return c.alpha != 0; }
// Written as a positive test so that a NaN size fails as well, since NaN > 0 is false.
bool has_area(float w, float h) { return w > 0 && h > 0; }

// Shared body of both gradient writers. It skips only when both ends are transparent: a fade from
// alpha 255 to alpha 0 still has visible pixels and must go through.
void gradient(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
              VXUI_Gradient_Orientation orientation, VXUI_Color first, VXUI_Color second, VXUI_Rect r,
              float radius) {
    if (!has_area(r.w, r.h) || (!visible(first) && !visible(second))) return;
    const VXUI_Shape_Emitter* e = g_current;
    if (e->gradient_rect) {
        e->gradient_rect(e->userdata, decl, slot, ctx, mode, orientation, vxui_color_pack(first),
                         vxui_color_pack(second), r, radius);
    }
}

}  // namespace

const VXUI_Shape_Emitter* vxui_shape_emitter_current() { return g_current; }

// Keeps the pointer, not a copy, so the table must outlive its time as the current one. The empty
// table is reported as null, which lets a caller put back whatever was there: the first set(A)
// returns null, and a later set(null) returns A and brings the empty table back.
const VXUI_Shape_Emitter* vxui_shape_emitter_set(const VXUI_Shape_Emitter* emitter) {
    const VXUI_Shape_Emitter* previous = g_current;
    g_current = emitter ? emitter : &g_empty_emitter;
    return previous == &g_empty_emitter ? nullptr : previous;
}

void vxui_shape_filled_rect(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                            VXUI_Color color, float x, float y, float w, float h, float radius) {
    if (!visible(color) || !has_area(w, h)) return;
    const VXUI_Shape_Emitter* e = g_current;
    if (e->filled_rect) e->filled_rect(e->userdata, decl, slot, ctx, mode, vxui_color_pack(color), {x, y, w, h}, radius);
}

void vxui_shape_rect_stroke(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                            VXUI_Color color, float x, float y, float w, float h, float line_width, float radius) {
    // The negated test rejects NaN widths too, which line_width <= 0 would let through.
    if (!visible(color) || !has_area(w, h) || !(line_width > 0)) return;
    const VXUI_Shape_Emitter* e = g_current;
    if (e->rect_stroke) {
        e->rect_stroke(e->userdata, decl, slot, ctx, mode, vxui_color_pack(color), {x, y, w, h}, line_width, radius);
    }
}

void vxui_shape_circle(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                       VXUI_Color color, float cx, float cy, float radius) {
    if (!visible(color) || !(radius > 0)) return;
    const VXUI_Shape_Emitter* e = g_current;
    if (e->circle) e->circle(e->userdata, decl, slot, ctx, mode, vxui_color_pack(color), cx, cy, radius);
}

void vxui_shape_circle_stroke(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                              VXUI_Color color, float cx, float cy, float radius, float line_width) {
    if (!visible(color) || !(radius > 0) || !(line_width > 0)) return;
    const VXUI_Shape_Emitter* e = g_current;
    if (e->circle_stroke) {
        e->circle_stroke(e->userdata, decl, slot, ctx, mode, vxui_color_pack(color), cx, cy, radius, line_width);
    }
}

void vxui_shape_polyline(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                         VXUI_Color color, const VXUI_Point* points, int count, float line_width) {
    // A polyline needs two points for one segment. With a count of 0 or 1 this returns before
    // points is used, so points may be null then.
    if (!visible(color) || count < 2 || !(line_width > 0)) return;
    const VXUI_Shape_Emitter* e = g_current;
    if (e->polyline) e->polyline(e->userdata, decl, slot, ctx, mode, vxui_color_pack(color), points, count, line_width);
}

void vxui_shape_line(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                     VXUI_Color color, VXUI_Point p0, VXUI_Point p1, float line_width) {
    if (!visible(color) || !(line_width > 0)) return;
    const VXUI_Shape_Emitter* e = g_current;
    // A dedicated line entry wins; the return keeps the line from being emitted a second time
    // through the polyline below.
    if (e->line) {
        e->line(e->userdata, decl, slot, ctx, mode, vxui_color_pack(color), p0, p1, line_width);
        return;
    }
    // This array lives on the stack, so a polyline entry must read its points during the call and
    // not keep the pointer.
    const VXUI_Point points[2] = {p0, p1};
    if (e->polyline) e->polyline(e->userdata, decl, slot, ctx, mode, vxui_color_pack(color), points, 2, line_width);
}

float vxui_shape_text(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                      const VXUI_Text_Run& run) {
    // The run's colour is already packed, so alpha is read from the top byte: 0x00FFFFFF >> 24 is
    // 0 and nothing is drawn, while 0x80FFFFFF gives 0x80 and passes.
    if (run.text.empty() || (run.color >> 24) == 0) return 0;
    const VXUI_Shape_Emitter* e = g_current;
    return e->text ? e->text(e->userdata, decl, slot, ctx, mode, &run) : 0;
}

void vxui_shape_image(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                      VXUI_Texture_Handle texture, VXUI_Rect rect, VXUI_Color tint, float opacity) {
    // A texture handle of generation 0 is treated as no texture. Tint and opacity are not tested
    // here, so a transparent image still reaches the emitter.
    if (!has_area(rect.w, rect.h) || texture.gen == 0) return;
    const VXUI_Shape_Emitter* e = g_current;
    if (e->image) e->image(e->userdata, decl, slot, ctx, mode, texture, rect, vxui_color_pack(tint), opacity);
}

// Mode is the last parameter here but the fourth argument of gradient(), so take care when
// changing either signature.
void slot_write_gradient_rect_vertical(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                                       VXUI_Color first, VXUI_Color second, float x, float y, float w, float h,
                                       float radius, uint32_t mode) {
    gradient(decl, slot, ctx, mode, VXUI_Gradient_Orientation::Vertical, first, second, {x, y, w, h}, radius);
}

void slot_write_gradient_rect_horizontal(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                                         VXUI_Color first, VXUI_Color second, float x, float y, float w, float h,
                                         float radius, uint32_t mode) {
    gradient(decl, slot, ctx, mode, VXUI_Gradient_Orientation::Horizontal, first, second, {x, y, w, h}, radius);
}

bool vxui_shape_embed_widget(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                             const VXUI_Embedded_Widget& widget) {
    const VXUI_Shape_Emitter* e = vxui_shape_emitter_current();
    // No size test is made here: the widget goes to the emitter as given, and the emitter's answer
    // is the result.
    return e->embed_widget && e->embed_widget(e->userdata, decl, slot, ctx, mode, &widget);
}

VXUI_Fill_Counts slot_count_filled_rect(Widget_Geometry_Context* ctx, float x, float y, float w, float h,
                                        float radius) {
    VXUI_Fill_Counts out;
    const VXUI_Shape_Emitter* e = g_current;
    if (!has_area(w, h) || !e->count_filled_rect) return out;
    // Zeroed first, so an entry the emitter leaves alone counts as 0. The order is fixed by the
    // assignment below: vertices, indices, curve texels, band texels.
    uint32_t counts[4] = {};
    e->count_filled_rect(e->userdata, ctx, {x, y, w, h}, radius, counts);
    out = {counts[0], counts[1], counts[2], counts[3]};
    return out;
}
