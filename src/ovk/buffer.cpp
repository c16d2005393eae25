/*
 * Creates buffers behind handles and fills them, choosing the route by whether the memory is
 * mapped. Mapped buffers are written directly and then flushed where the memory is not coherent;
 * the others get their data by a GPU copy from a mapped scratch buffer when there is one, or else
 * from the staging ring. Those copies use one-time command buffers from the first frame's pool and
 * block until the graphics queue is idle, so frame resources must exist before an unmapped buffer
 * can be filled.
 */
#include "buffer.h"

#include "log.h"
#include "ovk.h"
#include "vulkan_utils.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ovk {

namespace {

// A scratch buffer that exists without a mapping counts as absent, since the upload writes it
// through the pointer.
bool has_mapped_scratch(const Context& ctx) {
    return ctx.rebar_upload.buffer != VK_NULL_HANDLE && ctx.rebar_upload.mapped_ptr != nullptr;
}

// A null source means zero fill, so callers of the upload functions and of buffer_sub_data can
// clear a range by passing a size and no data.
void copy_or_zero(void* dst, const void* src, uint64_t size) {
    if (src) std::memcpy(dst, src, size);
    else std::memset(dst, 0, size);
}

// Vulkan requires a command buffer to go back to the pool it came from, so this must name the same
// pool as begin_immediate_commands.
void free_command_buffer(Context& ctx, VkCommandBuffer cb) {
    vkFreeCommandBuffers(ctx.device, ctx.frames[0].command_pool, 1, &cb);
}

// The whole upload needs one ring allocation, unlike the scratch route, which splits it into
// chunks. A request the ring cannot serve fails before any command is recorded.
Error upload_through_ring(Context& ctx, Buffer& buffer, uint64_t size, const void* data) {
    VkDeviceSize offset = 0;
    void* ptr = nullptr;
    if (!staging_ring_allocate(ctx, size, &offset, &ptr)) {
        VX_LOG_ERROR("Staging ring allocation failed for %llu bytes", static_cast<unsigned long long>(size));
        return Error::Out_Of_Memory;
    }
    copy_or_zero(ptr, data, size);
    VkCommandBuffer cb;
    Error e = begin_immediate_commands(ctx, &cb);
    if (e != Error::Ok) {
        VX_LOG_ERROR("Failed to begin command buffer for staging copy");
        return e;
    }
    // The ring offset is the source and 0 the destination: 256 bytes placed at ring offset 4096
    // land in bytes 0 to 255 of the buffer.
    VkBufferCopy copy{offset, 0, size};
    vkCmdCopyBuffer(cb, ctx.staging_ring.buffer, buffer.vk_buffer, 1, &copy);
    return end_immediate_commands(ctx, cb);
}

// Where initial data goes when the buffer is not mapped.
Error upload_initial(Context& ctx, Buffer& buffer, uint64_t size, const void* data) {
    if (has_mapped_scratch(ctx)) return upload_buffer_rebar_immediate(ctx, buffer, size, data);
    return upload_through_ring(ctx, buffer, size, data);
}

}  // namespace

// Makes CPU writes visible to the device when the memory is not coherent. Vulkan wants flushes
// aligned to nonCoherentAtomSize, so the raw range cannot be passed on as it is: with an atom of
// 64, a write to bytes 100 to 115 needs bytes 64 to 127 flushed. No range means no flush.
void buffer_flush_written(Context& ctx, const Buffer& buffer, uint64_t offset, uint64_t size) {
    if (buffer.is_coherent_memory) return;
    auto range = flush_range_for_atom(offset, size, buffer.buffer_size,
                                      ctx.physical_device.properties.limits.nonCoherentAtomSize);
    if (range) flush_mapped_memory(ctx, buffer.vma_allocation, range->offset, range->size);
}

VkBufferUsageFlags buffer_vk_usage(uint8_t usage, Storage_Type storage) {
    // Both transfer usages are added whatever the caller asked for, because the GPU upload routes
    // need the buffer as a copy destination.
    VkBufferUsageFlags flags = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (usage & Buffer_Usage_Index) flags |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (usage & Buffer_Usage_Vertex) flags |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (usage & Buffer_Usage_Uniform) flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (usage & Buffer_Usage_Storage) flags |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (usage & Buffer_Usage_Indirect) flags |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    if (usage & Buffer_Usage_Shader_Binding_Table) flags |= VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR;
    if (usage & Buffer_Usage_Accel_Struct_Build_Input_Read_Only)
        flags |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
    if (usage & Buffer_Usage_Accel_Struct_Storage) flags |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR;
    const uint8_t addressed = Buffer_Usage_Storage | Buffer_Usage_Shader_Binding_Table |
                              Buffer_Usage_Accel_Struct_Build_Input_Read_Only | Buffer_Usage_Accel_Struct_Storage;
    // The address usage needs both Device storage and one of the listed usages. Storage usage in
    // Device memory gets it; the same usage in Host_Visible memory does not, and its
    // vk_device_address is then never filled in.
    if (storage == Storage_Type::Device && (usage & addressed)) flags |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    return flags;
}

// The handle is handed out only at the end, so a failure leaves the caller with an empty one and
// nothing to destroy.
Error create_buffer(Context& ctx, const Buffer_Desc& desc, Buffer_Handle* out) {
    *out = {};
    auto bi = vk_struct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bi.size = desc.size;
    bi.usage = buffer_vk_usage(desc.usage, desc.storage);
    bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;

    Allocation_Create_Info ai;
    switch (desc.storage) {
    case Storage_Type::Device: ai.usage = Memory_Usage::Require_Device_Local; break;
    case Storage_Type::Host_Visible:
        // The mapping requested here gives the buffer its mapped_ptr, which buffer_sub_data
        // requires and which spares uploads a GPU copy.
        ai.flags = ALLOCATION_CREATE_MAPPED_BIT;
        ai.usage = Memory_Usage::Require_Host_Coherent;
        ai.preferred_flags = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        break;
    case Storage_Type::Memoryless:
        ai.usage = Memory_Usage::Require_Device_Local;
        ai.preferred_flags = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
        break;
    }
    VkBuffer vk_buffer = VK_NULL_HANDLE;
    Allocation allocation = nullptr;
    Allocation_Info info;
    VkResult r = vma_create_buffer(ctx.vma_allocator, &bi, &ai, &vk_buffer, &allocation, &info);
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("Failed to create buffer with VMA: %s", vk_result_name(r));
        return vk_result_to_error(r);
    }
    Buffer* buffer = new (std::nothrow) Buffer();
    if (!buffer) {
        // No handle owns the Vulkan buffer yet, so it has to be released by hand at this point.
        vma_destroy_buffer(ctx.vma_allocator, vk_buffer, allocation);
        return Error::Out_Of_Memory;
    }
    buffer->vk_buffer = vk_buffer;
    buffer->vma_allocation = allocation;
    // This is the size the allocation reports, not desc.size, and the later range checks and
    // flushes are measured against it.
    buffer->buffer_size = info.size;
    buffer->vk_usage_flags = bi.usage;
    buffer->mapped_ptr = info.mapped_data;
    // Coherence is read from the memory type that was actually chosen, not assumed from the
    // storage type, since it decides whether later writes are flushed.
    buffer->is_coherent_memory = (ctx.physical_device.memory_properties.memoryTypes[info.memory_type].propertyFlags &
                                  VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    buffer->desc = desc;
    // vkGetBufferDeviceAddress may only be called on a buffer created with this usage, so the test
    // reads the final flags and not the descriptor.
    if (bi.usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT) {
        auto ad = vk_struct<VkBufferDeviceAddressInfo>(VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO);
        ad.buffer = vk_buffer;
        buffer->vk_device_address = vkGetBufferDeviceAddress(ctx.device, &ad);
    }
    if (desc.debug_name && desc.debug_name[0]) {
        set_debug_object_name(ctx, VK_OBJECT_TYPE_BUFFER, reinterpret_cast<uint64_t>(vk_buffer), desc.debug_name);
        vma_set_allocation_name(ctx.vma_allocator, allocation, desc.debug_name);
    }
    // The handle is made before the upload so that a failed upload can undo the buffer, its memory
    // and the handle with one call.
    Buffer_Handle handle = allocate_handle(ctx.handle_pools.buffers, buffer);

    // Without data the contents stay undefined; zero filling happens only through the upload and
    // sub-data functions.
    if (desc.data && desc.size) {
        if (buffer->mapped_ptr) {
            OVK_ASSERT(desc.size <= buffer->buffer_size, "offset + size <= uint(buffer.buffer_size)");
            std::memcpy(buffer->mapped_ptr, desc.data, desc.size);
            buffer_flush_written(ctx, *buffer, 0, desc.size);
        } else {
            // Reported as a failure with nothing left behind: a buffer whose
            // contents never arrived must not look usable.
            Error e = upload_initial(ctx, *buffer, desc.size, desc.data);
            if (e != Error::Ok) {
                destroy_buffer_handle(ctx, handle);
                return e;
            }
        }
    }
    *out = handle;
    return Error::Ok;
}

// An empty or unresolvable handle is ignored, so destroying one is harmless. Nothing in this
// function waits for the GPU: work that uses the buffer must have finished first.
void destroy_buffer_handle(Context& ctx, Buffer_Handle handle) {
    if (handle.gen == 0) return;
    Buffer* buffer = get_buffer(ctx.handle_pools, handle);
    if (!buffer) return;
    vma_destroy_buffer(ctx.vma_allocator, buffer->vk_buffer, buffer->vma_allocation);
    free_handle(ctx.handle_pools.buffers, handle);
    delete buffer;
}

void buffer_sub_data(Buffer& buffer, Context& ctx, uint64_t offset, uint64_t size, const void* data) {
    OVK_ASSERT(buffer.mapped_ptr != nullptr, "Buffer must be mapped for buffer_sub_data");
    // Subtracting after the offset test keeps the check from wrapping, as offset + size could for
    // huge values. With a buffer of 256 bytes and offset 200, a size of 56 passes and 57 does not.
    OVK_ASSERT(offset <= buffer.buffer_size && size <= buffer.buffer_size - offset,
               "offset + size <= uint(buffer.buffer_size)");
    copy_or_zero(static_cast<char*>(buffer.mapped_ptr) + offset, data, size);
    if (size != 0) buffer_flush_written(ctx, buffer, offset, size);
}

void buffer_sub_data_handle(Context& ctx, Buffer_Handle handle, uint64_t offset, uint64_t size, const void* data) {
    Buffer* buffer = get_buffer(ctx.handle_pools, handle);
    if (!buffer) {
        VX_LOG_ERROR("Invalid buffer handle in buffer_sub_data_handle");
        return;
    }
    buffer_sub_data(*buffer, ctx, offset, size, data);
}

// Writes the swapchain extent as two floats at the start of globals, then the instance and command
// bytes at the start of their buffers. A bad handle is logged and skips only its own write. All
// three buffers must be mapped, and the GPU must not be reading them meanwhile.
void upload_buffer_set(Context& ctx, Buffer_Handle globals, Buffer_Handle instances, const void* instance_data,
                       uint64_t instance_bytes, Buffer_Handle indirect, const void* command_data,
                       uint64_t command_bytes) {
    if (Buffer* g = get_buffer(ctx.handle_pools, globals)) {
        const float extent[2] = {static_cast<float>(ctx.swapchain.extent.width),
                                 static_cast<float>(ctx.swapchain.extent.height)};
        buffer_sub_data(*g, ctx, 0, sizeof extent, extent);
    } else {
        VX_LOG_ERROR("Invalid buffer handle in buffer_sub_data_handle");
    }
    buffer_sub_data_handle(ctx, instances, 0, instance_bytes, instance_data);
    buffer_sub_data_handle(ctx, indirect, 0, command_bytes, command_data);
}

// Fills the buffer from offset 0 and returns once the data is in place. A mapped buffer is written
// directly with no submission; otherwise the call stalls on the graphics queue.
Error upload_buffer_staging_immediate(Context& ctx, Buffer_Handle handle, uint64_t size, const void* data) {
    Buffer* buffer = get_buffer(ctx.handle_pools, handle);
    if (!buffer) return Error::Invalid_Handle;
    if (buffer->mapped_ptr) {
        buffer_sub_data(*buffer, ctx, 0, size, data);
        return Error::Ok;
    }
    return upload_initial(ctx, *buffer, size, data);
}

// Sends data of any size through the fixed scratch buffer, one chunk and one blocking submission
// at a time. An error midway leaves the earlier chunks already copied.
Error upload_buffer_rebar_immediate(Context& ctx, Buffer& buffer, uint64_t size, const void* data) {
    ReBAR_Upload_Scratch& scratch = ctx.rebar_upload;
    if (!has_mapped_scratch(ctx)) {
        VX_LOG_ERROR("ReBAR upload scratch not available");
        return Error::Runtime_Error;
    }
    // With a size of 0 each chunk would be 0 bytes and the loop below would never advance.
    if (scratch.size == 0) {
        VX_LOG_ERROR("ReBAR upload scratch is not initialized");
        return Error::Runtime_Error;
    }
    const VkDeviceSize atom = ctx.physical_device.properties.limits.nonCoherentAtomSize;
    for (uint64_t done = 0; done < size;) {
        // For 10 bytes and a scratch of 4, the chunks are 4, 4 and 2 bytes, copied to destination
        // offsets 0, 4 and 8.
        const uint64_t chunk = std::min<uint64_t>(size - done, scratch.size);
        copy_or_zero(scratch.mapped_ptr, data ? static_cast<const char*>(data) + done : nullptr, chunk);
        if (!scratch.is_coherent) {
            // Rounds up to whole atoms: a chunk of 100 bytes with an atom of 64 flushes 128. The
            // clamp below keeps the rounded size inside the scratch buffer, and an atom of 0 skips
            // the division.
            VkDeviceSize flush = atom ? (chunk + atom - 1) / atom * atom : chunk;
            flush_mapped_memory(ctx, scratch.allocation, 0, std::min<VkDeviceSize>(flush, scratch.size));
        }
        VkCommandBuffer cb;
        Error e = begin_immediate_commands(ctx, &cb);
        if (e != Error::Ok) {
            VX_LOG_ERROR("Failed to begin command buffer for ReBAR upload");
            return e;
        }
        VkBufferCopy copy{0, done, chunk};
        vkCmdCopyBuffer(cb, scratch.buffer, buffer.vk_buffer, 1, &copy);
        // This must finish before the next pass, which overwrites the same scratch bytes the GPU
        // is reading.
        e = end_immediate_commands(ctx, cb);
        if (e != Error::Ok) return e;
        done += chunk;
    }
    return Error::Ok;
}

// Pairs with end_immediate_commands, which submits and frees the command buffer. On failure the
// output stays null and nothing is left to free. Command pools are not thread-safe, so no other
// thread may use the first frame's pool between the two calls.
Error begin_immediate_commands(Context& ctx, VkCommandBuffer* out) {
    *out = VK_NULL_HANDLE;
    OVK_ASSERT(!ctx.frames.empty() && ctx.frames[0].command_pool != VK_NULL_HANDLE,
               "begin_immediate_commands: frame resources must exist");
    auto ai = vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    ai.commandPool = ctx.frames[0].command_pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    VkResult r = vkAllocateCommandBuffers(ctx.device, &ai, &cb);
    if (r != VK_SUCCESS) return vk_result_to_error(r);
    auto bi = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    r = vkBeginCommandBuffer(cb, &bi);
    if (r != VK_SUCCESS) {
        free_command_buffer(ctx, cb);
        return vk_result_to_error(r);
    }
    *out = cb;
    return Error::Ok;
}

// Consumes the command buffer whether or not the submission works, so the caller must not use it
// afterwards.
Error end_immediate_commands(Context& ctx, VkCommandBuffer cb) {
    VkResult r = vkEndCommandBuffer(cb);
    if (r == VK_SUCCESS) {
        auto submit = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &cb;
        r = vkQueueSubmit(ctx.queues.graphics_queue, 1, &submit, VK_NULL_HANDLE);
        // Waiting for idle instead of a fence also waits for other work on the graphics queue. It
        // lets the command buffer be freed and the source memory be reused on return.
        if (r == VK_SUCCESS) r = vkQueueWaitIdle(ctx.queues.graphics_queue);
    }
    free_command_buffer(ctx, cb);
    return r == VK_SUCCESS ? Error::Ok : vk_result_to_error(r);
}

}  // namespace ovk
