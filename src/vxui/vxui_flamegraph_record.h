// The FlameGraph widget's record. The pool holds it by value, so it is
// declared here; the profile model and the kind's procedures live above the
// tree (src/widgets/viz).
#pragma once

#include "vxui_widget_base.h"

#include <cstdint>
#include <string>

struct Flame_Model;
struct VXUI_Event;

inline constexpr uint32_t FLAME_NODE_NONE = 0xFFFFFFFFu;

// Called with the node, the event that caused the call and the widget's
// callback_userdata.
using Flame_Node_Callback = void (*)(uint32_t node, const VXUI_Event* event, void* userdata);

struct VXUI_FlameGraph {
    VXUI_WidgetBase parent;
    Flame_Model* model;        // owned; nil until a program attaches one
    std::string model_source;  // where a profile could come from; nothing reads it
    float view_x;              // left edge of the view, as a fraction of the profile
    float view_width;          // 1 shows everything
    float row_height;
    float min_visible_width;   // boxes narrower than this many pixels are skipped
    float scroll_y;
    uint32_t hovered_node, selected_node;  // FLAME_NODE_NONE = none
    bool is_dragging;
    float drag_start_x, drag_start_view_x, last_mouse_x;
    Flame_Node_Callback on_node_click, on_node_hover;
    void* callback_userdata;
};
