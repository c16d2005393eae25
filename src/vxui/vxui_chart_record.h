// The Chart widget's record: viewport with its two transforms, interaction
// and selection state, a per-widget memory arena, the data-source and axis
// descriptions, and the optional render buffer a renderer fills. The pool
// holds the record by value, so it is declared here with its push
// procedure; the kind's procedures live above the tree (src/widgets/viz).
#pragma once

#include "vxui_widget_base.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VXUI_WidgetPool;
struct VXUI_Push_Result;

enum class Chart_Type : int64_t { Line = 0, Scatter = 1, Bar = 2, Histogram = 3, Area = 4, OHLC = 5 };
enum class Axis_Kind : int64_t { Linear = 0, Log = 1, Log2 = 2, Symlog = 3, Categorical = 4, Time = 5, Ordinal = 6 };
enum class Axis_Position : int64_t { Bottom = 0, Left = 1, Top = 2, Right = 3 };
enum class Chart_Interaction_Mode : int64_t { None = 0, Panning = 1, Box_Selecting = 2, Lasso_Selecting = 3, Zooming = 4 };
enum class Selection_Mode : int64_t { Single = 0, Multiple = 1, Range = 2 };
enum class Data_Source_Kind : int64_t { None = 0, Arrow_Table = 1, Time_Wheel = 2, Streaming = 3, Generated = 4 };
enum class Text_Anchor_H : int64_t { Left = 0, Center = 1, Right = 2 };
enum class Text_Anchor_V : int64_t { Top = 0, Middle = 1, Bottom = 2 };

// 3 x 3 matrices stored column by column: [0] x scale, [4] y scale, [6] and
// [7] the translation, [8] 1.
struct Chart_Viewport {
    double world_min[2];
    double world_max[2];
    VXUI_Rect screen_rect;
    double world_to_screen[9];
    double screen_to_world[9];
};

struct Chart_Point2 {
    float x = 0, y = 0;
};

struct Chart_Interaction_State {
    Chart_Interaction_Mode mode = Chart_Interaction_Mode::None;
    std::optional<Chart_Point2> drag_start;
    std::optional<Chart_Point2> drag_current;
};

struct Chart_Selection {
    std::vector<int32_t> selected_indices;
    int32_t hover_index = -1;
    Selection_Mode mode = Selection_Mode::Single;
};

// A growing arena over reserved address space: pages are committed as
// allocations reach them, and everything goes at once on destroy.
struct Chart_Arena_Block {
    unsigned char* base = nullptr;
    size_t reserved = 0;
    size_t committed = 0;
    size_t used = 0;
};

struct Chart_Arena {
    std::vector<Chart_Arena_Block> blocks;
    bool ready = false;  // false when the first reservation failed
};

inline constexpr size_t CHART_ARENA_BLOCK_BYTES = 0x40000000;  // 1 GiB of address space per block

// False when the address space could not be reserved.
bool chart_arena_init(Chart_Arena* arena);
// nil when the arena is not ready or memory cannot be had; `align` is a
// power of two.
void* chart_arena_alloc(Chart_Arena* arena, size_t bytes, size_t align);
void chart_arena_destroy(Chart_Arena* arena);

struct Chart_Data_Source_Config {
    Data_Source_Kind kind = Data_Source_Kind::None;
    int64_t x_column = 0, y_column = 0;
    std::optional<int> size_column, color_column;
    double x_bounds[2] = {0, 0};
    double y_bounds[2] = {0, 0};
    int64_t row_count = 0;
};

struct Chart_Axis_Config {
    Axis_Kind kind = Axis_Kind::Linear;
    Axis_Position position = Axis_Position::Bottom;
    std::string label;
    std::optional<double> min_value, max_value;
    int64_t tick_count_hint = 5;
};

struct Chart_Line_Segment {
    float x1, y1, x2, y2, width;
    VXUI_Color color;
};

struct Chart_Render_Point {
    float x, y, radius;
    VXUI_Color color;
};

struct Chart_Rect {
    float x, y, w, h;
    VXUI_Color color;
    float corner_radius;
};

struct Chart_Label {
    float x, y;
    std::string text;
    VXUI_Color color;
    Text_Anchor_H anchor_h;
    Text_Anchor_V anchor_v;
    float rotation;
};

// Primitives in screen coordinates, filled by a renderer.
struct Chart_Render_Buffer {
    std::vector<Chart_Line_Segment> lines;
    std::vector<Chart_Render_Point> points;
    std::vector<Chart_Rect> rects;
    std::vector<Chart_Label> labels;
    VXUI_Rect clip_rect;
};

struct VXUI_Chart {
    VXUI_WidgetBase parent;
    Chart_Viewport viewport;
    Chart_Interaction_State interaction;
    Chart_Selection selection;
    Chart_Arena arena;
    Chart_Data_Source_Config data_source;
    Chart_Axis_Config x_axis, y_axis;
    bool show_grid;
    VXUI_Color grid_color;
    Chart_Type chart_type;
    bool viewport_dirty, data_dirty, geometry_dirty;
    Chart_Render_Buffer* render_buffer;  // not owned; nil unless a renderer supplies one
};

// A new chart over the world (0, 0)-(1, 1) with the transforms of a 100 x 100
// box, its arena reserved.
VXUI_Push_Result chart_pool_append(VXUI_WidgetPool* pool, std::string_view name);
