/*
 * Sub-allocates Vulkan device memory for buffers and images. Creation makes the Vulkan object,
 * asks for its memory requirements, picks a memory type, then either allocates dedicated memory or
 * takes a slice of a block from that type's pool, and finally binds. Blocks belong to the
 * allocator and live until it is destroyed, while dedicated memory belongs to its allocation
 * record and goes with it. Slices are cut by moving a block's used mark forward, and destroying a
 * resource does not move it back. No lock is taken here, so callers must keep calls on one
 * allocator from overlapping.
 */
#include "vma.h"

#include "log.h"
#include "ovk.h"
#include "vulkan_utils.h"

namespace ovk {

namespace {

// Only scales sizes for log lines. The integer division rounds down, so a block of 1.5 MiB prints
// as 1.
constexpr VkDeviceSize MIB = 1024 * 1024;

// Fallback table of the statically linked Vulkan entry points, used when the creator of the
// allocator supplies no table of its own. All later Vulkan calls in the allocator go through the
// chosen table.
Vma_Vulkan_Functions loader_functions() {
    Vma_Vulkan_Functions f{};
    f.get_physical_device_memory_properties = vkGetPhysicalDeviceMemoryProperties;
    f.allocate_memory = vkAllocateMemory;
    f.free_memory = vkFreeMemory;
    f.map_memory = vkMapMemory;
    f.unmap_memory = vkUnmapMemory;
    f.flush_mapped_memory_ranges = vkFlushMappedMemoryRanges;
    f.create_buffer = vkCreateBuffer;
    f.destroy_buffer = vkDestroyBuffer;
    f.get_buffer_memory_requirements = vkGetBufferMemoryRequirements;
    f.bind_buffer_memory = vkBindBufferMemory;
    f.create_image = vkCreateImage;
    f.destroy_image = vkDestroyImage;
    f.get_image_memory_requirements = vkGetImageMemoryRequirements;
    f.bind_image_memory = vkBindImageMemory;
    return f;
}

// True only when all bits in flag are set on the type, so a combined mask can be tested too. The
// index must already be in range.
bool type_is(const Block_Allocator& a, uint32_t type_index, VkMemoryPropertyFlags flag) {
    return (a.memory_properties.memoryTypes[type_index].propertyFlags & flag) == flag;
}

// Shared by blocks and dedicated allocations. The flags struct is chained only when device
// addresses are wanted, since Vulkan requires that flag on memory bound to a buffer whose address
// is queried. Both structs live on the stack, which is enough because the driver reads them during
// the call.
VkResult allocate_device_memory(Block_Allocator& a, uint32_t type_index, VkDeviceSize size, bool device_address,
                                VkDeviceMemory* out) {
    auto flags_info = vk_struct<VkMemoryAllocateFlagsInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO);
    flags_info.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    auto info = vk_struct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    info.allocationSize = size;
    info.memoryTypeIndex = type_index;
    if (device_address) info.pNext = &flags_info;
    return a.vk.allocate_memory(a.device, &info, a.allocation_callbacks, out);
}

// Appends one block to the pool and leaves it to vma_allocate_from_pool to carve the first slice
// and set the used mark. On failure the pool is unchanged and the VkResult survives only in the
// log.
bool allocate_new_block(Block_Allocator& a, Memory_Type_Pool& pool, VkDeviceSize size) {
    Memory_Block block;
    block.size = size;
    // A block can later hold any buffer, so the choice follows the allocator's flag and not the
    // request that triggered the block.
    bool device_address = (a.flags & ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT) != 0;
    VkResult r = allocate_device_memory(a, pool.memory_type_index, size, device_address, &block.memory);
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("VMA: Failed to allocate %llu MB block for memory type %u: %s",
                     static_cast<unsigned long long>(size / MIB), pool.memory_type_index, vk_result_name(r));
        return false;
    }
    // Host-visible blocks are mapped once, whole, and stay mapped, because Vulkan forbids mapping
    // a memory object twice and many slices share this one. If mapping fails the block is still
    // kept, and its slices then get a null pointer.
    if (type_is(a, pool.memory_type_index, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) {
        r = a.vk.map_memory(a.device, block.memory, 0, VK_WHOLE_SIZE, 0, &block.mapped);
        if (r != VK_SUCCESS) {
            VX_LOG_WARN("VMA: Failed to map block: %s", vk_result_name(r));
            block.mapped = nullptr;
        }
    }
    pool.blocks.push_back(block);
    a.block_count += 1;
    VX_LOG_DEBUG("VMA: Allocated new %llu MB block for memory type %u (total blocks: %llu)",
                 static_cast<unsigned long long>(size / MIB), pool.memory_type_index,
                 static_cast<unsigned long long>(a.block_count));
    return true;
}

// Gives back the memory but not the record, which the caller still has to delete. Call it only for
// dedicated records: a pooled record's memory handle is the whole block, shared with other
// resources.
void release_dedicated(Block_Allocator& a, Allocation_Record* rec) {
    if (rec->mapped) a.vk.unmap_memory(a.device, rec->memory);
    a.vk.free_memory(a.device, rec->memory, a.allocation_callbacks);
}

// What buffers and images share: placing a resource with these memory
// requirements, either in dedicated memory or a piece of a block.
struct Placement_Request {
    VkMemoryRequirements requirements;
    // Selects the path in place().
    bool dedicated;
    // Read only on the dedicated path; for blocks the allocator's own flag decides.
    bool device_address;
    // The caller asked for a CPU pointer.
    bool mapped;
    bool always_record_block_pointer;  // images record the block pointer even unasked
    const char* kind;                  // "buffer" or "image", for the debug line
};

// Fills in the record's memory type, memory, offset, dedicated flag and mapped pointer; size and
// user data are left to the caller. On failure no dedicated memory is left behind, so the caller
// only deletes the record and the Vulkan object.
VkResult place(Block_Allocator& a, const Placement_Request& req, uint32_t type_index, Allocation_Record* rec) {
    rec->memory_type_index = type_index;
    if (req.dedicated) {
        VkResult r = allocate_device_memory(a, type_index, req.requirements.size, req.device_address, &rec->memory);
        if (r != VK_SUCCESS) return r;
        rec->offset = 0;
        rec->dedicated = true;
        a.allocation_count += 1;
        VX_LOG_DEBUG("VMA: Dedicated allocation for %s (%llu bytes)", req.kind,
                     static_cast<unsigned long long>(req.requirements.size));
        if (req.mapped) {
            r = a.vk.map_memory(a.device, rec->memory, 0, VK_WHOLE_SIZE, 0, &rec->mapped);
            if (r != VK_SUCCESS) {
                // Freed here because the callers use release_dedicated only after a failed bind,
                // not after place() itself fails.
                a.vk.free_memory(a.device, rec->memory, a.allocation_callbacks);
                rec->mapped = nullptr;
                return r;
            }
        }
        return VK_SUCCESS;
    }
    // Stays null when the block is not mapped, so a success result alone does not promise a CPU
    // pointer.
    void* block_pointer = nullptr;
    if (!vma_allocate_from_pool(&a, type_index, req.requirements.size, req.requirements.alignment, &rec->memory,
                                &rec->offset, &block_pointer))
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // Marks the memory as the block's property, which stops the destroy functions from freeing it.
    rec->dedicated = false;
    if (req.mapped || req.always_record_block_pointer) rec->mapped = block_pointer;
    return VK_SUCCESS;
}

// The name is lent, not copied: out->name points into the record and goes stale once the
// allocation is renamed or destroyed.
void fill_info(const Allocation_Record* rec, Allocation_Info* out) {
    if (!out) return;
    out->memory_type = rec->memory_type_index;
    out->device_memory = rec->memory;
    out->offset = rec->offset;
    out->size = rec->size;
    out->mapped_data = rec->mapped;
    out->user_data = rec->user_data;
    out->name = rec->name ? rec->name->c_str() : nullptr;
}

}  // namespace

// On success the caller owns the allocator and ends it with vma_destroy_allocator. On failure *out
// is left untouched.
VkResult vma_create_allocator(const Allocator_Create_Info* info, Allocator* out) {
    if (!info || !out) return VK_ERROR_INITIALIZATION_FAILED;
    Block_Allocator* a = new (std::nothrow) Block_Allocator();
    if (!a) return VK_ERROR_OUT_OF_HOST_MEMORY;
    a->device = info->device;
    a->physical_device = info->physical_device;
    a->instance = info->instance;
    a->vulkan_api_version = info->vulkan_api_version;
    a->allocation_callbacks = info->allocation_callbacks;
    a->flags = info->flags;
    // The table is copied, so the caller's struct need not outlive this call. It must be set
    // before the next line, which already calls through it.
    a->vk = info->vulkan_functions ? *info->vulkan_functions : loader_functions();
    a->vk.get_physical_device_memory_properties(a->physical_device, &a->memory_properties);
    VkDeviceSize block_size = info->preferred_block_size ? info->preferred_block_size : VMA_DEFAULT_BLOCK_SIZE;
    // Pool i serves memory type i, so a type index can be used directly as a pool index.
    for (uint32_t i = 0; i < a->memory_properties.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
        a->pools[i].memory_type_index = i;
        a->pools[i].block_size = block_size;
    }
    *out = a;
    return VK_SUCCESS;
}

// Frees every block, including those that still back live resources. Destroy buffers and images
// first: their destroy calls need this allocator, and dedicated memory is known only to its own
// record, so this loop does not reach it.
void vma_destroy_allocator(Allocator a) {
    if (!a) return;
    for (uint32_t i = 0; i < a->memory_properties.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
        for (Memory_Block& block : a->pools[i].blocks) {
            if (block.mapped) a->vk.unmap_memory(a->device, block.memory);
            a->vk.free_memory(a->device, block.memory, a->allocation_callbacks);
        }
        a->pools[i].blocks.clear();
    }
    delete a;
}

// Makes two passes over the types: the first wants required and preferred flags together, the
// second only the required ones. Preferences are all or nothing, so a type with just some of them
// gains no advantage, and the lowest matching index wins. For example, a mapped request preferring
// device-local memory first looks for a type both host-visible and device-local, then settles for
// any host-visible one.
bool find_memory_type_index(const VkPhysicalDeviceMemoryProperties& props, uint32_t bits,
                            const Allocation_Create_Info& info, uint32_t* out_index) {
    VkMemoryPropertyFlags required = info.required_flags;
    VkMemoryPropertyFlags preferred = info.preferred_flags;
    switch (info.usage) {
    case Memory_Usage::Prefer_Device_Local: preferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
    case Memory_Usage::Require_Device_Local: required |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
    case Memory_Usage::Require_Host_Coherent:
        required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        break;
    case Memory_Usage::Unknown: break;
    }
    // Only host-visible memory can be mapped, so asking for a mapping makes this a hard
    // requirement whatever the usage says.
    if (info.flags & ALLOCATION_CREATE_MAPPED_BIT) required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;

    const uint32_t count = props.memoryTypeCount < VK_MAX_MEMORY_TYPES ? props.memoryTypeCount : VK_MAX_MEMORY_TYPES;
    for (VkMemoryPropertyFlags wanted : {required | preferred, required}) {
        for (uint32_t i = 0; i < count; ++i) {
            // Bit i of the mask says whether the resource may live in type i; with bits = 6, only
            // types 1 and 2 are considered.
            if (!(bits & (1u << i))) continue;
            if ((props.memoryTypes[i].propertyFlags & wanted) == wanted) {
                *out_index = i;
                return true;
            }
        }
    }
    *out_index = 0;
    // The index was set to 0, which is also a valid type, so callers must test the return value
    // and not the index.
    return false;
}

bool vma_find_memory_type_index(Allocator a, uint32_t bits, const Allocation_Create_Info* info,
                                uint32_t* out_index) {
    if (!a || !info || !out_index) return false;
    return find_memory_type_index(a->memory_properties, bits, *info, out_index);
}

// First fit over the type's blocks, adding a new block when none has room. Returns false for a bad
// type index or when a new block cannot be allocated, and the outputs are then untouched.
bool vma_allocate_from_pool(Allocator a, uint32_t type_index, VkDeviceSize size, VkDeviceSize alignment,
                            VkDeviceMemory* out_memory, VkDeviceSize* out_offset, void** out_mapped) {
    if (!a || type_index >= a->memory_properties.memoryTypeCount || type_index >= VK_MAX_MEMORY_TYPES) return false;
    Memory_Type_Pool& pool = a->pools[type_index];
    for (Memory_Block& block : pool.blocks) {
        VkDeviceSize offset = block.used;
        // Rounds up to the next multiple of the alignment. With used = 100 and alignment = 256 the
        // slice starts at 256, and the 156 skipped bytes are not handed out later. An alignment of
        // 0 means none, and the test avoids dividing by it.
        if (alignment != 0) offset = (block.used + alignment - 1) / alignment * alignment;
        // Written so that a huge request cannot wrap the sum past the block size.
        if (offset > block.size || size > block.size - offset) continue;
        block.used = offset + size;
        a->allocation_count += 1;
        *out_memory = block.memory;
        *out_offset = offset;
        *out_mapped = block.mapped ? static_cast<char*>(block.mapped) + offset : nullptr;
        return true;
    }
    // A request larger than the pool's block size gets a block of exactly its own size: with 64
    // MiB blocks, an 80 MiB request creates an 80 MiB block that is full at once.
    if (!allocate_new_block(*a, pool, size > pool.block_size ? size : pool.block_size)) return false;
    Memory_Block& block = pool.blocks.back();
    // The slice starts at offset 0, which meets any alignment, so no rounding is needed.
    block.used = size;
    a->allocation_count += 1;
    *out_memory = block.memory;
    *out_offset = 0;
    *out_mapped = block.mapped;
    return true;
}

// The outputs are written only on success. Each failure undoes the earlier steps, so the caller
// has nothing to clean up. out_info may be null.
VkResult vma_create_buffer(Allocator a, const VkBufferCreateInfo* buffer_info, const Allocation_Create_Info* alloc_info,
                           VkBuffer* out_buffer, Allocation* out_allocation, Allocation_Info* out_info) {
    if (!a || !buffer_info || !alloc_info || !out_buffer || !out_allocation) return VK_ERROR_INITIALIZATION_FAILED;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkResult r = a->vk.create_buffer(a->device, buffer_info, a->allocation_callbacks, &buffer);
    if (r != VK_SUCCESS) return r;

    Placement_Request req{};
    // Needs the created buffer, because size, alignment and allowed memory types depend on the
    // driver.
    a->vk.get_buffer_memory_requirements(a->device, buffer, &req.requirements);
    uint32_t type_index = 0;
    if (!find_memory_type_index(a->memory_properties, req.requirements.memoryTypeBits, *alloc_info, &type_index)) {
        a->vk.destroy_buffer(a->device, buffer, a->allocation_callbacks);
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    Allocation_Record* rec = new (std::nothrow) Allocation_Record();
    if (!rec) {
        a->vk.destroy_buffer(a->device, buffer, a->allocation_callbacks);
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    // A buffer exactly at the threshold is still pooled; only a larger one, or an explicit
    // request, gets its own memory.
    req.dedicated = (alloc_info->flags & ALLOCATION_CREATE_DEDICATED_MEMORY_BIT) != 0 ||
                    req.requirements.size > VMA_DEDICATED_THRESHOLD;
    // Both the buffer's usage and the allocator's flag must ask for it.
    req.device_address = (buffer_info->usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT) != 0 &&
                         (a->flags & ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT) != 0;
    req.mapped = (alloc_info->flags & ALLOCATION_CREATE_MAPPED_BIT) != 0;
    req.always_record_block_pointer = false;
    req.kind = "buffer";
    r = place(*a, req, type_index, rec);
    if (r == VK_SUCCESS) {
        r = a->vk.bind_buffer_memory(a->device, buffer, rec->memory, rec->offset);
        // Only dedicated memory is released, since a slice's memory belongs to its block. The
        // record must still exist here, so this comes before the delete below.
        if (r != VK_SUCCESS && rec->dedicated) release_dedicated(*a, rec);
    }
    if (r != VK_SUCCESS) {
        delete rec;
        a->vk.destroy_buffer(a->device, buffer, a->allocation_callbacks);
        return r;
    }
    // The size the driver required, which can exceed the size asked for in buffer_info. It must be
    // set before fill_info copies it out.
    rec->size = req.requirements.size;
    rec->user_data = alloc_info->user_data;
    fill_info(rec, out_info);
    *out_buffer = buffer;
    *out_allocation = rec;
    return VK_SUCCESS;
}

// Follows the same steps and the same undo order as vma_create_buffer, so a change to the failure
// handling of one usually belongs in the other.
VkResult vma_create_image(Allocator a, const VkImageCreateInfo* image_info, const Allocation_Create_Info* alloc_info,
                          VkImage* out_image, Allocation* out_allocation, Allocation_Info* out_info) {
    if (!a || !image_info || !alloc_info || !out_image || !out_allocation) return VK_ERROR_INITIALIZATION_FAILED;
    VkImage image = VK_NULL_HANDLE;
    VkResult r = a->vk.create_image(a->device, image_info, a->allocation_callbacks, &image);
    if (r != VK_SUCCESS) return r;

    Placement_Request req{};
    a->vk.get_image_memory_requirements(a->device, image, &req.requirements);
    uint32_t type_index = 0;
    if (!find_memory_type_index(a->memory_properties, req.requirements.memoryTypeBits, *alloc_info, &type_index)) {
        a->vk.destroy_image(a->device, image, a->allocation_callbacks);
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    Allocation_Record* rec = new (std::nothrow) Allocation_Record();
    if (!rec) {
        a->vk.destroy_image(a->device, image, a->allocation_callbacks);
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    // For images the size alone decides between dedicated and pooled memory.
    req.dedicated = req.requirements.size > VMA_DEDICATED_THRESHOLD;
    req.device_address = false;
    req.mapped = (alloc_info->flags & ALLOCATION_CREATE_MAPPED_BIT) != 0;
    // A pooled image in a mapped block therefore reports a pointer even when no mapping was
    // requested, while a dedicated image has one only on request.
    req.always_record_block_pointer = true;
    req.kind = "image";
    r = place(*a, req, type_index, rec);
    if (r == VK_SUCCESS) {
        r = a->vk.bind_image_memory(a->device, image, rec->memory, rec->offset);
        if (r != VK_SUCCESS && rec->dedicated) release_dedicated(*a, rec);
    }
    if (r != VK_SUCCESS) {
        delete rec;
        a->vk.destroy_image(a->device, image, a->allocation_callbacks);
        return r;
    }
    rec->size = req.requirements.size;
    rec->user_data = alloc_info->user_data;
    fill_info(rec, out_info);
    *out_image = image;
    *out_allocation = rec;
    return VK_SUCCESS;
}

// Without a record the call does nothing, and the buffer is left alone too. A null buffer is
// accepted and just the allocation is released. The record is deleted, so the handle must not be
// used again.
void vma_destroy_buffer(Allocator a, VkBuffer buffer, Allocation rec) {
    if (!a || !rec) return;
    // The resource goes before its memory, so that no live buffer refers to freed memory.
    if (buffer != VK_NULL_HANDLE) a->vk.destroy_buffer(a->device, buffer, a->allocation_callbacks);
    if (rec->dedicated) release_dedicated(*a, rec);
    delete rec;
}

void vma_destroy_image(Allocator a, VkImage image, Allocation rec) {
    if (!a || !rec) return;
    if (image != VK_NULL_HANDLE) a->vk.destroy_image(a->device, image, a->allocation_callbacks);
    if (rec->dedicated) release_dedicated(*a, rec);
    delete rec;
}

// Stores its own copy of the text, and null clears the name. Either way, a name pointer obtained
// earlier through Allocation_Info becomes invalid.
void vma_set_allocation_name(Allocator, Allocation rec, const char* name) {
    if (!rec) return;
    if (name) rec->name = std::string(name);
    else rec->name.reset();
}

// Widens a byte range to whole atoms, with offsets counted from the start of the resource. For
// offset 100, size 50 and atom 64 in a 1000-byte resource, the end is 150, the start drops to 64
// and the end rises to 192, giving {64, 128}. In a 160-byte resource the end is capped at 160,
// giving {64, 96}. Returns nothing for an empty range or one starting at or past the end.
std::optional<Flush_Range> flush_range_for_atom(VkDeviceSize offset, VkDeviceSize size, VkDeviceSize resource_size,
                                                VkDeviceSize atom) {
    if (offset >= resource_size || size == 0) return std::nullopt;
    // Compares with the space left instead of adding first, so a huge size cannot wrap.
    // VK_WHOLE_SIZE and oversized requests both end at the resource's end.
    VkDeviceSize end = (size == VK_WHOLE_SIZE || size > resource_size - offset) ? resource_size : offset + size;
    if (atom == 0) return Flush_Range{offset, end - offset};
    VkDeviceSize start = offset / atom * atom;
    // Rounding the end up can only pass resource_size, never wrap: the cap
    // below brings it back.
    VkDeviceSize rounded_end = end % atom == 0 ? end : (end / atom + 1) * atom;
    if (rounded_end > resource_size || rounded_end < end) rounded_end = resource_size;
    return Flush_Range{start, rounded_end - start};
}

// Takes an offset relative to the allocation. Offset and size are passed on without rounding, so
// callers must align them to the device's atom size first, as upload_scratch_flush does for its
// size. Failures are logged and not returned.
void flush_mapped_memory(Context& ctx, Allocation rec, VkDeviceSize offset, VkDeviceSize size) {
    Block_Allocator* a = ctx.vma_allocator;
    if (!a || !rec) {
        VX_LOG_ERROR("Failed to flush mapped memory: %s", vk_result_name(VK_ERROR_INITIALIZATION_FAILED));
        return;
    }
    // Writes to coherent memory reach the device without a flush.
    if (type_is(*a, rec->memory_type_index, VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)) return;
    auto range = vk_struct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
    range.memory = rec->memory;
    // Vulkan counts from the start of the memory object, so a pooled allocation's place within its
    // block has to be added.
    range.offset = rec->offset + offset;
    range.size = size;
    VkResult r = a->vk.flush_mapped_memory_ranges(a->device, 1, &range);
    if (r != VK_SUCCESS) VX_LOG_ERROR("Failed to flush mapped memory: %s", vk_result_name(r));
}

}  // namespace ovk
