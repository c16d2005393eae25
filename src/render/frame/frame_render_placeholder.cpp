// PLACEHOLDER renderer services for the frame procedure: see the header.
#include "frame_render_placeholder.h"

#include "buffer.h"
#include "descriptor.h"
#include "draw_pipelines.h"
#include "font_textures.h"
#include "shared_atlases.h"
#include "vx_app.h"
#include "frame_simple_emitter.h"
#include "log.h"
#include "instance_records.h"
#include "render_device_ovk.h"
#include "pipeline.h"
#include "shader.h"
#include "vulkan_utils.h"
#include "vxui_layout.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

#include <cmath>

using namespace ovk;

// Carries plain rectangles and lines from widgets to the GPU, with the start-up and shut-down that
// this needs. frame_renderer_init builds the pool, pipelines and batches in fa->simple first, then
// the glyph-kit resources, the geometry buffer and the scene. After that vxui_render_tree lays out
// the widgets and has them write shapes into those batches through a temporary emitter, and
// draw_phase_render flushes the batches into the command buffer. The flag below is shared state:
// start-up sets it from the swapchain format, and the colour conversion reads it for each shape,
// so it must be set before widgets write.
bool render_linear_color_output = false;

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

// In bytes: 4u << 20 is 4194304, or 4 MiB.
constexpr uint32_t FRAME_GEOMETRY_INITIAL_SIZE = 4u << 20;

// The standard sRGB decoding curve for one channel in 0 to 1: a straight segment near black, a
// power curve above it. For example 0.5 becomes about 0.214.
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Both simple pipelines use this layout, so rectangle and line instances must share one 48-byte
// stride. Binding 0 steps per vertex through 8-byte corner positions and binding 1 steps once per
// instance. The last attribute is a 4-byte integer at offset 40, so bytes 44 to 47 of an instance
// are not read by the shaders.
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

// Builds one simple pipeline and its set layout. The outputs can be relied on only after a true
// return: layout_out is written last, once the pipeline exists and has taken the layout over.
// Sizes are in bytes, not in 32-bit words.
bool make_pipeline(VX_App* fa, const uint32_t* vs_code, size_t vs_size, const uint32_t* fs_code, size_t fs_size,
                   const char* name, VkDescriptorSetLayout* layout_out, Pipeline_Handle* out) {
    Context& ctx = fa->app.ctx;
    const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT,
                                               nullptr};
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    if (create_descriptor_set_layout_simple(&ctx, std::span(&binding, 1), 0, {}, &layout) != Error::Ok) return false;
    Shader_Module_Handle vs, fs;
    Error e = create_shader_module_from_data(ctx, vs_code, vs_size, &vs);
    // Each step runs only if the one before succeeded, so e keeps the first error for the log
    // message below.
    if (e == Error::Ok) e = create_shader_module_from_data(ctx, fs_code, fs_size, &fs);
    if (e == Error::Ok) {
        Dynamic_Rendering_Info target;
        // With dynamic rendering a pipeline names its attachment formats itself, and they must
        // match those of the pass it is drawn in. The depth format is therefore given although
        // this pipeline neither tests nor writes depth.
        target.color_format = vk_format_to_format(ctx.swapchain.format);
        target.depth_format = vk_format_to_format(fa->app.depth_vk_format);
        target.blend_mode = Blend_Mode::Alpha;
        const Vertex_Input input = rect_vertex_input();
        e = create_pipeline_with_fixed_layout(ctx, vs, fs, &input, Topology::Triangle, Cull_Mode::None,
                                              Winding_Mode::CCW, false, false, target, std::span(&layout, 1), {}, name,
                                              out);
    }
    // The modules are needed only while the pipeline is being created, so they go on success and
    // failure alike.
    destroy_shader_module_handle(ctx, vs);
    destroy_shader_module_handle(ctx, fs);
    if (e != Error::Ok) {
        // No pipeline took the layout over, so it is still this function's to destroy.
        vkDestroyDescriptorSetLayout(ctx.device, layout, nullptr);
        VX_LOG_ERROR("Failed to create %s pipeline: %s", name, error_name(e));
        return false;
    }
    *layout_out = layout;  // owned by the pipeline from here on
    return true;
}

}  // namespace

void color_u32_to_linear_rgba(uint32_t color, float out[4]) {
    // Channel i sits in bits 8*i to 8*i+7. For example 0x80FF0000 gives red 0, green 0, blue 1 and
    // alpha 128/255, about 0.502.
    for (int i = 0; i < 4; ++i) out[i] = float((color >> (8 * i)) & 0xFF) / 255.0f;
    // The loop stops before index 3: alpha is coverage, not a colour, and stays linear.
    if (render_linear_color_output)
        for (int i = 0; i < 3; ++i) out[i] = srgb_to_linear(out[i]);
}

void vxui_render_tree(VX_App* fa, VXUI_State* state) {
    const int64_t n = state->widgets.handles.size();
    // The first handle of kind Window is the layout root; a tree without one is laid out from
    // index 0.
    VXUI_UIIndex root = 0;
    for (int64_t i = 0; i < n; ++i)
        if (state->widgets.handles[i].kind == VXUI_WidgetKind::Window) {
            root = static_cast<VXUI_UIIndex>(i);
            break;
        }
    if (n > 0) {
        // Layout works in UI units, so the pixel extent is divided by the UI scale and truncated:
        // 1920 pixels at scale 1.5 give a width of 1280. A scale of zero or less counts as 1,
        // which also keeps the division defined.
        const float scale = fa->ui_scale > 0 ? fa->ui_scale : 1.0f;
        const VkExtent2D extent = fa->app.ctx.swapchain.extent;
        vxui_compute_layout(&state->widgets, root, static_cast<int32_t>(float(extent.width) / scale),
                            static_cast<int32_t>(float(extent.height) / scale), &state->layout_cache);
    }
    // Every visible widget runs its kind's declare and write; the emitter
    // turns what they write into simple instances at the widget's place.
    Frame_Simple_Emitter emitter;
    frame_simple_emitter_init(&emitter, fa);
    // The installed table points into a local variable, so the previous emitter has to be put back
    // before this function returns. An early return added to the loop below would leave a dangling
    // pointer installed.
    const VXUI_Shape_Emitter* previous = vxui_shape_emitter_set(&emitter.table);
    for (int64_t i = 0; i < n; ++i) {
        VXUI_Handle* handle = vxui_tree_get_handle_ptr(&state->widgets, static_cast<VXUI_HandleId>(i));
        VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, static_cast<VXUI_UIIndex>(i));
        // Only Ready widgets that are not hidden are drawn.
        if (handle == nullptr || base == nullptr || base->lifecycle_state != Widget_Lifecycle_State::Ready ||
            base->box_model.hidden || (base->flags & vxui_bit(Widget_Flag::Hidden)))
            continue;
        const VXUI_Rect r = base->box_model.computed_rect;
        // Tested after layout, since computed_rect is its result; an empty rectangle has nothing
        // to draw.
        if (r.w <= 0 || r.h <= 0) continue;
        // Widgets write shapes relative to their own corner and the emitter adds this origin, so
        // it must be set before the widget's write.
        emitter.x = r.x;
        emitter.y = r.y;
        Geometry_Slot slot;
        // The slot reserves no geometry here; it is marked valid because the emitter drops shapes
        // written to an invalid slot.
        slot.valid = true;
        const Geometry_Snapshot snapshot = widget_protocol_declare(&state->widgets.pool, handle->kind,
                                                                   handle->concrete_object_index, nullptr, nullptr, r);
        widget_protocol_write(&state->widgets.pool, handle->kind, handle->concrete_object_index, &snapshot, &slot,
                              nullptr);
    }
    vxui_shape_emitter_set(previous);
}

// All rectangles are flushed before all lines, so with depth testing off a line lies over every
// rectangle, whatever the widget order. A failed rectangle flush is logged and the lines are still
// tried.
void draw_phase_render(VX_App* fa, VXUI_State*, VkCommandBuffer cmd) {
    Simple_View view{fa->ui_scale, fa->pan_x, fa->pan_y};
    Error e = simple_rect_batch_flush(fa->simple, cmd, fa->app.ctx, view);
    if (e != Error::Ok) VX_LOG_ERROR("simple_rect flush failed: %s", error_name(e));
    e = simple_line_batch_flush(fa->simple, cmd, fa->app.ctx, view);
    if (e != Error::Ok) VX_LOG_ERROR("simple_line flush failed: %s", error_name(e));
}

bool frame_renderer_init(VX_App* fa) {
    Context& ctx = fa->app.ctx;
    geometry_pool_init(&fa->geometry_pool);
    fa->render_device = render_device_for_context(&ctx);
    // An sRGB swapchain encodes colours as they are stored, so colours are decoded beforehand to
    // cancel that out.
    render_linear_color_output = ctx.swapchain.format == VK_FORMAT_B8G8R8A8_SRGB ||
                                 ctx.swapchain.format == VK_FORMAT_R8G8B8A8_SRGB;
    Descriptor_Pool_Builder builder;
    // One set with one uniform buffer for each of the two batches in each frame in flight.
    builder.max_sets = 2 * MAX_FRAMES_IN_FLIGHT;
    add_pool_size(builder, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2 * MAX_FRAMES_IN_FLIGHT);
    Error e = build_descriptor_pool(ctx, builder, "descriptor_pool_fill", &fa->simple.descriptor_pool_fill);
    destroy_descriptor_pool_builder(builder);
    if (e != Error::Ok) return false;
    Simple_Batches& s = fa->simple;
    if (!make_pipeline(fa, SIMPLE_RECT_VERT, sizeof SIMPLE_RECT_VERT, SIMPLE_RECT_FRAG, sizeof SIMPLE_RECT_FRAG,
                       "simple_rect", &s.simple_rect_desc_layout, &s.simple_rect_pipeline))
        return false;
    if (!make_pipeline(fa, SIMPLE_LINE_VERT, sizeof SIMPLE_LINE_VERT, SIMPLE_LINE_FRAG, sizeof SIMPLE_LINE_FRAG,
                       "simple_line", &s.simple_line_desc_layout, &s.simple_line_pipeline))
        return false;
    if (!simple_rect_batch_create(s, ctx) || !simple_line_batch_create(s, ctx)) return false;

    // The glyph-kit passes: fonts and their samplers (the fill set samples
    // with them too), the shared atlases, the pipelines and their sets.
    font_system_init(ctx, &fa->fonts);
    if (!init_fill_workspace(fa)) {
        VX_LOG_ERROR("Failed to allocate the fill workspace");
        return false;
    }
    if (!init_draw_descriptor_pools(fa) || !vx_app_init_shared_fill_resources(fa) ||
        !init_shared_stroke_resources(fa))
        return false;
    init_fill_pipeline_strict(fa);
    if (!create_shared_fill_descriptor_set(fa)) return false;
    init_stroke_pipeline_strict(fa);
    init_text_pipeline_strict(fa);
    if (!init_image_pipeline_strict(fa)) return false;
    init_image_sampler_strict(fa);

    Buffer_Desc desc;
    // One buffer serves both indices and vertices, and is host visible so that the CPU can write
    // through its mapped pointer.
    desc.usage = Buffer_Usage_Index | Buffer_Usage_Vertex;
    desc.storage = Storage_Type::Host_Visible;
    desc.size = FRAME_GEOMETRY_INITIAL_SIZE;
    desc.debug_name = "frame_geometry_buffer";
    if (create_buffer(ctx, desc, &fa->frame_geometry_buffer) != Error::Ok) return false;
    fa->frame_geometry_size = FRAME_GEOMETRY_INITIAL_SIZE;
    Buffer* b = get_buffer(ctx.handle_pools, fa->frame_geometry_buffer);
    fa->frame_geometry_ptr = b ? b->mapped_ptr : nullptr;
    fa->scene = scene_manager_init();
    if (fa->scene == nullptr) {
        VX_LOG_ERROR("Failed to create the scene");
        return false;
    }
    return true;
}

void frame_renderer_destroy(VX_App* fa) {
    Context& ctx = fa->app.ctx;
    // Frames already submitted may still use these resources, so the device must be idle before
    // the first one is destroyed.
    if (ctx.device) vkDeviceWaitIdle(ctx.device);
    Simple_Batches& s = fa->simple;
    simple_rect_batch_destroy(s, ctx);
    simple_line_batch_destroy(s, ctx);
    s.simple_rect_ready = s.simple_line_ready = false;
    destroy_pipeline(ctx, s.simple_rect_pipeline);
    destroy_pipeline(ctx, s.simple_line_pipeline);
    s.simple_rect_pipeline = {};
    s.simple_line_pipeline = {};
    // The layouts went with their pipelines above; these handles are only cleared, since
    // destroying them here would free them twice.
    s.simple_rect_desc_layout = s.simple_line_desc_layout = VK_NULL_HANDLE;
    free_descriptor_pool_handle(ctx, s.descriptor_pool_fill);  // its sets go with it
    s.descriptor_pool_fill = {};
    for (VkDescriptorSet& set : s.simple_rect_desc_set) set = VK_NULL_HANDLE;
    for (VkDescriptorSet& set : s.simple_line_desc_set) set = VK_NULL_HANDLE;
    destroy_buffer_handle(ctx, fa->frame_geometry_buffer);
    fa->frame_geometry_buffer = {};
    fa->frame_geometry_ptr = nullptr;
    if (fa->render_device.app) {
        destroy_batch_manager(&fa->fill_batch_mgr, &fa->render_device, BATCH_CONFIG_FILL);
        destroy_batch_manager(&fa->text_batch_mgr, &fa->render_device, BATCH_CONFIG_TEXT);
        destroy_batch_manager(&fa->stroke_batch_mgr, &fa->render_device, BATCH_CONFIG_STROKE);
    }
    // The scene is given the shared atlases as it goes, so it must be destroyed before the shared
    // fill and stroke resources.
    scene_manager_destroy(fa->scene, frame_scene_atlases(fa));
    fa->scene = nullptr;
    destroy_shared_fill_resources(fa);
    destroy_shared_stroke_resources(fa);
    destroy_draw_pipelines(fa);
    font_gpu_destroy(ctx, &fa->fonts);
    destroy_fill_workspace(fa);
    geometry_pool_destroy(&fa->geometry_pool);
}

void vxui_introspection_render(VX_App*) {}
