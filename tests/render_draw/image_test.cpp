// Image placement, tint, and the refusals of image loading that happen
// before any texture is made (bad files never crash and never hang).
#include "image_batch.h"

#include "cpu_app.h"
#include "ready_widget.h"
#include "test_bmp.h"
#include "vxui_markdown.h"

#include "shape_writers.h"
#include "vx_app.h"
#include "vxui_records.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

TEST(ImagePlacement, ModesPlaceTheImageInItsRectangle) {
    struct Case {
        ImageScaleMode mode;
        int64_t iw, ih;
        VXUI_Rect want;
    };
    const VXUI_Rect r{10, 20, 100, 100};
    const Case cases[] = {
        {ImageScaleMode::Fit, 200, 100, {10, 45, 100, 50}},      // 25 below the top
        {ImageScaleMode::Fill, 200, 100, {-40, 20, 200, 100}},   // 50 left of it
        {ImageScaleMode::Center, 200, 100, {-40, 20, 200, 100}}, // natural size, centred
        {ImageScaleMode::Center, 20, 10, {50, 65, 20, 10}},
        {ImageScaleMode::Stretch, 200, 100, r},
        {ImageScaleMode::Tile, 200, 100, r},
        {ImageScaleMode::Fit, 0, 100, r},  // no size yet: fills the rectangle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const VXUI_Rect got = image_placement(c.mode, r, c.iw, c.ih);
        EXPECT_FLOAT_EQ(got.x, c.want.x);
        EXPECT_FLOAT_EQ(got.y, c.want.y);
        EXPECT_FLOAT_EQ(got.w, c.want.w);
        EXPECT_FLOAT_EQ(got.h, c.want.h);
    }
}

TEST(ImageTint, DisabledImagesGreyAndHalveTheirOpacity) {
    set_linear_color_output(false);
    float tint[4], opacity = 0;
    image_tint({255, 0, 0, 255}, 0.8f, true, tint, &opacity);
    EXPECT_NEAR(tint[0], 1.0f / 3, 1e-6);
    EXPECT_NEAR(tint[1], 1.0f / 3, 1e-6);
    EXPECT_NEAR(tint[2], 1.0f / 3, 1e-6);
    EXPECT_FLOAT_EQ(tint[3], 1.0f);
    EXPECT_FLOAT_EQ(opacity, 0.4f);
    image_tint({255, 0, 0, 255}, 0.8f, false, tint, &opacity);
    EXPECT_FLOAT_EQ(tint[0], 1.0f);
    EXPECT_FLOAT_EQ(opacity, 0.8f);
}

struct ImageLoading : ::testing::Test {
    std::unique_ptr<VX_App> app = std::make_unique<VX_App>();
    VXUI_Image image{};
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("render_draw_images_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        image_release(app.get(), &image);
        std::filesystem::remove_all(dir);
    }
    std::string write(const char* name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// A PNG signature and header claiming the given size; no pixel data.
std::string png_header(uint32_t w, uint32_t h) {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    be32(13);
    s += "IHDR";
    be32(w);
    be32(h);
    s += std::string("\x08\x06\x00\x00\x00", 5);
    be32(0);  // CRC, not checked
    return s;
}

TEST_F(ImageLoading, BadFilesAreRefusedWithAMessageAndNoTexture) {
    struct Case {
        const char* what;
        std::string path;
        const char* message_start;
    };
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Case cases[] = {
        {"missing", (dir / "none.png").string(), "File does not exist: "},
        {"a device", "/dev/zero", "Failed to read file: "},
        {"a FIFO", fifo, "Failed to read file: "},  // would block a reader
        {"a folder", dir.string(), "Failed to read file: "},
        {"empty", write("empty.png", ""), "Failed to read file: "},
        {"not an image", write("text.png", "hello, not a picture"), "Failed to decode image: "},
        {"too large to decode", write("huge.png", png_header(100000, 100000)), "Failed to decode image: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(image_load_from_path_impl(&image, c.path, app.get()));
        EXPECT_FALSE(image.is_loaded);
        EXPECT_EQ(image.texture_id.gen, 0u);
        EXPECT_EQ(std::string(image.load_error).rfind(c.message_start, 0), 0u) << image.load_error;
    }
    // A caller's pixel cap refuses a picture before any decoding, and a
    // path that names a FIFO through a symbolic link is still a FIFO.
    const std::string link = (dir / "link.png").string();
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    Image_File_Pixels pixels;
    std::string error;
    EXPECT_FALSE(image_file_decode_checked(write("wide.png", png_header(4000, 3000)), 4000ull * 2999, 16384, &pixels,
                                           &error));
    EXPECT_EQ(error, "Failed to decode image: dimensions 4000x3000 out of range");
    EXPECT_EQ(pixels.pixels, nullptr);
    EXPECT_FALSE(image_file_decode_checked(link, UINT64_MAX, 16384, &pixels, &error));
    EXPECT_EQ(error.rfind("Failed to read file: ", 0), 0u) << error;
    // Nothing is done without a record, an application or a path.
    EXPECT_FALSE(image_load_from_path_impl(nullptr, "x", app.get()));
    EXPECT_FALSE(image_load_from_path_impl(&image, "", app.get()));
}

struct Image_Batch : ImageLoading {
    Cpu_App cpu;
    VXUI_State* state = vxui_init();
    ~Image_Batch() override { vxui_destroy(state); }
    VXUI_HandleId add(VXUI_WidgetKind kind, float w, float h) {
        return add_ready_widget(state, kind, "w", state->widgets.handles.size() == 0 ? -1 : 0, w, h);
    }
    template <typename T>
    T* record(VXUI_HandleId id) {
        return reinterpret_cast<T*>(vxui_tree_get_widget_base(state, id));
    }
};

// A picture that is not there yet is looked for again in each frame, so it
// shows once it is written; one the device refused is not tried again.
TEST_F(Image_Batch, AMissingFileIsTriedAgainUntilItIsThere) {
    add(VXUI_WidgetKind::Window, 0, 0);
    VXUI_Image* image = record<VXUI_Image>(add(VXUI_WidgetKind::Image, 50, 50));
    const std::string path = (dir / "later.bmp").string();
    image->image_path = vxui_state_store_string(state, path);
    pool_build_image_batch(cpu.get(), state);
    EXPECT_EQ(std::string(image->load_error).rfind("File does not exist: ", 0), 0u) << image->load_error;
    pool_build_image_batch(cpu.get(), state);
    EXPECT_EQ(std::string(image->load_error).rfind("File does not exist: ", 0), 0u) << image->load_error;

    write("later.bmp", test_bmp_solid(4, 2, {200, 100, 50, 255}));
    pool_build_image_batch(cpu.get(), state);
    // Read and decoded; this application has no device to take the texture.
    EXPECT_EQ(std::string(image->load_error).rfind("Failed to create texture: ", 0), 0u) << image->load_error;
    std::filesystem::remove(path);
    pool_build_image_batch(cpu.get(), state);
    EXPECT_EQ(std::string(image->load_error).rfind("Failed to create texture: ", 0), 0u) << image->load_error;
}

// Pictures of a Markdown document are drawn when any part of them lies
// within the widget, their edges touching its top or bottom included.
TEST_F(Image_Batch, MarkdownPicturesTouchingTheWidgetsEdgesAreDrawn) {
    add(VXUI_WidgetKind::Window, 0, 0);
    VXUI_Markdown* md = record<VXUI_Markdown>(add(VXUI_WidgetKind::Markdown, 200, 100));
    md->parent.box_model.computed_rect = {0, 0, 200, 100};
    struct Case {
        float y, h;
        bool drawn;
    };
    const Case cases[] = {
        {100, 20, true},    // top on the bottom edge
        {100.5f, 20, false},
        {-20, 20, true},    // bottom on the top edge
        {-20.5f, 20, false},
        {40, 20, true},
    };
    for (const Case& c : cases) {
        MD_Embedded_Image e;
        e.is_loaded = true;
        e.texture_id.gen = 1;
        e.render_w = 30;
        e.render_y = c.y;
        e.render_h = c.h;
        md->embedded_images = {e};
        pool_build_image_batch(cpu.get(), state);
        EXPECT_EQ(cpu->image_instances_scratch.size(), c.drawn ? 1u : 0u) << c.y;
    }
    md->embedded_images.clear();
}

}  // namespace
