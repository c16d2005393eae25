// The built-in markup stays within its bounds and loads without error.
#include "font_registry.h"
#include "vxui_layout.h"
#include "vxui_markup_load.h"
#include "vxui_markup_support.h"
#include "vxui_theme.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool is_number(std::string_view v) {
    if (!v.empty() && v[0] == '-') v.remove_prefix(1);
    size_t dot = v.find('.');
    auto digits = [](std::string_view d) {
        return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dot == std::string_view::npos) return digits(v);
    return digits(v.substr(0, dot)) && digits(v.substr(dot + 1));
}

}  // namespace

// Reads the text line by line: every line is a declaration opening, a
// closing brace or one property line.
TEST(VxuiBuiltinMarkup, KeepsToItsBounds) {
    std::string text(vxui_builtin_markup);
    EXPECT_EQ(text.size(), 10384u);
    for (const char* absent : {"#", "@", "//", "/*", "${", "["}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
    const std::set<std::string_view> kinds = {"Window", "Panel", "Card", "HBox", "VBox", "Spacer",
                                              "Label", "Button", "Slider", "ComboBox", "Checkbox"};
    const std::set<std::string_view> props = {"text", "flex", "value", "is_checked", "selected_text"};
    std::set<std::string_view> value_forms;
    int declarations = 0, windows = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view l = trim(line);
        if (l == "}") continue;
        if (l.substr(0, 7) == "widget ") {
            ++declarations;
            size_t colon = l.find(':');
            size_t brace = l.find('{');
            ASSERT_NE(colon, std::string_view::npos) << line;
            ASSERT_NE(brace, std::string_view::npos) << line;
            std::string_view kind = trim(l.substr(colon + 1, brace - colon - 1));
            EXPECT_TRUE(kinds.count(kind)) << line;
            windows += kind == "Window";
            EXPECT_TRUE(l.substr(brace) == "{" || l.substr(brace) == "{}") << line;
            continue;
        }
        size_t colon = l.find(':');
        ASSERT_NE(colon, std::string_view::npos) << line;
        EXPECT_TRUE(props.count(l.substr(0, colon))) << line;
        std::string_view value = trim(l.substr(colon + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            EXPECT_EQ(value.find('"', 1), value.size() - 1) << line;
            EXPECT_EQ(value.find('\\'), std::string_view::npos) << line;
            value_forms.insert("string");
        } else if (value == "true" || value == "false") {
            value_forms.insert("boolean");
        } else {
            ASSERT_TRUE(is_number(value)) << line;
            value_forms.insert(value.find('.') == std::string_view::npos ? "integer" : "decimal");
        }
    }
    EXPECT_EQ(declarations, 134);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(value_forms, (std::set<std::string_view>{"string", "integer", "decimal", "boolean"}));
}

TEST_F(Vxui_Markup_Test, BuiltinMarkupLoadsWithItsHandlers) {
    ASSERT_TRUE(vxui_load_embedded_markup(state));
    EXPECT_EQ(state->widgets.handles.size(), 134);
    EXPECT_EQ(handle(0).kind, VXUI_WidgetKind::Window);
    for (const char* name : {"primary_button", "secondary_button", "danger_button"}) {
        EXPECT_NE(find(name), -1) << name;
        EXPECT_TRUE(state->button_handlers.count(name)) << name;
    }
    int combos_with_text = 0;
    for (const VXUI_ComboBox& c : pool()->comboboxes) combos_with_text += c.selected_text != "Select...";
    EXPECT_EQ(combos_with_text, pool()->comboboxes.size());
    EXPECT_GT(pool()->sliders.size(), 0);
    EXPECT_GT(pool()->checkboxes.size(), 0);
}

// The status card names the theme the markup is shown under.
TEST_F(Vxui_Markup_Test, BuiltinStatusCardNamesTheCurrentTheme) {
    for (const char* theme : {"gruvbox-dark", "flexoki-light", "gruvbox-light", "swiss"}) {
        theme_set_by_name(theme);
        vxui_clear_widgets(state);
        ASSERT_TRUE(vxui_load_embedded_markup(state));
        const VXUI_Label* label = record<VXUI_Label>("theme_value");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, theme);
    }
}

// Panels and cards stack their children, so markup that gives one several
// children draws them on top of each other. Laid out in a full-HD window,
// every widget of the built-in markup lies inside its parent and no two
// siblings share a pixel.
TEST_F(Vxui_Markup_Test, BuiltinMarkupLaysOutWithoutOverlapsInAFullHdWindow) {
    // Labels and buttons are measured with the built fonts.
    font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    ASSERT_TRUE(vxui_load_embedded_markup(state));
    vxui_compute_layout(&state->widgets, 0, 1920, 1080, &state->layout_cache);
    const auto rect = [&](VXUI_HandleId h) { return vxui_tree_get_widget_base(state, h)->box_model.computed_rect; };
    const auto name = [&](VXUI_HandleId h) { return std::string(handle(h).name); };
    for (VXUI_HandleId h = 0; h < state->widgets.handles.size(); ++h) {
        const VXUI_Rect r = rect(h);
        EXPECT_GT(r.w, 0) << name(h);
        EXPECT_GT(r.h, 0) << name(h);
        const VXUI_HandleId parent = handle(h).parent_index;
        if (parent < 0) continue;
        const VXUI_Rect p = rect(parent);
        EXPECT_TRUE(r.x >= p.x && r.y >= p.y && r.x + r.w <= p.x + p.w && r.y + r.h <= p.y + p.h)
            << name(h) << " leaves " << name(parent);
        const std::vector<VXUI_HandleId>& siblings = handle(parent).child_indices;
        for (VXUI_HandleId other : siblings) {
            if (other <= h) continue;
            const VXUI_Rect o = rect(other);
            const bool apart = r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y || o.y + o.h <= r.y;
            EXPECT_TRUE(apart) << name(h) << " overlaps " << name(other);
        }
    }
    font_system_destroy(nullptr);
}
