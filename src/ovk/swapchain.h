// The per-frame protocol: frames in flight with their command buffers,
// semaphores and fences, begin_frame / end_frame, the swapchain and its
// recreation after a resize, the depth buffer that follows the swapchain's
// size, the framebuffer cache and the indirect draw of the batches.
#pragma once

#include "handle_pool.h"
#include "vulkan_types.h"

#include <span>
#include <unordered_map>

namespace ovk {

struct Context;
struct App;

// The renderer's per-frame arrays (geometry pool, buffer sets, descriptor
// sets) rotate over three slots, so no more frames may be in flight; the
// swapchain may still have more images.
constexpr uint32_t MAX_FRAMES_IN_FLIGHT = 3;

struct Framebuffer_Entry {
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    uint64_t last_used_frame = 0;
};

struct Framebuffer_Cache {
    std::unordered_map<uint64_t, Framebuffer_Entry> entries;
    VkDevice device = VK_NULL_HANDLE;
    uint32_t max_frames_unused = 10;
};

void init_framebuffer_cache(Framebuffer_Cache& cache, VkDevice device);
void destroy_framebuffer_cache(Framebuffer_Cache& cache);
// Destroys entries unused for more than max_frames_unused frames.
void cleanup_unused_framebuffers(Framebuffer_Cache& cache, uint64_t current_frame);

// ---- Pure choices, testable without a surface --------------------------------

VkSurfaceFormatKHR choose_swap_surface_format(std::span<const VkSurfaceFormatKHR> formats);
VkPresentModeKHR choose_present_mode(std::span<const VkPresentModeKHR> available, bool requested_set,
                                     VkPresentModeKHR requested);
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& caps, bool small_profile);
VkExtent2D choose_swap_extent(const VkSurfaceCapabilitiesKHR& caps, uint32_t width, uint32_t height);
uint32_t frames_in_flight_for(size_t swapchain_images);
// Refresh from a display mode's float rate or numerator/denominator, else
// the previous rate when positive, else 60.
double refresh_rate_from(double rate, int64_t numerator, int64_t denominator, double previous);

// ---- Swapchain and frames ------------------------------------------------------

Error create_swapchain(Context& ctx, uint32_t width, uint32_t height);
void destroy_swapchain(Context& ctx);
Error create_frame_resources(Context& ctx);
void destroy_frame_resources(Context& ctx);

struct Frame_Begin {
    uint32_t image_index = 0;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    bool skipped = false;  // the swapchain was recreated; no frame to record
};

// Needs the App for the recreation that an out-of-date acquire triggers.
Error begin_frame(App& app, Frame_Begin* out);
// `extra_signal` (may be empty) is added to the submit: a timeline value the
// frame's work must signal. Swapchain_Out_Of_Date after a recreation.
// `submitted` tells whether the frame's work reached the queue, which a
// failed present does not undo.
Error end_frame(App& app, uint32_t image_index, VkSemaphore extra_signal = VK_NULL_HANDLE,
                uint64_t extra_signal_value = 0, bool* submitted = nullptr);

// Rebuilds the swapchain, frames and depth texture for the window's size.
// After a failure the next attempt waits swapchain_retry_delay (unless the
// window's size changes meanwhile) and returns the last error until then;
// only the first failure of a run is logged, and the run ends with the next
// success.
Error handle_swapchain_recreation(App& app);

struct Swapchain_Retry {
    int64_t failures = 0;  // consecutive failed recreations
    Error last_error = Error::Ok;
    double next_attempt = 0;  // steady-clock seconds
    int32_t width = 0, height = 0;  // the window size that failed
};

// Seconds before the next attempt after `failures` (at least 1) failures in
// a row: 50 ms, doubling, at most 2 s.
double swapchain_retry_delay(int64_t failures);

// True when there is a swapchain with frames to draw into.
bool swapchain_ready(const Context& ctx);

// Moves a depth texture into the depth attachment layout from the layout
// recorded for it, and records the new layout.
Error transition_depth_to_attachment(Context& ctx, Texture_Handle texture);
// The first depth format with optimal-tiling attachment support.
VkFormat choose_depth_format(Context& ctx);
// Creates the depth texture for the swapchain extent and moves it into the
// attachment layout; `what` names the failure messages' occasion.
Error create_depth_texture(App& app);
// Refresh rate of the window's display into display_refresh_hz and
// frame_time_target.
void update_refresh_timing(App& app);

// True while the device is still drawing the frame submitted last.
bool last_frame_in_progress(const Context& ctx);

// The indexed indirect draws of `indirect`, under each of the context's
// draw rectangles in turn, or once under the scissor already set.
void cmd_draw_indexed_indirect_in_rects(Context& ctx, VkCommandBuffer cmd, VkBuffer indirect, uint32_t draw_count);
// A batch's pipeline, sets and buffers, then its draws: the vertices at
// vertex binding 0, the instance records at binding 1.
void cmd_draw_batch_indirect(Context& ctx, VkCommandBuffer cmd, Pipeline_Handle pipeline,
                             Descriptor_Set_Handle set0, bool bind_set0, VkDescriptorSet set1, bool bind_set1,
                             Buffer_Handle vertex_buffer, Buffer_Handle instance_buffer, Buffer_Handle index_buffer,
                             Buffer_Handle indirect_buffer, uint32_t draw_count);

}  // namespace ovk
