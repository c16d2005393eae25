// Frame captures: the swapchain image of a frame is copied into host memory
// while the frame is recorded, and written as PNG once the frame is done.
#pragma once

#include "handle_pool.h"
#include "vulkan_types.h"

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

// A screenshot name must stay a plain name below the captures folder: no
// NUL and no ".." path component. Every other name is taken as given.
bool capture_name_is_safe(std::string_view name);

// "captures/frame.png", or "captures/frame-<suffix>.png".
std::string screenshot_path(std::string_view suffix);

// Inside the frame, after rendering and with the image in
// COLOR_ATTACHMENT_OPTIMAL: copies it into the readback buffer and leaves
// it in COLOR_ATTACHMENT_OPTIMAL.
Error capture_record_copy(Context& ctx, VkCommandBuffer cmd, uint32_t image_index, Frame_Readback* readback);

// Once the frame that recorded the copy has finished: writes the image to
// `path` as PNG (parent folders made). Returns the error text, empty on
// success; `code` gets CAPTURE_OK or a failure code.
std::string capture_framebuffer_to_path(Context& ctx, const Frame_Readback& readback, const std::string& path,
                                        Capture_Record* record, int* code);

void capture_readback_destroy(Context& ctx, Frame_Readback* readback);

}  // namespace ovk
