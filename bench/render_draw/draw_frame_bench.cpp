// One frame at 1280x720 on the software device: the fixed scene (rounded
// and outlined rectangles, circles, text in three faces at three sizes, as
// overlay items drawn through the glyph-kit pipelines) against the same
// boxes drawn as flat rectangles only (instances of the simple-rectangle
// pipeline, flushed by the frame's render callback). Frames in which
// nothing changed; needs a display (Xvfb).
//
// Besides the two Google Benchmark cases, main() keeps both scenes open at
// once and times them in interleaved pairs (peer_ratio.h), so that a change
// of machine load lands on both sides of the ratio.
#include "bench_smoke.h"
#include "font_registry.h"
#include "peer_ratio.h"
#include "frame_renderer.h"
#include "render_frame.h"
#include "sdl3.h"
#include "vx_app.h"
#include "vxui_overlay.h"
#include "vxui_state.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int W = 1280, H = 720;

struct Box {
    float x, y, w, h;
};

// A grid of the scene's items: rows of shapes and text.
std::vector<Box> scene_boxes() {
    std::vector<Box> boxes;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 10; ++col) boxes.push_back({20.0f + col * 125, 20.0f + row * 85, 110, 70});
    return boxes;
}

VXUI_WidgetBase* add(VXUI_State* s, VXUI_WidgetKind kind, VXUI_HandleId parent, float w, float h, VXUI_Color bg) {
    const VXUI_HandleId id = vxui_tree_add_widget(s, kind, "w", parent);
    VXUI_WidgetBase* b = vxui_tree_get_widget_base(s, id);
    b->box_model.constraints.width = w;
    b->box_model.constraints.height = h;
    b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width) | vxui_bit(Explicit_Property::Height);
    b->lifecycle_state = Widget_Lifecycle_State::Ready;
    b->bg_color = bg;
    if (bg.alpha) b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Bg_Color);
    return b;
}

struct Bench_App {
    std::unique_ptr<VX_App> app = std::make_unique<VX_App>();
    VXUI_State* state = nullptr;
    bool ok = false;

    explicit Bench_App(bool glyph_scene) {
        if (const char* build = std::getenv("VX_BUILD_DIR"))
            font_set_program_path((std::string(build) + "/bin/vx").c_str());
        vx_app_set_current(app.get());
        app->app.on_vulkan_init = [](ovk::App*) { return frame_renderer_init(vx_app_full_current()); };
        if (ovk::init_app(&app->app, "draw bench", W, H, false) != ovk::Error::Ok) return;
        app->initialized = true;
        state = vxui_init();
        add(state, VXUI_WidgetKind::Window, -1, 0, 0, {32, 48, 64, 255})->handle_id;
        const std::vector<Box> boxes = scene_boxes();
        if (glyph_scene) {
            const Font_Asset faces[] = {Font_Asset::Inter_Regular, Font_Asset::Inter_Bold,
                                        Font_Asset::JetBrainsMono_Regular};
            const float sizes[] = {12, 20, 32};
            for (size_t i = 0; i < boxes.size(); ++i) {
                const Box& b = boxes[i];
                switch (i % 4) {
                case 0: vxui_overlay_submit_fill(state, {b.x, b.y, b.w, b.h, {240, 120, 40, 255}, 12}); break;
                case 1: vxui_overlay_submit_stroke(state, {b.x, b.y, b.w, b.h, {90, 220, 120, 255}, 3, 8}); break;
                case 2: vxui_overlay_submit_fill(state, {b.x + 20, b.y, b.h, b.h, {80, 160, 250, 255}, b.h / 2}); break;
                default: {
                    Overlay_Text_Item t{};
                    t.text = "Hxg8 text";
                    t.x = b.x;
                    t.y = b.y + b.h * 0.6f;
                    t.font = faces[(i / 4) % 3];
                    t.font_size = sizes[(i / 12) % 3];
                    t.color = {250, 250, 250, 255};
                    vxui_overlay_submit_text(state, t);
                }
                }
            }
        } else {
            // The same boxes as flat rectangles, through the batch the modal
            // phase leaves unused when nothing is modal.
            app->on_render_callback = [](VX_App* a, const VX_Render_Context& rc) {
                ovk::Simple_Rect_Batch& batch = *a->modal_simple.simple_rect_batch;
                ovk::simple_rect_batch_clear(batch);
                for (const Box& b : scene_boxes()) {
                    ovk::Simple_Rect_Instance r{};
                    r.x = b.x, r.y = b.y, r.w = b.w, r.h = b.h;
                    r.color[0] = 0.9f, r.color[1] = 0.4f, r.color[2] = 0.1f, r.color[3] = 1.0f;
                    r.z_depth = 0.5f;
                    ovk::simple_rect_batch_add(batch, r);
                }
                ovk::simple_rect_batch_flush(a->modal_simple, rc.cmd, *rc.ctx, {1.0f, 0.0f, 0.0f});
            };
        }
        app->vxui_state = state;
        ok = true;
    }
    ~Bench_App() {
        if (app->app.ctx.device) vkDeviceWaitIdle(app->app.ctx.device);
        if (state) vxui_destroy(state);
        app->vxui_state = nullptr;
        if (ok) {
            frame_renderer_destroy(app.get());
            render_frame_destroy(app.get());
        }
        ovk::shutdown_app(&app->app);
        vx_app_set_current(nullptr);
    }
    // One frame and the wait for its GPU work, with this application as the
    // process's current one.
    void frame() {
        vx_app_set_current(app.get());
        render_frame(app.get());
        vkDeviceWaitIdle(app->app.ctx.device);
    }
};

// Video is initialised once for the whole run: main() sets it up.
bool g_video = false;

void run(benchmark::State& st, bool glyph_scene) {
    if (!g_video) {
        st.SkipWithError("no display");
        return;
    }
    Bench_App b(glyph_scene);
    if (!b.ok) {
        st.SkipWithError("no display or no Vulkan device");
        return;
    }
    for (int i = 0; i < 3; ++i) b.frame();  // built and uploaded once
    for (auto _ : st) b.frame();            // the frame's GPU work counts
}

// Ten frames per timed run, both scenes open side by side.
void scene_ratio() {
    if (!g_video) {
        std::printf("RATIO fixed scene frame: not measured (no display)\n");
        bench_note_failure();
        return;
    }
    Bench_App scene(true), flat(false);
    if (!scene.ok || !flat.ok) {
        std::printf("RATIO fixed scene frame: not measured (no Vulkan device)\n");
        bench_note_failure();
        return;
    }
    for (int i = 0; i < 3; ++i) scene.frame(), flat.frame();
    auto frames = [](Bench_App& a) {
        return [&a] { return peer_ratio_time_ms([&a] { for (int i = 0; i < 10; ++i) a.frame(); }) / 10; };
    };
    const Peer_Ratio r = peer_ratio_measure(15, frames(scene), frames(flat));
    peer_ratio_print("fixed scene frame 1280x720", "flat rectangles", r, 1.5, "lavapipe, per frame");
}

void BM_FixedSceneFrame(benchmark::State& st) { run(st, true); }
void BM_FlatRectanglesFrame(benchmark::State& st) { run(st, false); }

BENCHMARK(BM_FixedSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(bench_min_time(2.0));
BENCHMARK(BM_FlatRectanglesFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(bench_min_time(2.0));

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_video = SDL_Init(SDL_INIT_VIDEO);
    benchmark::RunSpecifiedBenchmarks();
    scene_ratio();
    benchmark::Shutdown();
    if (g_video) SDL_Quit();
    return bench_exit_status();
}

