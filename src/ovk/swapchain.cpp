// Swapchain, frames in flight, the frame protocol and recreation.
#include "swapchain.h"

#include "app.h"
#include "buffer.h"
#include "flags.h"
#include "log.h"
#include "ovk.h"
#include "pipeline.h"
#include "texture.h"
#include "vulkan_utils.h"

#include <algorithm>
#include <chrono>

namespace ovk {

namespace {

// Times one blocking call when -trace-sync is on.
class Sync_Timer {
public:
    // The flag is read once here, so over() cannot meet an unset start time if tracing is switched
    // on between the two calls.
    Sync_Timer() : on_(renderer_flags.trace_sync) {
        if (on_) start_ = std::chrono::steady_clock::now();
    }
    // Milliseconds when tracing and over the threshold, else a negative value.
    double over(double threshold_ms) const {
        // Callers test for ms >= 0, so -1 serves both for tracing being off and for a call that
        // was quick enough.
        if (!on_) return -1;
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
        return ms > threshold_ms ? ms : -1;
    }

private:
    bool on_;
    std::chrono::steady_clock::time_point start_;
};

// VK_SUBOPTIMAL_KHR is a success code, but it means the swapchain no longer matches the surface
// exactly, so it leads to recreation just as the out-of-date error does.
bool is_out_of_date(VkResult r) { return r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR; }

// Set while a recreation retries after a failure: the failure was logged
// once already, so the same messages go to the debug level. Only the main
// thread builds swapchains.
bool g_retrying = false;

Log_Level failure_level() { return g_retrying ? Log_Level::Debug : Log_Level::Error; }

Error fail(const char* what, VkResult r) {
    VX_LOG(failure_level(), "%s %s", what, vk_result_name(r));
    return vk_result_to_error(r);
}

// Seconds on a clock that never runs backwards. The value has no calendar meaning and serves for
// comparison with retry.next_attempt.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// After a recorded frame was abandoned, its fence must be signalled again so
// the slot's next wait returns: an empty submit signals it.
void resignal_fence(Context& ctx, VkFence fence) {
    // A submit needs an unsignalled fence, hence the reset first; resetting one that is already
    // unsignalled does no harm. Without the empty submit, begin_frame's unlimited wait on this
    // slot would not return.
    vkResetFences(ctx.device, 1, &fence);
    vkQueueSubmit(ctx.queues.graphics_queue, 0, nullptr, fence);
}

}  // namespace

// ---------------------------------------------------------------------------
// Framebuffer cache
// ---------------------------------------------------------------------------

void init_framebuffer_cache(Framebuffer_Cache& cache, VkDevice device) {
    // Entries are dropped without destroying their framebuffers, so a cache already in use must go
    // through destroy_framebuffer_cache first, as recreate_swapchain does.
    cache.entries.clear();
    cache.device = device;
    cache.max_frames_unused = 10;
}

// The GPU must have finished with the framebuffers. The device handle stays in the cache, but
// recreation still calls init_framebuffer_cache afterwards.
void destroy_framebuffer_cache(Framebuffer_Cache& cache) {
    for (auto& [key, entry] : cache.entries)
        if (entry.framebuffer) vkDestroyFramebuffer(cache.device, entry.framebuffer, nullptr);
    cache.entries.clear();
}

// Drops framebuffers unused for more than max_frames_unused frames. With the limit at 10 and
// current_frame 100, an entry last used in frame 89 goes and one from frame 90 stays. The
// subtraction is unsigned, so last_used_frame must not lie ahead of current_frame, or the age
// wraps to a huge number.
void cleanup_unused_framebuffers(Framebuffer_Cache& cache, uint64_t current_frame) {
    for (auto it = cache.entries.begin(); it != cache.entries.end();) {
        if (current_frame - it->second.last_used_frame > cache.max_frames_unused) {
            if (it->second.framebuffer) vkDestroyFramebuffer(cache.device, it->second.framebuffer, nullptr);
            // erase returns the following entry, so this branch must not advance the iterator as
            // well.
            it = cache.entries.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------------------
// Pure choices
// ---------------------------------------------------------------------------

VkSurfaceFormatKHR choose_swap_surface_format(std::span<const VkSurfaceFormatKHR> formats) {
    if (formats.empty()) {
        VX_LOG_ERROR("choose_swap_surface_format called with empty formats array!");
        return {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    }
    for (const VkSurfaceFormatKHR& f : formats)
        if (f.format == VK_FORMAT_B8G8R8A8_SRGB && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return f;
    // With no sRGB BGRA format on offer, the surface's first entry is taken, since the swapchain
    // must use a pair that the surface listed.
    return formats[0];
}

// Vulkan requires each surface that can present to support FIFO, so that mode is returned without
// looking it up in the list.
VkPresentModeKHR choose_present_mode(std::span<const VkPresentModeKHR> available, bool requested_set,
                                     VkPresentModeKHR requested) {
    if (!requested_set) return VK_PRESENT_MODE_FIFO_KHR;
    auto offered = [&](VkPresentModeKHR m) { return std::find(available.begin(), available.end(), m) != available.end(); };
    if (offered(requested)) return requested;
    // Mailbox and immediate both let frames be presented without queueing up behind the display's
    // refresh, so each is tried in place of the other before settling for FIFO.
    if (requested == VK_PRESENT_MODE_MAILBOX_KHR && offered(VK_PRESENT_MODE_IMMEDIATE_KHR))
        return VK_PRESENT_MODE_IMMEDIATE_KHR;
    if (requested == VK_PRESENT_MODE_IMMEDIATE_KHR && offered(VK_PRESENT_MODE_MAILBOX_KHR))
        return VK_PRESENT_MODE_MAILBOX_KHR;
    VX_LOG_WARN("Requested present mode not supported; falling back");
    return VK_PRESENT_MODE_FIFO_KHR;
}

// Asks for one image above the minimum, so that the program waits less often for the presentation
// engine to give one back; the small profile saves that memory. A maxImageCount of 0 means no
// limit. A minimum of 2 gives 3, or 2 when the maximum is also 2.
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& caps, bool small_profile) {
    uint32_t n = small_profile ? caps.minImageCount : caps.minImageCount + 1;
    if (caps.maxImageCount != 0 && n > caps.maxImageCount) n = caps.maxImageCount;
    return n;
}

// Holds each side within the surface's range: a width of 2000 with a range of 1 to 1920 becomes
// 1920. A result of 0 is possible when the range itself allows it, and create_swapchain refuses
// that.
VkExtent2D choose_swap_extent(const VkSurfaceCapabilitiesKHR& caps, uint32_t width, uint32_t height) {
    return {std::clamp(width, caps.minImageExtent.width, caps.maxImageExtent.width),
            std::clamp(height, caps.minImageExtent.height, caps.maxImageExtent.height)};
}

// More slots than images would bring no gain, as each frame being recorded holds an acquired
// image.
uint32_t frames_in_flight_for(size_t swapchain_images) {
    return static_cast<uint32_t>(std::min<size_t>(swapchain_images, MAX_FRAMES_IN_FLIGHT));
}

// Prefers the direct rate, then the fraction, then the previous value, then 60. For example, rate
// 0 with 60000/1001 gives about 59.94. The result is above zero in each case, so
// update_refresh_timing can divide by it.
double refresh_rate_from(double rate, int64_t numerator, int64_t denominator, double previous) {
    if (rate > 0) return rate;
    if (numerator >= 1 && denominator != 0) {
        double r = static_cast<double>(numerator) / static_cast<double>(denominator);
        if (r > 0) return r;
    }
    return previous > 0 ? previous : 60.0;
}

// ---------------------------------------------------------------------------
// Swapchain
// ---------------------------------------------------------------------------

Error create_swapchain(Context& ctx, uint32_t width, uint32_t height) {
    Swapchain_Support support = query_swapchain_support(ctx, ctx.physical_device.device);
    VkSurfaceFormatKHR format = choose_swap_surface_format(support.formats);
    VkPresentModeKHR mode =
        choose_present_mode(support.present_modes, renderer_flags.present_mode_set, renderer_flags.present_mode);
    const VkSurfaceCapabilitiesKHR& caps = support.capabilities;
    uint32_t image_count = choose_image_count(caps, is_small_profile(renderer_flags.profile));
    VkExtent2D extent = choose_swap_extent(caps, width, height);
    VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // The kept frame picture is copied in, when the surface allows it, and
    // captures are then read from that picture. Only without it is the
    // swapchain image itself a copy source: a copy source costs the CPU
    // device a compile of its format's texture functions as the views are
    // made, before the first frame.
    if (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT)
        usage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    else if (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT)
        usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;

    // A surface may report a window larger than any image the device makes
    // (its extent range is the window's size); creating the swapchain then
    // is invalid use, so such a size is refused before the call.
    if (extent.width == 0 || extent.height == 0) {
        VX_LOG(failure_level(), "Failed to create swapchain: the window has no area (%ux%u)", extent.width,
               extent.height);
        return Error::Argument_Out_Of_Range;
    }
    VkImageFormatProperties limits{};
    // The query uses the same format, tiling and usage as the swapchain images will have, because
    // limits can differ with each of them. If the query itself fails, no limit is known and
    // creation goes ahead.
    if (vkGetPhysicalDeviceImageFormatProperties(ctx.physical_device.device, format.format, VK_IMAGE_TYPE_2D,
                                                 VK_IMAGE_TILING_OPTIMAL, usage, 0, &limits) == VK_SUCCESS &&
        (extent.width > limits.maxExtent.width || extent.height > limits.maxExtent.height)) {
        VX_LOG(failure_level(), "Failed to create swapchain: %ux%u is larger than the device's images (%ux%u)",
               extent.width, extent.height, limits.maxExtent.width, limits.maxExtent.height);
        return Error::Argument_Out_Of_Range;
    }

    auto info = vk_struct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = ctx.surface;
    // This is a minimum; the driver may create more images, which is why the real count is read
    // back below.
    info.minImageCount = image_count;
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = usage;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = mode;
    info.clipped = VK_TRUE;
    VkResult r = vkCreateSwapchainKHR(ctx.device, &info, nullptr, &ctx.swapchain.swapchain);
    if (r != VK_SUCCESS) {
        // A null handle tells swapchain_ready and destroy_swapchain that there is no swapchain.
        ctx.swapchain.swapchain = VK_NULL_HANDLE;
        return fail("Failed to create swapchain:", r);
    }

    Swapchain_Info& sc = ctx.swapchain;
    uint32_t n = 0;
    // The first call fetches the count and the second fills the array sized from it.
    vkGetSwapchainImagesKHR(ctx.device, sc.swapchain, &n, nullptr);
    sc.images.resize(n);
    vkGetSwapchainImagesKHR(ctx.device, sc.swapchain, &n, sc.images.data());
    sc.image_views.clear();
    sc.image_views.reserve(n);
    for (VkImage image : sc.images) {
        auto vi = vk_struct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        vi.image = image;
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = format.format;
        vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        r = vkCreateImageView(ctx.device, &vi, nullptr, &view);
        // The swapchain and the views made so far stay in ctx.swapchain. A view is added to the
        // list after it was created, so destroy_swapchain later frees exactly those that exist.
        if (r != VK_SUCCESS) return fail("Failed to create image view:", r);
        sc.image_views.push_back(view);
    }
    // New images start without defined contents or layout; the list keeps one entry per image, in
    // the same order as images.
    sc.image_layouts.assign(n, VK_IMAGE_LAYOUT_UNDEFINED);
    sc.format = format.format;
    sc.usage = usage;
    sc.extent = extent;
    sc.present_mode = mode;
    return Error::Ok;
}

// The views go before the swapchain whose images they refer to. The images belong to the swapchain
// and are merely forgotten here. The GPU must be idle, and a partly built or already destroyed
// swapchain is accepted.
void destroy_swapchain(Context& ctx) {
    Swapchain_Info& sc = ctx.swapchain;
    for (VkImageView v : sc.image_views)
        if (v) vkDestroyImageView(ctx.device, v, nullptr);
    sc.image_views.clear();
    sc.images.clear();
    sc.image_layouts.clear();
    if (sc.swapchain) vkDestroySwapchainKHR(ctx.device, sc.swapchain, nullptr);
    sc.swapchain = VK_NULL_HANDLE;
}

// ---------------------------------------------------------------------------
// Frame resources
// ---------------------------------------------------------------------------

Error create_frame_resources(Context& ctx) {
    // Two counts matter here: command buffers, fences and acquire semaphores exist per frame slot,
    // while images_in_flight and present_semaphores exist per swapchain image. With 5 images and a
    // slot limit of 2, there would be 2 slots and 5 present semaphores.
    const size_t images = ctx.swapchain.images.size();
    ctx.frames.assign(frames_in_flight_for(images), Frame_Data{});
    // The new list may be shorter than the old one, so an index kept from before could point past
    // its end.
    ctx.current_frame = 0;
    for (Frame_Data& f : ctx.frames) {
        auto pi = vk_struct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        // Lets begin_frame reset the slot's command buffer by itself, without resetting the pool.
        pi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pi.queueFamilyIndex = ctx.queues.graphics_family;
        VkResult r = vkCreateCommandPool(ctx.device, &pi, nullptr, &f.command_pool);
        if (r != VK_SUCCESS) {
            // Nulled so that destroy_frame_resources skips a handle that was not created.
            f.command_pool = VK_NULL_HANDLE;
            return fail("Failed to create command pool:", r);
        }
        auto ai = vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        ai.commandPool = f.command_pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        r = vkAllocateCommandBuffers(ctx.device, &ai, &f.command_buffer);
        if (r != VK_SUCCESS) return fail("Failed to allocate command buffer:", r);
        auto si = vk_struct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
        r = vkCreateSemaphore(ctx.device, &si, nullptr, &f.image_available_semaphore);
        if (r == VK_SUCCESS) r = vkCreateSemaphore(ctx.device, &si, nullptr, &f.render_finished_semaphore);
        if (r != VK_SUCCESS) return fail("Failed to create semaphore:", r);
        auto fi = vk_struct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        // begin_frame waits on this fence before anything has been submitted with it, so it has to
        // start signalled.
        fi.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        r = vkCreateFence(ctx.device, &fi, nullptr, &f.in_flight_fence);
        if (r != VK_SUCCESS) return fail("Failed to create fence:", r);
    }
    // A null entry means that no frame has rendered to the image since the swapchain was made.
    ctx.images_in_flight.assign(images, VK_NULL_HANDLE);
    // The fence tells when rendering ends, not when presentation has finished waiting on its
    // semaphore. Acquiring the same image again does show that, so these semaphores are tied to
    // images rather than to frame slots.
    ctx.present_semaphores.assign(images, VK_NULL_HANDLE);
    for (VkSemaphore& s : ctx.present_semaphores) {
        auto si = vk_struct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
        VkResult r = vkCreateSemaphore(ctx.device, &si, nullptr, &s);
        if (r != VK_SUCCESS) {
            s = VK_NULL_HANDLE;
            return fail("Failed to create per-image present semaphore:", r);
        }
    }
    return Error::Ok;
}

// Destroying a pool also frees the command buffer allocated from it. Null tests let this run after
// create_frame_resources stopped halfway, but the GPU must no longer use any of the objects.
void destroy_frame_resources(Context& ctx) {
    for (Frame_Data& f : ctx.frames) {
        if (f.in_flight_fence) vkDestroyFence(ctx.device, f.in_flight_fence, nullptr);
        if (f.image_available_semaphore) vkDestroySemaphore(ctx.device, f.image_available_semaphore, nullptr);
        if (f.render_finished_semaphore) vkDestroySemaphore(ctx.device, f.render_finished_semaphore, nullptr);
        if (f.command_pool) vkDestroyCommandPool(ctx.device, f.command_pool, nullptr);
    }
    ctx.frames.clear();
    for (VkSemaphore s : ctx.present_semaphores)
        if (s) vkDestroySemaphore(ctx.device, s, nullptr);
    ctx.present_semaphores.clear();
    ctx.images_in_flight.clear();
}

// ---------------------------------------------------------------------------
// Frame protocol
// ---------------------------------------------------------------------------

Error begin_frame(App& app, Frame_Begin* out) {
    // Waits for the slot's previous frame, acquires an image, waits for whichever frame last used
    // that image, and then starts recording. On success the slot's fence is left unsignalled, so
    // the caller must go on to end_frame, whose submit signals it.
    Context& ctx = app.ctx;
    *out = {};
    Frame_Data& f = ctx.frames[ctx.current_frame];

    Sync_Timer wait_timer;
    // After this wait the GPU has finished the slot's last submission, so its command buffer can
    // be recorded again.
    vkWaitForFences(ctx.device, 1, &f.in_flight_fence, VK_TRUE, UINT64_MAX);
    if (double ms = wait_timer.over(200); ms >= 0) VX_LOG_WARN("[SYNC] WaitForFences took %.2f ms", ms);

    uint32_t image_index = 0;
    Sync_Timer acquire_timer;
    // The image may not be ready when this returns; the semaphore signals that, and the submit in
    // end_frame waits for it.
    VkResult r = vkAcquireNextImageKHR(ctx.device, ctx.swapchain.swapchain, UINT64_MAX, f.image_available_semaphore,
                                       VK_NULL_HANDLE, &image_index);
    if (double ms = acquire_timer.over(50); ms >= 0)
        VX_LOG_WARN("[SYNC] AcquireNextImageKHR took %.2f ms (res=%s)", ms, vk_result_name(r));
    if (is_out_of_date(r)) {
        // A suboptimal acquire has signalled the semaphore; the idle wait
        // before recreation retires it with the rest.
        Sync_Timer idle_timer;
        vkDeviceWaitIdle(ctx.device);
        if (double ms = idle_timer.over(50); ms >= 0)
            VX_LOG_WARN("[SYNC] DeviceWaitIdle before swapchain recreate took %.2f ms", ms);
        // A recreation rebuilds ctx.frames, which leaves f dangling, so f must not be used past
        // this call. The fence has not been reset yet, so leaving here needs no resignal. The
        // result is not passed on: the caller sees a skipped frame.
        handle_swapchain_recreation(app);
        out->skipped = true;
        return Error::Ok;
    }
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("Failed to acquire swapchain image: %s", vk_result_name(r));
        vkDeviceWaitIdle(ctx.device);
        // Positive results such as VK_TIMEOUT are not error codes, so they are reported as a plain
        // runtime error instead of being translated.
        return r > 0 ? Error::Runtime_Error : vk_result_to_error(r);
    }

    // Images can come back in another order than the slots. With 3 images and 2 slots, slot 1 may
    // acquire the image that slot 0 is still rendering to, and waiting on slot 1's own fence does
    // not cover that.
    if (image_index < ctx.images_in_flight.size() && ctx.images_in_flight[image_index] != VK_NULL_HANDLE) {
        vkWaitForFences(ctx.device, 1, &ctx.images_in_flight[image_index], VK_TRUE, UINT64_MAX);
        ctx.images_in_flight[image_index] = VK_NULL_HANDLE;
    }

    // The reset comes after both waits and after the acquire's early returns. Done earlier, a
    // skipped frame would leave the fence unsignalled, and if images_in_flight held this same
    // fence, the wait above would not end.
    vkResetFences(ctx.device, 1, &f.in_flight_fence);
    vkResetCommandBuffer(f.command_buffer, 0);
    auto bi = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    Sync_Timer begin_timer;
    r = vkBeginCommandBuffer(f.command_buffer, &bi);
    if (double ms = begin_timer.over(10); ms >= 0) VX_LOG_WARN("[SYNC] BeginCommandBuffer took %.2f ms", ms);
    if (r != VK_SUCCESS) {
        resignal_fence(ctx, f.in_flight_fence);
        return fail("Failed to begin command buffer:", r);
    }
    out->image_index = image_index;
    out->command_buffer = f.command_buffer;
    return Error::Ok;
}

// Submits the commands recorded since begin_frame and presents the image. extra_signal, when
// given, is a timeline semaphore that reaches extra_signal_value once the GPU has finished the
// frame. *submitted tells whether that will happen: it can be true even though an error is
// returned, because presenting may fail after the submit succeeded.
Error end_frame(App& app, uint32_t image_index, VkSemaphore extra_signal, uint64_t extra_signal_value,
                bool* submitted) {
    Context& ctx = app.ctx;
    if (submitted) *submitted = false;
    Frame_Data& f = ctx.frames[ctx.current_frame];

    Sync_Timer end_timer;
    VkResult r = vkEndCommandBuffer(f.command_buffer);
    if (double ms = end_timer.over(5); ms >= 0) VX_LOG_WARN("[SYNC] EndCommandBuffer took %.2f ms", ms);
    if (r != VK_SUCCESS) {
        resignal_fence(ctx, f.in_flight_fence);
        return fail("Failed to end command buffer:", r);
    }

    VkSemaphore signal = image_index < ctx.present_semaphores.size() ? ctx.present_semaphores[image_index]
                                                                      : f.render_finished_semaphore;
    VkSemaphore signals[2] = {signal, extra_signal};
    // Values pair up with signals by index. The first semaphore is binary, so its 0 is ignored and
    // just keeps the second value in place.
    uint64_t signal_values[2] = {0, extra_signal_value};
    const uint32_t signal_count = extra_signal != VK_NULL_HANDLE ? 2 : 1;
    auto timeline = vk_struct<VkTimelineSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO);
    timeline.signalSemaphoreValueCount = signal_count;
    timeline.pSignalSemaphoreValues = signal_values;

    // Earlier stages, such as vertex work, may run before the image is available; only colour
    // output has to wait for it.
    const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    auto si = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    // Without an extra semaphore there is no timeline value to pass, so the structure is left out
    // of the chain.
    if (signal_count == 2) si.pNext = &timeline;
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &f.image_available_semaphore;
    si.pWaitDstStageMask = &wait_stage;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &f.command_buffer;
    si.signalSemaphoreCount = signal_count;
    si.pSignalSemaphores = signals;
    Sync_Timer submit_timer;
    r = vkQueueSubmit(ctx.queues.graphics_queue, 1, &si, f.in_flight_fence);
    if (double ms = submit_timer.over(10); ms >= 0) VX_LOG_WARN("[SYNC] QueueSubmit took %.2f ms", ms);
    if (r != VK_SUCCESS) {
        resignal_fence(ctx, f.in_flight_fence);
        return fail("Failed to submit queue:", r);
    }
    if (submitted) *submitted = true;
    // Recorded after a successful submit, so that the next frame to acquire this image waits for
    // work that was really queued.
    if (image_index < ctx.images_in_flight.size()) ctx.images_in_flight[image_index] = f.in_flight_fence;

    auto pi = vk_struct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    pi.waitSemaphoreCount = 1;
    // Presentation waits on the semaphore that the submit signals, so the image is shown after its
    // rendering has finished.
    pi.pWaitSemaphores = &signal;
    pi.swapchainCount = 1;
    pi.pSwapchains = &ctx.swapchain.swapchain;
    pi.pImageIndices = &image_index;
    Sync_Timer present_timer;
    r = vkQueuePresentKHR(ctx.queues.graphics_queue, &pi);
    if (double ms = present_timer.over(16); ms >= 0)
        VX_LOG_WARN("[SYNC] QueuePresentKHR took %.2f ms (res=%s)", ms, vk_result_name(r));
    if (r == VK_SUCCESS) {
        // The slot and the frame counter advance after a fully successful present and on no other
        // path, which keeps total_frames a count of presented frames. With 2 slots, current_frame
        // runs 0, 1, 0, 1.
        ctx.current_frame = (ctx.current_frame + 1) % static_cast<uint32_t>(ctx.frames.size());
        ctx.total_frames += 1;
        if (ctx.total_frames == 1) settle_start_up_heap();
        ctx.last_present_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        // Sweeping every hundredth frame spreads the cost of the walk; an unused framebuffer can
        // therefore outlive its 10-frame limit until the next sweep.
        if (ctx.total_frames % 100 == 0) cleanup_unused_framebuffers(ctx.framebuffer_cache, ctx.total_frames);
        return Error::Ok;
    }
    // After a suboptimal result the image was still shown, but the frame is not counted.
    // Recreation waits for the device to go idle first, so the submitted work completes. f is
    // dangling afterwards.
    if (is_out_of_date(r)) {
        handle_swapchain_recreation(app);
        return Error::Swapchain_Out_Of_Date;
    }
    return fail("Failed to present:", r);
}

// ---------------------------------------------------------------------------
// Depth buffer and recreation
// ---------------------------------------------------------------------------

VkFormat choose_depth_format(Context& ctx) {
    // Tried in order of preference: 32-bit float depth alone, the same with stencil, then 24-bit
    // depth.
    const VkFormat candidates[] = {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_X8_D24_UNORM_PACK32};
    for (VkFormat f : candidates) {
        VkFormatProperties p{};
        vkGetPhysicalDeviceFormatProperties(ctx.physical_device.device, f, &p);
        if (p.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) return f;
    }
    return VK_FORMAT_D32_SFLOAT;
}

// Takes its size from the swapchain, so it has to run after create_swapchain. The image is not
// ready as an attachment until transition_depth_to_attachment has run.
Error create_depth_texture(App& app) {
    app.depth_vk_format = choose_depth_format(app.ctx);
    Texture_Desc desc;
    desc.type = Texture_Type::Tex_2D;
    desc.format = vk_format_to_format(app.depth_vk_format);
    desc.width = app.ctx.swapchain.extent.width;
    desc.height = app.ctx.swapchain.extent.height;
    desc.usage = Texture_Usage_Attachment;
    desc.storage = Storage_Type::Device;
    desc.debug_name = "Depth Buffer";
    return create_texture(app.ctx, desc, &app.depth_texture);
}

// Moves the whole texture to the depth attachment layout in a command buffer of its own, outside
// any frame. The layout stored in the texture is taken as the current one, and nothing is
// submitted when it already matches.
Error transition_depth_to_attachment(Context& ctx, Texture_Handle handle) {
    Texture* t = get_texture(ctx.handle_pools, handle);
    if (t == nullptr) return Error::Invalid_Handle;
    const VkImageLayout target = depth_attachment_layout(ctx);
    if (t->vk_image_layout == target) return Error::Ok;
    VkCommandBuffer cb;
    Error e = begin_immediate_commands(ctx, &cb);
    if (e != Error::Ok) return e;
    auto b = vk_struct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.oldLayout = t->vk_image_layout;
    b.newLayout = target;
    b.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t->vk_image;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    // Vulkan expects a barrier on a combined depth and stencil image to name both aspects, unless
    // separate layouts are enabled.
    if (t->is_stencil_format) aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    b.subresourceRange = {aspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
    // Top of pipe as the source waits for no earlier work. The destination covers both fragment
    // test stages, since depth is read and written in either.
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &b);
    t->vk_image_layout = target;
    return end_immediate_commands(ctx, cb);
}

// Without a window, a display or a mode, rate stays 0 and refresh_rate_from keeps the previous
// rate, or 60 when there is none. The target is in seconds: 60 Hz gives about 0.0167.
void update_refresh_timing(App& app) {
    double rate = 0;
    int64_t numerator = 0, denominator = 0;
    int display = app.window ? SDL_GetWindowDisplayIndex(app.window) : -1;
    if (display >= 0) {
        if (const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(static_cast<SDL_DisplayID>(display + 1)))
            rate = mode->refresh_rate;
    }
    app.display_refresh_hz = refresh_rate_from(rate, numerator, denominator, app.display_refresh_hz);
    app.frame_time_target = 1.0 / app.display_refresh_hz;
}

// Asks without blocking whether the GPU is still busy with the frame presented last. current_frame
// has already moved on, so the slot before it is checked.
bool last_frame_in_progress(const Context& ctx) {
    if (ctx.device == VK_NULL_HANDLE || ctx.frames.empty() || ctx.total_frames == 0) return false;
    const size_t n = ctx.frames.size();
    // Adding n first keeps the unsigned index from going below zero: with 2 slots and
    // current_frame 0, (0 + 2 - 1) % 2 is slot 1.
    const VkFence fence = ctx.frames[(ctx.current_frame + n - 1) % n].in_flight_fence;
    return fence != VK_NULL_HANDLE && vkGetFenceStatus(ctx.device, fence) == VK_NOT_READY;
}

namespace {

// Tears down whatever depends on the swapchain and builds it again at the new size. A failure
// returns at once and leaves the rest undone; the next attempt begins with the same teardown,
// which accepts partly built state.
Error recreate_swapchain(App& app, int w, int h) {
    Context& ctx = app.ctx;
    // Everything destroyed below may still be in use by submitted frames, so the device must be
    // idle first.
    vkDeviceWaitIdle(ctx.device);
    // Framebuffers refer to image views, so they go before destroy_swapchain removes those views.
    destroy_framebuffer_cache(ctx.framebuffer_cache);
    init_framebuffer_cache(ctx.framebuffer_cache, ctx.device);

    destroy_frame_resources(ctx);
    // The old swapchain is not passed on as a predecessor, so it has to be gone before a new one
    // is made for the same surface.
    destroy_swapchain(ctx);
    Sync_Timer create_timer;
    Error e = create_swapchain(ctx, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    if (double ms = create_timer.over(50); ms >= 0) VX_LOG_WARN("[SYNC] create_swapchain took %.2f ms", ms);
    if (e != Error::Ok) return e;
    e = create_frame_resources(ctx);
    if (e != Error::Ok) return e;

    destroy_texture_handle(ctx, app.depth_texture);
    app.depth_texture = {};
    // Stays false until the new texture exists and is in its attachment layout, so a failure in
    // between leaves the depth buffer marked unusable.
    app.depth_texture_ready = false;
    e = create_depth_texture(app);
    if (e != Error::Ok) {
        VX_LOG(failure_level(), "Failed to recreate depth texture: %s", error_name(e));
        return e;
    }
    e = transition_depth_to_attachment(ctx, app.depth_texture);
    if (e != Error::Ok) {
        VX_LOG(failure_level(), "Failed to transition depth texture on resize: %s", error_name(e));
        return e;
    }
    app.depth_texture_ready = true;
    update_refresh_timing(app);
    return Error::Ok;
}

}  // namespace

double swapchain_retry_delay(int64_t failures) {
    double delay = 0.05;
    for (int64_t i = 1; i < failures && delay < 2.0; ++i) delay *= 2;
    return std::min(delay, 2.0);
}

// Both parts are needed: after a failed create_swapchain the frame list is empty, and begin_frame
// would index into it.
bool swapchain_ready(const Context& ctx) { return ctx.swapchain.swapchain != VK_NULL_HANDLE && !ctx.frames.empty(); }

// Rebuilds the swapchain at the window's present pixel size, or gives back the last error without
// trying while a retry delay runs. Callers must drop references into ctx.frames, because an
// attempt replaces its contents.
Error handle_swapchain_recreation(App& app) {
    int w = 0, h = 0;
    if (app.window) SDL_GetWindowSizeInPixels(app.window, &w, &h);
    Swapchain_Retry& retry = app.swapchain_retry;
    const double now = steady_seconds();
    // Retrying at once would fail the same way, every pass of the loop; a
    // new window size is worth trying straight away.
    if (retry.failures > 0 && now < retry.next_attempt && w == retry.width && h == retry.height)
        return retry.last_error;

    // True from the second attempt in a row, so the first failure is logged as an error and the
    // repeats as debug messages.
    g_retrying = retry.failures > 0;
    const Error e = recreate_swapchain(app, w, h);
    g_retrying = false;
    if (e == Error::Ok) {
        if (retry.failures > 0)
            VX_LOG_INFO("Swapchain recreated after %lld failed attempts", static_cast<long long>(retry.failures));
        // Clearing the record makes the next failure count as a first one again, with full logging
        // and the shortest delay.
        retry = Swapchain_Retry{};
        return e;
    }
    retry.failures += 1;
    retry.last_error = e;
    // The size that failed is kept so that a resize is noticed and tried without waiting out the
    // delay.
    retry.width = w;
    retry.height = h;
    // The delay counts from the time taken before the attempt, so a slow attempt uses up part of
    // it.
    retry.next_attempt = now + swapchain_retry_delay(retry.failures);
    if (retry.failures == 1)
        VX_LOG_WARN("Swapchain recreation for %dx%d failed (%s): retrying with a growing delay, without logging "
                    "each failure", w, h, error_name(e));
    return e;
}

// ---------------------------------------------------------------------------
// Indirect batch draw
// ---------------------------------------------------------------------------

void cmd_draw_indexed_indirect_in_rects(Context& ctx, VkCommandBuffer cmd, VkBuffer indirect, uint32_t draw_count) {
    // With no rectangles listed, the batch is drawn once under the scissor already set. Otherwise
    // the whole batch is drawn once per rectangle, cut to it by the scissor, so overlapping
    // rectangles would blend translucent pixels twice.
    if (ctx.draw_rects.empty()) {
        // 20 bytes is the size of one VkDrawIndexedIndirectCommand: five 32-bit fields, packed
        // without gaps.
        vkCmdDrawIndexedIndirect(cmd, indirect, 0, draw_count, 20);
        return;
    }
    for (const VkRect2D& r : ctx.draw_rects) {
        // Needs a pipeline with a dynamic scissor. The last rectangle stays set after the loop and
        // applies to later draws until the scissor is changed.
        vkCmdSetScissor(cmd, 0, 1, &r);
        vkCmdDrawIndexedIndirect(cmd, indirect, 0, draw_count, 20);
    }
}

// Binds everything one batch needs and issues its indirect draw. The two descriptor sets are
// optional: each is bound when its flag is set and it resolves to a real set. The viewport is left
// to the caller.
void cmd_draw_batch_indirect(Context& ctx, VkCommandBuffer cmd, Pipeline_Handle pipeline_handle,
                             Descriptor_Set_Handle set0, bool bind_set0, VkDescriptorSet set1, bool bind_set1,
                             Buffer_Handle vertex_buffer, Buffer_Handle instance_buffer, Buffer_Handle index_buffer,
                             Buffer_Handle indirect_buffer, uint32_t draw_count) {
    Pipeline* pipeline = get_pipeline(ctx.handle_pools, pipeline_handle);
    OVK_ASSERT(pipeline != nullptr, "cmd_draw_batch_indirect: invalid pipeline handle");
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
    if (bind_set0) {
        bool found = false;
        VkDescriptorSet* set = get_descriptor_set(ctx.handle_pools, set0, &found);
        if (found && set) vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline_layout, 0,
                                                  1, set, 0, nullptr);
    }
    if (bind_set1 && set1 != VK_NULL_HANDLE)
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline_layout, 1, 1, &set1, 0,
                                nullptr);
    Buffer* vb = get_buffer(ctx.handle_pools, vertex_buffer);
    Buffer* instances = get_buffer(ctx.handle_pools, instance_buffer);
    if (vb && instances) {
        // Binding 0 holds the shared vertices and binding 1 the per-instance data; the pipeline's
        // vertex layout must use the same numbers.
        const VkBuffer buffers[2] = {vb->vk_buffer, instances->vk_buffer};
        const VkDeviceSize offsets[2] = {0, 0};
        vkCmdBindVertexBuffers(cmd, 0, 2, buffers, offsets);
    } else {
        VX_LOG_ERROR("Invalid buffer handle in cmd_bind_vertex_buffer");
    }
    if (Buffer* ib = get_buffer(ctx.handle_pools, index_buffer)) {
        // Indices are read as 16-bit values, so the index buffer must be filled with uint16_t.
        vkCmdBindIndexBuffer(cmd, ib->vk_buffer, 0, VK_INDEX_TYPE_UINT16);
    } else {
        VX_LOG_ERROR("Invalid buffer handle in cmd_bind_index_buffer");
    }
    if (Buffer* indirect = get_buffer(ctx.handle_pools, indirect_buffer)) {
        cmd_draw_indexed_indirect_in_rects(ctx, cmd, indirect->vk_buffer, draw_count);
    } else {
        VX_LOG_ERROR("Invalid buffer handle in cmd_draw_indexed_indirect");
    }
}

}  // namespace ovk
