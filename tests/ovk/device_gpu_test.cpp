// Runs under the Xvfb harness with the validation layer on: the real device
// path from instance to logical device, the allocator on real memory and the
// pipeline cache file check.
#include "log_capture.h"
#include "ovk.h"
#include "vulkan_utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

using namespace ovk;

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Each test gets its own hidden window and a fresh Context. A test calls bring_up for the device
// and adds what else it needs to ctx, where TearDown finds and releases it.
class DeviceGpuTest : public ::testing::Test {
protected:
    // SDL's video subsystem is started once for the suite: opening and
    // closing the X connection for every test made later opens fail now and
    // then under load.
    static void SetUpTestSuite() { ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        window = SDL_CreateWindow("ovk device test", 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        // The order is the reverse of creation: objects made from the device go before the device,
        // the surface before its instance, and the window last because the surface was made from
        // it. The checks for null let a test that stopped part of the way through bring_up still
        // clean up what it had made.
        if (ctx.pipeline_cache) vkDestroyPipelineCache(ctx.device, ctx.pipeline_cache, nullptr);
        if (ctx.vma_allocator) vma_destroy_allocator(ctx.vma_allocator);
        destroy_handle_pools(ctx.handle_pools);
        if (ctx.device) vkDestroyDevice(ctx.device, nullptr);
        // Also runs after a test that has already destroyed the surface itself, so it has to
        // accept a context whose surface is null.
        destroy_surface(ctx);
        if (ctx.instance) vkDestroyInstance(ctx.instance, nullptr);
        if (window) SDL_DestroyWindow(window);
    }

    // Instance to logical device, as start-up runs it.
    void bring_up(GPU_Preference preference) {
        // Has to be set before pick_physical_device, since the preference decides the scores.
        ctx.gpu_preference = preference;
        ASSERT_EQ(create_instance(ctx, "ovk device test"), Error::Ok);
        ASSERT_EQ(create_surface(ctx, window), Error::Ok);
        ASSERT_EQ(pick_physical_device(ctx), Error::Ok);
        // Needs the memory properties of the chosen device, so it can run only after the pick.
        ctx.rebar_info = rebar_detect(ctx.physical_device.memory_properties);
        ASSERT_EQ(create_logical_device(ctx), Error::Ok);
        init_handle_pools(ctx.handle_pools);
    }

    SDL_Window* window = nullptr;
    Context ctx;
};

TEST_F(DeviceGpuTest, SelectsLavapipeAndEnablesEveryRequiredFeature) {
    // The capture starts before bring_up so that the messages of instance creation and device
    // selection are in it.
    Log_Capture log;
    bring_up(GPU_Preference::Software);

    EXPECT_EQ(ctx.api_version, VK_API_VERSION_1_3);
    EXPECT_FALSE(ctx.instance_extensions.empty());
    EXPECT_EQ(ctx.physical_device.properties.vendorID, 0x10005u);
    EXPECT_EQ(ctx.physical_device.properties.deviceType, VK_PHYSICAL_DEVICE_TYPE_CPU);
    // The context holds the 1.0 properties in two places, and both must describe the selected
    // device.
    EXPECT_EQ(std::memcmp(&ctx.properties_10, &ctx.physical_device.properties, sizeof ctx.properties_10), 0);

    std::string name = ctx.physical_device.properties.deviceName;
    std::vector<std::string> info = log.messages(Log_Level::Info);
    // A CPU device scores 1000 under the software preference, the same figure ScoresByPreference
    // expects.
    EXPECT_NE(std::find(info.begin(), info.end(), "Found device: " + name + " Type: CPU Score: 1000"), info.end());
    EXPECT_NE(std::find(info.begin(), info.end(), "Selected device: " + name), info.end());
    // Nothing may be logged at info level before the list of instance extensions.
    EXPECT_EQ(info.front(), "Requesting Vulkan Instance Extensions:");

    // On X11 the surface presents over a connection of its own, so the
    // driver's present thread never holds the lock of the connection the
    // frame loop reads events from; it goes with the surface.
    EXPECT_NE(ctx.present_connection, nullptr);
    // Destroyed early so the test can see the connection and the surface handle cleared together.
    // TearDown calls it a second time.
    destroy_surface(ctx);
    EXPECT_EQ(ctx.present_connection, nullptr);
    EXPECT_EQ(ctx.surface, VK_NULL_HANDLE);

    // lavapipe's single memory type is device-local, host-visible and coherent.
    EXPECT_TRUE(ctx.rebar_info.available);
    EXPECT_EQ(ctx.rebar_info.memory_type_index, 0u);
    EXPECT_TRUE(ctx.rebar_info.coherent);
    bool rebar_logged = false;
    // Only the start of the message is compared, because the heap size that follows depends on the
    // machine.
    for (const std::string& m : info) rebar_logged |= starts_with(m, "ReBAR detected: memory type 0, heap 0, size ");
    EXPECT_TRUE(rebar_logged);

    const VkPhysicalDeviceVulkan12Features& f12 = ctx.features_12;
    EXPECT_TRUE(ctx.features_11.shaderDrawParameters);
    EXPECT_TRUE(f12.descriptorIndexing && f12.shaderSampledImageArrayNonUniformIndexing &&
                f12.descriptorBindingUniformBufferUpdateAfterBind && f12.descriptorBindingSampledImageUpdateAfterBind &&
                f12.descriptorBindingStorageBufferUpdateAfterBind && f12.descriptorBindingUpdateUnusedWhilePending &&
                f12.descriptorBindingPartiallyBound && f12.descriptorBindingVariableDescriptorCount &&
                f12.runtimeDescriptorArray && f12.scalarBlockLayout && f12.timelineSemaphore &&
                f12.bufferDeviceAddress);
    // This feature is optional: where it is on, depth_attachment_layout gives the depth-only
    // layout, otherwise the combined depth and stencil one.
    EXPECT_TRUE(f12.separateDepthStencilLayouts);
    EXPECT_EQ(depth_attachment_layout(ctx), VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    EXPECT_TRUE(ctx.features_13.shaderDemoteToHelperInvocation && ctx.features_13.synchronization2 &&
                ctx.features_13.dynamicRendering);
    EXPECT_TRUE(ctx.features_10.multiDrawIndirect);
    // The same number of extensions that RequiredExtensionsAllPresent lists beside its unrelated
    // one. Adding a required extension changes both tests.
    EXPECT_EQ(ctx.device_extensions.size(), 7u);

    // One family for everything: all three queues are the same queue.
    EXPECT_NE(ctx.queues.graphics_queue, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.queues.compute_queue, ctx.queues.graphics_queue);
    EXPECT_EQ(ctx.queues.transfer_queue, ctx.queues.graphics_queue);
    EXPECT_TRUE(log.messages(Log_Level::Error).empty());
}

// The preference only ranks devices and does not exclude any: a CPU scores 10 under the discrete
// preference and is still selected when nothing better is there.
TEST_F(DeviceGpuTest, DiscretePreferenceStillFindsTheCpuDevice) {
    Log_Capture log;
    bring_up(GPU_Preference::Discrete);
    std::string name = ctx.physical_device.properties.deviceName;
    EXPECT_TRUE(log.contains("Found device: " + name + " Type: CPU Score: 10"));
}

TEST_F(DeviceGpuTest, AllocatorPlacesBuffersInRealMemory) {
    bring_up(GPU_Preference::Software);
    Allocator_Create_Info ci;
    // Vulkan requires memory behind a buffer with a device address to be allocated with a matching
    // flag. The storage buffer further down depends on this.
    ci.flags = ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT;
    ci.physical_device = ctx.physical_device.device;
    ci.device = ctx.device;
    ci.instance = ctx.instance;
    ci.vulkan_api_version = VK_API_VERSION_1_3;
    // The allocator is kept in ctx so that TearDown destroys it before the device.
    ASSERT_EQ(vma_create_allocator(&ci, &ctx.vma_allocator), VK_SUCCESS);

    auto bi = vk_struct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bi.size = 600 * 1024;
    bi.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    Allocation_Create_Info ai;
    ai.usage = Memory_Usage::Require_Host_Coherent;
    // Asks for memory that stays mapped, which is where the mapped_data pointers used below come
    // from.
    ai.flags = ALLOCATION_CREATE_MAPPED_BIT;
    VkBuffer first, second;
    Allocation first_alloc, second_alloc;
    Allocation_Info first_info, second_info;
    ASSERT_EQ(vma_create_buffer(ctx.vma_allocator, &bi, &ai, &first, &first_alloc, &first_info), VK_SUCCESS);
    ASSERT_EQ(vma_create_buffer(ctx.vma_allocator, &bi, &ai, &second, &second_alloc, &second_info), VK_SUCCESS);
    // Both buffers of 600 KiB must come from the same memory object, the second placed at or after
    // byte 614400 where the first one ends.
    EXPECT_EQ(first_info.device_memory, second_info.device_memory);
    EXPECT_EQ(first_info.offset, 0u);
    EXPECT_GE(second_info.offset, bi.size);
    ASSERT_NE(first_info.mapped_data, nullptr);
    ASSERT_NE(second_info.mapped_data, nullptr);
    std::memset(first_info.mapped_data, 0x11, bi.size);
    std::memset(second_info.mapped_data, 0x22, bi.size);
    // The last byte of the first buffer is read after the second was filled. If the two ranges
    // overlapped there, it would hold 0x22.
    EXPECT_EQ(static_cast<uint8_t*>(first_info.mapped_data)[bi.size - 1], 0x11);
    flush_mapped_memory(ctx, first_alloc, 0, bi.size);  // coherent: nothing to do

    // Storage with a device address, over the dedicated threshold.
    bi.size = 2 * 1024 * 1024;
    bi.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    // Resetting the whole struct drops the mapped flag, which the device-local buffer does not ask
    // for.
    ai = {};
    ai.usage = Memory_Usage::Require_Device_Local;
    VkBuffer big;
    Allocation big_alloc;
    // The allocation info is optional, and null is passed because only the dedicated flag of the
    // allocation itself is checked.
    ASSERT_EQ(vma_create_buffer(ctx.vma_allocator, &bi, &ai, &big, &big_alloc, nullptr), VK_SUCCESS);
    EXPECT_TRUE(big_alloc->dedicated);
    auto address_info = vk_struct<VkBufferDeviceAddressInfo>(VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO);
    address_info.buffer = big;
    EXPECT_NE(vkGetBufferDeviceAddress(ctx.device, &address_info), 0u);

    vma_destroy_buffer(ctx.vma_allocator, big, big_alloc);
    vma_destroy_buffer(ctx.vma_allocator, second, second_alloc);
    vma_destroy_buffer(ctx.vma_allocator, first, first_alloc);
    // The counters are read after all three buffers are gone. The block the two small buffers
    // shared is still counted, and the dedicated allocation leaves no block behind.
    // allocation_count stays at 3, so it counts allocations made and not those still alive.
    EXPECT_EQ(ctx.vma_allocator->block_count, 1u);
    EXPECT_EQ(ctx.vma_allocator->allocation_count, 3u);
}

// Wraps a real descriptor pool and set layout in handles and frees them through the handles alone.
// The test makes no Vulkan destroy call of its own for either.
TEST_F(DeviceGpuTest, DescriptorObjectsAreReleasedThroughTheirHandles) {
    bring_up(GPU_Preference::Software);
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 4};
    auto pi = vk_struct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    pi.maxSets = 4;
    pi.poolSizeCount = 1;
    pi.pPoolSizes = &size;
    VkDescriptorPool vk_pool;
    ASSERT_EQ(vkCreateDescriptorPool(ctx.device, &pi, nullptr, &vk_pool), VK_SUCCESS);
    Descriptor_Pool_Handle pool = allocate_descriptor_pool_handle(ctx.handle_pools, vk_pool);

    VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr};
    auto li = vk_struct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    li.bindingCount = 1;
    li.pBindings = &binding;
    VkDescriptorSetLayout vk_layout;
    ASSERT_EQ(vkCreateDescriptorSetLayout(ctx.device, &li, nullptr, &vk_layout), VK_SUCCESS);
    // This pool stores a pointer, so the layout goes in as a heap copy. The test never deletes it:
    // ownership passes on with the handle.
    Untagged_Handle layout = allocate_handle(ctx.handle_pools.descriptor_set_layouts, new VkDescriptorSetLayout(vk_layout));

    // Created only now, so that the messages from bring_up do not count in the check for silence
    // at the end.
    Log_Capture log;
    free_descriptor_set_layout_handle(ctx, layout);
    free_descriptor_pool_handle(ctx, pool);
    EXPECT_EQ(handle_pool_active_count(ctx.handle_pools.descriptor_pools), 0u);
    EXPECT_EQ(handle_pool_active_count(ctx.handle_pools.descriptor_set_layouts), 0u);
    // Stale now: nothing is destroyed twice and nothing is said.
    free_descriptor_set_layout_handle(ctx, layout);
    free_descriptor_pool_handle(ctx, pool);
    EXPECT_TRUE(log.lines.empty());
}

// Binary mode keeps the bytes unchanged and truncation removes a longer earlier file. The stream
// closes on return, so the data is complete before init_pipeline_cache reads it.
void write_file(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Runs init_pipeline_cache three times on one device: with no file, with the device's own data,
// and with that data altered. A cache object must exist after each run, and only the last may log.
TEST_F(DeviceGpuTest, PipelineCacheFileIsUsedOnlyWhenWrittenForThisDevice) {
    bring_up(GPU_Preference::Software);
    const std::string path = pipeline_cache_path(ctx);
    // The path is the same for each run on this device, so a file left from an earlier run would
    // spoil the first case.
    std::remove(path.c_str());
    Log_Capture log;

    // No file: an empty cache, quietly.
    init_pipeline_cache(ctx);
    ASSERT_NE(ctx.pipeline_cache, VK_NULL_HANDLE);
    EXPECT_TRUE(log.lines.empty());

    size_t size = 0;
    // The first call, with a null pointer, only asks for the size. The second fills a buffer of
    // that size.
    ASSERT_EQ(vkGetPipelineCacheData(ctx.device, ctx.pipeline_cache, &size, nullptr), VK_SUCCESS);
    std::vector<uint8_t> good(size);
    ASSERT_EQ(vkGetPipelineCacheData(ctx.device, ctx.pipeline_cache, &size, good.data()), VK_SUCCESS);
    vkDestroyPipelineCache(ctx.device, ctx.pipeline_cache, nullptr);
    // Cleared so that TearDown does not destroy the same cache again if a later step stops the
    // test.
    ctx.pipeline_cache = VK_NULL_HANDLE;

    // This device's own data is taken without a word.
    write_file(path, good);
    init_pipeline_cache(ctx);
    ASSERT_NE(ctx.pipeline_cache, VK_NULL_HANDLE);
    EXPECT_TRUE(log.lines.empty());
    vkDestroyPipelineCache(ctx.device, ctx.pipeline_cache, nullptr);
    ctx.pipeline_cache = VK_NULL_HANDLE;

    // The same data claiming another device never reaches the driver.
    std::vector<uint8_t> foreign = good;
    // The header starts with four 32-bit words and the device ID is the fourth, so it begins at
    // byte 12. Flipping all the bits of its lowest byte changes the ID whatever it was.
    foreign[12] ^= 0xFF;  // device ID
    write_file(path, foreign);
    init_pipeline_cache(ctx);
    ASSERT_NE(ctx.pipeline_cache, VK_NULL_HANDLE);
    // A mismatch costs one warning and nothing more: start-up still gets a cache object, which
    // TearDown destroys.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(starts_with(log.lines[0], "WARN Pipeline cache file was not written for this device"));
    std::remove(path.c_str());
}

}  // namespace
