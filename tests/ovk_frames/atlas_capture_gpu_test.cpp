// Texture dumps to PNG on the software device under the Xvfb harness with
// the validation layer on: one file per layer, the texel conversion applied
// to what the device holds, nothing written for what cannot be dumped, and
// nothing left behind in the context.
#include "../ovk/log_capture.h"
#include "app.h"
#include "framebuffer.h"
#include "texture.h"

#include <gtest/gtest.h>

#include "test_png.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

using namespace ovk;
namespace fs = std::filesystem;

namespace {

// Exercises dumping GPU textures to PNG files and checks the pixels, file names, log lines and
// image layouts that result. The fixture gives each test its own temporary working folder and a
// running app, so relative paths such as "captures/..." start out empty. A test makes textures
// through the fixture, calls the dump with a path prefix, then reads the files back and compares
// them with expected RGB bytes. Textures are recorded in a shared list which teardown destroys
// before it shuts the app down and inspects the leak report, so a test that destroys one itself
// must take it off that list.
template <typename T>
std::vector<uint8_t> bytes_of(std::initializer_list<T> values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

// Returns paths relative to the folder, sorted because directory iteration has no guaranteed order
// and the tests compare whole lists.
std::vector<std::string> files_below(const fs::path& folder) {
    std::vector<std::string> out;
    // The recursive iterator would throw on a missing folder; an empty list lets callers treat
    // "nothing written" as an ordinary result.
    if (!fs::exists(folder)) return out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

class AtlasCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_dir = fs::current_path();
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/atlas_capture_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work_dir = pattern;
        fs::current_path(work_dir);
        app = std::make_unique<App>();
        // A failed assertion leaves SetUp early, yet TearDown still runs; started stays false
        // then, so no shutdown is attempted on an app that never came up.
        ASSERT_EQ(init_app(app.get(), "atlas capture test", 160, 120, false), Error::Ok);
        started = true;
        log_set_min_level(Log_Level::Info);
    }

    // Every texture a test made is released first; the context's own leak
    // report must then be empty.
    void TearDown() override {
        for (Texture_Handle t : textures) destroy_texture_handle(app->ctx, t);
        if (started) {
            // Captures from Debug level and before the shutdown call, so that the leak report is
            // among the recorded lines.
            Log_Capture log(Log_Level::Debug);
            shutdown_app(app.get());
            EXPECT_TRUE(log.contains("Checking for leaked resources..."));
            EXPECT_FALSE(log.contains("Destroying leaked"));
            EXPECT_FALSE(log.contains("active handles"));
        }
        log_set_min_level(Log_Level::Info);
        // Leave the temporary folder before deleting it, or the process would be left in a
        // directory that no longer exists.
        fs::current_path(previous_dir);
        // With an error code, remove_all reports a failed cleanup here instead of throwing out of
        // teardown.
        std::error_code ec;
        fs::remove_all(work_dir, ec);
    }

    // One layer gives a plain 2D texture, more give an array. Null data leaves the texels
    // undefined. The handle is queued for teardown even when creation fails, because the
    // expectation doesn't stop the function.
    Texture_Handle make_texture(Format format, uint32_t width, uint32_t height, uint32_t layers, const void* data) {
        Texture_Desc d;
        d.type = layers > 1 ? Texture_Type::Tex_2D_Array : Texture_Type::Tex_2D;
        d.format = format;
        d.width = width;
        d.height = height;
        d.num_layers = layers;
        d.usage = Texture_Usage_Sampled;
        d.data = data;
        d.debug_name = "atlas capture test";
        Texture_Handle handle;
        EXPECT_EQ(create_texture(app->ctx, d, &handle), Error::Ok);
        textures.push_back(handle);
        return handle;
    }

    std::unique_ptr<App> app;
    std::vector<Texture_Handle> textures;
    fs::path previous_dir, work_dir;
    bool started = false;
};

TEST_F(AtlasCaptureTest, EachLayerOfAnArrayIsItsOwnRgbFileAndTheLayoutIsKept) {
    // 3 x 2 texels per layer, every byte distinct across layers; alpha
    // varies so that dropping it is visible.
    const uint32_t w = 3, h = 2, layers = 3;
    std::vector<uint8_t> texels(size_t(w) * h * 4 * layers);
    // 72 bytes in all; 7 is odd, so i * 7 + 1 doesn't repeat within 256 steps even after wrapping
    // to a byte. A swapped layer, row or channel therefore shows up.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 7 + 1);
    const Texture_Handle array = make_texture(Format::RGBA_UN8, w, h, layers, texels.data());

    Log_Capture log;
    capture_texture_layer_to_png(app->ctx, array, "captures/fill-curve-0-42");
    EXPECT_EQ(files_below("captures"), (std::vector<std::string>{"fill-curve-0-42-layer0.png",
                                                                 "fill-curve-0-42-layer1.png",
                                                                 "fill-curve-0-42-layer2.png"}));
    EXPECT_EQ(log.messages(Log_Level::Info),
              (std::vector<std::string>{"Atlas saved to captures/fill-curve-0-42-layer0.png",
                                        "Atlas saved to captures/fill-curve-0-42-layer1.png",
                                        "Atlas saved to captures/fill-curve-0-42-layer2.png"}));
    for (uint32_t layer = 0; layer < layers; ++layer) {
        const Test_Png png = test_png_load("captures/fill-curve-0-42-layer" + std::to_string(layer) + ".png");
        ASSERT_EQ(png.width, int(w)) << layer;
        ASSERT_EQ(png.height, int(h)) << layer;
        ASSERT_EQ(png.channels, 3) << layer;
        std::vector<uint8_t> want;
        // Source texels have four bytes and files three. For layer 1, texel 0, the index is (1 * 3
        // * 2 + 0) * 4 = 24, so the first red byte wanted is 24 * 7 + 1 = 169.
        for (size_t t = 0; t < size_t(w) * h; ++t)
            for (int c = 0; c < 3; ++c) want.push_back(texels[(layer * w * h + t) * 4 + c]);
        EXPECT_EQ(png.pixels, want) << "layer " << layer;
    }

    // The image went back to the layout its record names (the validation
    // layer checks the second dump's barriers against it).
    EXPECT_EQ(get_texture(app->ctx.handle_pools, array)->vk_image_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    fs::remove_all("captures");
    capture_texture_layer_to_png(app->ctx, array, "again/atlas");
    EXPECT_EQ(files_below("again").size(), 3u);
}

TEST_F(AtlasCaptureTest, SingleLayerTexturesOfEveryConvertedKindGiveOneFile) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Format format;
        std::vector<uint8_t> texels;  // 2 x 1
        std::vector<uint8_t> rgb;
    };
    // Expected values are scaled to 255 and truncated, not rounded: 32768 / 65535 * 255 is 127.5
    // and gives 127, 0.3 * 255 is 76.5 and gives 76. Out-of-range floats clamp, and RG fills blue
    // with 0. Infinity differs by format: 0 from a half, 255 from a 32-bit float.
    const Case cases[] = {
        {"bgra", Format::BGRA_UN8, {10, 20, 30, 40, 50, 60, 70, 80}, {30, 20, 10, 70, 60, 50}},
        {"rg16", Format::RG_UI16, bytes_of<uint16_t>({65535, 32768, 0, 1000}), {255, 127, 0, 0, 3, 0}},
        // 1.0, 0.5, 0.33325; then +inf, NaN, 2.0.
        {"half", Format::RGBA_F16, bytes_of<uint16_t>({0x3C00, 0x3800, 0x3555, 0, 0x7C00, 0x7E00, 0x4000, 0x3C00}),
         {255, 127, 84, 0, 0, 255}},
        {"float", Format::RGBA_F32, bytes_of<float>({0.3f, 1.5f, -1.0f, 0.0f, 0.5f, inf, 0.25f, 1.0f}),
         {76, 255, 0, 127, 255, 63}},
    };
    for (const Case& c : cases) {
        const Texture_Handle t = make_texture(c.format, 2, 1, 1, c.texels.data());
        capture_texture_layer_to_png(app->ctx, t, std::string("captures/stroke-") + c.name);
        const std::string path = std::string("captures/stroke-") + c.name + ".png";
        const Test_Png png = test_png_load(path);
        ASSERT_EQ(png.width, 2) << path;
        ASSERT_EQ(png.height, 1) << path;
        ASSERT_EQ(png.channels, 3) << path;
        EXPECT_EQ(png.pixels, c.rgb) << path;
    }
    // One file per case and no more: a single-layer texture gets no "-layer0" suffix.
    EXPECT_EQ(files_below("captures").size(), std::size(cases));
}

TEST_F(AtlasCaptureTest, EmptyStaleAndUnconvertibleTexturesWriteNothing) {
    const std::vector<uint8_t> r8(16, 200);
    const Texture_Handle single_channel = make_texture(Format::R_UN8, 4, 4, 1, r8.data());
    Texture_Handle stale = make_texture(Format::RGBA_UN8, 4, 4, 1, nullptr);
    destroy_texture_handle(app->ctx, stale);
    // The stale handle was queued last, so this removes exactly that one; otherwise teardown would
    // destroy it a second time.
    textures.pop_back();

    Log_Capture log;
    capture_texture_layer_to_png(app->ctx, Texture_Handle{}, "captures/empty");
    capture_texture_layer_to_png(app->ctx, stale, "captures/stale");
    // Empty and stale handles are skipped silently, unlike the unsupported format below, which
    // logs a single warning.
    EXPECT_TRUE(log.lines.empty());
    capture_texture_layer_to_png(app->ctx, single_channel, "captures/r8");
    EXPECT_EQ(log.lines, std::vector<std::string>{"WARN Unsupported texture format: " +
                                                  std::to_string(int(VK_FORMAT_R8_UNORM))});
    // Even the folder must be absent, so a refused texture has to be turned away before any
    // directory is created.
    EXPECT_FALSE(fs::exists("captures"));
}

TEST_F(AtlasCaptureTest, ATextureNeverFilledIsDumpedAndStillNamesNoContents) {
    const Texture_Handle blank = make_texture(Format::RGBA_UN8, 4, 4, 2, nullptr);
    ASSERT_EQ(get_texture(app->ctx.handle_pools, blank)->vk_image_layout, VK_IMAGE_LAYOUT_UNDEFINED);
    capture_texture_layer_to_png(app->ctx, blank, "captures/blank");
    EXPECT_EQ(files_below("captures"), (std::vector<std::string>{"blank-layer0.png", "blank-layer1.png"}));
    // Its contents are undefined, so any later use starts from UNDEFINED,
    // which is valid whatever layout the copy left the image in.
    EXPECT_EQ(get_texture(app->ctx.handle_pools, blank)->vk_image_layout, VK_IMAGE_LAYOUT_UNDEFINED);
    const std::vector<uint8_t> texels(4 * 4 * 4 * 2, 9);
    Texture& t = *get_texture(app->ctx.handle_pools, blank);
    EXPECT_EQ(upload_texture_data(app->ctx, t, texels.data(), 1), Error::Ok);
    capture_texture_layer_to_png(app->ctx, blank, "captures/filled");
    // Layer 1 is the one read because its texels start 64 bytes into the upload, which shows that
    // the data reached past the first layer.
    const Test_Png png = test_png_load("captures/filled-layer1.png");
    EXPECT_EQ(png.pixels, std::vector<uint8_t>(4 * 4 * 3, 9));
}

}  // namespace
