// The MapView widget kind: vector tiles projected with a centre and a zoom,
// cached as line segments and point squares until the viewport, the data or
// the widget's size changes; pan by dragging with the left button, zoom with
// the wheel.
#pragma once

#include "map_tile.h"
#include "vxui_pool.h"
#include "vxui_widget_registry.h"

struct VXUI_State;
struct VXUI_Event;

// Shows `tiles` (not owned; they must outlive the view or the next attach)
// in the MapView of `handle` and marks its data dirty. False for a handle
// that is no MapView.
bool map_view_attach_tiles(VXUI_State* state, VXUI_UIIndex handle, std::span<const mapping::Tile* const> tiles);

// Rebuilds the cached lines and squares for a widget of size w x h. Colours
// come from `theme` when given. Features whose offsets do not hold are
// skipped; returns how many were.
int64_t map_view_rebuild_cache(VXUI_MapView* view, const VXUI_Theme* theme, float w, float h);

Geometry_Decl map_view_geometry_emit(VXUI_MapView* view, const VXUI_Theme* theme, float w, float h,
                                     Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode);

bool map_view_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool map_view_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool map_view_on_mouse_up(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool map_view_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);

void map_view_register_widget_kinds();
