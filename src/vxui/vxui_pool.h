// One array of records per widget kind. Records are addressed by their index
// in the kind's array; a pointer into an array is valid only until the next
// push into the same array. Records are never removed one by one: the whole
// tree is cleared at once.
#pragma once

#include "vxui_array.h"
#include "vxui_chart_record.h"
#include "vxui_fatal.h"
#include "vxui_diff_record.h"
#include "vxui_fuzzy_finder_record.h"
#include "vxui_flamegraph_record.h"
#include "vxui_editing_records.h"
#include "vxui_graph_view_record.h"
#include "vxui_grid_record.h"
#include "vxui_jagged_tree_record.h"
#include "vxui_map_view_record.h"
#include "vxui_markdown.h"
#include "vxui_records.h"
#include "vxui_terminal_record.h"
#include "vxui_treemap_record.h"

struct VXUI_WidgetPool {
    VXUI_Array<VXUI_Button> buttons;
    VXUI_Array<VXUI_Label> labels;
    VXUI_Array<VXUI_Window> windows;
    VXUI_Array<VXUI_Bare> bares;
    VXUI_Array<VXUI_HBox> hboxes;
    VXUI_Array<VXUI_VBox> vboxes;
    VXUI_Array<VXUI_ScrollView> scrollviews;
    VXUI_Array<VXUI_Panel> panels;  // Panels and Spacers
    VXUI_Array<VXUI_Card> cards;
    VXUI_Array<VXUI_ComboBox> comboboxes;
    VXUI_Array<VXUI_Checkbox> checkboxes;
    VXUI_Array<VXUI_RadioButton> radiobuttons;
    VXUI_Array<VXUI_ToggleSwitch> toggleswitches;
    VXUI_Array<VXUI_ProgressBar> progressbars;
    VXUI_Array<VXUI_TextInput> textinputs;
    VXUI_Array<VXUI_TextArea> textareas;
    VXUI_Array<VXUI_Slider> sliders;
    VXUI_Array<VXUI_Grid> grids;
    VXUI_Array<VXUI_Image> images;
    VXUI_Array<VXUI_TabView> tabviews;
    VXUI_Array<VXUI_Treemap> treemaps;
    VXUI_Array<VXUI_JaggedTreeView> jaggedtreeviews;
    VXUI_Array<VXUI_FlameGraph> flamegraphs;
    VXUI_Array<VXUI_Menu> menus;
    VXUI_Array<VXUI_MenuItem> menuitems;
    VXUI_Array<VXUI_Diff> diffs;
    VXUI_Array<VXUI_DiffSplit> diffsplits;
    VXUI_Array<VXUI_Markdown> markdowns;
    VXUI_Array<VXUI_GraphView> graph_views;
    VXUI_Array<VXUI_Chart> charts;
    VXUI_Array<VXUI_MapView> map_views;
    VXUI_Array<VXUI_FuzzyFinder> fuzzy_finders;
    VXUI_Array<VXUI_Terminal> terminals;
    // Free lists, one per array above: part of the layout, never used, since
    // pool slots are never reused.
    VXUI_Array<VXUI_UIIndex> free_lists[33];
};

static_assert(std::is_standard_layout_v<VXUI_WidgetPool>);

struct VXUI_Push_Result {
    VXUI_UIIndex index;
    bool ok;
};

// The fields every new record starts with besides its kind's defaults, applied
// at push and again when the record gets its handle.
inline void vxui_record_common_reset(VXUI_WidgetBase* base) {
    base->geometry_alloc_index = -1;
    base->text_alloc_index = -1;
    base->pending_geom_request = -1;
    base->lifecycle_state = Widget_Lifecycle_State::Uninitialized;
    base->init_called = false;
    base->cleanup_called = false;
    base->state_transitions = 0;
    base->last_state_change_tick = 0;
}

// Appends `record` (already carrying kind, name and defaults) and applies the
// common reset. A failed append stops the program through the bounds check.
template <class T>
VXUI_Push_Result vxui_pool_append_record(VXUI_Array<T>& array, T&& record) {
    int64_t index = array.size();
    array.push(std::move(record));
    vxui_bounds_check(index, array.size());
    vxui_record_common_reset(&array[index].parent);
    return {static_cast<VXUI_UIIndex>(index), true};
}

VXUI_Push_Result vxui_pool_push_button(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_label(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_window(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_bare(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_hbox(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_vbox(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_scrollview(VXUI_WidgetPool* pool, std::string_view name);
// kind must be Panel or Spacer.
VXUI_Push_Result vxui_pool_push_panel(VXUI_WidgetPool* pool, std::string_view name,
                                      VXUI_WidgetKind kind = VXUI_WidgetKind::Panel);
VXUI_Push_Result vxui_pool_push_card(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_combobox(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_checkbox(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_radiobutton(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_toggleswitch(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_progressbar(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_textinput(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_textarea(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_slider(VXUI_WidgetPool* pool, std::string_view name);
// Row height and column width come from the current theme at push time.
VXUI_Push_Result vxui_pool_push_grid(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_image(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_tabview(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_treemap(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_jaggedtreeview(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_flamegraph(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_menu(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_menuitem(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_diff(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_diff_split(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_markdown(VXUI_WidgetPool* pool, std::string_view name);
// The record gets its defaults from the graph view library's hook once that
// is registered (vxui_graph_view_record.h).
VXUI_Push_Result vxui_pool_push_graph_view(VXUI_WidgetPool* pool, std::string_view name);
// Background (30, 36, 46), foreground (230, 230, 230), zoom 0.05, extent 4096
// and the rest of the view's defaults; the cache starts dirty.
VXUI_Push_Result vxui_pool_push_map_view(VXUI_WidgetPool* pool, std::string_view name);
// chart_pool_append, vxui_pool_push_fuzzy_finder and vxui_pool_push_terminal
// are declared with their kinds' records.

// Appends an all-zero record of `kind` (common reset applied) and returns its
// index; the caller fills kind, name and the rest.
VXUI_UIIndex widget_pool_append(VXUI_WidgetPool* pool, VXUI_WidgetKind kind);

// Typed getters: the record at `index`. An index past the end stops the
// program ("<Kind> index out of bounds"); for most kinds a line
// "FATAL ERROR: <Kind> index %d out of bounds (len=%d)" goes to standard
// output first. A negative index is the run-time bounds error.
VXUI_Button* vxui_pool_get_button_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
VXUI_Label* vxui_pool_get_label_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
VXUI_Checkbox* vxui_pool_get_checkbox_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
VXUI_RadioButton* vxui_pool_get_radiobutton_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
VXUI_ToggleSwitch* vxui_pool_get_toggleswitch_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
VXUI_ComboBox* vxui_pool_get_combobox_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
VXUI_ProgressBar* vxui_pool_get_progressbar_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
VXUI_TextInput* vxui_pool_get_textinput_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
VXUI_TextArea* vxui_pool_get_textarea_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
VXUI_JaggedTreeView* vxui_pool_get_jaggedtreeview_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
VXUI_Grid* vxui_pool_get_grid_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
VXUI_Image* vxui_pool_get_image_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
// nullptr when the index is not below the count.
VXUI_Treemap* vxui_pool_get_treemap_ptr(VXUI_WidgetPool* pool, VXUI_UIIndex index);
