// The Treemap widget kind: its row of the kind table, its geometry (filled
// and bordered rectangles on a three-stop value gradient, labels in the
// top-left corners of large enough rectangles) and the per-frame upkeep
// that reloads named models on their timer and drops stale layouts.
#pragma once

#include "vxui_kinds.h"
#include "vxui_treemap_record.h"
#include "vxui_widget_registry.h"

#include <string>

struct PSP_Context;

Widget_Type_Entry treemap_kind_row();

// Geometry in widget-local coordinates, declare (mode 1) or write (mode 2);
// both run the same steps, and the layout is rebuilt in whichever comes
// first after the data or size changed.
Geometry_Decl treemap_geometry_build(VXUI_Treemap* treemap, const VXUI_Theme* theme, Geometry_Slot* slot,
                                     Widget_Geometry_Context* ctx, float width, float height, uint32_t mode);

// The label of a node: its group's text at its pivot level; empty for the
// root and for anything that cannot be resolved.
std::string treemap_node_label(const PSP_Context* ctx, int64_t node);

// `top` drawn over the opaque `under`, as the frame blends: in linear light.
VXUI_Color treemap_blend_over(VXUI_Color top, VXUI_Color under);
// A label's colour over the drawn fills it covers: of the theme's two text
// colours the one whose least contrast with them is higher, when that
// reaches 4.5:1; else black or white when either does better.
VXUI_Color treemap_label_color(VXUI_Color dark, VXUI_Color light, const VXUI_Color* fills, size_t count);
// At most `max_bytes` of `text`, cut at a character boundary.
std::string_view treemap_label_cut(std::string_view text, size_t max_bytes);

// Three-stop gradient by value; alpha 217.
VXUI_Color treemap_value_color(VXUI_Color low, VXUI_Color mid, VXUI_Color high, double value, double min,
                               double range);

// The main loop's per-frame step for every treemap of the state, before the
// frame is drawn: reloads named models whose time has come and drops the
// layout of a treemap whose data changed. True when something asks for a
// new frame. `next_reload`, when given, becomes the seconds until the
// earliest timed reload, or stays as it is when none is timed.
bool treemap_widgets_upkeep(VXUI_State* state, double* next_reload = nullptr);
