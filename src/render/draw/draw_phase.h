// The draw phase: one frame of retained geometry turned into GPU work inside
// the frame's rendering, built before it and recorded in it. The GPU copies of the geometry store's six buffers
// follow their CPU arrays (growth by replacement, retired buffers destroyed
// three frames later, only dirty ranges copied), the atlases' dirty texels
// are uploaded, and the passes run in this order: simple rectangles, fills,
// simple lines, strokes, text, images, then the modal phase.
//
// Every per-frame buffer set and set 1 exists per frame slot; uploads into
// buffers or textures that earlier frames may still read wait for those
// frames first (never for the frame being recorded).
#pragma once

#include "vulkan_types.h"

#include <cstdint>
#include <string_view>

struct VX_App;
struct VXUI_State;

// The frame's CPU side, before its rendering begins: the uploads and every
// batch of the passes (the damage of the frame is read from them).
void draw_phase_build(VX_App* app, VXUI_State* state);
// The passes, inside the frame's rendering, over what draw_phase_build made.
void draw_phase_record(VX_App* app, VXUI_State* state, VkCommandBuffer cmd);

// Why a pass drew nothing this frame; the trace names.
enum class Draw_Skip : uint8_t { None, Count_Zero, Pipeline_Invalid, Set0_Prepare_Failed, Set0_Not_Ready, No_Active_Set };
std::string_view draw_skip_name(Draw_Skip skip);

// The last frame's outcome of each pass (for diagnostics and tests).
struct Draw_Pass_Report {
    Draw_Skip fill = Draw_Skip::None, stroke = Draw_Skip::None, text = Draw_Skip::None;
    uint32_t fill_commands = 0, stroke_commands = 0, text_commands = 0, image_commands = 0;
    uint32_t modal_fill_commands = 0, modal_stroke_commands = 0, modal_text_commands = 0;
    bool uploaded_geometry = false;  // a dirty range was copied this frame
    bool uploaded_atlas = false;     // atlas texels were sent this frame
};
const Draw_Pass_Report& draw_phase_last_report();

// The whole texture in bands of rows that each fit the upload limit; the
// number of bands, 0 on failure.
int64_t upload_texture_chunked(VX_App* app, void* texture, const void* texels, int32_t width, int32_t height,
                               uint32_t bytes_per_texel);

// Start-up: each face the font scheme's roles use gets the next slot of the
// text set (font_index_map and font_index_to_asset), anew on every start;
// false when no face is mapped.
bool font_descriptor_map_init(VX_App* app);

// Text batch: one instance and one command per widget and font, for the
// Normal render layer.
void pool_build_text_batch(VX_App* app, VXUI_State* state);

// Clean-up of what the draw phase made: the six pool buffers, the retired
// ones, the batch managers and the modal phase.
void draw_phase_destroy_resources(VX_App* app);
