// Lookups shared by the markup callbacks: property names to small
// identifiers, colour texts to colours, type names to widget kinds.
#pragma once

#include "vxui_types.h"

#include <cstdint>
#include <string_view>

// The known property names, numbered from 1 in this order; 0 = unknown.
enum VXUI_Property_Id : uint8_t {
    VXUI_PROP_UNKNOWN = 0,
    VXUI_PROP_TEXT, VXUI_PROP_PLACEHOLDER, VXUI_PROP_GROUP_NAME, VXUI_PROP_IMAGE_PATH, VXUI_PROP_PATH,
    VXUI_PROP_SRC, VXUI_PROP_SOURCE, VXUI_PROP_BG_COLOR, VXUI_PROP_FG_COLOR, VXUI_PROP_CLASS,
    VXUI_PROP_CLASSES, VXUI_PROP_ANCHOR, VXUI_PROP_MODEL_NAME, VXUI_PROP_ITEMS, VXUI_PROP_SELECTED_TEXT,
    VXUI_PROP_MENU, VXUI_PROP_CONTEXT_MENU, VXUI_PROP_WIDTH, VXUI_PROP_HEIGHT, VXUI_PROP_MIN_WIDTH,
    VXUI_PROP_MIN_HEIGHT, VXUI_PROP_MAX_WIDTH, VXUI_PROP_MAX_HEIGHT, VXUI_PROP_FLEX, VXUI_PROP_FLEX_GROW,
    VXUI_PROP_FLEX_SHRINK, VXUI_PROP_FLEX_BASIS, VXUI_PROP_X, VXUI_PROP_Y, VXUI_PROP_VALUE,
    VXUI_PROP_ROW_HEIGHT, VXUI_PROP_MIN_VISIBLE_WIDTH, VXUI_PROP_TAB_INDEX, VXUI_PROP_MIN_SIZE_PCT,
    VXUI_PROP_HIDDEN, VXUI_PROP_DISABLED, VXUI_PROP_IS_DISABLED, VXUI_PROP_ACCEPTS_FOCUS, VXUI_PROP_MODAL,
    VXUI_PROP_OVERLAY, VXUI_PROP_IS_SELECTED, VXUI_PROP_IS_CHECKED, VXUI_PROP_IS_ON, VXUI_PROP_POSITION,
    VXUI_PROP_ALIGN_SELF, VXUI_PROP_FONT, VXUI_PROP_MODEL, VXUI_PROP_PADDING, VXUI_PROP_PADDING_TOP,
    VXUI_PROP_PADDING_RIGHT, VXUI_PROP_PADDING_BOTTOM, VXUI_PROP_PADDING_LEFT, VXUI_PROP_MARGIN,
    VXUI_PROP_MARGIN_TOP, VXUI_PROP_MARGIN_RIGHT, VXUI_PROP_MARGIN_BOTTOM, VXUI_PROP_MARGIN_LEFT,
    VXUI_PROP_BORDER_WIDTH, VXUI_PROP_BORDER_TOP_WIDTH, VXUI_PROP_BORDER_RIGHT_WIDTH,
    VXUI_PROP_BORDER_BOTTOM_WIDTH, VXUI_PROP_BORDER_LEFT_WIDTH, VXUI_PROP_BORDER_RADIUS, VXUI_PROP_SPACING,
    VXUI_PROP_GAP, VXUI_PROP_SHADOW_OFFSET_X, VXUI_PROP_SHADOW_OFFSET_Y, VXUI_PROP_SHADOW_SPREAD,
};

// Exact, case-sensitive match of the whole name.
uint8_t vxui_parser_property_id(std::string_view name);

// "transparent"; "@<palette name>" from the current theme (unknown names
// give opaque black); otherwise 3, 4, 6 or 8 hex digits with an optional
// "#". Any other digit count gives opaque black; a bad digit or pair gives 0
// for its colour channel and 255 for alpha.
VXUI_Color vxui_parser_parse_color(std::string_view text);

struct VXUI_Kind_Lookup {
    VXUI_WidgetKind kind;  // Window when not found
    bool found;
};
// Compares with each kind's registered type name, in kind order.
VXUI_Kind_Lookup vxui_parser_widget_kind_from_name(std::string_view name);
