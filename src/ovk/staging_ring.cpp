/*
 * Hands out upload space from one mapped buffer and decides at start-up which upload routes exist.
 * init_upload_paths either sets up the ReBAR scratch buffer and stops there, or builds the ring
 * and tries the optional routes after it. The ring's state lives in ctx.staging_ring:
 * staging_ring_allocate moves write_offset forward through the mapping and, when a request no
 * longer fits, waits for the GPU and starts again at offset 0. The swapchain must exist before the
 * ring does, and a failure while building the ring passes through release_ring, which leaves the
 * state empty.
 */
#include "staging_ring.h"

#include "flags.h"
#include "log.h"
#include "ovk.h"
#include "vulkan_utils.h"

#include <cstring>

namespace ovk {

namespace {

constexpr VkDeviceSize MIB = 1024 * 1024;
constexpr uint64_t ONE_SECOND_NS = 1'000'000'000ull;

bool ignore_rebar = false;

// Works on a half-built ring too, because each handle is tested before it is released. The final
// assignment clears the handles, so a second call finds nothing to free. The GPU must be done with
// the buffer by then.
void release_ring(Context& ctx) {
    Staging_Ring& ring = ctx.staging_ring;
    for (VkFence& fence : ring.frame_fences) {
        if (fence != VK_NULL_HANDLE) vkDestroyFence(ctx.device, fence, nullptr);
        fence = VK_NULL_HANDLE;
    }
    if (ring.mapped_ptr) vkUnmapMemory(ctx.device, ring.memory);
    if (ring.memory) vkFreeMemory(ctx.device, ring.memory, nullptr);
    if (ring.buffer) vkDestroyBuffer(ctx.device, ring.buffer, nullptr);
    ring = {};
}

Error fail(Context& ctx, const char* message, VkResult r) {
    VX_LOG_ERROR("%s %s", message, vk_result_name(r));
    release_ring(ctx);
    return vk_result_to_error(r);
}

// Call this after write_offset has moved, since use is measured from the current frame's start
// offset up to it.
void note_use(Staging_Ring& ring) {
    VkDeviceSize used = ring.write_offset - ring.frame_offsets[ring.current_frame];
    if (used > ring.peak_used) ring.peak_used = used;
}

}  // namespace

Error init_staging_ring(Context& ctx) {
    OVK_ASSERT(!ctx.swapchain.images.empty(), "init_staging_ring: swapchain must be initialized first");
    Staging_Ring& ring = ctx.staging_ring;
    const int64_t configured_mb = renderer_flags.staging_ring_mb;
    // A configured 64 gives 64 MiB; 0 or a negative value gives 1 MiB and, further down, turns
    // adaptive_enabled on.
    const VkDeviceSize size = configured_mb >= 1 ? static_cast<VkDeviceSize>(configured_mb) * MIB : MIB;

    auto bi = vk_struct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bi.size = size;
    bi.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkResult r = vkCreateBuffer(ctx.device, &bi, nullptr, &ring.buffer);
    if (r != VK_SUCCESS) return fail(ctx, "Failed to create staging ring buffer:", r);

    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(ctx.device, ring.buffer, &req);
    uint32_t type_index = 0;
    if (!find_memory_type(ctx.physical_device.memory_properties, req.memoryTypeBits,
                          VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &type_index)) {
        VX_LOG_ERROR("No suitable memory type for staging ring buffer");
        release_ring(ctx);
        return Error::Runtime_Error;
    }
    auto mi = vk_struct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    // The driver may need more bytes than the buffer's own size, so the larger of the two is
    // allocated.
    mi.allocationSize = size < req.size ? req.size : size;
    mi.memoryTypeIndex = type_index;
    r = vkAllocateMemory(ctx.device, &mi, nullptr, &ring.memory);
    if (r != VK_SUCCESS) return fail(ctx, "Failed to allocate staging ring memory:", r);
    r = vkBindBufferMemory(ctx.device, ring.buffer, ring.memory, 0);
    if (r != VK_SUCCESS) return fail(ctx, "Failed to bind staging ring memory:", r);
    r = vkMapMemory(ctx.device, ring.memory, 0, size, 0, &ring.mapped_ptr);
    if (r != VK_SUCCESS) {
        // Cleared so that release_ring does not unmap memory that was never mapped.
        ring.mapped_ptr = nullptr;
        return fail(ctx, "Failed to map staging ring memory:", r);
    }
    ring.size = size;
    ring.write_offset = 0;

    size_t images = ctx.swapchain.images.size();
    // The image count is held between 2 and 4: 1 image gives 2 frames, 3 give 3, and 6 give 4, the
    // length of the fence array.
    ring.num_frames = static_cast<uint32_t>(images < 2 ? 2 : images > STAGING_RING_MAX_FRAMES ? STAGING_RING_MAX_FRAMES
                                                                                               : images);
    ring.adaptive_enabled = configured_mb < 1;
    auto fi = vk_struct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    // Created signalled, so a wait on a fence that no submission has used yet returns at once.
    fi.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    for (uint32_t i = 0; i < ring.num_frames; ++i) {
        r = vkCreateFence(ctx.device, &fi, nullptr, &ring.frame_fences[i]);
        if (r != VK_SUCCESS) {
            ring.frame_fences[i] = VK_NULL_HANDLE;
            return fail(ctx, "Failed to create staging ring fence:", r);
        }
    }
    ctx.pending_copies.clear();
    VX_LOG_INFO("Staging ring buffer initialized: %llu MB", static_cast<unsigned long long>(size / MIB));
    return Error::Ok;
}

// Waits for the frame fences without a time limit before freeing what their work may read.
// Swapping with an empty vector also gives back the list's storage, which clear() would keep.
void destroy_staging_ring(Context& ctx) {
    Staging_Ring& ring = ctx.staging_ring;
    for (VkFence fence : ring.frame_fences)
        if (fence != VK_NULL_HANDLE) vkWaitForFences(ctx.device, 1, &fence, VK_TRUE, UINT64_MAX);
    release_ring(ctx);
    std::vector<Pending_Copy>().swap(ctx.pending_copies);
}

bool staging_ring_allocate(Context& ctx, VkDeviceSize n, VkDeviceSize* out_offset, void** out_ptr) {
    *out_offset = 0;
    *out_ptr = nullptr;
    Staging_Ring& ring = ctx.staging_ring;
    if (ring.buffer == VK_NULL_HANDLE || ring.size == 0) return false;

    // Rounds up to the next multiple of 16: offset 100 becomes 112, while 112 stays as it is.
    VkDeviceSize aligned = (ring.write_offset + STAGING_RING_ALIGNMENT - 1) / STAGING_RING_ALIGNMENT *
                           STAGING_RING_ALIGNMENT;
    // Testing aligned against the size first keeps the subtraction from wrapping below zero, and
    // comparing n with the space left avoids an overflow in aligned + n.
    if (aligned <= ring.size && n <= ring.size - aligned) {
        ring.write_offset = aligned + n;
        note_use(ring);
        *out_offset = aligned;
        *out_ptr = static_cast<char*>(ring.mapped_ptr) + aligned;
        return true;
    }

    // Wrapping reuses the start of the ring, so every copy that may still
    // read from it must have executed first.
    if (ring.num_frames > 0) {
        VkFence fence = ring.frame_fences[(ring.current_frame + 1) % ring.num_frames];
        if (fence != VK_NULL_HANDLE &&
            vkWaitForFences(ctx.device, 1, &fence, VK_TRUE, ONE_SECOND_NS) != VK_SUCCESS) {
            VX_LOG_WARN("Staging ring: timeout waiting for fence");
            return false;
        }
    }
    // A fence covers one submission, while the idle wait covers everything already submitted to
    // the graphics queue, including copies made outside a frame.
    if (ctx.queues.graphics_queue != VK_NULL_HANDLE && vkQueueWaitIdle(ctx.queues.graphics_queue) != VK_SUCCESS) {
        VX_LOG_WARN("Staging ring: timeout waiting for fence");
        return false;
    }
    ring.write_offset = 0;
    // A request larger than the whole ring fails even after the wrap; the outputs then keep the 0
    // and null set on entry.
    if (n <= ring.size) {
        ring.write_offset = n;
        note_use(ring);
        *out_offset = 0;
        *out_ptr = ring.mapped_ptr;
        return true;
    }
    VX_LOG_WARN("Staging ring: allocation of %llu bytes failed (ring size: %llu, current offset: %llu)",
                static_cast<unsigned long long>(n), static_cast<unsigned long long>(ring.size),
                static_cast<unsigned long long>(ring.write_offset));
    return false;
}

void upload_paths_ignore_rebar_for_tests(bool ignore) { ignore_rebar = ignore; }

Error init_upload_paths(Context& ctx) {
    // Returning from this branch leaves the staging ring unbuilt, and staging_ring_allocate
    // answers false for a ring without a buffer.
    if (ctx.rebar_info.available && !ignore_rebar) {
        Error e = rebar_upload_scratch_init(ctx);
        if (e != Error::Ok) VX_LOG_ERROR("Failed to initialize ReBAR upload scratch buffer");
        return e;
    }
    Error e = init_staging_ring(ctx);
    if (e != Error::Ok) {
        VX_LOG_ERROR("Failed to initialize staging ring buffer");
        return e;
    }
    if (is_small_profile(renderer_flags.profile)) {
        VX_LOG_INFO("Persistent staging disabled for small profile");
        return Error::Ok;
    }
    Persistent_Staging_Config config;
    const int64_t mb = renderer_flags.persistent_staging_mb;
    const int64_t frames = renderer_flags.persistent_frames;
    // Negative options are turned into 0 before the unsigned conversion, which would otherwise
    // make huge values of them.
    config.size = mb > 0 ? static_cast<VkDeviceSize>(mb) * MIB : 0;
    config.frame_count = frames > 0 ? static_cast<uint32_t>(frames) : 0;
    if (persistent_staging_create(ctx, config, &ctx.persistent_staging) != Error::Ok) {
        VX_LOG_WARN("Failed to create persistent staging buffer, using fallback path");
        // The pointer is nulled after a failure so that later code sees no persistent staging;
        // start-up still succeeds, because the ring already exists.
        ctx.persistent_staging = nullptr;
    }
    if (async_transfer_create(ctx, &ctx.async_transfer) != Error::Ok) {
        VX_LOG_WARN("Failed to create async transfer queue, using synchronous uploads");
        ctx.async_transfer = nullptr;
    }
    return Error::Ok;
}

}  // namespace ovk
