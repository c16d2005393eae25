// Context teardown and the leak report.
#include "teardown.h"

#include "buffer.h"
#include "log.h"
#include "named_file.h"
#include "ovk.h"
#include "pipeline.h"
#include "sampler.h"
#include "shader.h"
#include "texture.h"


namespace ovk {

namespace {

// Each slot marked in use, from index 0 up: a warning, then the release.
template <typename T, typename Tag, typename Release>
void sweep_pool(Handle_Pool<T, Tag>& pool, const char* message, uint32_t* count, Release release) {
    // The size is read again on each pass, so the loop has no fixed bound and ends at the first
    // index past the last slot; an empty pool ends it at once.
    for (uint32_t i = 0;; ++i) {
        Handle<Tag> handle;
        {
            // The lock covers only the look at one slot and is dropped before the release, so the
            // release can take the pool's mutex itself without deadlock.
            std::lock_guard lock(pool.mutex);
            if (i >= pool.entries.size()) break;
            if (!pool.entries[i].in_use) continue;
            // The handle takes the slot's current generation, so it matches the live entry: slot 4
            // at generation 7 gives {4, 7}.
            handle = {i, pool.entries[i].generation};
        }
        VX_LOG_WARN("%s %s pool, index: %u", message, pool.type_name.c_str(), i);
        *count += 1;
        release(handle);
    }
}

// Saves the cache's contents to disk, then destroys it. A failed query or write costs only the
// saved file, since the destroy runs either way.
void destroy_pipeline_cache(Context& ctx) {
    if (ctx.pipeline_cache == VK_NULL_HANDLE) return;
    size_t size = 0;
    // With a null data pointer the call only reports the byte count; the second call fills a
    // buffer of that size.
    if (vkGetPipelineCacheData(ctx.device, ctx.pipeline_cache, &size, nullptr) == VK_SUCCESS && size >= 1) {
        std::vector<uint8_t> data(size);
        if (vkGetPipelineCacheData(ctx.device, ctx.pipeline_cache, &size, data.data()) == VK_SUCCESS) {
            // The second call sets size to the bytes really written, so the unused tail is cut:
            // 4096 offered and 4000 written leaves 4000.
            data.resize(size);
            write_file_atomically(pipeline_cache_path(ctx), data);
        }
    }
    vkDestroyPipelineCache(ctx.device, ctx.pipeline_cache, nullptr);
    ctx.pipeline_cache = VK_NULL_HANDLE;
}

}  // namespace

// The view borrows the caller's bytes without copying them, so data must stay valid until the
// replacement returns.
bool write_file_atomically(const std::string& path, std::span<const uint8_t> data) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    const Named_File_Result written = named_file_replace(path, bytes, 0644, false);
    if (!written.ok()) VX_LOG_WARN("Pipeline cache not saved to %s: %s", path.c_str(), named_file_reason(written).c_str());
    return written.ok();
}

// The result counts slots found in use, including query pools that are merely reported, so it can
// exceed the number of objects destroyed.
uint32_t destroy_all_remaining_resources(Context& ctx) {
    Handle_Pools& p = ctx.handle_pools;
    uint32_t count = 0;
    sweep_pool(p.buffers, "Destroying leaked buffer from", &count,
               [&](Buffer_Handle h) { destroy_buffer_handle(ctx, h); });
    sweep_pool(p.textures, "Destroying leaked texture from", &count,
               [&](Texture_Handle h) { destroy_texture_handle(ctx, h); });
    sweep_pool(p.shader_modules, "Destroying leaked shader module from", &count,
               [&](Shader_Module_Handle h) { destroy_shader_module_handle(ctx, h); });
    sweep_pool(p.samplers, "Destroying leaked sampler from", &count,
               [&](Sampler_Handle h) { destroy_sampler_handle(ctx, h); });
    sweep_pool(p.graphics_pipelines, "Destroying leaked graphics pipeline from", &count, [&](Untagged_Handle h) {
        // The lookup has to come before the slot is freed, because the entry leads to the heap
        // object that holds the Vulkan handles. Null members are skipped, so a half-built pipeline
        // can pass through here.
        if (Graphics_Pipeline* gp = lookup_handle(p.graphics_pipelines, h)) {
            if (gp->pipeline) vkDestroyPipeline(ctx.device, gp->pipeline, nullptr);
            if (gp->pipeline_layout) vkDestroyPipelineLayout(ctx.device, gp->pipeline_layout, nullptr);
            if (gp->descriptor_set_layout)
                vkDestroyDescriptorSetLayout(ctx.device, gp->descriptor_set_layout, nullptr);
            delete gp;
        }
        free_handle(p.graphics_pipelines, h);
    });
    // Reported only: the slot stays live and is counted again by its pool.
    sweep_pool(p.query_pools, "Leaked query pool from", &count, [](Untagged_Handle) {});
    sweep_pool(p.descriptor_pools, "Destroying leaked descriptor pool from", &count,
               [&](Descriptor_Pool_Handle h) { free_descriptor_pool_handle(ctx, h); });
    sweep_pool(p.descriptor_set_layouts, "Destroying leaked descriptor set layout from", &count,
               [&](Untagged_Handle h) { free_descriptor_set_layout_handle(ctx, h); });
    sweep_pool(p.pipelines, "Destroying leaked reflected pipeline from", &count,
               [&](Pipeline_Handle h) { destroy_pipeline(ctx, h); });
    sweep_pool(p.layouts, "Destroying leaked reflected layout from", &count,
               [&](Untagged_Handle h) { destroy_layout(ctx, h); });
    if (count >= 1) VX_LOG_INFO("Cleaned up %u leaked resources", count);
    return count;
}

// Tears down from dependents to owners: device objects, allocator, device, then messenger, surface
// and instance. The null checks let it run on a context whose setup stopped early.
void destroy_context(Context& ctx) {
    // Vulkan forbids destroying objects that pending work still uses, so the queues must drain
    // first.
    if (ctx.device) vkDeviceWaitIdle(ctx.device);
    if (ctx.device) {
        destroy_frame_resources(ctx);
        destroy_swapchain(ctx);
        async_transfer_destroy(ctx);
        persistent_staging_destroy(ctx);
        rebar_upload_scratch_destroy(ctx);
        destroy_staging_ring(ctx);
        destroy_framebuffer_cache(ctx.framebuffer_cache);
        destroy_pipeline_cache(ctx);
    }
    VX_LOG_INFO("Checking for leaked resources...");
    // Runs after the context's own parts are gone, so handles they gave back are not reported as
    // leaks.
    if (ctx.device) destroy_all_remaining_resources(ctx);
    destroy_handle_pools(ctx.handle_pools);
    if (ctx.vma_allocator) {
        // The allocator must outlive the buffers and images released above, yet go before the
        // device it allocates from.
        vma_destroy_allocator(ctx.vma_allocator);
        ctx.vma_allocator = nullptr;
    }
    if (ctx.device) vkDestroyDevice(ctx.device, nullptr);
    if (ctx.debug_messenger) {
        // This is an extension function, so its address is fetched from the instance, which must
        // still exist here.
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(ctx.instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(ctx.instance, ctx.debug_messenger, nullptr);
    }
    if (ctx.validation_log_file) {
        std::fclose(ctx.validation_log_file);
        ctx.validation_log_file = nullptr;
    }
    // A surface belongs to the instance and has to be destroyed before it.
    destroy_surface(ctx);
    if (ctx.instance) vkDestroyInstance(ctx.instance, nullptr);
    ctx.physical_device.queue_family_properties.clear();
    ctx.instance_extensions.clear();
    ctx.device_extensions.clear();
    ctx.validation_layers.clear();
}

}  // namespace ovk
