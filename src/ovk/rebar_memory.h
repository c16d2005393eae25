// Resizable BAR: device-local memory the CPU can write directly, which lets
// uploads skip the staging copy.
#pragma once

#include "vma.h"
#include "vulkan_types.h"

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

// With ReBAR, uploads are written here (device-local and host-visible) and
// copied on the GPU, a piece of at most `size` bytes at a time.
struct ReBAR_Upload_Scratch {
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation allocation = nullptr;
    void* mapped_ptr = nullptr;
    VkDeviceSize size = 0;
    bool is_coherent = false;
};

// Every page of the scratch an upload ever wrote stays resident (on a
// software driver device memory is the process's own memory), so it is
// small; larger uploads go in pieces. It still holds a row of the widest
// texture the device makes (16384 texels of 16 bytes).
constexpr VkDeviceSize REBAR_UPLOAD_SCRATCH_SIZE = 256ull * 1024;

struct Context;

// Creates the scratch buffer when ReBAR is available; without ReBAR, or when
// it already exists, nothing changes.
Error rebar_upload_scratch_init(Context& ctx);
// Releases the buffer and clears the record; safe on an absent scratch.
void rebar_upload_scratch_destroy(Context& ctx);

}  // namespace ovk
