// Helpers shared by the layout's source files.
#pragma once

#include "vxui_layout.h"

#include <algorithm>

// Saturating conversions into the 16-bit slot fields.
inline int16_t vxui_layout_clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
inline int16_t vxui_layout_trunc16(float v) {
    if (!(v == v)) return 0;  // NaN
    if (v >= 32767.0f) return INT16_MAX;
    if (v <= -32768.0f) return INT16_MIN;
    return static_cast<int16_t>(v);
}

// Step 1 of the pass: rebuilds slots, mapping and levels from `root`.
void vxui_layout_flatten(VXUI_Tree* tree, VXUI_UIIndex root, VXUI_Layout_Cache* cache);

inline bool vxui_slot_has(const VXUI_Layout_Slot& s, Layout_Flag f) { return (s.flags & vxui_bit(f)) != 0; }
