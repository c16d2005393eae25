// The application record the frame procedure drives: the device layer's App
// first, then the renderer's and the frame's own fields.
//
// The widget tree still names the shell's application record VX_App in a
// placeholder of its own, so this record has a name of its own until the
// shell brings the one record.
#pragma once

#include "app.h"
#include "batch_manager.h"
#include "frame_pool.h"
#include "framebuffer.h"
#include "scene_manager.h"
#include "simple_batch.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct VXUI_State;
struct Frame_App;

struct VX_Render_Context {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    float viewport_width = 0;
    float viewport_height = 0;
    ovk::Context* ctx = nullptr;
};

using Frame_Render_Callback = void (*)(Frame_App* app, const VX_Render_Context& render);

inline constexpr uint32_t FRAME_MAX_FILL_ATLASES = 64;

struct Frame_Retired_Buffer {
    ovk::Buffer_Handle handle;
    uint64_t retire_frame = 0;  // destroyed once total_frames reaches it
};

struct Frame_App {
    ovk::App app;  // first, so the device layer's record is where this one begins

    // View
    float ui_scale = 1.0f;
    float pan_x = 0.0f;
    float pan_y = 0.0f;

    // UI and the retained scene (without a scene no draw phase runs)
    VXUI_State* vxui_state = nullptr;
    SceneManager* scene = nullptr;
    bool scene_dirty = false;
    uint32_t last_rendered_frame = 0;

    // Simple batches and their pipelines
    ovk::Simple_Batches simple;

    // Frame geometry buffer
    ovk::Buffer_Handle frame_geometry_buffer;
    void* frame_geometry_ptr = nullptr;
    uint32_t frame_geometry_offset = 0;
    uint32_t frame_geometry_size = 0;
    uint32_t frame_geometry_peak = 0;
    std::vector<Frame_Retired_Buffer> retired_geometry_buffers;

    // Renderer core: the CPU geometry buffers used in turn and the buffer
    // sets of the instanced passes, reclaimed per frame slot.
    Geometry_Pool geometry_pool;
    Render_Device render_device;
    Batch_Manager fill_batch_mgr;
    Batch_Manager text_batch_mgr;
    Batch_Manager stroke_batch_mgr;

    // Atlases: cursors reset every frame; the regions scene objects hold; the
    // textures an atlas dump writes.
    uint32_t fill_atlas_cursor = 0;
    bool fill_atlas_dirty = false;
    uint32_t stroke_atlas_cursor = 0;
    bool stroke_atlas_dirty = false;
    Atlas* fill_curve_atlas = nullptr;
    Atlas* fill_band_atlas = nullptr;
    Atlas* stroke_curve_atlas = nullptr;
    uint32_t fill_atlas_count = 0;
    ovk::Texture_Handle fill_curve_textures[FRAME_MAX_FILL_ATLASES];
    ovk::Texture_Handle fill_band_textures[FRAME_MAX_FILL_ATLASES];
    ovk::Texture_Handle stroke_curve_texture;
    ovk::Texture_Handle stroke_band_texture;

    // Images drawn last frame, for the capture's diagnostic line
    uint32_t last_image_count = 0;

    // Multisampling: one colour target per swapchain image, resolved into
    // it. Off while msaa_sample_count is 0.
    std::vector<ovk::Texture_Handle> msaa_images;
    std::vector<VkImageView> msaa_image_views;
    uint32_t msaa_sample_count = 0;

    // Frame
    bool initialized = false;
    bool headless = false;
    Frame_Render_Callback on_render_callback = nullptr;
    VkCommandBuffer current_cmd = VK_NULL_HANDLE;
    uint32_t last_swapchain_image_index = 0;
    bool last_swapchain_image_valid = false;
    int64_t event_frame_count = 0;

    // Screenshots
    std::mutex mcp_mutex;
    bool screenshot_requested = false;
    bool screenshot_captured = false;
    bool screenshot_failed = false;  // the capture was attempted and failed
    bool screenshot_continue = false;
    std::string screenshot_suffix;
    ovk::Frame_Readback screenshot_readback;
    bool debug_capture_requested = false;  // atlas dump, one-shot
    uint64_t debug_capture_ts_ms = 0;       // goes into the dump's file names
};

inline Scene_Atlases frame_scene_atlases(const Frame_App* app) {
    return {app->fill_curve_atlas, app->fill_band_atlas, app->stroke_curve_atlas};
}
