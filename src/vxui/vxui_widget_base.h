// The common head of every widget record and the small enumerations around
// it. Every kind's record begins with a VXUI_WidgetBase named `parent`.
#pragma once

#include "vx_app_view.h"
#include "vxui_events.h"
#include "vxui_focus.h"
#include "vxui_tile_set.h"
#include "vxui_types.h"

#include <cstddef>
#include <string_view>
#include <vector>

// Bit numbers of VXUI_WidgetBase::flags.
enum class Widget_Flag : uint8_t {
    Hidden = 0, Disabled = 1, Hovered = 2, Active = 3, Focused = 4, Accepts_Focus = 5,
};

// Bit numbers of VXUI_WidgetBase::dirty_flags.
enum class Dirty_Flag : uint8_t {
    Preferred_Size = 0, Layout = 1, Geometry = 2, Text = 3, Transform = 4,
};

enum class Widget_Lifecycle_State : uint8_t {
    Uninitialized = 0, Ready = 1, Disabled = 2, Hidden = 3, Destroyed = 4,
};

enum class VXUI_Render_Layer : uint8_t { Normal = 0, Modal = 1, Overlay = 2 };

enum class VXUI_Position_Mode : uint8_t {
    Flow = 0, Above = 1, Below = 2, Left = 3, Right = 4, Window_Centered = 5, Coord = 6,
};

// Bit numbers of VXUI_WidgetBoxModel::explicit_flags: box properties the
// markup set explicitly.
enum class Explicit_Property : uint8_t {
    Margin_Left = 0, Margin_Right = 1, Margin_Top = 2, Margin_Bottom = 3,
    Padding_Left = 4, Padding_Right = 5, Padding_Top = 6, Padding_Bottom = 7,
    Spacing = 8, Width = 9, Height = 10, Width_Pct = 11, Height_Pct = 12,
    Min_Width = 13, Min_Height = 14, Max_Width = 15, Max_Height = 16, Bg_Color = 17, Fg_Color = 18,
};

enum class VXUI_Cursor_Type : int64_t {
    Arrow = 0, Pointer = 1, Text = 2, Cross = 3, Move = 4, ResizeH = 5, ResizeV = 6,
};

enum class VXUI_AlignSelf : int64_t { Auto = 0, Start = 1, Center = 2, End = 3, Stretch = 4 };

template <class E>
constexpr uint32_t vxui_bit(E e) {
    return 1u << static_cast<unsigned>(e);
}

struct VXUI_SizeConstraints {
    float width, height, min_width, min_height, max_width, max_height;
};

// The rectangle, the hidden mark and the intrinsic size come first: with the
// record's head they are what an unchanged frame reads or the layout writes
// back (see VXUI_WidgetBase).
struct VXUI_WidgetBoxModel {
    VXUI_Rect computed_rect;
    bool hidden;
    VXUI_Rect intrinsic_size;
    VXUI_SizeConstraints constraints;
    float flex_grow, flex_shrink, flex_basis;
    VXUI_AlignSelf align_self;
    float spacing;
    uint32_t explicit_flags;  // bits of Explicit_Property
    int32_t tab_index;
    float scroll_x, scroll_y, content_width, content_height, coord_x, coord_y;
};

// Render layer in bits 24-31, depth in bits 0-15.
using Z_Order = uint32_t;

// Every frame walks every record, even when nothing changed, and reads only
// the fields at the head (up to the box model's intrinsic size; the layout
// also reads the positioning mode): kept together they cost at most two
// cache lines per widget instead of five.
struct VXUI_WidgetBase {
    uint8_t flags;        // bits of Widget_Flag
    uint8_t dirty_flags;  // bits of Dirty_Flag
    bool handlers_registered;
    Widget_Lifecycle_State lifecycle_state;
    VXUI_Render_Layer render_layer;
    VXUI_WidgetKind kind;
    VXUI_Position_Mode position_mode;
    Z_Order z_order;
    VXUI_Color bg_color, fg_color;
    int32_t geometry_alloc_index, text_alloc_index;
    VXUI_WidgetBoxModel box_model;
    VXUI_HandleId handle_id;
    std::string_view name;  // not owned: the document's string storage holds it
    std::vector<uint16_t> classes;
    VXUI_Color border_left_color, border_right_color, border_top_color, border_bottom_color;
    std::vector<VXUI_EventListener> event_listeners;
    Tile_Set tile_coords;
    int32_t pending_geom_request;
    std::string_view anchor_widget;
    bool init_called, cleanup_called;
    uint32_t state_transitions;
    uint64_t last_state_change_tick;
};

// Records start 8-byte aligned, so a head of at most 72 bytes never spans
// more than two cache lines.
static_assert(alignof(VXUI_WidgetBase) == 8 && offsetof(VXUI_WidgetBase, box_model) +
                                                       offsetof(VXUI_WidgetBoxModel, intrinsic_size) +
                                                       sizeof(VXUI_Rect) <=
                                                   72,
              "the fields every frame reads or writes stay within two cache lines of the record");
