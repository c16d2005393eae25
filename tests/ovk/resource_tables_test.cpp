// The pure rules of the resource layer: buffer usage, sampler parameters,
// blend factors, vertex formats and topologies, texel sizes and level sizes.
#include "buffer.h"
#include "log_capture.h"
#include "pipeline.h"
#include "sampler.h"
#include "texture.h"

#include <gtest/gtest.h>

using namespace ovk;

namespace {

// Conversion functions are called directly with hand-built inputs and their results compared with
// Vulkan constants, so no device is brought up. Where a function is a mapping, a local table of
// inputs and wanted outputs is walked in a loop, and the input is streamed into the failure
// message to name the row that broke. The functions share no state between tests. Values outside
// the known set are fed in through casts, because the fallback they give is part of the contract.
// Vertex input is different: it fills a builder that has to be destroyed afterwards.
TEST(BufferUsage, BitsMapToVulkanUsageWithAddressesOnlyForDeviceStorage) {
    // Both transfer bits are wanted in all rows, even for usage 0, so a buffer can be copied into
    // and read back whatever else it is for.
    constexpr VkBufferUsageFlags COPY = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    struct Case {
        uint8_t usage;
        Storage_Type storage;
        VkBufferUsageFlags want;
    };
    // The address bit needs two things at once: device storage and a usage that calls for it.
    // Buffer_Usage_Storage gets it on Device but not on Host_Visible, and Uniform with Indirect
    // goes without it even on Device.
    for (const Case& c : {
             Case{Buffer_Usage_Index | Buffer_Usage_Vertex, Storage_Type::Host_Visible,
                  COPY | VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
             Case{Buffer_Usage_Storage, Storage_Type::Device,
                  COPY | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT},
             Case{Buffer_Usage_Storage, Storage_Type::Host_Visible, COPY | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT},
             Case{Buffer_Usage_Uniform | Buffer_Usage_Indirect, Storage_Type::Device,
                  COPY | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT},
             Case{Buffer_Usage_Accel_Struct_Storage, Storage_Type::Device,
                  COPY | VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR |
                      VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT},
             Case{0, Storage_Type::Device, COPY},
         }) {
        // usage is a uint8_t, which a stream would print as a character; the cast to int makes the
        // failing row readable.
        EXPECT_EQ(buffer_vk_usage(c.usage, c.storage), c.want) << int(c.usage) << " " << int(c.storage);
    }
}

TEST(SamplerParameters, DescriptorValuesMapAsDocumented) {
    struct Case {
        uint8_t anisotropy;
        VkBool32 enabled;
        float max;
    };
    // The values 2 and 16 pass through as the maximum. 0 turns anisotropy off, while 3 and 32
    // leave it enabled but drop the maximum to 1.0, so an unsupported number is neither rounded
    // nor clamped to 16.
    for (const Case& c : {Case{0, VK_FALSE, 1.0f}, Case{2, VK_TRUE, 2.0f}, Case{16, VK_TRUE, 16.0f},
                          Case{3, VK_TRUE, 1.0f}, Case{32, VK_TRUE, 1.0f}}) {
        Sampler_Desc d;
        d.max_anisotropy = c.anisotropy;
        VkSamplerCreateInfo si = sampler_create_info(d);
        EXPECT_EQ(si.anisotropyEnable, c.enabled) << int(c.anisotropy);
        EXPECT_EQ(si.maxAnisotropy, c.max) << int(c.anisotropy);
    }
    Sampler_Desc d;
    d.min_filter = 1;
    d.mag_filter = 0;
    d.mip_filter = 1;  // only 2 means linear
    d.address_u = Sampler_Address_Mode::Clamp_To_Edge;
    d.address_v = Sampler_Address_Mode::Mirrored_Repeat;
    // A raw 3 is forced in by cast; the wanted result is plain repeat, not an error.
    d.address_w = static_cast<Sampler_Address_Mode>(3);
    VkSamplerCreateInfo si = sampler_create_info(d);
    EXPECT_EQ(si.minFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(si.magFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(si.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
    EXPECT_EQ(si.addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    EXPECT_EQ(si.addressModeV, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
    EXPECT_EQ(si.addressModeW, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    // 1000.0 is the value of VK_LOD_CLAMP_NONE, so the sampler does not cut off the smaller mip
    // levels of a texture.
    EXPECT_EQ(si.maxLod, 1000.0f);
    EXPECT_EQ(si.borderColor, VK_BORDER_COLOR_INT_OPAQUE_BLACK);
    // The same descriptor is used again with one field changed. Together with the earlier check
    // this pins both sides of the rule: 1 gives nearest and 2 gives linear, unlike min_filter,
    // where 1 is already linear.
    d.mip_filter = 2;
    EXPECT_EQ(sampler_create_info(d).mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
}

TEST(PipelineTables, BlendModesInstallTheirFactors) {
    using F = VkBlendFactor;
    // The four factors are source colour, destination colour, source alpha and destination alpha,
    // in that order.
    struct Case {
        Blend_Mode mode;
        F sc, dc, sa, da;
    };
    // With additive blending, Alpha at source alpha 0.25 turns source 1.0 over destination 0.2
    // into 0.25 + 0.15 = 0.40. Stroke has the same colour factors but swaps the alpha pair to zero
    // and one, so the target keeps its own alpha where Alpha would replace it.
    for (const Case& c : {
             Case{Blend_Mode::Opaque, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO},
             Case{Blend_Mode::Alpha, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_ONE,
                  VK_BLEND_FACTOR_ZERO},
             Case{Blend_Mode::Additive, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE,
                  VK_BLEND_FACTOR_ONE},
             Case{Blend_Mode::Premultiplied, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
                  VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
             Case{Blend_Mode::Stroke, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
                  VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE},
         }) {
        Blend_Factors f = blend_mode_factors(c.mode);
        EXPECT_EQ(f.src_color, c.sc) << int(c.mode);
        EXPECT_EQ(f.dst_color, c.dc) << int(c.mode);
        EXPECT_EQ(f.src_alpha, c.sa) << int(c.mode);
        EXPECT_EQ(f.dst_alpha, c.da) << int(c.mode);
    }
}

TEST(PipelineTables, VertexFormatsAndTopologies) {
    struct Case {
        Vertex_Format in;
        VkFormat want;
    };
    // The _Norm inputs must land on SNORM or UNORM and their plain counterparts on SINT or UINT; a
    // mix-up would still have the right size but give the shader wrong values. Invalid and the
    // out-of-range 42 both end at VK_FORMAT_UNDEFINED.
    for (const Case& c : {
             Case{Vertex_Format::Invalid, VK_FORMAT_UNDEFINED}, Case{Vertex_Format::Float1, VK_FORMAT_R32_SFLOAT},
             Case{Vertex_Format::Float4, VK_FORMAT_R32G32B32A32_SFLOAT}, Case{Vertex_Format::Byte3, VK_FORMAT_R8G8B8_SINT},
             Case{Vertex_Format::UByte4, VK_FORMAT_R8G8B8A8_UINT}, Case{Vertex_Format::Short2, VK_FORMAT_R16G16_SINT},
             Case{Vertex_Format::UShort1, VK_FORMAT_R16_UINT}, Case{Vertex_Format::Byte2_Norm, VK_FORMAT_R8G8_SNORM},
             Case{Vertex_Format::UByte4_Norm, VK_FORMAT_R8G8B8A8_UNORM},
             Case{Vertex_Format::Short4_Norm, VK_FORMAT_R16G16B16A16_SNORM},
             Case{Vertex_Format::UShort2_Norm, VK_FORMAT_R16G16_UNORM}, Case{Vertex_Format::Int3, VK_FORMAT_R32G32B32_SINT},
             Case{Vertex_Format::UInt1, VK_FORMAT_R32_UINT}, Case{Vertex_Format::Half_Float2, VK_FORMAT_R16G16_SFLOAT},
             Case{Vertex_Format::Int_2_10_10_10_REV, VK_FORMAT_A2B10G10R10_SINT_PACK32},
             Case{static_cast<Vertex_Format>(42), VK_FORMAT_UNDEFINED},
         }) {
        EXPECT_EQ(vertex_format_to_vk(c.in), c.want) << int(c.in);
    }
    EXPECT_EQ(topology_to_vk(Topology::Line_Strip), VK_PRIMITIVE_TOPOLOGY_LINE_STRIP);
    EXPECT_EQ(topology_to_vk(Topology::Patch), VK_PRIMITIVE_TOPOLOGY_PATCH_LIST);
    // An unknown topology falls back to a triangle list, whereas an unknown vertex format comes
    // back as undefined.
    EXPECT_EQ(topology_to_vk(static_cast<Topology>(9)), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
}

TEST(PipelineTables, OnlyLeadingVertexBindingsAndAttributesCount) {
    Vertex_Input input;
    input.input_bindings[0] = {16, Vertex_Input_Rate::Vertex};
    input.input_bindings[1] = {32, Vertex_Input_Rate::Instance};
    // A stride of 0 marks a binding as unused and ends the list, so the valid entry in slot 3 is
    // not reached.
    input.input_bindings[2] = {0, Vertex_Input_Rate::Vertex};
    input.input_bindings[3] = {8, Vertex_Input_Rate::Vertex};  // after the gap: ignored
    input.attributes[0] = {0, 0, Vertex_Format::Float2, 0};
    // Slot 2 is left at its default below, and that gap is what cuts off slot 3.
    input.attributes[1] = {1, 1, Vertex_Format::UByte4_Norm, 12};
    input.attributes[3] = {3, 0, Vertex_Format::Float1, 8};  // after the gap: ignored
    Graphics_Pipeline_Builder b;
    add_vertex_input(b, input);
    // A fatal check, because the lines after it index element 1.
    ASSERT_EQ(b.vertex_bindings.size(), 2u);
    // The input carries no binding number; the builder takes it from the array position.
    EXPECT_EQ(b.vertex_bindings[1].binding, 1u);
    EXPECT_EQ(b.vertex_bindings[1].stride, 32u);
    EXPECT_EQ(b.vertex_bindings[1].inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
    ASSERT_EQ(b.vertex_attributes.size(), 2u);
    EXPECT_EQ(b.vertex_attributes[1].format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(b.vertex_attributes[1].offset, 12u);
    destroy_graphics_pipeline_builder(b);
    EXPECT_TRUE(b.vertex_bindings.empty());
}

TEST(TextureSizes, FormatTableCoversTexelAndBlockFormats) {
    struct Case {
        VkFormat format;
        Format_Size_Info want;
    };
    // Rows read bytes per texel, block width, block height, bytes per block. Plain formats are 1 x
    // 1 blocks with both byte counts equal. Compressed formats have 0 bytes per texel, since the
    // figure can be fractional: BC1 packs 16 texels into 8 bytes.
    for (const Case& c : {
             Case{VK_FORMAT_S8_UINT, {1, 1, 1, 1}}, Case{VK_FORMAT_D16_UNORM, {2, 1, 1, 2}},
             Case{VK_FORMAT_R8G8B8_SRGB, {3, 1, 1, 3}}, Case{VK_FORMAT_B8G8R8A8_SRGB, {4, 1, 1, 4}},
             Case{VK_FORMAT_X8_D24_UNORM_PACK32, {4, 1, 1, 4}}, Case{VK_FORMAT_R16G16B16_SFLOAT, {6, 1, 1, 6}},
             Case{VK_FORMAT_D32_SFLOAT_S8_UINT, {8, 1, 1, 8}}, Case{VK_FORMAT_R32G32B32_UINT, {12, 1, 1, 12}},
             Case{VK_FORMAT_R32G32B32A32_SFLOAT, {16, 1, 1, 16}}, Case{VK_FORMAT_BC1_RGB_UNORM_BLOCK, {0, 4, 4, 8}},
             Case{VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK, {0, 4, 4, 8}}, Case{VK_FORMAT_BC7_UNORM_BLOCK, {0, 4, 4, 16}},
             Case{VK_FORMAT_ASTC_10x6_SRGB_BLOCK, {0, 10, 6, 16}}, Case{VK_FORMAT_ASTC_12x12_UNORM_BLOCK, {0, 12, 12, 16}},
         }) {
        Format_Size_Info got = get_format_size_info(c.format);
        EXPECT_EQ(got.bytes_per_texel, c.want.bytes_per_texel) << c.format;
        EXPECT_EQ(got.block_width, c.want.block_width) << c.format;
        EXPECT_EQ(got.block_height, c.want.block_height) << c.format;
        EXPECT_EQ(got.bytes_per_block, c.want.bytes_per_block) << c.format;
    }
    // The capture starts after the table loop, so the single warning counted below belongs to the
    // unknown format alone.
    Log_Capture log;
    Format_Size_Info unknown = get_format_size_info(VK_FORMAT_G8_B8R8_2PLANE_420_UNORM);
    // A format missing from the table is treated as 4 bytes per texel and logged, not refused.
    EXPECT_EQ(unknown.bytes_per_texel, 4u);
    EXPECT_EQ(log.messages(Log_Level::Warning).size(), 1u);
}

TEST(TextureSizes, LevelSizesShrinkPerLevelAndRoundBlocksUp) {
    Texture t;
    t.vk_image_format = VK_FORMAT_R8G8B8A8_UNORM;
    t.vk_extent = {256, 256, 1};
    // Both sides halve per level: 256 x 256 x 4 = 262144 bytes at level 0, down to a single 4-byte
    // texel at level 8.
    const uint32_t want[] = {262144, 65536, 16384, 4096, 1024, 256, 64, 16, 4};
    for (uint32_t level = 0; level < 9; ++level) EXPECT_EQ(texture_level_size(t, level), want[level]) << level;
    // Far past the last level the extent stays at 1 x 1. Shifting a 32-bit extent by 40 would be
    // undefined in C++, so such a level needs handling of its own.
    EXPECT_EQ(texture_level_size(t, 40), 4u);

    t.vk_image_format = VK_FORMAT_BC7_UNORM_BLOCK;
    t.vk_extent = {100, 60, 1};
    EXPECT_EQ(texture_level_size(t, 0), 6000u);  // 25 x 15 blocks
    // Level 1 is 50 x 30 texels, or 12.5 x 7.5 blocks. Rounding up gives 13 x 8 = 104 blocks of 16
    // bytes; rounding down would give 1344 bytes and lose the edge blocks.
    EXPECT_EQ(texture_level_size(t, 1), 1664u);  // 13 x 8 blocks

    t.vk_image_format = VK_FORMAT_R16_UINT;
    t.vk_extent = {8, 4, 4};
    // Depth halves as well: 8 x 4 x 4 becomes 4 x 2 x 2 texels of 2 bytes, 32 bytes in all.
    EXPECT_EQ(texture_level_size(t, 1), 4u * 2 * 2 * 2);
}

TEST(TextureSizes, AspectFollowsDepthAndStencil) {
    EXPECT_EQ(texture_aspect(VK_FORMAT_D32_SFLOAT), static_cast<VkImageAspectFlags>(VK_IMAGE_ASPECT_DEPTH_BIT));
    EXPECT_EQ(texture_aspect(VK_FORMAT_S8_UINT), static_cast<VkImageAspectFlags>(VK_IMAGE_ASPECT_STENCIL_BIT));
    // A combined format must report both aspects. The cast gives the expected value the flags
    // type, as joining two enumerators with | yields a plain integer.
    EXPECT_EQ(texture_aspect(VK_FORMAT_D24_UNORM_S8_UINT),
              static_cast<VkImageAspectFlags>(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));
    EXPECT_EQ(texture_aspect(VK_FORMAT_R8G8B8A8_UNORM), static_cast<VkImageAspectFlags>(VK_IMAGE_ASPECT_COLOR_BIT));
}

}  // namespace
