/*
 * Creates descriptor set layouts, pools and sets, and fills sets through a writer that batches its
 * updates. A pool is sized in a builder, created and registered under a handle, then used to
 * allocate sets. The write functions resolve handles and append to the writer's parallel lists;
 * descriptor_writer_link_infos must run after the last append, since it fills in the info pointers
 * and submits. Failed Vulkan calls are logged and come back as an Error or false.
 */
#include "descriptor.h"

#include "buffer.h"
#include "log.h"
#include "ovk.h"
#include "pipeline.h"
#include "sampler.h"
#include "texture.h"
#include "vulkan_utils.h"

namespace ovk {

// Vulkan pairs binding flags with bindings by index, hence the length check. On every failure the
// output is a null handle.
Error create_descriptor_set_layout_simple(Context* ctx, std::span<const VkDescriptorSetLayoutBinding> bindings,
                                          VkDescriptorSetLayoutCreateFlags flags,
                                          std::span<const VkDescriptorBindingFlags> binding_flags,
                                          VkDescriptorSetLayout* out) {
    *out = VK_NULL_HANDLE;
    if (ctx == nullptr || ctx->device == VK_NULL_HANDLE) {
        VX_LOG_ERROR("Descriptor set layout creation: invalid context");
        return Error::Invalid_Handle;
    }
    if (!binding_flags.empty() && binding_flags.size() != bindings.size()) {
        VX_LOG_ERROR("Descriptor set layout creation: binding_flags length mismatch");
        return Error::Invalid_Argument;
    }
    auto flags_info = vk_struct<VkDescriptorSetLayoutBindingFlagsCreateInfo>(
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO);
    flags_info.bindingCount = static_cast<uint32_t>(binding_flags.size());
    flags_info.pBindingFlags = binding_flags.data();
    auto li = vk_struct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    // Chained only when there are flags; the structure is a local, so it must stay in scope until
    // vkCreateDescriptorSetLayout returns.
    if (!binding_flags.empty()) li.pNext = &flags_info;
    li.flags = flags;
    li.bindingCount = static_cast<uint32_t>(bindings.size());
    li.pBindings = bindings.data();
    VkResult r = vkCreateDescriptorSetLayout(ctx->device, &li, nullptr, out);
    if (r != VK_SUCCESS) {
        *out = VK_NULL_HANDLE;
        VX_LOG_ERROR("Failed to create descriptor set layout: %s", vk_result_name(r));
        return vk_result_to_error(r);
    }
    return Error::Ok;
}

// Adds to the entry of the same type if there is one: 4 uniform buffers followed by 2 more give
// one entry of 6, not two entries.
void add_pool_size(Descriptor_Pool_Builder& builder, VkDescriptorType type, uint32_t count) {
    for (VkDescriptorPoolSize& s : builder.sizes) {
        if (s.type == type) {
            s.descriptorCount += count;
            return;
        }
    }
    builder.sizes.push_back({type, count});
}

// The builder is only read, so it can build further pools or be destroyed right after this call.
// The output handle stays empty unless the pool was created.
Error build_descriptor_pool(Context& ctx, const Descriptor_Pool_Builder& builder, const char* debug_name,
                            Descriptor_Pool_Handle* out) {
    *out = {};
    auto pi = vk_struct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    pi.flags = builder.flags;
    pi.maxSets = builder.max_sets;
    pi.poolSizeCount = static_cast<uint32_t>(builder.sizes.size());
    pi.pPoolSizes = builder.sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkResult r = vkCreateDescriptorPool(ctx.device, &pi, nullptr, &pool);
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("Failed to create descriptor pool: %s", vk_result_name(r));
        return vk_result_to_error(r);
    }
    if (debug_name) set_debug_object_name(ctx, VK_OBJECT_TYPE_DESCRIPTOR_POOL, reinterpret_cast<uint64_t>(pool), debug_name);
    *out = allocate_descriptor_pool_handle(ctx.handle_pools, pool);
    return Error::Ok;
}

// Swapping with an empty temporary gives the memory back, which clear() need not do; max_sets and
// flags keep their values.
void destroy_descriptor_pool_builder(Descriptor_Pool_Builder& builder) { std::vector<VkDescriptorPoolSize>().swap(builder.sizes); }

Error allocate_descriptor_sets(Context& ctx, Descriptor_Pool_Handle pool_handle,
                               std::span<const VkDescriptorSetLayout> layouts, std::vector<VkDescriptorSet>* out) {
    out->clear();
    bool found = false;
    VkDescriptorPool* pool = get_descriptor_pool(ctx.handle_pools, pool_handle, &found);
    // The order matters: the pointer is read only after the lookup succeeded. A known handle whose
    // pool is null is refused like an unknown one.
    if (!found || *pool == VK_NULL_HANDLE) {
        VX_LOG_ERROR("Invalid descriptor pool handle");
        return Error::Invalid_Handle;
    }
    if (layouts.empty()) return Error::Invalid_Argument;
    auto ai = vk_struct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    ai.descriptorPool = *pool;
    // With a count of 1 Vulkan reads only layouts[0] and writes one set, which is all the single
    // local below has room for.
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = layouts.data();
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkResult r = vkAllocateDescriptorSets(ctx.device, &ai, &set);
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("Failed to allocate descriptor sets: %s", vk_result_name(r));
        return vk_result_to_error(r);
    }
    out->push_back(set);
    return Error::Ok;
}

// Returns false, with an empty output handle, for an unknown pipeline, one without set layouts, or
// a failed allocation. Ok from allocate_descriptor_sets means exactly one set, so sets[0] exists.
bool allocate_descriptor_set_for_pipeline(Context& ctx, Descriptor_Pool_Handle pool, Pipeline_Handle pipeline,
                                          Descriptor_Set_Handle* out) {
    *out = {};
    Pipeline* p = get_pipeline(ctx.handle_pools, pipeline);
    if (!p || p->descriptor_set_layouts.empty()) return false;
    std::vector<VkDescriptorSet> sets;
    if (allocate_descriptor_sets(ctx, pool, std::span(p->descriptor_set_layouts.data(), 1), &sets) != Error::Ok)
        return false;
    *out = allocate_descriptor_set_handle(ctx.handle_pools, sets[0]);
    return true;
}

// Binds the whole buffer from offset 0. Each append adds one entry to writes and to both index
// lists, so that position i means the same write in all three.
void write_buffer(Context& ctx, Descriptor_Writer& w, VkDescriptorSet set, uint32_t binding, Buffer_Handle handle,
                  VkDescriptorType type) {
    Buffer* buffer = get_buffer(ctx.handle_pools, handle);
    if (!buffer) return;
    w.buffer_infos.push_back({buffer->vk_buffer, 0, VK_WHOLE_SIZE});
    auto write = vk_struct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = set;
    write.dstBinding = binding;
    write.dstArrayElement = 0;
    write.descriptorCount = 1;
    write.descriptorType = type;
    w.writes.push_back(write);
    w.buffer_info_indices.push_back(static_cast<int>(w.buffer_infos.size() - 1));
    w.image_info_indices.push_back(-1);
}

void write_image_array_element(Context& ctx, Descriptor_Writer& w, VkDescriptorSet set, uint32_t binding,
                               uint32_t array_element, Texture_Handle texture_handle, Sampler_Handle sampler_handle) {
    Texture* texture = get_texture(ctx.handle_pools, texture_handle);
    Sampler* sampler = get_sampler(ctx.handle_pools, sampler_handle);
    if (!texture || !sampler) return;
    // The image has to be in this layout when a shader reads it through the set; nothing here
    // transitions it.
    w.image_infos.push_back({sampler->vk_sampler, texture->image_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
    auto write = vk_struct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = set;
    write.dstBinding = binding;
    write.dstArrayElement = array_element;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.writes.push_back(write);
    w.buffer_info_indices.push_back(-1);
    w.image_info_indices.push_back(static_cast<int>(w.image_infos.size() - 1));
}

// For a buffer, an image and a buffer write, buffer_info_indices holds 0, -1, 1 and
// image_info_indices -1, 0, -1. Appending afterwards can leave the pointers dangling, so link
// again before using them. A second call submits all queued writes again.
void descriptor_writer_link_infos(Context& ctx, Descriptor_Writer& w) {
    for (size_t i = 0; i < w.writes.size(); ++i) {
        if (i < w.buffer_info_indices.size() && w.buffer_info_indices[i] >= 0) {
            const auto index = static_cast<size_t>(w.buffer_info_indices[i]);
            OVK_ASSERT(index < w.buffer_infos.size(), "descriptor writer: buffer info index out of range");
            w.writes[i].pBufferInfo = &w.buffer_infos[index];
        }
        if (i < w.image_info_indices.size() && w.image_info_indices[i] >= 0) {
            const auto index = static_cast<size_t>(w.image_info_indices[i]);
            OVK_ASSERT(index < w.image_infos.size(), "descriptor writer: image info index out of range");
            w.writes[i].pImageInfo = &w.image_infos[index];
        }
    }
    if (!w.writes.empty())
        vkUpdateDescriptorSets(ctx.device, static_cast<uint32_t>(w.writes.size()), w.writes.data(), 0, nullptr);
}

void destroy_descriptor_writer(Descriptor_Writer& w) { w = Descriptor_Writer{}; }

// The handles are resolved separately: if one is invalid, the other binding is still written.
void write_storage_and_uniform_buffer(Context& ctx, VkDescriptorSet set, Buffer_Handle storage, Buffer_Handle uniform) {
    Descriptor_Writer w;
    write_buffer(ctx, w, set, 0, storage, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    write_buffer(ctx, w, set, 1, uniform, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    descriptor_writer_link_infos(ctx, w);
    destroy_descriptor_writer(w);
}

}  // namespace ovk
