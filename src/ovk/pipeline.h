// Graphics pipelines from two shader modules, a vertex-input description,
// fixed-function switches, a render target and explicit descriptor-set
// layouts; and the records of the other pipeline pools.
#pragma once

#include "handle_pool.h"
#include "vulkan_types.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ovk {

struct Context;

struct Binding_Info {
    uint32_t set = 0;
    uint32_t binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_SAMPLER;
    uint32_t count = 0;
    VkShaderStageFlags stages = 0;
};

struct Pipeline {
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayout> descriptor_set_layouts;  // owned by the pipeline
    std::map<std::string, Binding_Info> binding_map;            // empty for fixed-layout pipelines
    std::vector<VkPushConstantRange> push_constant_ranges;
};

struct Layout {
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayout> descriptor_set_layouts;
    std::map<std::string, Binding_Info> binding_map;
    std::vector<VkPushConstantRange> push_constant_ranges;
};

// Records of pools that nothing fills today; the teardown still sweeps them.
struct Graphics_Pipeline {
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    VkDescriptorSetLayout descriptor_set_layout = VK_NULL_HANDLE;
};
struct Compute_Pipeline_State {
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
};
struct Query_Pool {
    VkQueryPool pool = VK_NULL_HANDLE;
};

enum class Blend_Mode : int64_t {
    Opaque = 0,
    Alpha = 1,
    Additive = 2,
    Premultiplied = 3,
    Stroke = 4,  // colour by source alpha, destination alpha kept
};

struct Blend_Factors {
    VkBlendFactor src_color, dst_color, src_alpha, dst_alpha;
};
Blend_Factors blend_mode_factors(Blend_Mode mode);

struct Dynamic_Rendering_Info {
    Format color_format = Format::Invalid;
    Format depth_format = Format::Invalid;  // the pass's depth attachment, or Invalid
    Blend_Mode blend_mode = Blend_Mode::Opaque;
    uint32_t samples = 0;  // bit position: 0 one sample, 2 four
};

struct Render_Pass_Info {
    VkRenderPass render_pass = VK_NULL_HANDLE;
    uint32_t subpass = 0;
};

using Render_Target_Info = std::variant<std::monostate, Dynamic_Rendering_Info, Render_Pass_Info>;

enum class Vertex_Format : int64_t {
    Invalid = 0,
    Float1, Float2, Float3, Float4,
    Byte1, Byte2, Byte3, Byte4,
    UByte1, UByte2, UByte3, UByte4,
    Short1, Short2, Short3, Short4,
    UShort1, UShort2, UShort3, UShort4,
    Byte2_Norm, Byte4_Norm,
    UByte2_Norm, UByte4_Norm,
    Short2_Norm, Short4_Norm,
    UShort2_Norm, UShort4_Norm,
    Int1, Int2, Int3, Int4,
    UInt1, UInt2, UInt3, UInt4,
    Half_Float1, Half_Float2, Half_Float3, Half_Float4,
    Int_2_10_10_10_REV,
};
VkFormat vertex_format_to_vk(Vertex_Format format);

enum class Vertex_Input_Rate : uint8_t { Vertex = 0, Instance = 1 };

struct Vertex_Attribute {
    uint32_t location = 0;
    uint32_t binding = 0;
    Vertex_Format format = Vertex_Format::Invalid;
    uint64_t offset = 0;  // used as a 32-bit byte offset
};

struct Vertex_Input_Binding {
    uint32_t stride = 0;
    Vertex_Input_Rate input_rate = Vertex_Input_Rate::Vertex;
};

constexpr size_t VERTEX_INPUT_MAX = 16;

// Only the leading entries count: bindings up to the first with stride 0,
// attributes up to the first with format Invalid.
struct Vertex_Input {
    Vertex_Attribute attributes[VERTEX_INPUT_MAX];
    Vertex_Input_Binding input_bindings[VERTEX_INPUT_MAX];
};

enum class Topology : uint8_t { Point = 0, Line = 1, Line_Strip = 2, Triangle = 3, Triangle_Strip = 4, Patch = 5 };
enum class Cull_Mode : uint8_t { None = 0, Front = 1, Back = 2 };
enum class Winding_Mode : uint8_t { CCW = 0, CW = 1 };

VkPrimitiveTopology topology_to_vk(Topology topology);  // unknown values: triangle list

// The Vulkan state arrays of one pipeline while it is described.
struct Graphics_Pipeline_Builder {
    std::vector<VkPipelineShaderStageCreateInfo> shader_stages;
    std::vector<VkVertexInputBindingDescription> vertex_bindings;
    std::vector<VkVertexInputAttributeDescription> vertex_attributes;
    std::vector<VkPipelineColorBlendAttachmentState> color_blend_attachments;
    std::vector<VkDynamicState> dynamic_states;
    std::vector<VkFormat> color_attachment_formats;
    VkPipelineVertexInputStateCreateInfo vertex_input{};
    VkPipelineInputAssemblyStateCreateInfo input_assembly{};
    VkPipelineViewportStateCreateInfo viewport{};
    VkPipelineRasterizationStateCreateInfo rasterization{};
    VkPipelineMultisampleStateCreateInfo multisample{};
    VkPipelineDepthStencilStateCreateInfo depth_stencil{};
    VkPipelineColorBlendStateCreateInfo color_blend{};
    VkPipelineDynamicStateCreateInfo dynamic{};
    VkPipelineRenderingCreateInfo rendering{};
};

// The leading bindings and attributes of a vertex input, as descriptions.
void add_vertex_input(Graphics_Pipeline_Builder& builder, const Vertex_Input& input);

void add_color_attachment_custom(Graphics_Pipeline_Builder& builder, Format format, VkBlendFactor src_color,
                                 VkBlendFactor dst_color, VkBlendFactor src_alpha, VkBlendFactor dst_alpha);
void destroy_graphics_pipeline_builder(Graphics_Pipeline_Builder& builder);

// The pipeline takes over the set layouts only on success. With dynamic
// rendering every pipeline carries the target's depth format when it names
// one, whether or not it tests or writes depth, so it can be drawn in a pass
// that has that depth attachment.
Error create_pipeline_with_fixed_layout(Context& ctx, Shader_Module_Handle vertex, Shader_Module_Handle fragment,
                                        const Vertex_Input* vertex_input, Topology topology, Cull_Mode cull_mode,
                                        Winding_Mode front_face, bool depth_test, bool depth_write,
                                        const Render_Target_Info& target,
                                        std::span<const VkDescriptorSetLayout> set_layouts,
                                        std::span<const VkPushConstantRange> push_constant_ranges,
                                        const char* debug_name, Pipeline_Handle* out);

// Destroys the pipeline, its layout and its set layouts.
void destroy_pipeline(Context& ctx, Pipeline_Handle handle);
// The same for an entry of the layouts pool (used by the teardown sweep).
void destroy_layout(Context& ctx, Untagged_Handle handle);

// ---------------------------------------------------------------------------
// The complete pipeline description of the render_pipelines pool. Nothing
// creates pipelines from it; the teardown destroys any entries.
// ---------------------------------------------------------------------------

struct Specialization_Constant_Desc {
    struct Entry {
        uint32_t constant_id = 0;
        uint32_t offset = 0;
        uint64_t size = 0;
    };
    Entry entries[16];
    const void* data = nullptr;
    uint64_t data_size = 0;
};

struct Color_Attachment {
    uint8_t format = 0;
    uint8_t blend_enabled = 0;
    uint8_t rgb_blend_op = 0;
    uint8_t alpha_blend_op = 0;
    uint8_t src_rgb_blend_factor = 0;
    uint8_t src_alpha_blend_factor = 0;
    uint8_t dst_rgb_blend_factor = 0;
    uint8_t dst_alpha_blend_factor = 0;
};

struct Stencil_State {
    uint8_t stencil_failure_op = 0;
    uint8_t depth_failure_op = 0;
    uint8_t depth_stencil_pass_op = 0;
    uint8_t stencil_compare_op = 0;
    uint32_t read_mask = 0;
    uint32_t write_mask = 0;
};

struct Render_Pipeline_Desc {
    Topology topology = Topology::Triangle;
    Vertex_Input vertex_input;
    Shader_Module_Handle sm_vert, sm_tesc, sm_tese, sm_geom, sm_task, sm_mesh, sm_frag;
    Specialization_Constant_Desc spec_info;
    const char* entry_point_vert = "main";
    const char* entry_point_tesc = "main";
    const char* entry_point_tese = "main";
    const char* entry_point_geom = "main";
    const char* entry_point_task = "main";
    const char* entry_point_mesh = "main";
    const char* entry_point_frag = "main";
    Color_Attachment color[8];
    Format depth_format = Format::Invalid;
    Format stencil_format = Format::Invalid;
    Cull_Mode cull_mode = Cull_Mode::None;
    Winding_Mode front_face_winding = Winding_Mode::CCW;
    uint8_t polygon_mode = 0;  // Fill 0, Line 1
    Stencil_State back_face_stencil;
    Stencil_State front_face_stencil;
    uint32_t samples_count = 1;
    uint32_t patch_control_points = 0;
    float min_sample_shading = 0.0f;
    const char* debug_name = nullptr;
};

struct Render_Pipeline_State {
    Render_Pipeline_Desc desc;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
};

}  // namespace ovk
