// What the grid's GPU tests share: a frame captured to PNG and every text
// run a grid emits compared with the glyph kit's CPU reference rendering of
// the same run (its ink must overlap the reference's).
#pragma once

#include "font_registry.h"
#include "frame_renderer.h"
#include "glyph_kit_reference.h"
#include "ovk.h"
#include "render_frame.h"
#include "test_png.h"
#include "text_geometry.h"
#include "vx_app.h"
#include "vxui_grid.h"
#include "vxui_recording_emitter.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace grid_gpu {

constexpr int W = 640, H = 320;

inline float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// The reference is as large as the capture it is compared with.
inline std::vector<uint8_t> reference_text(const std::string& text, Font_Asset font, float size, float x,
                                           float baseline, int w = W, int h = H) {
    std::vector<uint8_t> pixels(size_t(w) * h, 0);
    Slug_Coverage_Image image{w, h, pixels.data()};
    Text_Build_Setup setup = text_build_setup(text, font, 0xFFFFFFFFu, nullptr, size, 0, {0, 0, 0, 0, false});
    const Font_Bytes bytes = font_get_data(font);
    if (!setup.ok || bytes.empty()) return pixels;
    const Slug_Font_Desc desc{bytes.data + 80, 1.0f, 0.0f};
    slug_reference_render_text(1, &desc, nullptr, &setup.layout, setup.text.c_str(), setup.text_byte_count,
                               {x, baseline}, &image);
    font_release_data(font);
    return pixels;
}

// Ink overlap of a run in its box against the reference (see the
// visualisation widgets' GPU test for the measure).
inline double text_iou(const Test_Png& png, const std::vector<uint8_t>& reference, VXUI_Color color, int x0, int y0,
                       int x1, int y1) {
    const int W = png.width, H = png.height;
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, W), y1 = std::min(y1, H);
    std::map<uint32_t, int> counts;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &png.pixels[(size_t(y) * W + x) * 4];
            counts[uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16]++;
        }
    uint32_t bg = 0;
    int best = -1;
    for (const auto& [c, n] : counts)
        if (n > best) best = n, bg = c;
    const float bgc[3] = {to_linear((bg & 0xFF) / 255.0f), to_linear(((bg >> 8) & 0xFF) / 255.0f),
                          to_linear(((bg >> 16) & 0xFF) / 255.0f)};
    const float col[3] = {to_linear(color.red / 255.0f), to_linear(color.green / 255.0f), to_linear(color.blue / 255.0f)};
    int ch = 0;
    for (int c = 1; c < 3; ++c)
        if (std::fabs(col[c] - bgc[c]) > std::fabs(col[ch] - bgc[ch])) ch = c;
    int64_t both = 0, either = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float p = to_linear(png.pixels[(size_t(y) * W + x) * 4 + ch] / 255.0f);
            const bool ink = (p - bgc[ch]) / (col[ch] - bgc[ch]) >= 0.5f;
            const bool ref = reference[size_t(y) * W + x] >= 128;
            both += ink && ref;
            either += ink || ref;
        }
    return either == 0 ? 0.0 : double(both) / double(either);
}

struct Shot {
    std::vector<std::string> texts;  // every run, in emission order
    std::vector<float> xs, baselines;  // where each run starts, in the window
};

// The tests' window: the device and the frame renderer up, `app` current.
// Null when the window could not be made.
inline std::unique_ptr<VX_App> start_app(const char* title, int w = W, int h = H) {
    font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    grid_register_widget_kinds();
    auto app = std::make_unique<VX_App>();
    vx_app_set_current(app.get());
    app->app.on_vulkan_init = [](ovk::App*) { return frame_renderer_init(vx_app_full_current()); };
    if (init_app(&app->app, title, w, h, false) != ovk::Error::Ok) return nullptr;
    app->initialized = true;
    return app;
}

// A window with one grid of the given size in it, both ready; the grid's
// handle.
inline VXUI_HandleId add_sized_grid(VXUI_State* state, const char* name, float w, float h) {
    const VXUI_HandleId window = vxui_tree_add_widget(state, VXUI_WidgetKind::Window, "main", -1);
    vxui_tree_get_widget_base(state, window)->lifecycle_state = Widget_Lifecycle_State::Ready;
    const VXUI_HandleId id = vxui_tree_add_widget(state, VXUI_WidgetKind::Grid, name, window);
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, id);
    base->lifecycle_state = Widget_Lifecycle_State::Ready;
    base->box_model.constraints.width = w;
    base->box_model.constraints.height = h;
    base->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width) | vxui_bit(Explicit_Property::Height);
    return id;
}

// The tests' teardown: the state, then the renderer and the window.
inline void stop_app(VX_App* app, VXUI_State* state) {
    vkDeviceWaitIdle(app->app.ctx.device);
    vxui_destroy(state);
    app->vxui_state = nullptr;
    frame_renderer_destroy(app);
    render_frame_destroy(app);
    shutdown_app(&app->app);
    vx_app_set_current(nullptr);
    font_system_destroy(nullptr);
}

// Renders a frame, captures it at w x h, and checks every text run of the
// grid against the reference; returns the texts. With `out`, the capture is
// handed back and the runs are not checked (an open dropdown covers some).
inline Shot capture_and_check(VX_App* app, VXUI_State* state, VXUI_HandleId grid_id, const std::string& name,
                              int w = W, int h = H, Test_Png* out = nullptr) {
    Shot shot;
    app->screenshot_requested = true;
    app->screenshot_continue = true;
    app->screenshot_suffix = name;
    app->screenshot_captured = false;
    for (int i = 0; i < 3 && app->app.running; ++i) render_frame(app);
    EXPECT_TRUE(app->screenshot_captured);
    Test_Png png = test_png_load("captures/frame-" + name + ".png", 4);
    EXPECT_EQ(png.width, w);
    if (png.width != w || png.height != h) return shot;

    VXUI_Recording_Emitter rec;
    vxui_recording_emitter_init(&rec);
    const VXUI_Shape_Emitter* before = vxui_shape_emitter_set(&rec.table);
    VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, grid_id);
    const VXUI_Rect r = b->box_model.computed_rect;
    const VXUI_Handle& handle = state->widgets.handles[size_t(grid_id)];
    widget_protocol_declare(&state->widgets.pool, handle.kind, handle.concrete_object_index, nullptr, nullptr, r);
    vxui_shape_emitter_set(before);
    for (const VXUI_Recorded_Shape& s : rec.declared) {
        if (s.kind != VXUI_Shape_Kind::Text) continue;
        shot.texts.push_back(s.text);
        const float x = r.x + s.rect.x, baseline = r.y + s.rect.y;
        shot.xs.push_back(x);
        shot.baselines.push_back(baseline);
        if (out) continue;
        const int top = int(baseline - 0.85f * s.font_size), bottom = int(baseline + 0.3f * s.font_size) + 1;
        // A run scrolled partly under the header, past the grid's bottom
        // edge or out on the left shows only the part its clip lets through.
        const bool vclip = s.clip.enabled && s.clip.y1 > s.clip.y0;
        const bool cut = float(bottom) > r.y + r.h ||
                         (vclip && (r.y + s.clip.y0 > float(top) || r.y + s.clip.y1 < float(bottom))) ||
                         (s.clip.enabled && r.x + s.clip.x0 > x + 0.5f);
        if (cut) continue;
        const auto ref = reference_text(s.text, font_asset_for_type(s.font), s.font_size, x, baseline, w, h);
        const double score = text_iou(png, ref, s.color, int(x), top, int(x + s.rect.w) + 2, bottom);
        EXPECT_GE(score, 0.85) << name << ": " << s.text;
    }
    if (out) *out = std::move(png);
    return shot;
}

}  // namespace grid_gpu
