// A markup file of two windows with navigation buttons, on the software
// device under the Xvfb harness with validation (synchronization included):
// clicks go through the widget tree's routers, and each screenshot shows
// the window that should be on screen, judged by the windows' own colours.
// A second run drives 100 frames through an atlas growth in the middle of a
// frame, a resize and two screen changes.
#include "flags.h"
#include "font_registry.h"
#include "frame_markup_load.h"
#include "frame_navigation.h"
#include "frame_renderer.h"
#include "log.h"
#include "render_frame.h"
#include "sdl3.h"
#include "test_png.h"
#include "vx_app.h"
#include "vxui_input.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace ovk;

namespace {

constexpr int W = 320, H = 240;
// Backgrounds of the two windows and of the button that leads away.
const char* const DOCUMENT = R"(
widget main: Window {
    bg_color: #c03020
    widget column: VBox {
        widget title: Label { text: "First" }
        widget go_second: Button { text: "Next" width: 120 height: 40 }
    }
}
widget second: Window {
    bg_color: #20a040
    widget column: VBox {
        widget title: Label { text: "Second" }
        widget go_main: Button { text: "Again" width: 120 height: 40 }
    }
}
)";
struct Rgb {
    int r, g, b;
};
constexpr Rgb MAIN_BG{0xc0, 0x30, 0x20}, SECOND_BG{0x20, 0xa0, 0x40};

class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        // A folder of its own: the other frame tests empty "captures" in the
        // shared test folder while this one runs beside them.
        home = std::filesystem::current_path();
        std::filesystem::create_directories("navigation_test");
        std::filesystem::current_path("navigation_test");
        std::filesystem::remove_all("captures");
        fa = std::make_unique<VX_App>();
        vx_app_set_current(fa.get());
        fa->app.on_vulkan_init = [](App*) { return frame_renderer_init(vx_app_full_current()); };
        ASSERT_EQ(init_app(&fa->app, "navigation test", W, H, false), Error::Ok);
        started = true;
        log_set_min_level(Log_Level::Info);
        fa->initialized = true;
        own = vxui_init();
        fa->vxui_state = own;
        path = std::filesystem::absolute("navigation.vxui").string();
        std::ofstream(path) << DOCUMENT;
    }
    void TearDown() override {
        if (!started) {
            std::filesystem::current_path(home);
            return;
        }
        if (fa->app.ctx.device) vkDeviceWaitIdle(fa->app.ctx.device);
        vxui_nav_destroy(&fa->nav_stack);
        vxui_registry_destroy(&fa->nav_registry);
        vxui_destroy(own);
        fa->vxui_state = nullptr;
        frame_renderer_destroy(fa.get());
        render_frame_destroy(fa.get());
        shutdown_app(&fa->app);
        vx_app_set_current(nullptr);
        font_system_destroy(nullptr);
        std::filesystem::remove(path);
        renderer_flags = Renderer_Flags{};
        std::filesystem::current_path(home);
    }

    void frames(int n) {
        for (int i = 0; i < n && fa->app.running; ++i) render_frame(fa.get());
    }
    Test_Png screenshot(const std::string& name) {
        fa->screenshot_requested = true;
        fa->screenshot_captured = false;
        fa->screenshot_continue = true;
        fa->screenshot_suffix = name;
        fa->scene_dirty = true;
        frames(1);
        EXPECT_TRUE(fa->screenshot_captured) << name;
        EXPECT_FALSE(fa->screenshot_failed) << name;
        fa->screenshot_requested = false;
        return test_png_load("captures/frame-" + name + ".png", 4);
    }
    // A press and release at the middle of a widget of the screen shown,
    // through the routers, as the window system's events would arrive.
    void click(const char* name) {
        VXUI_State* s = fa->vxui_state;
        const VXUI_UIIndex i = vxui_find_widget_by_name(s, name);
        ASSERT_GE(i, 0) << name;
        const VXUI_Rect r = vxui_tree_get_widget_base(s, i)->box_model.computed_rect;
        const float x = r.x + r.w / 2, y = r.y + r.h / 2;
        vxui_handle_mouse_move(s, 0, x, y, x, y);
        vxui_handle_mouse_down(s, 1, 1, 0, x, y, x, y);
        vxui_handle_mouse_up(s, 1, 0, x, y, x, y);
    }

    std::unique_ptr<VX_App> fa;
    VXUI_State* own = nullptr;
    std::string path;
    std::filesystem::path home;
    bool started = false;
};

// The pixel's colour within the rounding of the sRGB round trip.
void expect_color(const Test_Png& png, int x, int y, Rgb want, const char* what) {
    const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
    EXPECT_NEAR(p[0], want.r, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(p[1], want.g, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(p[2], want.b, 2) << what << " at " << x << "," << y;
}

// The window's background in a corner far from its widgets, and the button
// drawn over it where the layout put it.
void expect_window(VX_App* fa, const Test_Png& png, Rgb bg, const char* button, const char* what) {
    ASSERT_EQ(png.width, W);
    ASSERT_EQ(png.height, H);
    expect_color(png, W - 3, H - 3, bg, what);
    VXUI_State* s = fa->vxui_state;
    const VXUI_UIIndex i = vxui_find_widget_by_name(s, button);
    ASSERT_GE(i, 0) << what;
    const VXUI_Rect r = vxui_tree_get_widget_base(s, i)->box_model.computed_rect;
    const uint8_t* p = &png.pixels[(size_t(r.y + r.h / 2) * W + size_t(r.x + 4)) * 4];
    EXPECT_GT(std::abs(p[0] - bg.r) + std::abs(p[1] - bg.g) + std::abs(p[2] - bg.b), 24)
        << what << ": no button drawn at its place";
}

TEST_F(Navigation, ClicksThroughToTheSecondWindowAndBack) {
    ASSERT_TRUE(vxui_load_and_render(fa.get(), path.c_str()));
    frames(2);
    expect_window(fa.get(), screenshot("nav-main"), MAIN_BG, "go_second", "first screen");

    click("go_second");
    ASSERT_EQ(fa->nav_stack.entries.size(), 2u);
    frames(2);
    expect_window(fa.get(), screenshot("nav-second"), SECOND_BG, "go_main", "after go_second");

    click("go_main");
    ASSERT_EQ(fa->nav_stack.entries.size(), 3u);
    frames(2);
    expect_window(fa.get(), screenshot("nav-main-again"), MAIN_BG, "go_second", "after go_main");

    // Back down the stack, as Escape does: the second window again, drawn
    // from its own geometry and not from what the screen above uploaded.
    vxui_nav_pop(&fa->nav_stack);
    vx_app_nav_activate_top(fa.get());
    frames(2);
    expect_window(fa.get(), screenshot("nav-popped"), SECOND_BG, "go_main", "after a pop");
}

TEST_F(Navigation, HundredFramesWithAtlasGrowthResizeAndScreenChangesStayValid) {
    ASSERT_TRUE(vxui_load_and_render(fa.get(), path.c_str()));
    const uint32_t fill_before = fa->fill_atlas_width, stroke_before = fa->stroke_atlas_width;
    for (int frame = 0; frame < 100 && fa->app.running; ++frame) {
        if (frame == 20) {
            // Requested as a full atlas would: the next pass grows both
            // while that frame is being recorded.
            fa->fill_atlas_grow_pending = fa->stroke_atlas_grow_pending = true;
            fa->scene_dirty = true;
        }
        if (frame == 40) click("go_second");
        if (frame == 55) {
            SDL_SetWindowSize(fa->app.window, 400, 300);
            for (int i = 0; i < 100; ++i) {
                SDL_Event event;
                while (SDL_PollEvent(&event)) {
                }
                int w = 0, h = 0;
                SDL_GetWindowSizeInPixels(fa->app.window, &w, &h);
                if (w == 400 && h == 300) break;
                SDL_Delay(10);
            }
            ASSERT_EQ(handle_swapchain_recreation(fa->app), Error::Ok);
            fa->scene_dirty = true;
        }
        if (frame == 70) {
            vxui_nav_pop(&fa->nav_stack);
            vx_app_nav_activate_top(fa.get());
        }
        if (frame % 7 == 0) fa->scene_dirty = true;
        render_frame(fa.get());
    }
    EXPECT_EQ(fa->fill_atlas_width, fill_before * 2);
    EXPECT_EQ(fa->stroke_atlas_width, stroke_before * 2);
    EXPECT_FALSE(fa->fill_atlas_grow_pending);
    EXPECT_EQ(fa->app.ctx.swapchain.extent.width, 400u);
    EXPECT_EQ(fa->nav_stack.entries.size(), 1u);
}

}  // namespace
