// The staging ring: a host-visible, host-coherent buffer from which uploads
// take bump-allocated regions when the device has no ReBAR memory. Also the
// start-up step that chooses between the ring and the ReBAR scratch buffer.
#pragma once

#include "vulkan_types.h"

namespace ovk {

struct Context;

constexpr uint32_t STAGING_RING_MAX_FRAMES = 4;
constexpr VkDeviceSize STAGING_RING_ALIGNMENT = 16;

struct Staging_Ring {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;  // allocated directly, not through the block allocator
    void* mapped_ptr = nullptr;
    VkDeviceSize size = 0;
    VkDeviceSize write_offset = 0;  // bytes used from the start
    uint32_t num_frames = 0;        // 2 to 4
    VkDeviceSize frame_offsets[STAGING_RING_MAX_FRAMES] = {};
    VkFence frame_fences[STAGING_RING_MAX_FRAMES] = {};
    uint32_t current_frame = 0;
    VkDeviceSize peak_used = 0;
    bool grow_pending = false;
    bool adaptive_enabled = false;  // no ring size was configured
};

// A copy out of the ring waiting to be recorded. Buffer creation uploads at
// once, so nothing queues these today; the list is kept for producers that
// record their copies into a frame.
struct Pending_Copy {
    VkDeviceSize src_offset = 0;
    VkBuffer dst_buffer = VK_NULL_HANDLE;
    VkDeviceSize dst_offset = 0;
    VkDeviceSize size = 0;
    bool is_image = false;
    VkImage image = VK_NULL_HANDLE;
    VkExtent3D image_extent{};
    VkImageSubresourceLayers image_subresource{};
};

// The ring's size comes from the staging_ring_mb option (at least 1 MiB) and
// its frame count from the swapchain, which must exist.
Error init_staging_ring(Context& ctx);
void destroy_staging_ring(Context& ctx);

// n bytes, 16-byte aligned. A region stays valid until the ring wraps over
// it; before wrapping the ring waits until the GPU has executed everything
// that may still read from it.
bool staging_ring_allocate(Context& ctx, VkDeviceSize n, VkDeviceSize* out_offset, void** out_ptr);

// Start-up's choice of upload path: with ReBAR the scratch buffer alone;
// otherwise the staging ring, then, unless the profile is small, persistent
// staging and the asynchronous transfer queue (whose failures only warn).
Error init_upload_paths(Context& ctx);

// For tests on devices that always have ReBAR memory (the software device):
// take the staging road anyway so the ring and transfer paths run too.
void upload_paths_ignore_rebar_for_tests(bool ignore);

}  // namespace ovk
