// Generational handles: every GPU object the layer creates for its callers is
// owned here and handed out as (slot index, generation), so a stale handle,
// a double free or an out-of-range index is detected instead of touching a
// reused slot.
#pragma once

#include "ovk_handle.h"
#include "vulkan_types.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ovk {

using Untagged_Handle = Handle<Untagged_Tag>;

static_assert(sizeof(Buffer_Handle) == 8, "handles are passed and stored as 8 bytes");

template <typename T>
struct Pool_Entry {
    T* data = nullptr;
    uint32_t generation = 0;
    bool in_use = false;
};

template <typename T, typename Tag>
struct Handle_Pool {
    using Handle_Type = Handle<Tag>;
    std::vector<Pool_Entry<T>> entries;
    std::vector<uint32_t> free_indices;  // stack: the last freed slot is reused first
    std::mutex mutex;
    std::string type_name;
};

// Messages of free_handle, logged at Error level.
void handle_pool_log_invalid_index(uint32_t index);
void handle_pool_log_generation_mismatch();
void handle_pool_log_already_freed();
void handle_pool_log_destroyed_with_active(const std::string& type_name, size_t active);

template <typename T, typename Tag>
void init_handle_pool(Handle_Pool<T, Tag>& pool, const char* type_name, size_t capacity) {
    pool.entries.clear();
    pool.free_indices.clear();
    pool.entries.reserve(capacity);
    pool.free_indices.reserve(capacity);
    pool.type_name = type_name;
}

// Growth doubles plus 8, which keeps the reservation predictable for pools
// that start small.
template <typename V>
void handle_pool_reserve_for_one_more(std::vector<V>& v) {
    if (v.size() == v.capacity()) v.reserve(v.capacity() * 2 + 8);
}

// Registers a record the caller has already allocated; cannot fail.
template <typename T, typename Tag>
Handle<Tag> allocate_handle(Handle_Pool<T, Tag>& pool, T* data) {
    std::lock_guard lock(pool.mutex);
    if (!pool.free_indices.empty()) {
        uint32_t i = pool.free_indices.back();
        pool.free_indices.pop_back();
        Pool_Entry<T>& e = pool.entries[i];
        e.data = data;
        e.generation += 1;
        // A wrapped generation of 0 would make the new handle the null
        // handle; skip it so every live handle resolves.
        if (e.generation == 0) e.generation = 1;
        e.in_use = true;
        return {i, e.generation};
    }
    handle_pool_reserve_for_one_more(pool.entries);
    pool.entries.push_back({data, 1, true});
    return {static_cast<uint32_t>(pool.entries.size() - 1), 1};
}

// Never logs: an invalid handle (null, out of range, stale, freed) is simply
// not found.
template <typename T, typename Tag>
T* lookup_handle(Handle_Pool<T, Tag>& pool, Handle<Tag> handle, bool* found = nullptr) {
    if (found) *found = false;
    if (handle.gen == 0) return nullptr;
    std::lock_guard lock(pool.mutex);
    if (handle.index >= pool.entries.size()) return nullptr;
    const Pool_Entry<T>& e = pool.entries[handle.index];
    if (e.generation != handle.gen || !e.in_use) return nullptr;
    if (found) *found = true;
    return e.data;
}

// Releases the slot only; the record belongs to the caller.
template <typename T, typename Tag>
void free_handle(Handle_Pool<T, Tag>& pool, Handle<Tag> handle) {
    if (handle.gen == 0) return;
    std::lock_guard lock(pool.mutex);
    if (handle.index >= pool.entries.size()) {
        handle_pool_log_invalid_index(handle.index);
        return;
    }
    Pool_Entry<T>& e = pool.entries[handle.index];
    if (e.generation != handle.gen) {
        handle_pool_log_generation_mismatch();
        return;
    }
    if (!e.in_use) {
        handle_pool_log_already_freed();
        return;
    }
    e.in_use = false;
    e.data = nullptr;
    handle_pool_reserve_for_one_more(pool.free_indices);
    pool.free_indices.push_back(handle.index);
}

template <typename T, typename Tag>
size_t handle_pool_active_count(Handle_Pool<T, Tag>& pool) {
    std::lock_guard lock(pool.mutex);
    size_t n = 0;
    for (const Pool_Entry<T>& e : pool.entries) n += e.in_use ? 1 : 0;
    return n;
}

// Records of slots still live are not freed: the leak sweep has released
// what it knows how to release before this runs.
template <typename T, typename Tag>
void destroy_handle_pool(Handle_Pool<T, Tag>& pool) {
    size_t active = handle_pool_active_count(pool);
    if (active > 0) handle_pool_log_destroyed_with_active(pool.type_name, active);
    std::lock_guard lock(pool.mutex);
    std::vector<Pool_Entry<T>>().swap(pool.entries);
    std::vector<uint32_t>().swap(pool.free_indices);
}

// Records owned by the pools; each is defined by the code that creates it.
struct Context;
struct Buffer;
struct Texture;
struct Shader_Module_Data;
struct Render_Pipeline_State;
struct Graphics_Pipeline;
struct Compute_Pipeline_State;
struct Sampler;
struct Query_Pool;
struct Pipeline;
struct Layout;

struct Handle_Pools {
    Handle_Pool<Buffer, Buffer_Tag> buffers;
    Handle_Pool<Texture, Texture_Tag> textures;
    Handle_Pool<Shader_Module_Data, Shader_Module_Tag> shader_modules;
    Handle_Pool<Render_Pipeline_State, Untagged_Tag> render_pipelines;
    Handle_Pool<Graphics_Pipeline, Untagged_Tag> graphics_pipelines;
    Handle_Pool<Compute_Pipeline_State, Compute_Pipeline_Tag> compute_pipelines;
    Handle_Pool<Sampler, Sampler_Tag> samplers;
    Handle_Pool<Query_Pool, Untagged_Tag> query_pools;
    Handle_Pool<VkDescriptorPool, Descriptor_Pool_Tag> descriptor_pools;
    Handle_Pool<VkDescriptorSetLayout, Untagged_Tag> descriptor_set_layouts;
    Handle_Pool<VkDescriptorSet, Descriptor_Set_Tag> descriptor_sets;
    Handle_Pool<Pipeline, Pipeline_Tag> pipelines;
    Handle_Pool<Layout, Untagged_Tag> layouts;
};

// All thirteen pools, in field order, with their names and capacities.
void init_handle_pools(Handle_Pools& pools);
// All thirteen, in field order, each reporting its live slots.
void destroy_handle_pools(Handle_Pools& pools);

Buffer* get_buffer(Handle_Pools& pools, Buffer_Handle handle);
Texture* get_texture(Handle_Pools& pools, Texture_Handle handle);
Sampler* get_sampler(Handle_Pools& pools, Sampler_Handle handle);
Pipeline* get_pipeline(Handle_Pools& pools, Pipeline_Handle handle);
Shader_Module_Data* get_shader_module(Handle_Pools& pools, Shader_Module_Handle handle, bool* found);
VkDescriptorPool* get_descriptor_pool(Handle_Pools& pools, Descriptor_Pool_Handle handle, bool* found);
VkDescriptorSetLayout* get_descriptor_set_layout(Handle_Pools& pools, Untagged_Handle handle, bool* found);
VkDescriptorSet* get_descriptor_set(Handle_Pools& pools, Descriptor_Set_Handle handle, bool* found);

// Registration of raw Vulkan objects: each gets a small record of its own.
Descriptor_Pool_Handle allocate_descriptor_pool_handle(Handle_Pools& pools, VkDescriptorPool pool);
Descriptor_Set_Handle allocate_descriptor_set_handle(Handle_Pools& pools, VkDescriptorSet set);

// Sets are released with their descriptor pool: no Vulkan call here. A stale
// handle still reaches free_handle and produces its message.
void free_descriptor_set_handle(Handle_Pools& pools, Descriptor_Set_Handle handle);
// These destroy the Vulkan object; a null stored object leaves the slot live.
void free_descriptor_pool_handle(Context& ctx, Descriptor_Pool_Handle handle);
void free_descriptor_set_layout_handle(Context& ctx, Untagged_Handle handle);

}  // namespace ovk
