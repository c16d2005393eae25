// The virtualised container a scroll view may own: widget specifications
// laid out ahead of time and materialised as real widgets when their tiles
// come into view. Nothing creates one yet; the scroll view releases it.
#pragma once

#include "vxui_types.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct Rect_I16 {
    int16_t x, y, w, h;
};

enum class Spec_Layout_Flag : uint8_t { Is_HBox, Is_VBox, Is_Panel, Hidden, Width_Is_Pct, Height_Is_Pct };
enum class Spec_State : uint8_t { Parsed, Laid_Out, Indexed, Materialized };

// bool, f32, i32, string, colour (variants 1 to 5).
using Property_Value = std::variant<std::monostate, bool, float, int32_t, std::string, VXUI_Color>;

struct Spec_Properties {
    std::string text;
    std::string placeholder;
    bool has_bg_color = false, has_fg_color = false;
    VXUI_Color bg_color, fg_color;
    std::unordered_map<std::string, Property_Value> extra;
};

struct Widget_Spec {
    VXUI_WidgetKind kind = VXUI_WidgetKind::Panel;
    std::string name;
    int32_t parent_idx = -1, first_child_idx = -1, next_sibling_idx = -1;
    uint16_t child_count = 0;
    int16_t hint_w = 0, hint_h = 0;
    bool explicit_w = false, explicit_h = false;
    int16_t padding[4] = {}, margin[4] = {};
    int16_t spacing = 0;
    uint8_t flags = 0;  // bits of Spec_Layout_Flag
    Spec_State state = Spec_State::Parsed;
    Rect_I16 computed_rect{};
    bool is_materialized = false;
    VXUI_UIIndex widget_handle = -1, concrete_index = -1;
    Spec_Properties* properties = nullptr;  // owned; nil allowed
};

struct Materialized_Widget {
    int32_t spec_idx;
    VXUI_UIIndex handle_id, concrete_index;
    int64_t alloc_index;
};

struct Virtualized_Tile_Coord {
    int32_t x, y;
    bool operator<(const Virtualized_Tile_Coord& o) const { return x != o.x ? x < o.x : y < o.y; }
};

struct Virtualized_Container {
    std::vector<Widget_Spec> specs;
    std::map<Virtualized_Tile_Coord, std::vector<int32_t>> tile_to_specs;
    std::unordered_map<int32_t, Materialized_Widget> materialized;
    VXUI_Rect viewport;
    std::vector<Virtualized_Tile_Coord> visible_tiles;
    float tile_size = 0;
    int32_t materialize_margin = 0;
    uint32_t total_specs = 0, total_materialized = 0, materializations_count = 0, dematerializations_count = 0;
};

void spec_properties_destroy(Spec_Properties* properties);
void widget_spec_destroy(Widget_Spec* spec);
// Releases every spec, its properties, the maps and arrays, then the
// container itself (allocated with new).
void virtualized_container_destroy(Virtualized_Container* container);
