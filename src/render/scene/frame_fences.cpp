// Frame fences: see the header.
#include "frame_fences.h"

#include "log.h"
#include "ovk.h"

#include <vector>

// Blocks the calling thread until the GPU has signalled a Vulkan context's fences. One function
// gathers the handles into a stack array and passes them on through a callback; the full wait
// supplies a callback that ends in vkWaitForFences.
void vx_wait_for_frame_fences(ovk::Context& ctx, const VkFence* fences, uint32_t count) {
    if (ctx.device == VK_NULL_HANDLE || count == 0) return;
    const VkResult r = vkWaitForFences(ctx.device, count, fences, VK_TRUE, UINT64_MAX);
    if (r != VK_SUCCESS) VX_LOG_ERROR("Waiting for frame fences failed: %d", static_cast<int>(r));
}

void frame_fences_wait_in_batches(const ovk::Context& ctx, int64_t recording_frame, Frame_Fence_Wait wait,
                                  void* user) {
    VkFence skip = VK_NULL_HANDLE;
    // An index of -1 or past the last frame leaves skip null, which excludes nothing extra, since
    // add drops null fences anyway.
    if (recording_frame >= 0 && static_cast<size_t>(recording_frame) < ctx.frames.size())
        skip = ctx.frames[static_cast<size_t>(recording_frame)].in_flight_fence;
    VkFence batch[FRAME_FENCE_WAIT_BATCH];
    uint32_t n = 0;
    auto add = [&](VkFence f) {
        if (f == VK_NULL_HANDLE || f == skip) return;
        // A full batch goes out only when another fence arrives: 64 fences make one wait, 65 make
        // two, of 64 and 1.
        if (n == FRAME_FENCE_WAIT_BATCH) {
            wait(user, batch, n);
            n = 0;
        }
        batch[n++] = f;
    };
    for (const ovk::Frame_Data& frame : ctx.frames) add(frame.in_flight_fence);
    for (VkFence f : ctx.images_in_flight) add(f);
    for (VkFence f : ctx.staging_ring.frame_fences) add(f);
    if (n > 0) wait(user, batch, n);
}

void vx_wait_all_frame_fences(ovk::Context& ctx, int64_t recording_frame) {
    if (ctx.device == VK_NULL_HANDLE) return;
    frame_fences_wait_in_batches(
        ctx, recording_frame,
        [](void* user, const VkFence* fences, uint32_t count) {
            vx_wait_for_frame_fences(*static_cast<ovk::Context*>(user), fences, count);
        },
        &ctx);
}
