// The inspector window's content, built without a device: the hovered
// widget's sections, the widget tree, the placement clamp, and the text
// measures outside a render.
#include "frame_inspector.h"

#include "imui.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Gathers the strings of the text commands left by the last build, in the order they were issued,
// so a test can check the sequence as well as the presence. Commands of other kinds are skipped.
std::vector<std::string> texts(const VXUI_State* s) {
    std::vector<std::string> out;
    for (const imui::Command& c : s->introspection.mu_ctx.commands)
        if (c.kind == imui::Command_Kind::Text) out.push_back(c.text);
    return out;
}

// Compares whole strings, leading spaces included: looking for "a" finds neither "main" nor the
// tree line for button a.
bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The window holds the row and the label, and the row holds the two buttons, so the tree has three
// depths and one widget that follows a nested branch.
struct Inspector : ::testing::Test {
    VXUI_State* s = vxui_init();
    VXUI_HandleId window = 0, row = 0, a = 0, b = 0, label = 0;
    void SetUp() override {
        window = vxui_tree_add_widget(s, VXUI_WidgetKind::Window, "main", -1);
        row = vxui_tree_add_widget(s, VXUI_WidgetKind::HBox, "row", window);
        a = vxui_tree_add_widget(s, VXUI_WidgetKind::Button, "a", row);
        b = vxui_tree_add_widget(s, VXUI_WidgetKind::Button, "b", row);
        label = vxui_tree_add_widget(s, VXUI_WidgetKind::Label, "note", window);
        s->introspection.enabled = true;
    }
    void TearDown() override { vxui_destroy(s); }
};

TEST_F(Inspector, TheTreeListsEveryWidgetIndentedByDepth) {
    vxui_introspection_build(s, 1920, 1080);
    const auto t = texts(s);
    EXPECT_TRUE(has(t, "VXUI Inspector"));
    EXPECT_TRUE(has(t, "Hover over a widget to inspect"));
    const std::string arrow = "\xE2\x96\xB8 ";
    // Depth first: both buttons come before the label, although the label is a direct child of the
    // window. Each level adds two spaces, and they stand before the arrow.
    const std::vector<std::string> tree = {arrow + "Window: main", "  " + arrow + "HBox: row",
                                           "    " + arrow + "Button: a", "    " + arrow + "Button: b",
                                           "  " + arrow + "Label: note"};
    auto at = std::find(t.begin(), t.end(), "Widget Tree:");
    ASSERT_NE(at, t.end());
    // Everything after the heading is compared, so an additional line at the end fails as surely
    // as a lost one.
    EXPECT_EQ(std::vector<std::string>(at + 1, t.end()), tree);

    // Building again on the same state also shows that a build replaces the earlier commands
    // instead of adding to them.
    s->introspection.show_widget_tree = false;
    vxui_introspection_build(s, 1920, 1080);
    EXPECT_FALSE(has(texts(s), "Widget Tree:"));
}

TEST_F(Inspector, HoveredWidgetSectionsByKind) {
    struct Case {
        VXUI_HandleId widget;
        std::vector<std::string> present, absent;
    } cases[] = {
        {a, {"Button", "a", "  Accepts Focus:", "  Has Focus:", "  Hovered:", "  Active:", "  Position:"}, {}},
        {label, {"Label", "note", "  Accepts Focus:", "  Has Focus:"}, {"  Hovered:", "  Active:", "  Spacing:"}},
        {row, {"HBox", "  Spacing:"}, {"  Hovered:"}},
    };
    // The widget tree stays switched on here, but its lines have the form "Button: a" behind an
    // arrow. A match for "Button" or "a" alone must therefore come from elsewhere in the window.
    for (const Case& c : cases) {
        s->introspection.hover_widget = c.widget;
        vxui_introspection_build(s, 1920, 1080);
        const auto t = texts(s);
        EXPECT_TRUE(has(t, "Hover Widget:")) << c.widget;
        for (const auto& p : c.present) EXPECT_TRUE(has(t, p)) << c.widget << " " << p;
        for (const auto& p : c.absent) EXPECT_FALSE(has(t, p)) << c.widget << " " << p;
    }
    // Sections switched off.
    s->introspection.hover_widget = a;
    // Only the two optional sections go away; the type line must outlast them.
    s->introspection.show_box_model = false;
    s->introspection.show_state_info = false;
    vxui_introspection_build(s, 1920, 1080);
    EXPECT_FALSE(has(texts(s), "Box Model:"));
    EXPECT_FALSE(has(texts(s), "Widget State:"));
    EXPECT_TRUE(has(texts(s), "  Type:"));
}

// Each coordinate is clamped by itself: -150 rises to 0 while 80, already in range, is kept.
TEST_F(Inspector, PlacementIsClampedToTheSwapchain) {
    s->introspection.window_x = -150;
    s->introspection.window_y = 80;
    vxui_introspection_build(s, 1920, 1080);
    EXPECT_EQ(s->introspection.window_x, 0);
    EXPECT_EQ(s->introspection.window_y, 80);
    VXUI_State* fresh = vxui_init();
    fresh->introspection.enabled = true;
    // When the upper limit falls below zero, zero has to win, or the window would start off the
    // top edge.
    fresh->introspection.window_y = 300;
    vxui_introspection_build(fresh, 1000, 500);  // 500 - 600 is negative
    EXPECT_EQ(fresh->introspection.window_y, 0);
    EXPECT_TRUE(has(texts(fresh), "  (no widgets)"));
    vxui_destroy(fresh);
}

// With no context there is no font to measure with, so widths come back as 0 even for "abc". The
// height must still be positive.
TEST(InspectorText, MeasuresOutsideARenderAnswerWithoutStopping) {
    EXPECT_EQ(vxui_mu_text_width(nullptr, "abc"), 0);
    EXPECT_EQ(vxui_mu_text_width(nullptr, ""), 0);
    EXPECT_GT(vxui_mu_text_height(nullptr), 0);
}

}  // namespace
