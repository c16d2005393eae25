// Buffers and textures written through each upload road read back equal to
// their source: the ReBAR road (what the software device offers) and the
// staging road (the same device with ReBAR ignored).
#include "gpu_context.h"
#include "log_capture.h"
#include "rebar_memory.h"

#include <cstring>

using namespace ovk;

namespace {

// The parameterised tests run once per road: the fixture picks the road in SetUp, and the bodies
// compare what is read back with a copy of the expected bytes kept on the CPU. Sizes are derived
// from the ReBAR scratch size so that uploads fall on, across and past its limit, while the
// staging ring is made large enough to take them whole. Two further fixtures cover a ring that is
// too small for the data and host-visible buffers written through their mapping. Successive
// patterns use different second arguments, so leftover bytes do not pass for new ones.
constexpr uint64_t MIB = 1024 * 1024;

enum class Road { ReBAR, Staging };

// Holds a context set up for the road under test. The ring is 32 MiB because the largest upload
// here, a 2048 x 2048 RGBA8 image, takes 16 MiB in one allocation on the staging road.
class UploadRoadTest : public Gpu_Test, public ::testing::WithParamInterface<Road> {
protected:
    void SetUp() override {
        Gpu_Context_Options o;
        o.staging_road = GetParam() == Road::Staging;
        o.staging_ring_mb = 32;
        bring_up(o);
        // Without these checks both parameters could end up on the same road and the tests would
        // still pass. Exactly one of the two buffers may exist.
        if (GetParam() == Road::Staging) {
            ASSERT_NE(ctx.staging_ring.buffer, VK_NULL_HANDLE);
            ASSERT_EQ(ctx.rebar_upload.buffer, VK_NULL_HANDLE);
        } else {
            ASSERT_NE(ctx.rebar_upload.buffer, VK_NULL_HANDLE);
            ASSERT_EQ(ctx.rebar_upload.size, REBAR_UPLOAD_SCRATCH_SIZE);
            ASSERT_EQ(ctx.staging_ring.buffer, VK_NULL_HANDLE);
        }
    }

    Texture_Handle make_texture(uint32_t w, uint32_t h, const void* data, Format format = Format::RGBA_UN8) {
        Texture_Desc d;
        d.format = format;
        d.width = w;
        d.height = h;
        d.usage = Texture_Usage_Sampled;
        d.data = data;
        Texture_Handle t;
        // ASSERT macros need a function returning void, so a failure is only recorded here;
        // callers check the looked-up record before they use it.
        EXPECT_EQ(create_texture(ctx, d, &t), Error::Ok);
        return t;
    }
};

// Replaces the numeric suffix of the test names, giving for example
// Roads/UploadRoadTest.WholeTexturesReadBackWhatWasUploaded/Staging. GoogleTest accepts only
// letters, digits and underscores in these names.
std::string road_name(const ::testing::TestParamInfo<Road>& info) {
    return info.param == Road::ReBAR ? "ReBAR" : "Staging";
}

INSTANTIATE_TEST_SUITE_P(Roads, UploadRoadTest, ::testing::Values(Road::ReBAR, Road::Staging), road_name);

TEST_P(UploadRoadTest, DeviceBuffersReadBackWhatWasUploaded) {
    // Two and a half times the ReBAR scratch: three pieces on that road, the
    // last a part one.
    const std::vector<uint8_t> initial = test_pattern(REBAR_UPLOAD_SCRATCH_SIZE * 5 / 2, 1);
    Buffer_Desc desc;
    desc.usage = Buffer_Usage_Vertex;
    // With a 256 KiB scratch this is 640 KiB, sent as 256, 256 and 128.
    desc.size = initial.size();
    desc.data = initial.data();
    desc.debug_name = "initial";
    Buffer_Handle buffer;
    ASSERT_EQ(create_buffer(ctx, desc, &buffer), Error::Ok);
    Buffer* record = get_buffer(ctx.handle_pools, buffer);
    ASSERT_NE(record, nullptr);
    // A device buffer exposes no mapping even on the ReBAR road, so its data has to pass through a
    // staging or scratch buffer.
    EXPECT_EQ(record->mapped_ptr, nullptr);
    EXPECT_EQ(read_buffer(buffer, initial.size()), initial);

    // A later upload replaces the leading bytes only; null data writes zeros.
    const std::vector<uint8_t> update = test_pattern(REBAR_UPLOAD_SCRATCH_SIZE * 3 / 2 + 5, 2);
    // 384 KiB and 5 bytes: the odd tail checks that the last piece is not rounded. Reading back
    // the whole buffer then shows that the bytes after it still hold the first pattern.
    EXPECT_EQ(upload_buffer_staging_immediate(ctx, buffer, update.size(), update.data()), Error::Ok);
    std::vector<uint8_t> expected = initial;
    std::memcpy(expected.data(), update.data(), update.size());
    EXPECT_EQ(read_buffer(buffer, initial.size()), expected);
    EXPECT_EQ(upload_buffer_staging_immediate(ctx, buffer, 1000, nullptr), Error::Ok);
    std::memset(expected.data(), 0, 1000);
    EXPECT_EQ(read_buffer(buffer, initial.size()), expected);

    destroy_buffer_handle(ctx, buffer);
    // A destroyed handle resolves to null rather than to a record that may since have been reused.
    EXPECT_EQ(get_buffer(ctx.handle_pools, buffer), nullptr);
    destroy_buffer_handle(ctx, buffer);  // stale: nothing happens
}

TEST_P(UploadRoadTest, WholeTexturesReadBackWhatWasUploaded) {
    // 16 MiB: chunked by rows through the scratch on the ReBAR road.
    const std::vector<uint8_t> big = test_pattern(2048 * 2048 * 4, 3);
    // A row is 2048 x 4 = 8 KiB, so the 256 KiB scratch holds 32 rows and the image goes up in 64
    // pieces.
    Texture_Handle handle = make_texture(2048, 2048, big.data());
    Texture* t = get_texture(ctx.handle_pools, handle);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->vk_image_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(read_texture(*t), big);
    destroy_texture_handle(ctx, handle);

    // Two layers of two levels: data is layer after layer, levels in order.
    Texture_Desc d;
    d.type = Texture_Type::Tex_2D_Array;
    d.format = Format::RGBA_UN8;
    d.width = 64;
    d.height = 32;
    d.num_layers = 2;
    d.num_levels = 2;
    // Both levels are supplied in the data, so neither is left for the library to fill.
    d.data_levels = 2;
    d.usage = Texture_Usage_Sampled;
    // 8192 and 2048 bytes. Layer 1 therefore starts at 10240 and its second level at 18432, the
    // end of the data being 20480.
    const uint64_t level0 = 64 * 32 * 4, level1 = 32 * 16 * 4;
    const std::vector<uint8_t> layered = test_pattern(2 * (level0 + level1), 4);
    d.data = layered.data();
    ASSERT_EQ(create_texture(ctx, d, &handle), Error::Ok);
    t = get_texture(ctx.handle_pools, handle);
    EXPECT_EQ(t->num_layers, 2u);
    EXPECT_EQ(t->vk_image_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The pointer walks the source in upload order, so the loops must keep layer outside and level
    // inside; swapping them would compare the wrong parts.
    const uint8_t* src = layered.data();
    for (uint32_t layer = 0; layer < 2; ++layer) {
        for (uint32_t level = 0; level < 2; ++level) {
            const uint64_t n = level == 0 ? level0 : level1;
            EXPECT_EQ(read_texture(*t, level, layer), std::vector<uint8_t>(src, src + n))
                << "layer " << layer << " level " << level;
            src += n;
        }
    }
    destroy_texture_handle(ctx, handle);
}

// Copies the rectangle r of `from` into `into` (both 2048-wide RGBA8 images).
void paste(std::vector<uint8_t>& into, const std::vector<uint8_t>& from, const Texture_Region& r) {
    // The end row is exclusive, so a region of height 0 copies nothing, as the empty region in the
    // batch needs.
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        // One offset serves both images because the source is a full image too, not a packed
        // rectangle. For x = 1500, y = 1500 it is (1500 x 2048 + 1500) x 4 = 12294000.
        const size_t at = (static_cast<size_t>(y) * 2048 + static_cast<size_t>(r.x)) * 4;
        std::memcpy(into.data() + at, from.data() + at, static_cast<size_t>(r.width) * 4);
    }
}

TEST_P(UploadRoadTest, RegionUploadsChangeOnlyTheirRectangles) {
    std::vector<uint8_t> image = test_pattern(2048 * 2048 * 4, 5);
    Texture_Handle handle = make_texture(2048, 2048, image.data());
    Texture* t = get_texture(ctx.handle_pools, handle);
    ASSERT_NE(t, nullptr);

    // Three regions of half the ReBAR scratch each (two fill it exactly, the
    // third goes alone), a small one that joins the last batch, and an empty
    // one.
    const int32_t half_rows = static_cast<int32_t>(REBAR_UPLOAD_SCRATCH_SIZE / 2 / (1024 * 4));
    static_assert(REBAR_UPLOAD_SCRATCH_SIZE / 2 % (1024 * 4) == 0, "half the scratch is whole 1024-texel rows");
    const std::vector<uint8_t> next = test_pattern(image.size(), 6);
    const std::vector<Texture_Region> batch = {
        {0, 0, 1024, half_rows}, {1024, 0, 1024, half_rows}, {0, 1024, 1024, half_rows}, {1500, 1500, 37, 11},
        {5, 5, 10, 0},
    };
    // The source pointer is the start of the full image; regions are located in it by their own x
    // and y, just as paste does.
    EXPECT_EQ(upload_texture_regions(ctx, *t, next.data(), batch), Error::Ok);
    for (const Texture_Region& r : batch) paste(image, next, r);
    // Comparing the entire image and not just the rectangles catches writes that spill outside
    // them.
    EXPECT_EQ(read_texture(*t), image);
    EXPECT_EQ(t->vk_image_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // One region larger than the scratch: split into row chunks on ReBAR.
    const std::vector<uint8_t> last = test_pattern(image.size(), 7);
    // 16 MiB in one region cannot share a batch with anything and has to be cut within the region
    // itself.
    const Texture_Region whole{0, 0, 2048, 2048};
    EXPECT_EQ(upload_texture_regions(ctx, *t, last.data(), std::span(&whole, 1)), Error::Ok);
    EXPECT_EQ(read_texture(*t), last);

    // No regions: nothing to do.
    EXPECT_EQ(upload_texture_regions(ctx, *t, last.data(), {}), Error::Ok);
    destroy_texture_handle(ctx, handle);
}

TEST_P(UploadRoadTest, BlockCompressedTexturesGoOnlyThroughTheRing) {
    // 64 x 64 BC7: 16 x 16 blocks of 16 bytes.
    const std::vector<uint8_t> blocks = test_pattern(16 * 16 * 16, 8);
    Texture_Desc d;
    d.format = Format::BC7_RGBA;
    d.width = 64;
    d.height = 64;
    d.usage = Texture_Usage_Sampled;
    d.data = blocks.data();
    Log_Capture log;
    Texture_Handle handle;
    Error e = create_texture(ctx, d, &handle);
    // The refusal must come back as an error with an empty handle. The pool count of 0 checks that
    // the texture record does not stay behind after the failed upload.
    if (GetParam() == Road::ReBAR) {
        EXPECT_NE(e, Error::Ok);
        EXPECT_EQ(handle, Texture_Handle{});
        EXPECT_EQ(log.messages(Log_Level::Error),
                  std::vector<std::string>{"ReBAR upload does not support compressed texture formats"});
        EXPECT_EQ(handle_pool_active_count(ctx.handle_pools.textures), 0u);
    } else {
        ASSERT_EQ(e, Error::Ok);
        EXPECT_EQ(read_texture(*get_texture(ctx.handle_pools, handle)), blocks);
        destroy_texture_handle(ctx, handle);
    }
}

// Leaves staging_ring_mb unset, so uploads above 1 MiB fail in the allocator. That gives an upload
// failure on demand, without needing a device that misbehaves.
class StagingRingTooSmallTest : public Gpu_Test {
protected:
    void SetUp() override {
        Gpu_Context_Options o;
        o.staging_road = true;  // a 1 MiB ring
        bring_up(o);
    }
};

// A device-local resource whose initial data cannot be uploaded is not
// handed out as if it were filled.
TEST_F(StagingRingTooSmallTest, FailedInitialUploadsLeaveNothingBehind) {
    // The rest of the test depends on this size; with a larger ring the uploads would succeed.
    ASSERT_EQ(ctx.staging_ring.size, MIB);
    const std::vector<uint8_t> data = test_pattern(4 * MIB, 9);
    Log_Capture log;

    Buffer_Desc desc;
    desc.usage = Buffer_Usage_Storage;
    desc.size = 2 * MIB;
    desc.data = data.data();
    // The handle starts with a non-empty value to show that a failed create overwrites it, rather
    // than leaving the caller with whatever was there.
    Buffer_Handle buffer{7, 7};
    EXPECT_NE(create_buffer(ctx, desc, &buffer), Error::Ok);
    EXPECT_EQ(buffer, Buffer_Handle{});

    Texture_Desc td;
    td.format = Format::RGBA_UN8;
    // 1024 x 1024 x 4 bytes is 4 MiB, the full length of data; the buffer above uses its first 2
    // MiB.
    td.width = 1024;
    td.height = 1024;
    td.usage = Texture_Usage_Sampled;
    td.data = data.data();
    Texture_Handle texture{7, 7};
    EXPECT_NE(create_texture(ctx, td, &texture), Error::Ok);
    EXPECT_EQ(texture, Texture_Handle{});

    // An empty handle alone would not reveal a leaked slot, so the pools are counted as well.
    EXPECT_EQ(handle_pool_active_count(ctx.handle_pools.buffers), 0u);
    EXPECT_EQ(handle_pool_active_count(ctx.handle_pools.textures), 0u);
    std::vector<std::string> errors = log.messages(Log_Level::Error);
    // The list is searched instead of compared whole, so other error lines around these two are
    // allowed.
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Staging ring allocation failed for 2097152 bytes"),
              errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Staging ring allocation failed for texture (4194304 bytes)"),
              errors.end());

    // What fits still works, after the failures.
    desc.size = 512 * 1024;
    // desc still points at the same data and only the size has shrunk to fit the ring, so an error
    // here would mean the earlier failure left the ring unusable.
    ASSERT_EQ(create_buffer(ctx, desc, &buffer), Error::Ok);
    EXPECT_EQ(read_buffer(buffer, desc.size), std::vector<uint8_t>(data.begin(), data.begin() + 512 * 1024));
    destroy_buffer_handle(ctx, buffer);
}

// Uses the default options, since host-visible buffers are filled through their mapped pointer and
// need no choice of road.
class HostBufferTest : public Gpu_Test {
protected:
    void SetUp() override { bring_up(); }
};

TEST_F(HostBufferTest, UsageMappingAndDirectWrites) {
    const std::vector<uint8_t> data = test_pattern(256, 10);
    Buffer_Desc desc;
    desc.usage = Buffer_Usage_Index | Buffer_Usage_Vertex;
    desc.storage = Storage_Type::Host_Visible;
    desc.size = data.size();
    desc.data = data.data();
    Buffer_Handle handle;
    ASSERT_EQ(create_buffer(ctx, desc, &handle), Error::Ok);
    Buffer* b = get_buffer(ctx.handle_pools, handle);
    EXPECT_EQ(b->vk_usage_flags, VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                                     VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    ASSERT_NE(b->mapped_ptr, nullptr);
    EXPECT_TRUE(b->is_coherent_memory);
    // The recorded size may be larger than the one asked for, so only the lower bound is checked.
    EXPECT_GE(b->buffer_size, 256u);
    EXPECT_EQ(b->vk_device_address, 0u);
    EXPECT_EQ(std::memcmp(b->mapped_ptr, data.data(), data.size()), 0);

    // Null data clears the range; the GPU sees what the CPU wrote.
    buffer_sub_data_handle(ctx, handle, 100, 40, nullptr);
    std::vector<uint8_t> expected = data;
    std::fill(expected.begin() + 100, expected.begin() + 140, 0);
    EXPECT_EQ(read_buffer(handle, 256), expected);
    destroy_buffer_handle(ctx, handle);

    // Device-local storage gets a device address; host-visible storage not.
    desc = {};
    desc.usage = Buffer_Usage_Storage;
    desc.size = 1024;
    ASSERT_EQ(create_buffer(ctx, desc, &handle), Error::Ok);
    EXPECT_NE(get_buffer(ctx.handle_pools, handle)->vk_device_address, 0u);
    EXPECT_TRUE(get_buffer(ctx.handle_pools, handle)->vk_usage_flags & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT);
    destroy_buffer_handle(ctx, handle);
    // Only the storage type changes from the buffer before, so it alone decides whether there is
    // an address.
    desc.storage = Storage_Type::Host_Visible;
    ASSERT_EQ(create_buffer(ctx, desc, &handle), Error::Ok);
    EXPECT_EQ(get_buffer(ctx.handle_pools, handle)->vk_device_address, 0u);
    destroy_buffer_handle(ctx, handle);
}

TEST_F(HostBufferTest, BufferSetWritesExtentInstancesAndCommands) {
    // The extent is set by hand, as upload_buffer_set takes no size argument and writes the one
    // found in the swapchain into globals.
    ctx.swapchain.extent = {800, 600};
    Buffer_Desc desc;
    // Host-visible storage lets the results be read straight from mapped_ptr.
    desc.storage = Storage_Type::Host_Visible;
    desc.usage = Buffer_Usage_Uniform;
    desc.size = 64;
    Buffer_Handle globals, instances, indirect;
    ASSERT_EQ(create_buffer(ctx, desc, &globals), Error::Ok);
    desc.usage = Buffer_Usage_Vertex;
    ASSERT_EQ(create_buffer(ctx, desc, &instances), Error::Ok);
    desc.usage = Buffer_Usage_Indirect;
    ASSERT_EQ(create_buffer(ctx, desc, &indirect), Error::Ok);

    const std::vector<uint8_t> inst = test_pattern(48, 11), cmds = test_pattern(20, 12);
    upload_buffer_set(ctx, globals, instances, inst.data(), inst.size(), indirect, cmds.data(), cmds.size());
    float extent[2];
    // The extent is stored as two floats, width then height, in the first 8 bytes of the uniform
    // buffer.
    std::memcpy(extent, get_buffer(ctx.handle_pools, globals)->mapped_ptr, sizeof extent);
    EXPECT_EQ(extent[0], 800.0f);
    EXPECT_EQ(extent[1], 600.0f);
    EXPECT_EQ(std::memcmp(get_buffer(ctx.handle_pools, instances)->mapped_ptr, inst.data(), inst.size()), 0);
    EXPECT_EQ(std::memcmp(get_buffer(ctx.handle_pools, indirect)->mapped_ptr, cmds.data(), cmds.size()), 0);

    // A stale handle is reported and skipped; the other steps still run.
    destroy_buffer_handle(ctx, instances);
    Log_Capture log;
    upload_buffer_set(ctx, globals, instances, inst.data(), inst.size(), indirect, cmds.data(), cmds.size());
    // Exactly one error means the steps for globals and indirect raised none of their own.
    EXPECT_EQ(log.messages(Log_Level::Error),
              std::vector<std::string>{"Invalid buffer handle in buffer_sub_data_handle"});
    destroy_buffer_handle(ctx, globals);
    destroy_buffer_handle(ctx, indirect);
}

}  // namespace
