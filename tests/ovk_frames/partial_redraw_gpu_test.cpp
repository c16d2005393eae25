// Drawing only what changed, on the GPU: a scene of shapes and texts in
// which one rectangle moves and one text changes. The frame after the change must draw only around those, must
// show exactly what a frame drawing the whole window shows, and must show
// the known colours where the rectangle was and where it is now.
#include "font_registry.h"
#include "frame_damage.h"
#include "frame_renderer.h"
#include "frame_test_window.h"
#include "ovk.h"
#include "render_frame.h"
#include "sdl3.h"
#include "swapchain.h"
#include "test_png.h"
#include "vx_app.h"
#include "vxui_overlay.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace ovk;

namespace {

constexpr int W = 640, H = 480;
const VXUI_Color BACKGROUND{32, 48, 64, 255};
const VXUI_Color FILL{240, 120, 40, 255};
const VXUI_Color TEXT{250, 250, 250, 255};

struct Scene {
    float moving_x = 60;
    const char* value = "12.5%";
};

// Overlay items are submitted anew for every frame, as a program's render
// procedure does, so every frame rebuilds its geometry.
void submit(VXUI_State* state, const Scene& s) {
    vxui_overlay_submit_fill(state, {20, 20, 100, 40, FILL, 8});
    vxui_overlay_submit_fill(state, {s.moving_x, 300, 60, 60, FILL, 0});
    vxui_overlay_submit_stroke(state, {400, 40, 120, 60, TEXT, 3, 10});
    Overlay_Text_Item label{};
    label.text = "Processes";
    label.x = 200;
    label.y = 60;
    label.font = Font_Asset::Inter_Regular;
    label.font_size = 20;
    label.color = TEXT;
    vxui_overlay_submit_text(state, label);
    Overlay_Text_Item value = label;
    value.text = s.value;
    value.x = 400;
    value.y = 200;
    value.font = Font_Asset::JetBrainsMono_Regular;
    vxui_overlay_submit_text(state, value);
}

struct Harness {
    Frame_Test_Window window;
    VXUI_State* state = nullptr;

    bool frame(const Scene& s, const char* screenshot = nullptr) {
        VX_App* app = window.app.get();
        submit(state, s);
        app->scene_dirty = true;
        app->screenshot_requested = screenshot != nullptr;
        app->screenshot_captured = false;
        if (screenshot) app->screenshot_suffix = screenshot;
        render_frame(app);
        return screenshot == nullptr || (app->screenshot_captured && !app->screenshot_failed);
    }
};

bool inside(const Damage_Rect& r, float x0, float y0, float x1, float y1) {
    return r.x0 <= x0 && r.y0 <= y0 && r.x1 >= x1 && r.y1 >= y1;
}

void expect_colour(const Test_Png& png, int x, int y, VXUI_Color c, const char* what) {
    const uint8_t* p = &png.pixels[(size_t(y) * W + size_t(x)) * 4];
    EXPECT_NEAR(p[0], c.red, 2) << what;
    EXPECT_NEAR(p[1], c.green, 2) << what;
    EXPECT_NEAR(p[2], c.blue, 2) << what;
}

TEST(PartialRedraw, AChangedFrameDrawsOnlyAroundTheChangeAndShowsTheWholeFrame) {
    Harness h;
    ASSERT_TRUE(h.window.open("partial redraw", W, H));
    VX_App* app = h.window.app.get();
    app->screenshot_continue = true;

    h.state = vxui_init();
    const VXUI_HandleId window = vxui_tree_add_widget(h.state, VXUI_WidgetKind::Window, "main", -1);
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(h.state, window);
    base->bg_color = BACKGROUND;
    base->box_model.explicit_flags |= vxui_bit(Explicit_Property::Bg_Color);
    base->lifecycle_state = Widget_Lifecycle_State::Ready;
    app->vxui_state = h.state;

    Scene before;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.frame(before));
    // Nothing changed: nothing is drawn again.
    ASSERT_TRUE(h.frame(before, "unchanged"));
    EXPECT_TRUE(damage_rect_empty(app->last_drawn_area));

    Scene after;
    after.moving_x = 300;
    after.value = "13.0%";
    ASSERT_TRUE(h.frame(after, "partial"));
    const Damage_Rect drawn = app->last_drawn_area;
    ASSERT_FALSE(damage_rect_empty(drawn));
    EXPECT_TRUE(inside(drawn, 60, 300, 120, 360)) << "where the rectangle was";
    EXPECT_TRUE(inside(drawn, 300, 300, 360, 360)) << "where it is";
    EXPECT_TRUE(inside(drawn, 400, 185, 450, 205)) << "the changed text";
    EXPECT_GT(drawn.y0, 60) << "the unchanged shapes and texts above are not drawn again";
    EXPECT_LT((drawn.x1 - drawn.x0) * (drawn.y1 - drawn.y0), W * H / 2);
    // The old and new places of the rectangle and the text are apart: each
    // is cleared and drawn on its own, and what lies between them is kept.
    EXPECT_GE(app->frame_damage.rects.size(), 2u);

    // The same scene drawn whole, as if nothing were known of the window.
    damage_forget(&app->frame_damage);
    ASSERT_TRUE(h.frame(after, "whole"));
    EXPECT_EQ(app->last_drawn_area.x1 - app->last_drawn_area.x0, W);
    EXPECT_EQ(app->last_drawn_area.y1 - app->last_drawn_area.y0, H);

    const Test_Png unchanged = test_png_load("captures/frame-unchanged.png", 4);
    const Test_Png partial = test_png_load("captures/frame-partial.png", 4);
    const Test_Png whole = test_png_load("captures/frame-whole.png", 4);
    ASSERT_EQ(partial.width, W);
    ASSERT_EQ(whole.width, W);
    ASSERT_EQ(unchanged.width, W);
    EXPECT_TRUE(partial.pixels == whole.pixels) << "the partly drawn frame shows what a whole one does";
    expect_colour(partial, 90, 330, BACKGROUND, "where the rectangle was");
    expect_colour(partial, 330, 330, FILL, "where the rectangle is");
    expect_colour(partial, 70, 40, FILL, "the rectangle that did not change");
    expect_colour(unchanged, 90, 330, FILL, "an unchanged frame keeps what was drawn");
    expect_colour(unchanged, 330, 330, BACKGROUND, "an unchanged frame keeps what was drawn");

    // A resize draws the new window whole.
    SDL_SetWindowSize(app->app.window, W + 80, H + 40);
    ASSERT_EQ(handle_swapchain_recreation(app->app), Error::Ok);
    ASSERT_TRUE(h.frame(after));
    EXPECT_EQ(app->last_drawn_area.x1, W + 80);
    EXPECT_EQ(app->last_drawn_area.y1, H + 40);
    ASSERT_TRUE(h.frame(after));
    EXPECT_TRUE(damage_rect_empty(app->last_drawn_area));
    h.window.close();
}

}  // namespace
