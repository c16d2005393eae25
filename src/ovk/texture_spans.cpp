// Texture writes by runs of texels in row order: a run becomes up to three
// copies (the rest of its first row, whole rows, the start of its last),
// and runs go up in batches that fit the upload scratch (or the staging
// ring), one submission each. Every write has completed when the call
// returns.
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

// Larger batches would only make more of the staging ring resident.
constexpr VkDeviceSize max_ring_batch = 256u << 10;

// Covers level 0 of layer 0 only. The two layouts choose the stages and accesses: an UNDEFINED
// source waits for nothing and lets Vulkan discard the old texels, a readable one waits for
// fragment shader reads, and TRANSFER_DST makes the copied texels visible to later sampling.
void layout_barrier(VkCommandBuffer cb, const Texture& t, VkImageLayout from, VkImageLayout to) {
    const bool from_read = from == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    const bool to_read = to == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    const VkPipelineStageFlags src = from == VK_IMAGE_LAYOUT_UNDEFINED ? VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT
                                     : from_read                      ? VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT
                                                                      : VK_PIPELINE_STAGE_TRANSFER_BIT;
    const VkPipelineStageFlags dst = to_read ? VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT : VK_PIPELINE_STAGE_TRANSFER_BIT;
    const VkAccessFlags src_access = from == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL ? VK_ACCESS_TRANSFER_WRITE_BIT
                                     : from_read                                  ? VK_ACCESS_SHADER_READ_BIT
                                                                                  : 0;
    const VkAccessFlags dst_access = to_read ? VK_ACCESS_SHADER_READ_BIT : VK_ACCESS_TRANSFER_WRITE_BIT;
    const VkImageMemoryBarrier b = image_layout_barrier(
        t.vk_image, {texture_aspect(t.vk_image_format), 0, 1, 0, 1}, from, to, src_access, dst_access);
    vkCmdPipelineBarrier(cb, src, dst, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// A part of a span small enough for one batch; data points into the caller's bytes, which must
// stay valid until submit_batch has copied them.
struct Piece {
    uint64_t first;
    uint64_t count;
    const uint8_t* data;
};

// The copies of one piece, whose bytes start at buffer_offset.
void piece_copies(const Texture& t, const Piece& p, VkDeviceSize buffer_offset, uint32_t bpt,
                  std::vector<VkBufferImageCopy>& out) {
    const uint64_t width = t.vk_extent.width;
    uint64_t first = p.first, left = p.count;
    VkDeviceSize offset = buffer_offset;
    auto add = [&](uint64_t x, uint64_t y, uint64_t w, uint64_t h) {
        VkBufferImageCopy c{};
        c.bufferOffset = offset;
        c.bufferRowLength = static_cast<uint32_t>(w);
        c.bufferImageHeight = static_cast<uint32_t>(h);
        c.imageSubresource = {texture_aspect(t.vk_image_format), 0, 0, 1};
        c.imageOffset = {static_cast<int32_t>(x), static_cast<int32_t>(y), 0};
        c.imageExtent = {static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1};
        out.push_back(c);
        offset += w * h * bpt;
        first += w * h;
        left -= w * h;
    };
    // With a width of 10, first 7 and count 28, this adds 3 texels at (7, 0), then 2 whole rows
    // from (0, 1), then 5 texels at (0, 3). Each add moves first and left on, so after the first
    // branch any texels left start at x = 0, which the other two branches rely on. With first 7
    // and count 2 the first copy is enough.
    if (first % width != 0) add(first % width, first / width, std::min(left, width - first % width), 1);
    if (left >= width) add(0, first / width, width, left / width);
    if (left > 0) add(0, first / width, left, 1);
}

// The scratch buffer is filled from its start in every batch, which works because the previous
// submission has completed by then; the ring supplies an offset of its own instead. A failure
// leaves the recorded layout unchanged.
Error submit_batch(Context& ctx, Texture& t, const std::vector<Piece>& pieces, uint64_t bytes, uint32_t bpt) {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize base = 0;
    uint8_t* dst = nullptr;
    if (upload_through_scratch(ctx)) {
        buffer = ctx.rebar_upload.buffer;
        dst = static_cast<uint8_t*>(ctx.rebar_upload.mapped_ptr);
    } else {
        void* ptr = nullptr;
        if (!staging_ring_allocate(ctx, bytes, &base, &ptr)) {
            VX_LOG_ERROR("Staging ring allocation failed for texel runs (%llu bytes)",
                         static_cast<unsigned long long>(bytes));
            return Error::Out_Of_Memory;
        }
        buffer = ctx.staging_ring.buffer;
        dst = static_cast<uint8_t*>(ptr);
    }
    std::vector<VkBufferImageCopy> copies;
    VkDeviceSize packed = 0;
    for (const Piece& p : pieces) {
        std::memcpy(dst + packed, p.data, p.count * bpt);
        piece_copies(t, p, base + packed, bpt, copies);
        packed += p.count * bpt;
    }
    // The flush must come after the last memcpy and before the submission that reads the bytes.
    if (upload_through_scratch(ctx)) upload_scratch_flush(ctx, packed);
    VkCommandBuffer cb;
    Error e = begin_immediate_commands(ctx, &cb);
    if (e != Error::Ok) {
        VX_LOG_ERROR("Failed to begin command buffer for texel runs");
        return e;
    }
    layout_barrier(cb, t, t.vk_image_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    vkCmdCopyBufferToImage(cb, buffer, t.vk_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           static_cast<uint32_t>(copies.size()), copies.data());
    layout_barrier(cb, t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    e = end_immediate_commands(ctx, cb);
    if (e == Error::Ok) t.vk_image_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return e;
}

}  // namespace

// All spans are checked before the first write, so a bad one leaves the texture untouched. After
// that a failed batch does not stop the later ones, and the first error is returned.
Error upload_texture_spans(Context& ctx, Texture& texture, std::span<const Texture_Span> spans) {
    const uint32_t bpt = get_format_size_info(texture.vk_image_format).bytes_per_texel;
    const uint64_t texels = static_cast<uint64_t>(texture.vk_extent.width) * texture.vk_extent.height;
    if (bpt == 0 || texels == 0) return Error::Invalid_Argument;
    // The start is compared before the subtraction so that texels - s.first cannot wrap. With 100
    // texels, first 90 and count 20 is refused because 10 remain.
    for (const Texture_Span& s : spans)
        if (s.first > texels || s.count > texels - s.first || (s.count > 0 && !s.data))
            return Error::Argument_Out_Of_Range;
    const VkDeviceSize capacity = upload_through_scratch(ctx) ? ctx.rebar_upload.size : max_ring_batch;
    // Without this check a texel larger than the capacity would leave room at 0 with an empty
    // batch, and the loop below would never advance.
    if (capacity < bpt) return Error::Runtime_Error;
    std::vector<Piece> batch;
    uint64_t batch_bytes = 0;
    Error result = Error::Ok;
    auto submit = [&] {
        if (batch.empty()) return;
        const Error e = submit_batch(ctx, texture, batch, batch_bytes, bpt);
        if (e != Error::Ok && result == Error::Ok) result = e;
        batch.clear();
        batch_bytes = 0;
    };
    for (const Texture_Span& s : spans) {
        const auto* bytes = static_cast<const uint8_t*>(s.data);
        for (uint64_t done = 0; done < s.count;) {
            // Whole texels that still fit. For 4-byte texels on the ring, 262144 bytes hold 65536,
            // so a span of 100000 is split into 65536 and 34464. Zero means the batch is full and
            // goes out before the same position is tried again.
            const uint64_t room = (capacity - batch_bytes) / bpt;
            if (room == 0) {
                submit();
                continue;
            }
            const uint64_t n = std::min(room, s.count - done);
            batch.push_back({s.first + done, n, bytes + done * bpt});
            batch_bytes += n * bpt;
            done += n;
        }
    }
    submit();
    return result;
}

// Submits a layout change without any copy, and nothing at all if the texture is already readable.
// The recorded layout moves on only after a successful submission.
Error make_texture_sampled(Context& ctx, Texture& texture) {
    if (texture.vk_image_layout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) return Error::Ok;
    VkCommandBuffer cb;
    Error e = begin_immediate_commands(ctx, &cb);
    if (e != Error::Ok) return e;
    layout_barrier(cb, texture, texture.vk_image_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    e = end_immediate_commands(ctx, cb);
    if (e == Error::Ok) texture.vk_image_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return e;
}

}  // namespace ovk
