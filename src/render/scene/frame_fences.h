// Waiting for the GPU to finish the frames in flight, before resources those
// frames read (atlas textures about to be replaced, everything at clean-up)
// are changed or destroyed.
#pragma once

#include "vulkan_types.h"

#include <cstdint>

namespace ovk {
struct Context;
}

// Fences gathered into one wait at most.
inline constexpr uint32_t FRAME_FENCE_WAIT_BATCH = 64;

// Returns when every submitted frame has finished: the in-flight fence of
// each frame, every image's in-flight fence, the staging ring's frame fences.
// `recording_frame` is the frame slot whose commands are being recorded
// (-1 when none): its fence was reset at the frame's start and signals only
// after this frame's submit, so it is left out wherever it appears, or the
// wait could never return. A failed wait returns as if it had succeeded.
void vx_wait_all_frame_fences(ovk::Context& ctx, int64_t recording_frame);

// The gathering behind vx_wait_all_frame_fences: the fences in order (frames,
// images, staging ring; null ones and the recording frame's left out), handed
// to `wait` in batches of at most FRAME_FENCE_WAIT_BATCH.
using Frame_Fence_Wait = void (*)(void* user, const VkFence* fences, uint32_t count);
void frame_fences_wait_in_batches(const ovk::Context& ctx, int64_t recording_frame, Frame_Fence_Wait wait,
                                  void* user);

// One wait for all `count` fences, without a time-out.
void vx_wait_for_frame_fences(ovk::Context& ctx, const VkFence* fences, uint32_t count);
