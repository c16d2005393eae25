// Helpers shared by the layout's source files.
#pragma once

#include "vxui_layout.h"

// Saturating conversions into the 16-bit slot fields.
int16_t vxui_layout_clamp16(int64_t v);
int16_t vxui_layout_trunc16(float v);

// Step 1 of the pass: rebuilds slots, mapping and levels from `root`.
void vxui_layout_flatten(VXUI_Tree* tree, VXUI_UIIndex root, VXUI_Layout_Cache* cache);

inline bool vxui_slot_has(const VXUI_Layout_Slot& s, Layout_Flag f) { return (s.flags & vxui_bit(f)) != 0; }
