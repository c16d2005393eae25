// The kept colour image: see the header.
#include "kept_image.h"

#include "log.h"
#include "ovk.h"
#include "vulkan_utils.h"

namespace ovk {

// Builds and releases the colour image that has to follow the swapchain's size and format.
// kept_image_fit returns at once while both still match; otherwise it waits for the device,
// destroys the old image and creates image, memory and view in that order. Once the image exists,
// a failure goes through kept_image_destroy, which releases whichever handles are set and resets
// the struct, so no half-built image remains. Destroying does not wait for the GPU itself, so the
// caller must know that no frame still uses the image.
void kept_image_destroy(Context& ctx, Kept_Image* kept) {
    if (ctx.device != VK_NULL_HANDLE) {
        if (kept->view) vkDestroyImageView(ctx.device, kept->view, nullptr);
        if (kept->image) vkDestroyImage(ctx.device, kept->image, nullptr);
        if (kept->memory) vkFreeMemory(ctx.device, kept->memory, nullptr);
    }
    *kept = {};
}

bool kept_image_fit(Context& ctx, Kept_Image* kept) {
    const VkExtent2D extent = ctx.swapchain.extent;
    const VkFormat format = ctx.swapchain.format;
    if (kept->image && kept->extent.width == extent.width && kept->extent.height == extent.height &&
        kept->format == format)
        return true;
    if (kept->image) {
        vkDeviceWaitIdle(ctx.device);
        kept_image_destroy(ctx, kept);
    }
    // Tested after the old image is released: a window shrunk to zero size loses its kept image
    // and gets a new one at the next usable size. This path logs nothing.
    if (extent.width == 0 || extent.height == 0 || format == VK_FORMAT_UNDEFINED) return false;

    auto info = vk_struct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkResult r = vkCreateImage(ctx.device, &info, nullptr, &kept->image);
    if (r != VK_SUCCESS) {
        kept->image = VK_NULL_HANDLE;
        VX_LOG_ERROR("Failed to create the kept frame image: %s", vk_result_name(r));
        return false;
    }
    VkMemoryRequirements req{};
    vkGetImageMemoryRequirements(ctx.device, kept->image, &req);
    uint32_t type = 0;
    // Device-local memory is preferred; the second search drops that demand and accepts a type the
    // image allows without it.
    if (!find_memory_type(ctx.physical_device.memory_properties, req.memoryTypeBits,
                          VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &type) &&
        !find_memory_type(ctx.physical_device.memory_properties, req.memoryTypeBits, 0, &type)) {
        VX_LOG_ERROR("Failed to create the kept frame image: no memory type");
        kept_image_destroy(ctx, kept);
        return false;
    }
    auto alloc = vk_struct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = type;
    r = vkAllocateMemory(ctx.device, &alloc, nullptr, &kept->memory);
    // Each step runs only if the one before succeeded, so one error path serves all three. Memory
    // must be bound before a view can be made.
    if (r == VK_SUCCESS) r = vkBindImageMemory(ctx.device, kept->image, kept->memory, 0);
    if (r == VK_SUCCESS) {
        auto vi = vk_struct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        vi.image = kept->image;
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = format;
        vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        r = vkCreateImageView(ctx.device, &vi, nullptr, &kept->view);
    }
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("Failed to create the kept frame image: %s", vk_result_name(r));
        kept_image_destroy(ctx, kept);
        return false;
    }
    set_debug_object_name(ctx, VK_OBJECT_TYPE_IMAGE, uint64_t(kept->image), "kept_frame_image");
    kept->extent = extent;
    kept->format = format;
    // A new image has no contents, so this also tells the next frame to draw everything.
    kept->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    return true;
}

}  // namespace ovk
