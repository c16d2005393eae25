// Resizable BAR: device-local memory the CPU can write directly, which lets
// uploads skip the staging copy.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace ovk {

struct ReBAR_Info {
    bool available = false;
    uint32_t memory_type_index = 0;
    uint32_t heap_index = 0;
    VkDeviceSize heap_size = 0;
    bool write_combined = false;
    bool coherent = false;
};

// A heap below this is a small BAR window, too small to place resources in.
constexpr VkDeviceSize REBAR_MIN_HEAP_SIZE = 256ull * 1024 * 1024;

// The first memory type that is device-local and host-visible on a heap of
// at least REBAR_MIN_HEAP_SIZE.
ReBAR_Info rebar_detect(const VkPhysicalDeviceMemoryProperties& memory_properties);

}  // namespace ovk
