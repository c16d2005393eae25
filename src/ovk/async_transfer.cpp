/*
 * Batches buffer-to-image copies on the CPU and sends them to one queue as a single command buffer
 * per submit. Ops collect in a pending list, submit records them into the next slot of a small
 * ring of command pools, and one timeline semaphore tells when a slot's work is done and its
 * command buffer may be recorded again. Creation picks the queue and must come first; destruction
 * waits for the last submission before it frees anything. The functions take no lock, so calls
 * that share one Async_Transfer have to be serialized.
 */
#include "async_transfer.h"

#include "log.h"
#include "ovk.h"
#include "vulkan_utils.h"

#include <memory>
#include <new>

namespace ovk {

namespace {

// Serves both a half-built object and a complete one, so each handle is tested before it is
// destroyed. Destroying a pool also frees its command buffer. There is no wait here: the GPU must
// be done with the pools and the semaphore already.
void release(Context& ctx, Async_Transfer& at) {
    if (at.timeline_sem) vkDestroySemaphore(ctx.device, at.timeline_sem, nullptr);
    at.timeline_sem = VK_NULL_HANDLE;
    for (Transfer_Frame& f : at.frames)
        if (f.command_pool) vkDestroyCommandPool(ctx.device, f.command_pool, nullptr);
    at.frames.clear();
}

VkImageMemoryBarrier layout_barrier(const Transfer_Op& op, VkImageLayout from, VkImageLayout to, VkAccessFlags src,
                                    VkAccessFlags dst) {
    // VkImageSubresourceLayers names a single mip level, so the range has a level count of 1 and
    // takes the op's layers as they are.
    VkImageSubresourceRange range{op.subresource.aspectMask, op.subresource.mipLevel, 1,
                                  op.subresource.baseArrayLayer, op.subresource.layerCount};
    return image_layout_barrier(op.dst_image, range, from, to, src, dst);
}

}  // namespace

Error async_transfer_create(Context& ctx, Async_Transfer** out) {
    *out = nullptr;
    // The unique_ptr frees only the struct on an early return. Its Vulkan handles have no
    // destructor, so the failure paths below call release first.
    std::unique_ptr<Async_Transfer> at(new (std::nothrow) Async_Transfer());
    if (!at) return Error::Out_Of_Memory;
    at->frame_count = ASYNC_TRANSFER_FRAMES;
    at->max_pending = ASYNC_TRANSFER_MAX_PENDING;

    const uint32_t transfer = ctx.queues.transfer_family;
    // An ignored family, or one equal to the graphics family, means there is no separate queue to
    // use, so the copies share the graphics queue.
    if (transfer == VK_QUEUE_FAMILY_IGNORED || transfer == ctx.queues.graphics_family) {
        at->queue = ctx.queues.graphics_queue;
        at->queue_family = ctx.queues.graphics_family;
        at->has_dedicated = false;
        VX_LOG_INFO("Async transfer using graphics queue (no dedicated transfer)");
    } else {
        at->queue = ctx.queues.transfer_queue;
        at->queue_family = transfer;
        at->has_dedicated = true;
        VX_LOG_INFO("Async transfer using dedicated transfer queue");
    }

    // All slots exist with null handles before the loop fills them, so a failure at slot 1 lets
    // release destroy slot 0's pool and skip the rest.
    at->frames.resize(at->frame_count);
    for (Transfer_Frame& f : at->frames) {
        auto pi = vk_struct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        // The reset flag is required because submit resets each command buffer individually
        // instead of resetting its pool.
        pi.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pi.queueFamilyIndex = at->queue_family;
        if (vkCreateCommandPool(ctx.device, &pi, nullptr, &f.command_pool) != VK_SUCCESS) {
            f.command_pool = VK_NULL_HANDLE;
            release(ctx, *at);
            return Error::Vulkan_Error;
        }
        auto ai = vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        ai.commandPool = f.command_pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        if (vkAllocateCommandBuffers(ctx.device, &ai, &f.command_buffer) != VK_SUCCESS) {
            release(ctx, *at);
            return Error::Vulkan_Error;
        }
    }
    auto type_info = vk_struct<VkSemaphoreTypeCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO);
    type_info.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    auto si = vk_struct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    si.pNext = &type_info;
    if (vkCreateSemaphore(ctx.device, &si, nullptr, &at->timeline_sem) != VK_SUCCESS) {
        at->timeline_sem = VK_NULL_HANDLE;
        release(ctx, *at);
        return Error::Vulkan_Error;
    }
    // The queue function never lets the list grow past max_pending, and clearing keeps the
    // capacity, so queuing does not reallocate.
    at->pending.reserve(at->max_pending);
    set_debug_object_name(ctx, VK_OBJECT_TYPE_SEMAPHORE, reinterpret_cast<uint64_t>(at->timeline_sem),
                          "async_transfer_timeline");
    VX_LOG_INFO("Created async transfer: %u pools, dedicated=%s", at->frame_count,
                at->has_dedicated ? "true" : "false");
    *out = at.release();
    return Error::Ok;
}

void async_transfer_destroy(Context& ctx) {
    Async_Transfer* at = ctx.async_transfer;
    if (!at) return;
    // A value of 0 means nothing was ever submitted. Otherwise waiting for the last value is
    // enough, since the timeline only rises and reaching it implies the earlier ones.
    if (at->timeline_sem && at->submitted_value != 0) {
        auto wi = vk_struct<VkSemaphoreWaitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO);
        wi.semaphoreCount = 1;
        wi.pSemaphores = &at->timeline_sem;
        wi.pValues = &at->submitted_value;
        vkWaitSemaphores(ctx.device, &wi, UINT64_MAX);
    }
    release(ctx, *at);
    delete at;
    ctx.async_transfer = nullptr;
}

bool async_transfer_queue(Async_Transfer& at, const Transfer_Op& op) {
    if (at.pending.size() >= at.max_pending) return false;
    at.pending.push_back(op);
    return true;
}

bool async_transfer_submit(Context& ctx, Async_Transfer& at) {
    if (at.pending.empty()) return true;
    // Slots are used in turn. With 3 slots, values 1, 2 and 3 go to slots 0, 1 and 2; the fourth
    // submit returns to slot 0 and blocks until the timeline reaches 1, because a command buffer
    // still pending on the GPU must not be reset.
    Transfer_Frame& t = at.frames[at.current_frame];
    if (t.in_use && t.timeline_value != 0) {
        auto wi = vk_struct<VkSemaphoreWaitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO);
        wi.semaphoreCount = 1;
        wi.pSemaphores = &at.timeline_sem;
        wi.pValues = &t.timeline_value;
        vkWaitSemaphores(ctx.device, &wi, UINT64_MAX);
        t.in_use = false;
    }
    if (vkResetCommandBuffer(t.command_buffer, 0) != VK_SUCCESS) return false;
    auto bi = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(t.command_buffer, &bi) != VK_SUCCESS) return false;

    for (const Transfer_Op& op : at.pending) {
        // No earlier access is waited for here. With old_layout UNDEFINED the subresource's
        // previous contents may be discarded, so an op that fills only part of it and wants to
        // keep the rest must give the real layout.
        VkImageMemoryBarrier to_dst = layout_barrier(op, op.old_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                                                     VK_ACCESS_TRANSFER_WRITE_BIT);
        vkCmdPipelineBarrier(t.command_buffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &to_dst);
        // Row length and image height stay 0 from the initializer, which tells Vulkan that the
        // rows are tightly packed to the copy extent.
        VkBufferImageCopy copy{};
        copy.bufferOffset = op.src_offset;
        copy.imageSubresource = op.subresource;
        copy.imageOffset = op.dst_offset;
        copy.imageExtent = op.dst_extent;
        vkCmdCopyBufferToImage(t.command_buffer, op.src_buffer, op.dst_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                               &copy);
        VkImageMemoryBarrier to_new = layout_barrier(op, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, op.new_layout,
                                                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
        vkCmdPipelineBarrier(t.command_buffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0,
                             0, nullptr, 0, nullptr, 1, &to_new);
    }
    if (vkEndCommandBuffer(t.command_buffer) != VK_SUCCESS) return false;

    // The value is taken only once the submission is accepted, so nothing
    // ever waits for a value no submission signals.
    const uint64_t value = at.submitted_value + 1;
    auto ti = vk_struct<VkTimelineSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO);
    ti.signalSemaphoreValueCount = 1;
    ti.pSignalSemaphoreValues = &value;
    auto submit = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.pNext = &ti;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &t.command_buffer;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &at.timeline_sem;
    if (vkQueueSubmit(at.queue, 1, &submit, VK_NULL_HANDLE) != VK_SUCCESS) return false;
    // Slot state, ring position and the pending list change only from here on. A failure above
    // therefore leaves the ops queued, and the next call retries them in the same slot. After
    // success the source buffers must stay unchanged until the timeline reaches this value.
    at.submitted_value = value;
    t.in_use = true;
    t.timeline_value = value;
    at.current_frame = (at.current_frame + 1) % at.frame_count;
    at.pending.clear();
    return true;
}

// Reads the counter without blocking; if the read fails, the previous completed_value stands.
void async_transfer_poll(Context& ctx, Async_Transfer& at) {
    uint64_t value = 0;
    if (at.timeline_sem && vkGetSemaphoreCounterValue(ctx.device, at.timeline_sem, &value) == VK_SUCCESS)
        at.completed_value = value;
}

}  // namespace ovk
