// The device layer's frame-side rules that need no device: swapchain
// choices, frames in flight, refresh rates, capture names, the batch
// projection, the cache file write and a teardown of a context that never
// got a device.
#include "../ovk/log_capture.h"
#include "shape_writers.h"
#include "render_frame.h"
#include "framebuffer.h"
#include "ovk.h"
#include "simple_batch.h"
#include "teardown.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>

using namespace ovk;

namespace {

VkSurfaceFormatKHR fmt(VkFormat f, VkColorSpaceKHR cs = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) { return {f, cs}; }

}  // namespace

TEST(SwapchainChoices, SurfaceFormatPrefersSrgbInTheSrgbColourSpace) {
    struct Case {
        std::vector<VkSurfaceFormatKHR> offered;
        VkFormat expected;
    };
    const Case cases[] = {
        {{fmt(VK_FORMAT_B8G8R8A8_UNORM), fmt(VK_FORMAT_B8G8R8A8_SRGB)}, VK_FORMAT_B8G8R8A8_SRGB},
        {{fmt(VK_FORMAT_R8G8B8A8_UNORM), fmt(VK_FORMAT_B8G8R8A8_UNORM)}, VK_FORMAT_R8G8B8A8_UNORM},
        // The right format in another colour space does not count.
        {{fmt(VK_FORMAT_R16G16B16A16_SFLOAT), fmt(VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT)},
         VK_FORMAT_R16G16B16A16_SFLOAT},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_swap_surface_format(c.offered).format, c.expected);

    Log_Capture log;
    VkSurfaceFormatKHR none = choose_swap_surface_format({});
    EXPECT_EQ(none.format, VK_FORMAT_B8G8R8A8_SRGB);
    EXPECT_EQ(none.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    EXPECT_EQ(log.messages(Log_Level::Error),
              std::vector<std::string>{"choose_swap_surface_format called with empty formats array!"});
}

TEST(SwapchainChoices, PresentModeFallsBackBetweenMailboxAndImmediateThenFifo) {
    const VkPresentModeKHR IMM = VK_PRESENT_MODE_IMMEDIATE_KHR, MBX = VK_PRESENT_MODE_MAILBOX_KHR,
                           FIFO = VK_PRESENT_MODE_FIFO_KHR, RELAXED = VK_PRESENT_MODE_FIFO_RELAXED_KHR;
    struct Case {
        std::vector<VkPresentModeKHR> offered;
        bool set;
        VkPresentModeKHR requested, expected;
        bool warns;
    };
    const Case cases[] = {
        {{IMM, MBX, FIFO}, false, IMM, FIFO, false},  // no request: FIFO
        {{IMM, FIFO}, true, MBX, IMM, false},
        {{MBX, FIFO}, true, IMM, MBX, false},
        {{MBX, FIFO}, true, MBX, MBX, false},
        {{FIFO}, true, MBX, FIFO, true},
        {{FIFO}, true, RELAXED, FIFO, true},
    };
    for (const Case& c : cases) {
        Log_Capture log;
        EXPECT_EQ(choose_present_mode(c.offered, c.set, c.requested), c.expected);
        EXPECT_EQ(log.contains("Requested present mode not supported; falling back"), c.warns);
    }
}

TEST(SwapchainChoices, ImageCountExtentAndFramesInFlight) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageCount = 2;
    caps.maxImageCount = 0;
    EXPECT_EQ(choose_image_count(caps, false), 3u);
    EXPECT_EQ(choose_image_count(caps, true), 2u);
    caps.maxImageCount = 2;
    EXPECT_EQ(choose_image_count(caps, false), 2u);
    EXPECT_TRUE(is_small_profile("SMALL"));

    caps.minImageExtent = {1, 1};
    caps.maxImageExtent = {1000, 800};
    VkExtent2D e = choose_swap_extent(caps, 4000, 300);
    EXPECT_EQ(e.width, 1000u);
    EXPECT_EQ(e.height, 300u);

    // Per-frame arrays of the renderer rotate over three slots: a fourth
    // swapchain image must not mean a fourth frame in flight.
    const std::pair<size_t, uint32_t> frames[] = {{0, 0}, {2, 2}, {3, 3}, {4, 3}, {8, 3}};
    for (auto [images, expected] : frames) EXPECT_EQ(frames_in_flight_for(images), expected) << images;
}

TEST(SwapchainChoices, RefreshRate) {
    EXPECT_DOUBLE_EQ(refresh_rate_from(144.0, 0, 0, 60.0), 144.0);
    EXPECT_NEAR(refresh_rate_from(0.0, 60000, 1001, 0.0), 59.94, 0.001);
    EXPECT_DOUBLE_EQ(refresh_rate_from(0.0, 30, 1, 0.0), 30.0);
    EXPECT_DOUBLE_EQ(refresh_rate_from(0.0, 0, 0, 0.0), 60.0);
    EXPECT_DOUBLE_EQ(refresh_rate_from(0.0, 60, 0, 75.0), 75.0);  // a zero denominator is no rate
}

TEST(Capture, NamesWithNulOrParentComponentsAreRefused) {
    const std::pair<std::string, bool> cases[] = {
        {"x", true},
        {"", true},
        {"two words é", true},
        {"sub/name", true},  // one folder level below captures/ is allowed
        {"a..b", true},
        {"..x", true},
        {"..", false},
        {"../x", false},
        {"a/../b", false},
        {"a/..", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(capture_name_is_safe(name), safe) << name;
    EXPECT_EQ(screenshot_path(""), "captures/frame.png");
    EXPECT_EQ(screenshot_path("x"), "captures/frame-x.png");
}

// Texel bytes as the device lays them out, from channel values.
template <typename T>
std::vector<uint8_t> texel_bytes(std::initializer_list<T> values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

TEST(Capture, TexelsBecomeRgbByFormatWithFloatsClampedAndTruncated) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        VkFormat format;
        uint32_t texel_size;
        std::vector<uint8_t> texels;  // two texels each, so a wrong stride shows
        std::vector<uint8_t> rgb;
    };
    const Case cases[] = {
        {"rgba unorm", VK_FORMAT_R8G8B8A8_UNORM, 4, {10, 20, 30, 40, 50, 60, 70, 80}, {10, 20, 30, 50, 60, 70}},
        {"rgba srgb", VK_FORMAT_R8G8B8A8_SRGB, 4, {10, 20, 30, 40, 50, 60, 70, 80}, {10, 20, 30, 50, 60, 70}},
        {"bgra unorm", VK_FORMAT_B8G8R8A8_UNORM, 4, {10, 20, 30, 40, 50, 60, 70, 80}, {30, 20, 10, 70, 60, 50}},
        {"bgra srgb", VK_FORMAT_B8G8R8A8_SRGB, 4, {10, 20, 30, 40, 50, 60, 70, 80}, {30, 20, 10, 70, 60, 50}},
        // 32768 / 65535 * 255 = 127.50..., 1000 / 65535 * 255 = 3.89...: truncated, blue always 0.
        {"rg u16", VK_FORMAT_R16G16_UINT, 4, texel_bytes<uint16_t>({65535, 32768, 0, 1000}), {255, 127, 0, 0, 3, 0}},
        // 1.0, 0.5, 0x3555 = 0.33325 (84.98: truncated); then +inf, NaN and
        // -0.5. Alpha is never read.
        {"rgba f16", VK_FORMAT_R16G16B16A16_SFLOAT, 8,
         texel_bytes<uint16_t>({0x3C00, 0x3800, 0x3555, 0x3C00, 0x7C00, 0x7E00, 0xB800, 0x4000}),
         {255, 127, 84, 0, 0, 0}},
        {"rgba f16 clamp", VK_FORMAT_R16G16B16A16_SFLOAT, 8,
         // 2.0 clamps, -inf and the smallest subnormal give 0.
         texel_bytes<uint16_t>({0x4000, 0xFC00, 0x0001, 0, 0x3C00, 0x3C00, 0x3C00, 0}), {255, 0, 0, 255, 255, 255}},
        // 0.3 * 255 = 76.5 truncates to 76; +inf clamps to 255, -inf and NaN give 0.
        {"rgba f32", VK_FORMAT_R32G32B32A32_SFLOAT, 16,
         texel_bytes<float>({0.3f, 1.5f, -1.0f, 0.5f, nan, inf, -inf, 1.0f}),
         {76, 255, 0, 0, 255, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(capture_texel_size(c.format), c.texel_size) << c.what;
        ASSERT_EQ(c.texels.size(), 2 * c.texel_size) << c.what;
        std::vector<uint8_t> rgb(6, 0xAA);
        EXPECT_TRUE(capture_convert_texels_to_rgb(c.format, c.texels.data(), 2, rgb.data())) << c.what;
        EXPECT_EQ(rgb, c.rgb) << c.what;
    }

    // Formats outside the table are refused and nothing is written.
    for (VkFormat f : {VK_FORMAT_UNDEFINED, VK_FORMAT_R8_UNORM, VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_D32_SFLOAT}) {
        EXPECT_EQ(capture_texel_size(f), 0u) << f;
        std::vector<uint8_t> rgb(3, 0xAA);
        const uint8_t texel[16] = {1, 2, 3, 4};
        EXPECT_FALSE(capture_convert_texels_to_rgb(f, texel, 1, rgb.data())) << f;
        EXPECT_EQ(rgb, std::vector<uint8_t>(3, 0xAA)) << f;
    }
}

TEST(Capture, HalfFloatsDecodeAsBinary16WithInfinityAndNanAsZero) {
    const std::pair<uint16_t, float> cases[] = {
        {0x0000, 0.0f},
        {0x3C00, 1.0f},
        {0xC000, -2.0f},
        {0x3555, 0.333251953125f},
        {0x7BFF, 65504.0f},                  // largest finite
        {0x0400, 6.103515625e-05f},          // smallest normal, 2^-14
        {0x0001, 5.9604644775390625e-08f},   // smallest subnormal, 2^-24
        {0x03FF, 6.097555160522461e-05f},    // largest subnormal, 1023 * 2^-24
        {0x8200, -3.0517578125e-05f},        // negative subnormal, -512 * 2^-24
        {0x7C00, 0.0f},                      // +inf
        {0xFC00, 0.0f},                      // -inf
        {0x7E00, 0.0f},                      // NaN
        {0x7C01, 0.0f},                      // signalling NaN
    };
    for (const auto& [half, value] : cases) EXPECT_EQ(capture_half_to_float(half), value) << std::hex << half;
}

TEST(SimpleBatches, ProjectionMapsTheLogicalViewToClipSpace) {
    float m[16];
    simple_batch_projection(800, 600, Simple_View{2.0f, 10.0f, -20.0f}, m);
    // vw = 400, vh = 300.
    auto apply = [&](float x, float y, float* cx, float* cy) {
        *cx = m[0] * x + m[4] * y + m[12];
        *cy = m[1] * x + m[5] * y + m[13];
    };
    float cx, cy;
    apply(-10.0f, 20.0f, &cx, &cy);  // the panned origin is the top-left corner
    EXPECT_FLOAT_EQ(cx, -1.0f);
    EXPECT_FLOAT_EQ(cy, -1.0f);
    apply(390.0f, 320.0f, &cx, &cy);
    EXPECT_FLOAT_EQ(cx, 1.0f);
    EXPECT_FLOAT_EQ(cy, 1.0f);
    EXPECT_FLOAT_EQ(m[10], 1.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    EXPECT_FLOAT_EQ(m[2], 0.0f);
}

TEST(SimpleBatches, LinesWithoutWidthAreNotAdded) {
    ovk::Simple_Line_Batch batch;
    ovk::Simple_Line_Instance line{};
    for (float width : {0.0f, -1.0f, 1.0f, 0.5f}) {
        line.width = width;
        simple_line_batch_add(batch, line);
    }
    ASSERT_EQ(batch.instances.size(), 2u);
    EXPECT_EQ(batch.instances[0].width, 1.0f);
    simple_line_batch_clear(batch);
    EXPECT_TRUE(batch.instances.empty());
}

TEST(Colors, ConversionDecodesSrgbOnlyWhenAsked) {
    float c[4];
    set_linear_color_output(false);
    color_u32_to_linear_rgba(0x80FF4000u, c);  // r 0x00, g 0x40, b 0xFF, a 0x80
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    EXPECT_FLOAT_EQ(c[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
    EXPECT_FLOAT_EQ(c[3], 128.0f / 255.0f);
    set_linear_color_output(true);
    color_u32_to_linear_rgba(0x80FF4000u, c);
    EXPECT_NEAR(c[1], std::pow((64.0f / 255.0f + 0.055f) / 1.055f, 2.4f), 1e-6);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
    EXPECT_FLOAT_EQ(c[3], 128.0f / 255.0f);  // alpha is never decoded
    set_linear_color_output(false);
}

TEST(Teardown, CacheFileIsReplacedWholeThroughATemporaryFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ovk_frames_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "pipeline_cache_01AB_002C.bin").string();
    {
        std::ofstream old(path);
        old << "an older and much longer cache file";
    }
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    ASSERT_TRUE(write_file_atomically(path, data));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, data);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The temporary file, made 0644 less the umask, replaces the old one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
    EXPECT_FALSE(write_file_atomically((dir / "missing" / "x.bin").string(), data));
    fs::remove_all(dir);
}

TEST(Teardown, AContextWithoutADeviceReportsOnlyTheCheck) {
    Context ctx;
    init_handle_pools(ctx.handle_pools);
    Log_Capture log(Log_Level::Debug);
    destroy_context(ctx);
    EXPECT_EQ(log.lines, std::vector<std::string>{"INFO Checking for leaked resources..."});
}

TEST(FramebufferCache, EntriesUnusedForMoreThanTenFramesAreDropped) {
    Framebuffer_Cache cache;
    init_framebuffer_cache(cache, VK_NULL_HANDLE);
    EXPECT_EQ(cache.max_frames_unused, 10u);
    cache.entries[1] = {VK_NULL_HANDLE, 90};
    cache.entries[2] = {VK_NULL_HANDLE, 89};
    cache.entries[3] = {VK_NULL_HANDLE, 100};
    cleanup_unused_framebuffers(cache, 100);
    EXPECT_EQ(cache.entries.size(), 2u);
    EXPECT_TRUE(cache.entries.count(1));
    EXPECT_FALSE(cache.entries.count(2));
    destroy_framebuffer_cache(cache);
    EXPECT_TRUE(cache.entries.empty());
}

TEST(Producers, SimpleShapesCountOnlyFromValidSlotsWithInstances) {
    ::Simple_Rect_Instance rects[2] = {};
    ::Simple_Line_Instance lines[1] = {};
    struct Case {
        bool valid;
        uint32_t count;
        bool has_instances;
        bool expected;
    };
    const Case cases[] = {
        {true, 2, true, true}, {false, 2, true, false}, {true, 0, true, false}, {true, 2, false, false}};
    for (const Case& c : cases) {
        Producer_Entry p;
        p.slot.valid = c.valid;
        p.slot.simple_rect_count = c.count;
        p.slot.simple_line_count = c.count;
        if (c.has_instances) {
            p.slot.simple_rect_instances = rects;
            p.slot.simple_line_instances = lines;
        }
        EXPECT_EQ(producer_has_simple_rects(p), c.expected);
        EXPECT_EQ(producer_has_simple_lines(p), c.expected);
    }
}
