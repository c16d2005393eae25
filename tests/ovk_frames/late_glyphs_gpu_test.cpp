// Text whose glyphs are first drawn in a later frame, on the GPU, against
// the glyph kit's CPU reference rendering. A face's textures hold only the
// texels of glyphs that text has used, written before the frame that draws
// them is submitted: the first frames draw a few glyphs of one face; later
// frames add glyphs of that face never drawn before and a second and third
// face drawn for the first time. Every text's ink must overlap the
// reference's (intersection over union at least 0.95), in the frame that
// first draws it and after.
#include "font_registry.h"
#include "frame_test_window.h"
#include "glyph_kit_reference.h"
#include "render_frame.h"
#include "test_png.h"
#include "text_geometry.h"
#include "vx_app.h"
#include "vxui_overlay.h"
#include "vxui_pool.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int W = 640, H = 360;
const VXUI_Color BACKGROUND{32, 48, 64, 255};
const VXUI_Color INK{250, 250, 250, 255};

float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

struct Line {
    const char* text;
    Font_Asset face;
    float size, x, baseline;
};

std::vector<uint8_t> reference_text(const Line& l) {
    std::vector<uint8_t> pixels(size_t(W) * H, 0);
    Slug_Coverage_Image image{W, H, pixels.data()};
    Text_Build_Setup setup = text_build_setup(l.text, l.face, 0xFFFFFFFFu, nullptr, l.size, 0, {0, 0, 0, 0, false});
    const Font_Bytes bytes = font_get_data(l.face);
    if (!setup.ok || bytes.empty()) return pixels;
    const Slug_Font_Desc desc{bytes.data + 80, 1.0f, 0.0f};
    slug_reference_render_text(1, &desc, nullptr, &setup.layout, setup.text.c_str(), setup.text_byte_count,
                               {l.x, l.baseline}, &image);
    font_release_data(l.face);
    return pixels;
}

// Intersection over union of the screen's ink and the reference's in the
// line's box.
double line_score(const Test_Png& png, const Line& l) {
    const std::vector<uint8_t> want = reference_text(l);
    const float bg = to_linear(BACKGROUND.green / 255.0f), ink = to_linear(INK.green / 255.0f);
    const int x0 = int(l.x) - 4, x1 = W, y0 = int(l.baseline - 1.6f * l.size), y1 = int(l.baseline + 0.6f * l.size);
    int64_t both = 0, either = 0;
    for (int y = std::max(0, y0); y < std::min(H, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(W, x1); ++x) {
            const size_t i = size_t(y) * W + x;
            const float p = to_linear(png.pixels[i * 4 + 1] / 255.0f);
            const bool got = (p - bg) / (ink - bg) >= 0.5f;
            const bool wanted = want[i] >= 128;
            both += got && wanted;
            either += got || wanted;
        }
    return either == 0 ? 0.0 : double(both) / double(either);
}

void submit(VXUI_State* state, const std::vector<Line>& lines) {
    for (const Line& l : lines) {
        Overlay_Text_Item t{};
        t.text = l.text;
        t.x = l.x;
        t.y = l.baseline;
        t.font = l.face;
        t.font_size = l.size;
        t.color = INK;
        vxui_overlay_submit_text(state, t);
    }
}

VXUI_HandleId add_window(VXUI_State* s) {
    const VXUI_HandleId id = vxui_tree_add_widget(s, VXUI_WidgetKind::Window, "main", -1);
    VXUI_WidgetBase* b = vxui_tree_get_widget_base(s, id);
    b->lifecycle_state = Widget_Lifecycle_State::Ready;
    b->bg_color = BACKGROUND;
    b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Bg_Color);
    return id;
}

}  // namespace

TEST(LateGlyphs, TextFirstDrawnInALaterFrameMatchesTheReferenceRendering) {
    Frame_Test_Window window;
    ASSERT_TRUE(window.open("late glyphs", W, H));
    const std::unique_ptr<VX_App>& app = window.app;
    VXUI_State* state = vxui_init();
    add_window(state);
    app->vxui_state = state;

    const std::vector<Line> early = {{"Hxg8", Font_Asset::Inter_Regular, 24, 20, 50}};
    // Glyphs of the first face never drawn before, and two faces new to the
    // screen, one of them far down its glyph table.
    const std::vector<Line> late = {
        {"Hxg8", Font_Asset::Inter_Regular, 24, 20, 50},
        {"QWZ%kpy&@", Font_Asset::Inter_Regular, 28, 20, 120},
        {"{ij} #Rf", Font_Asset::JetBrainsMono_Bold, 24, 20, 190},
        {"\xC3\x84\xC3\x9F\xE2\x82\xAC\xC3\xB8", Font_Asset::Inter_Bold, 30, 20, 270},
    };
    auto frames = [&](const std::vector<Line>& lines, const std::string& shot, int count) {
        app->screenshot_requested = true;
        app->screenshot_continue = true;
        app->screenshot_captured = false;
        app->screenshot_suffix = shot;
        for (int i = 0; i < count && app->app.running; ++i) {
            submit(state, lines);
            app->scene_dirty = true;
            render_frame(app.get());
        }
        ASSERT_TRUE(app->screenshot_captured);
        ASSERT_FALSE(app->screenshot_failed);
    };
    auto check = [&](const std::vector<Line>& lines, const std::string& shot) {
        Test_Png png = test_png_load("captures/frame-" + shot + ".png", 4);
        ASSERT_EQ(png.width, W);
        ASSERT_EQ(png.height, H);
        for (const Line& l : lines) {
            SCOPED_TRACE(std::string(shot) + ": " + font_asset_name(l.face) + " " + l.text);
            EXPECT_GE(line_score(png, l), 0.95);
        }
    };
    frames(early, "early", 2);
    check(early, "early");
    // The screenshot is taken in the first frame that draws the new text.
    frames(late, "late", 1);
    check(late, "late");
    frames(late, "later", 2);
    check(late, "later");

    vkDeviceWaitIdle(app->app.ctx.device);
    window.close();
}
