// A treemap (program-supplied data), a jagged tree view over a generated
// folder and a flame graph with a test-built profile, drawn on the GPU under
// Xvfb. Every text the widgets emit is compared with the glyph kit's CPU
// reference rendering of the same run: its ink must overlap the
// reference's, measured against the colour around it.
#include "flame_test_builder.h"
#include "font_registry.h"
#include "frame_renderer.h"
#include "glyph_kit_reference.h"
#include "ovk.h"
#include "render_frame.h"
#include "test_png.h"
#include "text_geometry.h"
#include "treemap_models.h"
#include "viz_register.h"
#include "vx_app.h"
#include "vxui_recording_emitter.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

using namespace ovk;

namespace {

namespace fs = std::filesystem;

constexpr int W = 840, H = 360;
const VXUI_Color BACKGROUND{32, 48, 64, 255};

float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

std::vector<uint8_t> reference_text(const std::string& text, Font_Asset font, float size, float x, float baseline) {
    std::vector<uint8_t> pixels(size_t(W) * H, 0);
    Slug_Coverage_Image image{W, H, pixels.data()};
    Text_Build_Setup setup = text_build_setup(text, font, 0xFFFFFFFFu, nullptr, size, 0, {0, 0, 0, 0, false});
    const Font_Bytes bytes = font_get_data(font);
    if (!setup.ok || bytes.empty()) return pixels;
    const Slug_Font_Desc desc{bytes.data + 80, 1.0f, 0.0f};
    slug_reference_render_text(1, &desc, nullptr, &setup.layout, setup.text.c_str(), setup.text_byte_count,
                               {x, baseline}, &image);
    font_release_data(font);
    return pixels;
}

struct Box {
    int x0, y0, x1, y1;
};

Box clamp(Box b) { return {std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, W), std::min(b.y1, H)}; }

// The most common colour of a box (0xBBGGRR): the background a text in it
// sits on.
uint32_t box_background(const Test_Png& png, Box b) {
    b = clamp(b);
    std::map<uint32_t, int> counts;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const uint8_t* p = &png.pixels[(size_t(y) * W + x) * 4];
            counts[uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16]++;
        }
    uint32_t bg = 0;
    int best = -1;
    for (const auto& [c, n] : counts)
        if (n > best) best = n, bg = c;
    return bg;
}

// WCAG's contrast ratio of a text colour with a background read from the screen.
double contrast(VXUI_Color text, uint32_t bg) {
    auto lum = [](float r, float g, float b) {
        return 0.2126 * to_linear(r / 255.0f) + 0.7152 * to_linear(g / 255.0f) + 0.0722 * to_linear(b / 255.0f);
    };
    const double a = lum(text.red, text.green, text.blue);
    const double b = lum(float(bg & 0xFF), float((bg >> 8) & 0xFF), float((bg >> 16) & 0xFF));
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Ink of a text in a box: pixels that moved at least halfway (in linear
// light, on the channel where the two differ most) from the box's most
// common colour, which is the background the text sits on, to the text's.
double text_iou(const Test_Png& png, const std::vector<uint8_t>& reference, VXUI_Color color, Box b,
                const std::vector<uint8_t>& skip) {
    b = clamp(b);
    const uint32_t bg = box_background(png, b);
    const float bgc[3] = {to_linear((bg & 0xFF) / 255.0f), to_linear(((bg >> 8) & 0xFF) / 255.0f),
                          to_linear(((bg >> 16) & 0xFF) / 255.0f)};
    const float col[3] = {to_linear(color.red / 255.0f), to_linear(color.green / 255.0f), to_linear(color.blue / 255.0f)};
    int ch = 0;
    for (int c = 1; c < 3; ++c)
        if (std::fabs(col[c] - bgc[c]) > std::fabs(col[ch] - bgc[ch])) ch = c;
    int64_t both = 0, either = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            if (skip[size_t(y) * W + x] != 0) continue;
            const float p = to_linear(png.pixels[(size_t(y) * W + x) * 4 + ch] / 255.0f);
            const bool ink = (p - bgc[ch]) / (col[ch] - bgc[ch]) >= 0.5f;
            const bool ref = reference[size_t(y) * W + x] >= 128;
            both += ink && ref;
            either += ink || ref;
        }
    return either == 0 ? 0.0 : double(both) / double(either);
}

VXUI_WidgetBase* add(VXUI_State* s, VXUI_WidgetKind kind, const char* name, VXUI_HandleId parent, float w, float h,
                     VXUI_Color bg = {0, 0, 0, 0}) {
    const VXUI_HandleId id = vxui_tree_add_widget(s, kind, name, parent);
    VXUI_WidgetBase* b = vxui_tree_get_widget_base(s, id);
    if (w > 0) {
        b->box_model.constraints.width = w;
        b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width);
    }
    if (h > 0) {
        b->box_model.constraints.height = h;
        b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Height);
    }
    b->lifecycle_state = Widget_Lifecycle_State::Ready;
    b->bg_color = bg;
    if (bg.alpha != 0) b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Bg_Color);
    return b;
}

TEST(VizWidgetsGpu, TreemapTreeViewAndFlameGraphDrawReadableTexts) {
    font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    viz_register_widget_kinds();
    const fs::path dir = fs::temp_directory_path() / ("viz_gpu_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "tree" / "alpha");
    fs::create_directories(dir / "tree" / "beta" / "inner");
    fs::create_directories(dir / "tree" / "gamma");
    const fs::path previous = fs::current_path();
    fs::current_path(dir);

    auto app = std::make_unique<VX_App>();
    vx_app_set_current(app.get());
    app->app.on_vulkan_init = [](App*) { return frame_renderer_init(vx_app_full_current()); };
    ASSERT_EQ(init_app(&app->app, "viz widgets", W, H, false), Error::Ok);
    app->initialized = true;

    VXUI_State* state = vxui_init();
    add(state, VXUI_WidgetKind::Window, "main", -1, 0, 0, BACKGROUND);
    const VXUI_HandleId row = add(state, VXUI_WidgetKind::HBox, "row", 0, 0, 0)->handle_id;
    VXUI_WidgetBase* map = add(state, VXUI_WidgetKind::Treemap, "map", row, 360, 300);
    VXUI_WidgetBase* tree = add(state, VXUI_WidgetKind::JaggedTreeView, "tree", row, 200, 300);
    VXUI_WidgetBase* flame = add(state, VXUI_WidgetKind::FlameGraph, "flame", row, 260, 300);
    {
        auto* t = reinterpret_cast<VXUI_Treemap*>(map);
        std::vector<std::string> users = {"alice", "bob", "bob"}, procs = {"editor", "make", "cc"};
        std::vector<double> sizes = {500, 300, 200};
        ASSERT_TRUE(treemap_model_build_psp(t, &users, &procs, &sizes));
        reinterpret_cast<VXUI_JaggedTreeView*>(tree)->path = vxui_state_store_string(state, (dir / "tree").string());
        flamegraph_attach_model(reinterpret_cast<VXUI_FlameGraph*>(flame),
                                flame_test_build({{{"main", "parse"}, 60}, {{"main", "eval"}, 40}}));
    }
    app->vxui_state = state;
    app->screenshot_requested = true;
    app->screenshot_continue = true;
    app->screenshot_suffix = "viz";
    for (int i = 0; i < 3 && app->app.running; ++i) render_frame(app.get());
    ASSERT_TRUE(app->screenshot_captured);
    ASSERT_FALSE(app->screenshot_failed);
    Test_Png png = test_png_load("captures/frame-viz.png", 4);
    ASSERT_EQ(png.width, W);
    ASSERT_EQ(png.height, H);

    // The texts each widget emits, through the recording emitter, placed on
    // the screen by the widget's rectangle.
    VXUI_Recording_Emitter rec;
    vxui_recording_emitter_init(&rec);
    const VXUI_Shape_Emitter* before = vxui_shape_emitter_set(&rec.table);
    struct Run {
        VXUI_Recorded_Shape shape;
        std::vector<uint8_t> reference;
        Box box;
        bool on_treemap = false;
    };
    std::vector<Run> runs;
    for (VXUI_WidgetBase* b : {map, tree, flame}) {
        vxui_recording_emitter_clear(&rec);
        const VXUI_Rect r = b->box_model.computed_rect;
        const VXUI_Handle& handle = state->widgets.handles[b->handle_id];
        widget_protocol_declare(&state->widgets.pool, handle.kind, handle.concrete_object_index, nullptr, nullptr, r);
        for (const VXUI_Recorded_Shape& s : rec.declared) {
            if (s.kind != VXUI_Shape_Kind::Text || s.text == "[-]" || s.text == "[+]") continue;
            const float x = r.x + s.rect.x, baseline = r.y + s.rect.y;
            Run run{s, reference_text(s.text, font_asset_for_type(s.font), s.font_size, x, baseline), {}};
            // From above the capitals to below the descenders and from the
            // pen position on, so that a box edge or a rectangle's border
            // stays outside.
            run.box = {int(x), int(baseline - 0.85f * s.font_size), int(x + s.rect.w) + 2,
                       int(baseline + 0.3f * s.font_size) + 1};
            run.on_treemap = b == map;
            runs.push_back(std::move(run));
        }
    }
    std::map<std::string, int> seen;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.shape.text);
        // Pixels another text covers (a label one line above or below) are
        // left out of the comparison.
        std::vector<uint8_t> others(size_t(W) * H, 0);
        for (const Run& o : runs) {
            if (&o == &run) continue;
            for (size_t i = 0; i < others.size(); ++i) others[i] = std::max(others[i], o.reference[i]);
        }
        const double score = text_iou(png, run.reference, run.shape.color, run.box, others);
        EXPECT_GE(score, 0.9);
        // A treemap label reads on the fill it is drawn on, as seen on screen.
        if (run.on_treemap) {
            EXPECT_GE(contrast(run.shape.color, box_background(png, run.box)), 4.5);
        }
        if (std::getenv("VIZ_PRINT_SCORES")) std::printf("%s %.3f\n", run.shape.text.c_str(), score);
        seen[run.shape.text]++;
    }
    vxui_shape_emitter_set(before);
    // One label per user (alice's single process shares hers), each
    // subfolder of the generated folder, and the function names.
    for (const char* want : {"alice editor", "bob", "make", "cc", "alpha", "beta", "gamma", "main", "parse", "eval"}) {
        EXPECT_EQ(seen[want], 1) << want;
    }

    vkDeviceWaitIdle(app->app.ctx.device);
    vxui_destroy(state);
    app->vxui_state = nullptr;
    frame_renderer_destroy(app.get());
    render_frame_destroy(app.get());
    shutdown_app(&app->app);
    vx_app_set_current(nullptr);
    font_system_destroy(nullptr);
    fs::current_path(previous);
    fs::remove_all(dir);
}

}  // namespace
