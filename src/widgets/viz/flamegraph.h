// The FlameGraph widget kind and the profile model it draws: one row per
// call depth, each box a function whose width is its share of the samples.
// The user hovers boxes, drags the view sideways, zooms with Ctrl and the
// wheel, scrolls rows with the wheel, clicks a box to zoom into it and
// right-clicks to see the whole profile again (pointer events arrive through
// listeners the kind registers, which hand them to flamegraph_handle_event).
// Nothing here reads a profile: a program builds a Flame_Model and attaches
// it.
#pragma once

#include "vxui_flamegraph_record.h"
#include "vxui_kinds.h"
#include "vxui_widget_registry.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct Flame_Node {
    float x = 0;      // left edge as a fraction 0..1 of the whole profile
    float width = 0;  // fraction 0..1
    uint16_t depth = 0;
    uint32_t parent_idx = FLAME_NODE_NONE, first_child = FLAME_NODE_NONE, next_sibling = FLAME_NODE_NONE;
    uint32_t func_id = 0;  // at or beyond the string count: no name
    uint32_t self_samples = 0, total_samples = 0;
};

struct Flame_String_Table {
    std::vector<std::string> strings;
    std::unordered_map<std::string, uint32_t> name_to_id;
};

// The slice [start, end) of render_order holding one depth's nodes.
struct Flame_Depth_Range {
    uint32_t start = 0, end = 0;
};

struct Flame_Model {
    std::vector<Flame_Node> nodes;
    Flame_String_Table string_table;
    std::vector<uint32_t> render_order;  // grouped by depth, each depth sorted by x
    std::vector<Flame_Depth_Range> depth_ranges;  // for depths 0..max_depth
    uint64_t total_samples = 0;
    uint16_t max_depth = 0;
    std::string source_path;
    double timestamp_unit = 0;
    int64_t start_time_ns = 0;
};

// The id of `name`, interned on first use.
uint32_t flame_string_table_intern(Flame_String_Table* table, std::string_view name);
// Frees the widget's model, if any.
void flamegraph_release_model(VXUI_FlameGraph* graph);
// Hands the model to the widget, which frees it with its own (or on the
// next attach); the view and scroll stay.
void flamegraph_attach_model(VXUI_FlameGraph* graph, Flame_Model* model);

// The node under a widget-local pointer position, or FLAME_NODE_NONE.
uint32_t flamegraph_node_at(const VXUI_FlameGraph* graph, float local_x, float local_y, float width);

bool flamegraph_handle_event(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Event* event);

// At most this many boxes per pass.
inline constexpr int FLAME_MAX_BOXES = 500;

Geometry_Decl flamegraph_geometry_build(VXUI_FlameGraph* graph, const VXUI_Theme* theme, Geometry_Slot* slot,
                                        Widget_Geometry_Context* ctx, float width, float height, uint32_t mode);

// One of the eight box colours, by the 32-bit FNV-1a hash of the name
// (index 5 for a node without one), with alpha fading over depth.
VXUI_Color flamegraph_box_color(std::string_view name, bool has_name, uint32_t depth);

Widget_Type_Entry flamegraph_kind_row();
