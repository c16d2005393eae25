// Reads the built-in themes back through the theme_dump tool, the way any
// outside check sees them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using Json = nlohmann::json;

// The fallback is relative to the working directory, so without VX_BUILD_DIR the tests have to
// start in a directory beside bin.
std::string dump_tool() {
    const char* build = std::getenv("VX_BUILD_DIR");
    return std::string(build ? build : "..") + "/bin/theme_dump";
}

// Arguments are fixed test strings; single quotes keep the empty name an argument.
Json run_dump(const std::string& name, const std::string& variant = "") {
    // The variant argument is left off when empty, which lets the tests see the tool's own
    // default.
    std::string cmd = dump_tool() + " '" + name + "'";
    if (!variant.empty()) cmd += " '" + variant + "'";
    FILE* p = popen(cmd.c_str(), "r");
    // A null Json is no object, so the completeness test stops on it instead of reading fields.
    if (!p) return Json();
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose waits for the tool and gives its wait status, which is 0 only for a normal exit with
    // code 0. The pipe is read to its end first, so a long dump cannot leave the tool blocked on a
    // full pipe.
    int status = pclose(p);
    EXPECT_EQ(status, 0) << cmd;
    // With exceptions turned off, broken output gives a discarded value rather than a throw, and
    // is_object is false for it.
    return Json::parse(out, nullptr, false);
}

// The four dumps are made once, before the first test of the suite, and shared by its tests. The
// tests treat them as read-only, because a change to one would carry over into the next test.
class ThemeDump : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* name : {"swiss", "flexoki-light", "gruvbox-light", "gruvbox-dark"})
            themes[name] = run_dump(name);
    }
    static std::map<std::string, Json> themes;
};
std::map<std::string, Json> ThemeDump::themes;

// The sizes are exact counts, so adding or removing a palette entry, metric, style or style field
// means changing the number here as well.
TEST_F(ThemeDump, EveryThemeIsCompleteAndOpaqueWhereItMustBe) {
    for (auto& [name, t] : themes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(t.is_object());
        EXPECT_EQ(t["name"], name);
        EXPECT_EQ(t["variant"], "Regular");
        ASSERT_EQ(t["palette"].size(), 22u);
        for (auto& [entry, colour] : t["palette"].items()) {
            // A colour is "#" and eight hex digits, nine characters in all. Position 7 starts the
            // alpha pair: "#faf8f5ff" gives "ff", which is opaque.
            std::string c = colour;
            EXPECT_EQ(c.size(), 9u) << entry;
            EXPECT_EQ(c.substr(7), "ff") << entry;
        }
        EXPECT_EQ(t["palette"]["neutral_0"], t["palette"]["bg"]);
        EXPECT_EQ(t["metrics"].size(), 72u);
        EXPECT_EQ(t["styles"].size(), 27u);
        EXPECT_EQ(t["styles"]["window"].size(), 26u);  // the common style record
        // A widget with fields of its own lists them beside the 26 common ones in one flat object,
        // so the slider has 46.
        EXPECT_EQ(t["styles"]["slider"].size(), 26u + 20u);
        // The two number kinds must stay apart in the text: an integer metric prints without a
        // decimal point, while a float keeps one even when it is whole, as in 40.0.
        EXPECT_TRUE(t["metrics"]["height_button"].is_number_integer());
        EXPECT_TRUE(t["metrics"]["grid_row_height"].is_number_float());
    }
}

// Each row names a theme, a JSON pointer into its dump and the value expected there. Rows for the
// same pointer under different themes show where the themes part, such as a progress bar height of
// 8 in "swiss" and 36 in "flexoki-light".
TEST_F(ThemeDump, ValuesFromTheTables) {
    struct Case {
        const char* theme;
        const char* pointer;
        Json expected;
    } cases[] = {
        {"swiss", "/palette/bg", "#faf8f5ff"},
        {"swiss", "/palette/neutral_600", "#55524fff"},
        {"flexoki-light", "/palette/accent", "#205ea6ff"},
        {"gruvbox-light", "/palette/neutral_50", "#f9f5d7ff"},
        {"gruvbox-dark", "/palette/neutral_50", "#1d2021ff"},
        {"gruvbox-dark", "/palette/danger", "#fb4934ff"},
        {"swiss", "/metrics/font_size_h1", 28},
        {"gruvbox-dark", "/metrics/font_size_h1", 39},
        {"swiss", "/metrics/height_progress_bar", 8},
        {"flexoki-light", "/metrics/height_progress_bar", 36},
        {"swiss", "/metrics/code_line_height_scale", 1.4},
        {"flexoki-light", "/metrics/width_text_area", 300},
        {"swiss", "/metrics/text_input_padding_h", 12},
        {"swiss", "/styles/radiobutton/border_radius", 999},
        {"gruvbox-dark", "/styles/radiobutton/border_radius", 10},
        {"swiss", "/styles/checkbox/checked_bg", "#00000000"},
        {"flexoki-light", "/styles/checkbox/checked_bg", "#205ea6ff"},
        {"swiss", "/styles/grid/row_alt_bg", "#00000000"},
        {"gruvbox-dark", "/styles/grid/row_alt_bg", "#32302fff"},
        {"swiss", "/styles/grid/selection_bg", "#bfddffff"},
        {"swiss", "/styles/slider/handle_thickness", 22},
        {"gruvbox-light", "/styles/slider/handle_thickness", 0},
        {"gruvbox-light", "/styles/slider/handle_border", "#00000000"},
        {"swiss", "/styles/card/shadow_color", "#0000000f"},
        {"swiss", "/styles/card/padding_left", 16},
        {"flexoki-light", "/styles/card/padding", 20},
        {"gruvbox-light", "/styles/card/border_color", "#e7d7beff"},
        {"swiss", "/styles/textinput/selection_color", "#3b82f632"},
        {"swiss", "/styles/scrollview/scrollbar_hover", "#00000050"},
        {"gruvbox-light", "/styles/scrollview/scrollbar_hover", "#a89984ff"},
        {"gruvbox-dark", "/styles/diff/word_addition_bg", "#b8bb2678"},
        {"gruvbox-light", "/styles/diff/deletion_fg", "#9d0006ff"},
        {"swiss", "/styles/label/fg_color", "#11100fff"},
        {"swiss", "/styles/button_primary/fg_color", "#ffffffff"},
        {"swiss", "/styles/button_primary/active_bg", "#1580e0ff"},
        {"gruvbox-dark", "/styles/toggleswitch/knob_on_top", "#8ec07cff"},
        {"gruvbox-dark", "/styles/toggleswitch/knob_shadow", "#0000003c"},
        {"flexoki-light", "/styles/toggleswitch/bg_gradient_bottom", "#e6e4d9ff"},
        {"flexoki-light", "/styles/hbox/spacing", 0},
        {"gruvbox-light", "/styles/panel/spacing", 10},
        {"swiss", "/styles/menuitem/margin_bottom", 2},
        {"gruvbox-dark", "/styles/menu/padding", 4},
        {"gruvbox-dark", "/styles/progressbar/min_height", 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theme) + c.pointer);
        // Indexing the map adds a null entry for a name it lacks, so the theme column must keep to
        // the four names loaded by the fixture.
        const Json& t = themes[c.theme];
        Json::json_pointer ptr(c.pointer);
        // This has to stop the test before the read below, since indexing a const Json at a
        // missing key is not checked by the library.
        ASSERT_TRUE(t.contains(ptr));
        // Numbers are compared as doubles, so the table may write 28 whether the dump holds an
        // integer or a float. Strings must match exactly, including the case of the hex digits.
        if (c.expected.is_number()) {
            EXPECT_DOUBLE_EQ(t[ptr].get<double>(), c.expected.get<double>());
        } else {
            EXPECT_EQ(t[ptr], c.expected);
        }
    }
}

TEST_F(ThemeDump, ThreeThemesShareOneMetricsBlock) {
    EXPECT_EQ(themes["flexoki-light"]["metrics"], themes["gruvbox-light"]["metrics"]);
    EXPECT_EQ(themes["flexoki-light"]["metrics"], themes["gruvbox-dark"]["metrics"]);
    // Guards the two checks above against passing emptily: if metrics were missing or the same
    // everywhere, this one would fail.
    EXPECT_NE(themes["flexoki-light"]["metrics"], themes["swiss"]["metrics"]);
}

// Section text and the two button classes must show in every theme.
TEST_F(ThemeDump, SectionTextAndButtonClassesAreVisibleInEveryTheme) {
    for (auto& [name, t] : themes) {
        SCOPED_TRACE(name);
        EXPECT_GT(t["metrics"]["font_size_section"].get<double>(), 0);
        const Json& primary = t["styles"]["button_primary"];
        for (const char* field : {"bg_color", "fg_color", "hover_bg", "active_bg"})
            EXPECT_EQ(primary[field].get<std::string>().substr(7), "ff") << field;
        // Both colours are opaque by now, so equal values would hide the text completely.
        EXPECT_NE(primary["bg_color"], primary["fg_color"]);
        EXPECT_GT(primary["min_height"].get<double>(), 0);
        const Json& ghost = t["styles"]["button_ghost"];
        // Unlike the primary class, the ghost class is not asked for an opaque bg_color, so a
        // theme may leave its resting background transparent.
        for (const char* field : {"fg_color", "hover_bg", "active_bg"})
            EXPECT_EQ(ghost[field].get<std::string>().substr(7), "ff") << field;
        EXPECT_GT(ghost["min_height"].get<double>(), 0);
    }
}

TEST(ThemeDumpSelection, AliasesUnknownNamesAndVariantNames) {
    EXPECT_EQ(run_dump("gruvbox"), run_dump("gruvbox-light"));
    EXPECT_EQ(run_dump("flexoki"), run_dump("flexoki-light"));
    EXPECT_EQ(run_dump("flexoki")["name"], "flexoki-light");
    Json swiss = run_dump("swiss");
    // The whole dump is compared, its name field included, so an unknown name must report "swiss"
    // and not echo what was asked for.
    for (const char* other : {"Gruvbox", "SWISS", "solarized", ""}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(run_dump(other), swiss);
    }

    // An unknown variant such as "roomy" falls back to Regular, and the tool must still exit with
    // 0, since run_dump checks that too. The heights come from 36: times 5/6 is 30, snapped to 32;
    // times 7/6 is 42, snapped to 44.
    struct Case {
        const char* variant;
        const char* reported;
        int height_button;
    } cases[] = {
        {"DENSE", "Compact", 32},
        {"Cozy", "Comfortable", 44},
        {"roomy", "Regular", 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Json t = run_dump("swiss", c.variant);
        EXPECT_EQ(t["variant"], c.reported);
        EXPECT_EQ(t["metrics"]["height_button"], c.height_button);
    }
}

// Parsing to a double and dumping again gives the shortest text for that double. A float widened
// before printing would therefore show a long tail of extra digits here instead of "13.333333",
// which is 16 x 5/6.
TEST(ThemeDumpSelection, ScaledLengthsPrintAsTheirShortestFloat) {
    Json compact = run_dump("swiss", "compact");
    EXPECT_EQ(compact["metrics"]["grid_cell_padding_h"].dump(), "13.333333");
    EXPECT_EQ(compact["metrics"]["grid_row_height"].dump(), "40.0");
    EXPECT_EQ(run_dump("flexoki-light", "compact")["styles"]["button"]["padding"].dump(),
              "6.6666665");
    EXPECT_EQ(run_dump("flexoki-light", "comfortable")["styles"]["button"]["padding"].dump(),
              "9.333333");
}

}  // namespace
