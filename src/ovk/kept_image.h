// The window's picture kept between frames: a frame draws only what changed
// into it and copies the whole of it to the swapchain image it presents,
// since a swapchain image keeps nothing of what was presented before.
#pragma once

#include "vulkan_types.h"

namespace ovk {

struct Context;

struct Kept_Image {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkExtent2D extent{};
    VkFormat format = VK_FORMAT_UNDEFINED;
    // UNDEFINED until a frame has drawn into it: its pixels are then
    // unknown and the next frame draws the whole window.
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
};

// Makes `kept` a colour target of the swapchain's size and format that can
// be copied from, making it anew when either changed (after the device is
// idle: frames in flight may still read the old one). False, with the
// image gone and a logged message, when it cannot be made.
bool kept_image_fit(Context& ctx, Kept_Image* kept);
void kept_image_destroy(Context& ctx, Kept_Image* kept);

}  // namespace ovk
