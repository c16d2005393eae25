#include "rebar_memory.h"

#include "log.h"

namespace ovk {

ReBAR_Info rebar_detect(const VkPhysicalDeviceMemoryProperties& props) {
    ReBAR_Info info;
    const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    for (uint32_t i = 0; i < props.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
        const VkMemoryType& type = props.memoryTypes[i];
        if ((type.propertyFlags & wanted) != wanted) continue;
        if (type.heapIndex >= props.memoryHeapCount) continue;
        VkDeviceSize heap_size = props.memoryHeaps[type.heapIndex].size;
        if (heap_size < REBAR_MIN_HEAP_SIZE) continue;
        info.available = true;
        info.memory_type_index = i;
        info.heap_index = type.heapIndex;
        info.heap_size = heap_size;
        info.write_combined = (type.propertyFlags & VK_MEMORY_PROPERTY_HOST_CACHED_BIT) == 0;
        info.coherent = (type.propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
        VX_LOG_INFO("ReBAR detected: memory type %u, heap %u, size %llu MB, write_combined=%s, coherent=%s", i,
                    type.heapIndex, static_cast<unsigned long long>(heap_size / (1024 * 1024)),
                    info.write_combined ? "true" : "false", info.coherent ? "true" : "false");
        return info;
    }
    VX_LOG_INFO("ReBAR not detected - using staging buffer path");
    return info;
}

}  // namespace ovk
