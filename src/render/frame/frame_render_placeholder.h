// PLACEHOLDER for the renderer's frame services: the render step of a UI
// state, the draw phase and the colour conversion, reduced to what plain
// rectangles and lines need. The renderer replaces this file.
#pragma once

#include "vulkan_types.h"

#include <cstdint>

struct VX_App;
struct VXUI_State;

// Whether widget colours are decoded from sRGB to linear; on when the
// swapchain stores sRGB, so a colour reaches the screen as written.
extern bool render_linear_color_output;

// Red in the low byte, alpha in the top byte; each channel / 255, red,
// green and blue decoded from sRGB when render_linear_color_output is on.
void color_u32_to_linear_rgba(uint32_t color, float out[4]);

// The render step: lays the tree out and runs every visible widget's
// declare and write with the simple-batch emitter installed
// (frame_simple_emitter.h), in handle order.
void vxui_render_tree(VX_App* app, VXUI_State* state);

// The draw phase inside the open rendering pass: the simple batches.
void draw_phase_render(VX_App* app, VXUI_State* state, VkCommandBuffer cmd);

// The widget inspector's window, built while a state's inspector is on;
// nothing until the inspector exists.
void vxui_introspection_render(VX_App* app);

// The renderer's GPU start-up and shut-down for the simple batches: the
// descriptor pool, the two set layouts and pipelines, the batches, the
// frame geometry buffer and the scene. Start-up failures are logged and
// return false.
bool frame_renderer_init(VX_App* app);
void frame_renderer_destroy(VX_App* app);
