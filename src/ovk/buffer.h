// GPU buffers behind handles, writes into mapped buffers, blocking uploads
// through the staging ring or the ReBAR scratch buffer, and the one-time
// command buffers those uploads use.
#pragma once

#include "handle_pool.h"
#include "vma.h"
#include "vulkan_types.h"

namespace ovk {

struct Context;

enum Buffer_Usage_Bits : uint8_t {
    Buffer_Usage_Index = 1,
    Buffer_Usage_Vertex = 2,
    Buffer_Usage_Uniform = 4,
    Buffer_Usage_Storage = 8,
    Buffer_Usage_Indirect = 16,
    Buffer_Usage_Shader_Binding_Table = 32,
    Buffer_Usage_Accel_Struct_Build_Input_Read_Only = 64,
    Buffer_Usage_Accel_Struct_Storage = 128,
};

enum class Storage_Type : uint8_t {
    Device = 0,
    Host_Visible = 1,
    Memoryless = 2,
};

struct Buffer_Desc {
    uint8_t usage = 0;  // Buffer_Usage_Bits
    Storage_Type storage = Storage_Type::Device;
    uint64_t size = 0;
    const void* data = nullptr;  // initial contents of `size` bytes, or null
    const char* debug_name = nullptr;
};

struct Buffer {
    VkBuffer vk_buffer = VK_NULL_HANDLE;
    Allocation vma_allocation = nullptr;
    VkDeviceAddress vk_device_address = 0;  // only with shader device address usage
    uint64_t buffer_size = 0;               // the memory requirement, at least desc.size
    VkBufferUsageFlags vk_usage_flags = 0;
    VkMemoryPropertyFlags vk_mem_flags = 0;
    void* mapped_ptr = nullptr;  // byte 0 of a mapped host-visible buffer
    bool is_coherent_memory = false;
    Buffer_Desc desc;  // pointers not deep-copied
};

// The Vulkan usage a descriptor asks for: its bits, transfer source and
// destination always, and shader device address for device-local storage
// and ray-tracing inputs.
VkBufferUsageFlags buffer_vk_usage(uint8_t usage, Storage_Type storage);

// Initial data reaches the buffer before this returns: written in place when
// mapped, else uploaded and waited for. A failed upload releases the buffer
// and returns the error with a null handle.
Error create_buffer(Context& ctx, const Buffer_Desc& desc, Buffer_Handle* out);
void destroy_buffer_handle(Context& ctx, Buffer_Handle handle);

// Flushes a written range of a mapped buffer, widened to the device's
// nonCoherentAtomSize and capped at the buffer; coherent memory needs nothing.
void buffer_flush_written(Context& ctx, const Buffer& buffer, uint64_t offset, uint64_t size);

// Writes into a mapped buffer (zeros when data is null) and flushes
// non-coherent memory. Writes outside the buffer or into an unmapped buffer
// stop the program.
void buffer_sub_data(Buffer& buffer, Context& ctx, uint64_t offset, uint64_t size, const void* data);
void buffer_sub_data_handle(Context& ctx, Buffer_Handle handle, uint64_t offset, uint64_t size, const void* data);

// One set of per-draw buffers: the swapchain extent into the globals buffer,
// then the instance and the indirect command bytes, each at offset 0.
void upload_buffer_set(Context& ctx, Buffer_Handle globals, Buffer_Handle instances, const void* instance_data,
                       uint64_t instance_bytes, Buffer_Handle indirect, const void* command_data,
                       uint64_t command_bytes);

// Blocking uploads into a buffer from offset 0 (zeros when data is null).
// Callers may ignore the result; failures are logged either way.
Error upload_buffer_staging_immediate(Context& ctx, Buffer_Handle handle, uint64_t size, const void* data);
Error upload_buffer_rebar_immediate(Context& ctx, Buffer& buffer, uint64_t size, const void* data);

// A one-time command buffer from frame 0's command pool; ending it submits
// it to the graphics queue and waits until the queue is idle.
Error begin_immediate_commands(Context& ctx, VkCommandBuffer* out);
Error end_immediate_commands(Context& ctx, VkCommandBuffer command_buffer);

}  // namespace ovk
