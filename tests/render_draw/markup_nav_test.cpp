// Loading markup files of one and of several windows, the navigation
// buttons, and screens pushed and popped, on an application without a
// device. Clicks are synthetic events through the widget tree's routers.
#include "cpu_app.h"
#include "frame_markup_load.h"
#include "frame_navigation.h"
#include "render_frame.h"
#include "render_tree.h"
#include "vxui_input.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

const char* const TWO_WINDOWS = R"(
widget second: Window {
    bg_color: #20a040
    widget go_main: Button { text: "Back" width: 120 height: 40 }
    widget field: TextInput { text: "second" }
}
widget main: Window {
    bg_color: #c03020
    widget column: VBox {
        widget go_second: Button { text: "Next" width: 120 height: 40 }
        widget go_nowhere: Button { text: "Nowhere" }
    }
}
)";

struct Markup_Nav : ::testing::Test {
    Cpu_App app;
    VXUI_State* own = vxui_init();  // the state a program starts with
    std::filesystem::path dir;

    Markup_Nav() {
        char tmpl[] = "/tmp/vx-markup-nav.XXXXXX";
        dir = mkdtemp(tmpl);
        app->vxui_state = own;
    }
    ~Markup_Nav() override {
        vxui_nav_destroy(&app->nav_stack);
        vxui_registry_destroy(&app->nav_registry);
        vxui_destroy(own);
        std::filesystem::remove_all(dir);
    }
    std::string file(const char* name, std::string_view text) {
        const std::filesystem::path p = dir / name;
        std::ofstream(p) << text;
        return p.string();
    }
    bool load(std::string_view text) { return vxui_load_and_render(app.get(), file("doc.vxui", text).c_str()); }
    VXUI_State* shown() { return app->vxui_state; }
    VXUI_Color window_color() { return vxui_tree_get_widget_base(shown(), 0)->bg_color; }
    // A press and release at the middle of the named widget of the state on
    // screen.
    void click(const char* name) {
        VXUI_State* s = shown();
        const VXUI_UIIndex i = vxui_find_widget_by_name(s, name);
        ASSERT_GE(i, 0) << name;
        const VXUI_Rect r = vxui_tree_get_widget_base(s, i)->box_model.computed_rect;
        const float x = r.x + r.w / 2, y = r.y + r.h / 2;
        vxui_handle_mouse_move(s, 0, x, y, x, y);
        vxui_handle_mouse_down(s, 1, 1, 0, x, y, x, y);
        vxui_handle_mouse_up(s, 1, 0, x, y, x, y);
    }
};

TEST_F(Markup_Nav, OneWindowLoadsIntoTheCurrentStateAndLeavesNavigationOff) {
    ASSERT_TRUE(load("widget only: Window { widget hello: Label { text: \"Hi\" } }"));
    EXPECT_EQ(shown(), own);
    EXPECT_FALSE(app->nav_enabled);
    EXPECT_TRUE(app->nav_registry.templates.empty());
    EXPECT_GE(vxui_find_widget_by_name(own, "hello"), 0);
    EXPECT_FALSE(own->render_data.empty());  // rendered once

    // Failures: no file, an empty file, a syntax error (reported by both
    // parses, then false).
    EXPECT_FALSE(vxui_load_and_render(app.get(), (dir / "missing.vxui").c_str()));
    EXPECT_FALSE(vxui_load_and_render(app.get(), ""));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load(""));
    const std::string empty_out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(empty_out, "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load("widget a: Window { widget b: Button { text: } }\nwidget c: Window {}"));
    const std::string errors = testing::internal::GetCapturedStderr();
    const size_t first = errors.find("Parse error at");
    ASSERT_NE(first, std::string::npos) << errors;
    EXPECT_NE(errors.find("Parse error at", first + 1), std::string::npos) << errors;

    // Text held in memory is one window, however many it defines.
    ASSERT_TRUE(vxui_load_markup_from_memory(app.get(), TWO_WINDOWS));
    EXPECT_EQ(shown(), own);
    EXPECT_FALSE(app->nav_enabled);
}

TEST_F(Markup_Nav, SeveralWindowsBecomeTemplatesAndMainIsShownFirst) {
    ASSERT_TRUE(load(TWO_WINDOWS));
    EXPECT_TRUE(app->nav_enabled);
    EXPECT_EQ(app->nav_registry.templates.size(), 2u);
    EXPECT_EQ(app->nav_registry.default_name, "main");
    ASSERT_EQ(app->nav_stack.entries.size(), 1u);
    EXPECT_EQ(app->nav_stack.current_index, 0);
    EXPECT_NE(shown(), own);  // a copy of the template, never the prototype
    EXPECT_NE(shown(), app->nav_registry.templates["main"]->prototype);
    EXPECT_EQ(window_color().red, 0xc0);
    EXPECT_EQ(shown()->mark_scene_dirty, vx_app_mark_scene_dirty);
    EXPECT_EQ(shown()->coord_transform, vxui_window_to_ui);
    EXPECT_EQ(app->nav_registry.templates["main"]->source_path, (dir / "doc.vxui").string());

    // Without a window called main, the first one; of two windows with the
    // same name, the later one.
    ASSERT_TRUE(load(R"(
widget first: Window { bg_color: #010101 }
widget twice: Window { bg_color: #020202 }
widget twice: Window { bg_color: #030303 widget marker: Label {} })"));
    EXPECT_EQ(app->nav_registry.templates.size(), 2u);
    EXPECT_EQ(app->nav_registry.default_name, "first");
    EXPECT_EQ(window_color().red, 1);
    EXPECT_GE(vxui_find_widget_by_name(app->nav_registry.templates["twice"]->prototype, "marker"), 0);
    EXPECT_EQ(app->nav_stack.entries.size(), 1u);  // the earlier screens went with their templates
}

TEST_F(Markup_Nav, GoButtonsOpenTheirWindowAndPoppingShowsTheOneBelowAgain) {
    ASSERT_TRUE(load(TWO_WINDOWS));
    VXUI_State* first = shown();
    click("go_second");
    ASSERT_EQ(app->nav_stack.entries.size(), 2u);
    VXUI_State* second = shown();
    EXPECT_NE(second, first);
    EXPECT_EQ(window_color().green, 0xa0);
    // The screen below gave its cached geometry back; the new one is drawn.
    for (const Geometry_Cache_Entry& e : first->geometry_store.cache_entries) EXPECT_FALSE(e.valid);
    EXPECT_FALSE(second->geometry_store.producers.empty());

    // The new screen's buttons are wired too: back to a fresh main.
    click("go_main");
    ASSERT_EQ(app->nav_stack.entries.size(), 3u);
    EXPECT_EQ(window_color().red, 0xc0);

    // Popping (what the Escape key does) shows the second screen again, as
    // it was left, and drawn whole.
    vxui_nav_pop(&app->nav_stack);
    vx_app_nav_activate_top(app.get());
    EXPECT_EQ(shown(), second);
    EXPECT_EQ(window_color().green, 0xa0);
    EXPECT_FALSE(second->geometry_store.fill_vertices.dirty.empty());
    vxui_nav_pop(&app->nav_stack);
    vx_app_nav_activate_top(app.get());
    EXPECT_EQ(shown(), first);
    click("go_second");
    EXPECT_EQ(app->nav_stack.entries.size(), 2u);
    EXPECT_EQ(app->nav_button_targets.size(), 2u);  // one set per live screen
}

TEST_F(Markup_Nav, AGoNameOnAnotherKindOfWidgetIsNotWired) {
    ASSERT_TRUE(load(R"(
widget main: Window {
    widget column: VBox {
        widget tabs: TabView {
            widget tab_a: Button { text: "A" }
            widget body_a: Label { text: "a" }
        }
        widget go_other: Label { text: "not a button" width: 100 height: 30 }
        widget go_main: Button { text: "Main" width: 100 height: 30 }
    }
}
widget other: Window {})"));
    // After the tab view's own handles, names and handles no longer line up
    // by position: the button is still found.
    EXPECT_EQ(shown()->button_handlers.count("go_main"), 1u);
    EXPECT_EQ(shown()->button_handlers.count("go_other"), 0u);
    click("go_other");
    EXPECT_EQ(app->nav_stack.entries.size(), 1u);

    // With navigation off, nothing is wired at all.
    app->nav_enabled = false;
    shown()->button_handlers.clear();
    shown()->button_handler_userdata.clear();
    vxui_auto_register_nav_handlers(app.get());
    EXPECT_TRUE(shown()->button_handlers.empty());
}

TEST_F(Markup_Nav, WindowToUiScalesByPixelDensityAndUiScaleLessThePan) {
    float x = 10, y = 20;
    vxui_window_to_ui(nullptr, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    app->ui_scale = 2;
    app->pan_x = 1;
    app->pan_y = -1;
    vxui_window_to_ui(app.get(), &x, &y);  // no window: density 1
    EXPECT_FLOAT_EQ(x, 4);
    EXPECT_FLOAT_EQ(y, 11);
}

}  // namespace
