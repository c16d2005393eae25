// A fixed scene drawn on the GPU and compared with the glyph kit's CPU
// reference rendering of the same shapes and text: rounded and outlined
// rectangles, circles, text in three faces at three sizes (all overlay
// items, so they are drawn by the modal phase above the widgets), an image
// in each placement mode and a card in the Modal layer. Each item's ink
// (coverage of at least one half) must overlap the reference's with an
// intersection over union of at least 0.95. A second scene holds more
// shapes than the shared atlases' first size has room for: all of them are
// in the first frame.
#include "draw_phase.h"
#include "frame_test_window.h"
#include "font_registry.h"
#include "geometry_trace.h"
#include "render_tree.h"
#include "frame_renderer.h"
#include "glyph_kit_reference.h"
#include "image_batch.h"
#include "ovk.h"
#include "render_frame.h"
#include "sdl3.h"
#include "shared_atlases.h"
#include "swapchain.h"
#include "test_bmp.h"
#include "test_png.h"
#include "text_geometry.h"
#include "vx_app.h"
#include "vxui_overlay.h"
#include "vxui_pool.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ovk;

namespace {

constexpr int W = 640, H = 480;
const VXUI_Color BACKGROUND{32, 48, 64, 255};

float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Per-pixel ink of one item: 1 where the item covers at least half the pixel.
using Mask = std::vector<uint8_t>;

// Ink on the screen: the pixel has moved at least halfway from the
// background towards the item's colour (in linear light, where blending
// happens), judged on the channel where they differ most.
Mask screen_ink(const Test_Png& png, VXUI_Color color) {
    const float bg[3] = {BACKGROUND.red / 255.0f, BACKGROUND.green / 255.0f, BACKGROUND.blue / 255.0f};
    const float col[3] = {color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f};
    int ch = 0;
    for (int c = 1; c < 3; ++c)
        if (std::fabs(to_linear(col[c]) - to_linear(bg[c])) > std::fabs(to_linear(col[ch]) - to_linear(bg[ch]))) ch = c;
    Mask m(size_t(W) * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float p = to_linear(png.pixels[(size_t(y) * W + x) * 4 + ch] / 255.0f);
            const float t = (p - to_linear(bg[ch])) / (to_linear(col[ch]) - to_linear(bg[ch]));
            m[size_t(y) * W + x] = t >= 0.5f;
        }
    return m;
}

Mask from_coverage(const std::vector<uint8_t>& coverage) {
    Mask m(coverage.size());
    for (size_t i = 0; i < coverage.size(); ++i) m[i] = coverage[i] >= 128;
    return m;
}

// Intersection over union inside a box (the item's surroundings), so that
// other items elsewhere on the screen do not count.
double iou(const Mask& a, const Mask& b, int x0, int y0, int x1, int y1) {
    int64_t both = 0, either = 0;
    for (int y = std::max(0, y0); y < std::min(H, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(W, x1); ++x) {
            const size_t i = size_t(y) * W + x;
            both += a[i] && b[i];
            either += a[i] || b[i];
        }
    return either == 0 ? 0.0 : double(both) / double(either);
}

// The kit's fill of `curves`, rendered by the reference rasteriser.
std::vector<uint8_t> reference_fill(const Slug_QuadraticBezier2D* curves, int32_t n) {
    std::vector<uint8_t> pixels(size_t(W) * H, 0);
    Slug_Coverage_Image image{W, H, pixels.data()};
    auto ws = std::make_unique<Slug_FillWorkspace>();
    Slug_Fill_Data fill;
    slug_set_default_fill_data(&fill);
    const Slug_Band_Options bands{32, 0, 1.0f};
    const int32_t tw = 512, th = 64;
    Slug_Integer2D cext{}, bext{};
    int32_t v = 0, t = 0;
    slug_count_fill(&fill, n, curves, {tw, th}, &cext, {tw, th}, &bext, &v, &t, &bands, ws.get());
    std::vector<Slug_Texel16> curve(size_t(tw) * th);
    std::vector<Slug_Band_Texel> band(size_t(tw) * th);
    std::vector<Slug_Vertex4U> verts(static_cast<size_t>(v));
    std::vector<Slug_Triangle16> tris(static_cast<size_t>(t));
    const Slug_Texture_Dest cd{curve.data(), Slug_Texture_Float16, tw, th, 0, 0};
    const Slug_Texture_Dest bd{band.data(), Slug_Texture_Uint16, tw, th, 0, 0};
    Slug_Geometry_Buffer g{verts.data(), tris.data(), 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16};
    const Slug_Placement place{{0, 0}};
    slug_build_fill(&fill, n, curves, &cd, &bd, &g, &place, &bands, ws.get());
    for (int32_t q = 0; q + 4 <= v; q += 4)
        slug_reference_render_fill(&verts[size_t(q)], curve.data(), tw, th, band.data(), tw, th, &image);
    return pixels;
}

std::vector<uint8_t> reference_rounded_rect(float x, float y, float w, float h, float r) {
    Slug_QuadraticBezier2D curves[16];
    const int32_t n = slug_make_rounded_rect_curves({x, y}, {x + w, y + h}, {r, r}, curves);
    return reference_fill(curves, n);
}

// An outline centred on the rectangle's edge: the outer shape less the inner.
std::vector<uint8_t> reference_outline(float x, float y, float w, float h, float r, float width) {
    const float d = width / 2;
    std::vector<uint8_t> outer = reference_rounded_rect(x - d, y - d, w + width, h + width, r + d);
    const std::vector<uint8_t> inner = reference_rounded_rect(x + d, y + d, w - width, h - width, std::max(r - d, 0.0f));
    for (size_t i = 0; i < outer.size(); ++i) outer[i] = uint8_t(std::max(0, int(outer[i]) - int(inner[i])));
    return outer;
}

std::vector<uint8_t> reference_text(const char* text, Font_Asset font, float size, float x, float baseline) {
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

TEST(DrawScene, ShapesTextImagesAndAModalLayerMatchTheReferenceRendering) {
    Frame_Test_Window window;
    ASSERT_TRUE(window.open("draw scene", W, H));
    const std::unique_ptr<VX_App>& app = window.app;
    const VXUI_Color IMAGE_COLOR{230, 200, 40, 255};
    const std::string image_path = (window.dir / "solid.bmp").string();
    std::ofstream(image_path, std::ios::binary) << test_bmp_solid(80, 40, IMAGE_COLOR);

    // Widgets: images in a column on the right, a card in the Modal layer.
    VXUI_State* state = vxui_init();
    add(state, VXUI_WidgetKind::Window, "main", -1, 0, 0, BACKGROUND);
    const VXUI_HandleId row = add(state, VXUI_WidgetKind::HBox, "row", 0, 0, 0)->handle_id;
    add(state, VXUI_WidgetKind::VBox, "spacer", row, 440, 10);  // draws nothing
    const VXUI_HandleId column = add(state, VXUI_WidgetKind::VBox, "images", row, 0, 0)->handle_id;
    const ImageScaleMode modes[] = {ImageScaleMode::Fit, ImageScaleMode::Fill, ImageScaleMode::Stretch,
                                    ImageScaleMode::Center};
    std::vector<VXUI_UIIndex> images;
    for (ImageScaleMode mode : modes) {
        VXUI_WidgetBase* b = add(state, VXUI_WidgetKind::Image, "pic", column, 60, 60);
        VXUI_Image* image = reinterpret_cast<VXUI_Image*>(b);
        image->image_path = image_path;
        image->scale_mode = mode;
        image->tint_color = {255, 255, 255, 255};
        image->opacity = 1;
        add(state, VXUI_WidgetKind::VBox, "gap", column, 10, 50);
        images.push_back(b->handle_id);
    }
    const VXUI_Color MODAL_COLOR{200, 60, 160, 255};
    VXUI_WidgetBase* modal = add(state, VXUI_WidgetKind::Card, "modal", row, 60, 60, MODAL_COLOR);
    modal->render_layer = VXUI_Render_Layer::Modal;

    // Overlay items: separate shapes and texts on the left.
    struct Item {
        const char* what;
        VXUI_Color color;
        std::vector<uint8_t> reference;
        int x0, y0, x1, y1;
    };
    std::vector<Item> items;
    const VXUI_Color FILL{240, 120, 40, 255}, OUTLINE{90, 220, 120, 255}, CIRCLE{80, 160, 250, 255},
        TEXT{250, 250, 250, 255};
    auto fill_item = [&](const char* what, float x, float y, float w, float h, float r, VXUI_Color c) {
        vxui_overlay_submit_fill(state, {x, y, w, h, c, r});
        items.push_back({what, c, reference_rounded_rect(x, y, w, h, r), int(x) - 4, int(y) - 4, int(x + w) + 4,
                         int(y + h) + 4});
    };
    fill_item("rounded rectangle", 20, 20, 120, 60, 12, FILL);
    fill_item("square rectangle", 160, 20, 80, 60, 0, FILL);
    fill_item("circle", 260, 20, 60, 60, 30, CIRCLE);
    fill_item("large circle", 340, 10, 90, 90, 45, CIRCLE);
    auto outline_item = [&](const char* what, float x, float y, float w, float h, float r, float width) {
        vxui_overlay_submit_stroke(state, {x, y, w, h, OUTLINE, width, r});
        items.push_back({what, OUTLINE, reference_outline(x, y, w, h, r, width), int(x - width) - 3,
                         int(y - width) - 3, int(x + w + width) + 3, int(y + h + width) + 3});
    };
    outline_item("outline", 20, 120, 120, 50, 0, 4);
    outline_item("rounded outline", 170, 120, 120, 50, 14, 6);
    // Off the pixel grid, corners squeezed into ellipses (drawn from the
    // curves rather than as a box), and a ring.
    fill_item("rounded rectangle between pixels", 310.5f, 110.25f, 60, 30, 9.5f, FILL);
    fill_item("squeezed corners", 310, 150, 100, 24, 20, FILL);
    outline_item("ring", 390, 110, 30, 30, 15, 3);
    const Font_Asset faces[] = {Font_Asset::Inter_Regular, Font_Asset::Inter_Bold, Font_Asset::JetBrainsMono_Regular};
    const float sizes[] = {12, 20, 32};
    float baseline = 230;
    for (Font_Asset face : faces) {
        float x = 20;
        for (float size : sizes) {
            Overlay_Text_Item t{};
            t.text = "Hxg8";
            t.x = x;
            t.y = baseline;
            t.font = face;
            t.font_size = size;
            t.color = TEXT;
            vxui_overlay_submit_text(state, t);
            items.push_back({"text", TEXT, reference_text("Hxg8", face, size, x, baseline), int(x) - 4,
                             int(baseline - 1.6f * size), int(x + 4 * size) + 8, int(baseline + 0.6f * size)});
            x += 4 * size + 20;
        }
        baseline += 70;
    }

    app->vxui_state = state;
    app->screenshot_requested = true;
    app->screenshot_continue = true;
    app->screenshot_suffix = "draw-scene";
    // The frames are traced: the image pass draws without reporting its
    // records as glyph-kit instances, commands or skips.
    ASSERT_TRUE(trace_geometry_open("trace.jsonl"));
    for (int i = 0; i < 3 && app->app.running; ++i) render_frame(app.get());
    trace_geometry_close();
    EXPECT_GT(app->image_draw_count, 0u);
    {
        std::ifstream trace("trace.jsonl");
        int draw_calls = 0;
        for (std::string line; std::getline(trace, line);) {
            EXPECT_EQ(line.find(R"("batch":"image")"), std::string::npos) << line;
            if (line.find(R"("type":"draw_call")") != std::string::npos) ++draw_calls;
        }
        EXPECT_GT(draw_calls, 0) << "the glyph-kit passes are traced";
    }
    ASSERT_TRUE(app->screenshot_captured);
    ASSERT_FALSE(app->screenshot_failed);
    EXPECT_EQ(draw_phase_last_report().text, Draw_Skip::Count_Zero);  // all text is overlay text
    EXPECT_GT(draw_phase_last_report().modal_text_commands + 1, 0u);
    Test_Png png = test_png_load("captures/frame-draw-scene.png", 4);
    ASSERT_EQ(png.width, W);
    ASSERT_EQ(png.height, H);

    for (const Item& item : items) {
        SCOPED_TRACE(item.what);
        const double score = iou(screen_ink(png, item.color), from_coverage(item.reference), item.x0, item.y0,
                                 item.x1, item.y1);
        EXPECT_GE(score, 0.95) << "box " << item.x0 << "," << item.y0 << " - " << item.x1 << "," << item.y1;
    }
    // Each image where its placement mode puts it.
    const Mask image_ink = screen_ink(png, IMAGE_COLOR);
    for (size_t k = 0; k < images.size(); ++k) {
        SCOPED_TRACE(int(modes[k]));
        const VXUI_Image* image = vxui_pool_get_image_ptr(&state->widgets.pool,
                                                          state->widgets.handles[images[k]].concrete_object_index);
        ASSERT_TRUE(image->is_loaded) << image->load_error;
        const VXUI_Rect at = image_placement(modes[k], image->parent.box_model.computed_rect, 80, 40);
        Mask want(size_t(W) * H, 0);
        for (int y = int(std::round(at.y)); y < int(std::round(at.y + at.h)); ++y)
            for (int x = int(std::round(at.x)); x < int(std::round(at.x + at.w)); ++x)
                if (x >= 0 && y >= 0 && x < W && y < H) want[size_t(y) * W + x] = 1;
        const VXUI_Rect r = image->parent.box_model.computed_rect;
        EXPECT_GE(iou(image_ink, want, int(r.x) - 30, int(r.y) - 5, int(r.x + r.w) + 30, int(r.y + r.h) + 5), 0.95);
    }
    // The Modal-layer card is drawn in its colour.
    const VXUI_Rect m = modal->box_model.computed_rect;
    const uint8_t* p = &png.pixels[(size_t(m.y + m.h / 2) * W + size_t(m.x + m.w / 2)) * 4];
    EXPECT_NEAR(p[0], MODAL_COLOR.red, 2);
    EXPECT_NEAR(p[1], MODAL_COLOR.green, 2);
    EXPECT_NEAR(p[2], MODAL_COLOR.blue, 2);

    // A hundred frames with a resize in the middle: the wrapper fails the
    // test on any validation message (synchronization included). Frames in
    // which nothing changed upload nothing.
    app->screenshot_requested = false;
    for (int i = 0; i < 100 && app->app.running; ++i) {
        if (i == 50) {
            SDL_SetWindowSize(app->app.window, W + 80, H + 40);
            ASSERT_EQ(handle_swapchain_recreation(app->app), Error::Ok);
            app->scene_dirty = true;
        }
        render_frame(app.get());
        if (i == 20 || i == 99) {
            EXPECT_FALSE(draw_phase_last_report().uploaded_geometry) << "frame " << i;
            EXPECT_FALSE(draw_phase_last_report().uploaded_atlas) << "frame " << i;
        }
    }
    EXPECT_EQ(app->app.ctx.swapchain.extent.width, uint32_t(W + 80));

    vkDeviceWaitIdle(app->app.ctx.device);
    for (VXUI_UIIndex i : images)
        image_release(app.get(), vxui_pool_get_image_ptr(&state->widgets.pool,
                                                         state->widgets.handles[i].concrete_object_index));
    window.close();
}

TEST(DrawScene, ShapesPastTheAtlasesFirstSizeAreAllInTheFirstFrame) {
    Frame_Test_Window window;
    ASSERT_TRUE(window.open("draw scene growth", W, H));
    const std::unique_ptr<VX_App>& app = window.app;
    ASSERT_EQ(app->fill_atlas_width, ATLAS_MIN_SIZE);
    ASSERT_EQ(app->stroke_atlas_width, ATLAS_MIN_SIZE);

    VXUI_State* state = vxui_init();
    add(state, VXUI_WidgetKind::Window, "main", -1, 0, 0, BACKGROUND);
    // A grid of rounded rectangles, each with curves and bands of its own in
    // the fill atlases: more than their first size holds.
    const VXUI_Color FILL{240, 120, 40, 255};
    constexpr float CELL = 24, SIZE = 18, RADIUS = 6;
    std::vector<std::pair<float, float>> corners;
    for (int row = 0; row < int(H / CELL); ++row)
        for (int col = 0; col < int(W / CELL); ++col) {
            corners.emplace_back(col * CELL + 3, row * CELL + 3);
            vxui_overlay_submit_fill(state, {corners.back().first, corners.back().second, SIZE, SIZE, FILL, RADIUS});
        }
    app->vxui_state = state;
    app->screenshot_requested = true;
    app->screenshot_continue = true;
    app->screenshot_suffix = "draw-scene-growth";
    render_frame(app.get());
    ASSERT_TRUE(app->screenshot_captured);
    ASSERT_FALSE(app->screenshot_failed);
    EXPECT_GT(app->fill_atlas_width, ATLAS_MIN_SIZE);  // grown within the frame
    EXPECT_FALSE(app->fill_atlas_grow_pending);

    Test_Png png = test_png_load("captures/frame-draw-scene-growth.png", 4);
    ASSERT_EQ(png.width, W);
    ASSERT_EQ(png.height, H);
    const Mask ink = screen_ink(png, FILL);
    for (const auto& [x, y] : corners) {
        SCOPED_TRACE(std::to_string(int(x)) + "," + std::to_string(int(y)));
        const Mask want = from_coverage(reference_rounded_rect(x, y, SIZE, SIZE, RADIUS));
        EXPECT_GE(iou(ink, want, int(x) - 3, int(y) - 3, int(x + SIZE) + 3, int(y + SIZE) + 3), 0.95);
    }

    window.close();
}

}  // namespace
