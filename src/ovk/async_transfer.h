// Asynchronous transfers: buffer-to-image copies recorded once per frame on
// the dedicated transfer queue (or the graphics queue) and ordered by a
// timeline semaphore.
#pragma once

#include "vulkan_types.h"

#include <vector>

namespace ovk {

struct Context;

constexpr uint32_t ASYNC_TRANSFER_FRAMES = 3;
constexpr uint32_t ASYNC_TRANSFER_MAX_PENDING = 64;

struct Transfer_Frame {
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    bool in_use = false;
    uint64_t timeline_value = 0;
};

// One copy of tightly packed rows from a buffer into an image subresource,
// with the layout moves around it.
struct Transfer_Op {
    VkBuffer src_buffer = VK_NULL_HANDLE;
    VkDeviceSize src_offset = 0;
    VkImage dst_image = VK_NULL_HANDLE;
    VkExtent3D dst_extent{};
    VkOffset3D dst_offset{};
    VkImageSubresourceLayers subresource{};
    VkImageLayout old_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageLayout new_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
};

struct Async_Transfer {
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queue_family = 0;
    bool has_dedicated = false;
    std::vector<Transfer_Frame> frames;
    uint32_t current_frame = 0;
    uint32_t frame_count = 0;
    VkSemaphore timeline_sem = VK_NULL_HANDLE;
    uint64_t submitted_value = 0;  // last value a successful submission signals
    uint64_t completed_value = 0;  // the semaphore's counter as last read
    std::vector<Transfer_Op> pending;
    uint32_t max_pending = 0;
};

// Failures release everything and return Vulkan_Error (or Out_Of_Memory)
// without a message; start-up then uploads synchronously.
Error async_transfer_create(Context& ctx, Async_Transfer** out);
// Waits for the last submission, releases everything, clears the context's
// pointer.
void async_transfer_destroy(Context& ctx);

// Queues a copy for the next submit; false when max_pending are waiting.
bool async_transfer_queue(Async_Transfer& at, const Transfer_Op& op);
// Records and submits every pending copy (per frame). On success the copies
// complete when the timeline reaches `submitted_value`; on failure they stay
// pending. An empty list submits nothing.
bool async_transfer_submit(Context& ctx, Async_Transfer& at);
// Reads the timeline into `completed_value` (end of every frame).
void async_transfer_poll(Context& ctx, Async_Transfer& at);

}  // namespace ovk
