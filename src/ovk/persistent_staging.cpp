/*
 * Hands out upload space from one mapped buffer used as a ring, with a timeline semaphore telling
 * when the GPU is done with a frame's bytes. A frame runs begin_frame, its allocate calls,
 * end_frame, the queue submission and then frame_submitted, all working on write_offset and the
 * current slot. The submission is reported separately because waits have no timeout, and a value
 * that was never submitted would block for good. While a frame is being filled, growth is only
 * requested; the next begin_frame carries it out, so one frame's offsets all refer to the same
 * buffer.
 */
#include "persistent_staging.h"

#include "log.h"
#include "ovk.h"
#include "vulkan_utils.h"

#include <memory>
#include <new>

namespace ovk {

namespace {

constexpr VkDeviceSize MIB = 1024 * 1024;

// Copies share the same handles, so only one holder may release them.
struct Host_Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
};

// Null members are skipped, so a half-built buffer can be passed in from any failing step.
void release_host_buffer(Context& ctx, Host_Buffer& b) {
    if (b.mapped) vkUnmapMemory(ctx.device, b.memory);
    if (b.memory) vkFreeMemory(ctx.device, b.memory, nullptr);
    if (b.buffer) vkDestroyBuffer(ctx.device, b.buffer, nullptr);
    b = {};
}

// The failing step's message, or null on success.
const char* create_host_buffer(Context& ctx, VkDeviceSize size, Host_Buffer* out) {
    // Built in a local and copied out at the end, so a failure leaves the caller's struct
    // untouched.
    Host_Buffer b;
    auto bi = vk_struct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bi.size = size;
    bi.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(ctx.device, &bi, nullptr, &b.buffer) != VK_SUCCESS)
        return "persistent_staging_grow: failed to create new buffer";
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(ctx.device, b.buffer, &req);
    uint32_t type_index = 0;
    // Coherent memory makes CPU writes visible to the GPU without vkFlushMappedMemoryRanges, which
    // is why no flush appears here.
    if (!find_memory_type(ctx.physical_device.memory_properties, req.memoryTypeBits,
                          VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &type_index)) {
        release_host_buffer(ctx, b);
        return "persistent_staging_grow: failed to find suitable memory type";
    }
    auto mi = vk_struct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    // The driver may ask for more than size; only the first size bytes are mapped.
    mi.allocationSize = req.size;
    mi.memoryTypeIndex = type_index;
    if (vkAllocateMemory(ctx.device, &mi, nullptr, &b.memory) != VK_SUCCESS) {
        b.memory = VK_NULL_HANDLE;
        release_host_buffer(ctx, b);
        return "persistent_staging_grow: failed to allocate memory";
    }
    if (vkBindBufferMemory(ctx.device, b.buffer, b.memory, 0) != VK_SUCCESS) {
        release_host_buffer(ctx, b);
        return "persistent_staging_grow: failed to bind memory";
    }
    if (vkMapMemory(ctx.device, b.memory, 0, size, 0, &b.mapped) != VK_SUCCESS) {
        b.mapped = nullptr;
        release_host_buffer(ctx, b);
        return "persistent_staging_grow: failed to map memory";
    }
    *out = b;
    return nullptr;
}

void wait_timeline(Context& ctx, VkSemaphore semaphore, uint64_t value) {
    auto wi = vk_struct<VkSemaphoreWaitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO);
    wi.semaphoreCount = 1;
    wi.pSemaphores = &semaphore;
    wi.pValues = &value;
    vkWaitSemaphores(ctx.device, &wi, UINT64_MAX);
}

// A timeline only rises, so one wait for the highest submitted value covers all lower ones.
void wait_all_submitted(Context& ctx, Persistent_Staging& ps) {
    if (ps.timeline_sem != VK_NULL_HANDLE && ps.last_submitted_value > 0)
        wait_timeline(ctx, ps.timeline_sem, ps.last_submitted_value);
}

// Division instead of masking, so the alignment need not be a power of two: align_up(17, 16) is 32
// / 16 * 16 = 32.
VkDeviceSize align_up(VkDeviceSize v, VkDeviceSize a) { return a == 0 ? v : (v + a - 1) / a * a; }

// A wrapped region counts the tail from its start, skipped gap included, plus the head: size 1024,
// start 800, end 100 gives 224 + 100 = 324. Equal offsets count as empty.
VkDeviceSize region_bytes(const Persistent_Staging& ps, const Staging_Frame& f) {
    return f.end_offset >= f.start_offset ? f.end_offset - f.start_offset : ps.size - f.start_offset + f.end_offset;
}

}  // namespace

// Destroy takes the object from ctx.persistent_staging, so the caller has to store the result
// there.
Error persistent_staging_create(Context& ctx, const Persistent_Staging_Config& config, Persistent_Staging** out) {
    *out = nullptr;
    std::unique_ptr<Persistent_Staging> ps(new (std::nothrow) Persistent_Staging());
    if (!ps) return Error::Out_Of_Memory;
    ps->size = config.size ? config.size : PERSISTENT_STAGING_DEFAULT_SIZE;
    ps->alignment = config.alignment ? config.alignment : PERSISTENT_STAGING_DEFAULT_ALIGNMENT;
    ps->frame_count = config.frame_count ? config.frame_count : PERSISTENT_STAGING_DEFAULT_FRAMES;
    ps->adaptive_enabled = config.size == 0;
    ps->frames.resize(ps->frame_count);

    Host_Buffer b;
    if (create_host_buffer(ctx, ps->size, &b) != nullptr) return Error::Vulkan_Error;
    auto type_info = vk_struct<VkSemaphoreTypeCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO);
    type_info.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    type_info.initialValue = 0;
    auto si = vk_struct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    si.pNext = &type_info;
    if (vkCreateSemaphore(ctx.device, &si, nullptr, &ps->timeline_sem) != VK_SUCCESS) {
        // The unique_ptr frees just the record; the Vulkan objects must be released by hand.
        release_host_buffer(ctx, b);
        return Error::Vulkan_Error;
    }
    ps->buffer = b.buffer;
    ps->memory = b.memory;
    ps->mapped_ptr = b.mapped;
    set_debug_object_name(ctx, VK_OBJECT_TYPE_BUFFER, reinterpret_cast<uint64_t>(ps->buffer),
                          "persistent_staging_buffer");
    set_debug_object_name(ctx, VK_OBJECT_TYPE_SEMAPHORE, reinterpret_cast<uint64_t>(ps->timeline_sem),
                          "persistent_staging_timeline");
    VX_LOG_INFO("Created persistent staging buffer: %llu MB, %u frames",
                static_cast<unsigned long long>(ps->size / MIB), ps->frame_count);
    *out = ps.release();
    return Error::Ok;
}

void persistent_staging_destroy(Context& ctx) {
    Persistent_Staging* ps = ctx.persistent_staging;
    if (!ps) return;
    wait_all_submitted(ctx, *ps);
    if (ps->timeline_sem) vkDestroySemaphore(ctx.device, ps->timeline_sem, nullptr);
    Host_Buffer b{ps->buffer, ps->memory, ps->mapped_ptr};
    release_host_buffer(ctx, b);
    delete ps;
    ctx.persistent_staging = nullptr;
}

// Doubling from 1 MiB reaches 128 MiB exactly, and the next step to 256 MiB is refused. Success
// invalidates every offset and pointer handed out before, so call it only between frames.
bool persistent_staging_grow(Context& ctx, Persistent_Staging& ps) {
    const VkDeviceSize new_size = ps.size * 2;
    if (new_size > PERSISTENT_STAGING_MAX_SIZE) {
        VX_LOG_WARN("persistent_staging: already at max size (%llu MB)",
                    static_cast<unsigned long long>(PERSISTENT_STAGING_MAX_SIZE / MIB));
        return false;
    }
    VX_LOG_INFO("persistent_staging: growing %llu MB -> %llu MB", static_cast<unsigned long long>(ps.size / MIB),
                static_cast<unsigned long long>(new_size / MIB));
    Host_Buffer fresh;
    if (const char* failure = create_host_buffer(ctx, new_size, &fresh)) {
        VX_LOG_ERROR("%s", failure);
        return false;
    }
    // Submitted copies may still be reading the old buffer.
    wait_all_submitted(ctx, ps);
    Host_Buffer old{ps.buffer, ps.memory, ps.mapped_ptr};
    release_host_buffer(ctx, old);
    ps.buffer = fresh.buffer;
    ps.memory = fresh.memory;
    ps.mapped_ptr = fresh.mapped;
    ps.size = new_size;
    // The slots described regions of the old buffer, so they are emptied. The semaphore and its
    // counters carry on, because a timeline cannot go back.
    ps.write_offset = 0;
    for (Staging_Frame& f : ps.frames) f = {};
    ps.current_frame = 0;
    VX_LOG_INFO("persistent_staging: growth complete");
    return true;
}

void persistent_staging_begin_frame(Context& ctx, Persistent_Staging& ps) {
    if (ps.grow_pending) {
        persistent_staging_grow(ctx, ps);
        // Cleared even when the growth failed; a later frame that needs room asks again.
        ps.grow_pending = false;
    }
    // The slot advances before use, so with 3 slots the first frame gets slot 1.
    ps.current_frame = (ps.current_frame + 1) % ps.frame_count;
    Staging_Frame& f = ps.frames[ps.current_frame];
    if (f.submitted && f.timeline_value != 0) wait_timeline(ctx, ps.timeline_sem, f.timeline_value);
    f.start_offset = f.end_offset = ps.write_offset;
    f.submitted = false;
    f.timeline_value = 0;
}

Timeline_Signal persistent_staging_end_frame(Persistent_Staging& ps) {
    Staging_Frame& f = ps.frames[ps.current_frame];
    f.end_offset = ps.write_offset;
    const VkDeviceSize used = region_bytes(ps, f);
    if (ps.adaptive_enabled) {
        // For 1 MiB the threshold is 838860 bytes, and a region must exceed it to request growth.
        const VkDeviceSize threshold = static_cast<VkDeviceSize>(static_cast<double>(ps.size) * 0.8);
        if ((ps.peak_used > used ? ps.peak_used : used) > threshold) ps.grow_pending = true;
    }
    ps.peak_used = 0;
    f.submitted = false;
    if (used == 0 && f.end_offset == f.start_offset) {
        f.timeline_value = 0;
        return {};
    }
    // Values start at 1 because 0 means none. If the submission fails its value is just skipped,
    // as timeline signals may jump ahead.
    f.timeline_value = ps.timeline_value;
    ps.timeline_value += 1;
    return {ps.timeline_sem, f.timeline_value};
}

// Works on the current slot, so it must run before the next begin_frame moves on.
void persistent_staging_frame_submitted(Persistent_Staging& ps) {
    Staging_Frame& f = ps.frames[ps.current_frame];
    if (f.timeline_value == 0) return;
    f.submitted = true;
    if (f.timeline_value > ps.last_submitted_value) ps.last_submitted_value = f.timeline_value;
}

bool persistent_staging_allocate(Context& ctx, Persistent_Staging& ps, VkDeviceSize n, VkDeviceSize* out_offset,
                                 void** out_ptr) {
    *out_offset = 0;
    *out_ptr = nullptr;
    if (ps.buffer == VK_NULL_HANDLE || ps.mapped_ptr == nullptr || n == 0) return false;
    Staging_Frame& f = ps.frames[ps.current_frame];
    const bool wrapped = region_bytes(ps, f) > 0 && f.end_offset < f.start_offset;
    // In the test below, offset is compared first so that the unsigned subtraction cannot go below
    // zero.
    VkDeviceSize offset = align_up(ps.write_offset, ps.alignment);
    // Once this frame has wrapped it may grow only up to just below its own
    // start (a region reaching its start again would read as empty).
    const bool fits = wrapped ? offset < f.start_offset && n < f.start_offset - offset
                              : offset <= ps.size && n <= ps.size - offset;
    if (!fits) {
        // Continue at the start, which older frames may still be reading.
        if (wrapped || n >= f.start_offset) {
            if (ps.adaptive_enabled) ps.grow_pending = true;
            return false;
        }
        // Example with size 1024, alignment 16, start 800 and write_offset 1000: 100 bytes would
        // begin at 1008 with 16 left, so they go to offset 0 and the region counts 324 bytes. The
        // wait can stall the caller and covers submitted frames only; this frame's own bytes are
        // kept by the n < start_offset condition above.
        wait_all_submitted(ctx, ps);
        offset = 0;
    }
    ps.write_offset = offset + n;
    f.end_offset = ps.write_offset;
    const VkDeviceSize used = region_bytes(ps, f);
    if (used > ps.peak_used) ps.peak_used = used;
    *out_offset = offset;
    *out_ptr = static_cast<char*>(ps.mapped_ptr) + offset;
    return true;
}

}  // namespace ovk
