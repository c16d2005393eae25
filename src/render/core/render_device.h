// The device layer as the renderer core uses it: a table of the few buffer
// and descriptor operations that uploads, buffer retirement and buffer sets
// need. The program fills it with the device layer's procedures; tests fill
// it with a fake.
#pragma once

#include "handle_pool.h"
#include "vulkan_types.h"

#include <cstdint>

// Bits of Render_Buffer_Desc::usage; the values are the device layer's.
enum class Render_Buffer_Usage : uint8_t { Index = 1, Vertex = 2, Uniform = 4, Storage = 8, Indirect = 16 };

enum class Render_Storage_Type : uint8_t { Device = 0, Host_Visible = 1, Memoryless = 2 };

struct Render_Buffer_Desc {
    uint8_t usage = 0;  // bits of Render_Buffer_Usage
    Render_Storage_Type storage = Render_Storage_Type::Device;
    uint64_t size = 0;  // bytes
    const void* data = nullptr;
    const char* debug_name = "";
};

struct Render_Device {
    void* app = nullptr;  // handed back to every procedure

    // A failure leaves a handle of generation 0.
    ovk::Error (*create_buffer)(void* app, const Render_Buffer_Desc& desc, ovk::Buffer_Handle* out) = nullptr;
    // Invalid or stale handles are reported by the device layer and ignored.
    void (*destroy_buffer_handle)(void* app, ovk::Buffer_Handle handle) = nullptr;
    // Whether the handle resolves to a live buffer.
    bool (*get_buffer)(void* app, ovk::Buffer_Handle handle) = nullptr;
    // Copies into the mapped buffer at a byte offset.
    void (*buffer_sub_data_handle)(void* app, ovk::Buffer_Handle handle, uint64_t offset, uint64_t size,
                                   const void* bytes) = nullptr;
    // The number of descriptor set layouts of the pipeline; -1 when the
    // handle names no pipeline.
    int (*pipeline_set_layout_count)(void* app, ovk::Pipeline_Handle pipeline) = nullptr;
    // One descriptor set with the pipeline's set layout `layout_index`.
    ovk::Error (*allocate_descriptor_set)(void* app, ovk::Descriptor_Pool_Handle pool, ovk::Pipeline_Handle pipeline,
                                          uint32_t layout_index, VkDescriptorSet* out) = nullptr;
    // Binding 1: the globals as a uniform buffer (the instances are vertex
    // input, bound with the draw).
    void (*write_set1_globals)(void* app, VkDescriptorSet set, ovk::Buffer_Handle globals) = nullptr;
    // Waits until the GPU is done with every frame in flight except the one
    // being recorded.
    void (*wait_other_frames)(void* app) = nullptr;
};

inline bool render_buffer_handle_valid(ovk::Buffer_Handle h) { return h.gen != 0; }
