// The built-in markup stays within its bounds and loads without error.
#include "font_registry.h"
#include "vxui_layout.h"
#include "vxui_markup_load.h"
#include "vxui_markup_support.h"
#include "vxui_theme.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
// children draws them on top of each other. Lays the built-in markup out in
// a window of the given size under the current theme and lists what a person
// would see as broken: a widget outside the window or across the border of
// the panel or card it lies in, two widgets sharing a pixel where neither
// holds the other, and a label, button or checkbox narrower than its text.
class Builtin_Layout_Test : public Vxui_Markup_Test {
protected:
    void SetUp() override {
        Vxui_Markup_Test::SetUp();
        // Labels and buttons are measured with the built fonts.
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    }
    void TearDown() override {
        font_system_destroy(nullptr);
        Vxui_Markup_Test::TearDown();
    }

    std::vector<std::string> layout_faults(int32_t width, int32_t height) {
        std::vector<std::string> faults;
        vxui_clear_widgets(state);
        if (!vxui_load_embedded_markup(state)) return {"the markup does not load"};
        vxui_compute_layout(&state->widgets, 0, width, height, &state->layout_cache);
        const auto rect = [&](VXUI_HandleId h) { return vxui_tree_get_widget_base(state, h)->box_model.computed_rect; };
        const auto name = [&](VXUI_HandleId h) {
            const VXUI_Rect r = rect(h);
            std::ostringstream s;
            s << handle(h).name << " (" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
            return s.str();
        };
        const auto inside = [](const VXUI_Rect& r, float x0, float y0, float x1, float y1) {
            return r.x >= x0 && r.y >= y0 && r.x + r.w <= x1 && r.y + r.h <= y1;
        };
        for (VXUI_HandleId h = 0; h < state->widgets.handles.size(); ++h) {
            const VXUI_Rect r = rect(h);
            const VXUI_WidgetKind kind = handle(h).kind;
            const bool drawn = !handle(h).child_indices.empty() ||
                               (kind != VXUI_WidgetKind::HBox && kind != VXUI_WidgetKind::VBox);
            if (drawn && (r.w <= 0 || r.h <= 0)) faults.push_back(name(h) + " is empty");
            if (!inside(r, 0, 0, width, height)) faults.push_back(name(h) + " leaves the window");
            const bool has_text = kind == VXUI_WidgetKind::Label || kind == VXUI_WidgetKind::Button ||
                                  kind == VXUI_WidgetKind::Checkbox;
            if (has_text && r.w < vxui_tree_get_widget_base(state, h)->box_model.intrinsic_size.w)
                faults.push_back(name(h) + " is narrower than its text");
            // Boxes draw nothing, so a child may reach past its box into the
            // padding around it, but never across a panel's or card's border.
            VXUI_HandleId frame = handle(h).parent_index;
            while (frame >= 0 && handle(frame).kind != VXUI_WidgetKind::Panel &&
                   handle(frame).kind != VXUI_WidgetKind::Card)
                frame = handle(frame).parent_index;
            if (frame >= 0) {
                const VXUI_Rect f = rect(frame);
                const VXUI_Sides b = theme_border_widths_for_kind(handle(frame).kind);
                if (!inside(r, f.x + b.left, f.y + b.top, f.x + f.w - b.right, f.y + f.h - b.bottom))
                    faults.push_back(name(h) + " crosses the border of " + name(frame));
            }
            for (VXUI_HandleId other = h + 1; other < state->widgets.handles.size(); ++other) {
                if (encloses(other, h) || encloses(h, other)) continue;
                const VXUI_Rect o = rect(other);
                const bool apart = r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y || o.y + o.h <= r.y;
                if (!apart) faults.push_back(name(h) + " overlaps " + name(other));
            }
        }
        return faults;
    }

    // True when `outer` is `inner` or one of its ancestors.
    bool encloses(VXUI_HandleId outer, VXUI_HandleId inner) {
        for (VXUI_HandleId h = inner; h >= 0; h = handle(h).parent_index)
            if (h == outer) return true;
        return false;
    }
};

TEST_F(Builtin_Layout_Test, LaysOutWithoutOverlapsInAFullHdWindow) {
    theme_set_by_name("swiss");
    EXPECT_EQ(layout_faults(1920, 1080), std::vector<std::string>{});
}

// Every theme has its own paddings, margins, spacings and fonts, and each
// density variant scales them: the gallery has to fit a 1280x900 window
// under every theme in every variant, and the default 1280x720 window (what
// a newcomer sees first) under every theme's default variant.
TEST_F(Builtin_Layout_Test, FitsA1280x900WindowInEveryThemeAndVariant) {
    for (VXUI_Theme_Variant variant :
         {VXUI_Theme_Variant::Regular, VXUI_Theme_Variant::Compact, VXUI_Theme_Variant::Comfortable})
        for (const char* theme : {"swiss", "flexoki-light", "gruvbox-dark", "gruvbox-light"}) {
            theme_set_variant(variant);
            theme_set_by_name(theme);
            EXPECT_EQ(layout_faults(1280, 900), std::vector<std::string>{})
                << theme << " " << theme_variant_name(variant);
        }
    theme_set_variant(VXUI_Theme_Variant::Regular);
}

TEST_F(Builtin_Layout_Test, FitsTheDefault1280x720WindowInEveryTheme) {
    theme_set_variant(VXUI_Theme_Variant::Regular);
    for (const char* theme : {"swiss", "flexoki-light", "gruvbox-dark", "gruvbox-light"}) {
        theme_set_by_name(theme);
        EXPECT_EQ(layout_faults(1280, 720), std::vector<std::string>{}) << theme;
    }
}
