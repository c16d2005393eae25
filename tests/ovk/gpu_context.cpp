/*
 * Brings up a Vulkan device behind a hidden window for GPU tests, copies buffers and textures back
 * to host memory for comparison, and takes everything down again. bring_up stores its objects in
 * window and ctx as it goes, so release_context can free whatever exists after a bring-up that
 * stopped half-way. The read helpers need a finished bring_up, since they create a host buffer and
 * submit one-time commands. Releasing rebuilds ctx in place, so the same test can bring up a
 * device again.
 */
#include "gpu_context.h"

#include "shader.h"
#include "vulkan_utils.h"

#include <fstream>
#include <new>
#include <iterator>

using namespace ovk;

// A failed ASSERT returns from this function only, not from the calling test, which has to check
// for a fatal failure before using ctx.
void Gpu_Test::bring_up(const Gpu_Context_Options& o) {
    window = SDL_CreateWindow("ovk resource test", 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // Starts from defaults so that no global setting of an earlier test carries over into this
    // device.
    renderer_flags = Renderer_Flags{};
    renderer_flags.profile = o.profile;
    renderer_flags.staging_ring_mb = o.staging_ring_mb;
    renderer_flags.persistent_staging_mb = o.persistent_staging_mb;
    renderer_flags.persistent_frames = o.persistent_frames;
    upload_paths_ignore_rebar_for_tests(o.staging_road);

    ctx.gpu_preference = GPU_Preference::Software;
    ASSERT_EQ(create_instance(ctx, "ovk resource test"), Error::Ok);
    ASSERT_EQ(create_surface(ctx, window), Error::Ok);
    ASSERT_EQ(pick_physical_device(ctx), Error::Ok);
    ctx.rebar_info = rebar_detect(ctx.physical_device.memory_properties);
    ASSERT_EQ(create_logical_device(ctx), Error::Ok);
    init_handle_pools(ctx.handle_pools);

    Allocator_Create_Info ci;
    ci.flags = ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT;
    ci.physical_device = ctx.physical_device.device;
    ci.device = ctx.device;
    ci.instance = ctx.instance;
    ci.vulkan_api_version = VK_API_VERSION_1_3;
    ASSERT_EQ(vma_create_allocator(&ci, &ctx.vma_allocator), VK_SUCCESS);
    auto cache = vk_struct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    ASSERT_EQ(vkCreatePipelineCache(ctx.device, &cache, nullptr, &ctx.pipeline_cache), VK_SUCCESS);

    // The entries are null, so only their number may be used; nothing can present or draw to them.
    ctx.swapchain.images.assign(o.swapchain_images, VK_NULL_HANDLE);
    ctx.frames.resize(1);
    auto pool = vk_struct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = ctx.queues.graphics_family;
    ASSERT_EQ(vkCreateCommandPool(ctx.device, &pool, nullptr, &ctx.frames[0].command_pool), VK_SUCCESS);

    // Keep this last: the allocator, the handle pools, the image count and frame 0's command pool
    // are all in place by now.
    ASSERT_EQ(init_upload_paths(ctx), Error::Ok);
}

// GoogleTest calls this after a failed test body too, and also after a test that released by
// itself; the null checks in release_context cover both.
void Gpu_Test::TearDown() { release_context(); }

void Gpu_Test::release_context() {
    if (ctx.device) vkDeviceWaitIdle(ctx.device);
    Handle_Pools& p = ctx.handle_pools;
    // Counted before the upload paths are destroyed, so a handle they still held in these pools
    // would also show up as a leak. EXPECT lets the clean-up go on.
    EXPECT_EQ(handle_pool_active_count(p.buffers), 0u) << "leaked buffers";
    EXPECT_EQ(handle_pool_active_count(p.textures), 0u) << "leaked textures";
    EXPECT_EQ(handle_pool_active_count(p.shader_modules), 0u) << "leaked shader modules";
    EXPECT_EQ(handle_pool_active_count(p.samplers), 0u) << "leaked samplers";
    EXPECT_EQ(handle_pool_active_count(p.pipelines), 0u) << "leaked pipelines";
    EXPECT_EQ(handle_pool_active_count(p.descriptor_pools), 0u) << "leaked descriptor pools";
    EXPECT_EQ(handle_pool_active_count(p.descriptor_sets), 0u) << "leaked descriptor sets";

    if (ctx.device) {
        async_transfer_destroy(ctx);
        persistent_staging_destroy(ctx);
        rebar_upload_scratch_destroy(ctx);
        destroy_staging_ring(ctx);
        for (Frame_Data& f : ctx.frames)
            if (f.command_pool) vkDestroyCommandPool(ctx.device, f.command_pool, nullptr);
        if (ctx.pipeline_cache) vkDestroyPipelineCache(ctx.device, ctx.pipeline_cache, nullptr);
    }
    // Order matters from here: the allocator goes after the upload paths and before its device,
    // the surface before its instance, and the window after the surface made from it.
    if (ctx.vma_allocator) vma_destroy_allocator(ctx.vma_allocator);
    destroy_handle_pools(ctx.handle_pools);
    if (ctx.device) vkDestroyDevice(ctx.device, nullptr);
    destroy_surface(ctx);
    if (ctx.instance) vkDestroyInstance(ctx.instance, nullptr);
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    upload_paths_ignore_rebar_for_tests(false);
    renderer_flags = Renderer_Flags{};
    // Context holds mutexes and cannot be assigned.
    ctx.~Context();
    // Building the new object in the same storage keeps the ctx reference valid and gives the
    // owner's destructor a live object to destroy.
    new (&ctx) Context();
}

// Copies on the GPU into a host-visible buffer, so it also works for buffers the host cannot map.
// The handle must be live and hold at least size bytes, and size must not be 0.
std::vector<uint8_t> Gpu_Test::read_buffer(Buffer_Handle handle, uint64_t size) {
    Buffer_Desc desc;
    desc.storage = Storage_Type::Host_Visible;
    desc.size = size;
    Buffer_Handle host;
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded and
    // execution carries on.
    EXPECT_EQ(create_buffer(ctx, desc, &host), Error::Ok);
    VkCommandBuffer cb;
    EXPECT_EQ(begin_immediate_commands(ctx, &cb), Error::Ok);
    VkBufferCopy copy{0, 0, size};
    vkCmdCopyBuffer(cb, get_buffer(ctx.handle_pools, handle)->vk_buffer, get_buffer(ctx.handle_pools, host)->vk_buffer,
                    1, &copy);
    EXPECT_EQ(end_immediate_commands(ctx, cb), Error::Ok);
    const uint8_t* bytes = static_cast<const uint8_t*>(get_buffer(ctx.handle_pools, host)->mapped_ptr);
    // The bytes are copied out before the host buffer and its mapping go away.
    std::vector<uint8_t> out(bytes, bytes + size);
    destroy_buffer_handle(ctx, host);
    return out;
}

std::vector<uint8_t> Gpu_Test::read_texture(const Texture& t, uint32_t level, uint32_t layer) {
    const uint64_t size = texture_level_size(t, level);
    Buffer_Desc desc;
    desc.storage = Storage_Type::Host_Visible;
    desc.size = size;
    Buffer_Handle host;
    EXPECT_EQ(create_buffer(ctx, desc, &host), Error::Ok);
    VkCommandBuffer cb;
    EXPECT_EQ(begin_immediate_commands(ctx, &cb), Error::Ok);
    auto b = vk_struct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
    b.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t.vk_image;
    b.subresourceRange = {texture_aspect(t.vk_image_format), level, 1, layer, 1};
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &b);
    // The zeroed row length and image height tell Vulkan that the rows in the buffer are tightly
    // packed.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {texture_aspect(t.vk_image_format), level, layer, 1};
    // Each level halves the size, rounding down but not below 1: a width of 5 gives 2 at level 1
    // and 1 at level 3.
    auto dim = [level](uint32_t v) { return (v >> level) ? (v >> level) : 1u; };
    copy.imageExtent = {dim(t.vk_extent.width), dim(t.vk_extent.height), dim(t.vk_extent.depth)};
    vkCmdCopyImageToBuffer(cb, t.vk_image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           get_buffer(ctx.handle_pools, host)->vk_buffer, 1, &copy);
    // The second barrier is the first one reversed, so the texture ends in the layout it came in.
    std::swap(b.oldLayout, b.newLayout);
    b.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &b);
    EXPECT_EQ(end_immediate_commands(ctx, cb), Error::Ok);
    const uint8_t* bytes = static_cast<const uint8_t*>(get_buffer(ctx.handle_pools, host)->mapped_ptr);
    std::vector<uint8_t> out(bytes, bytes + size);
    destroy_buffer_handle(ctx, host);
    return out;
}

// Takes the name without folder or extension. The caller must destroy the handle, or
// release_context reports a leaked shader module.
Shader_Module_Handle Gpu_Test::load_shader(const std::string& name) {
    std::vector<uint8_t> code = read_file_bytes(std::string(OVK_TEST_SHADER_DIR) + "/" + name + ".spv");
    Shader_Module_Handle handle;
    EXPECT_EQ(create_shader_module_from_data(ctx, code.data(), code.size(), &handle), Error::Ok);
    return handle;
}

std::vector<uint8_t> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> test_pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    // The same size and seed give the same bytes, so expected data can be generated again. Adding
    // 1 keeps seed 0 from starting at x = 0, where the shifts would yield zeros forever. From x =
    // 1 the first round gives 8193, 8193, then 270369, whose low byte is 33.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<uint8_t>(x);
    }
    return out;
}
