// The grid's six listeners: presses (header sort, column-tree toggles, the
// filter icon, resize start, row expander, cell content, selection), button
// release, double click, hover tracking, wheel and keys (an open dropdown
// list's own among them); and the resize hit test they share. A handler
// changes only the grid record and the UI state's cursor request; data
// changes go through the model's procedures.
//
// Sections: helpers · resize hit test · press · release · double click ·
//           motion · wheel · keys
#include "vxui_grid.h"

#include "grid_cell_click.h"
#include "grid_filter.h"
#include "vxui_events.h"
#include "vxui_text_measure.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <algorithm>
#include <cmath>

// ---- Helpers ---------------------------------------------------------------------

namespace {

// A pointer position relative to the grid's top-left corner, with no scroll applied. Handlers add
// the horizontal scroll to get a content x; for a content y they add the vertical scroll and take
// off the header height.
struct Local {
    float x, y;
};

Local local_point(const VXUI_Grid* g, const VXUI_MouseEvent* e) {
    const VXUI_Rect& r = g->parent.box_model.computed_rect;
    return {e->x - r.x, e->y - r.y};
}

// A negative header_height means the height has not been worked out yet, so it is resolved here
// before a handler compares y against it. A null widget comes back as null, which the callers test
// for. The cast needs `widget` to be the base at the head of a grid record.
VXUI_Grid* grid_of(VXUI_WidgetBase* widget) {
    VXUI_Grid* g = reinterpret_cast<VXUI_Grid*>(widget);
    if (g && g->hot.header_height < 0) grid_auto_header_height(g);
    return g;
}

// The row under content y and its top and height; -1 when outside [0, rows).
struct Row_Hit {
    int64_t row;
    float top, height;
};

Row_Hit row_at_content_y(VXUI_Grid* g, float cy, int64_t rows) {
    Row_Hit hit{-1, 0, 0};
    if (g->hot.has_variable_heights) {
        // grid_row_at_y searches the offset table as it stands, so a stale table has to be rebuilt
        // first or the point would be matched against old row tops.
        if (g->row_heights_dirty) grid_build_row_offsets(g);
        int64_t row = grid_row_at_y(g, cy);
        // A row the table does not reach gets an estimated top: row 0's height times the row
        // index.
        hit.top = row < int64_t(g->row_offsets.size()) ? g->row_offsets[size_t(row)]
                                                       : grid_get_row_height(g, 0) * float(row);
        hit.height = grid_get_row_height(g, row);
        hit.row = row;
    } else {
        float h = grid_uniform_row_height(g);
        // The range is tested before the cast because converting a NaN or out-of-range double to
        // int64_t is undefined; both end up as -1. With rows 24 high, cy 70 gives 2.9, so row 2
        // with its top at 48.
        double r = std::trunc(double(cy) / double(h));
        hit.row = r >= 0 && r < 9.2e18 ? int64_t(r) : -1;
        hit.top = float(r) * h;
        hit.height = h;
    }
    // A miss is signalled through `row` alone; top and height still hold computed values, so
    // callers must test `row` before using them.
    if (hit.row < 0 || hit.row >= rows) hit.row = -1;
    return hit;
}

// The column whose span [x_i, x_i + width_i) holds content x, walking the
// widths from 0; -1 when none.
int64_t column_by_walk(const VXUI_Grid* g, float cx, int64_t columns) {
    float x = 0;
    for (int64_t i = 0; i < columns; ++i) {
        // The width falls back to the default column width when the offset table does not cover
        // the column, so the walk works before the first layout. Unlike grid_column_at_x, which
        // clamps to the nearest column, this reports -1 for a point beside the columns.
        float w = grid_column_width(g, i);
        if (x <= cx && cx < x + w) return i;
        x += w;
    }
    return -1;
}

// Header plus content less the widget's height, and 0 when everything fits. A 30 high header, 100
// rows of 24 and a 400 high widget give 30 + 2400 - 400 = 2030.
float max_scroll_y(VXUI_Grid* g) {
    return std::max(g->hot.header_height + grid_content_height(g) - g->parent.box_model.computed_rect.h, 0.0f);
}

// Call this after changing the vertical offset: the visible row range is derived from the offset,
// so it is refreshed once the offset is back within its limits.
void clamp_scroll_y(VXUI_Grid* g) {
    g->hot.scroll_offset_y = std::clamp(g->hot.scroll_offset_y, 0.0f, max_scroll_y(g));
    grid_update_visible_range(g);
}

// The horizontal counterpart. It leaves the visible range alone, because grid_update_visible_range
// derives rows from the vertical offset and does not read the horizontal one.
void clamp_scroll_x(VXUI_Grid* g, int64_t columns) {
    float total = 0;
    for (int64_t i = 0; i < columns; ++i) total += grid_column_width(g, i);
    float limit = std::max(total - g->parent.box_model.computed_rect.w, 0.0f);
    g->hot.scroll_offset_x = std::clamp(g->hot.scroll_offset_x, 0.0f, limit);
}

}  // namespace

// Decides whether a checkbox cell shows as checked for values that need not be Bool. Strings are
// tested for emptiness alone, so the text "0" counts as true; kinds without a case, such as
// Dropdown, count as false.
bool grid_cell_value_truthy(const Grid_Cell_Value& v) {
    switch (v.kind) {
        case Grid_Cell_Kind::Bool: return v.b;
        case Grid_Cell_Kind::I32: return v.i32 != 0;
        case Grid_Cell_Kind::I64: return v.i64 != 0;
        case Grid_Cell_Kind::U64: return v.u64 != 0;
        case Grid_Cell_Kind::F32: return v.f32 != 0.0f;  // NaN counts as non-zero
        case Grid_Cell_Kind::F64: return v.f64 != 0.0;
        case Grid_Cell_Kind::String: return !v.str.empty();
        default: return false;
    }
}

// ---- Resize hit test -----------------------------------------------------------------

int64_t grid_column_resize_hit_test(VXUI_Grid* g, float x, float y) {
    if (!g) return -1;
    if (g->hot.header_height < 0) grid_auto_header_height(g);
    if (y < 0 || y > g->hot.header_height) return -1;
    if (!g->interface || !g->interface->core || !g->interface->core->column_count) return -1;
    int64_t c = grid_model_header_column_count(g);
    const std::vector<float>& o = g->column_offsets;
    // A single column has no inner edge to drag, and a table shorter than the column count would
    // be read past its end below.
    if (c < 2 || int64_t(o.size()) < c + 1) return -1;
    float cx = x + g->hot.scroll_offset_x;
    int64_t count = int64_t(o.size());
    int64_t k = std::upper_bound(o.begin(), o.end(), cx) - o.begin();
    if (k >= count) k = count - 1;
    int64_t j = k - 1;
    int64_t candidate = -1;
    // 5 stands for "no left edge in reach". It is larger than the tolerance of 4, so a right edge
    // that qualifies then wins the comparison with d1.
    float d1 = 5;
    // k is 1 when the pointer is over column 0, whose left edge is the table's start and belongs
    // to no column's right side.
    if (k != 1 && j >= 0) {
        d1 = std::fabs(cx - o[size_t(j)]);
        if (d1 <= 4) candidate = j - 1;
        else d1 = 5;
    }
    // The right edge of the pointer's own column wins only when strictly nearer, so in a very
    // narrow column a tie goes to the left edge.
    if (j >= 0 && j != c - 1 && j + 1 < count) {
        float d2 = std::fabs(cx - o[size_t(j + 1)]);
        if (d2 <= 4 && d2 < d1) return j;
    }
    return candidate;
}

// ---- Press ---------------------------------------------------------------------------------

namespace {

// Tries the possible targets in a fixed order: resize edge, filter icon, expandable column, Shift
// click, plain click. The first that applies ends the press, and every path returns true, so a
// header press does not go on to the body.
bool header_press(VXUI_Grid* g, VXUI_State* state, const VXUI_MouseEvent* e, Local p) {
    Grid_Interface* m = g->interface;
    if (e->button == 1) {
        // Tested before the filter icon and sorting because the grab zone overlaps both; a press
        // within reach of an edge must not sort the column as well.
        int64_t col = grid_column_resize_hit_test(g, p.x, p.y);
        if (col >= 0) {
            int64_t c = grid_model_header_column_count(g);
            if (col < c) {
                // The drag starts from the column's present width, so widths and offsets must
                // match the header's column count first. The rebuild works from the body column
                // count, which is why the size is tested again before the drag begins.
                if (int64_t(g->column_widths.size()) != c || int64_t(g->column_offsets.size()) != c + 1)
                    grid_rebuild_column_offsets(g);
                if (int64_t(g->column_offsets.size()) >= c + 1) {
                    g->is_resizing_column = true;
                    g->resize_column = int32_t(col);
                    // Start and pending position begin equal, so the first pass of
                    // grid_apply_pending_resize yields the start width, subject to its minimum of
                    // 40. A column 120 wide, grabbed at 300 and pulled to 340, becomes 160; pulled
                    // to 200 it would be 20 and is raised to 40.
                    g->resize_start_x = g->resize_pending_x = p.x + g->hot.scroll_offset_x;
                    g->resize_start_width = grid_column_width(g, col);
                    g->resize_pending = true;
                    // A release flag left from an earlier drag would make the next upkeep end this
                    // one after its first width.
                    g->resize_release_pending = false;
                    // A width set by hand is never overwritten by autosize.
                    g->hot.autosize_columns = false;
                    g->autosize_columns_done = true;
                }
            }
            if (state) state->cursor_request = VXUI_Cursor_Type::ResizeH;
            return true;
        }
    }
    int64_t c = grid_model_header_column_count(g);
    if (!m || c < 1) return true;
    // The offsets may lag a column count that changed since the last frame.
    if (int64_t(g->column_offsets.size()) < c + 1) return true;
    float cx = p.x + g->hot.scroll_offset_x;
    // grid_column_at_x clamps to the table, so a press right of the last column resolves to that
    // column and w + 1 remains a valid index.
    int64_t w = grid_column_at_x(g, cx);
    float right = g->column_offsets[size_t(w + 1)];
    if (g->show_filter_icons) {
        // The icon's zone is measured back from the column's right edge. Font size 15 and a header
        // padding of 8 give 12 + 8 = 20, so in a column ending at 200 a press from 180 on counts
        // as the icon.
        float zone = 0.8f * vxui_font_size_for(g->font) + theme_get_current()->metrics.grid_header_padding_h;
        if (cx >= right - zone) {
            const VXUI_Rect& r = g->parent.box_model.computed_rect;
            // The header cell in the event's own coordinates: the content offset with the scroll
            // taken off and the grid's position added.
            VXUI_Rect anchor{r.x + g->column_offsets[size_t(w)] - g->hot.scroll_offset_x, r.y, grid_column_width(g, w),
                             g->hot.header_height};
            bool redraw = false;
            // A model with its own filter procedure replaces the built-in dropdown. The press is
            // consumed either way, so it does not sort the column.
            if (m->interaction && m->interaction->on_filter_click) {
                redraw = m->interaction->on_filter_click(w, m->userdata, anchor);
            } else if (state) {
                redraw = grid_filter_open_dropdown(state, e->head.widget, g, w, anchor);
            }
            if (redraw) grid_request_redraw(g, state);
            return true;
        }
    }
    const Grid_Column_Tree* ct = m->column_tree;
    const Grid_Interaction* in = m->interaction;
    // An expandable column toggles instead of sorting. A Shift press on a model without a Shift
    // procedure falls through to the plain header click.
    if (ct && ct->get_info && ct->toggle_expand && ct->get_info(w, m->userdata).is_expandable) {
        ct->toggle_expand(w, m->userdata);
    } else if ((e->modifiers & VXUI_Mod_Shift) && in && in->on_header_shift_click) {
        in->on_header_shift_click(w, m->userdata);
    } else if (in && in->on_header_click) {
        in->on_header_click(w, m->userdata);
    }
    grid_request_redraw(g, state);
    return true;
}

// Offers the press to the tree expander in column 0, then to interactive cell content, and selects
// the row only when neither takes it. It returns true on every path, including the ones that find
// no row.
bool body_press(VXUI_Grid* g, VXUI_State* state, const VXUI_MouseEvent* e, Local p) {
    Grid_Interface* m = g->interface;
    int64_t rows = grid_model_row_count(g), c = grid_model_column_count(g);
    if (!m || rows < 1 || c < 1) return true;
    // Columns the last frame has not laid out yet take no presses.
    if (int64_t(g->column_offsets.size()) < c + 1) return true;
    // Content y counts from the top of row 0. A press at 100 with scroll 240 and a header of 30
    // gives 310, which is row 12 when rows are 24 high.
    float cy = p.y + g->hot.scroll_offset_y - g->hot.header_height;
    if (cy < 0) return true;
    Row_Hit hit = row_at_content_y(g, cy, rows);
    if (hit.row < 0) return true;
    const int64_t row = hit.row;
    int64_t col = grid_column_at_x(g, p.x + g->hot.scroll_offset_x);
    void* ud = m->userdata;
    const Grid_Tree* tree = m->tree;
    if (col == 0 && tree && tree->get_info) {
        Tree_Node_Info info = tree->get_info(row, ud);
        if (info.is_expandable) {
            float first = g->column_offsets.empty() ? 0.0f : g->column_offsets[0];
            float xc = p.x - first + g->hot.scroll_offset_x;
            Grid_Style_Interface* sp = grid_get_style_interface(g);
            // The fallback indent matches the default in autosize_metrics, so column 0 is measured
            // with the same indent per level that presses are tested against.
            float indent = 16;
            if (sp->get_metrics) {
                float t = sp->get_metrics(sp->userdata).tree_indent_px;
                if (t > 0) indent = t;
            }
            // The zone starts after the indent and spans the arrow glyph and two spaces. At depth
            // 2 with indent 16 it begins at 32. A press in column 0 outside the zone goes on to
            // cell content or selection.
            float left = float(std::max(info.depth, 0)) * indent;
            float right = left + grid_measure_text_width("\u25B6", g->font) + 2 * grid_measure_text_width(" ", g->font);
            if (left <= xc && xc <= right) {
                if (tree->toggle_expand) tree->toggle_expand(row, ud);
                // Expanding or collapsing alters the set of rows, so size, geometry and text are
                // all marked stale rather than just asking for a repaint.
                g->parent.dirty_flags = uint8_t(g->parent.dirty_flags | vxui_bit(Dirty_Flag::Preferred_Size) |
                                                vxui_bit(Dirty_Flag::Geometry) | vxui_bit(Dirty_Flag::Text));
                grid_request_frame();
                if (state && state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
                return true;
            }
        }
    }
    // Offsets left from a wider model can still name a column the model no longer has.
    if (col >= c) return true;
    Grid_Style_Interface* sp = grid_get_style_interface(g);
    if (sp->get_cell_style && m->core) {
        Grid_Cell_Value v = m->core->get_cell_value ? m->core->get_cell_value(row, col, ud) : Grid_Cell_Value{};
        Grid_Column_Type type = m->core->get_column_type ? m->core->get_column_type(col, ud) : Grid_Column_Type::Unknown;
        int64_t mapped = row;
        if (m->map_row) {
            int64_t out = 0;
            // A row that map_row declines is passed on as -1; without the procedure the row maps
            // to itself.
            mapped = m->map_row(row, &out, ud) ? out : -1;
        }
        // The style provider chooses the renderer and may base it on selection or hover, so the
        // context carries the grid's present state.
        Grid_Cell_Context ctx{};
        ctx.region = Grid_Region::Body;
        ctx.row = row;
        ctx.col = col;
        ctx.is_selected = row == g->hot.selected_row;
        ctx.is_hovered = row == g->hot.hover_row;
        ctx.mapped_row = mapped;
        ctx.font = g->font;
        if (col == 0 && tree && tree->get_info) ctx.tree_info = tree->get_info(row, ud);
        Grid_Cell_Style style = sp->get_cell_style(&ctx, &v, type, sp->userdata);
        Cell_Content content;
        bool interactive = true;
        if (style.renderer == Grid_Cell_Renderer::Custom && m->core->get_custom_content) {
            Custom_Content cc = m->core->get_custom_content(row, col, ud);
            // Custom content without any of these four procedures has nothing to receive a press,
            // so the cell selects its row like a plain one.
            if (!cc.render && !cc.hit_test && !cc.on_click && !cc.widget_factory) interactive = false;
            else content = cc;
        } else if (style.renderer == Grid_Cell_Renderer::Dropdown && v.kind == Grid_Cell_Kind::Dropdown) {
            content = Dropdown_Content{v.dropdown.selected, v.dropdown.options, v.dropdown.enabled};
        } else if (style.renderer == Grid_Cell_Renderer::Checkbox) {
            content = Boolean_Content{grid_cell_value_truthy(v), true};
        } else {
            interactive = false;
        }
        if (interactive) {
            const VXUI_Rect& r = g->parent.box_model.computed_rect;
            // The cell's rectangle in the event's coordinates, so that e->x - cell.x is the
            // position inside the cell. A grid at x 10, column offset 200 and scroll 50 put the
            // cell at 160; a press at 175 is then 15 into it.
            VXUI_Rect cell{r.x + g->column_offsets[size_t(col)] - g->hot.scroll_offset_x,
                           r.y + g->hot.header_height + hit.top - g->hot.scroll_offset_y, grid_column_width(g, col),
                           hit.height};
            if (grid_cell_content_click(state, g, e->head.widget, row, col, &content, cell, e->x - cell.x,
                                        e->y - cell.y))
                return true;
        }
    }
    // Clearing the selection this way does not call on_selection_change.
    if (row == g->hot.selected_row && g->toggle_selection_on_reclick) {
        g->hot.selected_row = g->hot.selected_column = -1;
        grid_request_redraw(g, state);
        return true;
    }
    // The selection is stored before the callback runs, so code reached from the callback sees the
    // new row.
    g->hot.selected_row = int32_t(row);
    g->hot.selected_column = int32_t(col);
    grid_request_redraw(g, state);
    // Last: the callback may close dropdowns, free this grid's model or grow
    // the grid pool, so nothing of the grid is touched after it.
    if (g->on_selection_change) g->on_selection_change(g->parent.name, row, col, g->selection_callback_userdata);
    return true;
}

}  // namespace

// Splits presses at the header's lower edge; a y equal to header_height already belongs to the
// body. A press above the grid's top is consumed without effect.
bool grid_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Grid* g = grid_of(widget);
    if (!g) return false;
    auto* e = reinterpret_cast<VXUI_MouseEvent*>(event);
    auto* state = static_cast<VXUI_State*>(userdata);
    Local p = local_point(g, e);
    if (p.y >= 0 && p.y < g->hot.header_height) return header_press(g, state, e, p);
    if (p.y >= g->hot.header_height) return body_press(g, state, e, p);
    return true;
}

// ---- Release ---------------------------------------------------------------------------------

bool grid_on_mouse_up(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Grid* g = grid_of(widget);
    if (!g) return false;
    if (!g->is_resizing_column) {
        g->is_dragging_scrollbar = false;
        return true;
    }
    auto* e = reinterpret_cast<VXUI_MouseEvent*>(event);
    auto* state = static_cast<VXUI_State*>(userdata);
    Local p = local_point(g, e);
    // The release position is recorded as the last pending one, so the final width follows the
    // pointer even if no motion event came just before.
    if (g->resize_column >= 0) {
        g->resize_pending_x = p.x + g->hot.scroll_offset_x;
        g->resize_pending = true;
    }
    // resize_column is kept on purpose: grid_apply_pending_resize still needs it for the final
    // width and clears it through end_drag once it sees the release flag.
    g->is_resizing_column = false;
    g->resize_release_pending = true;
    if (state) {
        state->cursor_request = grid_column_resize_hit_test(g, p.x, p.y) >= 0 ? VXUI_Cursor_Type::ResizeH
                                                                             : VXUI_Cursor_Type::Arrow;
    }
    return true;
}

// ---- Double click ------------------------------------------------------------------------------

bool grid_on_double_click(VXUI_Event* event, VXUI_WidgetBase* widget, void*) {
    VXUI_Grid* g = grid_of(widget);
    if (!g || !g->on_double_click) return false;
    auto* e = reinterpret_cast<VXUI_MouseEvent*>(event);
    Local p = local_point(g, e);
    int64_t rows = grid_model_row_count(g), c = grid_model_column_count(g);
    if (rows < 1 || c < 1) return false;
    float cy = p.y + g->hot.scroll_offset_y - g->hot.header_height;
    if (cy < 0) return false;
    Row_Hit hit = row_at_content_y(g, cy, rows);
    if (hit.row < 0) return false;
    // Uses the walk rather than the clamping lookup, so a double click right of the last column is
    // reported as unhandled instead of landing on that column.
    int64_t col = column_by_walk(g, p.x + g->hot.scroll_offset_x, c);
    if (col < 0) return false;
    g->on_double_click(g->parent.name, hit.row, col, g->double_click_userdata);
    return true;
}

// ---- Motion --------------------------------------------------------------------------------------

bool grid_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Grid* g = grid_of(widget);
    if (!g) return false;
    auto* e = reinterpret_cast<VXUI_MouseEvent*>(event);
    auto* state = static_cast<VXUI_State*>(userdata);
    Local p = local_point(g, e);
    // During a drag only the pointer is recorded and hover stays as it was; the width itself is
    // applied by the frame upkeep.
    if (g->is_resizing_column) {
        if (g->resize_column >= 0) {
            g->resize_pending_x = p.x + g->hot.scroll_offset_x;
            g->resize_pending = true;
        }
        if (state) state->cursor_request = VXUI_Cursor_Type::ResizeH;
        return true;
    }
    if (p.y >= 0 && p.y < g->hot.header_height && state && grid_column_resize_hit_test(g, p.x, p.y) >= 0) {
        state->cursor_request = VXUI_Cursor_Type::ResizeH;
    }
    int64_t rows = grid_model_row_count(g), c = grid_model_column_count(g);
    if (g->interface && rows >= 1 && c >= 1) {
        int32_t old_row = g->hot.hover_row, old_col = g->hot.hover_column;
        // Cleared first, so moving onto the header or past the rows ends the hover. The old values
        // are compared afterwards, and a redraw is requested only when the hovered cell has
        // changed.
        g->hot.hover_row = g->hot.hover_column = -1;
        float cy = p.y + g->hot.scroll_offset_y - g->hot.header_height;
        if (cy >= 0) {
            int64_t row;
            if (g->hot.has_variable_heights) {
                row = grid_row_at_y(g, cy);
            } else {
                double r = std::trunc(double(cy) / double(grid_uniform_row_height(g)));
                row = r < 9.2e18 ? int64_t(r) : -1;
            }
            if (row >= 0 && row < rows) {
                g->hot.hover_row = int32_t(row);
                g->hot.hover_column = int32_t(column_by_walk(g, p.x + g->hot.scroll_offset_x, c));
            }
        }
        if (old_row != g->hot.hover_row || old_col != g->hot.hover_column) grid_request_redraw(g, state);
    }
    return true;
}

// ---- Wheel ----------------------------------------------------------------------------------------

bool grid_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Grid* g = grid_of(widget);
    if (!g) return false;
    auto* e = reinterpret_cast<VXUI_MouseEvent*>(event);
    // A positive wheel step scrolls towards the top, three rows per unit: a step of 1 with rows 24
    // high moves the offset by -72. The clamp has to follow before the visible range is computed.
    g->hot.scroll_offset_y += e->y * -3.0f * g->hot.default_row_height;
    if (!g->interface) return true;  // without a model only the offset moves
    if (grid_model_row_count(g) >= 1) g->hot.scroll_offset_y = std::clamp(g->hot.scroll_offset_y, 0.0f, max_scroll_y(g));
    grid_update_visible_range(g);
    grid_request_redraw(g, static_cast<VXUI_State*>(userdata));
    return true;
}

// ---- Keys -------------------------------------------------------------------------------------------

namespace {

// Scancodes, as the grid's key handling reads them.
constexpr int32_t SCANCODE_RETURN = 40, SCANCODE_ESCAPE = 41, SCANCODE_DOWN = 81, SCANCODE_UP = 82,
                  SCANCODE_KP_ENTER = 88;

// The keys of an open list (`is_dropdown_list`): Down and Up move the
// highlighted row (the selected row, from the first one when none is) and
// keep it in view, Enter or keypad Enter picks it through the grid's
// `on_selection_change` as a press on it would, Escape closes the list
// unchanged. False for other keys, which the grid handles as always.
bool list_key_down(VXUI_Grid* g, const VXUI_KeyEvent* key, VXUI_State* state) {
    const int64_t rows = grid_model_row_count(g);
    const int64_t row = g->hot.selected_row;
    switch (key->scancode) {
        case SCANCODE_DOWN:
        case SCANCODE_UP: {
            int64_t next = row;
            if (key->scancode == SCANCODE_DOWN) next = std::min(row + 1, rows - 1);
            else if (row > 0) next = row - 1;
            // Covers both ends and the empty list: with no rows `next` is -1, and at the first or
            // last row it equals `row`. The key is still consumed, so the grid does not scroll
            // instead.
            if (next != row && next >= 0) {
                g->hot.selected_row = int32_t(next);
                g->hot.selected_column = 0;
                grid_scroll_row_into_view(g, next);
                grid_request_redraw(g, state);
            }
            return true;
        }
        case SCANCODE_RETURN:
        case SCANCODE_KP_ENTER:
            // Last: the callback closes the list and frees its model.
            if (row >= 0 && row < rows && g->on_selection_change)
                g->on_selection_change(g->parent.name, row, 0, g->selection_callback_userdata);
            return true;
        case SCANCODE_ESCAPE: vxui_close_active_dropdown(state); return true;
        default: return false;
    }
}

}  // namespace

bool grid_on_key_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Grid* g = grid_of(widget);
    if (!g) return false;
    auto* e = reinterpret_cast<VXUI_KeyEvent*>(event);
    // The list sees the key first because Down and Up mean scrolling further on. Keys it declines,
    // such as Page Down, still scroll an open list.
    if (g->is_dropdown_list && list_key_down(g, e, static_cast<VXUI_State*>(userdata))) return true;
    int64_t rows = grid_model_row_count(g), c = grid_model_header_column_count(g);
    if (rows < 1 || c < 1) return false;
    // One page is the height of the body below the header, so paging leaves no row skipped.
    const float page = g->parent.box_model.computed_rect.h - g->hot.header_height;
    Grid_Hot_State& h = g->hot;
    switch (e->scancode) {
        case 75: h.scroll_offset_y -= page; clamp_scroll_y(g); break;                 // Page Up
        case 78: h.scroll_offset_y += page; clamp_scroll_y(g); break;                 // Page Down
        case 74: h.scroll_offset_y = 0; grid_update_visible_range(g); break;          // Home
        case 77: h.scroll_offset_y = max_scroll_y(g); grid_update_visible_range(g); break;  // End
        case 81: h.scroll_offset_y += 3 * h.default_row_height; clamp_scroll_y(g); break;   // Down
        case 82: h.scroll_offset_y -= 3 * h.default_row_height; clamp_scroll_y(g); break;   // Up
        case 79: h.scroll_offset_x += 3 * h.default_column_width; clamp_scroll_x(g, c); break;  // Right
        case 80: h.scroll_offset_x -= 3 * h.default_column_width; clamp_scroll_x(g, c); break;  // Left
        default: return false;
    }
    grid_request_redraw(g, static_cast<VXUI_State*>(userdata));
    return true;
}
