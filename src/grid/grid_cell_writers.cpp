// Cell writers: see the header.
#include "grid_cell_writers.h"

#include "grid_text_fit.h"
#include "vxui_grid.h"
#include "vxui_text_measure.h"
#include "vxui_theme.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Draws a cell's content as rectangles, lines and text runs. grid_cell_write_geometry packs its
// arguments into a Cell_Write_Context, and dispatch picks the writer from the variant's
// alternative; a composite goes back through dispatch for its elements with a changed copy of the
// context. The declare and write passes run the same code and only hand the mode on, so a writer
// must not decide anything by the mode. A colour with zero alpha counts as not set, and the
// writers mostly replace it with one from the current theme's palette.
bool shown(VXUI_Color c) { return c.alpha != 0; }

const VXUI_Color_Palette& palette() { return theme_get_current()->palette; }

// A rectangle with a NaN or infinite coordinate is dropped here. The test looks only at the
// numbers, so equal input gives the same set of shapes in both passes.
void fill(const Cell_Write_Context& cw, VXUI_Color c, float x, float y, float w, float h, float radius) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
    vxui_shape_filled_rect(cw.decl, cw.slot, cw.ctx, cw.mode, c, x, y, w, h, radius);
}

void line(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode, VXUI_Color c,
          float x0, float y0, float x1, float y1, float width) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    vxui_shape_line(decl, slot, ctx, mode, c, {x0, y0}, {x1, y1}, width);
}

// Null means no clip. The pointer aims into cw itself, so it must not outlive the context.
const Grid_Clip_Region* clip_of(const Cell_Write_Context& cw) { return cw.has_clip ? &cw.clip : nullptr; }

void write_text(const Cell_Write_Context& cw, Grid_Cell_Justification j, float x, float y, float w, float h,
                std::string_view text, VXUI_Color color) {
    grid_cell_write_text(cw.grid, cw.decl, cw.slot, cw.ctx, j, x, y, w, h, text, color, cw.mode, clip_of(cw));
}

// The clamp comes before the cast because converting a float that does not fit a uint8_t is
// undefined. The fraction is cut off: 127.9 gives 127.
uint8_t channel(float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); }

VXUI_Color progress_color(const Progress_Content& p) {
    const VXUI_Color_Palette& pal = palette();
    switch (p.color_mode) {
        case Progress_Color_Mode::Fixed: return shown(p.bar_color) ? p.bar_color : pal.fg;
        // Both tests are strict, so a value of exactly 0.3f is already warning and 0.7f already
        // success.
        case Progress_Color_Mode::Threshold:
            return p.value < 0.3f ? pal.danger : p.value < 0.7f ? pal.warning : pal.success;
        // Two linear blends that meet at warning. A value of 0.25 gives k = 0.5, halfway from
        // danger to warning; 0.75 gives k = 0.5 again, halfway from warning to success. At 0.5 the
        // second blend starts with k = 0, so the colour does not jump.
        case Progress_Color_Mode::Gradient: {
            const float t = std::clamp(p.value, 0.0f, 1.0f);
            const VXUI_Color a = t < 0.5f ? pal.danger : pal.warning;
            const VXUI_Color b = t < 0.5f ? pal.warning : pal.success;
            const float k = t < 0.5f ? t * 2 : (t - 0.5f) * 2;
            auto mix = [k](uint8_t from, uint8_t to) { return channel(float(from) + (float(to) - float(from)) * k); };
            return {mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), 255};
        }
    }
    // Reached only by a mode outside the cases above; the bar colour is then used without a
    // fallback.
    return p.bar_color;
}

void write_progress(Cell_Write_Context* cw, const Progress_Content& p, float x, float y, float w, float h) {
    // A NaN or infinite value leaves the whole cell blank, track and label included.
    if (!std::isfinite(p.value)) return;
    std::string_view text;
    // The label shows the value before clamping: 1.2 reads 120% while the bar stops at full width.
    if (p.show_text) text = cell_text_buf_printf(cw->text_buf, "%.0f%%", double(p.value * 100.0f));
    // The bar takes the middle half of the height: in a cell 20 high it starts 5 down and is 10
    // high.
    const float top = y + 0.25f * h, bar_h = 0.5f * h;
    fill(*cw, palette().bg_muted, x, top, w, bar_h, 2.0f);
    // The fill stays inside the cell: a value past 1 would paint over the
    // neighbouring cells.
    const float width = std::clamp(p.value, 0.0f, 1.0f) * w;
    if (width > 0) fill(*cw, progress_color(p), x, top, width, bar_h, 2.0f);
    if (p.show_text) write_text(*cw, Grid_Cell_Justification::Center, x, y, w, h, text, VXUI_Color{});
}

void write_sparkline(Cell_Write_Context* cw, const Sparkline_Content& s, float x, float y, float w, float h) {
    const size_t n = s.values.size();
    // No values, or a chart type numbered below 0 or above Win_Loss, draws nothing.
    if (n == 0 || int(s.chart_type) > int(Sparkline_Type::Win_Loss) || int(s.chart_type) < 0) return;
    float lo = s.min, hi = s.max;
    // The given range counts only when min is below max. The negated test also sends NaN bounds
    // here, where the range is taken from the finite values; if there are none, lo stays above hi
    // and both become 0.
    if (!(lo < hi)) {
        lo = INFINITY;
        hi = -INFINITY;
        for (float v : s.values) {
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (!(lo <= hi)) lo = hi = 0;
    }
    float span = hi - lo;
    // A flat series has no span, and 1 keeps the divisions below defined. Values 5, 5 give lo = 5
    // and a height of 0, so a line lies on the bottom edge.
    if (!(span > 0) || !std::isfinite(span)) span = 1.0f;
    const VXUI_Color color = shown(s.color) ? s.color : palette().accent;
    // The padding is 2% of the width and 10% of the height, but at least one pixel. A cell of 100
    // by 20 leaves 96 by 16 for the chart, so eight values get slots 12 wide.
    const float pad_x = std::max(0.02f * w, 1.0f), pad_y = std::max(0.1f * h, 1.0f);
    const float ix = x + pad_x, iy = y + pad_y;
    const float iw = std::max(w - 2 * pad_x, 1.0f), ih = std::max(h - 2 * pad_y, 1.0f);
    const float bottom = iy + ih;
    const float slot_w = iw / float(n);
    auto height = [&](float v) { return (v - lo) / span * ih; };
    switch (s.chart_type) {
        case Sparkline_Type::Line: grid_emit_sparkline_line(cw, s.values, color, lo, span, ix, iy, iw, ih); break;
        case Sparkline_Type::Bar:
            for (size_t i = 0; i < n; ++i) {
                const float v = height(s.values[i]);
                // Values at or below lo give no bar, and neither does NaN, since it fails the
                // comparison.
                if (v > 0) fill(*cw, color, ix + float(i) * slot_w, bottom - v, slot_w - 1, v, 0);
            }
            break;
        case Sparkline_Type::Area: {
            // Alpha is capped at 120 so that the line drawn afterwards in the full colour stays
            // visible over the fill; a fainter colour keeps its own alpha.
            const VXUI_Color soft{color.red, color.green, color.blue, std::min<uint8_t>(color.alpha, 120)};
            for (size_t i = 0; i < n; ++i) {
                const float v = height(s.values[i]);
                if (v > 0) fill(*cw, soft, ix + float(i) * slot_w, bottom - v, slot_w, v, 0);
            }
            // A single value gets its column but no line.
            if (n > 1) grid_emit_sparkline_line(cw, s.values, color, lo, span, ix, iy, iw, ih);
            break;
        }
        case Sparkline_Type::Win_Loss: {
            // Wins and losses are split at the middle of the range, not at zero. With a range of
            // -10 to 30 the middle is 10, so a value of 0 is a loss and hangs below the centre
            // line in the subtle colour.
            const float mid = (hi + lo) * 0.5f, half = span * 0.5f, mid_y = iy + 0.5f * ih;
            for (size_t i = 0; i < n; ++i) {
                const float v = s.values[i];
                if (!std::isfinite(v)) continue;
                const float bh = std::min(std::fabs(v - mid) / half, 1.0f) * ih;
                const float bx = ix + float(i) * slot_w;
                if (v >= mid) {
                    fill(*cw, color, bx, mid_y - bh, slot_w - 1, bh, 0);
                } else {
                    fill(*cw, palette().fg_subtle, bx, mid_y, slot_w - 1, bh, 0);
                }
            }
            break;
        }
    }
}

void write_boolean(const Cell_Write_Context& cw, const Boolean_Content& b, float x, float y, float w, float h) {
    const float s = std::min(w, h) * 0.7f;
    const float bx = x + (w - s) * 0.5f, by = y + (h - s) * 0.5f;
    const VXUI_Color_Palette& pal = palette();
    // The frame is a filled square with a smaller one painted over it, so the order of the fills
    // matters. A cell of 30 by 20 gives a box 14 wide, an inner square of 12 and, when set, a mark
    // of 8.
    fill(cw, pal.border, bx, by, s, s, 2.0f);
    fill(cw, pal.bg, bx + 1, by + 1, s - 2, s - 2, 1.0f);
    if (b.value) fill(cw, pal.accent, bx + 3, by + 3, s - 6, s - 6, 1.0f);
}

void write_dropdown(const Cell_Write_Context& cw, const Dropdown_Content& d, const Cell_Content* content, float x,
                    float y, float w, float h) {
    // The label is derived from the whole variant, which is why content is passed along with d.
    const std::string_view text = cell_content_plain_text(content);
    // The marker keeps 4 pixels free on each side, and the text box ends before it. In a cell of
    // 100 by 20 the marker is 6 wide at x + 90 and the text gets 86.
    const float a = std::min(w, h) * 0.3f;
    fill(cw, palette().fg_subtle, x + w - a - 4, y + (h - a) * 0.5f, a, a, 1.0f);
    write_text(cw, Grid_Cell_Justification::Left, x, y, w - (a + 8), h, text,
               d.enabled ? VXUI_Color{} : palette().fg_subtle);
}

void write_tree(const Cell_Write_Context& cw, const Tree_Content& t, float x, float y, float w, float h) {
    // The font and the style metrics both come from the grid, so nothing can be laid out without
    // one.
    if (!cw.grid) return;
    Grid_Style_Interface* style = grid_get_style_interface(cw.grid);
    float indent = 16.0f;
    if (style && style->get_metrics) {
        // A style metric of zero or less keeps the default indent.
        const float v = style->get_metrics(style->userdata).tree_indent_px;
        if (v > 0) indent = v;
    }
    // A negative depth counts as the root level. With an indent of 16, depth 3 starts 48 pixels
    // in.
    float tx = x + float(std::max(t.depth, 0)) * indent;
    const float size = vxui_font_size_for(cw.grid->font);
    if (t.is_expandable) {
        Grid_Expander_Layout layout;
        layout.visible = true;
        // Half the font size, rounded to a multiple of 4 and never below 4. A font size of 14
        // gives 8 with a thin stroke; 24 gives 12 and the thicker stroke.
        layout.size = std::max(4.0f, std::trunc(size * 0.5f * 0.25f + 0.5f) * 4);
        layout.stroke_width = layout.size < 12 ? 1.0f : 2.0f;
        layout.total_width = layout.size + 8;
        grid_cell_write_mark(cw.decl, cw.slot, cw.ctx, &layout, t.is_expanded, tx, y, h, palette().fg_subtle, cw.mode);
        // Only expandable rows move on past the mark; other rows start their icon or text right at
        // the indent.
        tx += layout.size + 8;
    }
    if (!t.icon.empty()) {
        const VXUI_Color c = shown(t.text_color) ? t.text_color : palette().fg;
        VXUI_Text_Run run;
        run.text = t.icon;
        run.font = cw.grid->font;
        run.font_size = size;
        run.x = tx;
        // The icon does not go through grid_cell_write_text, so this formula must stay equal to
        // the one there or icon and label would sit on different baselines.
        run.baseline = y + (h - size) * 0.5f + size * 0.75f;
        run.color = vxui_color_pack(c);
        vxui_shape_text(cw.decl, cw.slot, cw.ctx, cw.mode, run);
        // Both modes advance alike so that declare and write place the text
        // the same way.
        tx += vxui_text_width(t.icon, cw.grid->font) + 4;
    }
    // The label gets what is left of the cell. If indent, mark and icon have used it up, the width
    // is not positive and grid_cell_write_text draws nothing.
    write_text(cw, Grid_Cell_Justification::Left, tx, y, x + w - tx, h, t.text, t.text_color);
}

}  // namespace

void grid_cell_write_text(VXUI_Grid* grid, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                          Grid_Cell_Justification justification, float x, float y, float w, float h,
                          std::string_view text, VXUI_Color color, uint32_t mode, const Grid_Clip_Region* clip) {
    // The negated comparisons reject a NaN size as well as an empty or negative box.
    if (!grid || text.empty() || !(w > 0) || !(h > 0) || !std::isfinite(x) || !std::isfinite(y)) return;
    const VXUI_Font_Type font = grid->font;
    const float size = vxui_font_size_for(font);
    const VXUI_Color c = shown(color) ? color : palette().fg;
    // One buffer serves every run: the emitter has taken the text before
    // the next run is fitted.
    static std::string fitted;
    // Fitting comes before measuring, because the alignment below needs the width of the text that
    // is really drawn.
    text = grid_fit_text(text, font, w, &fitted);
    float tx = x;
    if (justification == Grid_Cell_Justification::Right || justification == Grid_Cell_Justification::Center) {
        // In a box 100 wide, a text of 40 starts at x + 60 when right-justified and x + 30 when
        // centred. A text still wider than the box is held at x, so its beginning stays visible.
        const float width = vxui_text_width(text, font);
        tx = justification == Grid_Cell_Justification::Right ? x + w - width : x + (w - width) * 0.5f;
        tx = std::max(tx, x);
    }
    // Centres a line of the font's size and puts the baseline three quarters down it: a box 20
    // high with size 12 gives y + 4 + 9 = y + 13.
    const float baseline = y + (h - size) * 0.5f + size * 0.75f;
    // The clip is judged against the line's ink, which reaches past a box
    // lower than the font (a cell whose padding leaves a few pixels): a
    // row scrolled partly under the header is cut at the header's edge.
    float left = x, right = x + w;
    // For a box 6 high and size 12 the baseline is y + 6, so the line reaches from y - 6 to y +
    // 10.2 instead of y to y + 6.
    float top = std::min(y, baseline - size), bottom = std::max(y + h, baseline + 0.35f * size);
    bool vclipped = false;
    if (clip) {
        left = std::max(x, clip->left);
        if (clip->right > 0) right = std::min(x + w, clip->right);
        if (clip->top > top) {
            top = clip->top;
            vclipped = true;
        }
        if (clip->bottom > 0 && clip->bottom < bottom) {
            bottom = clip->bottom;
            vclipped = true;
        }
    }
    // A run that the clip hides completely is not emitted.
    if (top >= bottom || left >= right) return;
    VXUI_Text_Run run;
    run.text = text;
    run.font = font;
    run.font_size = size;
    run.x = tx;
    run.baseline = baseline;
    run.color = vxui_color_pack(c);
    run.clip.enabled = true;
    run.clip.x0 = left;
    run.clip.x1 = right;
    // The vertical limits are set only when the clip really cuts the line; the horizontal ones are
    // always set.
    if (vclipped) {
        run.clip.y0 = top;
        run.clip.y1 = bottom;
    }
    vxui_shape_text(decl, slot, ctx, mode, run);
}

void grid_format_number_content(Cell_Write_Context* cw, const Number_Content* n, float x, float y, float w, float h) {
    const std::string_view text = cell_text_buf_copy(cw->text_buf, number_format_text(n->value, n->format));
    VXUI_Color color = n->color;
    // While a flash is active its colour replaces the number's own colour.
    if (n->flash_state.active) {
        const VXUI_Color_Palette& pal = palette();
        switch (n->flash_state.direction) {
            case Flash_Direction::Up: color = pal.success; break;
            case Flash_Direction::Down: color = pal.danger; break;
            case Flash_Direction::Change: color = pal.warning; break;
            default: color = VXUI_Color{}; break;
        }
        // start_time_ms is used as the time already elapsed: 250 of 1000 ms gives 0.75, which
        // turns an alpha of 255 into 191. Once alpha reaches 0, or when there is no duration,
        // grid_cell_write_text takes the colour as not set and draws in the palette's fg.
        float intensity = 0;
        if (n->flash_state.duration_ms > 0)
            intensity = 1 - std::clamp(n->flash_state.start_time_ms / n->flash_state.duration_ms, 0.0f, 1.0f);
        // NaN passes through the clamp, and casting it to uint8_t would be undefined.
        if (!std::isfinite(intensity)) intensity = 0;
        color.alpha = uint8_t(float(color.alpha) * intensity);
    }
    write_text(*cw, Grid_Cell_Justification::Right, x, y, w, h, text, color);
}

void grid_cell_write_mark(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                          const Grid_Expander_Layout* layout, bool expanded, float x, float y, float h,
                          VXUI_Color color, uint32_t mode) {
    if (!layout || !layout->visible) return;
    const VXUI_Color c = shown(color) ? color : palette().fg_subtle;
    const float s = layout->size, top = y + (h - s) * 0.5f, lw = layout->stroke_width;
    // Two strokes share the tip. With size 8 the expanded mark runs from (x, top) to (x + 4, top +
    // 8) and back up to (x + 8, top).
    if (expanded) {
        line(decl, slot, ctx, mode, c, x, top, x + s / 2, top + s, lw);
        line(decl, slot, ctx, mode, c, x + s / 2, top + s, x + s, top, lw);
    } else {
        line(decl, slot, ctx, mode, c, x, top, x + s, top + s / 2, lw);
        line(decl, slot, ctx, mode, c, x + s, top + s / 2, x, top + s, lw);
    }
}

void grid_emit_sparkline_line(Cell_Write_Context* cw, std::span<const float> values, VXUI_Color color, float min,
                              float range, float x, float y, float w, float h) {
    const float bottom = y + h;
    // Maps min to the bottom edge and min + range to y, since y grows downwards.
    auto at = [&](float v) { return bottom - (v - min) / range * h; };
    // Handled apart because the step below divides by the number of gaps, which is zero for one
    // value.
    if (values.size() == 1) {
        line(cw->decl, cw->slot, cw->ctx, cw->mode, color, x, at(values[0]), x + w, at(values[0]), 1.5f);
        return;
    }
    if (values.size() < 2) return;
    // The first and last values sit on the left and right edges: five values over a width of 96
    // are 24 apart. A value that is not finite makes line drop both segments touching it, which
    // leaves a gap.
    const float step = w / float(values.size() - 1);
    for (size_t i = 1; i < values.size(); ++i) {
        line(cw->decl, cw->slot, cw->ctx, cw->mode, color, x + float(i - 1) * step, at(values[i - 1]),
             x + float(i) * step, at(values[i]), 1.5f);
    }
}

namespace {

// Alternatives without a branch, such as Empty_Content, draw nothing.
void dispatch(Cell_Write_Context* cw, const Cell_Content* content, float x, float y, float w, float h) {
    if (!content) return;
    if (auto* t = std::get_if<Text_Content>(content)) {
        write_text(*cw, t->justification, x, y, w, h, t->text, t->color);
    } else if (auto* n = std::get_if<Number_Content>(content)) {
        grid_format_number_content(cw, n, x, y, w, h);
    } else if (auto* p = std::get_if<Progress_Content>(content)) {
        write_progress(cw, *p, x, y, w, h);
    } else if (auto* s = std::get_if<Sparkline_Content>(content)) {
        write_sparkline(cw, *s, x, y, w, h);
    } else if (auto* b = std::get_if<Boolean_Content>(content)) {
        write_boolean(*cw, *b, x, y, w, h);
    } else if (auto* d = std::get_if<Dropdown_Content>(content)) {
        write_dropdown(*cw, *d, content, x, y, w, h);
    } else if (auto* tree = std::get_if<Tree_Content>(content)) {
        write_tree(*cw, *tree, x, y, w, h);
    } else if (auto* c = std::get_if<Custom_Content>(content)) {
        grid_emit_custom_content(cw->grid, c, cw->row, cw->col, cw->slot, cw->ctx, x, y, w, h, cw->decl, cw->mode,
                                 clip_of(*cw));
    } else if (auto* comp = std::get_if<Composite_Content>(content)) {
        const size_t n_el = comp->elements.size();
        // The outermost composite has depth 0, so eight nested levels draw and the ninth is
        // skipped.
        if (n_el == 0 || cw->depth >= GRID_MAX_COMPOSITE_DEPTH) return;
        // Elements share the width equally with 2 pixels between them: three in a width of 100 get
        // 32 each, at offsets 0, 34 and 68. The width drops to 0 when the gaps alone fill the
        // cell.
        const float ew = std::max(w - 2.0f * float(n_el - 1), 0.0f) / float(n_el);
        // The copy keeps the clip and the outer cell's row and col, so a custom element is told
        // its grid cell and not its place in the composite. The text buffer is not handed down.
        Cell_Write_Context inner = *cw;
        inner.text_buf = nullptr;
        inner.depth = cw->depth + 1;
        for (size_t i = 0; i < n_el; ++i)
            dispatch(&inner, &comp->elements[i].content, x + float(i) * (ew + 2.0f), y, ew, h);
    }
}

}  // namespace

void grid_cell_write_geometry(VXUI_Grid* grid, const Cell_Content* content, int64_t row, int64_t col,
                              Geometry_Slot* slot, Widget_Geometry_Context* ctx, float x, float y, float w, float h,
                              Geometry_Decl* decl, uint32_t mode, const Grid_Clip_Region* clip,
                              Cell_Text_Buffer* text_buf) {
    Cell_Write_Context cw;
    cw.grid = grid;
    cw.slot = slot;
    cw.ctx = ctx;
    cw.decl = decl;
    cw.mode = mode;
    // The flag tells a missing clip from a region whose sides are all 0, which would still limit
    // the left and top.
    cw.has_clip = clip != nullptr;
    if (clip) cw.clip = *clip;
    cw.text_buf = text_buf;
    cw.row = row;
    cw.col = col;
    dispatch(&cw, content, x, y, w, h);
}
