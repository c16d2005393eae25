// The application record: one per process while a frame loop runs. It
// begins with the part the widget tree sees (VX_App_View: redraw requests,
// view scale and pan, the UI state on screen), then the device layer's App,
// then the renderer's objects: pipelines, descriptor sets, the shared fill
// and stroke atlases, the persistent geometry buffers on the GPU, the batch
// managers of every pass, the modal phase and the frame's capture requests.
//
// Sections: draw phase record, the application record, access.
#pragma once

#include "app.h"
#include "atlas.h"
#include "batch_builder.h"
#include "batch_manager.h"
#include "descriptor.h"
#include "font_registry.h"
#include "frame_damage.h"
#include "frame_pool.h"
#include "framebuffer.h"
#include "instance_records.h"
#include "kept_image.h"
#include "scene_manager.h"
#include "simple_batch.h"
#include "vx_app_view.h"
#include "vxui_nav.h"
#include "vxui_window_registry.h"
#include "zeroed_vector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct VXUI_State;
struct VX_App;

struct VX_Render_Context {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    float viewport_width = 0;
    float viewport_height = 0;
    ovk::Context* ctx = nullptr;
};

using Frame_Render_Callback = void (*)(VX_App* app, const VX_Render_Context& render);

inline constexpr uint32_t FRAME_MAX_FILL_ATLASES = 64;
// Every per-frame buffer set and descriptor set exists once per frame slot
// (the device frame index modulo 3).
inline constexpr uint32_t DRAW_FRAME_SLOTS = RENDER_FRAMES_IN_FLIGHT;

struct Frame_Retired_Buffer {
    ovk::Buffer_Handle handle;
    uint64_t retire_frame = 0;  // destroyed once total_frames reaches it
};

// ---- Draw phase record --------------------------------------------------------
// The modal phase's own lists, batch managers and set 1 descriptors, so that
// its draws never share buffers with the main passes of the same frame.
struct Draw_Phase {
    std::string name;
    ovk::Buffer_Handle fill_vbo, fill_ibo, stroke_vbo, stroke_ibo, text_vbo, text_ibo;
    bool gpu_ready = false;
    std::vector<Fill_Instance> fill_instances;
    std::vector<Draw_Indexed_Indirect_Command> fill_commands;
    std::vector<Fill_Instance> stroke_instances;
    std::vector<Draw_Indexed_Indirect_Command> stroke_commands;
    std::vector<Text_Instance> text_instances;
    std::vector<Draw_Indexed_Indirect_Command> text_commands;
    std::vector<Image_Instance> image_instances;
    std::vector<Draw_Indexed_Indirect_Command> image_commands;
    Batch_Manager fill_batch_mgr, stroke_batch_mgr, text_batch_mgr, image_batch_mgr;
    // Set 1 of each pass, per frame slot, with the generation it points at.
    Batch_Set1_Slots fill_set1, stroke_set1, text_set1, image_set1;
    uint32_t fill_count = 0, stroke_count = 0, text_count = 0, image_count = 0;
};

// The user data of one navigation button's click handler: the window it
// opens.
struct VXUI_Nav_Button_Target {
    VX_App* app = nullptr;
    std::string target;
};

// ---- The application record ---------------------------------------------------
struct VX_App : VX_App_View {
    ovk::App app;

    // The retained scene (without a scene no draw phase runs)
    SceneManager* scene = nullptr;
    uint32_t last_rendered_frame = 0;

    // Simple batches and their pipelines; the modal phase has batches of its
    // own (same pipelines) so its flush never overwrites the main one's data.
    ovk::Simple_Batches simple;
    ovk::Simple_Batches modal_simple;

    // Frame geometry buffer
    ovk::Buffer_Handle frame_geometry_buffer;
    void* frame_geometry_ptr = nullptr;
    uint32_t frame_geometry_offset = 0;
    uint32_t frame_geometry_size = 0;
    uint32_t frame_geometry_peak = 0;
    std::vector<Frame_Retired_Buffer> retired_geometry_buffers;

    // Renderer core: the CPU geometry buffers used in turn and the device
    // interface of the batch managers.
    Geometry_Pool geometry_pool;
    Render_Device render_device;

    // GPU copies of the geometry store's six buffers
    ovk::Buffer_Handle pool_fill_vbo, pool_fill_ibo, pool_stroke_vbo, pool_stroke_ibo, pool_text_vbo, pool_text_ibo;
    bool pool_gpu_ready = false;
    Pool_Buffer_Destroy_Queue pool_destroy_queue;

    // Pipelines of the glyph-kit passes and the image pass
    ovk::Pipeline_Handle fill_indirect_pipeline, stroke_indirect_pipeline, text_indirect_pipeline,
        image_indirect_pipeline;
    ovk::Buffer_Handle image_quad_vbo, image_quad_ibo;
    VkSampler image_sampler = VK_NULL_HANDLE;

    // Descriptor pools and sets of the passes
    ovk::Descriptor_Pool_Handle descriptor_pool_fill, descriptor_pool_stroke, image_descriptor_pool;
    ovk::Descriptor_Set_Handle fill_descriptor_set;
    bool fill_descriptor_set_ready = false;
    uint64_t fill_descriptor_set_epoch = 0;
    uint64_t descriptor_epoch = 0;
    ovk::Descriptor_Set_Handle stroke_descriptor_set;
    bool stroke_descriptor_set_ready = false;
    Batch_Set1_Slots fill_set1, stroke_set1, text_set1;  // per frame slot
    // Images: set 0 (texture array) and set 1, one of each per frame slot.
    ovk::Descriptor_Set_Handle image_set0[DRAW_FRAME_SLOTS];
    bool image_set0_ready[DRAW_FRAME_SLOTS] = {};
    Batch_Set1_Slots image_set1;

    // Batch managers and the frame's scratch lists of the main passes,
    // emptied and refilled every frame; the previous frame's counts serve as
    // capacity hints.
    Batch_Manager fill_batch_mgr, stroke_batch_mgr, text_batch_mgr, image_batch_mgr;
    std::vector<Fill_Instance> fill_instances_scratch, stroke_instances_scratch;
    std::vector<Text_Instance> text_instances_scratch;
    std::vector<Image_Instance> image_instances_scratch;
    std::vector<Draw_Indexed_Indirect_Command> fill_commands_scratch, stroke_commands_scratch, text_commands_scratch,
        image_commands_scratch;
    uint32_t last_fill_count = 0, last_stroke_count = 0;
    uint32_t last_simple_rect_count = 0, last_simple_line_count = 0, last_text_count = 0, last_image_count = 0;
    uint32_t image_draw_count = 0;  // commands of the last frame's image pass
    Draw_Phase modal_phase;

    // Shared fill atlases: CPU mirrors, textures, allocators
    uint32_t fill_atlas_width = 0, fill_atlas_height = 0;
    Zeroed_Vector<Slug_Texel16> fill_curve_cpu;
    Zeroed_Vector<Slug_Band_Texel> fill_band_cpu;
    ovk::Texture_Handle fill_curve_textures[FRAME_MAX_FILL_ATLASES];
    ovk::Texture_Handle fill_band_textures[FRAME_MAX_FILL_ATLASES];
    uint32_t fill_atlas_count = 0;
    Atlas* fill_curve_atlas = nullptr;
    Atlas* fill_band_atlas = nullptr;
    Slug_Integer2D fill_atlas_cursor{0, 0};
    bool fill_atlas_dirty = false;
    bool fill_atlas_grow_pending = false;

    // Shared stroke atlases (the band texture is never read by the shaders)
    uint32_t stroke_atlas_width = 0, stroke_atlas_height = 0;
    Zeroed_Vector<Slug_Texel32> stroke_curve_cpu;
    Zeroed_Vector<Slug_Band_Texel> stroke_band_cpu;
    ovk::Texture_Handle stroke_curve_texture;
    ovk::Texture_Handle stroke_band_texture;
    Atlas* stroke_curve_atlas = nullptr;
    Atlas* stroke_band_atlas = nullptr;
    Slug_Integer2D stroke_atlas_cursor{0, 0};
    bool stroke_atlas_dirty = false;
    bool stroke_atlas_grow_pending = false;

    // Scratch of the fill counter and builder, and the filled circle's
    // temporary arrays
    Slug_FillWorkspace* fill_workspace = nullptr;
    std::vector<Slug_Vertex4U> fill_temp_vertices;
    std::vector<Slug_Triangle16> fill_temp_triangles;

    // Fonts (the face records with their textures, font_textures, are in the
    // view part): the two face samplers (0 curve, linear; 1 band, nearest),
    // each face's slot in text set 0 both ways, and the set itself with its
    // layout (none until the text pipeline exists) and pool.
    Font_Scheme_Mode font_scheme_mode = Font_Scheme_Mode::Full;
    ovk::Sampler_Handle font_samplers[2] = {};
    std::map<uint32_t, Font_Asset> font_index_to_asset;
    std::unordered_map<Font_Asset, uint32_t> font_index_map;
    VkDescriptorSetLayout text_set0_layout = VK_NULL_HANDLE;
    ovk::Descriptor_Pool_Handle descriptor_pool_text;
    ovk::Descriptor_Set_Handle text_set0;
    bool text_set0_ready = false;
    // Per slot of set 0 (font_textures.h): 0 not drawn yet, 1 drawn before
    // the set existed, 2 filled (or its face had no file).
    std::vector<uint8_t> text_slot_state;
    // Faces read ahead at start-up, held until the first frame is built
    // (font_hold_start_faces).
    std::vector<Font_Asset> start_faces_held;

    // Images of the frame: texture slot by texture and back
    std::unordered_map<uint64_t, uint32_t> image_texture_index_map;
    std::unordered_map<uint32_t, ovk::Texture_Handle> image_texture_index_to_handle;

    // Multisampling: one colour target per swapchain image, resolved into
    // it. Off while msaa_sample_count is 0.
    std::vector<ovk::Texture_Handle> msaa_images;
    std::vector<VkImageView> msaa_image_views;
    uint32_t msaa_sample_count = 0;

    // Drawing only what changed: the picture kept between frames, the
    // tiles of the last frame, and whether a pass of this frame drew less
    // than it meant to (the next frame then draws everything).
    ovk::Kept_Image kept_image;
    bool kept_image_wanted = false;  // set by the first frame, which draws without it
    Frame_Damage frame_damage;
    bool frame_pass_skipped = false;
    Damage_Rect last_drawn_area;  // of the last presented frame; empty when it drew nothing

    // The colour the frame's pass was cleared to (linear RGBA), known only
    // while the frame procedure runs its draw phase: the simple rectangles
    // that would repaint it unchanged are left out of that pass.
    float frame_clear_rgba[4] = {0, 0, 0, 0};
    bool frame_clear_known = false;

    // Navigation between the windows of a multi-window markup file: the
    // templates, the screens opened from them (the top one is vxui_state)
    // and, per screen, the targets its navigation buttons were given.
    VXUI_Window_Registry nav_registry;
    VXUI_Nav_Stack nav_stack;
    bool nav_enabled = false;
    std::unordered_map<VXUI_State*, std::vector<std::unique_ptr<VXUI_Nav_Button_Target>>> nav_button_targets;

    // Diagnostics: the render-tree pass prints the tree every time
    bool debug_traces = false;
    // Text overlays for checking caret placement and line breaking: a marker
    // at every caret position and one at the end of every line of the
    // focused text widgets.
    bool debug_text_caret_markers = false;
    bool debug_text_line_breaks = false;

    // Frame
    bool initialized = false;
    bool headless = false;
    Frame_Render_Callback on_render_callback = nullptr;
    VkCommandBuffer current_cmd = VK_NULL_HANDLE;
    uint32_t last_swapchain_image_index = 0;
    bool last_swapchain_image_valid = false;
    int64_t event_frame_count = 0;
    bool frame_recording = false;  // between the frame's begin and its submit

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

// ---- Access ---------------------------------------------------------------------

// The registered application (vx_app_set_current with a VX_App), or nullptr.
// Only programs that run a frame loop register one, so the view the widget
// tree holds is always the beginning of a VX_App.
VX_App* vx_app_full_current();

// The frame slot of per-frame arrays: the device frame index modulo 3.
uint32_t vx_app_frame_slot(const VX_App* app);

inline Scene_Atlases frame_scene_atlases(const VX_App* app) {
    return {app->fill_curve_atlas, app->fill_band_atlas, app->stroke_curve_atlas};
}
