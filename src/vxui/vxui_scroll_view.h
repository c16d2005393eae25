// The ScrollView's wheel listener and the layout step that scrolls and
// clips its content.
#pragma once

#include "vxui_layout.h"
#include "vxui_state.h"

// Adds the wheel listener that moves the content.
void scrollview_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata);

// After placing: moves each scroll view's content up by its offset (clamped
// to the content), and marks the widgets the view's rectangle does not hold
// whole as hidden for this layout.
void vxui_layout_apply_scroll_views(VXUI_Tree* tree, VXUI_Layout_Cache* cache);
