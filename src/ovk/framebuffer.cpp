// Frame captures to PNG.
#include "framebuffer.h"

#include "buffer.h"
#include "log.h"
#include "ovk.h"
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

#include <filesystem>
#include <vector>

namespace ovk {

namespace {

void image_barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags src_access,
                   VkAccessFlags dst_access, VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) {
    VkImageMemoryBarrier b = image_layout_barrier(image, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}, from, to,
                                                  src_access, dst_access);
    vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

bool is_bgra(VkFormat f) { return f == VK_FORMAT_B8G8R8A8_SRGB || f == VK_FORMAT_B8G8R8A8_UNORM; }

}  // namespace

bool capture_name_is_safe(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string screenshot_path(std::string_view suffix) {
    if (suffix.empty()) return "captures/frame.png";
    return "captures/frame-" + std::string(suffix) + ".png";
}

Error capture_record_copy(Context& ctx, VkCommandBuffer cmd, uint32_t image_index, Frame_Readback* rb) {
    if (image_index >= ctx.swapchain.images.size()) return Error::Argument_Out_Of_Range;
    const VkExtent2D extent = ctx.swapchain.extent;
    const uint64_t size = uint64_t(extent.width) * extent.height * 4;
    Buffer* host = get_buffer(ctx.handle_pools, rb->buffer);
    if (host == nullptr || host->desc.size < size) {
        destroy_buffer_handle(ctx, rb->buffer);
        rb->buffer = {};
        Buffer_Desc d;
        d.storage = Storage_Type::Host_Visible;
        d.size = size;
        d.debug_name = "frame_capture_readback";
        Error e = create_buffer(ctx, d, &rb->buffer);
        if (e != Error::Ok) return e;
        host = get_buffer(ctx.handle_pools, rb->buffer);
    }
    VkImage image = ctx.swapchain.images[image_index];
    image_barrier(cmd, image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                  VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                  VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {extent.width, extent.height, 1};
    vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, host->vk_buffer, 1, &copy);
    image_barrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                  VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    rb->recorded = true;
    rb->image_index = image_index;
    rb->width = extent.width;
    rb->height = extent.height;
    rb->format = ctx.swapchain.format;
    return Error::Ok;
}

std::string capture_framebuffer_to_path(Context& ctx, const Frame_Readback& rb, const std::string& path,
                                        Capture_Record* record, int* code) {
    *code = CAPTURE_FAILED;
    *record = {};
    if (ctx.device == VK_NULL_HANDLE) return "App not initialized";
    if (ctx.swapchain.images.empty()) return "Swapchain has no images";
    if (!rb.recorded) return "No frame was recorded for capture";
    if (rb.image_index >= ctx.swapchain.images.size()) {
        *code = CAPTURE_INDEX_OUT_OF_RANGE;
        return "Capture index out of range";
    }
    if (!capture_name_is_safe(path)) return "Refused capture path: " + path.substr(0, path.find('\0'));
    VkFence fence = rb.image_index < ctx.images_in_flight.size() ? ctx.images_in_flight[rb.image_index] : VK_NULL_HANDLE;
    if (fence != VK_NULL_HANDLE && vkWaitForFences(ctx.device, 1, &fence, VK_TRUE, UINT64_MAX) != VK_SUCCESS)
        return "Failed to wait for swapchain image fence";
    Buffer* host = get_buffer(ctx.handle_pools, rb.buffer);
    if (host == nullptr || host->mapped_ptr == nullptr) return "Capture buffer is not mapped";

    const size_t pixels = size_t(rb.width) * rb.height;
    std::vector<uint8_t> rgba(pixels * 4);
    const uint8_t* src = static_cast<const uint8_t*>(host->mapped_ptr);
    const bool swap = is_bgra(rb.format);
    for (size_t i = 0; i < pixels; ++i) {
        rgba[i * 4 + 0] = src[i * 4 + (swap ? 2 : 0)];
        rgba[i * 4 + 1] = src[i * 4 + 1];
        rgba[i * 4 + 2] = src[i * 4 + (swap ? 0 : 2)];
        rgba[i * 4 + 3] = 255;  // the window is opaque
    }
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (!stbi_write_png(path.c_str(), static_cast<int>(rb.width), static_cast<int>(rb.height), 4, rgba.data(),
                        static_cast<int>(rb.width * 4)))
        return "Failed to write PNG: " + path;
    record->capture_index = static_cast<int32_t>(rb.image_index);
    record->width = rb.width;
    record->height = rb.height;
    record->path = path;
    *code = CAPTURE_OK;
    return {};
}

void capture_readback_destroy(Context& ctx, Frame_Readback* rb) {
    destroy_buffer_handle(ctx, rb->buffer);
    *rb = {};
}

}  // namespace ovk
