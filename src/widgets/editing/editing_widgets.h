// The editing and choosing widgets: text area, text input, combo box, menus
// and context menus, tab view and radio button. Their records live in the
// widget tree (vxui_editing_records.h); this library holds their procedures
// and registers them in the kind table.
#pragma once

#include "vxui_editing_hooks.h"
#include "vxui_editing_records.h"
#include "vxui_events.h"
#include "vxui_shape_emitter.h"
#include "vxui_state.h"

#include <string_view>

struct VXUI_State;
struct VXUI_WidgetPool;
struct VXUI_Theme;
struct VXUI_Theme_Metrics;

// Replaces the kind-table rows of TextArea, TextInput, ComboBox, Menu,
// MenuItem, TabView and RadioButton and installs the widget tree's hooks
// into this library. Idempotent.
void editing_register_widget_kinds();

// ---- TextArea ------------------------------------------------------------------

// Brings lines, line metrics and the caret line and x up to date for the
// rectangle; returns the caret x.
float textarea_update_layout_cache(VXUI_TextArea* area, const VXUI_Theme_Metrics& metrics, VXUI_Rect rect);

struct Offset_At_X {
    bool ok;
    int64_t offset;
    float x;
};
// The byte offset of one line's text whose caret lies nearest to x (always on
// a code-point boundary), and that caret's x.
Offset_At_X textarea_offset_at_x(std::string_view line, VXUI_Font_Type font, float size, float x);

// The editing primitives; both keep the text valid UTF-8.
void text_area_insert_text(VXUI_TextArea* area, std::string_view text);
void text_area_delete_range(VXUI_TextArea* area, int64_t start, int64_t end);

Geometry_Decl textarea_build_geometry(VXUI_TextArea* area, const VXUI_Theme* theme, Geometry_Slot* slot,
                                      Widget_Geometry_Context* ctx, VXUI_Rect bounds, uint32_t mode);
// The caret of a focused text widget, when it shows, and the debug markers
// switched on in `debug`.
void textarea_submit_caret_overlay(VXUI_State* state, VXUI_TextArea* area, VXUI_Text_Debug debug = {});

bool textarea_on_focus_gained(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool textarea_on_focus_lost(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool textarea_on_key_down(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool textarea_on_text_input(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool textarea_on_mouse_down(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);

// ---- TextInput -----------------------------------------------------------------

void textinput_update_caret_cache(VXUI_TextInput* input, float font_size, float offset_x, float baseline);
void textinput_submit_caret_overlay(VXUI_State* state, VXUI_TextInput* input, VXUI_Text_Debug debug = {});

bool textinput_on_focus_gained(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool textinput_on_focus_lost(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool textinput_on_text_input(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool textinput_on_key_down(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool textinput_on_mouse_down(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);

// The text input's share of the per-frame widget upkeep, for the frame loop:
// a focused text input's caret blinks every 0.5 s. Returns true when some
// caret changed, after asking the application for a frame. `next_toggle`,
// when given, becomes the seconds until the next caret changes, or stays
// as it is when no caret blinks.
bool textinput_blink_update(VXUI_State* state, float delta_seconds, double* next_toggle = nullptr);


// ---- ComboBox ------------------------------------------------------------------

bool combobox_on_mouse_down(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool combobox_on_focus_lost(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool combobox_show_dropdown(VXUI_State* state, VXUI_ComboBox* combo);
void combobox_dropdown_on_selection(VXUI_State* state, int64_t row);

// ---- Menus ---------------------------------------------------------------------

VXUI_Menu* menu_get(VXUI_State* state, VXUI_UIIndex menu_index);
bool menu_show(VXUI_State* state, std::string_view menu_name, float x, float y);
void menu_close_active(VXUI_State* state);
void menu_activate_item(VXUI_State* state, VXUI_Menu* menu, int64_t item);
// Registers an activation handler under a menu's name.
void menu_set_handler(VXUI_State* state, std::string_view menu_name, VXUI_MenuCallback callback, void* userdata);
bool menu_handle_key_down(VXUI_State* state, int32_t keycode);
bool menu_handle_mouse_motion(VXUI_State* state, float x, float y);
bool menu_handle_mouse_down(VXUI_State* state, uint8_t button, float x, float y);
bool menu_handle_mouse_up(VXUI_State* state, uint8_t button, float x, float y);
// The row under (x, y), -1 for none.
int64_t menu_row_at(VXUI_State* state, const VXUI_Menu* menu, float x, float y);
Geometry_Decl menu_build_geometry(VXUI_WidgetPool* pool, const VXUI_Menu* menu, Geometry_Slot* slot,
                                  Widget_Geometry_Context* ctx, uint32_t mode);

// ---- TabView and RadioButton ----------------------------------------------------

bool tabview_on_tab_button_down(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool radiobutton_on_mouse_down(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
bool radiobutton_on_mouse_up(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata);
