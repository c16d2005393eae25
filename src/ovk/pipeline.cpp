/*
 * Turns a renderer-level description of shaders, vertex data, fixed state and target into a Vulkan
 * graphics pipeline, and keeps the result as a heap record behind a generational handle. Small
 * translators map the renderer's enums to Vulkan values, and a builder gathers the state. The
 * create-info structs point into the builder's vectors, so each vector must be complete before its
 * pointer is taken and must stay alive until the driver call returns. The destroy functions go the
 * other way: they resolve the handle, destroy the Vulkan objects, delete the record and then free
 * the slot.
 */
#include "pipeline.h"

#include "flags.h"
#include "log.h"
#include "ovk.h"
#include "shader.h"
#include "vulkan_utils.h"

#include <chrono>
#include <new>

namespace ovk {

namespace {

// Serves the log lines of add_color_attachment_custom; factors without a case print as OTHER.
const char* blend_factor_name(VkBlendFactor f) {
    switch (f) {
    case VK_BLEND_FACTOR_ZERO: return "ZERO";
    case VK_BLEND_FACTOR_ONE: return "ONE";
    case VK_BLEND_FACTOR_SRC_ALPHA: return "SRC_ALPHA";
    case VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA: return "ONE_MINUS_SRC_ALPHA";
    case VK_BLEND_FACTOR_DST_ALPHA: return "DST_ALPHA";
    case VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA: return "ONE_MINUS_DST_ALPHA";
    case VK_BLEND_FACTOR_SRC_COLOR: return "SRC_COLOR";
    case VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR: return "ONE_MINUS_SRC_COLOR";
    case VK_BLEND_FACTOR_DST_COLOR: return "DST_COLOR";
    case VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR: return "ONE_MINUS_DST_COLOR";
    default: return "OTHER";
    }
}

// The descriptor set layouts go too, so a set layout must not be given to two pipelines: the
// second release would destroy it again. The GPU must have finished all work that uses the
// pipeline.
void free_pipeline_record(Context& ctx, Pipeline* p) {
    if (p->pipeline) vkDestroyPipeline(ctx.device, p->pipeline, nullptr);
    if (p->pipeline_layout) vkDestroyPipelineLayout(ctx.device, p->pipeline_layout, nullptr);
    for (VkDescriptorSetLayout l : p->descriptor_set_layouts)
        if (l) vkDestroyDescriptorSetLayout(ctx.device, l, nullptr);
    delete p;
}

}  // namespace

// The first pair of factors weighs source and destination colour, the second pair their alpha;
// add_color_attachment_custom adds the two products.
Blend_Factors blend_mode_factors(Blend_Mode mode) {
    switch (mode) {
    // Straight alpha: colour 0.8 with alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5. The target's
    // alpha is replaced by the source's.
    case Blend_Mode::Alpha:
        return {VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_ONE,
                VK_BLEND_FACTOR_ZERO};
    case Blend_Mode::Additive:
        return {VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE};
    // The source colour already contains its alpha, so it is added unscaled: 0.2 with alpha 0.25
    // over 0.4 gives 0.2 + 0.3 = 0.5. Alpha accumulates by the same rule.
    case Blend_Mode::Premultiplied:
        return {VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_ONE,
                VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA};
    // Colour blends as in Alpha, but the factors zero and one leave the target's alpha as it was.
    case Blend_Mode::Stroke:
        return {VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_ZERO,
                VK_BLEND_FACTOR_ONE};
    // One and zero write the source unchanged even though blending stays enabled. Unknown modes
    // end up here as well.
    case Blend_Mode::Opaque:
    default: return {VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO};
    }
}

// The enum's numeric value is the table index, so the table must keep the order of Vertex_Format;
// an enumerator inserted in one place only would shift every later format. Values past the end
// give VK_FORMAT_UNDEFINED.
VkFormat vertex_format_to_vk(Vertex_Format f) {
    static constexpr VkFormat TABLE[] = {
        VK_FORMAT_UNDEFINED,
        VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT,
        VK_FORMAT_R8_SINT, VK_FORMAT_R8G8_SINT, VK_FORMAT_R8G8B8_SINT, VK_FORMAT_R8G8B8A8_SINT,
        VK_FORMAT_R8_UINT, VK_FORMAT_R8G8_UINT, VK_FORMAT_R8G8B8_UINT, VK_FORMAT_R8G8B8A8_UINT,
        VK_FORMAT_R16_SINT, VK_FORMAT_R16G16_SINT, VK_FORMAT_R16G16B16_SINT, VK_FORMAT_R16G16B16A16_SINT,
        VK_FORMAT_R16_UINT, VK_FORMAT_R16G16_UINT, VK_FORMAT_R16G16B16_UINT, VK_FORMAT_R16G16B16A16_UINT,
        VK_FORMAT_R8G8_SNORM, VK_FORMAT_R8G8B8A8_SNORM,
        VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
        VK_FORMAT_R16G16_SNORM, VK_FORMAT_R16G16B16A16_SNORM,
        VK_FORMAT_R16G16_UNORM, VK_FORMAT_R16G16B16A16_UNORM,
        VK_FORMAT_R32_SINT, VK_FORMAT_R32G32_SINT, VK_FORMAT_R32G32B32_SINT, VK_FORMAT_R32G32B32A32_SINT,
        VK_FORMAT_R32_UINT, VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32B32_UINT, VK_FORMAT_R32G32B32A32_UINT,
        VK_FORMAT_R16_SFLOAT, VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R16G16B16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT,
        VK_FORMAT_A2B10G10R10_SINT_PACK32,
    };
    const auto i = static_cast<uint64_t>(f);
    return i < std::size(TABLE) ? TABLE[i] : VK_FORMAT_UNDEFINED;
}

// Values without a case of their own are drawn as a triangle list.
VkPrimitiveTopology topology_to_vk(Topology t) {
    switch (t) {
    case Topology::Point: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case Topology::Line: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case Topology::Line_Strip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case Topology::Triangle_Strip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case Topology::Patch: return VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
    default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

// Appends to the builder's vectors, which may move their storage, so the caller takes the data
// pointers only afterwards.
void add_vertex_input(Graphics_Pipeline_Builder& b, const Vertex_Input& input) {
    // The array index becomes the binding number, and the first zero stride ends the list: strides
    // 16, 0, 32 yield binding 0 alone. Bindings therefore have to be filled without gaps.
    for (uint32_t i = 0; i < VERTEX_INPUT_MAX && input.input_bindings[i].stride != 0; ++i) {
        const Vertex_Input_Binding& in = input.input_bindings[i];
        b.vertex_bindings.push_back({i, in.stride,
                                     in.input_rate == Vertex_Input_Rate::Instance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                                                   : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    // Attributes name their own location and binding, so their order is free, but the first
    // Invalid format hides all that follow.
    for (size_t i = 0; i < VERTEX_INPUT_MAX && input.attributes[i].format != Vertex_Format::Invalid; ++i) {
        const Vertex_Attribute& a = input.attributes[i];
        b.vertex_attributes.push_back(
            {a.location, a.binding, vertex_format_to_vk(a.format), static_cast<uint32_t>(a.offset)});
    }
}

// Expects b.color_blend and b.rendering to be initialised already, since it writes counts and
// pointers into both. Assigning those structs afterwards would lose the attachment.
void add_color_attachment_custom(Graphics_Pipeline_Builder& b, Format format, VkBlendFactor src_color,
                                 VkBlendFactor dst_color, VkBlendFactor src_alpha, VkBlendFactor dst_alpha) {
    VX_LOG_INFO("add_color_attachment_custom: src_color=%s, dst_color=%s, src_alpha=%s, dst_alpha=%s",
                blend_factor_name(src_color), blend_factor_name(dst_color), blend_factor_name(src_alpha),
                blend_factor_name(dst_alpha));
    VkPipelineColorBlendAttachmentState a{};
    a.blendEnable = VK_TRUE;
    a.srcColorBlendFactor = src_color;
    a.dstColorBlendFactor = dst_color;
    a.colorBlendOp = VK_BLEND_OP_ADD;
    a.srcAlphaBlendFactor = src_alpha;
    a.dstAlphaBlendFactor = dst_alpha;
    a.alphaBlendOp = VK_BLEND_OP_ADD;
    a.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    // Both vectors grow together, so entry i of each describes the same attachment, and Vulkan
    // needs the two counts to agree under dynamic rendering.
    b.color_blend_attachments.push_back(a);
    b.color_attachment_formats.push_back(format_to_vk(format));
    // The pointers are taken again after each push because a growing vector may have moved its
    // elements.
    b.color_blend.attachmentCount = static_cast<uint32_t>(b.color_blend_attachments.size());
    b.color_blend.pAttachments = b.color_blend_attachments.data();
    b.rendering.colorAttachmentCount = static_cast<uint32_t>(b.color_attachment_formats.size());
    b.rendering.pColorAttachmentFormats = b.color_attachment_formats.data();
    VX_LOG_INFO("Attachment created: srcColor=%s, dstColor=%s, srcAlpha=%s, dstAlpha=%s",
                blend_factor_name(a.srcColorBlendFactor), blend_factor_name(a.dstColorBlendFactor),
                blend_factor_name(a.srcAlphaBlendFactor), blend_factor_name(a.dstAlphaBlendFactor));
}

// Only vectors are emptied; the builder owns no Vulkan objects, and the shader modules stay with
// their pool. The create-info structs keep their old pointers, so the builder must not be used for
// another pipeline without being filled afresh.
void destroy_graphics_pipeline_builder(Graphics_Pipeline_Builder& b) {
    b.shader_stages.clear();
    b.vertex_bindings.clear();
    b.vertex_attributes.clear();
    b.color_blend_attachments.clear();
    b.dynamic_states.clear();
    b.color_attachment_formats.clear();
}

// On success the new record takes over the set layouts, and destroy_pipeline will destroy them. On
// each error return they still belong to the caller, and out holds the null handle. Viewport and
// scissor are dynamic, so they must be set in the command buffer before drawing.
Error create_pipeline_with_fixed_layout(Context& ctx, Shader_Module_Handle vertex, Shader_Module_Handle fragment,
                                        const Vertex_Input* vertex_input, Topology topology, Cull_Mode cull_mode,
                                        Winding_Mode front_face, bool depth_test, bool depth_write,
                                        const Render_Target_Info& target,
                                        std::span<const VkDescriptorSetLayout> set_layouts,
                                        std::span<const VkPushConstantRange> push_constant_ranges,
                                        const char* debug_name, Pipeline_Handle* out) {
    *out = {};
    auto li = vk_struct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    li.setLayoutCount = static_cast<uint32_t>(set_layouts.size());
    li.pSetLayouts = set_layouts.empty() ? nullptr : set_layouts.data();
    li.pushConstantRangeCount = static_cast<uint32_t>(push_constant_ranges.size());
    li.pPushConstantRanges = push_constant_ranges.empty() ? nullptr : push_constant_ranges.data();
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkResult r = vkCreatePipelineLayout(ctx.device, &li, nullptr, &layout);
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("Failed to create pipeline layout: %s", vk_result_name(r));
        return vk_result_to_error(r);
    }

    Graphics_Pipeline_Builder b;
    bool found_vertex = false, found_fragment = false;
    Shader_Module_Data* vs = get_shader_module(ctx.handle_pools, vertex, &found_vertex);
    Shader_Module_Data* fs = get_shader_module(ctx.handle_pools, fragment, &found_fragment);
    // The found flags are tested before the pointers are read. The pipeline layout already exists
    // at this point, so a bad shader handle has to release it.
    if (!found_vertex || !found_fragment || !vs->vk_module || !fs->vk_module) {
        vkDestroyPipelineLayout(ctx.device, layout, nullptr);
        destroy_graphics_pipeline_builder(b);
        return Error::Invalid_Handle;
    }
    for (auto [stage, module] : {std::pair{VK_SHADER_STAGE_VERTEX_BIT, vs->vk_module},
                                 std::pair{VK_SHADER_STAGE_FRAGMENT_BIT, fs->vk_module}}) {
        auto s = vk_struct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        s.stage = stage;
        s.module = module;
        // Both shaders must have an entry point called main.
        s.pName = "main";
        b.shader_stages.push_back(s);
    }

    // Without a vertex input both lists stay empty, which suits vertex shaders that compute
    // positions from the vertex index.
    if (vertex_input) add_vertex_input(b, *vertex_input);
    b.vertex_input = vk_struct<VkPipelineVertexInputStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    b.vertex_input.vertexBindingDescriptionCount = static_cast<uint32_t>(b.vertex_bindings.size());
    b.vertex_input.pVertexBindingDescriptions = b.vertex_bindings.data();
    b.vertex_input.vertexAttributeDescriptionCount = static_cast<uint32_t>(b.vertex_attributes.size());
    b.vertex_input.pVertexAttributeDescriptions = b.vertex_attributes.data();

    b.input_assembly = vk_struct<VkPipelineInputAssemblyStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    b.input_assembly.topology = topology_to_vk(topology);
    b.viewport = vk_struct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Only the counts are given; the rectangles themselves are dynamic state, so their pointers
    // may stay null.
    b.viewport.viewportCount = 1;
    b.viewport.scissorCount = 1;
    b.rasterization = vk_struct<VkPipelineRasterizationStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    b.rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    b.rasterization.lineWidth = 1.0f;
    // Anything other than Back or Front disables culling.
    b.rasterization.cullMode = cull_mode == Cull_Mode::Back    ? VK_CULL_MODE_BACK_BIT
                               : cull_mode == Cull_Mode::Front ? VK_CULL_MODE_FRONT_BIT
                                                               : VK_CULL_MODE_NONE;
    b.rasterization.frontFace =
        front_face == Winding_Mode::CW ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
    b.multisample = vk_struct<VkPipelineMultisampleStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    b.multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Vulkan writes no depth while the depth test is off, so depth_write has an effect only
    // together with depth_test.
    b.depth_stencil = vk_struct<VkPipelineDepthStencilStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    b.depth_stencil.depthTestEnable = depth_test ? VK_TRUE : VK_FALSE;
    b.depth_stencil.depthWriteEnable = depth_write ? VK_TRUE : VK_FALSE;
    // A fragment passes only when strictly nearer: 0.5 drawn over a stored 0.5 is rejected, so a
    // second pass over the same geometry at equal depth draws nothing.
    b.depth_stencil.depthCompareOp = VK_COMPARE_OP_LESS;
    // This assignment and the one to b.rendering replace the whole struct, so they must come
    // before the colour attachment is added below.
    b.color_blend = vk_struct<VkPipelineColorBlendStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    b.dynamic_states = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    b.dynamic = vk_struct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    b.dynamic.dynamicStateCount = static_cast<uint32_t>(b.dynamic_states.size());
    b.dynamic.pDynamicStates = b.dynamic_states.data();
    b.rendering = vk_struct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);

    auto pi = vk_struct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    // The target decides where the attachment formats come from. With dynamic rendering there is
    // no render pass object, so they travel in b.rendering through pNext.
    if (const auto* dynamic = std::get_if<Dynamic_Rendering_Info>(&target)) {
        const Blend_Factors f = blend_mode_factors(dynamic->blend_mode);
        add_color_attachment_custom(b, dynamic->color_format, f.src_color, f.dst_color, f.src_alpha, f.dst_alpha);
        b.rendering.depthAttachmentFormat = format_to_vk(dynamic->depth_format);
        b.rendering.stencilAttachmentFormat = VK_FORMAT_UNDEFINED;
        if (dynamic->samples != 0) {
            // The field is used as an exponent: 2 gives 1 << 2 = 4 samples. Zero skips this block
            // and keeps the single sample set above.
            b.multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(1u << dynamic->samples);
            b.multisample.minSampleShading = 1.0f;
        }
        pi.pNext = &b.rendering;
    } else if (const auto* pass = std::get_if<Render_Pass_Info>(&target)) {
        // blendEnable stays false from the zero initialisation, so the shader's colour is written
        // as it is and the factors are not applied.
        VkPipelineColorBlendAttachmentState a{};
        a.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
        a.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
        a.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        a.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
        a.colorWriteMask =
            VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
        b.color_blend_attachments.push_back(a);
        // Vulkan requires this count to equal the subpass's number of colour attachments, so this
        // branch fits subpasses with exactly one.
        b.color_blend.attachmentCount = 1;
        b.color_blend.pAttachments = b.color_blend_attachments.data();
        // The formats come from the render pass itself, so b.rendering is not chained here. The
        // pipeline can be used only in this subpass of compatible render passes.
        pi.renderPass = pass->render_pass;
        pi.subpass = pass->subpass;
    }

    pi.stageCount = static_cast<uint32_t>(b.shader_stages.size());
    pi.pStages = b.shader_stages.data();
    pi.pVertexInputState = &b.vertex_input;
    pi.pInputAssemblyState = &b.input_assembly;
    pi.pViewportState = &b.viewport;
    pi.pRasterizationState = &b.rasterization;
    pi.pMultisampleState = &b.multisample;
    pi.pDepthStencilState = &b.depth_stencil;
    pi.pColorBlendState = &b.color_blend;
    pi.pDynamicState = &b.dynamic;
    pi.layout = layout;

    VkPipeline pipeline = VK_NULL_HANDLE;
    // The clock brackets the driver call alone, so the logged time leaves out the state setup
    // above.
    const auto start = std::chrono::steady_clock::now();
    // Vulkan accepts a null pipeline cache, so this also works when no cache was created.
    r = vkCreateGraphicsPipelines(ctx.device, ctx.pipeline_cache, 1, &pi, nullptr, &pipeline);
    const auto end = std::chrono::steady_clock::now();
    // No pipeline exists after a failure, which leaves the layout as the one object to destroy.
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("Failed to create graphics pipeline: %s", vk_result_name(r));
        vkDestroyPipelineLayout(ctx.device, layout, nullptr);
        destroy_graphics_pipeline_builder(b);
        return vk_result_to_error(r);
    }
    if (renderer_flags.log_render)
        VX_LOG_INFO("[timing] vk.CreateGraphicsPipelines: %.2f ms (stages=%u)",
                    std::chrono::duration<double, std::milli>(end - start).count(), pi.stageCount);
    if (debug_name) set_debug_object_name(ctx, VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<uint64_t>(pipeline), debug_name);

    // The non-throwing new lets this path destroy the pipeline and its layout; an exception here
    // would leave both without an owner.
    Pipeline* record = new (std::nothrow) Pipeline();
    if (!record) {
        vkDestroyPipeline(ctx.device, pipeline, nullptr);
        vkDestroyPipelineLayout(ctx.device, layout, nullptr);
        destroy_graphics_pipeline_builder(b);
        return Error::Out_Of_Memory;
    }
    record->pipeline = pipeline;
    record->pipeline_layout = layout;
    // From here the record is responsible for these layouts, so the caller must not destroy them
    // any more.
    record->descriptor_set_layouts.assign(set_layouts.begin(), set_layouts.end());
    record->push_constant_ranges.assign(push_constant_ranges.begin(), push_constant_ranges.end());
    *out = allocate_handle(ctx.handle_pools.pipelines, record);
    destroy_graphics_pipeline_builder(b);
    return Error::Ok;
}

// A handle that no longer resolves is ignored. The record is deleted before its slot is freed, so
// the pool entry points to deleted memory in between and must not be looked up there.
void destroy_pipeline(Context& ctx, Pipeline_Handle handle) {
    Pipeline* p = get_pipeline(ctx.handle_pools, handle);
    if (!p) return;
    free_pipeline_record(ctx, p);
    free_handle(ctx.handle_pools.pipelines, handle);
}

// Same order and same ownership of set layouts as destroy_pipeline, for records that hold a layout
// without a pipeline. The handle type is untagged, so the compiler does not catch a handle taken
// from another untagged pool.
void destroy_layout(Context& ctx, Untagged_Handle handle) {
    Layout* l = lookup_handle(ctx.handle_pools.layouts, handle);
    if (!l) return;
    if (l->pipeline_layout) vkDestroyPipelineLayout(ctx.device, l->pipeline_layout, nullptr);
    for (VkDescriptorSetLayout s : l->descriptor_set_layouts)
        if (s) vkDestroyDescriptorSetLayout(ctx.device, s, nullptr);
    delete l;
    free_handle(ctx.handle_pools.layouts, handle);
}

}  // namespace ovk
