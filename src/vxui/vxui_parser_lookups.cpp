/*
 * Translates the words of a markup line into values the setters can switch on or store. The three
 * public functions return by value and answer an unknown text with a fixed fallback, not an error
 * report. Colour texts split two ways: "@" names go through the current theme's palette, the rest
 * through the hex helpers. Theme colours are read at the moment of the call, so a result already
 * returned does not follow a later theme change.
 */
#include "vxui_parser_lookups.h"

#include "vxui_theme.h"
#include "vxui_widget_registry.h"

namespace {

// A name's place here plus one is its VXUI_Property_Id, so a new name goes at the same place in
// both lists.
constexpr std::string_view k_property_names[] = {
    "text", "placeholder", "group_name", "image_path", "path", "src", "source", "bg_color", "fg_color",
    "class", "classes", "anchor", "model_name", "items", "selected_text", "menu", "context_menu", "width",
    "height", "min_width", "min_height", "max_width", "max_height", "flex", "flex_grow", "flex_shrink",
    "flex_basis", "x", "y", "value", "row_height", "min_visible_width", "tab_index", "min_size_pct",
    "hidden", "disabled", "is_disabled", "accepts_focus", "modal", "overlay", "is_selected", "is_checked",
    "is_on", "position", "align_self", "font", "model", "padding", "padding_top", "padding_right",
    "padding_bottom", "padding_left", "margin", "margin_top", "margin_right", "margin_bottom", "margin_left",
    "border_width", "border_top_width", "border_right_width", "border_bottom_width", "border_left_width",
    "border_radius", "spacing", "gap", "shadow_offset_x", "shadow_offset_y", "shadow_spread",
};
// Compares the number of names with the last id: this catches a missing entry but not two names in
// swapped order.
static_assert(std::size(k_property_names) == VXUI_PROP_SHADOW_SPREAD);

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One digit times 17; a bad digit gives `bad`.
uint8_t channel1(char c, uint8_t bad) {
    int d = hex_digit(c);
    // Times 17 repeats the digit: "8" becomes 0x88, 8 * 17 = 136, and "f" gives the full 255.
    return d < 0 ? bad : static_cast<uint8_t>(d * 17);
}

uint8_t channel2(char hi, char lo, uint8_t bad) {
    int h = hex_digit(hi), l = hex_digit(lo);
    // One bad digit spoils the whole pair: "8g" gives `bad`, not 128.
    return (h < 0 || l < 0) ? bad : static_cast<uint8_t>(h * 16 + l);
}

constexpr VXUI_Color k_black{0, 0, 0, 255};

VXUI_Color palette_color(std::string_view name) {
    const VXUI_Theme* theme = theme_get_current();
    const VXUI_Color_Palette& p = theme->palette;
    struct Entry {
        std::string_view name;
        VXUI_Color VXUI_Color_Palette::*field;
    };
    static const Entry fields[] = {
        {"bg", &VXUI_Color_Palette::bg},
        {"bg_subtle", &VXUI_Color_Palette::bg_subtle},
        {"bg_muted", &VXUI_Color_Palette::bg_muted},
        {"fg", &VXUI_Color_Palette::fg},
        {"fg_subtle", &VXUI_Color_Palette::fg_subtle},
        {"fg_muted", &VXUI_Color_Palette::fg_muted},
        {"accent", &VXUI_Color_Palette::accent},
        {"success", &VXUI_Color_Palette::success},
        {"warning", &VXUI_Color_Palette::warning},
        {"danger", &VXUI_Color_Palette::danger},
        {"border", &VXUI_Color_Palette::border},
        {"neutral_0", &VXUI_Color_Palette::neutral_0},
        {"neutral_50", &VXUI_Color_Palette::neutral_50},
        {"neutral_100", &VXUI_Color_Palette::neutral_100},
        {"neutral_200", &VXUI_Color_Palette::neutral_200},
        {"neutral_300", &VXUI_Color_Palette::neutral_300},
        {"neutral_400", &VXUI_Color_Palette::neutral_400},
        {"neutral_500", &VXUI_Color_Palette::neutral_500},
        {"neutral_600", &VXUI_Color_Palette::neutral_600},
        {"neutral_700", &VXUI_Color_Palette::neutral_700},
        {"neutral_800", &VXUI_Color_Palette::neutral_800},
        {"neutral_900", &VXUI_Color_Palette::neutral_900},
    };
    for (const Entry& e : fields) {
        if (e.name == name) return p.*(e.field);
    }
    // These names have no palette field; the tint is worked out from the base colour on each call.
    if (name == "accent_subtle") return color_tint_10(p.accent);
    if (name == "success_subtle") return color_tint_10(p.success);
    if (name == "warning_subtle") return color_tint_10(p.warning);
    if (name == "danger_subtle") return color_tint_10(p.danger);
    if (name == "accent_fg" || name == "success_fg" || name == "danger_fg") return {255, 255, 255, 255};
    if (name == "warning_fg") return k_black;
    // A length of 7 means at least one character after the prefix, so digits[0] below exists.
    if (name.size() >= 7 && name.substr(0, 6) == "chart_") {
        std::string_view digits = name.substr(6);
        int n = 0;
        for (char c : digits) {
            // n is tested before it grows, so it cannot pass 12 * 10 + 9 = 129 however long the
            // name is.
            if (c < '0' || c > '9' || n > 12) return k_black;
            n = n * 10 + (c - '0');
        }
        // Names count from 1 and the array from 0: "chart_1" is colors[0]. A leading zero is
        // refused, so "chart_01" gives black.
        if (digits[0] == '0' || n < 1 || n > VXUI_CHART_COLOR_COUNT) return k_black;
        return palette_from_name(theme).colors[n - 1];
    }
    return k_black;
}

}  // namespace

uint8_t vxui_parser_property_id(std::string_view name) {
    for (size_t i = 0; i < std::size(k_property_names); ++i) {
        if (k_property_names[i] == name) return static_cast<uint8_t>(i + 1);
    }
    return VXUI_PROP_UNKNOWN;
}

VXUI_Color vxui_parser_parse_color(std::string_view text) {
    if (text == "transparent") return {0, 0, 0, 0};
    // A lone "@" is no palette name; it falls to the length switch and gives black.
    if (text.size() >= 2 && text[0] == '@') return palette_color(text.substr(1));
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
    const char* d = text.data();
    switch (text.size()) {
    // "#f80" arrives here as "f80" and gives 255, 136, 0.
    case 3: return {channel1(d[0], 0), channel1(d[1], 0), channel1(d[2], 0), 255};
    case 4: return {channel1(d[0], 0), channel1(d[1], 0), channel1(d[2], 0), channel1(d[3], 255)};
    case 6: return {channel2(d[0], d[1], 0), channel2(d[2], d[3], 0), channel2(d[4], d[5], 0), 255};
    case 8:
        return {channel2(d[0], d[1], 0), channel2(d[2], d[3], 0), channel2(d[4], d[5], 0),
                channel2(d[6], d[7], 255)};
    default: return k_black;
    }
}

VXUI_Kind_Lookup vxui_parser_widget_kind_from_name(std::string_view name) {
    for (int k = 0; k < VXUI_WIDGET_KIND_COUNT; ++k) {
        auto kind = static_cast<VXUI_WidgetKind>(k);
        std::string_view type_name = widget_type_info(kind)->type_name;
        // Skipping blank type names keeps an empty search name from matching such a kind.
        if (!type_name.empty() && type_name == name) return {kind, true};
    }
    // Window is a real kind too, so callers must read `found` before `kind`.
    return {VXUI_WidgetKind::Window, false};
}
