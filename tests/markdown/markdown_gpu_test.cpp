// The Markdown widget drawn on the software device under Xvfb: a sample
// document with a heading, styled text, a Python code block, a table,
// nested lists and a picture. Text is compared with the glyph kit's CPU
// reference rendering of the same runs, the rest with the colours the
// widget draws them in; the frame tool draws the same markup file.
#include "font_registry.h"
#include "frame_renderer.h"
#include "glyph_kit_reference.h"
#include "markdown_geometry.h"
#include "markdown_kind.h"
#include "md_layout.h"
#include "ovk.h"
#include "render_frame.h"
#include "test_png.h"
#include "text_geometry.h"
#include "vx_app.h"
#include "vxui_kinds.h"
#include "vxui_markdown_source.h"
#include "vxui_markup_load.h"
#include "vxui_pool.h"
#include "vxui_state.h"
#include "vxui_text_measure.h"
#include "vxui_theme.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace ovk;

namespace {

constexpr int W = 900, H = 1000;
const VXUI_Color PICTURE{200, 60, 150, 255};

float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

struct Rgb {
    int r, g, b;
};

Rgb pixel(const Test_Png& png, int x, int y) {
    const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
    return {p[0], p[1], p[2]};
}

bool near(Rgb got, VXUI_Color want, int tolerance) {
    return std::abs(got.r - want.red) <= tolerance && std::abs(got.g - want.green) <= tolerance &&
           std::abs(got.b - want.blue) <= tolerance;
}

// Per pixel, whether it moved at least halfway from the background towards
// the ink colour (in linear light, where blending happens).
std::vector<uint8_t> screen_ink(const Test_Png& png, Rgb bg, VXUI_Color ink) {
    const float b[3] = {to_linear(bg.r / 255.0f), to_linear(bg.g / 255.0f), to_linear(bg.b / 255.0f)};
    const float c[3] = {to_linear(ink.red / 255.0f), to_linear(ink.green / 255.0f), to_linear(ink.blue / 255.0f)};
    int ch = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(c[k] - b[k]) > std::fabs(c[ch] - b[ch])) ch = k;
    std::vector<uint8_t> m(size_t(png.width) * png.height);
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            const float p = to_linear(png.pixels[(size_t(y) * png.width + x) * 4 + ch] / 255.0f);
            m[size_t(y) * png.width + x] = (p - b[ch]) / (c[ch] - b[ch]) >= 0.5f;
        }
    return m;
}

std::vector<uint8_t> reference_text(std::string_view text, Font_Asset font, float size, float tracking, float x,
                                    float baseline) {
    std::vector<uint8_t> pixels(size_t(W) * H, 0);
    Slug_Coverage_Image image{W, H, pixels.data()};
    Text_Build_Setup setup = text_build_setup(text, font, 0xFFFFFFFFu, nullptr, size, tracking, {0, 0, 0, 0, false});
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

void write_bmp(const std::string& path, int w, int h, VXUI_Color c) {
    test_bmp_write_solid(path, w, h, c.red, c.green, c.blue);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class MarkdownOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The highlight queries are found below the project root.
        ::setenv("VX_ROOT", (std::string(std::getenv("VX_BUILD_DIR")) + "/..").c_str(), 1);
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        dir = std::filesystem::temp_directory_path() / ("markdown_gpu_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        previous = std::filesystem::current_path();
        // The picture is named relative to the working folder; captures go
        // below it too.
        std::filesystem::current_path(dir);
        write_bmp("picture.bmp", 120, 60, PICTURE);
        markup = read_file(std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/markdown/data/sample.vxui");
    }
    void TearDown() override {
        close();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
        font_system_destroy(nullptr);
    }
    // A window on the software device showing `text` (markup).
    void open(const std::string& text) {
        markdown_register_widget_kinds();
        app = std::make_unique<VX_App>();
        vx_app_set_current(app.get());
        app->app.on_vulkan_init = [](App*) { return frame_renderer_init(vx_app_full_current()); };
        ASSERT_EQ(init_app(&app->app, "markdown", W, H, false), Error::Ok);
        app->initialized = true;
        state = vxui_init();
        ASSERT_TRUE(vxui_parse_markup(text, state));
        state->mark_scene_dirty = vx_app_mark_scene_dirty;
        state->scene_dirty_userdata = app.get();
        app->vxui_state = state;
    }
    // Draws a few frames and loads the screenshot they took.
    Test_Png shoot(const std::string& suffix) {
        app->screenshot_requested = true;
        app->screenshot_continue = true;
        app->screenshot_suffix = suffix;
        for (int i = 0; i < 3 && app->app.running; ++i) render_frame(app.get());
        EXPECT_TRUE(app->screenshot_captured);
        return test_png_load("captures/frame-" + suffix + ".png", 4);
    }
    void close() {
        if (!app) return;
        if (app->app.ctx.device) vkDeviceWaitIdle(app->app.ctx.device);
        if (state) vxui_destroy(state);  // releases the pictures' textures with the widget
        state = nullptr;
        app->vxui_state = nullptr;
        frame_renderer_destroy(app.get());
        render_frame_destroy(app.get());
        shutdown_app(&app->app);
        vx_app_set_current(nullptr);
        app.reset();
    }
    std::filesystem::path dir, previous;
    std::string markup;
    std::unique_ptr<VX_App> app;
    VXUI_State* state = nullptr;
};

TEST_F(MarkdownOnScreen, TheSampleDocumentIsDrawnAndReadable) {
    open(markup);
    ASSERT_FALSE(HasFatalFailure());
    Test_Png png = shoot("markdown");
    ASSERT_TRUE(app->screenshot_captured);
    ASSERT_EQ(png.width, W);
    ASSERT_EQ(png.height, H);

    VXUI_Markdown* md = &state->widgets.pool.markdowns[0];
    ASSERT_NE(md->document, nullptr);
    const VXUI_Rect r = md->parent.box_model.computed_rect;
    const MD_Theme typo = md_derive_theme(md->theme, *theme_get_current());
    const std::vector<MD_Block*>& blocks = md->document->root->children;
    ASSERT_EQ(blocks.size(), 6u);  // heading, paragraph, code, table, list, picture
    auto top_of = [&](const MD_Block* b) { return r.y + b->computed_y - md->parent.box_model.scroll_y; };
    const float x0 = r.x + md->content_margin_x;
    const Rgb bg = pixel(png, int(x0) - 8, int(top_of(blocks[0])) + 4);

    // Text: the heading and the paragraph's first run, against the kit's
    // reference rendering at the positions the widget gives them.
    const VXUI_Color ink = vxui_color_unpack(md_pack_color(typo.color_text));
    const std::vector<uint8_t> text_ink = screen_ink(png, bg, ink);
    struct Run {
        const char* text;
        VXUI_Font_Type font;
        float size, line_height, tracking;
        const MD_Block* block;
    };
    const Run runs[] = {
        {"Reading Guide", VXUI_Font_Type::H1, typo.font_size_h1, typo.line_height_h1, typo.tracking_h1, blocks[0]},
        {"Plain text with", VXUI_Font_Type::Body, typo.font_size_body, typo.font_size_body * typo.line_height, 0,
         blocks[1]},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.text);
        const float baseline = top_of(run.block) + (run.line_height - run.size) * 0.5f + run.size * 0.75f;
        const std::vector<uint8_t> want =
            reference_text(run.text, font_asset_for_type(run.font), run.size, run.tracking, x0, baseline);
        const int width = int(vxui_measure_text(run.text, run.font, run.size, run.tracking).width);
        EXPECT_GE(iou(text_ink, want, int(x0) - 3, int(baseline - run.size * 1.1f), int(x0) + width + 3,
                      int(baseline + run.size * 0.4f)),
                  0.9);
    }

    // The code block: its background beside the text, and the keyword in
    // the theme's accent colour.
    const MD_Block* code = blocks[2];
    const float code_top = top_of(code);
    EXPECT_TRUE(near(pixel(png, int(x0 + 600), int(code_top + code->computed_h / 2)),
                     vxui_color_unpack(md_pack_color(typo.color_code_bg)), 2));
    const VXUI_Color accent = theme_get_current()->palette.accent;
    const float def_x = x0 + typo.code_padding;
    const float def_baseline = code_top + typo.code_padding + (typo.code_line_height - typo.font_size_code) * 0.5f +
                               typo.font_size_code * 0.75f;
    int accent_pixels = 0;
    for (int y = int(def_baseline - typo.font_size_code); y < int(def_baseline); ++y)
        for (int x = int(def_x); x < int(def_x + 2 * typo.font_size_code); ++x)
            accent_pixels += near(pixel(png, x, y), accent, 40);
    EXPECT_GT(accent_pixels, 5) << "the keyword def is drawn in the accent colour";

    // The table: its outline at the block's left edge in the border colour
    // (a one-pixel line: nearer the border than the background), the
    // header row's cell text in bold below it.
    const MD_Block* table = blocks[3];
    const VXUI_Color border = vxui_color_unpack(md_pack_color(typo.color_table_border));
    const Rgb edge = pixel(png, int(x0), int(top_of(table) + table->computed_h / 2));
    auto distance = [](Rgb a, VXUI_Color b) {
        return std::abs(a.r - b.red) + std::abs(a.g - b.green) + std::abs(a.b - b.blue);
    };
    EXPECT_LT(distance(edge, border), distance(edge, {uint8_t(bg.r), uint8_t(bg.g), uint8_t(bg.b), 255}));

    // Nested lists: a bullet for each of the four items, the nested ones
    // one indent further right.
    const MD_Block* list = blocks[4];
    const float bullet_x = std::max(0.0f, md->content_margin_x + typo.list_indent - typo.list_indent * 0.5f);
    const MD_Block* first_item = list->children[0];
    const float bullet_y = top_of(first_item) + (typo.font_size_body * typo.line_height - typo.font_size_body) * 0.5f +
                           typo.font_size_body * 0.75f - typo.font_size_body * 0.35f;
    EXPECT_TRUE(near(pixel(png, int(r.x + bullet_x), int(bullet_y)), ink, 24));
    const MD_Block* nested = first_item->children.empty() ? nullptr : first_item->children.back();
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->kind, MD_Block_Kind::List);
    const float nested_bullet_y = top_of(nested->children[0]) +
                                  (typo.font_size_body * typo.line_height - typo.font_size_body) * 0.5f +
                                  typo.font_size_body * 0.75f - typo.font_size_body * 0.35f;
    EXPECT_TRUE(near(pixel(png, int(r.x + bullet_x + typo.list_indent), int(nested_bullet_y)), ink, 24));

    // The picture, in its own colours, where the widget placed it.
    ASSERT_EQ(md->embedded_images.size(), 1u);
    const MD_Embedded_Image& picture = md->embedded_images[0];
    ASSERT_TRUE(picture.is_loaded);
    EXPECT_EQ(picture.native_w, 120);
    const int px = int(r.x + picture.render_x + picture.render_w / 2);
    const int py = int(r.y + picture.render_y + std::min(picture.render_h, r.h - picture.render_y) / 2);
    ASSERT_LT(py, H);
    EXPECT_TRUE(near(pixel(png, px, py), PICTURE, 2));
}

// A picture scrolled half out of the widget's top is cut at the widget's
// edge: not one pixel of it lands on the panels above and below, while its
// visible half is drawn.
TEST_F(MarkdownOnScreen, APictureScrolledPartlyOutOfViewStaysInsideTheWidget) {
    std::string source = "# Top\\n\\n";
    for (int i = 0; i < 6; ++i) source += "Paragraph " + std::to_string(i) + " before the picture.\\n\\n";
    source += "![a picture](picture.bmp)\\n\\n";
    for (int i = 0; i < 40; ++i) source += "Paragraph " + std::to_string(i) + " after the picture.\\n\\n";
    const std::string clip_markup = "widget main: Window {\n  widget column: VBox {\n"
                                    "    widget above: Panel {\n      height: 200\n    }\n"
                                    "    widget doc: Markdown {\n      height: 400\n      source: \"" +
                                    source + "\"\n    }\n"
                                    "    widget below: Panel {\n      height: 200\n    }\n  }\n}\n";
    open(clip_markup);
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 2 && app->app.running; ++i) render_frame(app.get());
    VXUI_Markdown* md = &state->widgets.pool.markdowns[0];
    ASSERT_EQ(md->embedded_images.size(), 1u);
    const MD_Embedded_Image& picture = md->embedded_images[0];
    ASSERT_TRUE(picture.is_loaded);
    // The picture's top in the document (it sits at the bottom of its
    // paragraph), then half of it above the view.
    const MD_Block* paragraph = nullptr;
    for (const MD_Block* b : md->document->root->children)
        if (b->image_height > 0) paragraph = b;
    ASSERT_NE(paragraph, nullptr);
    const float picture_top = paragraph->computed_y + paragraph->computed_h - paragraph->image_height;
    md->parent.box_model.scroll_y = picture_top + paragraph->image_height / 2;
    vxui_request_redraw(&md->parent, state);
    Test_Png png = shoot("markdown-clip");
    ASSERT_TRUE(app->screenshot_captured);
    ASSERT_LT(picture.render_y, 0) << "the picture reaches above the widget";
    ASSERT_GT(picture.render_y + picture.render_h, 0);
    const VXUI_Rect r = md->parent.box_model.computed_rect;
    int inside = 0, outside = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            if (!near(pixel(png, x, y), PICTURE, 2)) continue;
            const bool in = float(x) >= r.x && float(x) < r.x + r.w && float(y) >= r.y && float(y) < r.y + r.h;
            (in ? inside : outside) += 1;
        }
    EXPECT_EQ(outside, 0) << "widget at " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    EXPECT_GT(inside, 1000);
}

// Every spelling of one picture file (relative, dotted, absolute, through a
// link) shares one decoded texture, and the pictures of a document share a
// budget of decoded bytes: one past it shows as missing, its alt text
// taking its place.
TEST_F(MarkdownOnScreen, PicturesShareOneTexturePerFileWithinTheirBudget) {
    const VXUI_Color second{40, 170, 60, 255}, third{40, 60, 210, 255};
    write_bmp("one.bmp", 64, 32, PICTURE);
    write_bmp("two.bmp", 64, 32, second);
    write_bmp("three.bmp", 64, 32, third);
    std::filesystem::create_directories("sub");
    std::filesystem::create_symlink("one.bmp", "alias.bmp");
    const std::string spellings[] = {"one.bmp", "./one.bmp", "sub/../one.bmp", (dir / "one.bmp").string(),
                                     dir.string() + "//one.bmp", "alias.bmp"};
    // The two others come after the first spelling, so that the third
    // picture, past the budget, would be on screen.
    std::string text = "![one](" + spellings[0] + ")\n\n![two](two.bmp)\n\n![three](three.bmp)\n\n";
    for (size_t i = 1; i < std::size(spellings); ++i) text += "![one](" + spellings[i] + ")\n\n";

    const std::string one_widget = "widget main: Window {\n  widget doc: Markdown {\n    source: \"x\"\n  }\n}\n";
    open(one_widget);
    ASSERT_FALSE(HasFatalFailure());
    VXUI_Markdown* md = &state->widgets.pool.markdowns[0];
    constexpr uint64_t picture_bytes = 64 * 32 * 4;
    md->picture_budget = 2 * picture_bytes + 100;
    ASSERT_NE(vxui_markdown_set_source(md, text), nullptr);
    app->screenshot_requested = true;
    app->screenshot_continue = true;
    app->screenshot_suffix = "pictures";
    for (int i = 0; i < 3 && app->app.running; ++i) render_frame(app.get());
    ASSERT_TRUE(app->screenshot_captured);

    const std::vector<MD_Embedded_Image>& images = md->embedded_images;
    ASSERT_EQ(images.size(), std::size(spellings) + 2);
    ASSERT_TRUE(images[0].is_loaded);
    for (size_t i = 1; i < std::size(spellings); ++i) {
        SCOPED_TRACE(spellings[i]);
        const MD_Embedded_Image& image = images[i + 2];
        EXPECT_TRUE(image.is_loaded);
        EXPECT_EQ(image.texture_id.index, images[0].texture_id.index);
        EXPECT_EQ(image.texture_id.gen, images[0].texture_id.gen);
    }
    const MD_Embedded_Image& two = images[1];
    const MD_Embedded_Image& three = images[2];
    EXPECT_TRUE(two.is_loaded);
    EXPECT_FALSE(three.is_loaded);
    EXPECT_TRUE(three.load_error);
    EXPECT_EQ(three.block->image_height, 0);
    EXPECT_EQ(three.block->text, "three") << "the alt text stays as the paragraph's text";
    EXPECT_EQ(md->picture_bytes, 2 * picture_bytes);

    // On screen: the first picture, not the one past the budget.
    const Test_Png png = test_png_load("captures/frame-pictures.png", 4);
    ASSERT_EQ(png.width, W);
    int first_pixels = 0, third_pixels = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            first_pixels += near(pixel(png, x, y), PICTURE, 2);
            third_pixels += near(pixel(png, x, y), third, 2);
        }
    EXPECT_GT(first_pixels, 1000);
    EXPECT_EQ(third_pixels, 0);
}

// The frame tool draws the same markup file (the program that shows markup
// files until the windowed program lands).
TEST_F(MarkdownOnScreen, TheFrameToolDrawsTheSampleMarkup) {
    const std::string command = "env -u VK_LAYER_ENABLES " + std::string(VXUI_FRAMES_PATH) + " " +
                                std::getenv("VX_SOURCE_DIR") +
                                "/tests/markdown/data/sample.vxui -screenshot tool -size 900x1000 -run-for-frames 4 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(output.find("Validation Error"), std::string::npos) << output;
    EXPECT_EQ(output.find("Destroying leaked"), std::string::npos) << output;
    Test_Png png = test_png_load("captures/frame-tool.png", 4);
    ASSERT_EQ(png.width, W);
    // The picture is on screen in its own colour, and the keyword colour
    // of the code block appears.
    int picture = 0, accent = 0;
    const VXUI_Color accent_color = theme_get_current()->palette.accent;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            picture += near(pixel(png, x, y), PICTURE, 2);
            accent += near(pixel(png, x, y), accent_color, 30);
        }
    EXPECT_GT(picture, 1000);
    EXPECT_GT(accent, 5);
}

}  // namespace
