// The Chart widget kind: a pannable, zoomable plot area over a world range
// in 64-bit floats. It draws a background, a one-pixel frame and whatever
// primitives a renderer put into its render buffer; a drag with the first
// button pans the world range and the wheel zooms it about its centre.
#pragma once

#include "vxui_chart_record.h"
#include "vxui_kinds.h"
#include "vxui_widget_registry.h"

// Rebuilds both transforms from the world range and the screen rectangle.
void chart_viewport_rebuild_transforms(Chart_Viewport* viewport);
// Keeps the viewport's screen rectangle equal to the widget's rectangle;
// true when it changed (the transforms are then rebuilt).
bool chart_sync_screen_rect(VXUI_Chart* chart);
// World to screen and back through the stored matrices.
void chart_world_to_screen(const Chart_Viewport* viewport, double wx, double wy, double* sx, double* sy);
void chart_screen_to_world(const Chart_Viewport* viewport, double sx, double sy, double* wx, double* wy);

// Listeners (user data: the UI state). The chart is found again through the
// widget's handle on every event, so a pool that grew and moved its records
// is no trouble; a handle that is not a chart any more is not handled.
bool chart_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool chart_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool chart_on_mouse_up(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool chart_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);

Geometry_Decl chart_geometry_build(VXUI_Chart* chart, const VXUI_Theme* theme, Geometry_Slot* slot,
                                   Widget_Geometry_Context* ctx, float width, float height, uint32_t mode);

void chart_lifecycle_destroy(VXUI_Chart* chart);

const char* chart_type_name(Chart_Type type);

Widget_Type_Entry chart_kind_row();
