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

}  // namespace ovk
