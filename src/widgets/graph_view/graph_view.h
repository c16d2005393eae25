// The GraphView widget kind: a layered graph drawn as boxes with labels and
// routed edges coloured by type; pan by dragging empty space, zoom with the
// wheel, select by clicking, move the selection along the edges with the
// arrow keys or h, j, k, l.
#pragma once

#include "gv_edge_route.h"
#include "gv_layout.h"
#include "vxui_pool.h"
#include "vxui_widget_registry.h"

struct VXUI_State;
struct VXUI_Event;

enum class GV_Direction : uint8_t { Up, Down, Left, Right };

// Defaults of a new view: zoom 1, labels and edges on, theme colours.
void graph_view_init(VXUI_GraphView* view);

// Shows `graph` (which must outlive the view or the next attach) in the
// GraphView of `handle`: lays it out into the view's own layout (see
// gv_layout_build, which may turn cycle edges into back edges), clears the
// selection and hover and marks the geometry dirty. Null `graph` detaches.
// False for a handle that is no GraphView.
bool graph_view_attach(VXUI_State* state, VXUI_UIIndex handle, GV_Graph* graph);

// The graph node under a widget-local point, or -1.
GV_Node_ID graph_view_node_at_point(const VXUI_GraphView* view, float x, float y);
// A pointer press at a widget-local point: selects (Shift adds) or starts a
// pan on empty space. Always handled.
bool graph_view_select_node(VXUI_GraphView* view, float x, float y, bool shift, VXUI_State* state);
void graph_view_navigate(VXUI_GraphView* view, GV_Direction direction);

// Packed sRGB colour of a 0-1 view colour: channels of a view that keeps
// linear colours go back through the sRGB curve, since the shape emitters
// take sRGB and convert themselves.
VXUI_Color graph_view_pack_color(const float color[4]);

// selected nodes x 65536 + layers: the write is skipped when it changed
// since the declaration.
uint64_t graph_view_geometry_key(const VXUI_GraphView& view);
Geometry_Decl graph_view_geometry_emit(VXUI_GraphView* view, float w, float h, Geometry_Slot* slot,
                                       Widget_Geometry_Context* ctx, uint32_t mode);

bool graph_view_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool graph_view_on_mouse_up(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool graph_view_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool graph_view_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool graph_view_on_key_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);

void graph_view_register_widget_kinds();
