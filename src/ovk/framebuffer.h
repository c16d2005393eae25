// Frame captures: the swapchain image of a frame is copied into host memory
// while the frame is recorded, and written as PNG once the frame is done.
// Texture dumps copy every layer of a texture out on their own, outside any
// frame, and write one PNG per layer.
#pragma once

#include "capture_name.h"

#include "handle_pool.h"
#include "vulkan_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovk {

struct Context;

constexpr int CAPTURE_OK = 0;
constexpr int CAPTURE_INDEX_OUT_OF_RANGE = -32602;
constexpr int CAPTURE_FAILED = -32603;

struct Capture_Record {
    int32_t capture_index = -1;  // the swapchain image captured
    uint32_t width = 0;
    uint32_t height = 0;
    std::string path;
};

// A copy of one swapchain image, recorded into a frame.
struct Frame_Readback {
    Buffer_Handle buffer;
    bool recorded = false;
    uint32_t image_index = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
};

// "captures/frame.png", or "captures/frame-<suffix>.png".
std::string screenshot_path(std::string_view suffix);

// Inside the frame, after rendering: copies the frame's picture into the
// readback buffer. With `kept` (a picture of the swapchain's size and
// format, in TRANSFER_SRC_OPTIMAL after its copy into the swapchain image)
// the copy is read from it, and it stays in that layout; without it, from
// swapchain image `image_index` in COLOR_ATTACHMENT_OPTIMAL, which it is
// left in. `image_index` names the presented image either way.
Error capture_record_copy(Context& ctx, VkCommandBuffer cmd, uint32_t image_index, VkImage kept,
                          Frame_Readback* readback);

// Once the frame that recorded the copy has finished: writes the image to
// `path` as PNG (parent folders made). Returns the error text, empty on
// success; `code` gets CAPTURE_OK or a failure code.
std::string capture_framebuffer_to_path(Context& ctx, const Frame_Readback& readback, const std::string& path,
                                        Capture_Record* record, int* code);

void capture_readback_destroy(Context& ctx, Frame_Readback* readback);

// Bytes per texel of a format the dumps can turn into RGB; 0 for any other.
uint32_t capture_texel_size(VkFormat format);

// IEEE binary16, subnormals included, except that exponent 31 (infinity,
// NaN) reads as 0.
float capture_half_to_float(uint16_t half);

// Turns `count` texels of `format` into 8-bit RGB triples (alpha dropped).
// Float channels are clamped to [0, 1] and truncated after scaling to 255;
// NaN and half-float infinities give 0. False, with nothing written, for a
// format capture_texel_size refuses.
bool capture_convert_texels_to_rgb(VkFormat format, const void* src, size_t count, uint8_t* rgb);

// Writes level 0 of every layer of the texture as an RGB PNG: "<base>.png"
// for a single layer, "<base>-layer<N>.png" per layer of an array (parent
// folders made). Blocks until each copy is done. An empty or stale handle
// writes nothing; a failure stops the dump at that layer, and only an
// unconvertible format is logged. The texture is left in the layout its
// record names.
void capture_texture_layer_to_png(Context& ctx, Texture_Handle texture, const std::string& base_name);

}  // namespace ovk
