// Start-up, frames, resizes, screenshots and teardown on the software device
// under the Xvfb harness with the validation layer on.
#include "../ovk/log_capture.h"
#include "app.h"
#include "buffer.h"
#include "flags.h"
#include "frame_renderer.h"
#include "render_tree.h"
#include "render_frame.h"
#include "teardown.h"
#include "texture.h"
#include "vma.h"
#include "vulkan_utils.h"
#include "font_registry.h"
#include "vxui_markup_load.h"
#include "vxui_recording_emitter.h"
#include "vxui_widget_registry.h"
#include "vxui_state.h"
#include "vxui_dirty.h"
#include "vxui_kinds.h"
#include "vxui_sdl_names.h"

#include <gtest/gtest.h>

#include "test_png.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>

using namespace ovk;

namespace {

struct Rgb {
    int r, g, b;
};

struct Png {
    int width = 0, height = 0;
    int channels = 0;  // as stored in the file
    std::vector<uint8_t> rgba;
    Rgb at(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

Png load_png(const std::string& path) {
    Test_Png file = test_png_load(path, 4);
    return {file.width, file.height, file.channels, std::move(file.pixels)};
}

// An outline is stroked centred on the edge, so the edge pixel is only
// partly covered: it must lie clearly nearer the outline's colour than the
// pixel `inward` pixels inside the edge.
void expect_outline(const Png& png, int x, int y, int inward, Rgb want) {
    auto distance = [&](Rgb c) { return std::abs(c.r - want.r) + std::abs(c.g - want.g) + std::abs(c.b - want.b); };
    const int edge = std::min(distance(png.at(x, y)), distance(png.at(x - 1, y)));
    const int inside = distance(png.at(x + inward, y));
    EXPECT_LT(edge, inside * 3 / 4 + 2) << "outline at " << x << "," << y;
}

// One unit of difference for the sRGB round trip of the conversion.
void expect_color(const Png& png, int x, int y, Rgb want, int tolerance = 1) {
    Rgb got = png.at(x, y);
    EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
}

// A Ready widget of an explicit size (0: the layout decides).
VXUI_WidgetBase* add_widget(VXUI_State* s, VXUI_WidgetKind kind, const char* name, VXUI_HandleId parent,
                            float width, float height, VXUI_Color bg) {
    VXUI_HandleId id = vxui_tree_add_widget(s, kind, name, parent);
    VXUI_WidgetBase* b = vxui_tree_get_widget_base(s, id);
    if (width > 0) {
        b->box_model.constraints.width = width;
        b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width);
    }
    if (height > 0) {
        b->box_model.constraints.height = height;
        b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Height);
    }
    b->lifecycle_state = Widget_Lifecycle_State::Ready;
    b->bg_color = bg;
    if (bg.alpha != 0) b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Bg_Color);
    return b;
}

class FramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Widgets measure their text with the built fonts, found beside the
        // programs.
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        std::filesystem::remove_all("captures");
        fa = std::make_unique<VX_App>();
    }
    void TearDown() override {
        if (started) shut_down();
        renderer_flags = Renderer_Flags{};
        log_set_min_level(Log_Level::Info);
        font_system_destroy(nullptr);
    }

    void start(bool renderer = true, int width = 320, int height = 240) {
        vx_app_set_current(fa.get());
        if (renderer) fa->app.on_vulkan_init = [](App*) { return frame_renderer_init(vx_app_full_current()); };
        ASSERT_EQ(init_app(&fa->app, "ovk frames test", width, height, false), Error::Ok);
        started = true;
        log_set_min_level(Log_Level::Info);  // what the shell does after start-up
        fa->initialized = true;
    }

    VXUI_State* show_tree() {
        state = vxui_init();
        add_widget(state, VXUI_WidgetKind::Window, "main", -1, 0, 0, {32, 48, 64, 255});
        const VXUI_HandleId row = add_widget(state, VXUI_WidgetKind::HBox, "row", 0, 0, 0, {0, 0, 0, 0})->handle_id;
        add_widget(state, VXUI_WidgetKind::Card, "red", row, 50, 30, {220, 40, 40, 255});
        VXUI_WidgetBase* green = add_widget(state, VXUI_WidgetKind::Card, "green", row, 60, 40, {40, 160, 40, 255});
        green->border_left_color = green->border_right_color = green->border_top_color = green->border_bottom_color =
            {0, 0, 0, 255};
        state->mark_scene_dirty = vx_app_mark_scene_dirty;
        state->scene_dirty_userdata = fa.get();
        fa->vxui_state = state;
        return state;
    }

    void run_frames(int n) {
        for (int i = 0; i < n && fa->app.running; ++i) render_frame(fa.get());
    }

    void shut_down() {
        if (fa->app.ctx.device) vkDeviceWaitIdle(fa->app.ctx.device);
        if (state) vxui_destroy(state);
        state = nullptr;
        fa->vxui_state = nullptr;
        frame_renderer_destroy(fa.get());
        render_frame_destroy(fa.get());
        shutdown_app(&fa->app);
        vx_app_set_current(nullptr);
        started = false;
    }

    std::unique_ptr<VX_App> fa;
    VXUI_State* state = nullptr;
    bool started = false;
};

TEST_F(FramesTest, StartUpBuildsFramesCappedAtThreeWithPresentSemaphoresPerImage) {
    start();
    const Context& ctx = fa->app.ctx;
    ASSERT_NE(ctx.swapchain.swapchain, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.swapchain.extent.width, 320u);
    EXPECT_EQ(ctx.swapchain.extent.height, 240u);
    EXPECT_EQ(ctx.frames.size(), frames_in_flight_for(ctx.swapchain.images.size()));
    EXPECT_LE(ctx.frames.size(), 3u);
    EXPECT_EQ(ctx.present_semaphores.size(), ctx.swapchain.images.size());
    EXPECT_EQ(ctx.images_in_flight.size(), ctx.swapchain.images.size());
    Texture* depth = get_texture(fa->app.ctx.handle_pools, fa->app.depth_texture);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->vk_image_layout, depth_attachment_layout(ctx));
    EXPECT_TRUE(fa->app.depth_texture_ready);
    EXPECT_GT(fa->app.display_refresh_hz, 0.0);
    EXPECT_DOUBLE_EQ(fa->app.frame_time_target, 1.0 / fa->app.display_refresh_hz);
    EXPECT_TRUE(fa->simple.simple_rect_ready);
    EXPECT_TRUE(fa->simple.simple_line_ready);
}

// The frame writes its geometry through the buffer's host mapping: a buffer
// that has none is refused and released, and the frame's buffer stays.
TEST_F(FramesTest, AGeometryBufferWithoutHostMappingIsRefused) {
    start();
    const Buffer_Handle before = fa->frame_geometry_buffer;
    void* const mapped = fa->frame_geometry_ptr;
    ASSERT_NE(mapped, nullptr);
    for (Storage_Type storage : {Storage_Type::Device, Storage_Type::Host_Visible}) {
        Buffer_Desc desc;
        desc.usage = Buffer_Usage_Index | Buffer_Usage_Vertex;
        desc.storage = storage;
        desc.size = 2 << 20;
        desc.debug_name = "frame_geometry_buffer";
        Buffer_Handle fresh;
        ASSERT_EQ(create_buffer(fa->app.ctx, desc, &fresh), Error::Ok);
        const bool has_mapping = get_buffer(fa->app.ctx.handle_pools, fresh)->mapped_ptr != nullptr;
        ASSERT_EQ(has_mapping, storage == Storage_Type::Host_Visible);
        Log_Capture log(Log_Level::Error);
        EXPECT_EQ(frame_geometry_buffer_adopt(fa.get(), fresh, desc.size), has_mapping);
        if (!has_mapping) {
            EXPECT_TRUE(log.contains("The frame geometry buffer has no host mapping"));
            EXPECT_EQ(get_buffer(fa->app.ctx.handle_pools, fresh), nullptr);
            EXPECT_EQ(fa->frame_geometry_buffer.index, before.index);
            EXPECT_EQ(fa->frame_geometry_ptr, mapped);
        } else {
            EXPECT_EQ(fa->frame_geometry_size, uint32_t(2 << 20));
            EXPECT_NE(fa->frame_geometry_ptr, nullptr);
        }
    }
    run_frames(2);
}

TEST_F(FramesTest, AFailingStartUpCallbackReleasesEverything) {
    fa->app.on_vulkan_init = [](App*) { return false; };
    Log_Capture log(Log_Level::Debug);
    EXPECT_EQ(init_app(&fa->app, "ovk frames test", 320, 240, false), Error::Runtime_Error);
    EXPECT_TRUE(log.contains("on_vulkan_init callback failed"));
    EXPECT_EQ(fa->app.window, nullptr);
    // The context went down too (start-up shows only errors, so its report
    // is not visible here).
    EXPECT_EQ(fa->app.ctx.vma_allocator, nullptr);
    EXPECT_EQ(fa->app.ctx.pipeline_cache, VK_NULL_HANDLE);
    EXPECT_EQ(fa->app.ctx.async_transfer, nullptr);
}

TEST_F(FramesTest, AFailedStartUpLeavesAHostWindowToItsOwner) {
    SDL_Window* host = SDL_CreateWindow("host", 200, 100, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    ASSERT_NE(host, nullptr);
    const Uint32 id = SDL_GetWindowID(host);
    fa->app.on_vulkan_init = [](App*) { return false; };
    EXPECT_EQ(init_app(&fa->app, "ovk frames test", 200, 100, false, host), Error::Runtime_Error);
    EXPECT_EQ(SDL_GetWindowFromID(id), host);  // still alive
    SDL_DestroyWindow(host);
}

TEST_F(FramesTest, ScreenshotHasTheWindowSizeClearColourAndWidgetRectangles) {
    start();
    show_tree();
    fa->screenshot_requested = true;
    fa->screenshot_suffix = "shot";
    run_frames(5);
    EXPECT_TRUE(fa->screenshot_captured);
    EXPECT_FALSE(fa->screenshot_failed);
    EXPECT_FALSE(fa->app.running);  // a screenshot without "continue" ends the run

    Png png = load_png("captures/frame-shot.png");
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 240);
    EXPECT_EQ(png.channels, 3);  // alpha is dropped
    expect_color(png, 319, 239, {32, 48, 64});  // the Window's background as clear colour

    // The cards are drawn where the layout put them.
    const VXUI_Rect red = vxui_tree_get_widget_base(state, 2)->box_model.computed_rect;
    const VXUI_Rect green = vxui_tree_get_widget_base(state, 3)->box_model.computed_rect;
    ASSERT_EQ(red.w, 50);
    ASSERT_EQ(red.h, 30);
    ASSERT_EQ(green.w, 60);
    ASSERT_GE(green.x, red.x + red.w);  // a row: side by side
    const int rx = int(red.x), ry = int(red.y), gx = int(green.x), gy = int(green.y);
    // Inside the red card clear of its rounded corners (the kind outlines
    // it in its theme's border colour; the green card's faint shadow falls
    // on its right side), and just outside it, where only its own shadow
    // darkens the background a little.
    expect_color(png, rx + 3, ry + 15, {220, 40, 40});
    expect_color(png, rx + 46, ry + 15, {220, 40, 40}, 4);
    if (rx > 1) expect_color(png, rx - 2, ry + 15, {32, 48, 64}, 4);
    expect_color(png, rx + 25, ry + 32, {32, 48, 64}, 4);
    expect_color(png, gx + 30, gy + 20, {40, 160, 40});  // the green card inside its border
    expect_outline(png, gx, gy + 20, 3, {0, 0, 0});  // its left border line
}

// The first frame goes straight into the swapchain image and keeps no
// second picture of the window; the kept picture comes with the next frame.
// Where the surface lets the kept picture be copied in, the swapchain image
// is no copy source, and a capture reads the kept picture, the first frame
// taking it at once when that frame is to be captured.
TEST_F(FramesTest, TheKeptPictureComesWithTheSecondFrameAndCapturesReadIt) {
    for (const bool capture_first : {false, true}) {
        SCOPED_TRACE(capture_first ? "captured first frame" : "capture after a frame");
        start();
        show_tree();
        const Context& ctx = fa->app.ctx;
        ASSERT_NE(ctx.swapchain.usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT, 0u) << "the surface offers no copy into it";
        EXPECT_EQ(ctx.swapchain.usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT, 0u);
        fa->screenshot_continue = true;
        const std::string name = capture_first ? "kept-first" : "kept-later";
        if (capture_first) {
            fa->screenshot_requested = true;
            fa->screenshot_suffix = name;
        }
        run_frames(1);
        EXPECT_EQ(fa->kept_image.image != VK_NULL_HANDLE, capture_first);
        if (!capture_first) {
            fa->screenshot_requested = true;
            fa->screenshot_suffix = name;
            fa->scene_dirty = true;
            run_frames(1);
            EXPECT_NE(fa->kept_image.image, VK_NULL_HANDLE);
        }
        ASSERT_TRUE(fa->screenshot_captured);
        ASSERT_FALSE(fa->screenshot_failed);
        const Png png = load_png("captures/frame-" + name + ".png");
        ASSERT_EQ(png.width, 320);
        expect_color(png, 319, 239, {32, 48, 64});
        const VXUI_Rect red = vxui_tree_get_widget_base(state, 2)->box_model.computed_rect;
        expect_color(png, int(red.x) + 3, int(red.y) + 15, {220, 40, 40});
        shut_down();
        fa = std::make_unique<VX_App>();
    }
}

// ---- Simple lines against the coverage of their distance to the segment --------

struct Line_Case {
    float x0, y0, x1, y1, width;
};

// The coverage the line shader gives a pixel centre: 1 - smoothstep over
// half the width +- the distance's change across one pixel (|dd/dx| +
// |dd/dy|, the unit normal's components away from the segment's ends).
float reference_line_coverage(const Line_Case& l, float px, float py) {
    const float ax = l.x1 - l.x0, ay = l.y1 - l.y0;
    const float len2 = ax * ax + ay * ay;
    float t = len2 > 0 ? ((px - l.x0) * ax + (py - l.y0) * ay) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = px - (l.x0 + t * ax), dy = py - (l.y0 + t * ay);
    const float d = std::sqrt(dx * dx + dy * dy);
    const float aa = d > 1e-6f ? (std::fabs(dx) + std::fabs(dy)) / d : 1.0f;
    const float lo = l.width / 2 - aa, hi = l.width / 2 + aa;
    const float k = std::clamp((d - lo) / (hi - lo), 0.0f, 1.0f);
    return 1.0f - k * k * (3 - 2 * k);
}

float srgb_to_linear_unit(int byte) {
    const float c = float(byte) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::vector<Line_Case> g_lines;

// Draws the cases as simple lines, white and opaque, after the frame's own
// passes.
void draw_test_lines(VX_App* app, const VX_Render_Context& render) {
    Simple_Line_Batch& batch = *app->simple.simple_line_batch;
    simple_line_batch_clear(batch);
    for (const Line_Case& l : g_lines) {
        ovk::Simple_Line_Instance in{};
        in.p0[0] = l.x0, in.p0[1] = l.y0, in.p1[0] = l.x1, in.p1[1] = l.y1;
        for (float& c : in.color) c = 1.0f;
        in.width = l.width;
        in.z_depth = 0.5f;
        simple_line_batch_add(batch, in);
    }
    simple_line_batch_flush(app->simple, render.cmd, *render.ctx, Simple_View{});
}

TEST_F(FramesTest, SimpleLinesFadeAtTheirEdgesByTheirDistanceToTheSegment) {
    start();
    state = vxui_init();
    add_widget(state, VXUI_WidgetKind::Window, "main", -1, 0, 0, {0, 0, 0, 255});
    fa->vxui_state = state;
    g_lines = {
        {20, 30, 150, 95, 3},       // diagonal
        {30, 150.3f, 200, 150.3f, 1.5f},  // thin, between pixel rows
        {220, 20, 240, 200, 6},     // steep and wide
        {260, 120, 260, 120, 5},    // no length: a dot
    };
    fa->on_render_callback = draw_test_lines;
    fa->screenshot_requested = true;
    fa->screenshot_suffix = "lines";
    run_frames(3);
    fa->on_render_callback = nullptr;
    ASSERT_TRUE(fa->screenshot_captured);
    ASSERT_FALSE(fa->screenshot_failed);
    const bool srgb = fa->app.ctx.swapchain.format == VK_FORMAT_B8G8R8A8_SRGB ||
                      fa->app.ctx.swapchain.format == VK_FORMAT_R8G8B8A8_SRGB;
    Png png = load_png("captures/frame-lines.png");
    ASSERT_EQ(png.width, 320);

    double error_sum = 0;
    int compared = 0, worst_x = -1, worst_y = -1;
    float worst = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            float want = 0;
            for (const Line_Case& l : g_lines)
                want = std::max(want, reference_line_coverage(l, float(x) + 0.5f, float(y) + 0.5f));
            const int byte = png.at(x, y).g;
            const float got = srgb ? srgb_to_linear_unit(byte) : float(byte) / 255.0f;
            const float e = std::fabs(got - want);
            if (want > 0 || got > 0) {
                error_sum += e;
                ++compared;
            }
            if (e > worst) worst = e, worst_x = x, worst_y = y;
        }
    ASSERT_GT(compared, 500);
    // Derivatives come from 2x2 pixel blocks on the device, so single pixels
    // near the ends and the dot's centre may differ; on the whole the fade
    // is the formula's.
    EXPECT_LT(error_sum / compared, 0.03) << compared << " pixels";
    EXPECT_LT(worst, 0.35f) << "at " << worst_x << "," << worst_y;
    // Fully inside and well outside.
    EXPECT_GT(png.at(85, 62).g, 250);  // on the diagonal
    EXPECT_EQ(png.at(85, 75).g, 0);
    EXPECT_EQ(png.at(20, 150).g, 0);    // left of the thin line's quad
    EXPECT_GT(png.at(260, 120).g, 250);  // the dot's centre
}

// The widget tree reaches the running application only as its view of the
// record (vx_app_current); a redraw request or a zoom made there must reach
// the frame, which reads the full record.
TEST_F(FramesTest, RedrawRequestsAndZoomFromTheTreeReachTheFrame) {
    start();
    show_tree();
    state->mark_scene_dirty = nullptr;  // only the process-wide record carries the request
    run_frames(2);
    ASSERT_EQ(vx_app_current(), static_cast<VX_App_View*>(fa.get()));
    ASSERT_EQ(vx_app_full_current(), fa.get());
    auto capture = [&](const char* name) {
        fa->screenshot_requested = true;
        fa->screenshot_captured = false;
        fa->screenshot_continue = true;
        fa->screenshot_suffix = name;
        run_frames(1);
        EXPECT_TRUE(fa->screenshot_captured) << name;
        return load_png(std::string("captures/frame-") + name + ".png");
    };
    VXUI_WidgetBase* red = vxui_tree_get_widget_base(state, 2);
    const VXUI_Rect r = red->box_model.computed_rect;
    ASSERT_GT(r.w, 0);

    // A redraw request: the card is drawn again in its new colour.
    red->bg_color = {40, 40, 220, 255};
    vxui_request_redraw(red, nullptr);
    EXPECT_TRUE(fa->scene_dirty);
    Png png = capture("redraw");
    ASSERT_EQ(png.width, 320);
    EXPECT_FALSE(fa->scene_dirty) << "the frame took the request";
    expect_color(png, int(r.x + r.w / 2), int(r.y + r.h / 2), {40, 40, 220}, 4);

    // Ctrl and ten wheel notches: twice the scale, so the card covers twice
    // the pixels.
    SDL_SetModState(KMOD_LCTRL);
    SDL_Event notch{};
    notch.type = SDL_EVENT_MOUSE_WHEEL;
    notch.wheel.preciseY = 1.0f;
    notch.wheel.y = 1;
    for (int i = 0; i < 10; ++i) vxui_zoom_on_mouse_wheel(vx_app_current(), &notch);
    SDL_SetModState(KMOD_NONE);
    EXPECT_NEAR(fa->ui_scale, 2.0f, 1e-4f);
    png = capture("zoomed");
    ASSERT_EQ(png.width, 320);
    const VXUI_Rect z = red->box_model.computed_rect;
    const int px = int(2 * (z.x + z.w * 0.8f)), py = int(2 * (z.y + z.h * 0.8f));
    ASSERT_GT(px, int(r.x + r.w) + 2) << "a pixel the unscaled card does not cover";
    expect_color(png, px, py, {40, 40, 220}, 4);
}

bool same(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1; }

TEST_F(FramesTest, MarkupWidgetsAreDrawnWhereTheLayoutPutThem) {
    start(true, 640, 480);
    const std::string path = std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/ovk_frames/data/simple.vxui";
    std::string text, error;
    ASSERT_TRUE(vxui_markup_read_file(path.c_str(), &text, &error)) << error;
    state = vxui_init();
    ASSERT_TRUE(vxui_parse_markup(text, state));
    fa->vxui_state = state;
    fa->screenshot_requested = true;
    fa->screenshot_suffix = "markup";
    run_frames(3);
    ASSERT_FALSE(fa->screenshot_failed);

    Png png = load_png("captures/frame-markup.png");
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 480);
    float clear[4];
    frame_clear_color(fa.get(), clear);
    const VXUI_Color window_bg = vxui_tree_get_widget_base(state, 0)->bg_color;
    ASSERT_NE(window_bg.alpha, 0) << "the Window has a background colour";
    expect_color(png, 639, 479, {window_bg.red, window_bg.green, window_bg.blue});

    // Each widget's outline lies on its laid-out rectangle: its edge pixels
    // differ from the pixels just outside.
    for (const char* name : {"left", "right", "ok"}) {
        const VXUI_UIIndex i = vxui_find_widget_by_name(state, name);
        ASSERT_GE(i, 0) << name;
        const VXUI_Rect r = vxui_tree_get_widget_base(state, i)->box_model.computed_rect;
        ASSERT_GT(r.w, 0) << name;
        const int x0 = int(r.x), y0 = int(r.y), x1 = int(r.x + r.w) - 1, y1 = int(r.y + r.h) - 1;
        const int cx = int(r.x + r.w / 2), cy = int(r.y + r.h / 2);
        EXPECT_FALSE(same(png.at(x0, cy), png.at(x0 - 2, cy))) << name << " left edge";
        EXPECT_FALSE(same(png.at(x1, cy), png.at(x1 + 2, cy))) << name << " right edge";
        EXPECT_FALSE(same(png.at(cx, y0), png.at(cx, y0 - 2))) << name << " top edge";
        EXPECT_FALSE(same(png.at(cx, y1), png.at(cx, y1 + 2))) << name << " bottom edge";
    }
}

bool contains(VXUI_Rect r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// The shapes a widget's kind writes, in widget-local coordinates, as the
// recording emitter sees them.
std::vector<VXUI_Recorded_Shape> written_shapes(VXUI_State* state, VXUI_UIIndex i) {
    VXUI_Recording_Emitter rec;
    vxui_recording_emitter_init(&rec);
    const VXUI_Shape_Emitter* previous = vxui_shape_emitter_set(&rec.table);
    VXUI_Handle* handle = vxui_tree_get_handle_ptr(&state->widgets, static_cast<VXUI_HandleId>(i));
    const VXUI_Rect r = vxui_tree_get_widget_base(state, i)->box_model.computed_rect;
    Geometry_Slot slot;
    slot.valid = true;
    const Geometry_Snapshot snap =
        widget_protocol_declare(&state->widgets.pool, handle->kind, handle->concrete_object_index, nullptr, nullptr, r);
    widget_protocol_write(&state->widgets.pool, handle->kind, handle->concrete_object_index, &snap, &slot, nullptr);
    vxui_shape_emitter_set(previous);
    return rec.written;
}

// The frame draws each kind's own geometry: every opaque filled rectangle
// shows its colour a little inside its left or right edge (whichever no
// later fill of the widget covers), and every outline its colour on the
// left edge at mid height.
TEST_F(FramesTest, SimpleKindsDrawTheirOwnFillsAndOutlines) {
    start(true, 480, 360);
    const std::string path = std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/ovk_frames/data/kinds.vxui";
    std::string text, error;
    ASSERT_TRUE(vxui_markup_read_file(path.c_str(), &text, &error)) << error;
    state = vxui_init();
    ASSERT_TRUE(vxui_parse_markup(text, state));
    fa->vxui_state = state;
    fa->screenshot_requested = true;
    fa->screenshot_suffix = "kinds";
    run_frames(3);
    ASSERT_FALSE(fa->screenshot_failed);
    Png png = load_png("captures/frame-kinds.png");
    ASSERT_EQ(png.width, 480);
    ASSERT_EQ(png.height, 360);

    for (const char* name : {"panel", "button", "progress"}) {
        SCOPED_TRACE(name);
        const VXUI_UIIndex i = vxui_find_widget_by_name(state, name);
        ASSERT_GE(i, 0);
        const VXUI_Rect at = vxui_tree_get_widget_base(state, i)->box_model.computed_rect;
        ASSERT_GT(at.w, 0);
        const std::vector<VXUI_Recorded_Shape> shapes = written_shapes(state, i);
        int fills = 0, outlines = 0;
        for (size_t k = 0; k < shapes.size(); ++k) {
            const VXUI_Recorded_Shape& s = shapes[k];
            if (s.color.alpha != 255) continue;
            const Rgb want{s.color.red, s.color.green, s.color.blue};
            const float cy = s.rect.y + s.rect.h / 2;
            if (s.kind == VXUI_Shape_Kind::Rect_Stroke) {
                expect_outline(png, int(at.x + s.rect.x), int(at.y + cy), 3, want);
                ++outlines;
                continue;
            }
            if (s.kind != VXUI_Shape_Kind::Filled_Rect) continue;
            for (float x : {s.rect.x + 3, s.rect.x + s.rect.w - 4}) {
                bool covered = false;
                for (size_t later = k + 1; later < shapes.size(); ++later)
                    covered |= shapes[later].kind == VXUI_Shape_Kind::Filled_Rect && contains(shapes[later].rect, x, cy);
                if (covered) continue;
                expect_color(png, int(at.x + x), int(at.y + cy), want);
                ++fills;
                break;
            }
        }
        EXPECT_GE(fills, 1);
        EXPECT_GE(outlines + fills, 2);  // the progress bar: its track and its bar
    }
}

TEST_F(FramesTest, WithoutAWindowFirstTheDefaultClearColourIsUsed) {
    start();
    state = vxui_init();
    add_widget(state, VXUI_WidgetKind::Panel, "panel", -1, 10, 10, {255, 255, 255, 255});
    fa->vxui_state = state;
    float c[4];
    frame_clear_color(fa.get(), c);
    EXPECT_FLOAT_EQ(c[0], 0.2f);
    EXPECT_FLOAT_EQ(c[1], 0.3f);
    EXPECT_FLOAT_EQ(c[2], 0.4f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
}

TEST_F(FramesTest, RefusedScreenshotNamesFailTheCaptureAndWriteNothing) {
    start();
    show_tree();
    for (const std::string& name : {std::string("../escape"), std::string("a\0b", 3)}) {
        fa->screenshot_requested = true;
        fa->screenshot_captured = false;
        fa->screenshot_failed = false;
        fa->screenshot_suffix = name;
        fa->app.running = true;
        run_frames(1);
        EXPECT_TRUE(fa->screenshot_captured) << name;
        EXPECT_TRUE(fa->screenshot_failed) << name;
        EXPECT_FALSE(fa->app.running) << name;  // a failed capture still ends the run
    }
    EXPECT_FALSE(std::filesystem::exists("escape.png"));
    EXPECT_FALSE(std::filesystem::exists("captures"));
}

// Multisampled colour targets as a host would make them: one per swapchain
// image, with views of their own.
struct Msaa_Targets {
    std::vector<Texture_Handle> textures;
    std::vector<VkImageView> views;
};

Msaa_Targets make_msaa_targets(Context& ctx, uint32_t width, uint32_t height, VkSampleCountFlagBits samples) {
    Msaa_Targets out;
    for (size_t i = 0; i < ctx.swapchain.images.size(); ++i) {
        auto* t = new Texture();
        auto ii = vk_struct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
        ii.imageType = VK_IMAGE_TYPE_2D;
        ii.format = ctx.swapchain.format;
        ii.extent = {width, height, 1};
        ii.mipLevels = ii.arrayLayers = 1;
        ii.samples = samples;
        ii.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        Allocation_Create_Info ai;
        ai.usage = Memory_Usage::Prefer_Device_Local;
        Allocation_Info info;
        EXPECT_EQ(vma_create_image(ctx.vma_allocator, &ii, &ai, &t->vk_image, &t->vma_allocation, &info), VK_SUCCESS);
        t->vk_extent = ii.extent;
        t->vk_image_format = ii.format;
        t->vk_samples = samples;
        t->num_levels = t->num_layers = 1;
        t->is_owning_vk_image = true;
        auto vi = vk_struct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        vi.image = t->vk_image;
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = ii.format;
        vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateImageView(ctx.device, &vi, nullptr, &view), VK_SUCCESS);
        out.textures.push_back(allocate_handle(ctx.handle_pools.textures, t));
        out.views.push_back(view);
    }
    return out;
}

void destroy_msaa_targets(Context& ctx, Msaa_Targets& targets) {
    vkDeviceWaitIdle(ctx.device);
    for (VkImageView v : targets.views) vkDestroyImageView(ctx.device, v, nullptr);
    for (Texture_Handle t : targets.textures) destroy_texture_handle(ctx, t);
    targets = {};
}

float linear_to_srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }

// The default clear colour as the swapchain stores it.
Rgb stored_default_clear(VkFormat format) {
    const bool srgb = format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_R8G8B8A8_SRGB;
    auto channel = [&](float c) { return int(std::lround((srgb ? linear_to_srgb(c) : c) * 255.0f)); };
    return {channel(0.2f), channel(0.3f), channel(0.4f)};
}

// With fitting targets the frame clears the multisampled image and resolves
// it into the swapchain image; targets of another size (a swapchain that
// was recreated since) are left alone and the frame draws single-sampled.
// Either way the picture is the clear colour, and the validation layer sees
// one sample count per pass (the single-sampled depth buffer stays out).
TEST_F(FramesTest, MultisampledTargetsResolveIntoTheSwapchainOrAreSkippedWhenStale) {
    struct Case {
        const char* name;
        uint32_t width, height;
        bool used;
    };
    for (const Case& c : {Case{"fitting", 320, 240, true}, Case{"stale", 200, 100, false}}) {
        SCOPED_TRACE(c.name);
        start();
        Context& ctx = fa->app.ctx;
        ASSERT_TRUE(fa->app.depth_texture_ready);
        Msaa_Targets targets = make_msaa_targets(ctx, c.width, c.height, VK_SAMPLE_COUNT_4_BIT);
        fa->msaa_images = targets.textures;
        fa->msaa_image_views = targets.views;
        fa->msaa_sample_count = 4;
        fa->screenshot_requested = true;
        fa->screenshot_suffix = std::string("msaa-") + c.name;
        run_frames(3);
        ASSERT_TRUE(fa->screenshot_captured);
        ASSERT_FALSE(fa->screenshot_failed);
        Png png = load_png("captures/frame-msaa-" + std::string(c.name) + ".png");
        ASSERT_EQ(png.width, 320);
        expect_color(png, 0, 0, stored_default_clear(ctx.swapchain.format));
        expect_color(png, 319, 239, stored_default_clear(ctx.swapchain.format));
        const Texture* first = get_texture(ctx.handle_pools, targets.textures[fa->last_swapchain_image_index]);
        EXPECT_EQ(first->vk_image_layout == VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, c.used);
        destroy_msaa_targets(ctx, targets);
        fa->msaa_images.clear();
        fa->msaa_image_views.clear();
        shut_down();
        fa = std::make_unique<VX_App>();
    }
}

// The retained scene is emptied whenever the tree is rendered again (the
// first frame, then only after the scene was marked dirty), and its objects
// give their atlas regions back. Without a scene no draw phase runs.
TEST_F(FramesTest, SceneIsClearedWithEveryTreeRenderAndGatesTheDrawPhase) {
    start();
    show_tree();
    Atlas* curve_atlas = fa->fill_curve_atlas;  // the renderer's own
    ASSERT_NE(curve_atlas, nullptr);
    auto add_fill = [&] {
        Atlas_Item* region = atlas_add(nullptr, curve_atlas, 32, 16, 5).item;
        fa->scene->objects.push_back({Renderable_Tag::Fill, new Fill_Object{region, nullptr, {}}});
        fa->scene->draw_list.push_back({});
        return region;
    };
    ASSERT_NE(fa->scene, nullptr);
    Atlas_Item* first = add_fill();
    fa->scene->objects.push_back({Renderable_Tag::Text, new Text_Object{"title"}});
    run_frames(1);
    EXPECT_TRUE(fa->scene->objects.empty());
    // The draw list holds only the frame's own text and image draws.
    for (const Draw_Call& call : fa->scene->draw_list)
        EXPECT_TRUE(call.call_type == Draw_Call_Type::Text || call.call_type == Draw_Call_Type::Image);
    // Given back: the region may already serve a widget (owners 0 to 3), but
    // no longer the scene object's owner 5.
    EXPECT_NE(first->owner_widget_idx, 5);

    Atlas_Item* second = add_fill();
    run_frames(2);  // nothing changed: only the draw phase runs
    EXPECT_EQ(fa->scene->objects.size(), 1u);
    EXPECT_EQ(second->owner_widget_idx, 5);
    vx_app_mark_scene_dirty(fa.get());
    run_frames(1);
    EXPECT_TRUE(fa->scene->objects.empty());
    EXPECT_NE(second->owner_widget_idx, 5);

    // No scene: the tree is laid out but nothing of it is drawn.
    SceneManager* scene = fa->scene;
    fa->scene = nullptr;
    vx_app_mark_scene_dirty(fa.get());
    fa->screenshot_requested = true;
    fa->screenshot_suffix = "no-scene";
    run_frames(1);
    fa->scene = scene;
    Png png = load_png("captures/frame-no-scene.png");
    ASSERT_EQ(png.width, 320);
    const VXUI_Rect red = vxui_tree_get_widget_base(state, 2)->box_model.computed_rect;
    ASSERT_GT(red.w, 0);
    expect_color(png, int(red.x + red.w / 2), int(red.y + red.h / 2), {32, 48, 64});  // background, no card

}

std::vector<std::string> files_in(const char* folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The atlas dump writes every set atlas texture below the fill atlas count,
// then the stroke textures, named by the request's time stamp; it is served
// once, and never while headless.
TEST_F(FramesTest, AtlasDumpWritesEachSetAtlasTextureOnce) {
    start();
    Context& ctx = fa->app.ctx;
    auto make = [&](uint32_t layers) {
        Texture_Desc td;
        td.type = layers > 1 ? Texture_Type::Tex_2D_Array : Texture_Type::Tex_2D;
        td.format = Format::RGBA_UN8;
        td.width = 8;
        td.height = 4;
        td.num_layers = layers;
        td.usage = Texture_Usage_Sampled;
        Texture_Handle h;
        EXPECT_EQ(create_texture(ctx, td, &h), Error::Ok);
        return h;
    };
    std::vector<Texture_Handle> made;
    auto keep = [&](Texture_Handle h) {
        made.push_back(h);
        return h;
    };
    // The renderer's own atlas textures step aside for the test's.
    const uint32_t own_count = fa->fill_atlas_count;
    const Texture_Handle own[4] = {fa->fill_curve_textures[0], fa->fill_band_textures[0], fa->stroke_curve_texture,
                                   fa->stroke_band_texture};
    fa->stroke_band_texture = {};
    fa->fill_atlas_count = 2;
    fa->fill_curve_textures[0] = keep(make(2));
    fa->fill_band_textures[0] = keep(make(1));
    fa->fill_band_textures[1] = keep(make(1));  // its curve texture is not set
    fa->fill_curve_textures[2] = keep(make(1));  // past the count
    fa->stroke_curve_texture = keep(make(1));    // no stroke band texture

    fa->headless = true;
    fa->debug_capture_requested = true;
    fa->debug_capture_ts_ms = 1234;
    run_frames(1);
    EXPECT_TRUE(fa->debug_capture_requested);
    EXPECT_TRUE(files_in("captures").empty());

    fa->headless = false;
    run_frames(1);
    EXPECT_FALSE(fa->debug_capture_requested);
    const std::vector<std::string> expected = {
        "fill-band-0-1234.png",        "fill-band-1-1234.png", "fill-curve-0-1234-layer0.png",
        "fill-curve-0-1234-layer1.png", "stroke-curve-1234.png",
    };
    EXPECT_EQ(files_in("captures"), expected);
    Png png = load_png("captures/fill-curve-0-1234-layer1.png");
    EXPECT_EQ(png.width, 8);
    EXPECT_EQ(png.height, 4);

    std::filesystem::remove_all("captures");
    run_frames(1);  // one-shot
    EXPECT_TRUE(files_in("captures").empty());

    for (Texture_Handle h : made) destroy_texture_handle(ctx, h);
    fa->fill_band_textures[1] = fa->fill_curve_textures[2] = {};
    fa->fill_atlas_count = own_count;
    fa->fill_curve_textures[0] = own[0];
    fa->fill_band_textures[0] = own[1];
    fa->stroke_curve_texture = own[2];
    fa->stroke_band_texture = own[3];
}

TEST_F(FramesTest, RunForFramesStopsAfterThatManyFrames) {
    start();
    show_tree();
    renderer_flags.run_for_frames = 3;
    Log_Capture log;
    int iterations = 0;
    while (fa->app.running && iterations < 20) {
        render_frame(fa.get());
        ++iterations;
    }
    EXPECT_EQ(iterations, 3);
    EXPECT_EQ(fa->app.frame_count, 3);
    EXPECT_EQ(fa->app.ctx.total_frames, 3u);
    EXPECT_EQ(log.messages(Log_Level::Info), std::vector<std::string>{"Exiting after 3 frames as requested"});
}

TEST_F(FramesTest, ResizeRecreatesSwapchainDepthAndFrames) {
    start();
    show_tree();
    run_frames(3);
    SDL_SetWindowSize(fa->app.window, 500, 300);
    SDL_Event event;
    for (int i = 0; i < 50; ++i) {
        while (SDL_PollEvent(&event)) {
        }
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(fa->app.window, &w, &h);
        if (w == 500 && h == 300) break;
        SDL_Delay(10);
    }
    ASSERT_EQ(handle_swapchain_recreation(fa->app), Error::Ok);
    const Context& ctx = fa->app.ctx;
    EXPECT_EQ(ctx.swapchain.extent.width, 500u);
    EXPECT_EQ(ctx.swapchain.extent.height, 300u);
    EXPECT_EQ(ctx.present_semaphores.size(), ctx.swapchain.images.size());
    EXPECT_LE(ctx.frames.size(), 3u);
    Texture* depth = get_texture(fa->app.ctx.handle_pools, fa->app.depth_texture);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->vk_extent.width, 500u);
    EXPECT_EQ(depth->vk_extent.height, 300u);
    EXPECT_EQ(depth->vk_image_layout, depth_attachment_layout(ctx));

    const uint64_t before = ctx.total_frames;
    fa->scene_dirty = true;
    fa->screenshot_requested = true;
    fa->screenshot_suffix = "resized";
    run_frames(4);
    EXPECT_GT(ctx.total_frames, before);
    Png png = load_png("captures/frame-resized.png");
    EXPECT_EQ(png.width, 500);
    EXPECT_EQ(png.height, 300);
}

// Sets the window size and waits until the window system has applied it.
void resize_window(App& app, int width, int height) {
    SDL_SetWindowSize(app.window, width, height);
    SDL_Event event;
    for (int i = 0; i < 100; ++i) {
        while (SDL_PollEvent(&event)) {
        }
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(app.window, &w, &h);
        if (w == width && h == height) return;
        SDL_Delay(10);
    }
}

// A window larger than any image the device makes: the swapchain cannot be
// made, which is said once (and never as invalid use of the device); the
// attempts are spaced out, passes still count towards the frame limit, and
// a usable size brings the swapchain back at once.
TEST_F(FramesTest, SwapchainThatCannotBeMadeIsReportedOnceAndComesBackWithAUsableSize) {
    start();
    show_tree();
    run_frames(2);
    Log_Capture log(Log_Level::Debug);
    resize_window(fa->app, 50000, 50000);
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(fa->app.window, &w, &h);
    if (w <= 16384 && h <= 16384) GTEST_SKIP() << "the window system kept the window at " << w << "x" << h;

    EXPECT_EQ(handle_swapchain_recreation(fa->app), Error::Argument_Out_Of_Range);
    EXPECT_FALSE(swapchain_ready(fa->app.ctx));
    // Straight away again: no new attempt, the same answer.
    const size_t after_first = log.lines.size();
    EXPECT_EQ(handle_swapchain_recreation(fa->app), Error::Argument_Out_Of_Range);
    EXPECT_EQ(log.lines.size(), after_first);
    EXPECT_EQ(fa->app.swapchain_retry.failures, 1);

    renderer_flags.run_for_frames = fa->app.frame_count + 200;
    int passes = 0;
    while (fa->app.running && passes < 10000) {
        render_frame(fa.get());
        ++passes;
    }
    EXPECT_FALSE(fa->app.running) << "the frame limit ends a run without a swapchain";
    EXPECT_LE(passes, 200);
    EXPECT_EQ(log.messages(Log_Level::Error).size(), 1u) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(log.messages(Log_Level::Warning).size(), 1u) << ::testing::PrintToString(log.lines);
    EXPECT_LE(fa->app.swapchain_retry.failures, 12) << "attempts are spaced out";

    renderer_flags.run_for_frames = -1;
    fa->app.running = true;
    resize_window(fa->app, 400, 300);
    ASSERT_EQ(handle_swapchain_recreation(fa->app), Error::Ok);
    EXPECT_TRUE(log.contains("Swapchain recreated after "));
    EXPECT_EQ(fa->app.swapchain_retry.failures, 0);
    EXPECT_EQ(fa->app.ctx.swapchain.extent.width, 400u);
    const uint64_t before = fa->app.ctx.total_frames;
    fa->scene_dirty = true;
    run_frames(3);
    EXPECT_GT(fa->app.ctx.total_frames, before);
}

TEST_F(FramesTest, LeakedBufferAndTextureAreReportedInSweepOrder) {
    start(false);
    Buffer_Desc bd;
    bd.usage = Buffer_Usage_Vertex;
    bd.storage = Storage_Type::Host_Visible;
    bd.size = 64;
    Texture_Desc td;
    td.format = Format::RGBA_UN8;
    td.width = td.height = 4;
    td.usage = Texture_Usage_Sampled;
    // The texture is made first: the report follows the pools' order, not
    // the order of creation.
    Texture_Handle texture;
    Buffer_Handle buffer;
    ASSERT_EQ(create_texture(fa->app.ctx, td, &texture), Error::Ok);
    ASSERT_EQ(create_buffer(fa->app.ctx, bd, &buffer), Error::Ok);

    Log_Capture log(Log_Level::Debug);
    shut_down();
    std::vector<std::string> report;
    bool in_report = false;
    for (const std::string& l : log.lines) {
        if (l == "INFO Checking for leaked resources...") in_report = true;
        if (in_report) report.push_back(l);
    }
    const std::vector<std::string> expected = {
        "INFO Checking for leaked resources...",
        "WARN Destroying leaked buffer from Buffer pool, index: " + std::to_string(buffer.index),
        "WARN Destroying leaked texture from Texture pool, index: " + std::to_string(texture.index),
        "INFO Cleaned up 2 leaked resources",
    };
    EXPECT_EQ(report, expected);
}

TEST_F(FramesTest, CleanShutDownReportsNoLeakAndSavesThePipelineCache) {
    start();
    show_tree();
    run_frames(2);
    const std::string cache = pipeline_cache_path(fa->app.ctx);
    std::filesystem::remove(cache);
    Log_Capture log(Log_Level::Debug);
    shut_down();
    EXPECT_TRUE(log.contains("Checking for leaked resources..."));
    EXPECT_FALSE(log.contains("Destroying leaked"));
    EXPECT_FALSE(log.contains("Cleaned up"));
    EXPECT_FALSE(log.contains("active handles"));
    EXPECT_TRUE(std::filesystem::exists(cache));
    EXPECT_FALSE(std::filesystem::exists(cache + ".tmp"));
}

TEST_F(FramesTest, BatchInstanceBuffersGrowAndRetireReplacedBuffers) {
    start();
    show_tree();
    Context& ctx = fa->app.ctx;
    Simple_Rect_Batch& rects = *fa->simple.simple_rect_batch;
    const uint32_t slot = ctx.current_frame % MAX_FRAMES_IN_FLIGHT;
    EXPECT_EQ(rects.instance_capacities[slot], SIMPLE_RECT_INITIAL_CAPACITY);
    // Every frame slot writes its own instance, command and projection
    // buffers.
    for (uint32_t a = 0; a < MAX_FRAMES_IN_FLIGHT; ++a)
        for (uint32_t b = a + 1; b < MAX_FRAMES_IN_FLIGHT; ++b) {
            EXPECT_NE(rects.instance_buffers[a], rects.instance_buffers[b]);
            EXPECT_NE(rects.indirect_buffers[a], rects.indirect_buffers[b]);
            EXPECT_NE(rects.globals_ubos[a], rects.globals_ubos[b]);
            EXPECT_NE(fa->simple.simple_rect_desc_set[a], fa->simple.simple_rect_desc_set[b]);
        }
    ASSERT_EQ(simple_rect_batch_resize(rects, ctx, 4096), Error::Ok);  // fits: nothing changes
    EXPECT_TRUE(rects.retired_instance_buffers.empty());
    ASSERT_EQ(simple_rect_batch_resize(rects, ctx, 9000), Error::Ok);
    EXPECT_EQ(rects.instance_capacities[slot], 9000u);  // past twice the old, the need itself
    ASSERT_EQ(simple_rect_batch_resize(rects, ctx, 9001), Error::Ok);
    EXPECT_EQ(rects.instance_capacities[slot], 18000u);  // else twice the old
    ASSERT_EQ(rects.retired_instance_buffers.size(), 2u);
    const uint64_t retire = rects.retired_instance_buffers[0].retire_frame;
    EXPECT_EQ(retire, ctx.total_frames + ctx.frames.size());

    // Kept while a frame in flight may read it, destroyed by the first flush
    // at which the presented-frame count reaches the retire frame.
    while (ctx.total_frames + 1 < retire) {
        run_frames(1);
        EXPECT_EQ(rects.retired_instance_buffers.size(), 2u);
    }
    run_frames(2);
    EXPECT_TRUE(rects.retired_instance_buffers.empty());

    // A line batch destroyed with retired buffers pending takes them along;
    // the clean teardown (no leak lines) checks it.
    Simple_Line_Batch& lines = *fa->simple.simple_line_batch;
    ASSERT_EQ(simple_line_batch_resize(lines, ctx, SIMPLE_LINE_INITIAL_CAPACITY + 1), Error::Ok);
    EXPECT_EQ(lines.retired_instance_buffers.size(), 1u);
    Log_Capture log;
    shut_down();
    EXPECT_FALSE(log.contains("Destroying leaked"));
}

TEST_F(FramesTest, FrameGeometryBufferGrowsOnlyPastEightyPercent) {
    start();
    const uint32_t size = fa->frame_geometry_size;
    fa->frame_geometry_peak = static_cast<uint32_t>(size * 0.8);
    frame_geometry_buffer_grow(fa.get());
    EXPECT_EQ(fa->frame_geometry_size, size);
    const Buffer_Handle old = fa->frame_geometry_buffer;
    fa->frame_geometry_peak += 1;
    frame_geometry_buffer_grow(fa.get());
    EXPECT_EQ(fa->frame_geometry_size, size * 2);
    EXPECT_NE(fa->frame_geometry_buffer, old);
    EXPECT_NE(fa->frame_geometry_ptr, nullptr);
    // The old buffer lives until the frames that may read it are done.
    EXPECT_NE(get_buffer(fa->app.ctx.handle_pools, old), nullptr);
    ASSERT_EQ(fa->retired_geometry_buffers.size(), 1u);
    fa->frame_geometry_size = 256u << 20;
    fa->frame_geometry_peak = 255u << 20;
    const Buffer_Handle current = fa->frame_geometry_buffer;
    frame_geometry_buffer_grow(fa.get());
    EXPECT_EQ(fa->frame_geometry_buffer, current);  // never past 256 MiB
    fa->frame_geometry_size = size * 2;
}

std::string run_tool(const std::string& arguments, int* exit_status) {
    // The tool runs without synchronization validation: the layer unloads
    // with the tool's instance, and what it keeps until then would be
    // reported as leaks from an unknown module that no suppression can name.
    // The in-process tests run with it.
    const std::string command = "env -u VK_LAYER_ENABLES " + std::string(VXUI_FRAMES_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// The tool end to end: 30 frames with a resize in the middle, a screenshot
// of the last frame, and a clean shut-down.
TEST(VxuiFramesTool, ThirtyFramesWithAResizeAndAScreenshot) {
    std::filesystem::remove_all("captures");
    int status = -1;
    const std::string markup = std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/ovk_frames/data/simple.vxui";
    const std::string output =
        run_tool(markup + " -run-for-frames 30 -resize-at 15 400x300 -screenshot tool -size 320x240", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("Validation Error"), std::string::npos) << output;
    EXPECT_NE(output.find("Exiting after 30 frames as requested"), std::string::npos) << output;
    EXPECT_NE(output.find("Checking for leaked resources..."), std::string::npos) << output;
    EXPECT_EQ(output.find("Destroying leaked"), std::string::npos) << output;
    EXPECT_EQ(output.find("active handles"), std::string::npos) << output;
    EXPECT_NE(output.find("Screenshot saved to captures/frame-tool.png"), std::string::npos) << output;
    Png png = load_png("captures/frame-tool.png");
    EXPECT_EQ(png.width, 400);
    EXPECT_EQ(png.height, 300);
}

// A resize to a size the device cannot make a swapchain for: the run still
// ends at its frame limit, with a handful of lines and no invalid use.
TEST(VxuiFramesTool, ImpossibleResizeStillEndsAtTheFrameLimit) {
    int status = -1;
    const std::string output = run_tool("-resize-at 1 50000x50000 -run-for-frames 60", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("Validation Error"), std::string::npos) << output;
    EXPECT_NE(output.find("Exiting after 60 frames as requested"), std::string::npos) << output;
    EXPECT_LE(std::count(output.begin(), output.end(), '\n'), 20) << output;
    const size_t failed = output.find("Failed to create swapchain");
    ASSERT_NE(failed, std::string::npos) << output;
    EXPECT_EQ(output.find("Failed to create swapchain", failed + 1), std::string::npos) << output;
}

TEST(VxuiFramesTool, MarkupWithErrorsEndsWithAFailureStatus) {
    int status = -1;
    const std::string markup = std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/ovk_frames/data/broken.vxui";
    const std::string output = run_tool(markup + " -run-for-frames 2", &status);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("Parse error at"), std::string::npos) << output;
    EXPECT_NE(output.find("Checking for leaked resources..."), std::string::npos) << output;
}

TEST(VxuiFramesTool, AFailedScreenshotEndsWithAFailureStatus) {
    int status = -1;
    const std::string output = run_tool("-run-for-frames 2 -screenshot ../outside", &status);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("Screenshot capture failed:"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists("outside.png"));
}

}  // namespace

namespace {

// A file of two windows: the click lands on the first window's button, and
// the last frame shows the second window.
TEST(VxuiFramesTool, AClickOnAGoButtonShowsItsWindow) {
    const std::string markup = std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/ovk_frames/data/two_windows.vxui";
    int status = -1;
    const std::string output =
        run_tool(markup + " -click-at 3 160 120 -run-for-frames 8 -screenshot tool-nav -size 320x240", &status);
    ASSERT_EQ(status, 0) << output;
    Png png = load_png("captures/frame-tool-nav.png");
    ASSERT_EQ(png.width, 320);
    expect_color(png, 317, 237, {0x20, 0xa0, 0x40}, 2);
}

}  // namespace
