// Textures: an image with its memory, a default view, an optional storage
// view and the layout the layer last recorded for it; the format size table
// and the uploads that fill textures whole or by rectangles.
#pragma once

#include "buffer.h"
#include "handle_pool.h"
#include "vma.h"
#include "vulkan_types.h"

#include <map>
#include <span>

namespace ovk {

struct Context;

struct Framebuffer_View_Key {
    uint32_t mip_level = 0;
    uint32_t layer = 0;
    auto operator<=>(const Framebuffer_View_Key&) const = default;
};

struct Texture {
    VkImage vk_image = VK_NULL_HANDLE;
    VkImageUsageFlags vk_usage_flags = 0;
    Allocation vma_allocation = nullptr;
    VkFormatProperties vk_format_properties{};  // not filled by creation
    VkExtent3D vk_extent{};                     // level 0
    VkImageType vk_type = VK_IMAGE_TYPE_2D;
    VkFormat vk_image_format = VK_FORMAT_UNDEFINED;
    VkSampleCountFlagBits vk_samples = VK_SAMPLE_COUNT_1_BIT;
    void* mapped_ptr = nullptr;
    bool is_swapchain_image = false;
    bool is_owning_vk_image = false;  // destroying the texture releases the image
    bool is_resolve_attachment = false;
    uint32_t num_levels = 0;
    uint32_t num_layers = 0;  // six per cube
    bool is_depth_format = false;
    bool is_stencil_format = false;
    char debug_name[256] = {};
    VkImageLayout vk_image_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageView image_view = VK_NULL_HANDLE;          // all levels and layers
    VkImageView image_view_storage = VK_NULL_HANDLE;  // only with storage usage
    std::map<Framebuffer_View_Key, VkImageView> framebuffer_views;
};

enum class Texture_Type : uint8_t {
    Tex_2D = 0,
    Tex_2D_Array = 1,
    Tex_3D = 2,
    Cube = 3,
};

enum Texture_Usage_Bits : uint8_t {
    Texture_Usage_Sampled = 1,
    Texture_Usage_Storage = 2,
    Texture_Usage_Attachment = 4,
};

struct Texture_Desc {
    Texture_Type type = Texture_Type::Tex_2D;
    Format format = Format::Invalid;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t num_layers = 1;    // 0 counts as 1; for Cube the number of cubes
    uint32_t sample_count = 1;  // images always have one sample
    uint8_t usage = 0;          // Texture_Usage_Bits
    uint32_t num_levels = 1;
    Storage_Type storage = Storage_Type::Device;
    const void* data = nullptr;
    uint32_t data_levels = 0;  // levels present in data; 0 counts as 1
    const char* debug_name = nullptr;
};

struct Format_Size_Info {
    uint32_t bytes_per_texel = 0;  // 0 for block-compressed formats
    uint32_t block_width = 1;
    uint32_t block_height = 1;
    uint32_t bytes_per_block = 0;
};

// One rectangle of level 0, layer 0, in texels.
struct Texture_Region {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

bool vk_format_is_depth(VkFormat format);
bool vk_format_is_stencil(VkFormat format);
VkImageAspectFlags texture_aspect(VkFormat format);

// Initial data is uploaded before the handle is returned; a failed upload
// releases the texture and returns the error with a null handle.
Error create_texture(Context& ctx, const Texture_Desc& desc, Texture_Handle* out);
void destroy_texture_handle(Context& ctx, Texture_Handle handle);

Format_Size_Info get_format_size_info(VkFormat format);
// Bytes of one level of one layer.
uint32_t texture_level_size(const Texture& texture, uint32_t level);

// Fills levels 0 to level_count - 1 of every layer from `data` (layer after
// layer, levels in order, tightly packed; zeros when data is null on the
// staging path) and records SHADER_READ_ONLY_OPTIMAL. Callers may ignore
// the result; failures are logged either way.
Error upload_texture_data(Context& ctx, Texture& texture, const void* data, uint32_t level_count);
// Copies rectangles of level 0, layer 0 out of a full level-0 image in
// `data`. The texture is expected in, and left in, SHADER_READ_ONLY_OPTIMAL.
Error upload_texture_regions(Context& ctx, Texture& texture, const void* data,
                             std::span<const Texture_Region> regions);
// One ReBAR submission for a batch of regions that fits the scratch buffer.
Error upload_texture_regions_rebar_batch(Context& ctx, Texture& texture, const void* data,
                                         std::span<const Texture_Region> regions, uint32_t row_pitch,
                                         uint32_t bytes_per_texel);

// A run of level-0 texels in row-major order, from linear texel `first`
// (x = first % width, y = first / width) for `count` texels, whose bytes lie
// packed at `data`.
struct Texture_Span {
    uint64_t first = 0;
    uint64_t count = 0;
    const void* data = nullptr;
};

// Writes the spans into level 0 of layer 0 and leaves the texture in
// SHADER_READ_ONLY_OPTIMAL; texels outside them keep what they hold. Spans
// reaching past the last texel are refused whole.
Error upload_texture_spans(Context& ctx, Texture& texture, std::span<const Texture_Span> spans);
// Brings a texture nothing has been written into to SHADER_READ_ONLY_OPTIMAL
// without writing it, so it can be bound before its first span arrives.
Error make_texture_sampled(Context& ctx, Texture& texture);

}  // namespace ovk
