// Shader modules, samplers, texture kinds, pipelines and descriptor sets on
// the software device, ending in a real draw: a pipeline without depth
// testing, drawn in a pass with a depth attachment, reads a bindless texture
// array element through a descriptor set written by the writer.
#include "descriptor.h"
#include "gpu_context.h"
#include "log_capture.h"
#include "pipeline.h"
#include "sampler.h"
#include "shader.h"
#include "vulkan_utils.h"

#include <cstring>

using namespace ovk;

namespace {

// Creates Vulkan resources through the ovk functions and checks returned errors, handle contents,
// log text and, at the end, rendered pixels. Resources are named by handles that are looked up in
// ctx.handle_pools, so a lookup after a destroy shows whether the slot was really given up.
// Descriptor data takes one path: a builder sizes a pool, the pool yields a set, a writer queues
// writes for that set, and linking the writer comes last. Each test destroys what it made, and
// whether a set layout belongs to the test or to a pipeline decides who destroys it.
class PipelineTest : public Gpu_Test {
protected:
    // GoogleTest builds a new fixture object and runs this before each test body, which is why the
    // tests use ctx with no further setup.
    void SetUp() override { bring_up(); }

    // One texel means that sampling at any coordinate gives the same colour, so a test need not
    // care how the shader computes its coordinates. Alpha is fixed at 255. The caller owns the
    // texture and has to destroy it.
    Texture_Handle solid_texture(uint8_t r, uint8_t g, uint8_t b) {
        const uint8_t pixel[4] = {r, g, b, 255};
        Texture_Desc d;
        d.format = Format::RGBA_UN8;
        d.width = 1;
        d.height = 1;
        d.usage = Texture_Usage_Sampled;
        d.data = pixel;
        Texture_Handle t;
        // EXPECT rather than ASSERT, because a failing ASSERT does a bare return, which does not
        // compile in a function that returns a value. After a failure the caller still receives
        // the handle and carries on.
        EXPECT_EQ(create_texture(ctx, d, &t), Error::Ok);
        return t;
    }
};

// The refused calls come first, while the pool is still empty, so the active count can be compared
// with exactly zero before the one good module is made.
TEST_F(PipelineTest, ShaderModulesRefuseMalformedCodeAndKeepACopy) {
    std::vector<uint8_t> code = read_file_bytes(std::string(OVK_TEST_SHADER_DIR) + "/draw.vert.spv");
    Log_Capture log;
    // Starts as a non-default value, so the comparison with a default handle below proves that a
    // refused call resets its output instead of leaving it alone.
    Shader_Module_Handle handle{3, 3};
    // 10 bytes is two 4-byte words and a half, so the size message appears and names the number.
    // The next two calls, size 0 and a null pointer with size 8, have sizes divisible by 4 and get
    // the other message.
    EXPECT_EQ(create_shader_module_from_data(ctx, code.data(), 10, &handle), Error::Invalid_Data);
    EXPECT_EQ(handle, Shader_Module_Handle{});
    EXPECT_EQ(create_shader_module_from_data(ctx, code.data(), 0, &handle), Error::Invalid_Data);
    EXPECT_EQ(create_shader_module_from_data(ctx, nullptr, 8, &handle), Error::Invalid_Data);
    EXPECT_EQ(log.messages(Log_Level::Error),
              (std::vector<std::string>{"Invalid SPIR-V data: size must be multiple of 4, got 10",
                                        "Invalid shader data: nil or empty", "Invalid shader data: nil or empty"}));
    // None of the three refused calls may leave a slot occupied.
    EXPECT_EQ(handle_pool_active_count(ctx.handle_pools.shader_modules), 0u);

    ASSERT_EQ(create_shader_module_from_data(ctx, code.data(), code.size(), &handle), Error::Ok);
    bool found = false;
    Shader_Module_Data* data = get_shader_module(ctx.handle_pools, handle, &found);
    ASSERT_TRUE(found);
    // Compares contents, byte for byte with the file, through the record that the handle leads to.
    EXPECT_EQ(data->spirv_data, code);
    EXPECT_EQ(data->stage, Shader_Stage::Vert);
    // Drops the errors of the refused calls, so the emptiness check at the end speaks only for the
    // two destroys.
    log.clear();
    destroy_shader_module_handle(ctx, handle);
    // found is still true from the earlier lookup, so this call has to write false itself for the
    // next check to pass.
    get_shader_module(ctx.handle_pools, handle, &found);
    EXPECT_FALSE(found);
    destroy_shader_module_handle(ctx, handle);  // stale: nothing, silently
    EXPECT_TRUE(log.lines.empty());
}

// Samplers are checked for creation and release only; the textures are then run through a table of
// descriptions and expected records.
TEST_F(PipelineTest, SamplersAndTextureKinds) {
    Sampler_Desc sd;
    sd.min_filter = sd.mag_filter = 1;
    sd.max_anisotropy = 16;
    Sampler_Handle sampler;
    ASSERT_EQ(create_sampler(ctx, sd, &sampler), Error::Ok);
    ASSERT_NE(get_sampler(ctx.handle_pools, sampler), nullptr);
    destroy_sampler_handle(ctx, sampler);
    EXPECT_EQ(get_sampler(ctx.handle_pools, sampler), nullptr);
    // The handle is stale by now. The test asks only that a second destroy returns normally.
    destroy_sampler_handle(ctx, sampler);

    // The first four fields go into the texture description, the others are what the finished
    // record must hold. The two layer counts differ where creation adjusts the request: a 2D
    // texture asked for with 0 layers gets 1, and cubes are counted in faces, so 0 gives 6 and 2
    // gives 2 * 6 = 12.
    struct Case {
        Texture_Type type;
        Format format;
        uint32_t layers;
        uint8_t usage;
        uint32_t want_layers;
        VkImageUsageFlags want_usage;
        bool depth, stencil;
    };
    // Expected on each row except the two depth formats used purely as attachments. A depth
    // texture that is also sampled has these bits, and so does a colour attachment that is not
    // sampled.
    const VkImageUsageFlags copy = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    const Case cases[] = {
        {Texture_Type::Tex_2D, Format::RGBA_UN8, 0, Texture_Usage_Sampled, 1, copy | VK_IMAGE_USAGE_SAMPLED_BIT, false,
         false},
        {Texture_Type::Tex_2D, Format::RGBA_UN8, 4, Texture_Usage_Sampled | Texture_Usage_Storage, 4,
         copy | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, false, false},
        {Texture_Type::Tex_2D_Array, Format::R_UN8, 1, Texture_Usage_Sampled, 1, copy | VK_IMAGE_USAGE_SAMPLED_BIT,
         false, false},
        {Texture_Type::Cube, Format::RGBA_UN8, 0, Texture_Usage_Sampled, 6, copy | VK_IMAGE_USAGE_SAMPLED_BIT, false,
         false},
        {Texture_Type::Cube, Format::RGBA_UN8, 2, Texture_Usage_Sampled, 12, copy | VK_IMAGE_USAGE_SAMPLED_BIT, false,
         false},
        // A depth attachment alone is never a transfer's source or target.
        {Texture_Type::Tex_2D, Format::Z_F32, 1, Texture_Usage_Attachment, 1,
         VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, true, false},
        {Texture_Type::Tex_2D, Format::Z_UN24_S_UI8, 1, Texture_Usage_Attachment, 1,
         VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, true, true},
        {Texture_Type::Tex_2D, Format::Z_F32, 1, Texture_Usage_Attachment | Texture_Usage_Sampled, 1,
         copy | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, true, false},
        {Texture_Type::Tex_2D, Format::RGBA_UN8, 1, Texture_Usage_Attachment, 1,
         copy | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, false, false},
    };
    for (const Case& c : cases) {
        // Labels a failure with type * 100 + layers. Rows that share type and layer count share
        // the label, as the four single-layer Tex_2D rows do, so read the failing values too to
        // tell which row it was.
        SCOPED_TRACE(static_cast<int>(c.type) * 100 + static_cast<int>(c.layers));
        Texture_Desc d;
        d.type = c.type;
        d.format = c.format;
        d.width = d.height = 16;
        d.num_layers = c.layers;
        d.usage = c.usage;
        d.debug_name = "kind";
        Texture_Handle handle;
        Error e = create_texture(ctx, d, &handle);
        // The skip is tied to this one format. An error on any other row goes on to the ASSERT
        // below and ends the test.
        if (c.format == Format::Z_UN24_S_UI8 && e != Error::Ok) continue;  // not every device has it
        ASSERT_EQ(e, Error::Ok);
        const Texture* t = get_texture(ctx.handle_pools, handle);
        EXPECT_EQ(t->num_layers, c.want_layers);
        EXPECT_EQ(t->vk_usage_flags, c.want_usage);
        EXPECT_EQ(t->is_depth_format, c.depth);
        EXPECT_EQ(t->is_stencil_format, c.stencil);
        // The description carries no pixel data, so nothing has been uploaded and the record must
        // still report the layout a new image starts in.
        EXPECT_EQ(t->vk_image_layout, VK_IMAGE_LAYOUT_UNDEFINED);
        EXPECT_NE(t->image_view, VK_NULL_HANDLE);
        // Checked in both directions: the storage view must exist when storage usage was asked
        // for, as in the second row, and must be absent otherwise.
        EXPECT_EQ(t->image_view_storage != VK_NULL_HANDLE, (c.usage & Texture_Usage_Storage) != 0);
        EXPECT_STREQ(t->debug_name, "kind");
        destroy_texture_handle(ctx, handle);
    }
}

// Walks the descriptor path from layout to writer, pairing the working calls with refused ones. No
// pipeline is involved, so the layout stays with the test until the end.
TEST_F(PipelineTest, DescriptorLayoutsPoolsAndWriterEdges) {
    const VkDescriptorSetLayoutBinding bindings[3] = {
        {0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_ALL, nullptr},
        {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_ALL, nullptr},
        {2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 8, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
    };
    // Two flags against three bindings. Flags are matched to bindings by position, so a shorter
    // list that is not empty has to be refused.
    const VkDescriptorBindingFlags two_flags[2] = {0, 0};
    Log_Capture log;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    EXPECT_EQ(create_descriptor_set_layout_simple(&ctx, bindings, 0, two_flags, &layout), Error::Invalid_Argument);
    EXPECT_EQ(layout, VK_NULL_HANDLE);
    // An empty flag list is no mismatch, so the null context is the only thing wrong here, and it
    // gives Invalid_Handle where the length error gave Invalid_Argument.
    EXPECT_EQ(create_descriptor_set_layout_simple(nullptr, bindings, 0, {}, &layout), Error::Invalid_Handle);
    EXPECT_EQ(log.messages(Log_Level::Error),
              (std::vector<std::string>{"Descriptor set layout creation: binding_flags length mismatch",
                                        "Descriptor set layout creation: invalid context"}));
    ASSERT_EQ(create_descriptor_set_layout_simple(&ctx, bindings, 0, {}, &layout), Error::Ok);

    Descriptor_Pool_Builder builder;
    builder.max_sets = 4;
    // Storage buffers are added twice on purpose. Counts of one type are merged into the entry
    // that already exists, 2 + 3 = 5 in slot 0, so four calls leave three entries.
    add_pool_size(builder, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2);
    add_pool_size(builder, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 4);
    add_pool_size(builder, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 3);
    add_pool_size(builder, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 16);
    ASSERT_EQ(builder.sizes.size(), 3u);
    EXPECT_EQ(builder.sizes[0].descriptorCount, 5u);
    Descriptor_Pool_Handle pool;
    ASSERT_EQ(build_descriptor_pool(ctx, builder, "test pool", &pool), Error::Ok);
    // The builder is only needed until the pool is built; sets are allocated from the pool after
    // this.
    destroy_descriptor_pool_builder(builder);

    // Three layouts given, one set made (for the first).
    std::vector<VkDescriptorSet> sets;
    const VkDescriptorSetLayout three[3] = {layout, layout, layout};
    ASSERT_EQ(allocate_descriptor_sets(ctx, pool, three, &sets), Error::Ok);
    ASSERT_EQ(sets.size(), 1u);
    // Removes the two layout errors, since the check below compares the complete list of error
    // messages.
    log.clear();
    std::vector<VkDescriptorSet> none;
    // No pool was ever created under this handle, so the call must fail before it adds anything to
    // the output vector.
    EXPECT_EQ(allocate_descriptor_sets(ctx, Descriptor_Pool_Handle{9, 1}, three, &none), Error::Invalid_Handle);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(log.messages(Log_Level::Error), std::vector<std::string>{"Invalid descriptor pool handle"});

    Buffer_Desc bd;
    bd.storage = Storage_Type::Host_Visible;
    // Both usages are set because this one description makes both buffers: one is bound as
    // storage, the other as uniform.
    bd.usage = Buffer_Usage_Storage | Buffer_Usage_Uniform;
    bd.size = 256;
    Buffer_Handle storage, uniform;
    ASSERT_EQ(create_buffer(ctx, bd, &storage), Error::Ok);
    ASSERT_EQ(create_buffer(ctx, bd, &uniform), Error::Ok);
    write_storage_and_uniform_buffer(ctx, sets[0], storage, uniform);

    // Stale or missing handles queue nothing; an empty writer submits nothing.
    Texture_Handle texture = solid_texture(1, 2, 3);
    // Leaves a handle that was valid a moment ago, which tests the stale case and not merely the
    // default one.
    destroy_texture_handle(ctx, texture);
    Sampler_Handle sampler;
    ASSERT_EQ(create_sampler(ctx, Sampler_Desc{}, &sampler), Error::Ok);
    Descriptor_Writer writer;
    // The sampler is alive and only the texture is stale, so one bad handle out of the two must be
    // enough to queue nothing.
    write_image_array_element(ctx, writer, sets[0], 2, 0, texture, sampler);
    write_buffer(ctx, writer, sets[0], 0, Buffer_Handle{}, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    // The info vectors are checked as well as the writes, because an info left behind without its
    // write would put later infos out of step with their writes.
    EXPECT_TRUE(writer.writes.empty() && writer.image_infos.empty() && writer.buffer_infos.empty());
    descriptor_writer_link_infos(ctx, writer);
    destroy_descriptor_writer(writer);

    destroy_sampler_handle(ctx, sampler);
    destroy_buffer_handle(ctx, storage);
    destroy_buffer_handle(ctx, uniform);
    // The set has no cleanup of its own: in Vulkan, destroying a pool also frees the sets
    // allocated from it.
    free_descriptor_pool_handle(ctx, pool);
    vkDestroyDescriptorSetLayout(ctx.device, layout, nullptr);
}

// Covers two refusals: a pipeline built from a released shader module, and a descriptor set asked
// of a pipeline that has no set layouts.
TEST_F(PipelineTest, FailedPipelinesLeaveNothingAndSetsNeedALayout) {
    Shader_Module_Handle vs = load_shader("draw.vert");
    Shader_Module_Handle fs = load_shader("draw.frag");
    // A second module from the same file, released at once, gives a handle that was properly
    // issued but no longer leads anywhere.
    Shader_Module_Handle freed = load_shader("draw.frag");
    destroy_shader_module_handle(ctx, freed);
    Dynamic_Rendering_Info target;
    target.color_format = Format::RGBA_UN8;

    const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                                               nullptr};
    VkDescriptorSetLayout layout;
    ASSERT_EQ(create_descriptor_set_layout_simple(&ctx, std::span(&binding, 1), 0, {}, &layout), Error::Ok);
    Log_Capture log;
    // Preset to a non-default value, so the check after the call shows that failure resets it. The
    // set handle further down is preset for the same reason.
    Pipeline_Handle pipeline{4, 4};
    // The vertex module, the layout and the target are usable; only the fragment module is stale.
    // The failure is reported through the return value alone, hence the empty log expected below,
    // and no pipeline slot may stay in use.
    EXPECT_EQ(create_pipeline_with_fixed_layout(ctx, vs, freed, nullptr, Topology::Triangle, Cull_Mode::None,
                                                Winding_Mode::CCW, false, false, target, std::span(&layout, 1), {},
                                                nullptr, &pipeline),
              Error::Invalid_Handle);
    EXPECT_EQ(pipeline, Pipeline_Handle{});
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(handle_pool_active_count(ctx.handle_pools.pipelines), 0u);
    vkDestroyDescriptorSetLayout(ctx.device, layout, nullptr);  // still the caller's

    // A pipeline with no set layouts (and no render target at all) has no
    // set to allocate.
    Shader_Module_Handle plain = load_shader("plain.frag");
    // The topology is a number cast to the enum, and creation has to succeed with it. The empty
    // layout and push constant lists must be accepted too.
    ASSERT_EQ(create_pipeline_with_fixed_layout(ctx, vs, plain, nullptr, static_cast<Topology>(9), Cull_Mode::Back,
                                                Winding_Mode::CW, false, false, Render_Target_Info{}, {}, {},
                                                "no sets", &pipeline),
              Error::Ok);
    Descriptor_Pool_Builder builder;
    // Room for one set with one uniform buffer, so the refusal below cannot be blamed on an
    // exhausted pool.
    builder.max_sets = 1;
    add_pool_size(builder, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1);
    Descriptor_Pool_Handle pool;
    // A null debug name must be accepted; the other pools in these tests pass a text.
    ASSERT_EQ(build_descriptor_pool(ctx, builder, nullptr, &pool), Error::Ok);
    Descriptor_Set_Handle set{5, 5};
    // Reports failure as false rather than as an Error, and the output handle must come back in
    // its default state.
    EXPECT_FALSE(allocate_descriptor_set_for_pipeline(ctx, pool, pipeline, &set));
    EXPECT_EQ(set, Descriptor_Set_Handle{});
    free_descriptor_pool_handle(ctx, pool);
    destroy_pipeline(ctx, pipeline);
    EXPECT_EQ(get_pipeline(ctx.handle_pools, pipeline), nullptr);
    destroy_shader_module_handle(ctx, vs);
    destroy_shader_module_handle(ctx, fs);
    destroy_shader_module_handle(ctx, plain);
}

// Everything is arranged so that the pixels tell which descriptor was read: two array elements
// hold different colours, a push constant picks one, and a uniform buffer scales the result.
TEST_F(PipelineTest, DrawsABindlessTextureIntoAPassWithDepth) {
    Shader_Module_Handle vs = load_shader("draw.vert");
    Shader_Module_Handle fs = load_shader("draw.frag");

    const VkDescriptorSetLayoutBinding bindings[2] = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 16, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
    };
    // Just elements 0 and 3 of the 16 image samplers get written, and Vulkan allows unwritten ones
    // in a bound set only with the partially-bound flag. The update-after-bind flags must be
    // matched by the layout's create flag below and by the pool's flag further down.
    const VkDescriptorBindingFlags flags[2] = {
        VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT,
        VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT,
    };
    VkDescriptorSetLayout layout;
    ASSERT_EQ(create_descriptor_set_layout_simple(&ctx, bindings,
                                                  VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT, flags,
                                                  &layout),
              Error::Ok);
    // Four bytes at offset 0 for the fragment stage: exactly the uint32_t index pushed before the
    // draw. The stage and range used there have to stay in line with this.
    const VkPushConstantRange push{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 4};

    // Depth test and write are off, but the pass has a depth attachment:
    // the pipeline must carry its format all the same.
    Dynamic_Rendering_Info target;
    target.color_format = Format::RGBA_UN8;
    target.depth_format = Format::Z_F32;
    target.blend_mode = Blend_Mode::Opaque;
    Pipeline_Handle pipeline;
    ASSERT_EQ(create_pipeline_with_fixed_layout(ctx, vs, fs, nullptr, Topology::Triangle, Cull_Mode::None,
                                                Winding_Mode::CCW, false, false, target, std::span(&layout, 1),
                                                std::span(&push, 1), "draw", &pipeline),
              Error::Ok);
    destroy_shader_module_handle(ctx, vs);  // the pipeline no longer needs them
    destroy_shader_module_handle(ctx, fs);

    Descriptor_Pool_Builder builder;
    builder.max_sets = 2;
    // Vulkan does not allocate a set with an update-after-bind layout from a pool that lacks the
    // update-after-bind flag.
    builder.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT | VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
    // One set takes 1 uniform buffer and 16 image samplers, so 2 and 32 match the max_sets of 2.
    add_pool_size(builder, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2);
    add_pool_size(builder, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 32);
    Descriptor_Pool_Handle pool;
    ASSERT_EQ(build_descriptor_pool(ctx, builder, "draw pool", &pool), Error::Ok);
    destroy_descriptor_pool_builder(builder);
    Descriptor_Set_Handle set_handle;
    // The layout comes from the pipeline, so the set fits the pipeline layout it is bound with
    // later.
    ASSERT_TRUE(allocate_descriptor_set_for_pipeline(ctx, pool, pipeline, &set_handle));
    bool found = false;
    VkDescriptorSet set = *get_descriptor_set(ctx.handle_pools, set_handle, &found);
    ASSERT_TRUE(found);

    // Green is the one channel that is scaled. A result with full green would mean that the
    // uniform buffer was not applied.
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    Buffer_Desc bd;
    bd.usage = Buffer_Usage_Uniform;
    bd.storage = Storage_Type::Host_Visible;
    bd.size = sizeof tint;
    bd.data = tint;
    Buffer_Handle uniform;
    ASSERT_EQ(create_buffer(ctx, bd, &uniform), Error::Ok);
    // Red goes into element 0 as the wrong answer: if the pushed index were ignored and element 0
    // read, the pixels would be red instead of cyan.
    Texture_Handle red = solid_texture(255, 0, 0);
    Texture_Handle cyan = solid_texture(0, 255, 255);
    Sampler_Handle sampler;
    ASSERT_EQ(create_sampler(ctx, Sampler_Desc{}, &sampler), Error::Ok);

    // One buffer write and two image writes, submitted in one update, each
    // pointing at its own info.
    Descriptor_Writer writer;
    write_buffer(ctx, writer, set, 0, uniform, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    write_image_array_element(ctx, writer, set, 1, 0, red, sampler);
    write_image_array_element(ctx, writer, set, 1, 3, cyan, sampler);
    // Must follow the last write. The infos live in vectors, and a vector that grows may move its
    // elements, so pointers taken earlier could dangle.
    descriptor_writer_link_infos(ctx, writer);
    ASSERT_EQ(writer.writes.size(), 3u);
    // Buffer and image infos are numbered separately: write 0 uses buffer info 0, while writes 1
    // and 2 use image infos 0 and 1.
    EXPECT_EQ(writer.writes[0].pBufferInfo, &writer.buffer_infos[0]);
    EXPECT_EQ(writer.writes[1].pImageInfo, &writer.image_infos[0]);
    EXPECT_EQ(writer.writes[2].pImageInfo, &writer.image_infos[1]);
    EXPECT_EQ(writer.writes[2].dstArrayElement, 3u);
    destroy_descriptor_writer(writer);

    Texture_Desc td;
    td.format = Format::RGBA_UN8;
    td.width = td.height = 16;
    // Sampled usage is needed besides attachment usage because the image ends in the shader-read
    // layout, which Vulkan does not permit for an image that is only a colour attachment.
    td.usage = Texture_Usage_Attachment | Texture_Usage_Sampled;
    Texture_Handle color_handle, depth_handle;
    ASSERT_EQ(create_texture(ctx, td, &color_handle), Error::Ok);
    td.format = Format::Z_F32;
    td.usage = Texture_Usage_Attachment;
    ASSERT_EQ(create_texture(ctx, td, &depth_handle), Error::Ok);
    // Both textures exist before either reference is taken, so no create_texture call in this test
    // runs while the references are held.
    Texture& color = *get_texture(ctx.handle_pools, color_handle);
    Texture& depth = *get_texture(ctx.handle_pools, depth_handle);

    VkCommandBuffer cb;
    ASSERT_EQ(begin_immediate_commands(ctx, &cb), Error::Ok);
    // Records a layout change for mip 0 and layer 0, which is all these textures have. The barrier
    // spans all stages, so callers name only the layouts and access masks.
    auto to = [&](Texture& t, VkImageLayout from, VkImageLayout layout_to, VkAccessFlags src, VkAccessFlags dst) {
        auto b = vk_struct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        b.srcAccessMask = src;
        b.dstAccessMask = dst;
        b.oldLayout = from;
        b.newLayout = layout_to;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = t.vk_image;
        b.subresourceRange = {texture_aspect(t.vk_image_format), 0, 1, 0, 1};
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &b);
        // Set while recording, before the GPU has made the change. It keeps the record in step
        // with the commands, which matters because color is later passed to read_texture as this
        // record.
        t.vk_image_layout = layout_to;
    };
    // Asked of the context once and used for both the barrier and the attachment, because Vulkan
    // requires the two to agree.
    const VkImageLayout depth_layout = depth_attachment_layout(ctx);
    // Coming from UNDEFINED allows the old contents to be dropped, which is fine as both
    // attachments are cleared on load. There are no earlier writes to wait for, so the source
    // access is 0.
    to(color, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0,
       VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    to(depth, VK_IMAGE_LAYOUT_UNDEFINED, depth_layout, 0, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);

    auto color_attachment = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    color_attachment.imageView = color.image_view;
    color_attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    color_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    color_attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    auto depth_attachment = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    depth_attachment.imageView = depth.image_view;
    depth_attachment.imageLayout = depth_layout;
    depth_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Depth is not read after the pass, so its contents need not be kept.
    depth_attachment.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth_attachment.clearValue.depthStencil = {1.0f, 0};
    auto rendering = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    rendering.renderArea = {{0, 0}, {16, 16}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &color_attachment;
    rendering.pDepthAttachment = &depth_attachment;
    vkCmdBeginRendering(cb, &rendering);
    Pipeline* p = get_pipeline(ctx.handle_pools, pipeline);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p->pipeline);
    // Viewport and scissor span the full 16x16 target. A smaller one would leave cleared pixels,
    // which the check of every pixel would catch.
    const VkViewport viewport{0, 0, 16, 16, 0, 1};
    const VkRect2D scissor{{0, 0}, {16, 16}};
    vkCmdSetViewport(cb, 0, 1, &viewport);
    vkCmdSetScissor(cb, 0, 1, &scissor);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p->pipeline_layout, 0, 1, &set, 0, nullptr);
    const uint32_t index = 3;
    vkCmdPushConstants(cb, p->pipeline_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof index, &index);
    // No vertex buffer is bound, so the shader has to make its three positions without one, and
    // this single triangle must cover the whole target.
    vkCmdDraw(cb, 3, 1, 0, 0);
    vkCmdEndRendering(cb);
    // Comes after the end of rendering, since the image cannot change layout while it is in use as
    // an attachment. It also makes the colour writes visible to later shader reads.
    to(color, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
       VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    ASSERT_EQ(end_immediate_commands(ctx, cb), Error::Ok);

    // Element 3 (cyan) times the tint, in every pixel.
    std::vector<uint8_t> pixels = read_texture(color);
    ASSERT_EQ(pixels.size(), 16u * 16 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i], 0) << i;
        // Full green times 0.5 is 127.5 of 255, which may be stored as 127 or 128, hence the
        // tolerance of 1. The other channels are multiplied by 1 and must be exact.
        ASSERT_NEAR(pixels[i + 1], 128, 1) << i;
        ASSERT_EQ(pixels[i + 2], 255) << i;
        ASSERT_EQ(pixels[i + 3], 255) << i;
    }

    free_descriptor_set_handle(ctx.handle_pools, set_handle);
    free_descriptor_pool_handle(ctx, pool);
    // The pipeline took the layout over when it was created, so destroying the layout here as well
    // would be a double destroy. After the failed creation in the previous test it had stayed with
    // the caller.
    destroy_pipeline(ctx, pipeline);  // and with it the set layout
    destroy_texture_handle(ctx, color_handle);
    destroy_texture_handle(ctx, depth_handle);
    destroy_texture_handle(ctx, red);
    destroy_texture_handle(ctx, cyan);
    destroy_sampler_handle(ctx, sampler);
    destroy_buffer_handle(ctx, uniform);
}

}  // namespace
