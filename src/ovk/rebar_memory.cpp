/*
 * Picks the memory type for direct CPU writes to device memory and owns the one persistently
 * mapped upload buffer that relies on it. Detection is a pure scan of the device's memory
 * properties. The scratch functions work on the context: creation reads its rebar_info and
 * allocator, so both must be filled in first, and destruction needs the allocator still alive.
 */
#include "rebar_memory.h"

#include "log.h"
#include "ovk.h"
#include "vulkan_utils.h"

namespace ovk {

ReBAR_Info rebar_detect(const VkPhysicalDeviceMemoryProperties& props) {
    ReBAR_Info info;
    const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    for (uint32_t i = 0; i < props.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
        const VkMemoryType& type = props.memoryTypes[i];
        if ((type.propertyFlags & wanted) != wanted) continue;
        // A heap index outside the reported heaps would read an unfilled entry, so such a type is
        // passed over.
        if (type.heapIndex >= props.memoryHeapCount) continue;
        VkDeviceSize heap_size = props.memoryHeaps[type.heapIndex].size;
        // The limit is inclusive: a heap of exactly 256 MiB is accepted, one of 255 MiB is skipped
        // and the scan goes on to the next type.
        if (heap_size < REBAR_MIN_HEAP_SIZE) continue;
        info.available = true;
        info.memory_type_index = i;
        info.heap_index = type.heapIndex;
        info.heap_size = heap_size;
        // Write combining is inferred from the missing HOST_CACHED bit; Vulkan has no flag of its
        // own for it.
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

Error rebar_upload_scratch_init(Context& ctx) {
    if (ctx.vma_allocator == nullptr) return Error::Invalid_Argument;
    ReBAR_Upload_Scratch& scratch = ctx.rebar_upload;
    if (!ctx.rebar_info.available) return Error::Ok;
    // A second call keeps the existing buffer and its mapping.
    if (scratch.buffer != VK_NULL_HANDLE && scratch.mapped_ptr != nullptr) return Error::Ok;

    auto bi = vk_struct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bi.size = REBAR_UPLOAD_SCRATCH_SIZE;
    bi.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    Allocation_Create_Info ai;
    ai.flags = ALLOCATION_CREATE_DEDICATED_MEMORY_BIT | ALLOCATION_CREATE_MAPPED_BIT;
    ai.usage = Memory_Usage::Prefer_Device_Local;
    ai.required_flags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    ai.preferred_flags = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    Allocation_Info info;
    VkResult r = vma_create_buffer(ctx.vma_allocator, &bi, &ai, &scratch.buffer, &scratch.allocation, &info);
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("Failed to create ReBAR upload scratch buffer: %s", vk_result_name(r));
        // Clearing the whole record leaves the handle null, so destroy has nothing to release and
        // a later init can try again.
        scratch = {};
        return vk_result_to_error(r);
    }
    scratch.mapped_ptr = info.mapped_data;
    scratch.size = REBAR_UPLOAD_SCRATCH_SIZE;
    // Coherence is only a preferred flag, so it is read from the type the allocation really landed
    // in, which need not be the one rebar_detect chose.
    scratch.is_coherent = (ctx.physical_device.memory_properties.memoryTypes[info.memory_type].propertyFlags &
                           VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    set_debug_object_name(ctx, VK_OBJECT_TYPE_BUFFER, reinterpret_cast<uint64_t>(scratch.buffer),
                          "rebar_upload_scratch");
    vma_set_allocation_name(ctx.vma_allocator, scratch.allocation, "rebar_upload_scratch");
    VX_LOG_INFO("ReBAR upload scratch initialized: %llu KiB",
                static_cast<unsigned long long>(REBAR_UPLOAD_SCRATCH_SIZE / 1024));
    return Error::Ok;
}

void rebar_upload_scratch_destroy(Context& ctx) {
    if (ctx.rebar_upload.buffer == VK_NULL_HANDLE) return;
    vma_destroy_buffer(ctx.vma_allocator, ctx.rebar_upload.buffer, ctx.rebar_upload.allocation);
    ctx.rebar_upload = {};
}

}  // namespace ovk
