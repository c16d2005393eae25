// The Grid kind's row of the kind table and its procedures: size, hit test,
// markup properties, description, clean-up, and the declare/write pair that
// measures the grid, computes its visible range and column geometry, and runs
// the frame builder.
//
// Sections: model access · redraw · kind procedures · geometry · registration
#include "vxui_grid.h"

#include "grid_filter.h"
#include "geometry_collect.h"
#include "grid_frame_geometry.h"
#include "grid_interface_registry.h"
#include "grid_models_builtin.h"
#include "vx_app_view.h"
#include "vxui_kind_common.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <cmath>
#include <cstddef>

// ---- Model access ----------------------------------------------------------------

int64_t grid_model_row_count(const VXUI_Grid* grid) {
    const Grid_Interface* m = grid ? grid->interface : nullptr;
    // A missing grid, model or procedure counts as no rows, so callers need no checks of their
    // own.
    if (!m || !m->core || !m->core->row_count) return 0;
    return m->core->row_count(Grid_Region::Body, m->userdata);
}

int64_t grid_model_column_count(const VXUI_Grid* grid) {
    const Grid_Interface* m = grid ? grid->interface : nullptr;
    if (!m || !m->core || !m->core->column_count) return 0;
    return m->core->column_count(Grid_Region::Body, m->userdata);
}

int64_t grid_model_header_column_count(const VXUI_Grid* grid) {
    const Grid_Interface* m = grid ? grid->interface : nullptr;
    if (!m || !m->core || !m->core->column_count) return 0;
    // A model that reports no header columns of its own gets as many as the body has.
    const int64_t c = m->core->column_count(Grid_Region::Column_Header, m->userdata);
    return c > 0 ? c : grid_model_column_count(grid);
}

// ---- Redraw ------------------------------------------------------------------------

void grid_request_frame() {
    if (VX_App_View* app = vx_app_current()) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
}

void grid_request_redraw(VXUI_Grid* grid, VXUI_State* state) {
    // The flag is added to those already pending. Grid and state may each be null; a frame is
    // asked for even then.
    if (grid) grid->parent.dirty_flags = uint8_t(grid->parent.dirty_flags | vxui_bit(Dirty_Flag::Geometry));
    grid_request_frame();
    if (state && state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
}

// ---- Kind procedures ------------------------------------------------------------------

VXUI_Size_Policies grid_get_size_policy() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }

VXUI_Intrinsic_Size grid_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    vxui_pool_get_grid_ptr(pool, index);
    // The size comes from the theme alone, so adding rows or columns does not change what the grid
    // asks of the layout.
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    return {m.width_grid, m.height_grid};
}

// Nothing is consumed here: mouse and key input reaches the grid through the listeners that
// grid_register_handlers adds.
bool grid_handle_event(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Event*) {
    vxui_pool_get_grid_ptr(pool, index);
    return false;
}

void grid_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (!base) return;
    kind_set_flag(*base, Widget_Flag::Accepts_Focus, true);
    base->box_model.tab_index = 0;
    using ET = VXUI_EventType;
    const std::pair<ET, VXUI_EventHandler> listeners[] = {
        {ET::MouseDown, grid_on_mouse_down},   {ET::MouseUp, grid_on_mouse_up},
        {ET::DoubleClick, grid_on_double_click}, {ET::MouseMove, grid_on_mouse_move},
        {ET::MouseWheel, grid_on_mouse_wheel}, {ET::KeyDown, grid_on_key_down},
    };
    // The listeners share the caller's userdata pointer, which has to stay valid for as long as
    // they are attached.
    for (const auto& [type, handler] : listeners) {
        VXUI_EventListener l;
        l.event_type = type;
        l.handler = handler;
        l.userdata = userdata;
        l.capture = false;
        l.enabled = true;
        vxui_add_event_listener(base, l);
    }
}

bool grid_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    const VXUI_Rect& r = vxui_pool_get_grid_ptr(pool, index)->parent.box_model.computed_rect;
    // The right and bottom edges are outside: with x 10 and width 100, 10 hits and 110 does not,
    // so two grids side by side never both claim a point.
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// True only when the name is known and the value has the matching variant; otherwise the grid is
// left as it was. A row_height given as a Bool, for instance, falls through to false.
bool grid_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                       const VXUI_PropertyValue* value) {
    VXUI_Grid* g = vxui_pool_get_grid_ptr(pool, index);
    if (!value) return false;
    const bool f32 = value->variant == VXUI_Property_Variant::F32;
    const bool boolean = value->variant == VXUI_Property_Variant::Bool;
    if (name == "row_height" && f32) {
        g->hot.default_row_height = value->f32;
        return true;
    }
    if (name == "header_height" && f32) {
        // A negative height is accepted and makes the next grid_declare work the height out
        // itself.
        g->hot.header_height = value->f32;
        return true;
    }
    if (name == "show_grid_lines" && boolean) {
        g->hot.show_grid_lines = value->boolean;
        return true;
    }
    if (name == "autosize_columns" && boolean) {
        g->hot.autosize_columns = value->boolean;
        // Setting the property, even to the value it had, makes the next grid_declare with
        // autosizing on measure the columns afresh.
        g->autosize_columns_done = false;
        return true;
    }
    return false;
}

std::string grid_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return kind_format("Grid[selected_row=%d]", vxui_pool_get_grid_ptr(pool, index)->hot.selected_row);
}

bool grid_init(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    vxui_pool_get_grid_ptr(pool, index);
    return true;
}

// The grid itself lives in the widget pool, so only what it holds is given up here.
void grid_destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) { grid_cleanup_allocations(vxui_pool_get_grid_ptr(pool, index)); }

void grid_cleanup_allocations(VXUI_Grid* g) {
    g->column_widths = {};
    g->column_offsets = {};
    g->row_heights = {};
    g->row_offsets = {};
    g->dirty_cells = {};
    g->dirty_cell_list = {};
    g->cell_slots = {};
    g->owned_text_vertices = {};
    g->owned_text_indices = {};
    grid_filter_state_destroy(g);
    g->model_params.reset();
}

// ---- Geometry ----------------------------------------------------------------------------

uint64_t grid_geometry_signature(const VXUI_Grid* grid) {
    // Swapping the bytes puts the low bits of the two counters at opposite ends of the word. With
    // both at 1, a plain xor would give 0, the same as both at 0; here it gives
    // 0x0100000000000001.
    return __builtin_bswap64(grid->row_heights_generation) ^ grid->data_version;
}

namespace {

// Truncation that never leaves the i64 range; NaN counts as 0.
int64_t trunc_i64(double v) {
    // Converting NaN or an out-of-range double to an integer is undefined in C++, and dividing by
    // a row height of 0 would give just such values. The limits lie a little inside the range of
    // int64_t, about 9.22e18.
    if (std::isnan(v)) return 0;
    if (v <= -9.2e18) return INT64_MIN;
    if (v >= 9.2e18) return INT64_MAX;
    return static_cast<int64_t>(v);
}

int64_t clamp_i64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

Geometry_Snapshot grid_declare(VXUI_Grid* g, VXUI_Rect rect, Widget_Geometry_Context* ctx) {
    // The header height has to be settled first, because the height left for body rows is what
    // remains of the rectangle below it.
    if (g->hot.header_height < 0) grid_auto_header_height(g);
    grid_dynamic_refresh_visible_custom_row_heights(g, rect);
    const float rh = grid_uniform_row_height(g);
    const int64_t rows = grid_model_row_count(g);
    int64_t row_start = 0, row_end = 0;
    if (rows >= 1) {
        const double body = double(rect.h) - double(g->hot.header_height);
        const double top = g->hot.scroll_offset_y;
        int64_t first, last;
        if (g->hot.has_variable_heights) {
            // grid_row_at_y looks rows up by their offsets, so stale ones are rebuilt before the
            // two lookups.
            if (g->row_heights_dirty) grid_build_row_offsets(g);
            first = grid_row_at_y(g, float(top));
            last = grid_row_at_y(g, float(top + body));
        } else {
            // With a rectangle 330 high, a header of 30, rows of 20 and a scroll offset of 50,
            // first is 2 and last is 350 / 20 = 17, so the range becomes 2 to 18, end excluded.
            // Rows cut by an edge are included.
            first = trunc_i64(top / rh);
            last = trunc_i64((top + body) / rh);
        }
        row_start = clamp_i64(first, 0, rows);
        // The end is one past the last row. INT64_MAX is passed on without the addition, which
        // would overflow, and a negative last row gives an empty range.
        row_end = last < 0 ? 0 : clamp_i64(last == INT64_MAX ? last : last + 1, 0, rows);
    }
    // The grid's own fields are 32 bits wide and stop at INT32_MAX; the snapshot below carries the
    // full 64-bit range.
    g->hot.visible_row_start = int32_t(clamp_i64(row_start, 0, INT32_MAX));
    g->hot.visible_row_end = int32_t(clamp_i64(row_end, 0, INT32_MAX));

    const int64_t columns = grid_model_column_count(g);
    const uint64_t sort = grid_sort_signature(g);
    // A new sort brings other rows into the same view: they are measured as
    // rows scrolled into view are, and the headers make room for the
    // indicator.
    if (sort != g->sized_sort_signature && g->hot.autosize_columns && g->autosize_columns_done)
        grid_autosize_remeasure(g);
    if (g->hot.autosize_columns) {
        if (!g->autosize_columns_done) {
            // The first measurement fixes the range the widths were sized for, which later frames
            // compare with to notice scrolling.
            grid_update_column_widths(g, row_start, row_end, true);
            g->autosize_seen_row_start = row_start;
            g->autosize_seen_row_end = row_end;
            g->sized_sort_signature = sort;
        } else if (columns != int64_t(g->column_widths.size())) {
            // The widths no longer match the model's column count, so indexing them by column
            // would go wrong until they are worked out again.
            grid_update_column_widths(g, row_start, row_end, false);
            g->sized_sort_signature = sort;
        } else if (row_start < g->autosize_seen_row_start || row_end > g->autosize_seen_row_end) {
            // Rows scrolled into view may hold wider texts than those sized
            // for: their columns widen, and none narrows under the user's eyes.
            grid_grow_column_widths(g, row_start, row_end, true);
            // The range is replaced, not joined with the old one: after 2 to 18, scrolling to 5 to
            // 21 stores 5 to 21, and scrolling back measures once more.
            g->autosize_seen_row_start = row_start;
            g->autosize_seen_row_end = row_end;
            g->sized_sort_signature = sort;
        }
        // Without columns the first measurement stays pending, so a model that gains its columns
        // later still gets it.
        if (columns >= 1) g->autosize_columns_done = true;
    } else if (g->column_widths.empty()) {
        // With autosizing off the widths are set once, while there are none, and later scrolling
        // leaves them alone.
        grid_update_column_widths(g, row_start, row_end, false);
        g->sized_sort_signature = sort;
    }
    // The branches that sized the columns have stored the signature already, so this is left for a
    // sort that none of them took in.
    if (sort != g->sized_sort_signature && !g->column_widths.empty()) {
        // A new sort draws its indicator beside the header text: make room.
        grid_grow_column_widths(g, row_start, row_end, false);
        g->sized_sort_signature = sort;
    }
    // There is one more offset than columns, the last being the right edge: widths 80 and 50 give
    // 0, 80 and 130. This check catches only a changed column count.
    if (columns >= 1 && int64_t(g->column_offsets.size()) != columns + 1) grid_rebuild_column_offsets(g);

    Geometry_Snapshot s{};
    s.scroll_offset_x = g->hot.scroll_offset_x;
    s.scroll_offset_y = g->hot.scroll_offset_y;
    s.visible_row_start = row_start;
    s.visible_row_end = row_end;
    s.visible_col_start = 0;
    s.visible_col_end = columns > 0 ? columns : 0;
    s.selected_row = g->hot.selected_row;
    s.hover_row = g->hot.hover_row;
    s.row_height = rh;
    s.header_height = g->hot.header_height;
    // Taken after the sizing steps, which can change the row heights. An earlier value could
    // differ from the one grid_geometry_write works out, and the frame would be dropped.
    s.data_version = grid_geometry_signature(g);
    s.bounds = rect;
    // Pass 1 has no slot and only declares; grid_geometry_write runs the same builder as pass 2
    // with the slot. Both passes must come to the same amounts of geometry.
    s.decl = grid_build_frame_geometry(g, &s, nullptr, ctx, 1);
    return s;
}

Geometry_Snapshot grid_geometry_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds,
                                        const VXUI_Theme*, Widget_Geometry_Context* ctx) {
    return grid_declare(vxui_pool_get_grid_ptr(pool, index), bounds, ctx);
}

void grid_geometry_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot,
                         Geometry_Slot* slot, Widget_Geometry_Context* ctx) {
    VXUI_Grid* g = vxui_pool_get_grid_ptr(pool, index);
    // Without a valid slot there is nowhere to write, and the grid's state is left untouched.
    if (!slot || !slot->valid) return;
    if (snapshot && snapshot->data_version != grid_geometry_signature(g)) {
        // The grid changed between declaring and writing: write nothing and
        // let the next frame declare it again.
        g->parent.dirty_flags = uint8_t(g->parent.dirty_flags | vxui_bit(Dirty_Flag::Geometry));
        grid_request_frame();
        return;
    }
    grid_build_frame_geometry(g, snapshot, slot, ctx, 2);
}

// ---- Registration ---------------------------------------------------------------------------

namespace {

Grid_Row_Height_Check check_row_heights(VXUI_State*, VXUI_WidgetBase* base) {
    // The cast relies on the widget base being the first member of VXUI_Grid, the same layout that
    // base_offset 0 states at registration.
    auto* g = reinterpret_cast<VXUI_Grid*>(base);
    Grid_Row_Height_Check out;
    out.measurable = g->hot.has_variable_heights;
    // With uniform heights this is skipped and the grid is reported as not measurable. Otherwise
    // the check uses the rectangle from the latest layout.
    if (out.measurable) out.changed = grid_dynamic_refresh_visible_custom_row_heights(g, base->box_model.computed_rect);
    return out;
}

}  // namespace

void grid_register_widget_kinds() {
    Widget_Type_Entry row{};
    row.kind = VXUI_WidgetKind::Grid;
    Widget_Type_Info& t = row.info;
    // Offset, size and alignment describe the pool's grid storage to code that does not know the
    // type, so they are taken from the types themselves and follow any change to them.
    t.pool_offset = static_cast<int>(offsetof(VXUI_WidgetPool, grids));
    t.element_size = static_cast<int>(sizeof(VXUI_Grid));
    t.element_align = static_cast<int>(alignof(VXUI_Grid));
    t.base_offset = 0;
    t.get_size_policy = grid_get_size_policy;
    t.get_intrinsic_size = grid_get_intrinsic_size;
    t.handle_event = grid_handle_event;
    t.register_handlers = grid_register_handlers;
    t.hit_test = grid_hit_test;
    t.set_property = grid_set_property;
    t.describe = grid_describe;
    t.enumerate_actions = nullptr;
    t.init = grid_init;
    t.destroy = grid_destroy;
    t.type_name = "Grid";
    t.is_container = false;
    row.protocol = {grid_geometry_declare, grid_geometry_write};
    widget_registry_set_kind(row);
    // The procedure is handed over rather than called here, so this file needs to know nothing of
    // the single built-in models.
    grid_interface_registry_set_builtin_registrar(grid_models_register_builtin);
    grid_filter_install_hooks();
    geometry_collect_set_grid_row_height_proc(check_row_heights);
}
