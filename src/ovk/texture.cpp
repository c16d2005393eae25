/*
 * Creates and destroys images together with their memory and views, and answers size and aspect
 * questions about Vulkan formats. Creation turns a description into usage flags, a heap record, an
 * image, one or two views and optional contents, and hands out a handle only once all of that has
 * worked. Destruction finds the record through the pool and runs the same release helper as the
 * late failure paths of creation. The format table gives texel or block sizes, from which the size
 * of a level is computed, and the upload code lays out its buffers with both.
 */
#include "texture.h"

#include "log.h"
#include "ovk.h"
#include "vulkan_utils.h"

#include <cstring>
#include <new>

namespace ovk {

namespace {

// Here layers is the total after cubes have been multiplied by six. A Cube description with
// num_layers 2 arrives as 12 and gets a cube array view, while a single cube arrives as 6 and gets
// a plain cube view. A Tex_2D with more than one layer becomes an array view.
VkImageViewType default_view_type(Texture_Type type, uint32_t layers) {
    switch (type) {
    case Texture_Type::Tex_2D: return layers == 1 ? VK_IMAGE_VIEW_TYPE_2D : VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    case Texture_Type::Tex_2D_Array: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    case Texture_Type::Tex_3D: return VK_IMAGE_VIEW_TYPE_3D;
    case Texture_Type::Cube: return layers == 6 ? VK_IMAGE_VIEW_TYPE_CUBE : VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
    }
    return VK_IMAGE_VIEW_TYPE_2D;
}

// Makes a view over every level and layer in the record, so vk_image, the format and both counts
// must be filled in before the call.
VkResult create_view(Context& ctx, const Texture& t, VkImageViewType type, VkImageView* out) {
    auto vi = vk_struct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    vi.image = t.vk_image;
    vi.viewType = type;
    vi.format = t.vk_image_format;
    vi.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                     VK_COMPONENT_SWIZZLE_IDENTITY};
    vi.subresourceRange.aspectMask = texture_aspect(t.vk_image_format);
    vi.subresourceRange.baseMipLevel = 0;
    vi.subresourceRange.levelCount = t.num_levels;
    vi.subresourceRange.baseArrayLayer = 0;
    vi.subresourceRange.layerCount = t.num_layers;
    return vkCreateImageView(ctx.device, &vi, nullptr, out);
}

// Views, image and memory of a texture record; the record itself stays.
void release_texture_objects(Context& ctx, Texture& t) {
    // Views go before the image they were made from. Each handle is checked first and cleared at
    // the end, so this works on a half-built texture and destroys nothing when run twice.
    if (t.image_view) vkDestroyImageView(ctx.device, t.image_view, nullptr);
    if (t.image_view_storage) vkDestroyImageView(ctx.device, t.image_view_storage, nullptr);
    for (auto& [key, view] : t.framebuffer_views)
        if (view) vkDestroyImageView(ctx.device, view, nullptr);
    t.framebuffer_views.clear();
    // An image the texture does not own is left to its owner; just the views made on it are
    // destroyed.
    if (t.is_owning_vk_image && t.vk_image) vma_destroy_image(ctx.vma_allocator, t.vk_image, t.vma_allocation);
    t.image_view = t.image_view_storage = VK_NULL_HANDLE;
    t.vk_image = VK_NULL_HANDLE;
    t.vma_allocation = nullptr;
}

constexpr Format_Size_Info texel(uint32_t bytes) { return {bytes, 1, 1, bytes}; }
// Zero bytes per texel marks a compressed format. The ReBAR and span uploads refuse a format by
// testing for that zero, so it must stay zero here.
constexpr Format_Size_Info block(uint32_t w, uint32_t h, uint32_t bytes) { return {0, w, h, bytes}; }

}  // namespace

// X8_D24 has no stencil and counts as depth alone, and S8_UINT is absent because it has no depth.
bool vk_format_is_depth(VkFormat f) {
    switch (f) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_X8_D24_UNORM_PACK32:
    case VK_FORMAT_D32_SFLOAT:
    case VK_FORMAT_D16_UNORM_S8_UINT:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT: return true;
    default: return false;
    }
}

bool vk_format_is_stencil(VkFormat f) {
    switch (f) {
    case VK_FORMAT_S8_UINT:
    case VK_FORMAT_D16_UNORM_S8_UINT:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT: return true;
    default: return false;
    }
}

// Collects both bits for a combined format: D24_UNORM_S8_UINT gives depth and stencil, S8_UINT
// stencil alone. A format that neither test knows counts as colour.
VkImageAspectFlags texture_aspect(VkFormat f) {
    VkImageAspectFlags aspect = 0;
    if (vk_format_is_depth(f)) aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (vk_format_is_stencil(f)) aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    return aspect ? aspect : static_cast<VkImageAspectFlags>(VK_IMAGE_ASPECT_COLOR_BIT);
}

// Works in stages, each failure undoing the earlier ones: the record alone until the image exists,
// then image and views through release_texture_objects as well. The output is cleared first, so
// every error return leaves a null handle.
Error create_texture(Context& ctx, const Texture_Desc& desc, Texture_Handle* out) {
    *out = {};
    const VkFormat vk_format = format_to_vk(desc.format);
    // The range test relies on Vulkan numbering the depth and stencil formats consecutively from
    // D16_UNORM to D32_SFLOAT_S8_UINT, with S8_UINT among them.
    const bool depth_stencil = vk_format >= VK_FORMAT_D16_UNORM && vk_format <= VK_FORMAT_D32_SFLOAT_S8_UINT;
    // A depth attachment that no shader reads is never copied either (the
    // captures copy colour), and a transfer source costs the CPU device a
    // compile of the format's texture functions when its view is made.
    const bool depth_only = depth_stencil && desc.usage == Texture_Usage_Attachment;
    // Without the transfer bits an image cannot be the target of a buffer copy, so a depth-only
    // description must come without initial data.
    VkImageUsageFlags usage = depth_only ? 0 : VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (desc.usage & Texture_Usage_Sampled) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (desc.usage & Texture_Usage_Storage) usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (desc.usage & Texture_Usage_Attachment)
        usage |= depth_stencil ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // For a cube the description counts cubes while Vulkan counts faces: num_layers 0 becomes 1
    // and then 6 layers, num_layers 3 becomes 18.
    uint32_t layers = desc.num_layers == 0 ? 1 : desc.num_layers;
    VkImageCreateFlags create_flags = 0;
    if (desc.type == Texture_Type::Cube) {
        layers *= 6;
        create_flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    }

    Texture* t = new (std::nothrow) Texture();
    if (!t) return Error::Out_Of_Memory;
    t->vk_usage_flags = usage;
    t->vk_extent = {desc.width, desc.height, desc.depth};
    t->vk_type = desc.type == Texture_Type::Tex_3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    t->vk_image_format = vk_format;
    t->vk_samples = VK_SAMPLE_COUNT_1_BIT;
    t->num_levels = desc.num_levels;
    t->num_layers = layers;
    t->is_depth_format = vk_format_is_depth(vk_format);
    t->is_stencil_format = vk_format_is_stencil(vk_format);
    t->vk_image_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    t->is_owning_vk_image = true;

    Allocation_Create_Info ai;
    switch (desc.storage) {
    case Storage_Type::Device: ai.usage = Memory_Usage::Require_Device_Local; break;
    case Storage_Type::Host_Visible:
        ai.flags = ALLOCATION_CREATE_MAPPED_BIT;
        ai.usage = Memory_Usage::Require_Host_Coherent;
        break;
    // Lazily allocated memory is just a preference, so a device without such a memory type can
    // still use ordinary device-local memory.
    case Storage_Type::Memoryless:
        ai.usage = Memory_Usage::Require_Device_Local;
        ai.preferred_flags = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
        break;
    }
    // Up to here only the record has been allocated, so deleting it is the whole cleanup; the same
    // holds when vma_create_image fails below.
    if (ctx.vma_allocator == nullptr) {
        delete t;
        return Error::Runtime_Error;
    }
    auto ii = vk_struct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    ii.flags = create_flags;
    ii.imageType = t->vk_type;
    ii.format = vk_format;
    ii.extent = t->vk_extent;
    ii.mipLevels = t->num_levels;
    ii.arrayLayers = layers;
    ii.samples = VK_SAMPLE_COUNT_1_BIT;
    ii.tiling = VK_IMAGE_TILING_OPTIMAL;
    ii.usage = usage;
    ii.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ii.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    Allocation_Info info;
    VkResult r = vma_create_image(ctx.vma_allocator, &ii, &ai, &t->vk_image, &t->vma_allocation, &info);
    if (r != VK_SUCCESS) {
        delete t;
        return r == VK_ERROR_OUT_OF_DEVICE_MEMORY || r == VK_ERROR_OUT_OF_HOST_MEMORY ? Error::Argument_Out_Of_Range
                                                                                        : vk_result_to_error(r);
    }
    t->mapped_ptr = info.mapped_data;

    // At most 255 characters are copied into the zeroed array, so its last byte stays zero and
    // ends the string. The debug name and the allocation name are set from the uncut string.
    if (desc.debug_name && desc.debug_name[0]) {
        std::strncpy(t->debug_name, desc.debug_name, sizeof t->debug_name - 1);
        set_debug_object_name(ctx, VK_OBJECT_TYPE_IMAGE, reinterpret_cast<uint64_t>(t->vk_image), desc.debug_name);
        vma_set_allocation_name(ctx.vma_allocator, t->vma_allocation, desc.debug_name);
    }

    const VkImageViewType view_type = default_view_type(desc.type, layers);
    r = create_view(ctx, *t, view_type, &t->image_view);
    if (r == VK_SUCCESS && (desc.usage & Texture_Usage_Storage)) r = create_view(ctx, *t, view_type, &t->image_view_storage);
    if (r != VK_SUCCESS) {
        release_texture_objects(ctx, *t);
        delete t;
        return vk_result_to_error(r);
    }

    // Contents go in before a handle exists, so a failed upload never takes a pool slot. A
    // data_levels of 0 uploads level 0 alone.
    if (desc.data) {
        // A texture whose contents never arrived must not look usable.
        Error e = upload_texture_data(ctx, *t, desc.data, desc.data_levels == 0 ? 1 : desc.data_levels);
        if (e != Error::Ok) {
            release_texture_objects(ctx, *t);
            delete t;
            return e;
        }
    }
    *out = allocate_handle(ctx.handle_pools.textures, t);
    return Error::Ok;
}

// A null handle, or one for which the pool returns no record, is ignored. The GPU must have
// finished with the texture, because its views are destroyed at once.
void destroy_texture_handle(Context& ctx, Texture_Handle handle) {
    if (handle.gen == 0) return;
    Texture* t = get_texture(ctx.handle_pools, handle);
    if (!t) return;
    release_texture_objects(ctx, *t);
    // The slot is given up while the record still exists, so the handle is out of use before the
    // memory behind it goes.
    free_handle(ctx.handle_pools.textures, handle);
    delete t;
}

// These sizes drive the offsets in the upload buffers, so a wrong entry shifts every later level
// and layer of a texture.
Format_Size_Info get_format_size_info(VkFormat f) {
    switch (f) {
    case VK_FORMAT_R8_UNORM:
    case VK_FORMAT_R8_SNORM:
    case VK_FORMAT_R8_UINT:
    case VK_FORMAT_R8_SINT:
    case VK_FORMAT_R8_SRGB:
    case VK_FORMAT_S8_UINT: return texel(1);

    case VK_FORMAT_R4G4B4A4_UNORM_PACK16:
    case VK_FORMAT_R5G6B5_UNORM_PACK16:
    case VK_FORMAT_R5G5B5A1_UNORM_PACK16:
    case VK_FORMAT_R8G8_UNORM:
    case VK_FORMAT_R8G8_SNORM:
    case VK_FORMAT_R8G8_UINT:
    case VK_FORMAT_R8G8_SINT:
    case VK_FORMAT_R8G8_SRGB:
    case VK_FORMAT_R16_UNORM:
    case VK_FORMAT_R16_SNORM:
    case VK_FORMAT_R16_UINT:
    case VK_FORMAT_R16_SINT:
    case VK_FORMAT_R16_SFLOAT:
    case VK_FORMAT_D16_UNORM: return texel(2);

    case VK_FORMAT_R8G8B8_UNORM:
    case VK_FORMAT_R8G8B8_SNORM:
    case VK_FORMAT_R8G8B8_UINT:
    case VK_FORMAT_R8G8B8_SINT:
    case VK_FORMAT_R8G8B8_SRGB:
    case VK_FORMAT_D16_UNORM_S8_UINT: return texel(3);

    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SNORM:
    case VK_FORMAT_R8G8B8A8_UINT:
    case VK_FORMAT_R8G8B8A8_SINT:
    case VK_FORMAT_R8G8B8A8_SRGB:
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_B8G8R8A8_SNORM:
    case VK_FORMAT_B8G8R8A8_UINT:
    case VK_FORMAT_B8G8R8A8_SINT:
    case VK_FORMAT_B8G8R8A8_SRGB:
    case VK_FORMAT_A8B8G8R8_UNORM_PACK32:
    case VK_FORMAT_A8B8G8R8_SNORM_PACK32:
    case VK_FORMAT_A8B8G8R8_UINT_PACK32:
    case VK_FORMAT_A8B8G8R8_SINT_PACK32:
    case VK_FORMAT_A8B8G8R8_SRGB_PACK32:
    case VK_FORMAT_A2R10G10B10_UNORM_PACK32:
    case VK_FORMAT_A2R10G10B10_UINT_PACK32:
    case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
    case VK_FORMAT_A2B10G10R10_UINT_PACK32:
    case VK_FORMAT_R16G16_UNORM:
    case VK_FORMAT_R16G16_SNORM:
    case VK_FORMAT_R16G16_UINT:
    case VK_FORMAT_R16G16_SINT:
    case VK_FORMAT_R16G16_SFLOAT:
    case VK_FORMAT_R32_UINT:
    case VK_FORMAT_R32_SINT:
    case VK_FORMAT_R32_SFLOAT:
    case VK_FORMAT_X8_D24_UNORM_PACK32:
    case VK_FORMAT_D32_SFLOAT:
    case VK_FORMAT_D24_UNORM_S8_UINT: return texel(4);

    case VK_FORMAT_R16G16B16_UNORM:
    case VK_FORMAT_R16G16B16_SNORM:
    case VK_FORMAT_R16G16B16_UINT:
    case VK_FORMAT_R16G16B16_SINT:
    case VK_FORMAT_R16G16B16_SFLOAT: return texel(6);

    case VK_FORMAT_R16G16B16A16_UNORM:
    case VK_FORMAT_R16G16B16A16_SNORM:
    case VK_FORMAT_R16G16B16A16_UINT:
    case VK_FORMAT_R16G16B16A16_SINT:
    case VK_FORMAT_R16G16B16A16_SFLOAT:
    case VK_FORMAT_R32G32_UINT:
    case VK_FORMAT_R32G32_SINT:
    case VK_FORMAT_R32G32_SFLOAT:
    case VK_FORMAT_R64_UINT:
    case VK_FORMAT_R64_SINT:
    case VK_FORMAT_R64_SFLOAT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT: return texel(8);

    case VK_FORMAT_R32G32B32_UINT:
    case VK_FORMAT_R32G32B32_SINT:
    case VK_FORMAT_R32G32B32_SFLOAT: return texel(12);

    case VK_FORMAT_R32G32B32A32_UINT:
    case VK_FORMAT_R32G32B32A32_SINT:
    case VK_FORMAT_R32G32B32A32_SFLOAT: return texel(16);

    case VK_FORMAT_BC1_RGB_UNORM_BLOCK:
    case VK_FORMAT_BC1_RGB_SRGB_BLOCK:
    case VK_FORMAT_BC1_RGBA_UNORM_BLOCK:
    case VK_FORMAT_BC1_RGBA_SRGB_BLOCK:
    case VK_FORMAT_BC4_UNORM_BLOCK:
    case VK_FORMAT_BC4_SNORM_BLOCK:
    case VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK:
    case VK_FORMAT_ETC2_R8G8B8_SRGB_BLOCK:
    case VK_FORMAT_ETC2_R8G8B8A1_UNORM_BLOCK:
    case VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK: return block(4, 4, 8);

    case VK_FORMAT_BC2_UNORM_BLOCK:
    case VK_FORMAT_BC2_SRGB_BLOCK:
    case VK_FORMAT_BC3_UNORM_BLOCK:
    case VK_FORMAT_BC3_SRGB_BLOCK:
    case VK_FORMAT_BC5_UNORM_BLOCK:
    case VK_FORMAT_BC5_SNORM_BLOCK:
    case VK_FORMAT_BC6H_UFLOAT_BLOCK:
    case VK_FORMAT_BC6H_SFLOAT_BLOCK:
    case VK_FORMAT_BC7_UNORM_BLOCK:
    case VK_FORMAT_BC7_SRGB_BLOCK:
    case VK_FORMAT_ETC2_R8G8B8A8_UNORM_BLOCK:
    case VK_FORMAT_ETC2_R8G8B8A8_SRGB_BLOCK:
    case VK_FORMAT_ASTC_4x4_UNORM_BLOCK:
    case VK_FORMAT_ASTC_4x4_SRGB_BLOCK: return block(4, 4, 16);

    // ASTC blocks take 16 bytes whatever their footprint, so just the dimensions change: a 12 by
    // 12 block spends 16 bytes on 144 texels, a 5 by 4 block the same on 20.
    case VK_FORMAT_ASTC_5x4_UNORM_BLOCK:
    case VK_FORMAT_ASTC_5x4_SRGB_BLOCK: return block(5, 4, 16);
    case VK_FORMAT_ASTC_5x5_UNORM_BLOCK:
    case VK_FORMAT_ASTC_5x5_SRGB_BLOCK: return block(5, 5, 16);
    case VK_FORMAT_ASTC_6x5_UNORM_BLOCK:
    case VK_FORMAT_ASTC_6x5_SRGB_BLOCK: return block(6, 5, 16);
    case VK_FORMAT_ASTC_6x6_UNORM_BLOCK:
    case VK_FORMAT_ASTC_6x6_SRGB_BLOCK: return block(6, 6, 16);
    case VK_FORMAT_ASTC_8x5_UNORM_BLOCK:
    case VK_FORMAT_ASTC_8x5_SRGB_BLOCK: return block(8, 5, 16);
    case VK_FORMAT_ASTC_8x6_UNORM_BLOCK:
    case VK_FORMAT_ASTC_8x6_SRGB_BLOCK: return block(8, 6, 16);
    case VK_FORMAT_ASTC_8x8_UNORM_BLOCK:
    case VK_FORMAT_ASTC_8x8_SRGB_BLOCK: return block(8, 8, 16);
    case VK_FORMAT_ASTC_10x5_UNORM_BLOCK:
    case VK_FORMAT_ASTC_10x5_SRGB_BLOCK: return block(10, 5, 16);
    case VK_FORMAT_ASTC_10x6_UNORM_BLOCK:
    case VK_FORMAT_ASTC_10x6_SRGB_BLOCK: return block(10, 6, 16);
    case VK_FORMAT_ASTC_10x8_UNORM_BLOCK:
    case VK_FORMAT_ASTC_10x8_SRGB_BLOCK: return block(10, 8, 16);
    case VK_FORMAT_ASTC_10x10_UNORM_BLOCK:
    case VK_FORMAT_ASTC_10x10_SRGB_BLOCK: return block(10, 10, 16);
    case VK_FORMAT_ASTC_12x10_UNORM_BLOCK:
    case VK_FORMAT_ASTC_12x10_SRGB_BLOCK: return block(12, 10, 16);
    case VK_FORMAT_ASTC_12x12_UNORM_BLOCK:
    case VK_FORMAT_ASTC_12x12_SRGB_BLOCK: return block(12, 12, 16);
    default: break;
    }
    // An unlisted format is logged and sized as four bytes per texel, not refused, so a format of
    // another size has to be added to the table before it is uploaded.
    VX_LOG_WARN("Unknown format size for format: %d", static_cast<int>(f));
    return texel(4);
}

// Each dimension halves per level, rounding down but not below 1. Compressed sizes are rounded up
// to whole blocks: a 10 by 6 BC1 image has 3 by 2 blocks at level 0, which is 48 bytes, and at
// level 2, now 2 by 1 texels, one block of 8 bytes. The product is computed in 32 bits, so a level
// has to stay below 4 GiB.
uint32_t texture_level_size(const Texture& t, uint32_t level) {
    uint32_t w = 1, h = 1, d = 1;
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels keep the size 1 by
    // 1 by 1.
    if (level < 32) {
        w = t.vk_extent.width >> level;
        h = t.vk_extent.height >> level;
        d = t.vk_extent.depth >> level;
        w = w ? w : 1;
        h = h ? h : 1;
        d = d ? d : 1;
    }
    const Format_Size_Info info = get_format_size_info(t.vk_image_format);
    if (info.block_width > 1 || info.block_height > 1) {
        const uint32_t bw = (w + info.block_width - 1) / info.block_width;
        const uint32_t bh = (h + info.block_height - 1) / info.block_height;
        return d * info.bytes_per_block * bw * bh;
    }
    return d * h * w * info.bytes_per_texel;
}

}  // namespace ovk
