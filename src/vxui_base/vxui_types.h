// The small value types that every layer of the framework shares: colours,
// rectangles, widget indices and the widget kinds.
#pragma once

#include <cstdint>

using VXUI_UIIndex = int32_t;   // a handle index, or an index into one kind's pool; -1 = none
using VXUI_HandleId = int32_t;  // index into the handle array; -1 = no parent

struct VXUI_Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

// Exact equality, field by field (so a NaN field never matches).
inline bool vxui_same_rect(const VXUI_Rect& a, const VXUI_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Packed into 32 bits with red in the low byte and alpha in the top byte.
struct VXUI_Color {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

inline uint32_t vxui_color_pack(VXUI_Color c) {
    return uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16 | uint32_t(c.alpha) << 24;
}
inline VXUI_Color vxui_color_unpack(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
inline bool operator==(VXUI_Color a, VXUI_Color b) { return vxui_color_pack(a) == vxui_color_pack(b); }

enum class VXUI_WidgetKind : uint8_t {
    Button = 0, Label = 1, Window = 2, Bare = 3, HBox = 4, VBox = 5, ScrollView = 6, Panel = 7,
    Card = 8, Spacer = 9, ComboBox = 10, Checkbox = 11, RadioButton = 12, ToggleSwitch = 13,
    ProgressBar = 14, TextInput = 15, TextArea = 16, Slider = 17, Grid = 18, Image = 19,
    TabView = 20, Treemap = 21, JaggedTreeView = 22, FlameGraph = 23, Menu = 24, MenuItem = 25,
    Diff = 26, DiffSplit = 27, Markdown = 28, GraphView = 29, Chart = 30, MapView = 31,
    FuzzyFinder = 32, Terminal = 33,
};

inline constexpr int VXUI_WIDGET_KIND_COUNT = 34;

// Text roles; each maps to a font file and a size of the current theme.
enum class VXUI_Font_Type : int64_t {
    Body = 0, H1 = 1, H2 = 2, H3 = 3, H4 = 4, H5 = 5, H6 = 6, Caption = 7, Section = 8,
    BodyItalic = 9, BodyBold = 10, Code = 11, CodeBold = 12, CodeItalic = 13, CodeLight = 14,
};

// The enumerator's name, as the tree dump and fatal messages print it.
inline const char* vxui_widget_kind_name(VXUI_WidgetKind kind) {
    static const char* const names[VXUI_WIDGET_KIND_COUNT] = {
        "Button", "Label", "Window", "Bare", "HBox", "VBox", "ScrollView", "Panel", "Card",
        "Spacer", "ComboBox", "Checkbox", "RadioButton", "ToggleSwitch", "ProgressBar", "TextInput",
        "TextArea", "Slider", "Grid", "Image", "TabView", "Treemap", "JaggedTreeView", "FlameGraph",
        "Menu", "MenuItem", "Diff", "DiffSplit", "Markdown", "GraphView", "Chart", "MapView",
        "FuzzyFinder", "Terminal",
    };
    unsigned k = static_cast<unsigned>(kind);
    return k < VXUI_WIDGET_KIND_COUNT ? names[k] : "Invalid";
}
