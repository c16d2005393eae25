// The MapView record: vector tiles projected with a centre and a zoom into
// cached line segments and point squares. The tiles are data of the mapping
// package (src/data_models/mapping), not owned by the view; the view library
// (src/widgets/map_view) holds the procedures.
#pragma once

#include "vxui_widget_base.h"

#include <cstdint>
#include <vector>

namespace mapping {
struct Tile;
}

struct Map_Render_Line {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // widget coordinates
    float color[4] = {};
    float width = 0;
};

struct Map_Render_Rect {
    float x = 0, y = 0, w = 0, h = 0;
    float color[4] = {};
};

struct VXUI_MapView {
    VXUI_WidgetBase parent;
    std::vector<const mapping::Tile*> tiles;  // the tiles are not owned
    double center_x = 0, center_y = 0;  // world units
    float zoom = 0;                      // screen units per world unit
    uint32_t extent = 0;                 // world units per tile side; 0 projects as 4096
    bool is_dragging = false;
    float drag_start_screen[2] = {0, 0};
    double drag_start_center[2] = {0, 0};
    std::vector<Map_Render_Line> render_lines;
    std::vector<Map_Render_Rect> render_rects;
    VXUI_Rect cache_bounds;
    float background_color[4] = {}, stroke_color[4] = {}, polygon_color[4] = {}, point_color[4] = {};
    float line_width = 0;
    bool viewport_dirty = false, data_dirty = false;
};
