// One user-interface document: the handle tree, the widget pools, the names
// and handler maps, and the per-state parts of layout, hit testing,
// rendering, overlays, focus and events. A widget is addressed everywhere by
// its handle index.
#pragma once

#include "vxui_inspector.h"
#include "vxui_layout.h"
#include "vxui_overlay.h"
#include "vxui_pool.h"
#include "vxui_render_data.h"
#include "vxui_string_arena.h"
#include "vxui_tile_registry.h"
#include "vxui_widget_overlays.h"

#include <string>
#include <unordered_map>

struct VXUI_Handle {
    VXUI_WidgetKind kind;
    std::string_view name;
    VXUI_HandleId parent_index;  // -1 for a root
    std::vector<VXUI_HandleId> child_indices;  // in creation order
    VXUI_UIIndex concrete_object_index;  // index of the record in its kind's array
};

struct VXUI_Tree {
    VXUI_Array<VXUI_Handle> handles;
    VXUI_WidgetPool pool;
    uint64_t version = 0;  // bumped by every change of the handles or their links
};

struct Widget_Lifecycle_Manager {
    VXUI_WidgetPool* pool;
    VXUI_FocusManager* focus_mgr;  // left empty
    uint64_t current_tick;
    uint32_t init_count;
    uint32_t cleanup_count;
};

using VXUI_MenuCallback = void (*)(int64_t item_index, std::string_view item_id, void* userdata);

struct VXUI_MenuHandler {
    VXUI_MenuCallback callback;
    void* userdata;
};

struct VXUI_Custom_Widget_Template {
    VXUI_WidgetKind base_type;
    std::string_view body_tokens;
};

enum class Time_Mode : uint8_t { Production = 0, Simulation = 1 };

struct Time_Source {
    Time_Mode mode;
    uint64_t tick;
    float tick_rate_hz;
    uint64_t prng_seed;
};

template <class V>
using VXUI_Name_Map = std::unordered_map<std::string, V>;

using VXUI_Mark_Scene_Dirty_Proc = void (*)(void* userdata);
using VXUI_Coord_Transform_Proc = void (*)(void* userdata, float* x, float* y);

struct VXUI_State {
    // Tree and names
    VXUI_Tree widgets;
    std::vector<std::string_view> widget_names;

    // Memory: names and strings of the document
    VXUI_String_Arena string_arena;

    // Widget life cycle
    Widget_Lifecycle_Manager lifecycle_mgr{};

    // Render copies
    std::vector<Widget_Render_Data> render_data;
    bool render_data_dirty = false;
    // Scratch of the render-tree pass: each handle's record, looked up once
    // per pass and trusted only while the pool's arrays have not moved.
    std::vector<VXUI_WidgetBase*> pass_bases;

    // Layout
    VXUI_Layout_Cache layout_cache;

    // Focus and events
    VXUI_FocusManager focus_manager;
    VXUI_EventQueue event_queue;
    VXUI_UIIndex hovered_widget = 0;
    VXUI_UIIndex active_widget = 0;
    VXUI_Cursor_Type cursor_request = VXUI_Cursor_Type::Arrow;
    VXUI_Cursor_Type cursor_applied = VXUI_Cursor_Type::Arrow;

    // Named handlers, keyed by widget name
    VXUI_Name_Map<VXUI_ButtonClickHandler> button_handlers;
    VXUI_Name_Map<void*> button_handler_userdata;
    VXUI_Name_Map<VXUI_CheckboxChangeHandler> checkbox_handlers;
    VXUI_Name_Map<void*> checkbox_handler_userdata;
    VXUI_Name_Map<VXUI_RadioButtonChangeHandler> radiobutton_handlers;
    VXUI_Name_Map<void*> radiobutton_handler_userdata;
    VXUI_Name_Map<VXUI_ToggleSwitchChangeHandler> toggleswitch_handlers;
    VXUI_Name_Map<void*> toggleswitch_handler_userdata;
    VXUI_Name_Map<VXUI_SliderChangeHandler> slider_handlers;
    VXUI_Name_Map<void*> slider_handler_userdata;

    // Menus
    VXUI_Name_Map<VXUI_UIIndex> menu_definitions;  // menu name -> Menu pool index
    VXUI_Name_Map<VXUI_MenuHandler> menu_handlers;
    VXUI_UIIndex active_menu = 0;
    std::unordered_map<VXUI_UIIndex, std::string> context_menus;  // widget handle -> menu name
    uint8_t menu_opening_button = 0;  // the press that opened the active menu, until its release

    // Dropdowns
    VXUI_UIIndex dropdown_grid_index = 0;      // handle index
    VXUI_UIIndex dropdown_combobox_index = 0;  // handle index
    Grid_Interface* dropdown_interface = nullptr;
    VXUI_UIIndex active_filter_grid = 0;

    // Custom widgets
    VXUI_Name_Map<VXUI_Custom_Widget_Template> custom_widget_templates;

    // Inspector
    VXUI_Introspection introspection;

    // Host hooks
    VXUI_Mark_Scene_Dirty_Proc mark_scene_dirty = nullptr;
    void* scene_dirty_userdata = nullptr;
    VXUI_Coord_Transform_Proc coord_transform = nullptr;
    void* coord_transform_userdata = nullptr;
    VX_App_View* app_state_ptr = nullptr;

    // Hit testing
    Tile_Registry tile_registry;

    // Geometry
    Geometry_Store geometry_store;
    bool geometry_store_active = false;
    bool any_dirty = false;

    // Time
    Time_Source time_source{};

    // Overlays
    Overlay_State overlay_state;
    Widget_Overlay_State widget_overlay_state;

    // Render arrays
    Widget_Render_Arrays render_soa_arrays;
};

// ---- Life cycle --------------------------------------------------------------

// A new, empty state with its subsystems ready. Stops the program when the
// state or its string storage cannot be allocated.
VXUI_State* vxui_init();
// Sets up the per-state parts owned by other subsystems; shared with the
// navigation layer's state copy.
void vxui_state_init_subsystems(VXUI_State* state, int initial_widget_capacity);
// Releases every widget and empties the tree; handle and pool indices start
// again at 0. Every widget index the state holds is reset with it. A null
// state is ignored.
void vxui_clear_widgets(VXUI_State* state);
// Clears, then releases everything the state owns and the state itself.
void vxui_destroy(VXUI_State* state);

// A copy of `text` in the document's string storage, released with the tree.
std::string_view vxui_state_store_string(VXUI_State* state, std::string_view text);

// ---- Handle tree -------------------------------------------------------------

// Appends `handle` (its child list empty) and returns its index.
VXUI_HandleId vxui_tree_push_handle(VXUI_Tree* tree, VXUI_Handle handle);

// Links the newest handle `index` into the tree: appends it to its parent's
// children (a parent past the handle array is the run-time bounds error), to
// a parent Menu's items when it is a MenuItem, and gives the record its
// handle_id.
void vxui_tree_link_handle(VXUI_Tree* tree, VXUI_HandleId index);

// Creates a widget of `kind` through the kind's creator and adds its handle
// under `parent` (-1 for a root). Returns the handle index, or -1 when the
// creator failed.
VXUI_HandleId vxui_tree_add_widget(VXUI_State* state, VXUI_WidgetKind kind, std::string_view name,
                                   VXUI_HandleId parent);

// Records a change of the tree's structure, so that what was derived from
// it (the focus chain) is rebuilt. Pushing, linking and clearing call it.
inline void vxui_tree_mark_changed(VXUI_Tree* tree) { tree->version += 1; }

// Stops the program ("Handle index out of bounds") for an index outside the
// handle array.
VXUI_Handle* vxui_tree_get_handle_ptr(VXUI_Tree* tree, VXUI_HandleId index);

// The widget's common head, or nullptr for an index outside the handle array.
VXUI_WidgetBase* vxui_tree_get_widget_base(VXUI_State* state, VXUI_UIIndex index);

// The handle index of the first widget (lowest index) named exactly `name`,
// or -1.
VXUI_UIIndex vxui_find_widget_by_name(VXUI_State* state, std::string_view name);

// Prints the subtree at `index` on standard output, one line per widget.
void vxui_debug_print_tree(VXUI_Tree* tree, VXUI_HandleId index, int depth);

// ---- Dropdown bookkeeping ----------------------------------------------------

struct VXUI_Active_Filter {
    VXUI_Grid_Filter_State* filter_state;
    VXUI_Grid* grid;
};

// The grid whose filter dropdown is open, if `active_filter_grid` still names
// one; otherwise resets `active_filter_grid` to -1 and returns nothing.
VXUI_Active_Filter vxui_active_filter_grid(VXUI_State* state);
// Releases a dropdown's list model: its `destroy` (which frees the model's
// data), then the interface record, which the model's maker allocated with
// new. Every list model that goes into `dropdown_interface` follows that rule.
void vxui_release_dropdown_interface(Grid_Interface* iface);
// Closes the open grid-cell dropdown, frees its model and clears the cell
// dropdown state of the grid that opened it; keeps `dropdown_grid_index` so
// the list grid can be reused.
void grid_cell_dropdown_close(VXUI_State* state);
// Closes the grid-cell dropdown and the open combo box list, if any.
void vxui_close_active_dropdown(VXUI_State* state);
// Closes a modal overlay the user dismisses (a press outside it, Escape).
// A dropdown list closes through its owner, so neither a combo box nor a
// grid cell stays marked open behind a closed list, and its model is freed.
void vxui_dismiss_modal(VXUI_State* state, VXUI_UIIndex modal);
