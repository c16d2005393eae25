// Column filters of the data grid: the filter records' procedures, the
// filter dropdown's state and editing, the expressions built from the
// filters, and the dropdown's layout, pointer handling, preview and draw
// commands. The records are in vxui_grid_filter_record.h.
//
// Index:
//   filter model ........ grid_filter_model.cpp
//   dropdown editing .... grid_filter_dropdown.cpp, grid_filter_text.cpp
//   expressions, apply .. grid_filter_expr.cpp
//   layout, clicks ...... grid_filter_layout.cpp
//   draw commands ....... grid_filter_commands.cpp (drawn by grid_filter_overlay.cpp)
//   window input ........ grid_filter_input.cpp
#pragma once

#include "expr_types.h"
#include "grid_interface.h"
#include "vxui_grid_filter_record.h"
#include "vxui_grid_record.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct VXUI_State;

// ---- Filter model ------------------------------------------------------------------

UI_Filter_Column_Type ui_filter_column_type_from_grid(Grid_Column_Type type);

UI_Filter_Condition ui_filter_condition_init();
void ui_filter_condition_destroy(UI_Filter_Condition* condition);
UI_Filter_Condition ui_filter_condition_clone(const UI_Filter_Condition& condition);

UI_Column_Filter ui_column_filter_init(std::string_view name, UI_Filter_Column_Type type, int64_t column);
void ui_column_filter_destroy(UI_Column_Filter* filter);
// An absent filter gives an empty one.
UI_Column_Filter ui_column_filter_clone(const UI_Column_Filter* filter);

UI_Column_Value_Cache ui_column_value_cache_init(int64_t column);
void ui_column_value_cache_destroy(UI_Column_Value_Cache* cache);

VXUI_Grid_Filter_State* grid_filter_state_get_or_create(VXUI_Grid* grid);
// Matches the filters to the model's columns; false when the model reports
// no columns (the filters are then left alone).
bool grid_filter_state_sync(VXUI_Grid_Filter_State* state, VXUI_Grid* grid);
// After the grid's model rebuilt its data in place (the recent-files model
// does on every change it sees): takes the model's new data, so that nothing
// reads the freed one, and applies the filters the grid already holds to it.
void grid_filter_model_rebuilt(VXUI_Grid* grid);
// Frees the grid's filter state, if any, and clears the grid's pointer.
void grid_filter_state_destroy(VXUI_Grid* grid);
// The filter icon's action: opens the dropdown of `column` below `anchor` and
// names the grid as the state's active filter grid. False, with the UI state
// unchanged, when there is no grid, model or such column.
bool grid_filter_open_dropdown(VXUI_State* state, VXUI_UIIndex grid_widget, VXUI_Grid* grid, int64_t column,
                               VXUI_Rect anchor);

// ---- Dropdown state and editing -------------------------------------------------------

void ui_filter_dropdown_open(UI_Filter_Dropdown_State* dd, int64_t column, UI_Filter_Rect anchor,
                             const UI_Column_Filter* filter);
void ui_filter_dropdown_close(UI_Filter_Dropdown_State* dd);
void ui_filter_dropdown_destroy(UI_Filter_Dropdown_State* dd);
UI_Column_Filter ui_filter_dropdown_commit(UI_Filter_Dropdown_State* dd);
void ui_filter_dropdown_add_condition(UI_Filter_Dropdown_State* dd);
void ui_filter_dropdown_remove_condition(UI_Filter_Dropdown_State* dd, int64_t index);
void ui_filter_dropdown_toggle_negated(UI_Filter_Dropdown_State* dd, int64_t index);
void ui_filter_dropdown_clear_conditions(UI_Filter_Dropdown_State* dd);
void ui_filter_dropdown_focus_next(UI_Filter_Dropdown_State* dd);
void ui_filter_dropdown_focus_prev(UI_Filter_Dropdown_State* dd);
// Sets the operator of a working condition and re-reads its inputs under
// the new operator. Out-of-range conditions are ignored.
void ui_filter_dropdown_set_operator(UI_Filter_Dropdown_State* dd, int64_t index, UI_Filter_Operator op);

void ui_filter_text_input_insert_char(UI_Filter_Text_Input* input, uint32_t code_point);
void ui_filter_text_input_backspace(UI_Filter_Text_Input* input);
void ui_filter_text_input_delete(UI_Filter_Text_Input* input);
void ui_filter_text_input_move_left(UI_Filter_Text_Input* input);
void ui_filter_text_input_move_right(UI_Filter_Text_Input* input);

// Parses input 1 (or 2) of condition `index` into the condition's value1
// (value2); In_List reads a comma-separated list into `values`.
void ui_filter_value_from_text(UI_Filter_Dropdown_State* dd, int64_t index, bool second);
// The text that shows a held value again (inverse of the parse above).
std::string ui_filter_value_to_text(const UI_Filter_Value& value, UI_Filter_Column_Type type);
bool ui_filter_between_ranges_valid(const UI_Filter_Dropdown_State* dd);
// Every input a working condition needs holds text that parsed; In_List has
// at least one value and Between ranges are in order. Apply and Enter do
// nothing while this is false.
bool ui_filter_dropdown_can_apply(UI_Filter_Dropdown_State* dd);

// The focused text input, or nullptr.
UI_Filter_Text_Input* ui_filter_dropdown_focused_input(UI_Filter_Dropdown_State* dd);

// The event-side operations; each returns whether the dropdown took the
// event and, when the dropdown ended closed, releases the active filter grid.
bool ui_filter_dropdown_handle_key(VXUI_State* ui, VXUI_Grid* grid, VXUI_Grid_Filter_State* fs, UI_Filter_Key key,
                                   bool shift);
void ui_filter_dropdown_handle_text(VXUI_State* ui, VXUI_Grid_Filter_State* fs, std::string_view utf8);
// Apply: when the working filter can be applied, commits it into its column,
// filters the grid and closes the dropdown; returns whether it applied.
bool ui_filter_dropdown_apply(VXUI_State* ui, VXUI_Grid* grid, VXUI_Grid_Filter_State* fs);
// Closes the active grid's dropdown state bookkeeping: active_filter_grid
// -1, window text input stopped, scene marked dirty.
void vxui_release_active_filter_grid(VXUI_State* ui);
void ui_filter_mark_dirty(VXUI_State* ui);

// ---- Expressions and apply -----------------------------------------------------------

Expr_Error ui_build_grid_filter(std::span<const UI_Column_Filter* const> filters, const Arrow_ZSC_Table* table,
                                Expr** out);
Expr_Error ui_build_grid_filter(std::span<const UI_Column_Filter> filters, const Arrow_ZSC_Table* table, Expr** out);
Expr_Handle ui_build_column_filter_expr(Expr_Arena* arena, const UI_Column_Filter& filter);
Expr_Handle ui_build_condition_expr(Expr_Arena* arena, Expr_Handle column, UI_Filter_Column_Type type,
                                    const UI_Filter_Condition& condition);
Expr_Handle ui_build_in_list_expr(Expr_Arena* arena, Expr_Handle column, UI_Filter_Column_Type type,
                                  const UI_Filter_Condition& condition);
// Filters the model's rows by every column filter of the grid (Arrow grid
// models only); `column` is the column just applied and must be a valid
// index, else nothing happens. The grid is marked for a redraw.
void grid_filter_apply(VXUI_Grid* grid, VXUI_Grid_Filter_State* fs, int64_t column);

// ---- Layout, pointer input, preview ------------------------------------------------------

struct UI_Filter_Dropdown_Layout {
    UI_Filter_Rect panel;
    std::vector<UI_Filter_Rect> condition_rows;
    UI_Filter_Rect add_button, apply_button, clear_button, cancel_button;
    UI_Filter_Rect combine_and, combine_or;
    UI_Filter_Rect preview_line;
    UI_Filter_Rect operator_picker;
    std::vector<UI_Filter_Rect> operator_picker_items;
};

// The parts of one condition row (zero rectangles where a part is absent).
struct UI_Filter_Row_Parts {
    UI_Filter_Rect negation, operator_button, value1, to_label, value2, remove;
};

inline bool ui_filter_rect_contains(const UI_Filter_Rect& r, float px, float py) {
    return r.x <= px && px < r.x + r.w && r.y <= py && py < r.y + r.h;
}

std::span<const UI_Filter_Operator> ui_filter_operators_for_type(UI_Filter_Column_Type type);
const char* ui_filter_operator_label(UI_Filter_Operator op);

UI_Filter_Dropdown_Layout ui_filter_dropdown_calculate_layout(const UI_Filter_Dropdown_State* dd);
void ui_filter_calculate_operator_picker_layout(const UI_Filter_Dropdown_State* dd, UI_Filter_Dropdown_Layout* layout);
void ui_filter_dropdown_layout_destroy(UI_Filter_Dropdown_Layout* layout);
UI_Filter_Row_Parts ui_filter_row_parts(UI_Filter_Rect row, UI_Filter_Operator op);

struct UI_Filter_Hit {
    UI_Filter_Control control = UI_Filter_Control::None;
    int64_t row = -1;
};
UI_Filter_Hit ui_filter_dropdown_hit_test(const UI_Filter_Dropdown_Layout& layout, const UI_Filter_Dropdown_State* dd,
                                          float px, float py);
// Whether a point belongs to the dropdown: its panel, or the open operator
// list, which hangs below the panel when there are few conditions.
bool ui_filter_dropdown_contains(const UI_Filter_Dropdown_Layout& layout, const UI_Filter_Dropdown_State* dd,
                                 float px, float py);
// A pointer release on the open dropdown.
void ui_filter_dropdown_handle_click(VXUI_State* ui, VXUI_Grid* grid, VXUI_Grid_Filter_State* fs, float px, float py);
// A pointer press: outside the dropdown closes it as Cancel does.
void ui_filter_dropdown_handle_press(VXUI_State* ui, VXUI_Grid_Filter_State* fs, float px, float py);

void ui_calculate_preview_with_working(VXUI_Grid_Filter_State* fs);
std::string ui_format_preview(const UI_Filter_Preview& preview);

// ---- Draw commands ---------------------------------------------------------------------------

enum class UI_Filter_Render_Kind : uint8_t {
    Panel = 0,
    Label = 1,
    Glyph = 2,
    Checkbox = 3,
    Button = 4,
    Text_Input = 5,
    Remove_Button = 6,  // drawn as a small Button showing "x"
};

struct UI_Filter_Render_Cmd {
    UI_Filter_Render_Kind kind = UI_Filter_Render_Kind::Panel;
    UI_Filter_Rect rect;
    uint32_t color = 0;  // alpha 0: the theme's colour
    std::string text;
    float font_size = 0;  // 0: the default size
    bool selected = false;
    int64_t cursor = 0;
    bool focused = false;
    bool hovered = false;
};

std::vector<UI_Filter_Render_Cmd> ui_filter_dropdown_generate_commands(const UI_Filter_Dropdown_State* dd,
                                                                      const UI_Filter_Dropdown_Layout& layout);
void ui_filter_render_cmds_destroy(std::vector<UI_Filter_Render_Cmd>* cmds);
// Submits the commands to the UI state's overlay, above every widget.
void ui_filter_draw_commands(VXUI_State* ui, std::span<const UI_Filter_Render_Cmd> cmds);
// The render pass's step for the open dropdown: preview when stale, then
// commands into the overlay.
void grid_filter_submit_overlay(VXUI_State* ui);

// ---- Window input ------------------------------------------------------------------------------

// Installs the dropdown's window-event and overlay hooks of the widget tree.
void grid_filter_install_hooks();
