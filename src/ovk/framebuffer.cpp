// Frame captures to PNG.
#include "framebuffer.h"

#include "buffer.h"
#include "log.h"
#include "ovk.h"
#include "texture.h"
#include "vulkan_utils.h"

// Private copy of the PNG writer, so programs that carry their own copy
// still link.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace ovk {

namespace {

// Covers only mip level 0 and array layer 0 of the colour aspect. The caller has to pair each
// access mask with a stage that can perform that access.
void image_barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags src_access,
                   VkAccessFlags dst_access, VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) {
    VkImageMemoryBarrier b = image_layout_barrier(image, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}, from, to,
                                                  src_access, dst_access);
    vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// Both encodings count because the copy moves raw bytes: only the channel order matters here, not
// whether the values are sRGB.
bool is_bgra(VkFormat f) { return f == VK_FORMAT_B8G8R8A8_SRGB || f == VK_FORMAT_B8G8R8A8_UNORM; }

// The comparison order sends NaN to 0; a plain cast of it would be undefined.
uint8_t unit_to_byte(float v) {
    // Written as a negation so that NaN, for which every ordered comparison is false, leaves here
    // together with zero and negative values.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    // v lies strictly between 0 and 1 here, so the product fits a byte. The cast truncates: 0.5
    // gives 127.5 and then 127.
    return static_cast<uint8_t>(v * 255.0f);
}

// The error code is dropped on purpose of keeping this exception-free for folder creation; if the
// folder is still absent, the PNG writer that runs next fails and its caller reports that. A bare
// file name has an empty parent and needs no folder.
void make_parent_folder(const std::string& path) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
}

}  // namespace

std::string screenshot_path(std::string_view suffix) {
    if (suffix.empty()) return "captures/frame.png";
    return "captures/frame-" + std::string(suffix) + ".png";
}

// Only records commands: the pixels are in the buffer once the GPU has run `cmd`, so reading them
// is left to capture_framebuffer_to_path. The buffer in `rb` is kept from one capture to the next
// while it is large enough.
Error capture_record_copy(Context& ctx, VkCommandBuffer cmd, uint32_t image_index, VkImage kept,
                          Frame_Readback* rb) {
    if (image_index >= ctx.swapchain.images.size()) return Error::Argument_Out_Of_Range;
    const VkExtent2D extent = ctx.swapchain.extent;
    // Widened to 64 bits before the first multiplication, so large extents do not wrap. At 4 bytes
    // per texel, 1920 x 1080 needs 8,294,400 bytes.
    const uint64_t size = uint64_t(extent.width) * extent.height * 4;
    Buffer* host = get_buffer(ctx.handle_pools, rb->buffer);
    // True for a first capture, whose handle is still empty, and after the swapchain has grown. A
    // smaller swapchain keeps the larger buffer.
    if (host == nullptr || host->desc.size < size) {
        destroy_buffer_handle(ctx, rb->buffer);
        // Cleared before the create, so that a failure does not leave the handle of the destroyed
        // buffer in `rb`.
        rb->buffer = {};
        Buffer_Desc d;
        d.storage = Storage_Type::Host_Visible;
        d.size = size;
        d.debug_name = "frame_capture_readback";
        Error e = create_buffer(ctx, d, &rb->buffer);
        if (e != Error::Ok) return e;
        // Looked up again because `host` is still null or points at the record of the buffer just
        // destroyed.
        host = get_buffer(ctx.handle_pools, rb->buffer);
    }
    // The zeroed offset, row length and image height tell Vulkan to pack the rows tightly from
    // byte 0, which is the layout the conversion to RGB walks through.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {extent.width, extent.height, 1};
    if (kept != VK_NULL_HANDLE) {
        // Already a copy source, read only since it was drawn: a second read
        // needs no barrier.
        vkCmdCopyImageToBuffer(cmd, kept, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, host->vk_buffer, 1, &copy);
    } else {
        // The barrier makes the copy wait for the frame's colour writes and moves the image into
        // the layout that the copy command names.
        VkImage image = ctx.swapchain.images[image_index];
        image_barrier(cmd, image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                      VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                      VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, host->vk_buffer, 1, &copy);
        // Returns the image to its attachment layout and makes later colour output wait for the
        // copy, so that new drawing cannot overwrite texels still being read.
        image_barrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                      VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                      VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    }
    // Size and format are stored with the copy because the swapchain may be recreated before the
    // file is written. The writer must interpret the buffer by these values, not by the
    // swapchain's current ones.
    rb->recorded = true;
    rb->image_index = image_index;
    rb->width = extent.width;
    rb->height = extent.height;
    rb->format = ctx.swapchain.format;
    return Error::Ok;
}

// Checks the state, waits for the GPU, converts the texels and writes the file, in that order. The
// failure code is set up front, so an early return needs only its text; the index check alone
// replaces it with a code of its own.
std::string capture_framebuffer_to_path(Context& ctx, const Frame_Readback& rb, const std::string& path,
                                        Capture_Record* record, int* code) {
    *code = CAPTURE_FAILED;
    *record = {};
    if (ctx.device == VK_NULL_HANDLE) return "App not initialized";
    if (ctx.swapchain.images.empty()) return "Swapchain has no images";
    if (!rb.recorded) return "No frame was recorded for capture";
    // Tested again although recording tested it too: a swapchain recreated in between may have
    // fewer images.
    if (rb.image_index >= ctx.swapchain.images.size()) {
        *code = CAPTURE_INDEX_OUT_OF_RANGE;
        return "last swapchain index out of range";
    }
    // Refused before a folder or file is made. The message stops at the first NUL in the path;
    // without one, find returns npos and substr keeps the whole path.
    if (!capture_name_is_safe(path)) return "Refused capture path: " + path.substr(0, path.find('\0'));
    // An index beyond the fence list, or a null entry, means there is no fence to wait on, and the
    // code goes straight to the buffer.
    VkFence fence = rb.image_index < ctx.images_in_flight.size() ? ctx.images_in_flight[rb.image_index] : VK_NULL_HANDLE;
    if (fence != VK_NULL_HANDLE && vkWaitForFences(ctx.device, 1, &fence, VK_TRUE, UINT64_MAX) != VK_SUCCESS)
        return "Failed to wait for swapchain image fence";
    // The buffer is read through its mapping, so a stale handle and an unmapped buffer both end
    // the capture here.
    Buffer* host = get_buffer(ctx.handle_pools, rb.buffer);
    if (host == nullptr || host->mapped_ptr == nullptr) return "Capture buffer is not mapped";

    const size_t pixels = size_t(rb.width) * rb.height;
    std::vector<uint8_t> rgb(pixels * 3);
    // Swapchain formats other than BGRA are read as RGBA bytes.
    capture_convert_texels_to_rgb(is_bgra(rb.format) ? rb.format : VK_FORMAT_R8G8B8A8_UNORM, host->mapped_ptr,
                                  pixels, rgb.data());
    // Comes after all the checks and the wait, so a refused capture leaves no empty folder behind.
    make_parent_folder(path);
    // The stride is the exact row size, since the RGB rows have no padding: a width of 1920 gives
    // 5760 bytes. The writer returns 0 on failure.
    if (!stbi_write_png(path.c_str(), static_cast<int>(rb.width), static_cast<int>(rb.height), 3, rgb.data(),
                        static_cast<int>(rb.width * 3)))
        return "Failed to write " + path;
    // Filled in only after the file is written, so a failed capture leaves the record at its
    // defaults, with capture_index -1.
    record->capture_index = static_cast<int32_t>(rb.image_index);
    record->width = rb.width;
    record->height = rb.height;
    record->path = path;
    *code = CAPTURE_OK;
    return {};
}

// Resetting the whole struct also clears `recorded`, so a later capture_framebuffer_to_path
// reports that no frame was recorded.
void capture_readback_destroy(Context& ctx, Frame_Readback* rb) {
    destroy_buffer_handle(ctx, rb->buffer);
    *rb = {};
}

// Infinities and NaN carry no colour a dump could show.
float capture_half_to_float(uint16_t h) {
    // The layout is one sign bit, five exponent bits and ten mantissa bits.
    const int exponent = (h >> 10) & 31;
    const int mantissa = h & 1023;
    if (exponent == 31) return 0.0f;
    // Exponent 0 marks a subnormal, without the implied leading 1. Otherwise 1024 adds that
    // leading bit, and 25 is the bias of 15 plus the 10 mantissa bits. For 0x3800 the exponent is
    // 14 and the mantissa 0, giving 1024 * 2^-11 = 0.5.
    const float magnitude = exponent == 0 ? std::ldexp(float(mantissa), -24)
                                          : std::ldexp(float(mantissa + 1024), exponent - 25);
    return (h & 0x8000) ? -magnitude : magnitude;
}

// The formats here must match the cases in capture_convert_texels_to_rgb, and the sizes its
// strides: the staging buffer of a texture dump is sized from this value and then read with those
// strides.
uint32_t capture_texel_size(VkFormat format) {
    switch (format) {
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SRGB:
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_B8G8R8A8_SRGB:
    case VK_FORMAT_R16G16_UINT: return 4;
    case VK_FORMAT_R16G16B16A16_SFLOAT: return 8;
    case VK_FORMAT_R32G32B32A32_SFLOAT: return 16;
    default: return 0;
    }
}

// `src` must hold `count` tightly packed texels and `rgb` must have room for count * 3 bytes. The
// 8-bit formats pass through unchanged, with no sRGB conversion.
bool capture_convert_texels_to_rgb(VkFormat format, const void* src, size_t count, uint8_t* rgb) {
    const uint8_t* in = static_cast<const uint8_t*>(src);
    switch (format) {
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SRGB:
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_B8G8R8A8_SRGB: {
        // For BGRA, bytes 0 and 2 trade places: (10, 20, 30, 255) becomes (30, 20, 10).
        const bool swap = is_bgra(format);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* t = in + i * 4;
            rgb[i * 3 + 0] = t[swap ? 2 : 0];
            rgb[i * 3 + 1] = t[1];
            rgb[i * 3 + 2] = t[swap ? 0 : 2];
        }
        return true;
    }
    case VK_FORMAT_R16G16_UINT:
        for (size_t i = 0; i < count; ++i) {
            uint16_t v[2];
            // Copied out with memcpy because a byte pointer promises no alignment for wider types;
            // the other wide formats do the same.
            std::memcpy(v, in + i * 4, sizeof v);
            // The full 16-bit range is scaled to a byte, so 65535 gives 255 and 32768 gives 127.
            // With only two channels in the source, blue stays 0.
            rgb[i * 3 + 0] = unit_to_byte(v[0] / 65535.0f);
            rgb[i * 3 + 1] = unit_to_byte(v[1] / 65535.0f);
            rgb[i * 3 + 2] = 0;
        }
        return true;
    case VK_FORMAT_R16G16B16A16_SFLOAT:
        for (size_t i = 0; i < count; ++i) {
            uint16_t v[4];
            std::memcpy(v, in + i * 8, sizeof v);
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = unit_to_byte(capture_half_to_float(v[c]));
        }
        return true;
    case VK_FORMAT_R32G32B32A32_SFLOAT:
        // Positive infinity comes out as 255 here, unlike in the half-float case, where
        // capture_half_to_float has already turned it into 0.
        for (size_t i = 0; i < count; ++i) {
            float v[4];
            std::memcpy(v, in + i * 16, sizeof v);
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = unit_to_byte(v[c]);
        }
        return true;
    default: return false;
    }
}

namespace {

// What one layer's copy creates, released on every way out.
struct Layer_Copy {
    Context& ctx;
    Buffer_Handle staging;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;

    explicit Layer_Copy(Context& c) : ctx(c) {}
    // A copy would release the same Vulkan objects a second time.
    Layer_Copy(const Layer_Copy&) = delete;
    Layer_Copy& operator=(const Layer_Copy&) = delete;
    // Null members are skipped, so this works from whichever step dump_texture_layer returns. The
    // command buffer goes before the pool it was allocated from.
    ~Layer_Copy() {
        if (fence) vkDestroyFence(ctx.device, fence, nullptr);
        if (cmd) vkFreeCommandBuffers(ctx.device, pool, 1, &cmd);
        if (pool) vkDestroyCommandPool(ctx.device, pool, nullptr);
        destroy_buffer_handle(ctx, staging);
    }
};

// A layout that names no contents cannot be transitioned into; such an
// image stays in the copy's layout, which its record (still naming no
// contents) allows any later user to leave.
bool layout_can_be_restored(VkImageLayout layout) {
    return layout != VK_IMAGE_LAYOUT_UNDEFINED && layout != VK_IMAGE_LAYOUT_PREINITIALIZED;
}

// Copies one layer with its own command pool, command buffer and fence, then waits, converts and
// writes. `texel_size` must be the nonzero capture_texel_size of the texture's format. Vulkan
// requires that no other thread uses the graphics queue during the submit.
bool dump_texture_layer(Context& ctx, const Texture& t, uint32_t layer, uint32_t texel_size, const std::string& path) {
    const uint32_t width = t.vk_extent.width, height = t.vk_extent.height;
    const size_t texels = size_t(width) * height;
    Layer_Copy copy(ctx);

    Buffer_Desc bd;
    bd.storage = Storage_Type::Host_Visible;
    bd.size = uint64_t(texels) * texel_size;
    bd.debug_name = "texture_capture_staging";
    if (create_buffer(ctx, bd, &copy.staging) != Error::Ok) return false;
    const Buffer* staging = get_buffer(ctx.handle_pools, copy.staging);
    if (staging == nullptr || staging->mapped_ptr == nullptr) return false;

    auto pi = vk_struct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    pi.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pi.queueFamilyIndex = ctx.queues.graphics_family;
    if (vkCreateCommandPool(ctx.device, &pi, nullptr, &copy.pool) != VK_SUCCESS) return false;
    auto ai = vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    ai.commandPool = copy.pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    if (vkAllocateCommandBuffers(ctx.device, &ai, &copy.cmd) != VK_SUCCESS) {
        // Keeps the destructor from freeing a command buffer that was not allocated.
        copy.cmd = VK_NULL_HANDLE;
        return false;
    }
    auto bi = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(copy.cmd, &bi) != VK_SUCCESS) return false;

    // Both the layout to leave and, where possible, the one to return to: the texture's record is
    // not changed here, so the image has to match it again afterwards.
    const VkImageLayout kept = t.vk_image_layout;
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, layer, 1};
    const VkAccessFlags earlier_writes = layout_can_be_restored(kept) ? VK_ACCESS_MEMORY_WRITE_BIT : 0;
    VkImageMemoryBarrier to_source = image_layout_barrier(t.vk_image, range, kept, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                                          earlier_writes, VK_ACCESS_TRANSFER_READ_BIT);
    // Waits on all stages because the texture's earlier use on this queue is not known here.
    vkCmdPipelineBarrier(copy.cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &to_source);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, layer, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(copy.cmd, t.vk_image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging->vk_buffer, 1, &region);
    // Makes the copied bytes visible to the CPU. The fence shows that the copy has finished, but
    // by itself does not make its writes available to host reads.
    VkBufferMemoryBarrier to_host = vk_struct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
    to_host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    to_host.srcQueueFamilyIndex = to_host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_host.buffer = staging->vk_buffer;
    to_host.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(copy.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                         &to_host, 0, nullptr);
    if (layout_can_be_restored(kept)) {
        VkImageMemoryBarrier back = image_layout_barrier(t.vk_image, range, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kept,
                                                         VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_MEMORY_READ_BIT);
        vkCmdPipelineBarrier(copy.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &back);
    }
    if (vkEndCommandBuffer(copy.cmd) != VK_SUCCESS) return false;

    auto fi = vk_struct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    if (vkCreateFence(ctx.device, &fi, nullptr, &copy.fence) != VK_SUCCESS) return false;
    auto submit = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &copy.cmd;
    if (vkQueueSubmit(ctx.queues.graphics_queue, 1, &submit, copy.fence) != VK_SUCCESS) return false;
    // Has to come before the mapping is read, and before Layer_Copy releases objects that the GPU
    // would still be using.
    if (vkWaitForFences(ctx.device, 1, &copy.fence, VK_TRUE, UINT64_MAX) != VK_SUCCESS) return false;

    std::vector<uint8_t> rgb(texels * 3);
    if (!capture_convert_texels_to_rgb(t.vk_image_format, staging->mapped_ptr, texels, rgb.data())) return false;
    make_parent_folder(path);
    return stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 3, rgb.data(),
                          static_cast<int>(width * 3)) != 0;
}

}  // namespace

void capture_texture_layer_to_png(Context& ctx, Texture_Handle handle, const std::string& base_name) {
    const Texture* t = get_texture(ctx.handle_pools, handle);
    if (t == nullptr) return;
    // Settled once, before a Vulkan object is created, so an unsupported format costs nothing but
    // the log line.
    const uint32_t texel_size = capture_texel_size(t->vk_image_format);
    if (texel_size == 0) {
        VX_LOG_WARN("Unsupported texture format: %d", static_cast<int>(t->vk_image_format));
        return;
    }
    // A layer count of 0 is treated as a single layer, which also gives it the plain file name.
    const uint32_t layers = t->num_layers > 0 ? t->num_layers : 1;
    for (uint32_t layer = 0; layer < layers; ++layer) {
        const std::string path =
            layers == 1 ? base_name + ".png" : base_name + "-layer" + std::to_string(layer) + ".png";
        // Files already written for earlier layers stay on disk when a later layer fails.
        if (!dump_texture_layer(ctx, *t, layer, texel_size, path)) return;
        VX_LOG_INFO("Atlas saved to %s", path.c_str());
    }
}

}  // namespace ovk
