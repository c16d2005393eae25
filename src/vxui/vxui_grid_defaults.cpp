/*
 * Supplies the look a grid falls back on and small pieces of glue between widgets and their host.
 * The style functions read the current theme on each call and are gathered in one shared interface
 * record. For dropdown lists, a grid record is appended and given list defaults, and a choice made
 * in the list travels through the selection callback to the grid whose cell dropdown is active.
 * The remaining functions name process columns, start text input for the finder and pass on
 * dropped file paths.
 */
#include "vxui_grid_defaults.h"

#include "sdl3.h"
#include "vxui_kinds.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <string>

#ifndef SDL_EVENT_DROP_FILE
#define SDL_EVENT_DROP_FILE SDL_DROPFILE
#endif

// ---- Default grid style ---------------------------------------------------------

Grid_Cell_Style grid_default_get_cell_style(const Grid_Cell_Context* ctx, const Grid_Cell_Value*,
                                            Grid_Column_Type type, void*) {
    const VXUI_Theme* t = theme_get_current();
    Grid_Cell_Style s{};
    s.text_color = t->palette.fg;
    s.bg_color = {};
    // Numbers go right so that their digits line up, and booleans are centred. Text and any type
    // not named here fall to the left.
    switch (type) {
        case Grid_Column_Type::Int32:
        case Grid_Column_Type::Int64:
        case Grid_Column_Type::Float32:
        case Grid_Column_Type::Float64: s.justification = Grid_Cell_Justification::Right; break;
        case Grid_Column_Type::Bool: s.justification = Grid_Cell_Justification::Center; break;
        default: s.justification = Grid_Cell_Justification::Left; break;
    }
    // A null context is accepted and gives the body font.
    s.font = ctx ? ctx->font : VXUI_Font_Type::Body;
    s.format = Grid_Value_Format{};
    s.format.kind = Grid_Format_Kind::Default;
    s.format.precision = 2;
    s.renderer = Grid_Cell_Renderer::Text;
    s.progress_show_text = false;
    s.progress_color_mode = Progress_Color_Mode::Gradient;
    s.progress_bar_color = t->palette.accent;
    s.sparkline_type = Sparkline_Type::Bar;
    s.sparkline_min = 0;
    s.sparkline_max = 0;
    return s;
}

Grid_Cell_Style grid_default_get_header_style(const Grid_Cell_Context* ctx, std::string_view, Grid_Column_Type type,
                                              void* userdata) {
    const VXUI_Theme* t = theme_get_current();
    // Starting from the cell style keeps a header aligned with its column, so an Int64 header is
    // right-justified like its cells. The null value is harmless because the cell function ignores
    // that argument.
    Grid_Cell_Style s = grid_default_get_cell_style(ctx, nullptr, type, userdata);
    // An alpha of 0 in the theme's header colour counts as not set, and the palette's foreground
    // is used instead.
    s.text_color = t->grid.header_fg.alpha != 0 ? t->grid.header_fg : t->palette.fg;
    s.format = Grid_Value_Format{};
    s.format.kind = Grid_Format_Kind::Text;
    s.format.precision = 0;
    return s;
}

VXUI_Color grid_default_get_row_bg(Grid_Region region, int64_t row, void*) {
    // Row 0 stays transparent and row 1 takes the alternate colour. A negative row is never
    // alternate, since -1 % 2 is -1 in C++.
    if (region == Grid_Region::Body && row % 2 == 1) return theme_get_current()->grid.row_alt_bg;
    return {};
}

Grid_Style_Metrics grid_default_get_metrics(void*) {
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    // The values are positional, so their order must follow the fields of Grid_Style_Metrics. The
    // first four come from the theme, the last four are fixed.
    return {m.grid_header_padding_h, m.grid_header_padding_v, m.grid_cell_padding_h, m.grid_cell_padding_v, 16, 12, 4, 4};
}

uint64_t grid_default_style_version(void*) { return 0; }

Grid_Style_Interface* grid_default_style_interface() {
    // Built once, on the first call, and every caller gets the same record. Nobody may free it,
    // and a change made through the pointer reaches all its users.
    static Grid_Style_Interface iface = [] {
        Grid_Style_Interface i{};
        i.get_cell_style = grid_default_get_cell_style;
        i.get_header_style = grid_default_get_header_style;
        i.get_row_bg = grid_default_get_row_bg;
        i.get_metrics = grid_default_get_metrics;
        i.style_version = grid_default_style_version;
        i.userdata = nullptr;
        return i;
    }();
    return &iface;
}

// ---- Dropdown grids -------------------------------------------------------------

VXUI_UIIndex widget_pool_append_init(VXUI_WidgetPool* pool, VXUI_WidgetKind kind) {
    VXUI_UIIndex index = widget_pool_append(pool, kind);
    VXUI_WidgetBase* base = vxui_dispatch_pool_get(pool, kind, index);
    // Written before the early return, so records of other kinds get their kind too, but nothing
    // more here.
    base->kind = kind;
    if (kind != VXUI_WidgetKind::Grid) return index;
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    VXUI_Grid& g = pool->grids[index];
    // Row and column 0 are valid, so -1 has to stand for none.
    g.hot.selected_row = g.hot.selected_column = -1;
    g.hot.hover_row = g.hot.hover_column = -1;
    g.hot.default_row_height = m.grid_row_height;
    // Must change together with the row height, which must not be zero. With a height of 25 it is
    // 0.04, so an offset of 100 gives row 4.
    g.hot.row_height_reciprocal = 1.0f / m.grid_row_height;
    g.hot.default_column_width = m.grid_default_column_width;
    g.hot.header_height = -1.0f;
    g.hot.show_grid_lines = true;
    g.show_hover_highlight = true;
    g.toggle_selection_on_reclick = true;
    g.grid_line_color = {128, 128, 128, 255};
    g.font = VXUI_Font_Type::Body;
    g.autosize_columns_done = false;
    g.is_resizing_column = false;
    g.resize_column = -1;
    g.resize_pending = g.resize_release_pending = false;
    return index;
}

void vxui_dropdown_selection_callback(std::string_view, int64_t row, int64_t, void* userdata) {
    auto* state = static_cast<VXUI_State*>(userdata);
    if (!state) return;
    VXUI_Array<VXUI_Grid>& grids = state->widgets.pool.grids;
    for (int64_t i = 0; i < grids.size(); ++i) {
        Grid_Cell_Dropdown_State& dd = grids[i].cell_dropdown_state;
        // Only the first active dropdown is served, because the loop ends after it.
        if (!dd.active) continue;
        // Runs before the reset, which would wipe the cell position and user data passed here.
        if (dd.on_select) dd.on_select(dd.grid_index, dd.cell_row, dd.cell_col, row, dd.userdata);
        // The callback may have grown the grid array: find the record again.
        grids[i].cell_dropdown_state = Grid_Cell_Dropdown_State{};
        break;
    }
    // Reached even when no active dropdown was found, so the list closes either way.
    grid_cell_dropdown_close(state);
    if (state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
}

std::string_view process_model_get_column_name(int64_t column) {
    switch (column) {
        case 0: return "PID";
        case 1: return "User";
        case 2: return "Started";
        case 3: return "Command";
        default: return "";
    }
}

// ---- Host callbacks ---------------------------------------------------------------

bool fuzzy_finder_on_focus_gained(VXUI_Event*, VXUI_WidgetBase* widget, void* userdata) {
    if (!widget) return false;
    auto* finder = reinterpret_cast<VXUI_FuzzyFinder*>(widget);
    // Leaves before anything changes, so a finder without its widget state neither keeps the UI
    // state nor starts text input.
    if (!finder->widget_state) return false;
    finder->state_ref = static_cast<VXUI_State*>(userdata);
    // Text input is process-wide under the SDL stand-in, so the window that
    // has the keyboard focus (or the application's) needs no naming.
    SDL_StartTextInput();
    finder->widget_state->show_cursor = true;
    // Restarting the timer with the cursor shown keeps it from vanishing right after focus
    // arrives.
    finder->widget_state->blink_timer = 0;
    vxui_request_redraw(widget, nullptr);
    return true;
}

bool app_handle_drop_event(VX_App_View* app, const SDL_Event* event) {
    // The order matters: SDL_Event is a union, so its drop member may be read only once the type
    // has been found to match.
    if (!app || !app->vxui_state || !app->on_drop_file_callback || !event || event->type != SDL_EVENT_DROP_FILE ||
        !event->drop.file) {
        return true;
    }
    std::string path(event->drop.file);
    if (path.empty()) return true;
    app->on_drop_file_callback(app->vxui_state, path);
    app->scene_dirty = true;
    return true;
}
