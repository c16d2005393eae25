// The body cells of a grid frame: each visible cell's raw value and style
// become a Cell_Content, which is drawn over the cell's background. The
// model is asked only for the rows and columns in view, once per cell.
#include "grid_frame_geometry.h"

#include "debug_draw.h"
#include "geometry_trace.h"
#include "grid_cell_trace.h"
#include "grid_conditional_format.h"
#include "grid_text_fit.h"

#include "vxui_grid.h"
#include "vxui_grid_defaults.h"
#include "vxui_theme.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

bool shown(VXUI_Color c) { return c.alpha != 0; }

// Formatted cell texts of one grid build, cleared before its first cell. A
// custom cell can build another grid inside this one, so each build that
// is under way holds a buffer of its own; the buffers stay for later
// frames, which then allocate nothing.
class Build_Text_Buffer {
public:
    // The outermost build takes buffer 0 and a grid built inside it takes buffer 1, so clearing
    // the inner one leaves the outer grid's texts alone. The vector holds pointers, so its growth
    // does not move a buffer that is in use.
    Build_Text_Buffer() {
        if (depth_ == buffers_.size()) buffers_.push_back(std::make_unique<Cell_Text_Buffer>());
        buffer_ = buffers_[depth_++].get();
        cell_text_buf_clear(buffer_);
    }
    ~Build_Text_Buffer() { --depth_; }
    // A copy would lower depth_ a second time when destroyed and hand a buffer in use to the next
    // build.
    Build_Text_Buffer(const Build_Text_Buffer&) = delete;
    Build_Text_Buffer& operator=(const Build_Text_Buffer&) = delete;
    Cell_Text_Buffer* get() const { return buffer_; }

private:
    static inline std::vector<std::unique_ptr<Cell_Text_Buffer>> buffers_;
    static inline size_t depth_ = 0;
    Cell_Text_Buffer* buffer_;
};

// The truth value behind a checkbox: any number other than zero, NaN included, and any non-empty
// string, even "0". Kinds without a case are unchecked.
bool value_checked(const Grid_Cell_Value& v) {
    switch (v.kind) {
        case Grid_Cell_Kind::Bool: return v.b;
        case Grid_Cell_Kind::I32: return v.i32 != 0;
        case Grid_Cell_Kind::I64: return v.i64 != 0;
        case Grid_Cell_Kind::U64: return v.u64 != 0;
        case Grid_Cell_Kind::F32: return v.f32 != 0.0f;
        case Grid_Cell_Kind::F64: return v.f64 != 0.0;
        case Grid_Cell_Kind::String: return !v.str.empty();
        default: return false;
    }
}

// A bool, integer or float as a fraction clamped to [0, 1]; NaN is 0.
bool progress_fraction(const Grid_Cell_Value& v, float* out) {
    double d;
    switch (v.kind) {
        case Grid_Cell_Kind::Bool: d = v.b ? 1 : 0; break;
        case Grid_Cell_Kind::I32: d = v.i32; break;
        case Grid_Cell_Kind::I64: d = double(v.i64); break;
        case Grid_Cell_Kind::U64: d = double(v.u64); break;
        case Grid_Cell_Kind::F32: d = v.f32; break;
        case Grid_Cell_Kind::F64: d = v.f64; break;
        default: return false;
    }
    *out = std::isnan(d) ? 0.0f : float(std::clamp(d, 0.0, 1.0));
    return true;
}

// Picks the drawable form of a cell. A tree cell is decided first and ignores the style's
// renderer, justification and font; a renderer that cannot show the value's kind falls back to the
// formatted text instead of leaving the cell blank.
Cell_Content make_content(const Grid_Interface* model, const Grid_Cell_Style& style, const Grid_Cell_Value& value,
                          std::string_view text, bool has_tree, const Tree_Node_Info& tree, int64_t row, int64_t col) {
    if (has_tree) {
        Tree_Content t;
        t.depth = tree.depth;
        t.is_expandable = tree.is_expandable;
        t.is_expanded = tree.is_expanded;
        t.text = text;
        t.text_color = style.text_color;
        return t;
    }
    Text_Content plain{text, style.text_color, style.justification, style.font};
    switch (style.renderer) {
        case Grid_Cell_Renderer::Checkbox: return Boolean_Content{value_checked(value), true};
        case Grid_Cell_Renderer::Progress: {
            Progress_Content p;
            if (!progress_fraction(value, &p.value)) return plain;
            p.show_text = style.progress_show_text;
            p.color_mode = style.progress_color_mode;
            p.bar_color = style.progress_bar_color;
            return p;
        }
        case Grid_Cell_Renderer::Sparkline: {
            if (value.kind != Grid_Cell_Kind::F32_Slice || value.f32_slice.empty()) return plain;
            Sparkline_Content s;
            s.values = value.f32_slice;
            s.chart_type = style.sparkline_type;
            // A line in a fully transparent colour would not show, so the theme's subtle
            // foreground stands in.
            s.color = shown(style.text_color) ? style.text_color : theme_get_current()->palette.fg_subtle;
            s.min = style.sparkline_min;
            s.max = style.sparkline_max;
            return s;
        }
        case Grid_Cell_Renderer::Dropdown:
            if (value.kind != Grid_Cell_Kind::Dropdown) return plain;
            return Dropdown_Content{value.dropdown.selected, value.dropdown.options, value.dropdown.enabled};
        case Grid_Cell_Renderer::Custom:
            if (model->core->get_custom_content) {
                Custom_Content c = model->core->get_custom_content(row, col, model->userdata);
                // A custom content with none of these four callbacks counts as no answer, and the
                // cell shows its text.
                if (c.render || c.hit_test || c.on_click || c.widget_factory) return c;
            }
            return plain;
        default: return plain;
    }
}

}  // namespace

// Works in two passes over the same cells: the first asks the model and the style provider and
// stores content, background and data row; the second places and draws what was stored. Row and
// column numbers passed to them are view positions, and only the conditional formats work on the
// mapped data row.
void grid_write_visible_cells(VXUI_Grid* g, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
                              Widget_Geometry_Context* ctx, Geometry_Decl* decl, uint32_t mode) {
    const Geometry_Snapshot& s = *snapshot;
    const Grid_Interface* model = g->interface;
    if (!model || !model->core) return;
    const int64_t R = grid_model_row_count(g), C = grid_model_column_count(g);
    const int64_t vrows = s.visible_row_end - s.visible_row_start;
    const int64_t vcols = s.visible_col_end - s.visible_col_start;
    // Also keeps the product of vrows and vcols positive before it becomes the size of the cell
    // vector.
    if (R < 1 || C < 1 || vrows < 1 || vcols < 1) return;
    const Grid_Core& core = *model->core;
    void* ud = model->userdata;
    Grid_Style_Interface* style = grid_get_style_interface(g);
    const VXUI_Theme& t = *theme_get_current();
    // Has to live until the drawing is done, because the cells' contents hold views of texts
    // formatted into this buffer.
    const Build_Text_Buffer build_buffer;
    Cell_Text_Buffer& buf = *build_buffer.get();

    const Grid_Frame_Sizes sizes = grid_frame_sizes(g, snapshot);
    const std::vector<float> widths =
        grid_visible_column_widths(g, snapshot, std::min(sizes.raw_content_width, sizes.W));
    float pad_h = t.metrics.grid_cell_padding_h, pad_v = t.metrics.grid_cell_padding_v;
    if (style->get_metrics) {
        const Grid_Style_Metrics m = style->get_metrics(style->userdata);
        // Only metrics above 0 replace the theme's padding, so a provider cannot ask for none by
        // answering 0.
        if (m.cell_padding_h > 0) pad_h = m.cell_padding_h;
        if (m.cell_padding_v > 0) pad_v = m.cell_padding_v;
    }
    // Starts at the header's lower edge, so the content of a row scrolled partly under the header
    // is cut there.
    const Grid_Clip_Region body_clip{0, sizes.W, s.header_height, sizes.H};
    const bool row_tree = model->tree && model->tree->get_info;

    // Collection: one frame cell per visible (row, column).
    std::vector<Grid_Frame_Cell> cells(size_t(vrows * vcols));
    for (int64_t gi = 0; gi < vrows; ++gi) {
        const int64_t r = s.visible_row_start + gi;
        // The snapshot's range can reach past the model's current end; the rows beyond it are not
        // asked for and their cells stay as constructed.
        if (r >= R) break;
        int64_t m = r;
        if (model->map_row) {
            int64_t out = -1;
            // Without map_row the view row is the data row. A refused mapping becomes -1 whatever
            // was written to `out`; the cell is still drawn, but without conditional formats.
            m = model->map_row(r, &out, ud) ? out : -1;
        }
        // Asked once per row and shared by its cells; a cell style with a visible background of
        // its own takes precedence.
        const VXUI_Color row_bg = style->get_row_bg ? style->get_row_bg(Grid_Region::Body, r, style->userdata)
                                                    : VXUI_Color{};
        for (int64_t k = 0; k < vcols; ++k) {
            const int64_t c = s.visible_col_start + k;
            if (c >= C) break;
            const Grid_Cell_Value value = core.get_cell_value ? core.get_cell_value(r, c, ud) : Grid_Cell_Value{};
            const Grid_Column_Type type =
                core.get_column_type ? core.get_column_type(c, ud) : Grid_Column_Type::Unknown;
            // Only the model's first column carries the tree, so once it is scrolled out of the
            // visible range no cell is built as a tree cell.
            const bool has_tree = c == 0 && row_tree;
            const Tree_Node_Info tree = has_tree ? model->tree->get_info(r, ud) : Tree_Node_Info{};
            Grid_Cell_Context cc;
            cc.region = Grid_Region::Body;
            cc.row = r;
            cc.col = c;
            cc.is_selected = r == s.selected_row;
            cc.is_hovered = r == s.hover_row;
            cc.tree_info = tree;
            cc.mapped_row = m;
            cc.font = g->font;
            const Grid_Cell_Style st =
                style->get_cell_style ? style->get_cell_style(&cc, &value, type, style->userdata) : Grid_Cell_Style{};
            Grid_Frame_Cell& cell = cells[size_t(gi * vcols + k)];
            cell.bg_color = shown(st.bg_color) ? st.bg_color : row_bg;
            cell.data_row = m;
            // Formatted for every renderer, since make_content may fall back to the text.
            const std::string_view text = grid_format_cell_value(&value, type, &st.format, &buf);
            cell.content = make_content(model, st, value, text, has_tree, tree, r, c);
        }
    }

    // Drawing.
    for (int64_t gi = 0; gi < vrows; ++gi) {
        const int64_t r = s.visible_row_start + gi;
        const float y = grid_frame_row_top(g, snapshot, r);
        const float height = grid_frame_row_height(g, snapshot, r);
        const float bottom = y + height;
        // Skips rows that end above the grid or under the header and rows that start below its
        // lower edge. With a header of 30, a row from 6 to 30 is skipped and one from 7 to 31 is
        // drawn.
        if (bottom <= 0 || y >= sizes.H || s.header_height >= bottom) continue;
        debug_draw_set_context(ctx, "Grid", Debug_Draw_Group_Type::Grid_Row, r, -1);
        // The data row the conditional formats evaluate on, as the collection
        // mapped it; -1 when the model does not map this row.
        const Grid_Conditional_Format* formats = g->conditional_format;
        // The collection stored the same data row in every cell of a row, so the first cell speaks
        // for all.
        const int64_t data_row = vcols > 0 ? cells[size_t(gi * vcols)].data_row : -1;
        float x = -s.scroll_offset_x;
        for (int64_t k = 0; k < vcols && k < int64_t(widths.size()); ++k) {
            if (sizes.W - x <= 0) break;
            // The last column is cut at the grid's right edge: with a grid 300 wide and x at 260,
            // a column of 80 gets 40, and its text is fitted to that.
            const float w = std::min(widths[size_t(k)], sizes.W - x);
            const int64_t c = s.visible_col_start + k;
            Grid_Frame_Cell& cell = cells[size_t(gi * vcols + k)];
            if (x + w <= 0) {
                // x has to advance for a skipped column too: one of width 100 at -120 ends at -20,
                // where the next one starts.
                x += w;
                continue;
            }
            // Must come before the background is drawn, as a matching format can change both the
            // content and the background colour.
            if (formats && data_row >= 0) {
                if (const Grid_Style_Override* o = grid_conditional_format_match(formats, c, data_row))
                    grid_apply_style_override(*o, &cell.content, &cell.bg_color);
            }
            if (shown(cell.bg_color)) {
                // The rectangle takes no clip region, so it is cut by hand. With a header of 30, a
                // row at 20 of height 24 is filled from 30 to 44; a column at -20 of width 100 is
                // filled from 0 to 80.
                const float y0 = std::max(y, s.header_height), y1 = std::min(bottom, sizes.H);
                const float x0 = std::max(x, 0.0f);
                if (y1 - y0 > 0) vxui_shape_filled_rect(decl, slot, ctx, mode, cell.bg_color, x0, y0, x + w - x0, y1 - y0, 0);
            }
            // Limited to the write mode, so a cell is not traced for a call that runs in another
            // mode.
            if ((mode & VXUI_MODE_WRITE) && trace_geometry_active())
                grid_trace_cell(ctx, r, c, cell.data_row, x, y, w, height, cell.content, cell.bg_color);
            float by, bh;
            if (std::holds_alternative<Boolean_Content>(cell.content)) {
                by = y;
                // A checkbox gets the full row height, without the vertical padding or the cell's
                // offset.
                bh = height;
            } else {
                // The vertical padding is dropped as a whole when it would use up the row. With
                // padding 4 and no offset, a row of 20 leaves 12 for the content, while a row of 8
                // keeps all 8.
                const float v = cell.y_offset + 2 * pad_v < height ? pad_v : 0;
                by = y + cell.y_offset + v;
                bh = height - 2 * v - cell.y_offset;
            }
            // Both sides use the same reduced padding, so a narrow column keeps room for at least
            // an ellipsis where its width allows.
            const float cp = grid_fit_padding(w, pad_h, 0, g->font);
            grid_cell_write_geometry(g, &cell.content, r, c, slot, ctx, x + cp, by, w - 2 * cp, bh, decl, mode,
                                     &body_clip, &buf);
            x += w;
        }
        // Ends the row's debug group so that later drawing is not counted to this row; skipped
        // rows never opened one.
        debug_draw_set_group(ctx, Debug_Draw_Group_Type::None, -1, -1);
    }
}
