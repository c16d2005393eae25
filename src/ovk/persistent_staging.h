// Persistent staging: a host-visible, host-coherent buffer divided into
// per-frame regions. A region is reused only after the GPU has signalled the
// timeline value of the frame that wrote it, and the buffer doubles (up to
// 128 MiB) when a frame used more than 80 % of it.
#pragma once

#include "vulkan_types.h"

#include <vector>

namespace ovk {

struct Context;

constexpr VkDeviceSize PERSISTENT_STAGING_DEFAULT_SIZE = 1024 * 1024;
constexpr VkDeviceSize PERSISTENT_STAGING_DEFAULT_ALIGNMENT = 16;
constexpr uint32_t PERSISTENT_STAGING_DEFAULT_FRAMES = 3;
constexpr VkDeviceSize PERSISTENT_STAGING_MAX_SIZE = 128ull * 1024 * 1024;

struct Staging_Frame {
    VkDeviceSize start_offset = 0;
    VkDeviceSize end_offset = 0;  // below start_offset when the region wrapped
    uint64_t timeline_value = 0;  // to wait for before reuse; 0 when none
    bool submitted = false;       // a queue submission signals timeline_value
};

struct Persistent_Staging {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped_ptr = nullptr;
    VkDeviceSize size = 0;
    VkDeviceSize write_offset = 0;
    VkDeviceSize alignment = 0;
    std::vector<Staging_Frame> frames;
    uint32_t current_frame = 0;
    uint32_t frame_count = 0;
    VkSemaphore timeline_sem = VK_NULL_HANDLE;  // timeline, starts at 0
    uint64_t timeline_value = 1;                // the value the next region takes
    uint64_t last_submitted_value = 0;          // highest value a submission signals
    VkDeviceSize peak_used = 0;
    bool grow_pending = false;
    bool adaptive_enabled = false;  // no size was configured
};

// Zero values take the defaults (1 MiB, 16, 3 frames).
struct Persistent_Staging_Config {
    VkDeviceSize size = 0;
    VkDeviceSize alignment = 0;
    uint32_t frame_count = 0;
};

// What a frame's queue submission must signal; value 0: nothing.
struct Timeline_Signal {
    VkSemaphore semaphore = VK_NULL_HANDLE;
    uint64_t value = 0;
};

// Failures release everything and return Vulkan_Error (or Out_Of_Memory)
// without a message; start-up then goes on without persistent staging.
Error persistent_staging_create(Context& ctx, const Persistent_Staging_Config& config, Persistent_Staging** out);
// Waits for every submitted region, releases everything, clears the
// context's pointer.
void persistent_staging_destroy(Context& ctx);

// Doubles the buffer. The new buffer is made before the old one is released,
// so a failure leaves the old buffer in place. Returns whether it grew.
bool persistent_staging_grow(Context& ctx, Persistent_Staging& ps);

// Start of frame: a pending growth, then the next frame slot, waiting for
// its earlier region only when a submission really signals it.
void persistent_staging_begin_frame(Context& ctx, Persistent_Staging& ps);
// End of frame: closes the frame's region; a non-empty region gets a
// timeline value that the frame's submission must signal. Call
// persistent_staging_frame_submitted once that submission has succeeded.
Timeline_Signal persistent_staging_end_frame(Persistent_Staging& ps);
void persistent_staging_frame_submitted(Persistent_Staging& ps);

// n bytes of the current frame's region. At the end of the buffer the
// region continues at offset 0 once all submitted work is done, provided it
// does not reach into this frame's own bytes; otherwise false (and, when
// adaptive, a growth at the next frame start).
bool persistent_staging_allocate(Context& ctx, Persistent_Staging& ps, VkDeviceSize n, VkDeviceSize* out_offset,
                                 void** out_ptr);

}  // namespace ovk
