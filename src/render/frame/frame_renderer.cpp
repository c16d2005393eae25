// The renderer's GPU start-up and shut-down: see the header.
#include "frame_renderer.h"

#include "buffer.h"
#include "descriptor.h"
#include "draw_pipelines.h"
#include "font_registry.h"
#include "font_textures.h"
#include "shared_atlases.h"
#include "vx_app.h"
#include "draw_phase.h"
#include "render_frame.h"
#include "flags.h"
#include "log.h"
#include "instance_records.h"
#include "render_device_ovk.h"
#include "pipeline.h"
#include "shader.h"
#include "vulkan_utils.h"
#include "shape_writers.h"

#include <cmath>
#include <thread>
#include <vector>

using namespace ovk;

namespace {

// SPIR-V compiled by the build from shaders/.
const uint32_t SIMPLE_RECT_VERT[] =
#include "simple_rect.vert.inc"
    ;
const uint32_t SIMPLE_RECT_FRAG[] =
#include "simple_rect.frag.inc"
    ;
const uint32_t SIMPLE_LINE_VERT[] =
#include "simple_line.vert.inc"
    ;
const uint32_t SIMPLE_LINE_FRAG[] =
#include "simple_line.frag.inc"
    ;

constexpr uint32_t FRAME_GEOMETRY_INITIAL_SIZE = 1u << 20;

Vertex_Input rect_vertex_input() {
    Vertex_Input in{};
    in.input_bindings[0] = {8, Vertex_Input_Rate::Vertex};
    in.input_bindings[1] = {48, Vertex_Input_Rate::Instance};
    in.attributes[0] = {0, 0, Vertex_Format::Float2, 0};
    in.attributes[1] = {1, 1, Vertex_Format::Float4, 0};
    in.attributes[2] = {2, 1, Vertex_Format::Float4, 16};
    in.attributes[3] = {3, 1, Vertex_Format::Float1, 32};
    in.attributes[4] = {4, 1, Vertex_Format::Float1, 36};
    in.attributes[5] = {5, 1, Vertex_Format::UInt1, 40};
    return in;
}

// A simple pipeline, or the stop of a renderer that cannot draw without it.
// Depth is tested as for every pass, so a shape never covers a nearer one
// drawn before it, and never written: the simple shapes lie at one depth.
void make_simple_pipeline(VX_App* fa, const uint32_t* vs_code, size_t vs_size, const uint32_t* fs_code,
                          size_t fs_size, const char* name, VkDescriptorSetLayout* layout_out, Pipeline_Handle* out) {
    if (out->gen != 0) return;
    Context& ctx = fa->app.ctx;
    Shader_Module_Handle vs, fs;
    Error e = create_shader_module_from_data(ctx, vs_code, vs_size, &vs);
    if (e != Error::Ok) draw_pipeline_fatal(name, "vert module", error_name(e));
    e = create_shader_module_from_data(ctx, fs_code, fs_size, &fs);
    if (e != Error::Ok) draw_pipeline_fatal(name, "frag module", error_name(e));
    const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT,
                                               nullptr};
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    e = create_descriptor_set_layout_simple(&ctx, std::span(&binding, 1), 0, {}, &layout);
    if (e != Error::Ok) draw_pipeline_fatal(name, "set0 layout", error_name(e));
    Dynamic_Rendering_Info target;
    target.color_format = vk_format_to_format(ctx.swapchain.format);
    target.depth_format = vk_format_to_format(fa->app.depth_vk_format);
    target.blend_mode = Blend_Mode::Alpha;
    const Vertex_Input input = rect_vertex_input();
    e = create_pipeline_with_fixed_layout(ctx, vs, fs, &input, Topology::Triangle, Cull_Mode::None, Winding_Mode::CCW,
                                          true, false, target, std::span(&layout, 1), {}, name, out);
    destroy_shader_module_handle(ctx, vs);
    destroy_shader_module_handle(ctx, fs);
    if (e != Error::Ok) {
        vkDestroyDescriptorSetLayout(ctx.device, layout, nullptr);
        draw_pipeline_fatal(name, "pipeline creation", error_name(e));
    }
    *layout_out = layout;  // owned by the pipeline from here on
}

bool simple_descriptor_pool(Context& ctx, const char* name, Descriptor_Pool_Handle* out) {
    Descriptor_Pool_Builder builder;
    builder.max_sets = 2 * MAX_FRAMES_IN_FLIGHT;
    add_pool_size(builder, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2 * MAX_FRAMES_IN_FLIGHT);
    const Error e = build_descriptor_pool(ctx, builder, name, out);
    destroy_descriptor_pool_builder(builder);
    return e == Error::Ok;
}

}  // namespace

bool frame_renderer_init(VX_App* fa) {
    Context& ctx = fa->app.ctx;
    // Frame geometry is laid out in the widgets' cached store, never in the
    // pool, which the renderer keeps only for its frame rotation and peaks:
    // its arrays stay empty rather than holding three frames' worth of
    // zeroed vertices that nothing writes.
    fa->geometry_pool = Geometry_Pool{};
    fa->render_device = render_device_for_context(&ctx);
    set_linear_color_output(ctx.swapchain.format == VK_FORMAT_B8G8R8A8_SRGB ||
                            ctx.swapchain.format == VK_FORMAT_R8G8B8A8_SRGB);
    Simple_Batches& s = fa->simple;
    font_system_init_registry(fa->font_scheme_mode);
    if (!font_descriptor_map_init(fa)) {
        VX_LOG_ERROR("No font face is mapped to a text slot");
        return false;
    }
    {
        // Compiling the pipelines is the driver's heaviest start-up work, and
        // each one compiles on its own: side by side, while this thread
        // prepares the font samplers, the atlases and the image pipeline's
        // buffers, they cost the first frame the longest of them instead of
        // their sum.
        // The workers touch only their own pipeline and the locked handle
        // pools, and all of them have ended when this block does.
        std::vector<std::jthread> compiling;
        compiling.emplace_back([fa, &s] {
            make_simple_pipeline(fa, SIMPLE_RECT_VERT, sizeof SIMPLE_RECT_VERT, SIMPLE_RECT_FRAG,
                                 sizeof SIMPLE_RECT_FRAG, "simple_rect", &s.simple_rect_desc_layout,
                                 &s.simple_rect_pipeline);
            make_simple_pipeline(fa, SIMPLE_LINE_VERT, sizeof SIMPLE_LINE_VERT, SIMPLE_LINE_FRAG,
                                 sizeof SIMPLE_LINE_FRAG, "simple_line", &s.simple_line_desc_layout,
                                 &s.simple_line_pipeline);
        });
        compiling.emplace_back([fa] { init_fill_pipeline_strict(fa); });
        compiling.emplace_back([fa] { init_stroke_pipeline_strict(fa); });
        compiling.emplace_back([fa] { init_text_pipeline_strict(fa); });
        // Only the faces nearly every first screen shows are read here;
        // any other face is read when text first measures with it and
        // uploaded when it is first drawn, so a program pays only for the
        // faces its screen shows.
        compiling.emplace_back([fa] { font_hold_start_faces(fa); });

        if (!simple_descriptor_pool(ctx, "descriptor_pool_fill", &fa->simple.descriptor_pool_fill) ||
            !simple_descriptor_pool(ctx, "modal_simple_pool", &fa->modal_simple.descriptor_pool_fill))
            return false;
        // The glyph-kit passes: fonts and their samplers (the fill set
        // samples with them too), the shared atlases, then the pipelines'
        // sets once the pipelines exist.
        font_system_init(fa);
        if (!init_fill_workspace(fa)) {
            VX_LOG_ERROR("Failed to allocate the fill workspace");
            return false;
        }
        if (!init_draw_descriptor_pools(fa) || !vx_app_init_shared_fill_resources(fa) ||
            !init_shared_stroke_resources(fa))
            return false;
        // The image pipeline is made by the first frame that shows an image:
        // on the CPU device its shader's sampling costs a compile for every
        // texture format made so far, which a first screen without images
        // need not wait for.
    }
    if (!simple_rect_batch_create(s, ctx) || !simple_line_batch_create(s, ctx)) return false;
    // The modal phase's batches share the pipelines.
    Simple_Batches& m = fa->modal_simple;
    m.simple_rect_pipeline = s.simple_rect_pipeline;
    m.simple_line_pipeline = s.simple_line_pipeline;
    m.simple_rect_desc_layout = s.simple_rect_desc_layout;
    m.simple_line_desc_layout = s.simple_line_desc_layout;
    if (!simple_rect_batch_create(m, ctx) || !simple_line_batch_create(m, ctx)) return false;
    if (!create_shared_fill_descriptor_set(fa)) return false;
    init_image_sampler_strict(fa);
    if (!init_eager_text_descriptor_set(fa)) {
        VX_LOG_ERROR("Failed to create the text descriptor set");
        return false;
    }
    // A sanity check for developers: what it finds changes nothing.
    if (renderer_flags.check_reflect_runtime) (void)vx_app_check_reflection();
    fa->modal_phase.name = "modal";

    Buffer_Desc desc;
    desc.usage = Buffer_Usage_Index | Buffer_Usage_Vertex;
    desc.storage = Storage_Type::Host_Visible;
    desc.size = FRAME_GEOMETRY_INITIAL_SIZE;
    desc.debug_name = "frame_geometry_buffer";
    Buffer_Handle geometry;
    if (create_buffer(ctx, desc, &geometry) != Error::Ok) return false;
    // Without a mapping nothing could be drawn: start-up fails here.
    if (!frame_geometry_buffer_adopt(fa, geometry, FRAME_GEOMETRY_INITIAL_SIZE)) return false;
    fa->scene = scene_manager_init();
    if (fa->scene == nullptr) {
        VX_LOG_ERROR("Failed to create the scene");
        return false;
    }
    return true;
}

void frame_renderer_destroy(VX_App* fa) {
    Context& ctx = fa->app.ctx;
    if (ctx.device) vkDeviceWaitIdle(ctx.device);
    Simple_Batches& m = fa->modal_simple;
    simple_rect_batch_destroy(m, ctx);
    simple_line_batch_destroy(m, ctx);
    if (m.descriptor_pool_fill.gen != 0) free_descriptor_pool_handle(ctx, m.descriptor_pool_fill);
    m = Simple_Batches{};  // the pipelines are the main batches' own
    Simple_Batches& s = fa->simple;
    simple_rect_batch_destroy(s, ctx);
    simple_line_batch_destroy(s, ctx);
    s.simple_rect_ready = s.simple_line_ready = false;
    destroy_pipeline(ctx, s.simple_rect_pipeline);
    destroy_pipeline(ctx, s.simple_line_pipeline);
    s.simple_rect_pipeline = {};
    s.simple_line_pipeline = {};
    s.simple_rect_desc_layout = s.simple_line_desc_layout = VK_NULL_HANDLE;
    free_descriptor_pool_handle(ctx, s.descriptor_pool_fill);  // its sets go with it
    s.descriptor_pool_fill = {};
    for (VkDescriptorSet& set : s.simple_rect_desc_set) set = VK_NULL_HANDLE;
    for (VkDescriptorSet& set : s.simple_line_desc_set) set = VK_NULL_HANDLE;
    destroy_buffer_handle(ctx, fa->frame_geometry_buffer);
    fa->frame_geometry_buffer = {};
    fa->frame_geometry_ptr = nullptr;
    draw_phase_destroy_resources(fa);
    scene_manager_destroy(fa->scene, frame_scene_atlases(fa));
    fa->scene = nullptr;
    destroy_shared_fill_resources(fa);
    destroy_shared_stroke_resources(fa);
    destroy_draw_pipelines(fa);
    font_gpu_destroy(fa);
    destroy_fill_workspace(fa);
    geometry_pool_destroy(&fa->geometry_pool);
}

