// Device-memory block allocator: per memory type a list of large blocks
// handed out with a bump pointer; large or explicitly requested resources get
// dedicated memory. Host-visible blocks are mapped once, at creation, and
// stay mapped. Main thread only, no lock.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovk {

struct Context;

constexpr uint32_t ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT = 0x20;
constexpr uint32_t ALLOCATION_CREATE_DEDICATED_MEMORY_BIT = 0x1;
constexpr uint32_t ALLOCATION_CREATE_MAPPED_BIT = 0x4;

constexpr VkDeviceSize VMA_DEFAULT_BLOCK_SIZE = 2ull * 1024 * 1024;
// Resources above this get memory of their own rather than a piece of a block.
constexpr VkDeviceSize VMA_DEDICATED_THRESHOLD = 1ull * 1024 * 1024;

// The Vulkan entry points the allocator calls. Left null in the create info
// it uses the loader's; tests hand in fakes to check placement without a
// device.
struct Vma_Vulkan_Functions {
    PFN_vkGetPhysicalDeviceMemoryProperties get_physical_device_memory_properties;
    PFN_vkAllocateMemory allocate_memory;
    PFN_vkFreeMemory free_memory;
    PFN_vkMapMemory map_memory;
    PFN_vkUnmapMemory unmap_memory;
    PFN_vkFlushMappedMemoryRanges flush_mapped_memory_ranges;
    PFN_vkCreateBuffer create_buffer;
    PFN_vkDestroyBuffer destroy_buffer;
    PFN_vkGetBufferMemoryRequirements get_buffer_memory_requirements;
    PFN_vkBindBufferMemory bind_buffer_memory;
    PFN_vkCreateImage create_image;
    PFN_vkDestroyImage destroy_image;
    PFN_vkGetImageMemoryRequirements get_image_memory_requirements;
    PFN_vkBindImageMemory bind_image_memory;
};

struct Allocator_Create_Info {
    uint32_t flags = 0;
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkDeviceSize preferred_block_size = 0;  // 0: VMA_DEFAULT_BLOCK_SIZE
    const VkAllocationCallbacks* allocation_callbacks = nullptr;
    const Vma_Vulkan_Functions* vulkan_functions = nullptr;
    VkInstance instance = VK_NULL_HANDLE;
    uint32_t vulkan_api_version = 0;
};

struct Memory_Block {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    VkDeviceSize used = 0;  // bump pointer, bytes from the block start
    void* mapped = nullptr;
};

struct Memory_Type_Pool {
    std::vector<Memory_Block> blocks;
    uint32_t memory_type_index = 0;
    VkDeviceSize block_size = 0;
};

struct Block_Allocator {
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkInstance instance = VK_NULL_HANDLE;
    uint32_t vulkan_api_version = 0;
    VkPhysicalDeviceMemoryProperties memory_properties{};
    const VkAllocationCallbacks* allocation_callbacks = nullptr;
    uint32_t flags = 0;
    Vma_Vulkan_Functions vk{};
    Memory_Type_Pool pools[VK_MAX_MEMORY_TYPES];
    uint64_t allocation_count = 0;  // never decreases
    uint64_t block_count = 0;       // never decreases
};

struct Allocation_Record {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;  // 0 when dedicated
    VkDeviceSize size = 0;    // the resource's memory requirement
    void* mapped = nullptr;
    uint32_t memory_type_index = 0;
    void* user_data = nullptr;
    std::optional<std::string> name;
    bool dedicated = false;
};

using Allocator = Block_Allocator*;
using Allocation = Allocation_Record*;

enum class Memory_Usage : uint32_t {
    Unknown = 0,
    Prefer_Device_Local = 1,
    Require_Device_Local = 2,
    Require_Host_Coherent = 3,  // host-visible and host-coherent
};

struct Allocation_Create_Info {
    uint32_t flags = 0;
    Memory_Usage usage = Memory_Usage::Unknown;
    VkMemoryPropertyFlags required_flags = 0;
    VkMemoryPropertyFlags preferred_flags = 0;
    void* user_data = nullptr;
};

struct Allocation_Info {
    uint32_t memory_type = 0;
    VkDeviceMemory device_memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    void* mapped_data = nullptr;
    void* user_data = nullptr;
    const char* name = nullptr;  // null when unnamed
};

VkResult vma_create_allocator(const Allocator_Create_Info* info, Allocator* out);
void vma_destroy_allocator(Allocator allocator);

VkResult vma_create_buffer(Allocator allocator, const VkBufferCreateInfo* buffer_info,
                           const Allocation_Create_Info* alloc_info, VkBuffer* out_buffer, Allocation* out_allocation,
                           Allocation_Info* out_info);
VkResult vma_create_image(Allocator allocator, const VkImageCreateInfo* image_info,
                          const Allocation_Create_Info* alloc_info, VkImage* out_image, Allocation* out_allocation,
                          Allocation_Info* out_info);
void vma_destroy_buffer(Allocator allocator, VkBuffer buffer, Allocation allocation);
void vma_destroy_image(Allocator allocator, VkImage image, Allocation allocation);

void vma_set_allocation_name(Allocator allocator, Allocation allocation, const char* name);

// The lowest allowed type with all required and preferred flags, else the
// lowest with the required ones.
bool find_memory_type_index(const VkPhysicalDeviceMemoryProperties& props, uint32_t memory_type_bits,
                            const Allocation_Create_Info& info, uint32_t* out_index);
bool vma_find_memory_type_index(Allocator allocator, uint32_t memory_type_bits, const Allocation_Create_Info* info,
                                uint32_t* out_index);

bool vma_allocate_from_pool(Allocator allocator, uint32_t memory_type_index, VkDeviceSize size,
                            VkDeviceSize alignment, VkDeviceMemory* out_memory, VkDeviceSize* out_offset,
                            void** out_mapped);

// A written range of a mapped, non-coherent resource widened to the device's
// nonCoherentAtomSize and capped at the resource's size. `size` may be
// VK_WHOLE_SIZE (to the end). Nothing to flush: nullopt.
struct Flush_Range {
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
};
std::optional<Flush_Range> flush_range_for_atom(VkDeviceSize offset, VkDeviceSize size, VkDeviceSize resource_size,
                                                VkDeviceSize atom_size);

// Flushes [offset, offset + size) of an allocation; coherent memory needs
// nothing. Failures are logged as "Failed to flush mapped memory: <result>".
void flush_mapped_memory(Context& ctx, Allocation allocation, VkDeviceSize offset, VkDeviceSize size);

}  // namespace ovk
