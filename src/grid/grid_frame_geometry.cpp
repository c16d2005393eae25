// The grid's frame geometry: see the header.
#include "grid_frame_geometry.h"

#include "debug_draw.h"
#include "grid_text_fit.h"
#include "vxui_grid.h"
#include "vxui_grid_filter_record.h"
#include "vxui_grid_defaults.h"
#include "vxui_text_measure.h"
#include "vxui_theme.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a snapshot of a grid into background, bands, lines, header cells and popup outline, and
// hands the body cells to grid_write_visible_cells. The build function at the end fills a Frame
// with the grid, snapshot, output targets and sizes, and the helpers read it to emit shapes
// through the vxui_shape calls. Steps run from back to front, so a later shape lies over an
// earlier one. Header and row lines share the width list and the row-top arithmetic, which keeps
// them aligned. A colour with alpha 0 counts as absent throughout, which is how fallbacks are
// chosen.
bool shown(VXUI_Color c) { return c.alpha != 0; }

// Borrowed pointers for one build run. `decl` points at a local of grid_build_frame_geometry, so a
// Frame must not be kept after that function returns.
struct Frame {
    VXUI_Grid* grid;
    const Geometry_Snapshot* snap;
    Geometry_Slot* slot;
    Widget_Geometry_Context* ctx;
    Geometry_Decl* decl;
    uint32_t mode;
    Grid_Frame_Sizes sizes;
};

// Rectangles are cut to the widget's width: a column scrolled partly out
// on the left must not paint outside the grid.
void rect(const Frame& f, VXUI_Color c, float x, float y, float w, float h) {
    // For example, x = -20 with w = 50 becomes the span 0 to 30. The vertical extent is not cut
    // here, so row_band limits it before calling.
    const float x0 = std::max(x, 0.0f), x1 = std::min(x + w, f.sizes.W);
    // The negated comparisons also reject NaN, for which x1 > x0 and h > 0 are both false. An
    // infinite height would pass h > 0, hence the separate finite test.
    if (!(x1 > x0) || !(h > 0) || !std::isfinite(y) || !std::isfinite(h)) return;
    vxui_shape_filled_rect(f.decl, f.slot, f.ctx, f.mode, c, x0, y, x1 - x0, h, 0);
}

// Unlike rect, this does not cut to the widget: callers must pass end points that already lie
// inside.
void line(const Frame& f, VXUI_Color c, float x0, float y0, float x1, float y1) {
    vxui_shape_line(f.decl, f.slot, f.ctx, f.mode, c, {x0, y0}, {x1, y1}, 1.0f);
}

VXUI_Color background_color(const VXUI_Grid* g, const VXUI_Theme& t) {
    if (shown(g->parent.bg_color)) return g->parent.bg_color;
    return t.grid.base.bg_color;
}

// Derives a band from the background when the theme names none. One luminance is taken for the
// whole colour and captured by the lambda, so the three channels all darken or all lighten
// together. Grey 200 is above 128 and becomes 184; grey 40 moves 8% of the way to 255 and becomes
// 57. Alpha is kept, and a transparent background yields no band.
VXUI_Color header_band_color(VXUI_Color bg, const VXUI_Theme& t) {
    if (shown(t.grid.header_bg)) return t.grid.header_bg;
    if (!shown(bg)) return {};
    const float l = 0.299f * bg.red + 0.587f * bg.green + 0.114f * bg.blue;
    auto shade = [l](uint8_t c) {
        return l > 128 ? uint8_t(float(c) * 0.92f) : uint8_t(float(c) + (255.0f - float(c)) * 0.08f);
    };
    return {shade(bg.red), shade(bg.green), shade(bg.blue), bg.alpha};
}

void row_band(const Frame& f, int64_t row, VXUI_Color c) {
    const float top = grid_frame_row_top(f.grid, f.snap, row);
    const float height = grid_frame_row_height(f.grid, f.snap, row);
    // The part scrolled under the header is dropped. With a header of 30, a row top of 10 and a
    // height of 24, the band runs from 30 to 34; a row wholly behind the header gives a negative
    // height and is skipped.
    const float y0 = std::max(f.snap->header_height, top), y1 = std::min(top + height, f.sizes.H);
    if (y1 - y0 > 0) rect(f, c, 0, y0, f.sizes.visible_width, y1 - y0);
}

void grid_lines(const Frame& f, const std::vector<float>& widths, VXUI_Color color) {
    const Geometry_Snapshot& s = *f.snap;
    const int64_t rows = s.visible_row_end - s.visible_row_start;
    if (rows <= 0 && widths.empty()) return;
    // Row lines end with the columns when these are narrower than the grid, and span the full
    // width when no content width is known.
    const float L = f.sizes.raw_content_width <= 0 ? f.sizes.W : std::min(f.sizes.W, f.sizes.content_width);
    // A line's round ends, softened over one more unit, reach past its end
    // points: the ends stay that far inside the grid, so no line reaches past
    // its edge (or out from under a dropdown's outline).
    const float in = 1.5f;
    // Starting at 1 makes each line the bottom edge of a visible row: the top of row start + k is
    // the bottom of the row before it. The last pass therefore asks for the row just past the
    // visible range.
    for (int64_t k = 1; k <= rows; ++k) {
        const float y = grid_frame_row_top(f.grid, f.snap, s.visible_row_start + k);
        if (y >= s.header_height && y < f.sizes.H) line(f, color, in, y, L - in, y);
    }
    float x = -s.scroll_offset_x;
    for (float w : widths) {
        x += w;
        // Strict bounds leave out a column edge that falls on the grid's left edge or on the right
        // end of the content.
        if (x > 0 && x < L) line(f, color, x, in, x, f.sizes.H - in);
    }
    if (s.header_height > 0) line(f, color, in, s.header_height, L - in, s.header_height);
}

// The model's answer when it keeps filters of its own; otherwise the
// grid's column filters say it: a column with a condition is filtered.
Grid_Filter_State header_filter_state(const VXUI_Grid* g, int64_t column) {
    // The model is used without a null test; draw_header has already returned when there is none.
    const Grid_Interface* model = g->interface;
    if (model->state && model->state->get_filter_state) return model->state->get_filter_state(column, model->userdata);
    Grid_Filter_State out;
    const VXUI_Grid_Filter_State* fs = g->filter_state;
    if (fs && column >= 0 && column < int64_t(fs->column_filters.size()) &&
        !fs->column_filters[size_t(column)].conditions.empty())
        out.has_filter = out.is_active = true;
    return out;
}

struct Header_Metrics {
    float pad_h, pad_v, filter_gap;
};

void draw_header(const Frame& f, const std::vector<float>& widths) {
    VXUI_Grid* g = f.grid;
    const Geometry_Snapshot& s = *f.snap;
    const VXUI_Theme& t = *theme_get_current();
    Grid_Style_Interface* style = grid_get_style_interface(g);
    const Grid_Interface* model = g->interface;
    if (!model || !model->core || !model->core->column_count) return;
    debug_draw_set_context(f.ctx, "Grid", Debug_Draw_Group_Type::None, -1, -1);
    const int64_t n = grid_model_header_column_count(g);
    if (n <= 0) return;
    void* ud = model->userdata;
    const Grid_Core& core = *model->core;

    // Theme paddings are the defaults, and the style replaces a value just where it gives a
    // positive one.
    Header_Metrics m{t.metrics.grid_header_padding_h, t.metrics.grid_header_padding_v, 4.0f};
    if (style->get_metrics) {
        const Grid_Style_Metrics sm = style->get_metrics(style->userdata);
        if (sm.header_padding_h > 0) m.pad_h = sm.header_padding_h;
        if (sm.header_padding_v > 0) m.pad_v = sm.header_padding_v;
        if (sm.filter_icon_gap_px > 0) m.filter_gap = sm.filter_icon_gap_px;
    }
    const float fs = vxui_font_size_for(g->font);
    const float icon = 0.8f * fs;
    const float filter_reserve = g->show_filter_icons ? m.filter_gap + icon : 0;

    // Column groups: the deepest level splits the header into bands.
    const bool has_tree = model->column_tree && model->column_tree->get_info;
    int32_t max_depth = 0;
    if (has_tree) {
        // The depth is taken over all header columns, not just the visible ones, so the bands keep
        // their height while the grid scrolls sideways.
        for (int64_t i = 0; i < n; ++i) max_depth = std::max(max_depth, model->column_tree->get_info(i, ud).depth);
    }
    // A deepest level of 2 in a header 60 high gives three bands of 20.
    const float level_h = max_depth >= 1 ? s.header_height / float(max_depth + 1) : 0;
    // The size moves in steps of 4 and is at least 4: a font size of 16 gives 8, and 24 gives 12,
    // where the stroke below becomes 2 wide.
    const float expander = std::max(4.0f, 4 * std::trunc(fs * 0.125f + 0.5f));

    float x = -s.scroll_offset_x;
    for (size_t k = 0; k < widths.size(); ++k) {
        if (f.sizes.W - x <= 0) break;
        // The last column is shortened to the grid's edge, so marks placed from its right side
        // stay visible. With W = 300, x = 250 and a width of 100, w is 50.
        const float w = std::min(widths[k], f.sizes.W - x);
        const int64_t c = s.visible_col_start + int64_t(k);
        if (x + w <= 0 || c < 0 || c >= n) {
            // Each early exit from the loop body must still advance x, or the columns after it
            // would shift left.
            x += w;
            continue;
        }
        const std::string_view name = core.get_column_name ? core.get_column_name(c, ud) : std::string_view{};
        const Grid_Column_Type type = core.get_column_type ? core.get_column_type(c, ud) : Grid_Column_Type::Unknown;
        Grid_Cell_Context cc;
        cc.region = Grid_Region::Column_Header;
        cc.row = 0;
        cc.col = c;
        cc.is_header = true;
        if (model->state && model->state->get_sort_state) cc.sort_state = model->state->get_sort_state(c, ud);
        cc.filter_state = header_filter_state(g, c);
        cc.mapped_row = -1;
        cc.font = g->font;
        const Grid_Cell_Style hs = style->get_header_style ? style->get_header_style(&cc, name, type, style->userdata)
                                                           : Grid_Cell_Style{};
        Grid_Cell_Value nv{};
        nv.kind = Grid_Cell_Kind::String;
        nv.str = name;
        // The name goes through the cell formatter as a string value, so the header style's format
        // applies to it as to a body cell.
        const std::string_view label = grid_format_cell_value(&nv, Grid_Column_Type::String, &hs.format, nullptr);
        const Tree_Node_Info info = has_tree ? model->column_tree->get_info(c, ud) : Tree_Node_Info{};
        if (label.empty()) {
            x += w;
            continue;
        }
        float top = 0, height = 0;
        if (!has_tree) {
            top = level_h > 0 ? float(std::max(info.depth, 0)) * level_h : 0;
            height = s.header_height - top;
        } else {
            // A tree whose columns all have depth 0 leaves level_h at 0; the band then takes the
            // row height, next the default row height, and finally the whole header.
            float h0 = level_h > 0 ? level_h : s.row_height > 0 ? s.row_height : g->hot.default_row_height;
            const float band = h0 > 0 ? h0 : s.header_height;
            top = float(std::max(info.depth, 0)) * band;
            if (top >= s.header_height) {
                x += w;
                continue;
            }
            height = std::min(band, s.header_height - top);
        }
        if (height > 0) {
            const Grid_Sort_Indicator_Layout sort = grid_sort_indicator_layout(
                style, g->font, cc.sort_state.state, cc.sort_state.priority, fs);
            const bool filter_active = g->show_filter_icons && cc.filter_state.is_active;
            Grid_Expander_Layout ex;
            if (has_tree && info.is_expandable) {
                ex.visible = true;
                ex.size = expander;
                ex.total_width = expander + 8;
                ex.stroke_width = expander >= 12 ? 2.0f : 1.0f;
            }
            const float ex_reserve = ex.visible ? ex.total_width : 0;
            // Width taken by the marks around the label: the expander on the left, then sort and
            // filter marks on the right. The text box below loses this and both paddings.
            const float reserve = filter_reserve + (sort.present ? sort.total_width : 0) + ex_reserve;
            // A narrowed column keeps its label cut with an ellipsis, as its
            // cells are: the paddings give way before the label does.
            const float pad = grid_fit_padding(w, m.pad_h, reserve, g->font);
            if (shown(hs.bg_color)) rect(f, hs.bg_color, x, top, w, height);
            if (ex.visible)
                grid_cell_write_mark(f.decl, f.slot, f.ctx, &ex, info.is_expanded, x + pad, top, height,
                                     hs.text_color, f.mode);
            const Grid_Clip_Region clip{0, f.sizes.W, 0, 0};
            grid_cell_write_text(g, f.decl, f.slot, f.ctx, hs.justification, x + pad + ex_reserve, top + m.pad_v,
                                 std::max(0.0f, w - 2 * pad - reserve), height - 2 * m.pad_v, label, hs.text_color,
                                 f.mode, &clip);
            const VXUI_Color mark = shown(hs.text_color) ? hs.text_color : t.palette.fg_subtle;
            if (g->show_filter_icons && icon > 0) {
                const VXUI_Color fc = filter_active ? t.palette.fg : mark;
                // The filter mark is a wide bar with a narrower stem centred under it. For an icon
                // of 10 the bar is 3 high, and the stem is 4 wide, starting 3 in and 4.2 down.
                const float left = x + w - pad - icon, itop = top + (height - icon) * 0.5f;
                const float bar = std::max(0.3f * icon, 1.0f), gap = std::max(0.12f * icon, 1.0f);
                const float stem_w = std::max(0.4f * icon, 1.0f), stem_h = std::max(0.35f * icon, 1.0f);
                rect(f, fc, left, itop, icon, bar);
                rect(f, fc, left + (icon - stem_w) * 0.5f, itop + bar + gap, stem_w, stem_h);
            }
            if (sort.present && sort.icon_size > 0) {
                const float sz = sort.icon_size;
                const float th = std::clamp(0.18f * sz, 1.5f, 3.0f), gp = std::max(0.7f * th, 1.0f);
                const float right = x + w;
                // Subtracting the filter reserve puts the sort bars left of the filter mark and
                // its gap.
                const float icon_left = right - pad - filter_reserve - sz;
                // Three bars and two gaps are pushed to the right side of the icon box. For sz =
                // 10 a bar is 1.8 wide and a gap 1.26, 7.92 in all, so the first bar starts 2.08
                // in.
                const float first = icon_left + std::max(0.0f, sz - (3 * th + 2 * gp));
                const float bottom = top + (height - sz) * 0.5f + sz;
                const bool asc = cc.sort_state.state == Grid_Sort_Direction::Ascending;
                const float hts[3] = {0.35f, 0.6f, 0.85f};
                for (int i = 0; i < 3; ++i) {
                    // The bars share a bottom edge and grow to the right when ascending; reading
                    // the heights backwards mirrors them for any other state.
                    const float bh = (asc ? hts[i] : hts[2 - i]) * sz;
                    rect(f, mark, first + float(i) * (th + gp), bottom - bh, th, bh);
                }
                if (!sort.priority_text.empty()) {
                    const float ps = sort.priority_font_size;
                    VXUI_Text_Run run;
                    run.text = sort.priority_text;
                    run.font = g->font;
                    run.font_size = ps;
                    run.x = icon_left - sort.priority_gap - sort.priority_text_width;
                    run.baseline = top + (height - ps) * 0.5f + ps * 0.75f;
                    run.color = vxui_color_pack(mark);
                    // Clipping to the column's own cell keeps the priority number from running
                    // into the neighbouring header when the column is narrow.
                    run.clip = VXUI_Text_Clip{std::max(x, 0.0f), right, top, top + height, true};
                    vxui_shape_text(f.decl, f.slot, f.ctx, f.mode, run);
                }
            }
        }
        x += w;
    }
}

// A list shown over other widgets (a dropdown, a finder's results) has an
// outline of its own, inside its rectangle and over its rows: without one
// its rows run into what lies around them, and the edges of the boxes under
// it read as lines through its rows.
void popup_outline(const Frame& f, const VXUI_Theme& t) {
    const VXUI_Widget_Style& s = t.grid.base;
    const float line = s.border_width > 0            ? s.border_width
                       : t.metrics.stroke_width_light > 0 ? t.metrics.stroke_width_light
                                                          : 1.0f;
    const VXUI_Color c = shown(s.border_color) ? s.border_color : t.palette.border;
    // Insetting by half the stroke keeps the whole line inside: a stroke of 2 in a width of 100
    // runs along 1 and 99, covering 0 to 2 and 98 to 100.
    vxui_shape_rect_stroke(f.decl, f.slot, f.ctx, f.mode, c, line * 0.5f, line * 0.5f, f.sizes.W - line,
                           f.sizes.H - line, line, 0);
}

}  // namespace

Grid_Frame_Sizes grid_frame_sizes(const VXUI_Grid* g, const Geometry_Snapshot* s) {
    Grid_Frame_Sizes z;
    z.W = s->bounds.w;
    z.H = s->bounds.h;
    float S = 0;
    // The last column offset is the total width; the separate widths are summed just when no
    // offsets exist.
    if (!g->column_offsets.empty()) {
        S = g->column_offsets.back();
    } else {
        for (float w : g->column_widths) S += w;
    }
    z.raw_content_width = S;
    z.content_width = (S > 0) ? S : z.W;  // NaN falls to W as well
    z.visible_width = std::min(z.content_width, z.W);
    return z;
}

std::vector<float> grid_visible_column_widths(const VXUI_Grid* g, const Geometry_Snapshot* s, float fallback_total) {
    std::vector<float> out;
    const int64_t count = s->visible_col_end - s->visible_col_start;
    if (count <= 0) return out;
    out.reserve(size_t(count));
    const float fallback = fallback_total / float(count);
    for (int64_t k = 0; k < count; ++k) {
        const int64_t c = s->visible_col_start + k;
        float w = g->hot.default_column_width;
        // Column c needs the offsets at c and c + 1. With offsets 0, 80, 200, column 1 is 120
        // wide; a column outside the table keeps the default width.
        if (c >= 0 && c + 1 < int64_t(g->column_offsets.size()))
            w = g->column_offsets[size_t(c + 1)] - g->column_offsets[size_t(c)];
        // Written as a negation so that a NaN width takes the fallback too.
        if (!(w > 0)) w = fallback;
        out.push_back(w);
    }
    return out;
}

float grid_frame_row_top(VXUI_Grid* g, const Geometry_Snapshot* s, int64_t row) {
    float top;
    if (g->hot.has_variable_heights) {
        if (row >= 0 && row < int64_t(g->row_offsets.size())) {
            top = s->header_height + g->row_offsets[size_t(row)];
        } else {
            // A row outside the offset table is placed as if all rows were as high as row 0.
            top = s->header_height + float(row) * grid_get_row_height(g, 0);
        }
    } else {
        // With a header of 30, rows of 20 and a scroll of 50, row 5 has its top at 30 + 100 - 50 =
        // 80.
        top = s->header_height + float(row) * s->row_height;
    }
    return top - s->scroll_offset_y;
}

float grid_frame_row_height(VXUI_Grid* g, const Geometry_Snapshot* s, int64_t row) {
    return g->hot.has_variable_heights ? grid_get_row_height(g, row) : s->row_height;
}

Geometry_Decl grid_build_frame_geometry(VXUI_Grid* grid, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
                                        Widget_Geometry_Context* ctx, uint32_t mode) {
    Geometry_Decl decl{};
    if (!grid || !snapshot) return decl;
    // Must come before any row position is asked for, since grid_frame_row_top reads row_offsets.
    if (grid->hot.has_variable_heights && grid->row_heights_dirty) grid_build_row_offsets(grid);
    Frame f{grid, snapshot, slot, ctx, &decl, mode, grid_frame_sizes(grid, snapshot)};
    const VXUI_Theme& t = *theme_get_current();
    const Geometry_Snapshot& s = *snapshot;

    const VXUI_Color bg = background_color(grid, t);
    if (shown(bg)) vxui_shape_filled_rect(f.decl, f.slot, f.ctx, f.mode, bg, 0, 0, f.sizes.W, f.sizes.H, 0);
    if (s.header_height > 0) {
        const VXUI_Color band = header_band_color(bg, t);
        if (shown(band)) rect(f, band, 0, 0, f.sizes.visible_width, s.header_height);
    }
    const VXUI_Color sel = t.grid.selection_bg;
    // The theme's selection colour is used with a fixed alpha of 100 in place of its own; hover
    // uses 60 and so looks fainter.
    if (s.selected_row >= 0) row_band(f, s.selected_row, {sel.red, sel.green, sel.blue, 100});
    // A hovered row that is also selected gets one tint, not two.
    if (grid->show_hover_highlight && s.hover_row >= 0 && s.hover_row != s.selected_row)
        row_band(f, s.hover_row, {sel.red, sel.green, sel.blue, 60});

    const std::vector<float> widths = grid_visible_column_widths(grid, snapshot, f.sizes.visible_width);
    if (grid->hot.show_grid_lines) grid_lines(f, widths, t.grid.grid_line_color);
    if (s.header_height > 0) draw_header(f, widths);
    grid_get_style_interface(grid);
    grid_write_visible_cells(grid, snapshot, slot, ctx, &decl, mode);
    if (grid->parent.render_layer != VXUI_Render_Layer::Normal) popup_outline(f, t);
    // Without the declare bit the caller receives an empty declaration, whatever was gathered in
    // `decl` during the run.
    return (mode & VXUI_MODE_DECLARE) ? decl : Geometry_Decl{};
}
