// Colour texts, property names and type names.
#include "vxui_parser_lookups.h"
#include "vxui_theme.h"

#include <gtest/gtest.h>

namespace {

struct Colour_Case {
    const char* text;
    VXUI_Color expected;
};

const Colour_Case k_colours[] = {
    {"#fff", {255, 255, 255, 255}},
    {"f00", {255, 0, 0, 255}},
    {"#1234", {0x11, 0x22, 0x33, 0x44}},
    {"#336699", {0x33, 0x66, 0x99, 255}},
    {"#80ff0080", {128, 255, 0, 128}},
    {"transparent", {0, 0, 0, 0}},
    {"#12345", {0, 0, 0, 255}},
    {"#1234567", {0, 0, 0, 255}},
    {"#123456789", {0, 0, 0, 255}},
    {"#", {0, 0, 0, 255}},
    {"", {0, 0, 0, 255}},
    {"#zz0000", {0, 0, 0, 255}},
    {"#11zz33", {0x11, 0, 0x33, 255}},
    {"#112233zz", {0x11, 0x22, 0x33, 255}},
    {"#1z3", {0x11, 0, 0x33, 255}},
    {"#123z", {0x11, 0x22, 0x33, 255}},
    {"@", {0, 0, 0, 255}},
    {"@unknown", {0, 0, 0, 255}},
    {"@chart_0", {0, 0, 0, 255}},
    {"@chart_13", {0, 0, 0, 255}},
    {"@accent_fg", {255, 255, 255, 255}},
    {"@warning_fg", {0, 0, 0, 255}},
    {"Transparent", {0, 0, 0, 255}},
};

}  // namespace

TEST(VxuiLookups, ColourTexts) {
    for (const Colour_Case& c : k_colours) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vxui_color_pack(vxui_parser_parse_color(c.text)), vxui_color_pack(c.expected));
    }
}

TEST(VxuiLookups, PaletteNamesFollowTheCurrentTheme) {
    theme_set_by_name("swiss");
    const VXUI_Theme* swiss = theme_get_current();
    EXPECT_EQ(vxui_parser_parse_color("@accent"), swiss->palette.accent);
    EXPECT_EQ(vxui_parser_parse_color("@neutral_900"), swiss->palette.neutral_900);
    EXPECT_EQ(vxui_parser_parse_color("@danger_subtle"), color_tint_10(swiss->palette.danger));
    EXPECT_EQ(vxui_parser_parse_color("@chart_1"), palette_from_name(swiss).colors[0]);
    EXPECT_EQ(vxui_parser_parse_color("@chart_12"), palette_from_name(swiss).colors[11]);
    VXUI_Color swiss_accent = swiss->palette.accent;

    theme_set_by_name("gruvbox-dark");
    const VXUI_Theme* dark = theme_get_current();
    EXPECT_EQ(vxui_parser_parse_color("@accent"), dark->palette.accent);
    EXPECT_FALSE(vxui_parser_parse_color("@accent") == swiss_accent);
    theme_set_by_name("swiss");
}

TEST(VxuiLookups, PropertyNamesAreExactAndNumberedInListOrder) {
    EXPECT_EQ(vxui_parser_property_id("text"), 1);
    EXPECT_EQ(vxui_parser_property_id("bg_color"), 8);
    EXPECT_EQ(vxui_parser_property_id("width"), 18);
    EXPECT_EQ(vxui_parser_property_id("font"), 46);
    EXPECT_EQ(vxui_parser_property_id("padding"), 48);
    EXPECT_EQ(vxui_parser_property_id("shadow_spread"), 68);
    EXPECT_EQ(vxui_parser_property_id("TEXT"), 0);
    EXPECT_EQ(vxui_parser_property_id("text "), 0);
    EXPECT_EQ(vxui_parser_property_id(""), 0);
}

TEST(VxuiLookups, TypeNamesMatchKindsCaseSensitively) {
    VXUI_Kind_Lookup label = vxui_parser_widget_kind_from_name("Label");
    EXPECT_TRUE(label.found);
    EXPECT_EQ(label.kind, VXUI_WidgetKind::Label);
    EXPECT_EQ(vxui_parser_widget_kind_from_name("Terminal").kind, VXUI_WidgetKind::Terminal);
    EXPECT_EQ(vxui_parser_widget_kind_from_name("Spacer").kind, VXUI_WidgetKind::Spacer);
    for (const char* bad : {"label", "Foo", "", "Label "}) {
        VXUI_Kind_Lookup r = vxui_parser_widget_kind_from_name(bad);
        EXPECT_FALSE(r.found) << bad;
        EXPECT_EQ(r.kind, VXUI_WidgetKind::Window) << bad;
    }
}
