// The Markdown widget kind: its row of the widget-kind table (sizes, hit
// test, description, listeners, destruction, geometry) and the pointer and
// key handling of its scrolling column.
#pragma once

#include <string>

#include "vxui_events.h"
#include "vxui_widget_registry.h"

struct VXUI_Markdown;

// Replaces the built-in Markdown row with this library's full row. Call
// once at start-up, before markup is loaded.
void markdown_register_widget_kinds();

// The row itself (what registration installs).
Widget_Type_Entry markdown_widget_type_entry();

// The listeners registered on every Markdown widget; `widget` is the
// record's head and `userdata` the UI state (may be nil).
bool markdown_on_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool markdown_on_key_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool markdown_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool markdown_on_mouse_up(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool markdown_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool markdown_on_mouse_leave(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);

// Frees what the widget owns, its image textures included (with the
// running application's device; without one only the memory).
void markdown_lifecycle_destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index);
std::string markdown_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
