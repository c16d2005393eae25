// Pure translations between the layer's values and Vulkan's.
#pragma once

#include "vulkan_types.h"

namespace ovk {

// A zeroed Vulkan structure with its type set.
template <typename T>
T vk_struct(VkStructureType type) {
    T value{};
    value.sType = type;
    return value;
}

// A layout transition of one image range, on no queue-family transfer.
inline VkImageMemoryBarrier image_layout_barrier(VkImage image, VkImageSubresourceRange range, VkImageLayout from,
                                                 VkImageLayout to, VkAccessFlags src_access,
                                                 VkAccessFlags dst_access) {
    auto b = vk_struct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.srcAccessMask = src_access;
    b.dstAccessMask = dst_access;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = range;
    return b;
}

// A broken caller contract (a write outside a buffer and the like): logged at
// Fatal level, then the process stops.
[[noreturn]] void fatal_assert_failed(const char* message);
#define OVK_ASSERT(condition, message)                          \
    do {                                                        \
        if (!(condition)) ::ovk::fatal_assert_failed(message); \
    } while (0)

// Unmapped values are logged at Error level and give the neutral value
// (VK_FORMAT_UNDEFINED / Format::Invalid), which later creation rejects.
VkFormat format_to_vk(Format format);
Format vk_format_to_format(VkFormat format);

// The Vulkan name of a result, or "Unknown VkResult value".
const char* vk_result_name(VkResult result);

// The one rule by which a failed Vulkan call becomes an Error: exhaustion of
// memory or object counts is Argument_Out_Of_Range, anything else
// Runtime_Error.
Error vk_result_to_error(VkResult result);

// Gives a Vulkan object a name for debugging tools; does nothing unless the
// debug-utils extension is on.
struct Context;
void set_debug_object_name(const Context& ctx, VkObjectType type, uint64_t handle, const char* name);

// The lowest memory type allowed by `type_bits` that has all of `flags`.
bool find_memory_type(const VkPhysicalDeviceMemoryProperties& props, uint32_t type_bits,
                      VkMemoryPropertyFlags flags, uint32_t* out_index);

}  // namespace ovk
