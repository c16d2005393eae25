// Custom cells: a model's render procedure fills lists of rectangles, lines
// and text runs in grid-local coordinates, and the grid emits them cut to
// the cell. Nothing a model hands back can draw outside its cell. A model
// may instead name a widget of the tree, whose own geometry the renderer's
// emitter copies into the cell.
#include "grid_cell_writers.h"

#include <algorithm>
#include <cmath>

bool grid_clip_segment(float left, float top, float right, float bottom, float* x0, float* y0, float* x1, float* y1) {
    if (!std::isfinite(*x0) || !std::isfinite(*y0) || !std::isfinite(*x1) || !std::isfinite(*y1)) return false;
    const float dx = *x1 - *x0, dy = *y1 - *y0;
    float t0 = 0, t1 = 1;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {*x0 - left, right - *x0, *y0 - top, bottom - *y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const float r = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
        if (t0 > t1) return false;
    }
    const float ax = *x0, ay = *y0;
    *x0 = ax + t0 * dx;
    *y0 = ay + t0 * dy;
    *x1 = ax + t1 * dx;
    *y1 = ay + t1 * dy;
    return true;
}

bool grid_emit_widget_reference_content(VXUI_Grid*, const Widget_Descriptor* descriptor, int64_t, int64_t,
                                        Geometry_Slot* slot, Widget_Geometry_Context* ctx, float x, float y, float w,
                                        float h, Geometry_Decl* decl, uint32_t mode) {
    if (!descriptor || descriptor->kind != Embedded_Widget_Kind::Widget_Reference || descriptor->widget_index < 0)
        return false;
    // The emitter declines what it cannot draw (no UI state, a kind or index
    // naming no widget, a kind without geometry): the cell then falls back.
    VXUI_Embedded_Widget widget;
    widget.kind = descriptor->widget_kind;
    widget.index = descriptor->widget_index;
    widget.x = x;
    widget.y = y;
    widget.w = w;
    widget.h = h;
    return vxui_shape_embed_widget(decl, slot, ctx, mode, widget);
}

void grid_emit_custom_content(VXUI_Grid* grid, const Custom_Content* custom, int64_t row, int64_t col,
                              Geometry_Slot* slot, Widget_Geometry_Context* ctx, float x, float y, float w, float h,
                              Geometry_Decl* decl, uint32_t mode, const Grid_Clip_Region* clip) {
    if (!custom || !(w > 0) || !(h > 0)) return;
    if (custom->widget_factory) {
        const Widget_Descriptor d = custom->widget_factory(row, col, custom->userdata, VXUI_Rect{x, y, w, h});
        if (grid_emit_widget_reference_content(grid, &d, row, col, slot, ctx, x, y, w, h, decl, mode)) return;
    }
    if (!custom->render) return;

    std::vector<Batch_Text_Item> texts;
    std::vector<Batch_Fill_Stroke_Rect> rects;
    std::vector<Batch_Stroke_Line> lines;
    Custom_Render_Context rc;
    rc.text_items = &texts;
    rc.fill_rects = &rects;
    rc.stroke_lines = &lines;
    rc.clip_rect = VXUI_Rect{x, y, w, h};
    rc.is_selected = grid && row == grid->hot.selected_row;
    rc.is_hovered = grid && row == grid->hot.hover_row;
    rc.row_index = row;
    rc.col_index = col;
    custom->render(&rc, row, col, custom->userdata);

    float left = x, top = y, right = x + w, bottom = y + h;
    if (clip) {
        left = std::max(left, clip->left);
        if (clip->right > 0) right = std::min(right, clip->right);
        top = std::max(top, clip->top);
        if (clip->bottom > 0 && clip->bottom < bottom) bottom = clip->bottom;
    }
    if (!(left < right) || !(top < bottom)) return;

    for (const Batch_Fill_Stroke_Rect& r : rects) {
        const float x0 = std::max(r.pos.x, left), y0 = std::max(r.pos.y, top);
        const float x1 = std::min(r.pos.x + r.w, right), y1 = std::min(r.pos.y + r.h, bottom);
        const float cw = x1 - x0, ch = y1 - y0;
        if (!(cw > 0) || !(ch > 0) || !std::isfinite(cw) || !std::isfinite(ch)) continue;
        const float radius = std::clamp(r.radius, 0.0f, std::min(cw, ch) * 0.5f);
        vxui_shape_filled_rect(decl, slot, ctx, mode, r.fill_color, x0, y0, cw, ch, radius);
        if (r.stroke_width > 0 && r.stroke_color.alpha != 0)
            vxui_shape_rect_stroke(decl, slot, ctx, mode, r.stroke_color, x0, y0, cw, ch, r.stroke_width, radius);
    }
    for (const Batch_Stroke_Line& l : lines) {
        // Cut to the cell; a line wholly outside it is not drawn at all.
        float x0 = l.start.x, y0 = l.start.y, x1 = l.end.x, y1 = l.end.y;
        if (!grid_clip_segment(left, top, right, bottom, &x0, &y0, &x1, &y1)) continue;
        if (x0 == x1 && y0 == y1) continue;
        vxui_shape_line(decl, slot, ctx, mode, l.color, {x0, y0}, {x1, y1}, l.stroke_width);
    }
    for (const Batch_Text_Item& t : texts) {
        if (!std::isfinite(t.pos.x) || !std::isfinite(t.pos.y)) continue;
        float cl = left, cr = right;
        if (t.clip_left != 0) cl = std::max(cl, t.clip_left);
        if (t.clip_right != 0) cr = std::min(cr, t.clip_right);
        // A text whose own clip misses the cell draws nothing.
        if (!(cl < cr)) continue;
        VXUI_Text_Run run;
        run.text = t.text;
        run.font = t.font;
        run.font_size = t.font_size;
        run.x = t.pos.x;
        run.baseline = t.pos.y;
        run.color = vxui_color_pack(t.color);
        run.clip = VXUI_Text_Clip{cl, cr, top, bottom, true};
        vxui_shape_text(decl, slot, ctx, mode, run);
    }
}
