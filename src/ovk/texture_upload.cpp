// Texture uploads: whole textures (every level of every layer) and
// rectangles of level 0, through the staging ring or, without a ring, the
// ReBAR scratch buffer. Every upload has completed when the call returns.
#include "log.h"
#include "ovk.h"
#include "texture.h"
#include "upload_scratch.h"
#include "vulkan_utils.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ovk {

namespace {

VkImageMemoryBarrier image_barrier(const Texture& t, VkImageLayout from, VkImageLayout to, VkAccessFlags src,
                                   VkAccessFlags dst, uint32_t base_level, uint32_t levels, uint32_t base_layer,
                                   uint32_t layers) {
    return image_layout_barrier(t.vk_image,
                                {texture_aspect(t.vk_image_format), base_level, levels, base_layer, layers}, from, to,
                                src, dst);
}

void barrier(VkCommandBuffer cb, VkPipelineStageFlags src, VkPipelineStageFlags dst, const VkImageMemoryBarrier& b) {
    vkCmdPipelineBarrier(cb, src, dst, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// Level 0 of layer 0 to TRANSFER_DST and back, around region copies.
void region_barrier_in(VkCommandBuffer cb, const Texture& t) {
    // The old layout must really be SHADER_READ_ONLY_OPTIMAL: Vulkan keeps the texels outside the
    // rectangles only when the barrier names the true layout. The wait covers earlier reads by
    // fragment shaders.
    barrier(cb, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
            image_barrier(t, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                          VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, 0, 1, 0, 1));
}
void region_barrier_out(VkCommandBuffer cb, const Texture& t) {
    // Makes the copied texels visible to fragment shaders and restores the layout that
    // region_barrier_in expects, so region uploads can follow one another without touching
    // vk_image_layout.
    barrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
            image_barrier(t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                          VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, 0, 1, 0, 1));
}

struct Level_Layout {
    std::vector<uint64_t> offsets;  // of each level within a layer
    uint64_t layer_size = 0;
};

// Lays the levels of one layer end to end. A 4 by 4 texture with 4-byte texels and 3 levels has
// sizes 64, 16 and 4, so the offsets are 0, 64 and 80 and layer_size is 84. Both whole-texture
// paths index the caller's data with this, so it defines the packing callers must supply.
Level_Layout level_layout(const Texture& t, uint32_t levels) {
    Level_Layout l;
    l.offsets.resize(levels);
    for (uint32_t i = 0; i < levels; ++i) {
        l.offsets[i] = l.layer_size;
        l.layer_size += texture_level_size(t, i);
    }
    return l;
}

// Must round the same way as texture_level_size, as the copy extent and the byte count describe
// the same level: a width of 5 gives 2 at level 1 and 1 from level 2 on.
VkExtent3D level_extent(const Texture& t, uint32_t level) {
    auto dim = [level](uint32_t v) {
        uint32_t s = level < 32 ? v >> level : 0;
        return s ? s : 1u;
    };
    return {dim(t.vk_extent.width), dim(t.vk_extent.height), dim(t.vk_extent.depth)};
}

// Uploads everything in one submission with one copy per level and layer. All of it has to fit one
// ring allocation, and data, when not null, must hold layer_size times num_layers bytes.
// Compressed formats work here because the sizes come from texture_level_size, which counts
// blocks.
Error upload_data_staging(Context& ctx, Texture& t, const void* data, uint32_t levels) {
    const Level_Layout layout = level_layout(t, levels);
    const uint64_t total = layout.layer_size * t.num_layers;
    VkDeviceSize offset = 0;
    void* ptr = nullptr;
    if (!staging_ring_allocate(ctx, total, &offset, &ptr)) {
        VX_LOG_ERROR("Staging ring allocation failed for texture (%llu bytes)", static_cast<unsigned long long>(total));
        return Error::Out_Of_Memory;
    }
    if (data) std::memcpy(ptr, data, total);
    else std::memset(ptr, 0, total);

    VkCommandBuffer cb;
    Error e = begin_immediate_commands(ctx, &cb);
    if (e != Error::Ok) {
        VX_LOG_ERROR("Failed to begin command buffer for texture upload");
        return e;
    }
    // The old layout is given as UNDEFINED whatever was recorded: the copies overwrite these
    // levels in full, so their former texels may be dropped. Levels beyond the uploaded ones are
    // not touched.
    barrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
            image_barrier(t, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                          VK_ACCESS_TRANSFER_WRITE_BIT, 0, levels, 0, t.num_layers));
    std::vector<VkBufferImageCopy> copies;
    copies.reserve(static_cast<size_t>(levels) * t.num_layers);
    const VkImageAspectFlags aspect = texture_aspect(t.vk_image_format);
    for (uint32_t layer = 0; layer < t.num_layers; ++layer) {
        for (uint32_t level = 0; level < levels; ++level) {
            VkBufferImageCopy c{};
            // With the 84-byte layers from the example at level_layout, level 2 of layer 1 lies 84
            // + 80 = 164 bytes into the allocation. The row length stays 0, which tells Vulkan
            // that rows are packed to the width of the copy.
            c.bufferOffset = offset + layer * layout.layer_size + layout.offsets[level];
            c.imageSubresource = {aspect, level, layer, 1};
            c.imageExtent = level_extent(t, level);
            copies.push_back(c);
        }
    }
    vkCmdCopyBufferToImage(cb, ctx.staging_ring.buffer, t.vk_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           static_cast<uint32_t>(copies.size()), copies.data());
    barrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
            image_barrier(t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                          VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, 0, levels, 0, t.num_layers));
    e = end_immediate_commands(ctx, cb);
    if (e != Error::Ok) return e;
    t.vk_image_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return Error::Ok;
}

// One scratch-sized piece of one level and layer: copy, flush, submit, wait.
Error submit_rebar_piece(Context& ctx, Texture& t, const char* src, uint64_t bytes, uint32_t level, uint32_t layer,
                         VkImageLayout from, VkOffset3D offset, VkExtent3D extent, const char* begin_failure) {
    // Each piece starts at offset 0 of the scratch buffer, so the GPU must have finished with the
    // previous piece before this overwrites it. The size is not checked here; callers pass at most
    // scratch.size bytes.
    std::memcpy(ctx.rebar_upload.mapped_ptr, src, bytes);
    upload_scratch_flush(ctx, bytes);
    VkCommandBuffer cb;
    Error e = begin_immediate_commands(ctx, &cb);
    if (e != Error::Ok) {
        VX_LOG_ERROR("%s", begin_failure);
        return e;
    }
    // A readable old layout means earlier shader reads to wait for. Any other is treated as a
    // fresh image with nothing to wait on.
    const bool was_read = from == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier(cb, was_read ? VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT : VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT,
            image_barrier(t, from, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, was_read ? VK_ACCESS_SHADER_READ_BIT : 0,
                          VK_ACCESS_TRANSFER_WRITE_BIT, level, 1, layer, 1));
    VkBufferImageCopy c{};
    c.imageSubresource = {texture_aspect(t.vk_image_format), level, layer, 1};
    c.imageOffset = offset;
    c.imageExtent = extent;
    vkCmdCopyBufferToImage(cb, ctx.rebar_upload.buffer, t.vk_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
    barrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
            image_barrier(t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                          VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, level, 1, layer, 1));
    return end_immediate_commands(ctx, cb);
}

// Sends one submission per level and layer, or several when a level is larger than the scratch
// buffer, and stops at the first error. Level 0 has the widest rows and comes first, so a row that
// is too large is reported before anything is sent.
Error upload_data_rebar(Context& ctx, Texture& t, const void* data, uint32_t levels) {
    // Unlike the staging path, which writes zeros for null data, this one sends nothing and leaves
    // the recorded layout as it is.
    if (data == nullptr) return Error::Ok;
    const Format_Size_Info info = get_format_size_info(t.vk_image_format);
    // Splitting a level by rows needs a texel size, and compressed formats have none.
    if (info.bytes_per_texel == 0) {
        VX_LOG_ERROR("ReBAR upload does not support compressed texture formats");
        return Error::Invalid_Argument;
    }
    const ReBAR_Upload_Scratch& scratch = ctx.rebar_upload;
    if (scratch.size == 0 || scratch.mapped_ptr == nullptr) {
        VX_LOG_ERROR("ReBAR upload scratch is not initialized");
        return Error::Runtime_Error;
    }
    const Level_Layout layout = level_layout(t, levels);
    const char* bytes = static_cast<const char*>(data);
    bool submitted = false;
    for (uint32_t layer = 0; layer < t.num_layers; ++layer) {
        for (uint32_t level = 0; level < levels; ++level) {
            const VkExtent3D ext = level_extent(t, level);
            const uint64_t row_bytes = static_cast<uint64_t>(info.bytes_per_texel) * ext.width;
            if (row_bytes > scratch.size) {
                VX_LOG_ERROR("ReBAR upload row too large: row_bytes=%llu exceeds scratch=%llu",
                             static_cast<unsigned long long>(row_bytes), static_cast<unsigned long long>(scratch.size));
                return Error::Argument_Out_Of_Range;
            }
            const char* src = bytes + layer * layout.layer_size + layout.offsets[level];
            const uint64_t level_size = texture_level_size(t, level);
            // Until its first submission a level and layer is in the
            // recorded layout; afterwards in SHADER_READ_ONLY_OPTIMAL.
            VkImageLayout from = t.vk_image_layout;
            if (level_size <= scratch.size) {
                Error e = submit_rebar_piece(ctx, t, src, level_size, level, layer, from, {0, 0, 0}, ext,
                                             "Failed to begin command buffer for ReBAR texture upload");
                if (e != Error::Ok) return e;
                submitted = true;
                continue;
            }
            // For rows of 4096 bytes and a scratch buffer of 1 MiB this is 256 rows, so a level
            // 1000 rows high goes up as 256, 256, 256 and 232. Chunks never cross a depth slice,
            // because each copy has a depth of 1.
            const uint64_t rows_per_chunk = std::max<uint64_t>(1, scratch.size / row_bytes);
            for (uint32_t z = 0; z < ext.depth; ++z) {
                for (uint64_t y = 0; y < ext.height; y += rows_per_chunk) {
                    const uint64_t rows = std::min<uint64_t>(rows_per_chunk, ext.height - y);
                    const char* chunk = src + (z * ext.height + y) * row_bytes;
                    Error e = submit_rebar_piece(
                        ctx, t, chunk, rows * row_bytes, level, layer, from,
                        {0, static_cast<int32_t>(y), static_cast<int32_t>(z)},
                        {ext.width, static_cast<uint32_t>(rows), 1},
                        "Failed to begin command buffer for ReBAR texture upload chunk");
                    if (e != Error::Ok) return e;
                    submitted = true;
                    // Later chunks must name the readable layout. Starting again from UNDEFINED
                    // would allow Vulkan to discard the rows already written to this level.
                    from = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
                }
            }
        }
    }
    // Changed only after the loops, since each level and layer takes its old layout from this
    // field; setting it earlier would claim a readable layout for levels that are still undefined.
    if (submitted) t.vk_image_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return Error::Ok;
}

// Gathers a rectangle out of the full image so that its rows lie end to end. With 4-byte texels, a
// pitch of 400 and a rectangle of 5 by 3 at (10, 2), it copies 20 bytes each from offsets 840,
// 1240 and 1640 and moves packed on by 60. There is no bounds check, so rectangles must lie inside
// the image.
void pack_rows(char* dst, const char* src, const Texture_Region& r, uint64_t row_pitch, uint32_t bpt,
               uint64_t* packed) {
    const uint64_t row_bytes = static_cast<uint64_t>(bpt) * static_cast<uint64_t>(r.width);
    for (int32_t row = 0; row < r.height; ++row) {
        const uint64_t from = static_cast<uint64_t>(bpt) * static_cast<uint64_t>(r.x) +
                              static_cast<uint64_t>(r.y + row) * row_pitch;
        std::memcpy(dst + *packed, src + from, row_bytes);
        *packed += row_bytes;
    }
}

// The row length and image height are those of the rectangle, not of the texture, because
// pack_rows has removed the gaps between rows.
VkBufferImageCopy region_copy(const Texture& t, const Texture_Region& r, VkDeviceSize buffer_offset) {
    VkBufferImageCopy c{};
    c.bufferOffset = buffer_offset;
    c.bufferRowLength = static_cast<uint32_t>(r.width);
    c.bufferImageHeight = static_cast<uint32_t>(r.height);
    c.imageSubresource = {texture_aspect(t.vk_image_format), 0, 0, 1};
    c.imageOffset = {r.x, r.y, 0};
    c.imageExtent = {static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), 1};
    return c;
}

// Packs all rectangles into one ring allocation and one submission. The sizing loop must skip the
// same rectangles as the packing loop, or the allocation would not match the bytes written.
Error upload_regions_staging(Context& ctx, Texture& t, const void* data, std::span<const Texture_Region> regions) {
    const uint32_t bpt = get_format_size_info(t.vk_image_format).bytes_per_texel;
    const uint64_t row_pitch = static_cast<uint64_t>(t.vk_extent.width) * bpt;
    uint64_t total = 0;
    // Empty rectangles carry no bytes and would be invalid copies.
    for (const Texture_Region& r : regions)
        if (r.width > 0 && r.height > 0)
            total += static_cast<uint64_t>(bpt) * static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height);
    VkDeviceSize offset = 0;
    void* ptr = nullptr;
    if (!staging_ring_allocate(ctx, total, &offset, &ptr)) {
        VX_LOG_ERROR("Staging ring allocation failed for region upload (%llu bytes)",
                     static_cast<unsigned long long>(total));
        return Error::Out_Of_Memory;
    }
    std::vector<VkBufferImageCopy> copies;
    copies.reserve(regions.size());
    uint64_t packed = 0;
    for (const Texture_Region& r : regions) {
        if (r.width <= 0 || r.height <= 0) continue;
        // The copy takes its offset before pack_rows advances packed past this rectangle; swapped,
        // it would point at the bytes of the next one.
        copies.push_back(region_copy(t, r, offset + packed));
        pack_rows(static_cast<char*>(ptr), static_cast<const char*>(data), r, row_pitch, bpt, &packed);
    }
    if (copies.empty()) return Error::Ok;
    VkCommandBuffer cb;
    Error e = begin_immediate_commands(ctx, &cb);
    if (e != Error::Ok) {
        VX_LOG_ERROR("Failed to begin command buffer for region upload");
        return e;
    }
    region_barrier_in(cb, t);
    vkCmdCopyBufferToImage(cb, ctx.staging_ring.buffer, t.vk_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           static_cast<uint32_t>(copies.size()), copies.data());
    region_barrier_out(cb, t);
    return end_immediate_commands(ctx, cb);
}

// Groups rectangles into batches that fit the scratch buffer and cuts larger ones into strips of
// rows. A failed batch does not stop the rest, and the first error is what the caller gets.
Error upload_regions_rebar(Context& ctx, Texture& t, const void* data, std::span<const Texture_Region> regions) {
    const uint32_t bpt = get_format_size_info(t.vk_image_format).bytes_per_texel;
    if (bpt == 0) {
        VX_LOG_ERROR("ReBAR region upload does not support compressed texture formats");
        return Error::Invalid_Argument;
    }
    const uint64_t row_pitch = static_cast<uint64_t>(t.vk_extent.width) * bpt;
    const uint64_t scratch = ctx.rebar_upload.size;
    if (scratch == 0 || row_pitch == 0) {
        VX_LOG_ERROR("Invalid ReBAR upload scratch size or row pitch");
        return Error::Runtime_Error;
    }
    // Demanding room for a full texture row guarantees that a row of any rectangle inside the
    // image fits too, so a strip of one row never overruns the buffer.
    if (scratch < row_pitch) {
        VX_LOG_ERROR("ReBAR region upload row too large: row_bytes=%llu exceeds scratch=%llu",
                     static_cast<unsigned long long>(row_pitch), static_cast<unsigned long long>(scratch));
        return Error::Argument_Out_Of_Range;
    }
    const uint32_t pitch = static_cast<uint32_t>(row_pitch);
    std::vector<Texture_Region> batch;
    uint64_t batch_bytes = 0;
    Error result = Error::Ok;
    auto submit = [&](std::span<const Texture_Region> regions_to_send) {
        Error e = upload_texture_regions_rebar_batch(ctx, t, data, regions_to_send, pitch, bpt);
        if (e != Error::Ok && result == Error::Ok) result = e;
    };
    for (const Texture_Region& r : regions) {
        if (r.width <= 0 || r.height <= 0) continue;
        const uint64_t row_bytes = static_cast<uint64_t>(bpt) * static_cast<uint64_t>(r.width);
        const uint64_t bytes = row_bytes * static_cast<uint64_t>(r.height);
        if (bytes > scratch) {
            if (!batch.empty()) submit(batch);
            batch.clear();
            batch_bytes = 0;
            // A rectangle of 512 by 3000 with 4-byte texels has rows of 2048 bytes; a 1 MiB
            // scratch buffer takes 512 of them, giving five strips of 512 rows and one of 440.
            const int32_t rows_per_chunk = static_cast<int32_t>(std::max<uint64_t>(1, scratch / row_bytes));
            for (int32_t y = 0; y < r.height; y += rows_per_chunk) {
                Texture_Region piece{r.x, r.y + y, r.width, std::min(rows_per_chunk, r.height - y)};
                submit(std::span<const Texture_Region>(&piece, 1));
            }
            continue;
        }
        // This rectangle fits an empty buffer, so passing the limit means the batch already holds
        // something and the submission is never empty.
        if (batch_bytes + bytes > scratch) {
            submit(batch);
            batch.clear();
            batch_bytes = 0;
        }
        batch.push_back(r);
        batch_bytes += bytes;
    }
    if (!batch.empty()) submit(batch);
    return result;
}

}  // namespace

// The path decides what is accepted: the scratch path refuses compressed formats and skips null
// data, while the staging path takes both.
Error upload_texture_data(Context& ctx, Texture& texture, const void* data, uint32_t level_count) {
    if (upload_through_scratch(ctx)) return upload_data_rebar(ctx, texture, data, level_count);
    return upload_data_staging(ctx, texture, data, level_count);
}

Error upload_texture_regions(Context& ctx, Texture& texture, const void* data,
                             std::span<const Texture_Region> regions) {
    if (upload_through_scratch(ctx)) {
        if (data == nullptr || regions.empty()) return Error::Ok;
        return upload_regions_rebar(ctx, texture, data, regions);
    }
    if (regions.empty()) return Error::Ok;
    return upload_regions_staging(ctx, texture, data, regions);
}

// Does not check that the rectangles fit: their packed bytes must not exceed scratch.size, which
// upload_regions_rebar ensures by its batching. The row pitch is that of the full image in data,
// not of a rectangle.
Error upload_texture_regions_rebar_batch(Context& ctx, Texture& t, const void* data,
                                         std::span<const Texture_Region> regions, uint32_t row_pitch,
                                         uint32_t bytes_per_texel) {
    const ReBAR_Upload_Scratch& scratch = ctx.rebar_upload;
    if (scratch.buffer == VK_NULL_HANDLE || scratch.mapped_ptr == nullptr) {
        VX_LOG_ERROR("ReBAR upload scratch not available for region upload");
        return Error::Runtime_Error;
    }
    if (scratch.size == 0) {
        VX_LOG_ERROR("ReBAR upload scratch is not initialized");
        return Error::Runtime_Error;
    }
    std::vector<VkBufferImageCopy> copies;
    copies.reserve(regions.size());
    uint64_t packed = 0;
    for (const Texture_Region& r : regions) {
        if (r.width <= 0 || r.height <= 0) continue;
        copies.push_back(region_copy(t, r, packed));
        pack_rows(static_cast<char*>(scratch.mapped_ptr), static_cast<const char*>(data), r, row_pitch,
                  bytes_per_texel, &packed);
    }
    upload_scratch_flush(ctx, packed);
    VkCommandBuffer cb;
    Error e = begin_immediate_commands(ctx, &cb);
    if (e != Error::Ok) {
        VX_LOG_ERROR("Failed to begin command buffer for ReBAR region upload");
        return e;
    }
    region_barrier_in(cb, t);
    // Vulkan requires at least one region in a copy. When all rectangles were empty the two
    // barriers still run and leave the layout as it was.
    if (!copies.empty())
        vkCmdCopyBufferToImage(cb, scratch.buffer, t.vk_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               static_cast<uint32_t>(copies.size()), copies.data());
    region_barrier_out(cb, t);
    return end_immediate_commands(ctx, cb);
}

}  // namespace ovk
