// Descriptor-set layouts, pools, sets and the writer that gathers buffer and
// single-element image writes ("bindless" arrays) into one update.
#pragma once

#include "handle_pool.h"
#include "vulkan_types.h"

#include <span>
#include <vector>

namespace ovk {

struct Context;

struct Descriptor_Pool_Builder {
    std::vector<VkDescriptorPoolSize> sizes;  // one entry per type
    uint32_t max_sets = 0;
    VkDescriptorPoolCreateFlags flags = 0;
};

// The writes point at their infos only once descriptor_writer_link_infos
// runs, because the info lists may move while they grow.
struct Descriptor_Writer {
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorBufferInfo> buffer_infos;
    std::vector<VkDescriptorImageInfo> image_infos;
    std::vector<int> buffer_info_indices;  // per write, or -1
    std::vector<int> image_info_indices;   // per write, or -1
};

// Empty binding flags: none; otherwise exactly one per binding.
Error create_descriptor_set_layout_simple(Context* ctx, std::span<const VkDescriptorSetLayoutBinding> bindings,
                                          VkDescriptorSetLayoutCreateFlags flags,
                                          std::span<const VkDescriptorBindingFlags> binding_flags,
                                          VkDescriptorSetLayout* out);

void add_pool_size(Descriptor_Pool_Builder& builder, VkDescriptorType type, uint32_t count);
Error build_descriptor_pool(Context& ctx, const Descriptor_Pool_Builder& builder, const char* debug_name,
                            Descriptor_Pool_Handle* out);
void destroy_descriptor_pool_builder(Descriptor_Pool_Builder& builder);

// One set, for the first layout.
Error allocate_descriptor_sets(Context& ctx, Descriptor_Pool_Handle pool,
                               std::span<const VkDescriptorSetLayout> layouts, std::vector<VkDescriptorSet>* out);
// One set for the pipeline's first set layout, registered as a handle.
bool allocate_descriptor_set_for_pipeline(Context& ctx, Descriptor_Pool_Handle pool, Pipeline_Handle pipeline,
                                          Descriptor_Set_Handle* out);

// Invalid handles queue nothing.
void write_buffer(Context& ctx, Descriptor_Writer& writer, VkDescriptorSet set, uint32_t binding,
                  Buffer_Handle buffer, VkDescriptorType type);
void write_image_array_element(Context& ctx, Descriptor_Writer& writer, VkDescriptorSet set, uint32_t binding,
                               uint32_t array_element, Texture_Handle texture, Sampler_Handle sampler);
// Links every write to its info and submits all writes in one update; the
// writer stays filled.
void descriptor_writer_link_infos(Context& ctx, Descriptor_Writer& writer);
void destroy_descriptor_writer(Descriptor_Writer& writer);

// Storage buffer at binding 0, uniform buffer at binding 1.
void write_storage_and_uniform_buffer(Context& ctx, VkDescriptorSet set, Buffer_Handle storage,
                                      Buffer_Handle uniform);

}  // namespace ovk
