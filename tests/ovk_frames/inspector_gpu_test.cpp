// The widget inspector on the software device: with it on and a button
// hovered, its window is drawn over the UI, and its title and the hovered
// widget's kind, name and size read as the glyph kit's CPU reference
// rendering of the same texts at the places the window gives them.
#include "font_registry.h"
#include "frame_renderer.h"
#include "frame_test_window.h"
#include "glyph_kit_reference.h"
#include "imui.h"
#include "ovk.h"
#include "render_frame.h"
#include "test_png.h"
#include "text_geometry.h"
#include "vx_app.h"
#include "vxui_markup_load.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace ovk;

namespace {

constexpr int W = 800, H = 700;

const char* MARKUP = R"(widget main: Window {
  bg_color: #203040
  widget column: VBox {
    widget swatch: Panel {
      width: 200
      height: 100
      bg_color: #c83214
    }
    widget first: Button {
      text: "First"
      width: 120
      height: 40
    }
  }
}
)";

float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Pixels that moved at least halfway from `bg` towards `ink`, in linear light.
std::vector<uint8_t> screen_ink(const Test_Png& png, imui::Color bg, imui::Color ink) {
    std::vector<uint8_t> m(size_t(png.width) * png.height);
    const float b = to_linear(bg.r / 255.0f), c = to_linear(ink.r / 255.0f);
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            const float p = to_linear(png.pixels[(size_t(y) * png.width + x) * 4] / 255.0f);
            m[size_t(y) * png.width + x] = (p - b) / (c - b) >= 0.5f;
        }
    return m;
}

std::vector<uint8_t> reference_text(std::string_view text, float size, float x, float baseline) {
    std::vector<uint8_t> pixels(size_t(W) * H, 0);
    Slug_Coverage_Image image{W, H, pixels.data()};
    const Font_Asset font = font_roles().body;
    Text_Build_Setup setup = text_build_setup(text, font, 0xFFFFFFFFu, nullptr, size, 0, {0, 0, 0, 0, false});
    const Font_Bytes bytes = font_get_data(font);
    if (!setup.ok || bytes.empty()) return pixels;
    const Slug_Font_Desc desc{bytes.data + 80, 1.0f, 0.0f};
    slug_reference_render_text(1, &desc, nullptr, &setup.layout, setup.text.c_str(), setup.text_byte_count,
                               {x, baseline}, &image);
    font_release_data(font);
    for (uint8_t& p : pixels) p = p >= 128;
    return pixels;
}

double iou(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x0, int y0, int x1, int y1) {
    int64_t both = 0, either = 0;
    for (int y = std::max(0, y0); y < std::min(H, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(W, x1); ++x) {
            const size_t i = size_t(y) * W + x;
            both += a[i] && b[i];
            either += a[i] || b[i];
        }
    return either == 0 ? 0.0 : double(both) / double(either);
}

TEST(InspectorOnScreen, TheWindowShowsTheHoveredWidgetOverTheUi) {
    Frame_Test_Window window;
    ASSERT_TRUE(window.open("inspector gpu", W, H));
    const std::unique_ptr<VX_App>& app = window.app;
    VXUI_State* state = vxui_init();
    ASSERT_TRUE(vxui_parse_markup(MARKUP, state));
    state->mark_scene_dirty = vx_app_mark_scene_dirty;
    state->scene_dirty_userdata = app.get();
    app->vxui_state = state;
    // On, placed at (300, 20), with the button under the pointer.
    state->introspection.enabled = true;
    state->introspection.window_x = 300;
    state->introspection.window_y = 20;
    VXUI_UIIndex button = -1;
    for (int64_t i = 0; i < int64_t(state->widgets.handles.size()); ++i)
        if (state->widgets.handles[size_t(i)].name == "first") button = VXUI_UIIndex(i);
    ASSERT_GE(button, 0);
    state->introspection.hover_widget = button;
    // The window is built before each frame's render step: the first frame
    // lays the tree out, the captured one shows its sizes.
    for (int i = 0; i < 2 && app->app.running; ++i) render_frame(app.get());
    app->screenshot_requested = true;
    app->screenshot_continue = true;
    app->screenshot_suffix = "inspector";
    for (int i = 0; i < 2 && app->app.running; ++i) render_frame(app.get());
    ASSERT_TRUE(app->screenshot_captured);
    const Test_Png png = test_png_load("captures/frame-inspector.png", 4);
    ASSERT_EQ(png.width, W);

    const imui::Style style;
    auto at = [&](int x, int y) {
        const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
        return imui::Color{p[0], p[1], p[2], 255};
    };
    // The window's body and title bar in their colours, the UI beside it.
    EXPECT_NEAR(at(600, 400).r, style.window_bg.r, 3);
    EXPECT_NEAR(at(690, 30).r, style.title_bg.r, 3);
    EXPECT_NEAR(at(760, 400).r, 0x20, 3);  // right of the 400-pixel window
    EXPECT_NEAR(at(760, 400).b, 0x40, 3);

    // Texts where the window put them: baseline one font size below the top.
    const float size = theme_get_current()->metrics.font_size_body;
    const std::vector<uint8_t> title_ink = screen_ink(png, style.title_bg, style.title_text);
    const std::vector<uint8_t> body_ink = screen_ink(png, style.window_bg, style.text);
    int checked = 0;
    for (const imui::Command& c : state->introspection.mu_ctx.commands) {
        if (c.kind != imui::Command_Kind::Text) continue;
        const bool title = c.text == "VXUI Inspector";
        if (!title && c.text != "Button" && c.text != "first" && c.text != "120 x 40") continue;
        SCOPED_TRACE(c.text);
        const float baseline = float(c.rect.y) + size;
        const std::vector<uint8_t> want = reference_text(c.text, size, float(c.rect.x), baseline);
        const int width = int(c.text.size() * size);  // generous: the IoU counts ink only
        EXPECT_GE(iou(title ? title_ink : body_ink, want, c.rect.x - 3, int(baseline - size * 1.1f),
                      c.rect.x + width, int(baseline + size * 0.4f)),
                  0.85);
        ++checked;
    }
    EXPECT_EQ(checked, 4);

    window.close();
}

}  // namespace
