// Property lines: what each value form writes, and what is refused.
#include "vxui_class_registry.h"
#include "vxui_markup_load.h"
#include "vxui_theme.h"
#include "vxui_markup_support.h"

#include <limits>

namespace {

bool has_flag(const VXUI_WidgetBase* b, Explicit_Property p) {
    return (b->box_model.explicit_flags & vxui_bit(p)) != 0;
}

}  // namespace

TEST_F(Vxui_Markup_Test, ComboBoxItemsAndSelectedText) {
    ASSERT_TRUE(parse("widget w: Window {\n"
                      "  widget picked: ComboBox { selected_text: \"b\" items: \" a , b,, c \" }\n"
                      "  widget first: ComboBox { items: \"a,b,c\" }\n"
                      "  widget unknown: ComboBox { selected_text: \"zz\" items: \"a,b\" }\n"
                      "  widget later: ComboBox { items: \"a,b\" selected_text: \"b\" }\n"
                      "  widget empty: ComboBox { items: \" , \" }\n"
                      "}"));
    auto* picked = record<VXUI_ComboBox>("picked");
    EXPECT_EQ(picked->items, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(picked->selected_index, 1);
    EXPECT_EQ(picked->selected_text, "b");
    auto* first = record<VXUI_ComboBox>("first");
    EXPECT_EQ(first->selected_index, 0);
    EXPECT_EQ(first->selected_text, "a");
    auto* unknown = record<VXUI_ComboBox>("unknown");
    EXPECT_EQ(unknown->selected_index, 0);
    EXPECT_EQ(unknown->selected_text, "a");
    // The text set after the items changes the text only.
    auto* later = record<VXUI_ComboBox>("later");
    EXPECT_EQ(later->selected_index, 0);
    EXPECT_EQ(later->selected_text, "b");
    auto* empty = record<VXUI_ComboBox>("empty");
    EXPECT_TRUE(empty->items.empty());
    EXPECT_EQ(empty->selected_index, -1);
    EXPECT_EQ(empty->selected_text, "Select...");
}

TEST_F(Vxui_Markup_Test, ProgressValueIsClampedSliderValueIsNot) {
    ASSERT_TRUE(parse("widget w: Window {\n"
                      "  widget high: ProgressBar { value: 1.7 }\n"
                      "  widget low: ProgressBar { value: -3 }\n"
                      "  widget mid: ProgressBar { value: 0.4 }\n"
                      "  widget slider: Slider { value: 250 }\n"
                      "  widget label: Label { value: 3 }\n"
                      "}"));
    EXPECT_FLOAT_EQ(record<VXUI_ProgressBar>("high")->value, 1.0f);
    EXPECT_FLOAT_EQ(record<VXUI_ProgressBar>("low")->value, 0.0f);
    EXPECT_FLOAT_EQ(record<VXUI_ProgressBar>("mid")->value, 0.4f);
    EXPECT_FLOAT_EQ(record<VXUI_Slider>("slider")->value, 250.0f);
}

// Quoted texts set only the tree's own text properties; a kind's settings
// take bare words, numbers and booleans, and a quoted one is reported with
// its name and line. A window's title and the tree's texts pass quietly.
TEST_F(Vxui_Markup_Test, QuotedTextsNeverReachAKindsOwnSettings) {
    ASSERT_TRUE(parse("widget w: Window { title: \"A title\"\n"
                      "  widget quoted: Slider { orientation: \"vertical\" }\n"
                      "  widget bare: Slider { orientation: vertical }\n"
                      "  widget flag: Slider { vertical: true\n orientation: \"horizontal\" }\n"
                      "  widget l: Label { text: \"t\" class: \"c\" }\n"
                      "}"));
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Markup line 2: property 'orientation' takes no quoted value; it is ignored",
                         "Markup line 5: property 'orientation' takes no quoted value; it is ignored"}));
    EXPECT_FALSE(record<VXUI_Slider>("quoted")->is_vertical);
    EXPECT_TRUE(record<VXUI_Slider>("bare")->is_vertical);
    EXPECT_TRUE(record<VXUI_Slider>("flag")->is_vertical);
}

TEST_F(Vxui_Markup_Test, StringEscapes) {
    ASSERT_FALSE(parse("widget w: Window {\n"
                       "  widget a: Label { text: \"line\\u0041\\q\" }\n"
                       "  widget b: Label { text: \"q\\\"b\\\\s\\n\\r\\t\" }\n"
                       "  widget c: Label { text: \"\\u00e9\\u20AC\\u-001\\uD800\\u+0_4\" }\n"
                       "  widget d: Label { text: \"\\u12 and \\uzzzz\" }\n"
                       "  widget e: Label { text: \"nul\\0byte\" }\n"
                       "}"));
    EXPECT_EQ(record<VXUI_Label>("a")->text, "lineA\\q");
    EXPECT_EQ(record<VXUI_Label>("b")->text, "q\"b\\s\n\r\t");
    EXPECT_EQ(record<VXUI_Label>("c")->text, "\u00e9\u20ac\ufffd\ufffd\x04");
    EXPECT_EQ(record<VXUI_Label>("d")->text, "\\u12 and \\uzzzz");
    EXPECT_EQ(record<VXUI_Label>("e")->text, std::string_view("nul\0byte", 8));
    // Every escape the grammar does not know is reported (the signed and
    // underscored \u forms too, which the setter still reads as numbers).
    EXPECT_EQ(errors.size(), 5u);
}

TEST_F(Vxui_Markup_Test, PathsWithNulAreRefused) {
    EXPECT_FALSE(parse("widget w: Window {\n"
                       "  widget img: Image { src: \"a.png\\0.sh\" }\n"
                       "  widget tree: JaggedTreeView { path: \"/tmp/x\" }\n"
                       "  widget lbl: Label { path: \"\\0\" }\n"
                       "}"));
    EXPECT_EQ(errors, std::vector<std::string>{"2:23: Path property 'src' contains a NUL byte"});
    EXPECT_EQ(record<VXUI_Image>("img")->image_path, "");
    EXPECT_EQ(record<VXUI_JaggedTreeView>("tree")->path, "/tmp/x");
}

TEST_F(Vxui_Markup_Test, SizesAndTheirExplicitFlags) {
    ASSERT_TRUE(parse("widget w: Window {\n"
                      "  widget a: Panel { width: 50% height: 20 min_width: 5 max_height: 9 width: 200 }\n"
                      "  widget b: Panel { flex: 2 flex_shrink: 0.5 x: 10 y: -4 tab_index: -2.7 }\n"
                      "  widget c: Panel { tab_index: 99999999999 }\n"
                      "}"));
    VXUI_WidgetBase* a = base("a");
    EXPECT_FLOAT_EQ(a->box_model.constraints.width, 200.0f);
    EXPECT_TRUE(has_flag(a, Explicit_Property::Width));
    EXPECT_TRUE(has_flag(a, Explicit_Property::Width_Pct));  // kept once set
    EXPECT_TRUE(has_flag(a, Explicit_Property::Height));
    EXPECT_FALSE(has_flag(a, Explicit_Property::Height_Pct));
    EXPECT_TRUE(has_flag(a, Explicit_Property::Min_Width));
    EXPECT_TRUE(has_flag(a, Explicit_Property::Max_Height));
    EXPECT_FALSE(has_flag(a, Explicit_Property::Max_Width));
    VXUI_WidgetBase* b = base("b");
    EXPECT_FLOAT_EQ(b->box_model.flex_grow, 2.0f);
    EXPECT_FLOAT_EQ(b->box_model.flex_shrink, 0.5f);
    EXPECT_FLOAT_EQ(b->box_model.coord_y, -4.0f);
    EXPECT_EQ(b->box_model.tab_index, -2);
    EXPECT_EQ(base("c")->box_model.tab_index, INT32_MAX);
    ASSERT_TRUE(parse("widget w: Window { width: 1" + std::string(60, '0') + " height: -1" + std::string(60, '0') + " }"));
    EXPECT_EQ(base("w")->box_model.constraints.width, std::numeric_limits<float>::infinity());
    EXPECT_EQ(base("w")->box_model.constraints.height, -std::numeric_limits<float>::infinity());
}

TEST_F(Vxui_Markup_Test, ForbiddenStyleIsReportedAtItsPropertyOnlyForNumbers) {
    EXPECT_FALSE(parse("widget w: Window {\n  padding: \"8\"\n  border_radius: 4\n}"));
    EXPECT_EQ(errors, std::vector<std::string>{
                          "3:3: Explicit style property 'border_radius' is forbidden. Use the Theme system for "
                          "consistent design."});
}

TEST_F(Vxui_Markup_Test, BooleansIdentifiersReferencesAndColours) {
    ASSERT_TRUE(parse("widget w: Window {\n"
                      "  widget a: Panel { hidden: true disabled: true accepts_focus: true modal: true }\n"
                      "  widget b: Panel { hidden: true hidden: false overlay: true position: center "
                      "align_self: end anchor: a }\n"
                      "  widget c: Panel { position: nowhere align_self: auto anchor: @b bg_color: #102030 "
                      "fg_color: \"@warning_fg\" }\n"
                      "  widget chk: Checkbox { is_checked: true }\n"
                      "  widget btn: Button { is_checked: true menu: @file_menu }\n"
                      "  widget tog: ToggleSwitch { is_on: true }\n"
                      "  widget rad: RadioButton { is_selected: true group_name: \"g\" }\n"
                      "}"));
    VXUI_WidgetBase* a = base("a");
    EXPECT_EQ(a->flags, vxui_bit(Widget_Flag::Hidden) | vxui_bit(Widget_Flag::Disabled) |
                            vxui_bit(Widget_Flag::Accepts_Focus));
    EXPECT_EQ(a->render_layer, VXUI_Render_Layer::Modal);
    VXUI_WidgetBase* b = base("b");
    EXPECT_EQ(b->flags, 0);
    EXPECT_EQ(b->render_layer, VXUI_Render_Layer::Overlay);
    EXPECT_EQ(b->position_mode, VXUI_Position_Mode::Window_Centered);
    EXPECT_EQ(b->box_model.align_self, VXUI_AlignSelf::End);
    EXPECT_EQ(b->anchor_widget, "a");
    VXUI_WidgetBase* c = base("c");
    EXPECT_EQ(c->position_mode, VXUI_Position_Mode::Flow);
    EXPECT_EQ(c->box_model.align_self, VXUI_AlignSelf::Auto);
    EXPECT_EQ(c->anchor_widget, "b");
    EXPECT_EQ(c->bg_color, (VXUI_Color{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(c->fg_color, (VXUI_Color{0, 0, 0, 255}));
    EXPECT_TRUE(has_flag(c, Explicit_Property::Bg_Color));
    EXPECT_TRUE(has_flag(c, Explicit_Property::Fg_Color));
    EXPECT_TRUE(record<VXUI_Checkbox>("chk")->is_checked);
    EXPECT_EQ(record<VXUI_Button>("btn")->menu_name, "file_menu");
    EXPECT_TRUE(record<VXUI_ToggleSwitch>("tog")->is_on);
    EXPECT_TRUE(record<VXUI_RadioButton>("rad")->is_selected);
    EXPECT_EQ(record<VXUI_RadioButton>("rad")->group_name, "g");
}

TEST_F(Vxui_Markup_Test, ThemeClassesGiveColoursAndFonts) {
    ASSERT_TRUE(vxui_parse_markup("widget w: Window {\n"
                                  "  widget plain: Button {}\n"
                                  "  widget primary: Button { classes: \"btn-primary h2\" }\n"
                                  "  widget ghost_first: Button { classes: \"btn-ghost btn-primary\" }\n"
                                  "  widget section: Label { class: \"section\" }\n"
                                  "  widget bold_code: Label { classes: \"bold code\" }\n"
                                  "  widget label_primary: Label { class: \"btn-primary\" }\n"
                                  "  widget panel_h1: Panel { class: \"h1\" }\n"
                                  "  widget own_bg: Button { class: \"btn-primary\" bg_color: #010203 }\n"
                                  "  widget twice: Label { classes: \"x  x\" }\n"
                                  "}",
                                  state));
    const VXUI_Theme* t = theme_get_current();
    EXPECT_EQ(base("plain")->bg_color, t->button.base.bg_color);
    EXPECT_EQ(base("primary")->bg_color, t->button_primary.base.bg_color);
    EXPECT_EQ(base("primary")->fg_color, t->button_primary.base.fg_color);
    EXPECT_EQ(record<VXUI_Button>("primary")->font, VXUI_Font_Type::H2);
    EXPECT_EQ(base("ghost_first")->bg_color, t->button_ghost.base.bg_color);
    EXPECT_EQ(record<VXUI_Label>("section")->font, VXUI_Font_Type::Section);
    EXPECT_EQ(record<VXUI_Label>("bold_code")->font, VXUI_Font_Type::BodyBold);
    EXPECT_EQ(record<VXUI_Label>("label_primary")->font, VXUI_Font_Type::Body);
    EXPECT_EQ(base("label_primary")->bg_color, t->label.bg_color);
    EXPECT_EQ(base("panel_h1")->bg_color, t->panel.bg_color);
    EXPECT_EQ(base("own_bg")->bg_color, (VXUI_Color{1, 2, 3, 255}));
    EXPECT_EQ(base("own_bg")->fg_color, t->button_primary.base.fg_color);
    const std::vector<uint16_t>& twice = base("twice")->classes;
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0], twice[1]);
    EXPECT_EQ(vxui_class_registry_name(twice[0]), "x");
}

TEST_F(Vxui_Markup_Test, VersionDirective) {
    EXPECT_TRUE(parse("@version 1 widget w: Window {}"));
    EXPECT_TRUE(parse("@version 0 widget w: Window {}"));
    EXPECT_TRUE(parse("@version -4"));
    EXPECT_FALSE(parse("@version 2.5 widget w: Window {}"));
    EXPECT_EQ(errors, std::vector<std::string>{"1:1: File version 2 is newer than supported version 1"});
    EXPECT_EQ(state->widgets.handles.size(), 1);  // the document is still processed
    // A number too large for the version must not wrap into an accepted one.
    EXPECT_FALSE(parse("\n @version 4294967297"));
    EXPECT_EQ(errors, std::vector<std::string>{"2:2: File version 2147483647 is newer than supported version 1"});
}
