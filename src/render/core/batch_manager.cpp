// Buffer sets: allocation, per-slot hand-out, reclaiming and teardown.
#include "batch_manager.h"

#include "instance_records.h"
#include "render_fatal.h"

#include <algorithm>
#include <new>

// Recycles GPU buffer sets between frames so that a set is not rewritten while another frame slot
// still reads it. batch_manager_acquire first reclaims what the slot used before, then keeps the
// active set or replaces it through buffer_set_allocate, which prefers the free pool. A bit per
// slot in in_use_by and the slot's entry in frame_generations together record who reads a set. The
// generation then tells ensure_frame_descriptor_set when a slot's descriptor must be written
// again.
const Batch_Config BATCH_CONFIG_FILL = {"fill_instances", "fill_indirect_buf", "fill_globals_ubo",
                                        sizeof(Fill_Instance)};
// Strokes use the Fill_Instance record too, so changing its size resizes the instance buffers of
// both passes.
const Batch_Config BATCH_CONFIG_STROKE = {"stroke_instances", "stroke_indirect_buf", "stroke_globals_ubo",
                                          sizeof(Fill_Instance)};
const Batch_Config BATCH_CONFIG_TEXT = {"text_instances", "text_indirect_buf", "text_globals_ubo",
                                        sizeof(Text_Instance)};
const Batch_Config BATCH_CONFIG_IMAGE = {"image_instances", "image_indirect_buf", "image_globals_ubo",
                                         sizeof(Image_Instance)};

namespace {

constexpr uint32_t GLOBALS_BYTES = 8;

// Handles that are not valid are skipped, so a set whose creation stopped halfway can be passed
// here.
void destroy_set(const Render_Device* device, Buffer_Set* set) {
    for (ovk::Buffer_Handle* h : {&set->instances, &set->indirect_buf, &set->globals_ubo}) {
        if (render_buffer_handle_valid(*h)) device->destroy_buffer_handle(device->app, *h);
        *h = {};
    }
    delete set;
}

bool create(const Render_Device* device, uint8_t usage, uint64_t size, const char* name, ovk::Buffer_Handle* out) {
    Render_Buffer_Desc desc;
    desc.usage = usage;
    desc.storage = Render_Storage_Type::Host_Visible;
    desc.size = size;
    desc.debug_name = name;
    *out = {};
    const ovk::Error e = device->create_buffer(device->app, desc, out);
    return e == ovk::Error::Ok && render_buffer_handle_valid(*out);
}

constexpr uint8_t usage_bits(std::initializer_list<Render_Buffer_Usage> bits) {
    uint8_t v = 0;
    for (Render_Buffer_Usage b : bits) v |= static_cast<uint8_t>(b);
    return v;
}

// in_use_by has 8 bits, so slot must stay below 8; a larger one would give 0 and the use would go
// unrecorded.
uint8_t slot_bit(uint32_t slot) { return static_cast<uint8_t>(1u << slot); }

}  // namespace

Buffer_Set* buffer_set_allocate(Batch_Manager* mgr, const Render_Device* device, uint32_t capacity,
                                uint32_t instance_size, const Batch_Config& config) {
    for (size_t i = mgr->free_pool.size(); i-- > 0;) {
        Buffer_Set* set = mgr->free_pool[i];
        // Only capacity is compared, not instance_size, so one manager must be used with one
        // instance size.
        if (set->capacity < capacity) continue;
        mgr->free_pool.erase(mgr->free_pool.begin() + static_cast<std::ptrdiff_t>(i));
        set->in_use_by = 0;
        mgr->pool_hits += 1;
        return set;
    }

    mgr->pool_misses += 1;
    auto* set = new (std::nothrow) Buffer_Set();
    if (!set) return nullptr;
    set->capacity = capacity;
    // The chain stops at the first failure; buffers not reached keep their default handles.
    const bool ok =
        create(device, usage_bits({Render_Buffer_Usage::Vertex}), uint64_t(instance_size) * capacity,
               config.instances_name, &set->instances) &&
        create(device, usage_bits({Render_Buffer_Usage::Storage, Render_Buffer_Usage::Indirect}),
               uint64_t(sizeof(Draw_Indexed_Indirect_Command)) * capacity, config.indirect_name, &set->indirect_buf) &&
        create(device, usage_bits({Render_Buffer_Usage::Uniform}), GLOBALS_BYTES, config.globals_name,
               &set->globals_ubo);
    if (!ok) {
        destroy_set(device, set);
        return nullptr;
    }
    return set;
}

void buffer_set_reclaim(Batch_Manager* mgr, uint32_t frame_index, const Batch_Config& /*config*/) {
    const uint32_t slot = frame_index % RENDER_FRAMES_IN_FLIGHT;
    const uint64_t g = mgr->frame_generations[slot];
    if (g == 0) return;
    auto it = mgr->all_sets.find(g);
    if (it == mgr->all_sets.end()) return;
    Buffer_Set* set = it->second;
    // Only this slot's bit goes: with in_use_by 3, reclaiming slot 0 leaves 2 and the set stays
    // handed out until slot 1 is reclaimed as well.
    set->in_use_by &= static_cast<uint8_t>(~slot_bit(slot));
    // The active set stays in all_sets even when no slot reads it, since the next acquire may hand
    // it out again.
    if (set->in_use_by == 0 && set != mgr->active_set) {
        set->generation = 0;
        mgr->free_pool.push_back(set);
        mgr->all_sets.erase(it);
    }
    // Makes a second reclaim of the same slot return early, so both the call after a present and
    // the one in acquire can happen.
    mgr->frame_generations[slot] = 0;
}

Buffer_Set* batch_manager_acquire(Batch_Manager* mgr, const Render_Device* device, uint32_t frame_slot,
                                  uint32_t capacity, const Batch_Config& config) {
    render_bounds_check(frame_slot, RENDER_FRAMES_IN_FLIGHT);
    // Whatever this slot's previous frame used, that frame is done now.
    if (mgr->frame_generations[frame_slot] != 0) buffer_set_reclaim(mgr, frame_slot, config);

    Buffer_Set* set = mgr->active_set;
    // This slot's own bit is masked out because its earlier frame has finished. For slot 0,
    // in_use_by 1 allows reuse while 2 or 3 forces another set.
    const bool read_elsewhere = set && (set->in_use_by & ~slot_bit(frame_slot)) != 0;
    if (!set || set->capacity < capacity || read_elsewhere) {
        Buffer_Set* fresh = buffer_set_allocate(mgr, device, capacity, config.instance_size, config);
        // active_set has not been touched yet, so after a failure the manager can still try again
        // next frame.
        if (!fresh) return nullptr;
        // A set from the pool also gets a new number, so descriptors written for its earlier use
        // no longer count as current.
        fresh->generation = mgr->generation_counter++;
        mgr->all_sets[fresh->generation] = fresh;
        Buffer_Set* previous = mgr->active_set;
        mgr->active_set = fresh;
        // A set left behind that no frame reads would otherwise wait for a
        // reclaim that never names it.
        if (previous && previous->in_use_by == 0) {
            mgr->all_sets.erase(previous->generation);
            previous->generation = 0;
            mgr->free_pool.push_back(previous);
        }
        set = fresh;
    }
    // Both records are needed: reclaim finds the set through frame_generations and then clears the
    // bit. Setting only the bit would keep the set from returning to the pool.
    set->in_use_by |= slot_bit(frame_slot);
    mgr->frame_generations[frame_slot] = set->generation;
    return set;
}

// A set is either in all_sets or in free_pool, and the active one is in all_sets, so each is
// destroyed once. Nothing here waits for the GPU; frames reading the sets must have finished.
// generation_counter keeps running, so old generations do not come back.
void destroy_batch_manager(Batch_Manager* mgr, const Render_Device* device, const Batch_Config& /*config*/) {
    for (auto& [generation, set] : mgr->all_sets) destroy_set(device, set);
    for (Buffer_Set* set : mgr->free_pool) destroy_set(device, set);
    mgr->all_sets.clear();
    mgr->free_pool.clear();
    mgr->active_set = nullptr;
    std::fill(std::begin(mgr->frame_generations), std::end(mgr->frame_generations), 0);
}

void ensure_frame_descriptor_set(const Render_Device* device, ovk::Descriptor_Pool_Handle pool,
                                 ovk::Pipeline_Handle pipeline, uint32_t frame_slot, uint64_t generation,
                                 ovk::Buffer_Handle globals, Batch_Set1_Slots* slots) {
    render_bounds_check(frame_slot, RENDER_FRAMES_IN_FLIGHT);
    if (!slots->ready[frame_slot]) {
        // Set index 1 exists only in a pipeline with at least two set layouts. This and the
        // failures below leave ready false, so the next call tries again.
        if (device->pipeline_set_layout_count(device->app, pipeline) < 2) return;
        VkDescriptorSet set = VK_NULL_HANDLE;
        if (device->allocate_descriptor_set(device->app, pool, pipeline, 1, &set) != ovk::Error::Ok) return;
        if (set == VK_NULL_HANDLE) return;
        slots->sets[frame_slot] = set;
        slots->ready[frame_slot] = true;
        slots->epoch[frame_slot] = 0;  // generations start at 1: always written below
    } else if (slots->epoch[frame_slot] == generation) {
        return;
    }
    // Rewrites the slot's descriptor in place, so the slot's previous frame must be finished by
    // now.
    device->write_set1_globals(device->app, slots->sets[frame_slot], globals);
    slots->epoch[frame_slot] = generation;
}
