// Shader modules from SPIR-V bytes, kept with a copy of their code.
#pragma once

#include "handle_pool.h"
#include "vulkan_types.h"

#include <vector>

namespace ovk {

struct Context;

enum class Shader_Stage : uint8_t {
    Vert = 0,
    Tesc = 1,
    Tese = 2,
    Geom = 3,
    Frag = 4,
    Comp = 5,
    Task = 6,
    Mesh = 7,
    Ray_Gen = 8,
    Any_Hit = 9,
    Closest_Hit = 10,
    Miss = 11,
    Intersection = 12,
    Callable = 13,
};

struct Descriptor_Set_Layout_Data {
    uint32_t set = 0;
    std::vector<VkDescriptorSetLayoutBinding> bindings;
};

struct Shader_Module_Data {
    VkShaderModule vk_module = VK_NULL_HANDLE;
    Shader_Stage stage = Shader_Stage::Vert;  // not derived from the code
    std::vector<VkPushConstantRange> push_constant_ranges;
    std::vector<Descriptor_Set_Layout_Data> descriptor_set_layouts;
    std::vector<uint8_t> spirv_data;  // a copy of the code
};

// Empty or misaligned code: Invalid_Data with a message; nothing is created.
Error create_shader_module_from_data(Context& ctx, const void* code, size_t size, Shader_Module_Handle* out);
void destroy_shader_module_handle(Context& ctx, Shader_Module_Handle handle);

}  // namespace ovk
