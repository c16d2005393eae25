// Row and column geometry for models of any size: only the rows in view are
// touched. Uniform rows need no table; variable rows keep a prefix sum of
// row tops rebuilt from the first stale row. Also column widths and
// offsets, the dirty-cell bitmap's size, autosizing from header and sampled
// cell text, and the style provider check that invalidates all of these.
//
// Sections: style check · rows · visible range · columns · dirty bitmap ·
//           autosize · sort indicator · custom row heights
#include "vxui_grid.h"

#include "grid_temp_text.h"
#include "vxui_grid_cell_types.h"
#include "vxui_grid_defaults.h"
#include "vxui_text_measure.h"
#include "vxui_theme.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Converts with saturation, since casting a double outside the int64_t range is undefined. The
// limit of 9.2e18 lies just inside that range; NaN becomes 0.
int64_t trunc_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -9.2e18) return INT64_MIN;
    if (v >= 9.2e18) return INT64_MAX;
    return static_cast<int64_t>(v);
}

const Grid_Core* core_of(const VXUI_Grid* g) { return g && g->interface ? g->interface->core : nullptr; }

// ---- Style check --------------------------------------------------------------

Grid_Style_Interface* style_check(VXUI_Grid* g) {
    // A grid without its own provider uses the default one. A provider without style_version
    // reports 0, so for it only a swap of the provider itself is noticed.
    Grid_Style_Interface* p = g->style_interface ? g->style_interface : grid_default_style_interface();
    uint64_t version = p->style_version ? p->style_version(p->userdata) : 0;
    // Row heights, autosized widths and painted cells all depend on the style, so a new provider
    // or version marks them all stale, heights from row 0 on. The new pair is stored at once, so
    // the next call finds no difference.
    if (p != g->last_style_interface || version != g->last_style_version) {
        g->last_style_interface = p;
        g->last_style_version = version;
        g->row_heights_dirty = true;
        g->row_heights_dirty_from = 0;
        g->row_heights_generation++;
        g->autosize_columns_done = false;
        g->all_cells_dirty = true;
        g->parent.dirty_flags = uint8_t(g->parent.dirty_flags | vxui_bit(Dirty_Flag::Geometry));
        grid_request_frame();
    }
    return p;
}

}  // namespace

// Fetching the provider also runs the change check, so a caller may find row heights and cells
// marked dirty afterwards. A null grid gets the default provider and no check.
Grid_Style_Interface* grid_get_style_interface(VXUI_Grid* grid) {
    if (!grid) return grid_default_style_interface();
    return style_check(grid);
}

// ---- Rows -----------------------------------------------------------------------

float grid_get_row_height(VXUI_Grid* g, int64_t row) {
    if (!g) return theme_get_current()->metrics.grid_row_height;
    auto it = g->row_heights.find(row);
    if (it != g->row_heights.end()) return it->second;
    float base = g->hot.default_row_height > 0 ? g->hot.default_row_height : theme_get_current()->metrics.grid_row_height;
    Grid_Style_Interface* p = style_check(g);
    if (p->get_row_height) {
        float h = p->get_row_height(Grid_Region::Body, p->userdata);
        if (h > 0) return h;
    }
    return base;
}

// One rule for every place that divides by a row height: row 0's height, the
// theme's when that is not positive, and 24 when neither is.
float grid_uniform_row_height(VXUI_Grid* g) {
    float h = grid_get_row_height(g, 0);
    if (h > 0) return h;
    h = theme_get_current()->metrics.grid_row_height;
    return h > 0 ? h : 24.0f;
}

// Scrolls by the least amount that shows the row. With a view of 300 and scroll 0, row 20 at
// height 24 spans 480 to 504, so the scroll becomes 204; a row already in view leaves the offset
// unchanged.
void grid_scroll_row_into_view(VXUI_Grid* g, int64_t row) {
    if (!g) return;
    if (g->hot.header_height < 0) grid_auto_header_height(g);
    const float view = g->parent.box_model.computed_rect.h - std::max(0.0f, g->hot.header_height);
    float top, bottom;
    // The table is used only if it holds both the row's top and the next one; otherwise the
    // position is estimated from the uniform height.
    if (g->hot.has_variable_heights && row >= 0 && size_t(row) + 1 < g->row_offsets.size()) {
        top = g->row_offsets[size_t(row)];
        bottom = g->row_offsets[size_t(row) + 1];
    } else {
        const float row_height = grid_uniform_row_height(g);
        top = float(row) * row_height;
        bottom = top + row_height;
    }
    float& scroll = g->hot.scroll_offset_y;
    if (top < scroll) scroll = top;
    else if (view > 0 && bottom > scroll + view) scroll = bottom - view;
    grid_update_visible_range(g);
}

// Finds the last row whose top is at or above y. With offsets {0, 20, 50, 90}, y 20 gives row 1
// and y 95 gives the last row, 2. The uniform branch has no such upper limit, so its callers
// compare the result with the row count themselves.
int64_t grid_row_at_y(VXUI_Grid* g, float y) {
    if (!(y >= 0)) return 0;  // negative, or NaN
    if (g->hot.has_variable_heights && !g->row_offsets.empty()) {
        const std::vector<float>& o = g->row_offsets;
        int64_t n = int64_t(o.size());
        int64_t k = std::upper_bound(o.begin(), o.end(), y) - o.begin();
        if (k >= n) k = n - 1;
        return k < 2 ? 0 : k - 1;
    }
    return trunc_i64(double(y) / double(grid_uniform_row_height(g)));
}

// Fills row_offsets so that entry r is the top of row r and entry n the total height. Entries up
// to row_heights_dirty_from must still be right, because the sum resumes from there; whoever
// changes a height has to lower that index to the changed row.
void grid_build_row_offsets(VXUI_Grid* g) {
    int64_t n = grid_model_row_count(g);
    if (n < 1) return;
    std::vector<float>& o = g->row_offsets;
    int64_t s = 0;
    float t = 0;
    if (int64_t(o.capacity()) < n + 1) {
        // A table that must grow past its capacity is replaced, which drops the old sums, so this
        // path starts from row 0.
        o = std::vector<float>();
        o.resize(size_t(n + 1));
    } else {
        o.resize(size_t(n + 1));
        s = std::clamp<int64_t>(g->row_heights_dirty_from, 0, n);
        // A row's top depends on the rows above it alone, so the top of the first stale row is
        // still valid. If row 5 changed, entry 5 is kept and the entries from 6 on are computed
        // again.
        t = g->row_heights_dirty_from >= 1 ? o[size_t(s)] : 0.0f;
    }
    for (int64_t r = s; r < n; ++r) {
        o[size_t(r)] = t;
        t += grid_get_row_height(g, r);
    }
    o[size_t(n)] = t;
    g->row_heights_dirty = false;
    g->row_heights_dirty_from = 0;
}

float grid_content_height(VXUI_Grid* g) {
    int64_t n = grid_model_row_count(g);
    if (n < 1) return 0;
    if (g->hot.has_variable_heights) {
        if (g->row_heights_dirty) grid_build_row_offsets(g);
        // The last entry is the sum of all row heights. If the table does not reach it, the
        // uniform estimate below is used.
        if (int64_t(g->row_offsets.size()) >= n + 1) return g->row_offsets[size_t(n)];
    }
    return grid_uniform_row_height(g) * float(n);
}

// ---- Visible range --------------------------------------------------------------

void grid_update_visible_range(VXUI_Grid* g) {
    if (!g) return;
    int64_t n = grid_model_row_count(g);
    if (n < 1) return;
    if (g->hot.header_height < 0) grid_auto_header_height(g);
    const double body = double(g->parent.box_model.computed_rect.h) - double(g->hot.header_height);
    const double top = g->hot.scroll_offset_y;
    int64_t first, last;
    if (g->hot.has_variable_heights) {
        if (g->row_heights_dirty) grid_build_row_offsets(g);
        first = grid_row_at_y(g, float(top));
        last = grid_row_at_y(g, float(top + body));
    } else {
        // With scroll 100, a body of 300 and rows 24 high, first is 4 and last is 16, so the range
        // becomes [4, 17).
        double h = grid_uniform_row_height(g);
        first = trunc_i64(top / h);
        last = trunc_i64((top + body) / h);
    }
    int64_t start = std::clamp<int64_t>(first, 0, n);
    // One is added to make the end exclusive, except at INT64_MAX, where it would overflow. A
    // negative last row means the view ends above row 0, which gives an end of 0.
    int64_t end = last < 0 ? 0 : std::min<int64_t>(last == INT64_MAX ? last : last + 1, n);
    g->hot.visible_row_start = int32_t(std::min<int64_t>(start, INT32_MAX));
    g->hot.visible_row_end = int32_t(std::min<int64_t>(end, INT32_MAX));
    int64_t c = grid_model_column_count(g);
    // If the model reports no body columns, the number of stored widths serves for the statistics.
    if (c <= 0) c = int64_t(g->column_widths.size());
    int64_t vis = int64_t(g->hot.visible_row_end) - g->hot.visible_row_start;
    g->stats.frame_visible_rows = int32_t(vis);
    g->stats.frame_visible_cols = int32_t(std::min<int64_t>(c, INT32_MAX));
    g->stats.frame_cells_rendered = int32_t(std::min<int64_t>(vis * c, INT32_MAX));
    int64_t bits = 0;
    for (uint64_t w : g->dirty_cells) bits += std::popcount(w);
    g->stats.frame_dirty_bitmap_count = int32_t(bits);
    g->stats.frame_dirty_overflow_count = int32_t(g->dirty_cell_list.size());
}

// ---- Columns ------------------------------------------------------------------------

float grid_column_width(const VXUI_Grid* g, int64_t i) {
    const std::vector<float>& o = g->column_offsets;
    if (i >= 0 && i + 1 < int64_t(o.size())) return o[size_t(i + 1)] - o[size_t(i)];
    return g->hot.default_column_width;
}

// With offsets {0, 100, 250}, x 100 gives column 1, since an edge belongs to the column on its
// right. A negative x gives 0 and x 300 gives the last column, so the result alone does not prove
// that x is over a column.
int64_t grid_column_at_x(const VXUI_Grid* g, float x) {
    const std::vector<float>& o = g->column_offsets;
    if (o.empty()) return 0;
    int64_t n = int64_t(o.size());
    int64_t k = std::upper_bound(o.begin(), o.end(), x) - o.begin();
    if (k >= n) k = n - 1;
    return std::max<int64_t>(k - 1, 0);
}

namespace {

// Sizes the bitmap that holds one bit per cell, numbered col + row * cols. The numbering depends
// on the column count, so a changed count resets the word range and sends the overflow list
// through the new numbering.
void ensure_dirty_capacity(VXUI_Grid* g, int64_t m) {
    if (m < 1 || (m == g->dirty_max_cols && !g->dirty_cells.empty())) return;
    g->dirty_max_cols = m;
    g->dirty_word_min = g->dirty_word_max = -1;
    const int64_t min_bits = 16384, max_bits = int64_t(1) << 26;
    // Aims at 100 rows of bits, within fixed limits, and rounds up to a power of two: 500 columns
    // want 50000 bits and get 65536. Comparing with max_bits / 100 first avoids overflow in m *
    // 100.
    int64_t wanted = std::clamp<int64_t>(m > max_bits / 100 ? max_bits : m * 100, min_bits, max_bits);
    int64_t target = min_bits;
    while (target < wanted) target *= 2;
    if (g->dirty_cells_capacity < target) {
        // Capacity grows by doubling and is not reduced when a model with fewer columns follows.
        int64_t cap = std::max<int64_t>(g->dirty_cells_capacity, min_bits);
        while (cap < target) cap *= 2;
        g->dirty_cells.resize(size_t(cap / 64), 0);
        g->dirty_cells_capacity = cap;
        if (g->dirty_cells_capacity != 64 * int64_t(g->dirty_cells.size())) {
            std::fputs("Dirty bitmap capacity invariant violated\n", stderr);
        }
    }
    if (g->dirty_cell_list.empty()) return;
    std::vector<Grid_Coord> keep;
    for (const Grid_Coord& c : g->dirty_cell_list) {
        int64_t cols = g->dirty_max_cols;
        // The row is bounded before it is multiplied, so the bit index cannot overflow. The bound
        // lets one partial row through: with 10 columns and 16384 bits, row 1638 fits up to column
        // 3, and the test on `bit` rejects the rest.
        bool fits = c.col >= 0 && c.col < cols && c.row >= 0 && c.row <= g->dirty_cells_capacity / cols;
        int64_t bit = fits ? c.col + c.row * cols : -1;
        if (fits && bit < g->dirty_cells_capacity) {
            int64_t word = bit / 64;
            g->dirty_cells[size_t(word)] |= uint64_t(1) << (bit % 64);
            // The word range brackets the words written here, with -1 standing for an empty range.
            g->dirty_word_min = g->dirty_word_min < 0 ? word : std::min(g->dirty_word_min, word);
            g->dirty_word_max = std::max(g->dirty_word_max, word);
        } else {
            // Cells beyond the bitmap stay on the list, so their dirty mark is not lost.
            keep.push_back(c);
        }
    }
    g->dirty_cell_list = std::move(keep);
}

}  // namespace

// Turns widths into running offsets: {100, 150} becomes {0, 100, 250}. Call it after writing
// column_widths, because hit tests and grid_column_width read the offsets. Without a model or body
// columns the offsets are emptied, which readers treat as not laid out.
void grid_rebuild_column_offsets(VXUI_Grid* g) {
    int64_t m = grid_model_column_count(g);
    if (!g->interface || m <= 0) {
        g->column_offsets = {};
        return;
    }
    if (int64_t(g->column_offsets.size()) != m + 1) g->column_offsets.assign(size_t(m + 1), 0.0f);
    // Widths stored for another number of columns cannot be matched to the new ones, so they all
    // return to the default.
    if (int64_t(g->column_widths.size()) != m) g->column_widths.assign(size_t(m), g->hot.default_column_width);
    g->column_offsets[0] = 0;
    for (int64_t i = 0; i < m; ++i) g->column_offsets[size_t(i + 1)] = g->column_offsets[size_t(i)] + g->column_widths[size_t(i)];
    // The dirty bitmap's cell numbering uses the column count, so it is adjusted together with the
    // offsets.
    ensure_dirty_capacity(g, m);
}

float grid_measure_text_width(std::string_view text, VXUI_Font_Type font) {
    if (text.empty()) return 0;
    return vxui_measure_text(text, font, vxui_font_size_for(font), 0).width;
}

// ---- Sort indicator -------------------------------------------------------------------

Grid_Sort_Indicator_Layout grid_sort_indicator_layout(Grid_Style_Interface* p, VXUI_Font_Type font,
                                                      Grid_Sort_Direction direction, int64_t priority,
                                                      float font_size) {
    Grid_Sort_Indicator_Layout l{};
    // An unsorted column gets a zeroed layout, so header_width can add total_width without a test
    // of its own.
    if (direction == Grid_Sort_Direction::None) return l;
    // Defaults that positive style metrics replace. At font size 15 the icon is 9 and the gap 4,
    // so an indicator without a number takes 13.
    l.icon_size = 0.6f * font_size;
    l.gap = 4;
    if (p && p->get_metrics) {
        Grid_Style_Metrics m = p->get_metrics(p->userdata);
        if (m.icon_size_px > 0) l.icon_size = m.icon_size_px;
        if (m.sort_icon_gap_px > 0) l.gap = m.sort_icon_gap_px;
    }
    l.priority_font_size = std::max(0.6f * font_size, 8.0f);
    l.priority_gap = std::max(l.gap / 2, 2.0f);
    // Only priorities from 2 on get a number; the column sorted first, or alone, shows just the
    // icon.
    if (priority >= 2) {
        l.priority_text = grid_temp_printf("%lld", static_cast<long long>(priority));
        l.priority_text_width = vxui_measure_text(l.priority_text, font, l.priority_font_size, 0).width;
    }
    l.total_width = l.gap + l.icon_size + (l.priority_text_width > 0 ? l.priority_gap + l.priority_text_width : 0);
    // The stroke follows the icon within limits: an icon of 9 gives 1.62, while one of 20 would
    // give 3.6 and is held at 2.
    l.stroke_width = std::clamp(0.18f * l.icon_size, 1.0f, 2.0f);
    l.present = 1;
    return l;
}

// ---- Autosize -----------------------------------------------------------------------------

namespace {

// What every measured width of one sizing pass shares.
struct Autosize_Metrics {
    Grid_Style_Interface* p = nullptr;
    const Grid_Core* core = nullptr;
    void* ud = nullptr;
    float font_size = 0, rh = 0, ti = 16, ta = 0, expander = 0, pad = 0;
    const Grid_Tree* tree = nullptr;  // with get_info
};

Autosize_Metrics autosize_metrics(VXUI_Grid* g) {
    Autosize_Metrics a;
    a.p = style_check(g);
    a.core = core_of(g);
    a.ud = g->interface ? g->interface->userdata : nullptr;
    const VXUI_Theme_Metrics& tm = theme_get_current()->metrics;
    a.font_size = vxui_font_size_for(g->font);
    a.rh = grid_uniform_row_height(g);
    float hp = tm.grid_header_padding_h, cp = tm.grid_cell_padding_h;
    if (a.p->get_metrics) {
        Grid_Style_Metrics m = a.p->get_metrics(a.p->userdata);
        if (m.header_padding_h > 0) hp = m.header_padding_h;
        if (m.cell_padding_h > 0) cp = m.cell_padding_h;
        if (m.tree_indent_px > 0) a.ti = m.tree_indent_px;
    }
    const Grid_Tree* tree = g->interface ? g->interface->tree : nullptr;
    if (tree && tree->get_info) a.tree = tree;
    // An eighth of the font size, rounded to a whole number. Font size 16 gives k = 2, so the
    // expander takes 8 plus a margin of 8, 16 in all.
    const float k = std::trunc(a.font_size * 0.5f * 0.25f + 0.5f);
    a.expander = std::max(4.0f * k, 4.0f) + 8.0f;
    a.ta = a.tree ? a.expander : 0.0f;
    // The larger of the two paddings serves headers and cells alike: 6 for cells and 8 for headers
    // give 16 for both sides.
    a.pad = std::max(2 * cp, 2 * hp);
    if (g->show_filter_icons) a.pad += 0.8f * a.font_size + 8;
    return a;
}

// The rows a sizing pass samples: [row_start, row_end) limited to the rows
// and to 50 of them; an empty range samples the first 50 rows.
void sampled_rows(VXUI_Grid* g, int64_t row_start, int64_t row_end, int64_t* from, int64_t* to) {
    const int64_t rows = grid_model_row_count(g);
    *from = row_start;
    *to = std::min(row_end, rows);
    // The emptiness test looks at the range as passed in, not the limited one, so a non-empty
    // range past the last row samples nothing instead of falling back to the top. With 1000 rows,
    // [200, 400) becomes [200, 250).
    if (row_start >= row_end && rows > 0) {
        *from = 0;
        *to = std::min<int64_t>(rows, 50);
    }
    *to = std::min(*to, *from + 50);
    *from = std::max<int64_t>(*from, 0);
}

// The width cell (r, j) asks for: its text, tree indent and renderer extras
// plus the paddings; 0 for an empty cell.
float cell_width(VXUI_Grid* g, const Autosize_Metrics& a, int64_t r, int64_t j) {
    Grid_Cell_Value v = a.core->get_cell_value(r, j, a.ud);
    Grid_Column_Type type = a.core->get_column_type ? a.core->get_column_type(j, a.ud) : Grid_Column_Type::Unknown;
    Grid_Cell_Context ctx{};
    ctx.region = Grid_Region::Body;
    ctx.row = r;
    ctx.col = j;
    ctx.mapped_row = r;
    ctx.font = g->font;
    Grid_Cell_Style style =
        a.p->get_cell_style ? a.p->get_cell_style(&ctx, &v, type, a.p->userdata) : Grid_Cell_Style{};
    std::string_view text = grid_format_cell_value(&v, type, &style.format, nullptr);
    // The width follows the selected option's text. A selection outside the options keeps the
    // formatted value instead of indexing past the list.
    if (style.renderer == Grid_Cell_Renderer::Dropdown && v.kind == Grid_Cell_Kind::Dropdown &&
        v.dropdown.selected >= 0 && v.dropdown.selected < int64_t(v.dropdown.options.size())) {
        text = v.dropdown.options[size_t(v.dropdown.selected)];
    }
    float w = grid_measure_text_width(text, g->font);
    float indent = 0;
    if (j == 0 && a.tree) {
        Tree_Node_Info info = a.tree->get_info(r, a.ud);
        // In column 0 the indent grows with depth: depth 2 at 16 per level adds 32, and an
        // expandable row adds the expander's room on top.
        if (info.depth >= 1) indent = float(info.depth) * a.ti;
        if (info.is_expandable) indent += a.ta;
    }
    float extra = 0;
    // A checkbox needs room for its box even when its text is short, 14.4 for rows 24 high. A
    // dropdown gets 0.3 of the row height plus 8 beside its text, 15.2 in the same case.
    if (style.renderer == Grid_Cell_Renderer::Checkbox) w = std::max(w, 0.6f * a.rh);
    else if (style.renderer == Grid_Cell_Renderer::Dropdown) extra = 0.3f * a.rh + 8;
    // Padding is added only when there is something to pad, so a column of empty cells is not
    // widened by its padding.
    return (w != 0 || extra != 0 || indent != 0) ? extra + indent + w + a.pad : 0.0f;
}

// The width column i's header asks for: label, paddings, expanders and the
// sort indicator; 0 for an empty label.
float header_width(VXUI_Grid* g, const Autosize_Metrics& a, int64_t i) {
    const Grid_Column_Tree* ctree = g->interface ? g->interface->column_tree : nullptr;
    const Grid_State* st = g->interface ? g->interface->state : nullptr;
    std::string_view name = a.core && a.core->get_column_name ? a.core->get_column_name(i, a.ud) : std::string_view{};
    Grid_Column_Type type =
        a.core && a.core->get_column_type ? a.core->get_column_type(i, a.ud) : Grid_Column_Type::Unknown;
    Grid_Sort_State sort = st && st->get_sort_state ? st->get_sort_state(i, a.ud) : Grid_Sort_State{};
    Grid_Cell_Context hctx{};
    hctx.region = Grid_Region::Column_Header;
    hctx.col = i;
    hctx.is_header = true;
    hctx.sort_state = sort;
    if (st && st->get_filter_state) hctx.filter_state = st->get_filter_state(i, a.ud);
    hctx.mapped_row = -1;
    hctx.font = g->font;
    Grid_Cell_Style hs =
        a.p->get_header_style ? a.p->get_header_style(&hctx, name, type, a.p->userdata) : Grid_Cell_Style{};
    Grid_Cell_Value label{};
    label.kind = Grid_Cell_Kind::String;
    label.str = name;
    std::string_view text = grid_format_cell_value(&label, Grid_Column_Type::String, &hs.format, nullptr);
    // An empty label asks for nothing, not even room for an expander or sort icon; the width then
    // comes from the cells or the provider.
    if (text.empty()) return 0;
    float candidate = grid_measure_text_width(text, g->font) + a.pad;
    if (i == 0) candidate += a.ta;
    if (ctree && ctree->get_info && ctree->get_info(i, a.ud).is_expandable) candidate += a.expander;
    // Adds 0 for an unsorted column, so the width a header asks for changes when sorting is turned
    // on or a priority number appears.
    candidate += grid_sort_indicator_layout(a.p, g->font, sort.state, sort.priority, a.font_size).total_width;
    return candidate;
}

// Sizes every column from its header and, with `sample_data`, the sampled
// rows' texts. With `grow` a column keeps its width when that is larger.
void size_columns(VXUI_Grid* g, int64_t row_start, int64_t row_end, bool sample_data, bool grow) {
    auto started = std::chrono::steady_clock::now();
    // The destructor adds the elapsed time on each way out, including the early return for a model
    // without columns. It adds to the counter, so several passes in one frame are summed.
    struct Timer {
        VXUI_Grid* g;
        std::chrono::steady_clock::time_point t0;
        ~Timer() {
            g->stats.frame_column_width_ns +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
        }
    } timer{g, started};
    const Autosize_Metrics a = autosize_metrics(g);
    int64_t c = grid_model_header_column_count(g);
    if (c < 1) return;
    // Stored widths that do not match the column count belong to other columns, so they are
    // dropped and cannot serve as a lower limit for growing.
    if (int64_t(g->column_widths.size()) != c) {
        g->column_widths.assign(size_t(c), 0.0f);
        grow = false;
    }
    std::vector<float> sampled(size_t(c), 0.0f);
    if (sample_data && a.core && a.core->get_cell_value) {
        int64_t from = 0, to = 0;
        sampled_rows(g, row_start, row_end, &from, &to);
        for (int64_t r = from; r < to; ++r)
            for (int64_t j = 0; j < c; ++j) sampled[size_t(j)] = std::max(sampled[size_t(j)], cell_width(g, a, r, j));
    }
    for (int64_t i = 0; i < c; ++i) {
        // The widest of three requests wins: the provider's column width, the sampled cells and
        // the header.
        float width = std::max(
            a.p->get_column_width ? a.p->get_column_width(Grid_Region::Body, i, a.p->userdata) : 0.0f,
            sampled[size_t(i)]);
        width = std::max(width, header_width(g, a, i));
        if (grow) width = std::max(width, g->column_widths[size_t(i)]);
        g->column_widths[size_t(i)] = width;
    }
    float widget_w = g->parent.box_model.computed_rect.w;
    // Shrinks the first column to what the others leave, but not below its header. In a widget 400
    // wide with 300 taken, a first column wanting 250 gets 100, or 120 if its header needs that.
    // An unsized widget is skipped.
    if (g->first_column_fits_space && widget_w > 0) {
        float rest = widget_w;
        for (int64_t i = 1; i < c; ++i) rest -= g->column_widths[size_t(i)];
        float& first = g->column_widths[0];
        first = std::max(std::min(first, rest), header_width(g, a, 0));
    }
    // Runs after the first column was fitted, so it sees the final rest. The last column is
    // widened to fill the space and is left alone when the rest is smaller than its width.
    if (g->last_column_fills_space && widget_w > 0) {
        float rest = widget_w;
        for (int64_t i = 0; i + 1 < c; ++i) rest -= g->column_widths[size_t(i)];
        if (rest > g->column_widths[size_t(c - 1)]) g->column_widths[size_t(c - 1)] = rest;
    }
    grid_rebuild_column_offsets(g);
}

}  // namespace

// Returns the width the column's header and cells in [row_from, row_to) ask for, without storing
// it. It measures every row in the range, not a sample of 50, so the cost grows with the range;
// the provider's own column width is not considered.
float grid_measure_column(VXUI_Grid* g, int64_t column, int64_t row_from, int64_t row_to) {
    if (!g || !g->interface || column < 0 || column >= grid_model_header_column_count(g)) return 0;
    const Autosize_Metrics a = autosize_metrics(g);
    float width = header_width(g, a, column);
    if (a.core && a.core->get_cell_value) {
        const int64_t to = std::min(row_to, grid_model_row_count(g));
        for (int64_t r = std::max<int64_t>(row_from, 0); r < to; ++r)
            width = std::max(width, cell_width(g, a, r, column));
    }
    return width;
}

void grid_update_column_widths(VXUI_Grid* g, int64_t row_start, int64_t row_end, bool sample_data) {
    size_columns(g, row_start, row_end, sample_data, false);
}

// Keeps columns from narrowing as other rows are sampled. The first-column fit in size_columns
// still applies afterwards and may reduce column 0.
void grid_grow_column_widths(VXUI_Grid* g, int64_t row_start, int64_t row_end, bool sample_data) {
    size_columns(g, row_start, row_end, sample_data, true);
}

// Sets the seen range to an inverted, empty one, so any real row range lies outside it.
void grid_autosize_remeasure(VXUI_Grid* g) {
    if (!g) return;
    g->autosize_seen_row_start = INT64_MAX;
    g->autosize_seen_row_end = INT64_MIN;
}

// Condenses the sort state into one number, so a caller can compare it with an earlier value
// instead of keeping a copy. Moving a sort to another column, reversing it or changing its
// priority feeds different bytes into the hash.
uint64_t grid_sort_signature(const VXUI_Grid* g) {
    const Grid_State* st = g && g->interface ? g->interface->state : nullptr;
    if (!st || !st->get_sort_state) return 0;
    void* ud = g->interface->userdata;
    const int64_t c = grid_model_header_column_count(g);
    uint64_t h = 1469598103934665603ull;  // FNV-1a over (column, direction, priority)
    auto mix = [&h](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    for (int64_t i = 0; i < c; ++i) {
        const Grid_Sort_State s = st->get_sort_state(i, ud);
        if (s.state == Grid_Sort_Direction::None) continue;
        mix(uint64_t(i));
        mix(uint64_t(s.state));
        mix(uint64_t(s.priority));
    }
    // With no sorted column nothing was mixed in and the start value is still there; it is turned
    // into 0, the same answer as for a model without sort state.
    return h == 1469598103934665603ull ? 0 : h;
}

// ---- Custom row heights ----------------------------------------------------------------------

bool grid_dynamic_refresh_visible_custom_row_heights(VXUI_Grid* g, VXUI_Rect rect) {
    const Grid_Core* core = core_of(g);
    int64_t n = grid_model_row_count(g), c = grid_model_column_count(g);
    if (!core || n < 1 || c < 1 || !g->hot.has_variable_heights) return false;
    if (g->hot.header_height < 0) grid_auto_header_height(g);
    // The lookups that follow search the offset table, so it must be current before the rows in
    // view are determined.
    if (g->row_heights_dirty) grid_build_row_offsets(g);
    float body = std::max(0.0f, rect.h - g->hot.header_height);
    int64_t first = grid_row_at_y(g, g->hot.scroll_offset_y);
    int64_t last = grid_row_at_y(g, g->hot.scroll_offset_y + body);
    // One extra row on each side is measured: rows 10 to 20 in view give [9, 22), which is rows 9
    // to 21.
    int64_t from = std::max<int64_t>(first - 1, 0), to = std::min<int64_t>(last + 2, n);
    if (from >= to) return false;
    Grid_Style_Interface* p = style_check(g);
    void* ud = g->interface->userdata;
    float total = 0;
    if (!g->column_offsets.empty()) total = g->column_offsets.back();
    else for (float w : g->column_widths) total += w;
    // A substitute width for columns that have none: an equal share of the visible or the total
    // width, whichever is smaller. A 400 wide rect and four columns totalling 600 give 100 each.
    float fw = (total <= 0 || rect.w < total) ? rect.w / float(c) : total / float(c);
    const Grid_Tree* tree = g->interface->tree;
    int64_t lowest = -1;
    for (int64_t r = from; r < to; ++r) {
        // Starting from the present height means this pass can raise a row but not lower it; the
        // tallest custom cell decides.
        float old = grid_get_row_height(g, r), best = old;
        bool measured = false;
        int64_t mapped = r;
        if (g->interface->map_row) {
            int64_t m = 0;
            mapped = g->interface->map_row(r, &m, ud) ? m : -1;
        }
        for (int64_t j = 0; j < c; ++j) {
            Grid_Cell_Value v = core->get_cell_value ? core->get_cell_value(r, j, ud) : Grid_Cell_Value{};
            Grid_Column_Type type = core->get_column_type ? core->get_column_type(j, ud) : Grid_Column_Type::Unknown;
            Grid_Cell_Context ctx{};
            ctx.region = Grid_Region::Body;
            ctx.row = r;
            ctx.col = j;
            ctx.is_selected = r == g->hot.selected_row;
            ctx.is_hovered = r == g->hot.hover_row;
            ctx.mapped_row = mapped;
            ctx.font = g->font;
            if (j == 0 && tree && tree->get_info) ctx.tree_info = tree->get_info(r, ud);
            if (!p->get_cell_style) continue;
            Grid_Cell_Style style = p->get_cell_style(&ctx, &v, type, p->userdata);
            if (style.renderer != Grid_Cell_Renderer::Custom || !core->get_custom_content) continue;
            Custom_Content cc = core->get_custom_content(r, j, ud);
            if (!cc.get_height) continue;
            float width = grid_column_width(g, j);
            // Written as a negation so that NaN takes the substitute width too.
            if (!(width > 0)) width = fw > 0 ? fw : 100.0f;
            float h = cc.get_height(r, j, cc.userdata, width);
            if (h > 0) {
                measured = true;
                best = std::max(best, h);
            }
        }
        // Differences up to half a unit are ignored, so rounding in a cell's answer does not
        // trigger a rebuild on each pass.
        if (measured && std::fabs(best - old) > 0.5f) {
            g->row_heights[r] = best;
            // Rows are visited in ascending order, so the first one changed is the lowest and the
            // offsets above it remain valid.
            if (lowest < 0) lowest = r;
            std::printf("[grid_height_trace] row=%lld old=%.2f new=%.2f\n", static_cast<long long>(r), double(old),
                        double(best));
        }
    }
    if (lowest < 0) return false;
    // The style check may have marked heights dirty again since the rebuild above, from row 0.
    // Taking the smaller index keeps that wider range instead of narrowing it to the rows changed
    // here.
    if (g->row_heights_dirty) {
        g->row_heights_dirty_from = std::min(g->row_heights_dirty_from, lowest);
    } else {
        g->row_heights_dirty_from = lowest;
        g->row_heights_dirty = true;
    }
    g->row_heights_generation++;
    grid_build_row_offsets(g);
    return true;
}
