// The immediate overlay: per-frame lists of rectangles, outlines and texts
// that code submits while handling events or rendering; the render step
// draws them above the widget tree and empties the lists at the end of the
// frame.
#pragma once

#include "font_registry.h"
#include "vxui_types.h"

#include <string_view>
#include <vector>

struct VXUI_State;

struct Overlay_Fill_Item {
    float x, y, w, h;
    VXUI_Color color;
    float radius;
};

struct Overlay_Stroke_Item {
    float x, y, w, h;
    VXUI_Color color;
    float stroke_width;
    float radius;
};

struct Overlay_Text_Item {
    std::string_view text;
    float x, y;
    Font_Asset font;
    float font_size;
    VXUI_Color color;
    float clip_left, clip_right, clip_top, clip_bottom;
};

struct Overlay_Text_Batch {
    Font_Asset font;
    int32_t alloc_index;
};

struct Overlay_State {
    std::vector<Overlay_Fill_Item> fills;
    std::vector<Overlay_Stroke_Item> strokes;
    std::vector<Overlay_Text_Item> texts;
    int32_t fill_alloc_index = -1;
    std::vector<Overlay_Text_Batch> text_batches;
};

void overlay_state_init(Overlay_State* s);
void overlay_state_destroy(Overlay_State* s);

// Each appends one item, sets the state's any_dirty and asks the host for a
// redraw through mark_scene_dirty.
void vxui_overlay_submit_fill(VXUI_State* state, const Overlay_Fill_Item& item);
void vxui_overlay_submit_stroke(VXUI_State* state, const Overlay_Stroke_Item& item);
void vxui_overlay_submit_text(VXUI_State* state, const Overlay_Text_Item& item);

// End of a rendered frame: empties the lists and forgets the fill allocation.
void vxui_overlay_end_frame(VXUI_State* state);

// The open column filter dropdown is drawn by the grid library, which lives
// above the widget tree: it installs its procedure here, and each render
// pass calls it before the overlay is collected. Without it nothing is drawn.
using VXUI_Overlay_Proc = void (*)(VXUI_State* state);
void vxui_set_filter_dropdown_overlay_proc(VXUI_Overlay_Proc proc);
void vxui_submit_filter_dropdown_overlay(VXUI_State* state);
