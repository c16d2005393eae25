// The FuzzyFinder widget: a one-line query box over an index of the paths
// under a base folder, with the ranked matches in a Grid of the same UI
// state that the application binds (result_grid, on_select, on_cancel).
#pragma once

#include "vxui_fuzzy_finder_record.h"

#include <string_view>

struct VXUI_State;
struct VXUI_Event;

void fuzzy_finder_register_widget_kinds();

// Rebuild of index and model (every walk setting ends here).
void fuzzy_finder_set_base_dir(VXUI_FuzzyFinder* f, std::string_view folder);
void fuzzy_finder_set_base_dir_if_changed(VXUI_FuzzyFinder* f, std::string_view folder, int64_t depth);
void fuzzy_finder_set_include_files(VXUI_FuzzyFinder* f, bool on);
void fuzzy_finder_set_include_directories(VXUI_FuzzyFinder* f, bool on);
void fuzzy_finder_set_max_depth(VXUI_FuzzyFinder* f, int64_t depth);
// Below 1 means the default, 100000.
void fuzzy_finder_set_max_files(VXUI_FuzzyFinder* f, int64_t count);
// Every listed path must match `pattern` (empty: no filter).
void fuzzy_finder_set_path_filter_regex(VXUI_FuzzyFinder* f, std::string_view pattern);
// The query step, after every edit of the query text.
void fuzzy_finder_requery(VXUI_FuzzyFinder* f);
// Frees index, model, input state and owned texts; gives a bound grid back
// its callback and focus flag.
void fuzzy_finder_cleanup(VXUI_FuzzyFinder* f);

// Binds `grid` (a Grid of `state`) as the finder's result list; in dropdown
// mode it is hidden until the dropdown opens.
void fuzzy_finder_bind_result_grid(VXUI_State* state, VXUI_FuzzyFinder* f, VXUI_Grid* grid);
// Binds, for every FuzzyFinder named N, the Grid named "N_results" when the
// document has one: how the development programs wire markup documents.
void fuzzy_finder_bind_result_grids_by_name(VXUI_State* state);

// Dropdown and selection.
void fuzzy_finder_show_dropdown(VXUI_State* state, VXUI_FuzzyFinder* f);
void fuzzy_finder_close_dropdown(VXUI_State* state, VXUI_FuzzyFinder* f);
void fuzzy_finder_set_dropdown_enabled(VXUI_FuzzyFinder* f, bool on);
VXUI_UIIndex fuzzy_finder_result_grid_index(VXUI_State* state, VXUI_FuzzyFinder* f);
void fuzzy_finder_move_selection_page(VXUI_FuzzyFinder* f, int direction);
void fuzzy_finder_select_row(VXUI_FuzzyFinder* f, int64_t row);
void fuzzy_finder_install_selection_hook(VXUI_FuzzyFinder* f);
void fuzzy_finder_on_result_selected(std::string_view grid_name, int64_t row, int64_t column, void* userdata);

// Input: inserts at the cursor, never splitting or adding invalid UTF-8.
void action_insert_text(fuzzy_finder_widget::Widget_State* s, std::string_view text);
float fuzzy_finder_input_height(const VXUI_FuzzyFinder* f);
// The width of the input box's outline in the current theme.
float fuzzy_finder_outline_width();

// Listeners (user data: the UI state).
bool fuzzy_finder_on_focus_lost(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool fuzzy_finder_on_mouse_down(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool fuzzy_finder_on_text_input(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool fuzzy_finder_on_key_down(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
