// Buffer sets of the instanced passes: each set groups the instance buffer
// (per-instance vertex input), the indirect command buffer and the 8-byte
// globals uniform of one pass. A manager hands out sets by capacity, one per frame slot, so that a
// set is never rewritten while an earlier frame in flight still reads it,
// and takes them back into a free pool once their frames are done.
#pragma once

#include "frame_pool.h"
#include "render_device.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

struct Buffer_Set {
    ovk::Buffer_Handle instances;       // instance size x capacity bytes
    ovk::Buffer_Handle indirect_buf;    // 20 x capacity bytes
    ovk::Buffer_Handle globals_ubo;     // viewport width and height (two f32)
    uint32_t capacity = 0;
    uint64_t generation = 0;  // key in all_sets; 0 while in the free pool
    uint8_t in_use_by = 0;    // bit per frame slot whose submitted work reads the set
};

struct Batch_Manager {
    Buffer_Set* active_set = nullptr;
    std::unordered_map<uint64_t, Buffer_Set*> all_sets;  // handed out, by generation
    uint64_t frame_generations[RENDER_FRAMES_IN_FLIGHT] = {};  // set each slot's frame used; 0 = none
    std::vector<Buffer_Set*> free_pool;
    // Generations start at 1 so that 0 always means "no set".
    uint64_t generation_counter = 1;
    uint64_t pool_hits = 0;
    uint64_t pool_misses = 0;
};

struct Batch_Config {
    const char* instances_name;
    const char* indirect_name;
    const char* globals_name;
    uint32_t instance_size;  // bytes
};

extern const Batch_Config BATCH_CONFIG_FILL;
extern const Batch_Config BATCH_CONFIG_STROKE;
extern const Batch_Config BATCH_CONFIG_TEXT;
extern const Batch_Config BATCH_CONFIG_IMAGE;

// A set of at least `capacity`: the most recently returned fitting set of
// the free pool, unchanged, or a new one of exactly `capacity`. Null when a
// buffer cannot be created (the ones already made are destroyed).
Buffer_Set* buffer_set_allocate(Batch_Manager* mgr, const Render_Device* device, uint32_t capacity,
                                uint32_t instance_size, const Batch_Config& config);

// The set for the frame being recorded in `frame_slot`, holding at least
// `capacity` commands. The active set is kept when no other frame in flight
// reads it; otherwise another set is taken and made active under the next
// generation. The set is recorded as read by this slot. Call after the
// frame's fence wait. Null when no set could be made: skip the pass.
Buffer_Set* batch_manager_acquire(Batch_Manager* mgr, const Render_Device* device, uint32_t frame_slot,
                                  uint32_t capacity, const Batch_Config& config);

// After a present, with the device frame index of the next frame: the set
// that slot's previous frame used is no longer read by it, and returns to
// the free pool when no frame reads it and it is not active.
void buffer_set_reclaim(Batch_Manager* mgr, uint32_t frame_index, const Batch_Config& config);

// Destroys every set, handed out or pooled, and their buffers.
void destroy_batch_manager(Batch_Manager* mgr, const Render_Device* device, const Batch_Config& config);

// ---- Per-slot descriptor set 1 --------------------------------------------------

struct Batch_Set1_Slots {
    VkDescriptorSet sets[RENDER_FRAMES_IN_FLIGHT] = {};
    bool ready[RENDER_FRAMES_IN_FLIGHT] = {};
    uint64_t epoch[RENDER_FRAMES_IN_FLIGHT] = {};  // generation the set points at
};

// Makes the slot's set 1 point at the given set's globals, allocating it
// once and rewriting it only when the generation changed.
void ensure_frame_descriptor_set(const Render_Device* device, ovk::Descriptor_Pool_Handle pool,
                                 ovk::Pipeline_Handle pipeline, uint32_t frame_slot, uint64_t generation,
                                 ovk::Buffer_Handle globals, Batch_Set1_Slots* slots);
