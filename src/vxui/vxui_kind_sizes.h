// Size policy and intrinsic size of the built-in simple kinds: containers,
// label, image, scroll view and the simple controls. The layout asks each
// kind through the kind table; widths and heights come from the current
// theme's metrics on every call. Intrinsic sizes are whole units, truncated.
#pragma once

#include "vxui_widget_registry.h"

VXUI_Size_Policies bare_get_size_policy();
VXUI_Size_Policies window_get_size_policy();
VXUI_Size_Policies hbox_get_size_policy();
VXUI_Size_Policies vbox_get_size_policy();
VXUI_Size_Policies scrollview_get_size_policy();
VXUI_Size_Policies panel_get_size_policy();  // also Spacer's
VXUI_Size_Policies card_get_size_policy();
VXUI_Size_Policies label_get_size_policy();
VXUI_Size_Policies image_get_size_policy();
VXUI_Size_Policies button_get_size_policy();
VXUI_Size_Policies checkbox_get_size_policy();
VXUI_Size_Policies toggleswitch_get_size_policy();
VXUI_Size_Policies slider_get_size_policy();
VXUI_Size_Policies progressbar_get_size_policy();

// Containers, Panel and Spacer: 0 x 0.
VXUI_Intrinsic_Size container_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State* state);
VXUI_Intrinsic_Size scrollview_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State* state);
VXUI_Intrinsic_Size label_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State* state);
VXUI_Intrinsic_Size image_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State* state);
VXUI_Intrinsic_Size button_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State* state);
VXUI_Intrinsic_Size checkbox_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State* state);
VXUI_Intrinsic_Size toggleswitch_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State* state);
VXUI_Intrinsic_Size slider_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State* state);
VXUI_Intrinsic_Size progressbar_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State* state);
