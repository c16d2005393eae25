// Pipelines of the draw passes: see the header.
#include "draw_pipelines.h"

#include "buffer.h"
#include "descriptor.h"
#include "instance_records.h"
#include "log.h"
#include "pipeline.h"
#include "pipeline_reflection.h"
#include "render_fatal.h"
#include "shader.h"
#include "vulkan_utils.h"
#include "vx_app.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

using namespace ovk;

// Builds the GPU objects that the glyph and image passes draw with, and destroys them again. The
// glyph constructors fill a Pipeline_Spec and hand it to build, which makes the shader modules,
// two set layouts and the pipeline, and stops the program on failure. The image constructor does
// the same after securing its quad buffers. Handles live in VX_App, and a zero generation there
// means the object has yet to be made, so constructors can be called again and a teardown can be
// followed by a rebuild.
const float IMAGE_QUAD_VERTICES[16] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1};
// Both triangles share the diagonal from corner 0 to corner 2, so four vertices are enough for six
// indices.
const uint16_t IMAGE_QUAD_INDICES[6] = {0, 1, 2, 0, 2, 3};

namespace {

// SPIR-V compiled by the build from our GLSL.
const uint32_t GLYPH_SHAPE_VERT[] =
#include "glyph_shape.vert.inc"
    ;
// The included text supplies the whole initialiser, so the semicolon stands alone after it. Taking
// sizeof of the array then gives the code size in bytes, which is what the specs pass on.
const uint32_t GLYPH_FILL_FRAG[] =
#include "glyph_fill.frag.inc"
    ;
const uint32_t GLYPH_STROKE_FRAG[] =
#include "glyph_stroke.frag.inc"
    ;
const uint32_t GLYPH_TEXT_VERT[] =
#include "glyph_text.vert.inc"
    ;
const uint32_t GLYPH_TEXT_FRAG[] =
#include "glyph_text.frag.inc"
    ;
const uint32_t IMAGE_VERT[] =
#include "image.vert.inc"
    ;
const uint32_t IMAGE_FRAG[] =
#include "image.frag.inc"
    ;

// Length of each array in the fill and stroke set 0. The layout has two such arrays, so one set
// takes 2 x 64 = 128 samplers from its pool.
constexpr uint32_t FILL_TEXTURE_SLOTS = 64;
// Also counted per array: one text set 0 takes 2 x 128 = 256 samplers.
constexpr uint32_t TEXT_TEXTURE_SLOTS = 128;
// The image layout has a single array, so this is the sampler count of a whole set. The size of
// the image descriptor pool is derived from it as well.
constexpr uint32_t IMAGE_TEXTURE_SLOTS = 256;
constexpr uint32_t IMAGE_PUSH_CONSTANT_BYTES = 72;

[[noreturn]] void fatal(const char* pipeline, const char* what, Error e) {
    draw_pipeline_fatal(pipeline, what, error_name(e));
}

// Binding 0: the 68-byte glyph vertex; binding 1: the instance record
// (Fill_Instance, or Text_Instance with its colour).
Vertex_Input glyph_vertex_input(bool text) {
    // Each attribute lists its location, binding, format and byte offset. The locations must match
    // the inputs of the vertex shaders, so a change here needs the same change there.
    Vertex_Input in{};
    in.input_bindings[0] = {68, Vertex_Input_Rate::Vertex};
    // The stride follows the record that the pass writes. A wrong one would read the first
    // instance correctly and every later one from a shifted address.
    in.input_bindings[1] = {text ? uint32_t(sizeof(Text_Instance)) : uint32_t(sizeof(Fill_Instance)),
                            Vertex_Input_Rate::Instance};
    // Four float4 values at offsets 0, 16, 32 and 48 fill the first 64 bytes. The four normalised
    // bytes at offset 64 complete the 68-byte stride.
    for (uint32_t i = 0; i < 4; ++i) in.attributes[i] = {i, 0, Vertex_Format::Float4, 16ull * i};
    in.attributes[4] = {4, 0, Vertex_Format::UByte4_Norm, 64};
    // These offsets come from Fill_Instance even when the buffer holds Text_Instance records, so
    // Text_Instance must keep the same members at the same offsets. Only m0, m1 and m3 are fed to
    // the shader; m2 is not.
    in.attributes[5] = {5, 1, Vertex_Format::Float4, offsetof(Fill_Instance, m0)};
    in.attributes[6] = {6, 1, Vertex_Format::Float4, offsetof(Fill_Instance, m1)};
    in.attributes[7] = {7, 1, Vertex_Format::Float4, offsetof(Fill_Instance, m3)};
    // Takes the sixteen bytes from curve_slot onwards as unsigned integers. A float stored in that
    // range reaches the shader as its bit pattern, not as a converted number.
    in.attributes[8] = {8, 1, Vertex_Format::UInt4, offsetof(Fill_Instance, curve_slot)};
    // Only the text vertex shader is given location 9. The fill and stroke pipelines leave it out
    // because their record has no colour.
    if (text) in.attributes[9] = {9, 1, Vertex_Format::Float4, offsetof(Text_Instance, color)};
    return in;
}

// Binding 0: the unit quad's corners; binding 1: the Image_Instance.
Vertex_Input image_vertex_input() {
    Vertex_Input in{};
    // Sixteen bytes are the four floats of one corner in IMAGE_QUAD_VERTICES: the position at
    // offset 0 and the texture coordinate at offset 8.
    in.input_bindings[0] = {16, Vertex_Input_Rate::Vertex};
    in.input_bindings[1] = {uint32_t(sizeof(Image_Instance)), Vertex_Input_Rate::Instance};
    in.attributes[0] = {0, 0, Vertex_Format::Float2, 0};
    in.attributes[1] = {1, 0, Vertex_Format::Float2, 8};
    // Locations follow the order in which they are declared here, not the order of the matrix
    // rows: uv_rect sits at 4, between m1 and m3.
    in.attributes[2] = {2, 1, Vertex_Format::Float4, offsetof(Image_Instance, m0)};
    in.attributes[3] = {3, 1, Vertex_Format::Float4, offsetof(Image_Instance, m1)};
    in.attributes[4] = {4, 1, Vertex_Format::Float4, offsetof(Image_Instance, uv_rect)};
    in.attributes[5] = {5, 1, Vertex_Format::Float4, offsetof(Image_Instance, m3)};
    in.attributes[6] = {6, 1, Vertex_Format::Float4, offsetof(Image_Instance, tint_color)};
    // As with the glyph record, sixteen bytes from opacity onwards are passed as raw integers, so
    // floats among them arrive as bits.
    in.attributes[7] = {7, 1, Vertex_Format::UInt4, offsetof(Image_Instance, opacity)};
    return in;
}

// Two arrays of `count` combined image samplers (curves, bands).
Error texture_array_layout(Context& ctx, uint32_t count, VkDescriptorSetLayout* out) {
    VkDescriptorSetLayoutBinding b[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        b[i].binding = i;
        b[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        b[i].descriptorCount = count;
        b[i].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    // One entry per binding, in the same order as b. Partially bound allows slots without a
    // texture as long as the shader does not access them; update after bind allows slots to be
    // written once the set is already bound.
    const VkDescriptorBindingFlags flags[2] = {
        VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT,
        VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT};
    // Vulkan demands this layout flag as soon as a binding is update-after-bind, and sets of such
    // a layout can only come from a pool created with the matching flag, as
    // init_draw_descriptor_pools does.
    return create_descriptor_set_layout_simple(&ctx, b, VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT,
                                               flags, out);
}

// The globals (uniform) of the vertex stage at binding 1; the instances
// are vertex input.
Error globals_layout(Context& ctx, bool update_after_bind, VkDescriptorSetLayout* out) {
    const VkDescriptorSetLayoutBinding b{1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr};
    // Without update after bind, the set must be written before it is bound and left alone while
    // submitted work may still use it.
    if (!update_after_bind) return create_descriptor_set_layout_simple(&ctx, std::span(&b, 1), 0, {}, out);
    const VkDescriptorBindingFlags flags = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT;
    return create_descriptor_set_layout_simple(&ctx, std::span(&b, 1),
                                               VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT,
                                               std::span(&flags, 1), out);
}

Error image_texture_layout(Context& ctx, VkDescriptorSetLayout* out) {
    // This layout has no update-after-bind flag, unlike the glyph arrays, so its slots have to be
    // filled before the set is bound.
    VkDescriptorSetLayoutBinding b{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, IMAGE_TEXTURE_SLOTS,
                                   VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    // Only the frame's slots are written: the others stay unwritten.
    const VkDescriptorBindingFlags flags = VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT;
    return create_descriptor_set_layout_simple(&ctx, std::span(&b, 1), 0, std::span(&flags, 1), out);
}

// What differs between the pipelines apart from layouts, vertex input and push constants. The code
// pointers refer to the static arrays above, and the sizes are in bytes, not in 32-bit words.
struct Pipeline_Spec {
    const char* name;        // in the stop messages
    const char* debug_name;  // of the pipeline
    const uint32_t* vs;
    size_t vs_size;
    const uint32_t* fs;
    size_t fs_size;
    // True for stroke and text, false for fill and image, so the latter two leave the depth buffer
    // as they found it.
    bool depth_write;
};

// Modules, the two set layouts (made by the caller's procedures), the
// pipeline; any failure stops the program.
void build(VX_App* a, const Pipeline_Spec& spec, Error (*set0)(Context&, VkDescriptorSetLayout*),
           Error (*set1)(Context&, VkDescriptorSetLayout*), const Vertex_Input& input,
           std::span<const VkPushConstantRange> push, Pipeline_Handle* out) {
    Context& ctx = a->app.ctx;
    Shader_Module_Handle vs, fs;
    Error e = create_shader_module_from_data(ctx, spec.vs, spec.vs_size, &vs);
    if (e != Error::Ok) fatal(spec.name, "vert module", e);
    e = create_shader_module_from_data(ctx, spec.fs, spec.fs_size, &fs);
    if (e != Error::Ok) fatal(spec.name, "frag module", e);
    // Null at first; Vulkan ignores a null handle when destroying a layout.
    VkDescriptorSetLayout layouts[2] = {};
    e = set0(ctx, &layouts[0]);
    if (e != Error::Ok) fatal(spec.name, "set0 layout", e);
    e = set1(ctx, &layouts[1]);
    if (e != Error::Ok) {
        vkDestroyDescriptorSetLayout(ctx.device, layouts[0], nullptr);
        fatal(spec.name, "set1 layout", e);
    }
    // With dynamic rendering a pipeline is tied to its attachment formats instead of a render
    // pass. Both are read from the app at this moment, so the swapchain and the depth format must
    // be settled before any pipeline is built.
    Dynamic_Rendering_Info target;
    target.color_format = vk_format_to_format(ctx.swapchain.format);
    target.depth_format = vk_format_to_format(a->app.depth_vk_format);
    target.blend_mode = Blend_Mode::Alpha;
    // On success the pipeline takes over both set layouts and they are not destroyed here. Culling
    // is off, so the winding mode does not decide what is visible.
    e = create_pipeline_with_fixed_layout(ctx, vs, fs, &input, Topology::Triangle, Cull_Mode::None, Winding_Mode::CCW,
                                          true, spec.depth_write, target, layouts, push, spec.debug_name, out);
    // Vulkan needs the modules only while the pipeline is being created, so they are released
    // before the result is checked, on success and failure alike.
    destroy_shader_module_handle(ctx, vs);
    destroy_shader_module_handle(ctx, fs);
    if (e != Error::Ok) {
        // Ownership did not pass to a pipeline, so the layouts are still this function's to
        // destroy.
        for (VkDescriptorSetLayout l : layouts) vkDestroyDescriptorSetLayout(ctx.device, l, nullptr);
        fatal(spec.name, "pipeline creation", e);
    }
}

// These small functions fix the slot count or the flag, so that build can take each layout maker
// as a plain function pointer of one signature. Stroke uses the fill version too.
Error fill_set0(Context& ctx, VkDescriptorSetLayout* out) { return texture_array_layout(ctx, FILL_TEXTURE_SLOTS, out); }
Error text_set0(Context& ctx, VkDescriptorSetLayout* out) { return texture_array_layout(ctx, TEXT_TEXTURE_SLOTS, out); }
Error glyph_set1(Context& ctx, VkDescriptorSetLayout* out) { return globals_layout(ctx, true, out); }
Error image_set0(Context& ctx, VkDescriptorSetLayout* out) { return image_texture_layout(ctx, out); }
// The image globals are bound without update after bind, while the glyph passes allow it.
Error image_set1(Context& ctx, VkDescriptorSetLayout* out) { return globals_layout(ctx, false, out); }

// Makes one device-storage buffer with its contents given at creation. The error code is reduced
// to a bool, which is why a failed quad leaves no message.
bool make_quad_buffer(Context& ctx, uint8_t usage, const void* data, uint64_t size, const char* name,
                      Buffer_Handle* out) {
    Buffer_Desc d;
    d.usage = usage;
    d.storage = Storage_Type::Device;
    d.size = size;
    d.data = data;
    d.debug_name = name;
    return create_buffer(ctx, d, out) == Error::Ok;
}

}  // namespace

void draw_pipeline_fatal(const char* pipeline, const char* what, const char* error) {
    std::fprintf(stderr, "FATAL: %s %s: %s\n", pipeline, what, error);
    // Flushed before the stop, so the line is out even if the program ends without the usual
    // clean-up. The call below must not return, since this function is declared noreturn.
    std::fflush(stderr);
    render_panic("FATAL: %s %s: %s", pipeline, what, error);
}

bool init_fill_pipeline_strict(VX_App* a) {
    if (a->fill_indirect_pipeline.gen != 0) return true;
    const Pipeline_Spec spec{"fill", "fill_pipeline_fixed", GLYPH_SHAPE_VERT, sizeof GLYPH_SHAPE_VERT,
                             GLYPH_FILL_FRAG, sizeof GLYPH_FILL_FRAG, false};
    // The empty braces mean no push-constant range: the glyph shaders get their data from the
    // instance record and the two sets.
    build(a, spec, fill_set0, glyph_set1, glyph_vertex_input(false), {}, &a->fill_indirect_pipeline);
    return true;
}

bool init_stroke_pipeline_strict(VX_App* a) {
    if (a->stroke_indirect_pipeline.gen != 0) return true;
    // Shares the vertex shader, vertex input and both set layouts with the fill pipeline. Only the
    // fragment shader and the depth write differ.
    const Pipeline_Spec spec{"stroke", "stroke_pipeline_fixed", GLYPH_SHAPE_VERT, sizeof GLYPH_SHAPE_VERT,
                             GLYPH_STROKE_FRAG, sizeof GLYPH_STROKE_FRAG, true};
    build(a, spec, fill_set0, glyph_set1, glyph_vertex_input(false), {}, &a->stroke_indirect_pipeline);
    return true;
}

bool init_text_pipeline_strict(VX_App* a) {
    // Returning here leaves text_set0_layout as it is, which holds because the layout is stored
    // when the pipeline is built and cleared when the pipeline is destroyed.
    if (a->text_indirect_pipeline.gen != 0) return true;
    const Pipeline_Spec spec{"text", "text_pipeline_fixed", GLYPH_TEXT_VERT, sizeof GLYPH_TEXT_VERT,
                             GLYPH_TEXT_FRAG, sizeof GLYPH_TEXT_FRAG, true};
    build(a, spec, text_set0, glyph_set1, glyph_vertex_input(true), {}, &a->text_indirect_pipeline);
    // Text set 0 is allocated with the pipeline's own layout.
    if (Pipeline* p = get_pipeline(a->app.ctx.handle_pools, a->text_indirect_pipeline);
        p && !p->descriptor_set_layouts.empty())
        a->text_set0_layout = p->descriptor_set_layouts[0];
    return true;
}

bool init_image_pipeline_strict(VX_App* a) {
    Context& ctx = a->app.ctx;
    const bool have_vbo = a->image_quad_vbo.gen != 0, have_ibo = a->image_quad_ibo.gen != 0;
    // Keeps the rule that the two quad buffers exist together or not at all. With only the vertex
    // buffer present, it is destroyed, both handles go to zero and the block below makes the pair
    // again.
    if (have_vbo != have_ibo) {
        destroy_buffer_handle(ctx, have_vbo ? a->image_quad_vbo : a->image_quad_ibo);
        a->image_quad_vbo = {};
        a->image_quad_ibo = {};
    }
    // Testing one handle is enough, since the step above has made the two agree.
    if (a->image_quad_vbo.gen == 0) {
        if (!make_quad_buffer(ctx, Buffer_Usage_Vertex, IMAGE_QUAD_VERTICES, sizeof IMAGE_QUAD_VERTICES,
                              "image_quad_vbo", &a->image_quad_vbo))
            return false;
        if (!make_quad_buffer(ctx, Buffer_Usage_Index, IMAGE_QUAD_INDICES, sizeof IMAGE_QUAD_INDICES,
                              "image_quad_ibo", &a->image_quad_ibo)) {
            // Undoes the first buffer, so that a failed call leaves no half pair and the next one
            // starts afresh.
            destroy_buffer_handle(ctx, a->image_quad_vbo);
            a->image_quad_vbo = {};
            return false;
        }
    }
    // Tested only after the quad, so a missing quad is restored even when the pipeline already
    // exists.
    if (a->image_indirect_pipeline.gen != 0) return true;
    const Pipeline_Spec spec{"image", "image_pipeline", IMAGE_VERT, sizeof IMAGE_VERT, IMAGE_FRAG, sizeof IMAGE_FRAG,
                             false};
    // The layout keeps the 72-byte push-constant range; the shaders read
    // nothing from it, so nothing needs pushing.
    const VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, IMAGE_PUSH_CONSTANT_BYTES};
    build(a, spec, image_set0, image_set1, image_vertex_input(), std::span(&push, 1), &a->image_indirect_pipeline);
    return true;
}

bool init_image_sampler_strict(VX_App* a) {
    if (a->image_sampler != VK_NULL_HANDLE) return true;
    auto info = vk_struct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    // Keeps linear filtering at an image's border from blending in texels of the opposite edge.
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.maxAnisotropy = 1.0f;
    info.compareOp = VK_COMPARE_OP_ALWAYS;
    // Has no effect while the address mode is clamp to edge; only clamp-to-border modes read it.
    info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    const VkResult r = vkCreateSampler(a->app.ctx.device, &info, nullptr, &a->image_sampler);
    if (r != VK_SUCCESS) {
        std::fprintf(stderr, "FATAL: Failed to create shared image sampler: %d\n", static_cast<int>(r));
        render_panic("FATAL: Failed to create shared image sampler: %d", static_cast<int>(r));
    }
    return true;
}

bool init_draw_descriptor_pools(VX_App* a) {
    Context& ctx = a->app.ctx;
    struct Pool {
        Descriptor_Pool_Handle* out;
        const char* name;
        uint32_t sets, images, storage, uniform;
    };
    // Images keep a set 0 of all their slots per frame slot, more than the
    // 512 samplers the other small pool holds.
    const uint32_t image_samplers = std::max<uint32_t>(512, IMAGE_TEXTURE_SLOTS * DRAW_FRAME_SLOTS);
    // Columns are sets, samplers, storage buffers and uniform buffers, all totals for the pool.
    // Sampler arrays use them up fast: 2048 samplers hold 16 sets of the fill layout (128 each) or
    // 8 of the text layout (256 each), well before 512 sets are reached.
    const Pool pools[] = {
        {&a->descriptor_pool_fill, "Pool_Fill", 512, 2048, 1024, 1024},
        {&a->descriptor_pool_text, "Pool_Text", 512, 2048, 1024, 1024},
        {&a->descriptor_pool_stroke, "Pool_Stroke", 128, 512, 256, 256},
        {&a->image_descriptor_pool, "Pool_Image", 128, image_samplers, 256, 256},
    };
    for (const Pool& p : pools) {
        // Pools made by an earlier call are kept, so a call after a failure makes only those still
        // absent.
        if (p.out->gen != 0) continue;
        Descriptor_Pool_Builder b;
        b.max_sets = p.sets;
        b.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT | VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
        add_pool_size(b, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, p.images);
        add_pool_size(b, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, p.storage);
        add_pool_size(b, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, p.uniform);
        const Error e = build_descriptor_pool(ctx, b, p.name, p.out);
        // The builder is no longer needed once the pool call has returned, and is released before
        // the check so that both outcomes free it.
        destroy_descriptor_pool_builder(b);
        if (e != Error::Ok) {
            VX_LOG_ERROR("Failed to create descriptor pool: %s", error_name(e));
            return false;
        }
    }
    return true;
}

Shader_Reflection_Check vx_app_check_reflection() {
    Shader_Reflection_Check out;
    // Counts the set 0 textures of one module. A module that cannot be read adds 0 and clears the
    // shared flag, so the counts are complete only when reflected is true.
    auto sampled_in_set0 = [](const uint32_t* code, size_t size, bool* ok) {
        Shader_Reflection r;
        if (reflect(code, size, &r) != Reflect_Result::Success) {
            *ok = false;
            return 0u;
        }
        uint32_t n = 0;
        for (const Reflected_Texture& t : r.textures) n += t.set == 0 ? 1 : 0;
        return n;
    };
    bool ok = true;
    // The vertex and fragment counts are simply added, so a texture declared in both stages counts
    // twice.
    out.fill_set0_textures = sampled_in_set0(GLYPH_SHAPE_VERT, sizeof GLYPH_SHAPE_VERT, &ok) +
                             sampled_in_set0(GLYPH_FILL_FRAG, sizeof GLYPH_FILL_FRAG, &ok);
    out.text_set0_textures = sampled_in_set0(GLYPH_TEXT_VERT, sizeof GLYPH_TEXT_VERT, &ok) +
                             sampled_in_set0(GLYPH_TEXT_FRAG, sizeof GLYPH_TEXT_FRAG, &ok);
    out.reflected = ok;
    return out;
}

// Resets each handle after destroying its object, so a second call finds nothing to do and the
// constructors can build again. Vulkan requires that no submitted work still uses these objects.
void destroy_draw_pipelines(VX_App* a) {
    Context& ctx = a->app.ctx;
    for (Pipeline_Handle* p : {&a->fill_indirect_pipeline, &a->stroke_indirect_pipeline, &a->text_indirect_pipeline,
                               &a->image_indirect_pipeline}) {
        if (p->gen != 0) destroy_pipeline(ctx, *p);
        *p = {};
    }
    a->text_set0_layout = VK_NULL_HANDLE;  // went with the text pipeline
    if (a->image_quad_vbo.gen != 0) destroy_buffer_handle(ctx, a->image_quad_vbo);
    if (a->image_quad_ibo.gen != 0) destroy_buffer_handle(ctx, a->image_quad_ibo);
    a->image_quad_vbo = a->image_quad_ibo = {};
    if (a->image_sampler != VK_NULL_HANDLE) vkDestroySampler(ctx.device, a->image_sampler, nullptr);
    a->image_sampler = VK_NULL_HANDLE;
    // Destroying a pool also frees every descriptor set allocated from it, so sets kept elsewhere
    // become invalid here.
    for (Descriptor_Pool_Handle* p : {&a->descriptor_pool_fill, &a->descriptor_pool_stroke,
                                      &a->descriptor_pool_text, &a->image_descriptor_pool}) {
        if (p->gen != 0) free_descriptor_pool_handle(ctx, *p);
        *p = {};
    }
}
