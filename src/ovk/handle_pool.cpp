/*
 * Keeps one pool per kind of device object and turns handles into pointers to the records behind
 * them. The pools are set up together by init_handle_pools, which has to run before handles are
 * allocated. Descriptor pools and sets are stored as small heap records holding the raw Vulkan
 * handle: the allocate functions create such a record, and the matching free function deletes it
 * and gives up the slot. Freeing a descriptor pool or a set layout also destroys the Vulkan
 * object, so those two functions take the Context for its device.
 */
#include "handle_pool.h"

#include "log.h"
#include "ovk.h"

namespace ovk {

void handle_pool_log_invalid_index(uint32_t index) { VX_LOG_ERROR("Invalid handle index: %u", index); }

void handle_pool_log_generation_mismatch() { VX_LOG_ERROR("Handle generation mismatch - possible use-after-free"); }

void handle_pool_log_already_freed() { VX_LOG_ERROR("Attempting to free already freed handle"); }

// Only reports the count; the objects still active are not released here.
void handle_pool_log_destroyed_with_active(const std::string& type_name, size_t active) {
    VX_LOG_WARN("Handle pool %s destroyed with %zu active handles", type_name.c_str(), active);
}

// The pools listed here and in destroy_handle_pools must stay the same set, so a new pool needs a
// line in both.
void init_handle_pools(Handle_Pools& p) {
    init_handle_pool(p.buffers, "Buffer", 256);
    init_handle_pool(p.textures, "Texture", 256);
    init_handle_pool(p.shader_modules, "ShaderModule", 128);
    init_handle_pool(p.render_pipelines, "RenderPipeline", 64);
    init_handle_pool(p.graphics_pipelines, "GraphicsPipeline", 64);
    init_handle_pool(p.compute_pipelines, "ComputePipeline", 32);
    init_handle_pool(p.samplers, "Sampler", 64);
    init_handle_pool(p.query_pools, "QueryPool", 32);
    init_handle_pool(p.descriptor_pools, "DescriptorPool", 32);
    init_handle_pool(p.descriptor_set_layouts, "DescriptorSetLayout", 64);
    init_handle_pool(p.descriptor_sets, "DescriptorSet", 256);
    init_handle_pool(p.pipelines, "Pipeline", 64);
    init_handle_pool(p.layouts, "Layout", 32);
}

// Makes no Vulkan call itself and has no device to make one with. Descriptor pools and set layouts
// therefore have to go through their own free functions first.
void destroy_handle_pools(Handle_Pools& p) {
    destroy_handle_pool(p.buffers);
    destroy_handle_pool(p.textures);
    destroy_handle_pool(p.shader_modules);
    destroy_handle_pool(p.render_pipelines);
    destroy_handle_pool(p.graphics_pipelines);
    destroy_handle_pool(p.compute_pipelines);
    destroy_handle_pool(p.samplers);
    destroy_handle_pool(p.query_pools);
    destroy_handle_pool(p.descriptor_pools);
    destroy_handle_pool(p.descriptor_set_layouts);
    destroy_handle_pool(p.descriptor_sets);
    destroy_handle_pool(p.pipelines);
    destroy_handle_pool(p.layouts);
}

// Callers must test the result for null; capture_record_copy, for one, takes null as the sign that
// it has to create a buffer.
Buffer* get_buffer(Handle_Pools& pools, Buffer_Handle handle) { return lookup_handle(pools.buffers, handle); }

Texture* get_texture(Handle_Pools& pools, Texture_Handle handle) { return lookup_handle(pools.textures, handle); }

Sampler* get_sampler(Handle_Pools& pools, Sampler_Handle handle) { return lookup_handle(pools.samplers, handle); }

Pipeline* get_pipeline(Handle_Pools& pools, Pipeline_Handle handle) { return lookup_handle(pools.pipelines, handle); }

Shader_Module_Data* get_shader_module(Handle_Pools& pools, Shader_Module_Handle handle, bool* found) {
    return lookup_handle(pools.shader_modules, handle, found);
}

// The result points at the heap record, not at Vulkan's own object, and dangles once
// free_descriptor_pool_handle has deleted that record. Check `found` before reading through it.
VkDescriptorPool* get_descriptor_pool(Handle_Pools& pools, Descriptor_Pool_Handle handle, bool* found) {
    return lookup_handle(pools.descriptor_pools, handle, found);
}

VkDescriptorSetLayout* get_descriptor_set_layout(Handle_Pools& pools, Untagged_Handle handle, bool* found) {
    return lookup_handle(pools.descriptor_set_layouts, handle, found);
}

VkDescriptorSet* get_descriptor_set(Handle_Pools& pools, Descriptor_Set_Handle handle, bool* found) {
    return lookup_handle(pools.descriptor_sets, handle, found);
}

// The record made here is deleted by free_descriptor_pool_handle, which also destroys the
// VkDescriptorPool in it.
Descriptor_Pool_Handle allocate_descriptor_pool_handle(Handle_Pools& pools, VkDescriptorPool pool) {
    return allocate_handle(pools.descriptor_pools, new VkDescriptorPool(pool));
}

Descriptor_Set_Handle allocate_descriptor_set_handle(Handle_Pools& pools, VkDescriptorSet set) {
    return allocate_handle(pools.descriptor_sets, new VkDescriptorSet(set));
}

// The record is fetched first, while the handle still leads to it. The VkDescriptorSet itself is
// not freed here: Vulkan reclaims it when its descriptor pool is reset or destroyed.
void free_descriptor_set_handle(Handle_Pools& pools, Descriptor_Set_Handle handle) {
    bool found = false;
    VkDescriptorSet* record = get_descriptor_set(pools, handle, &found);
    if (found) delete record;
    free_handle(pools.descriptor_sets, handle);
}

// Destroying the pool also frees the sets allocated from it in Vulkan, but their records in
// descriptor_sets remain and need free_descriptor_set_handle. The GPU must have finished with
// those sets.
void free_descriptor_pool_handle(Context& ctx, Descriptor_Pool_Handle handle) {
    bool found = false;
    VkDescriptorPool* record = get_descriptor_pool(ctx.handle_pools, handle, &found);
    if (!found || *record == VK_NULL_HANDLE) return;
    // The order matters: the Vulkan call still reads the record, so the delete follows it, and the
    // slot is given up last.
    vkDestroyDescriptorPool(ctx.device, *record, nullptr);
    delete record;
    free_handle(ctx.handle_pools.descriptor_pools, handle);
}

// Follows the same order as free_descriptor_pool_handle. Vulkan forbids updating sets of this
// layout once it is destroyed.
void free_descriptor_set_layout_handle(Context& ctx, Untagged_Handle handle) {
    bool found = false;
    VkDescriptorSetLayout* record = get_descriptor_set_layout(ctx.handle_pools, handle, &found);
    if (!found || *record == VK_NULL_HANDLE) return;
    vkDestroyDescriptorSetLayout(ctx.device, *record, nullptr);
    delete record;
    free_handle(ctx.handle_pools.descriptor_set_layouts, handle);
}

}  // namespace ovk
