// Instanced batches of plain shapes: axis-aligned (optionally rounded)
// rectangles and line segments, each drawn as a unit quad once per
// instance with a single indexed indirect draw.
#pragma once

#include "handle_pool.h"
#include "swapchain.h"
#include "vulkan_types.h"

#include <cstddef>
#include <vector>

namespace ovk {

struct Context;

// The rectangle pipeline's instance vertex layout (48 bytes).
struct Simple_Rect_Instance {
    float x, y, w, h;  // logical units
    float color[4];    // RGBA, 0..1
    float z_depth;
    float radius;
    uint32_t flags;  // handed to the shader unchanged
    uint32_t _pad;
};

// The line pipeline's instance vertex layout (48 bytes).
struct Simple_Line_Instance {
    float p0[2], p1[2];
    float color[4];
    float width;  // instances of width 0 or less are never added
    float z_depth;
    uint32_t flags;
    uint32_t _pad;
};

static_assert(sizeof(Simple_Rect_Instance) == 48 && offsetof(Simple_Rect_Instance, color) == 16 &&
              offsetof(Simple_Rect_Instance, z_depth) == 32 && offsetof(Simple_Rect_Instance, flags) == 40);
static_assert(sizeof(Simple_Line_Instance) == 48 && offsetof(Simple_Line_Instance, width) == 32 &&
              offsetof(Simple_Line_Instance, z_depth) == 36 && offsetof(Simple_Line_Instance, flags) == 40);

constexpr uint32_t SIMPLE_RECT_INITIAL_CAPACITY = 4096;
constexpr uint32_t SIMPLE_LINE_INITIAL_CAPACITY = 8192;

struct Simple_Retired_Buffer {
    Buffer_Handle handle;
    uint64_t retire_frame = 0;  // destroyed once total_frames reaches it
};

// The instance, indirect and projection buffers are written every frame, so
// each frame slot has its own: a frame never rewrites what an earlier frame
// in flight still reads.
template <typename Instance>
struct Simple_Batch {
    Buffer_Handle vertex_buffer;  // unit quad, device-local
    Buffer_Handle index_buffer;   // 0 1 2 0 2 3, device-local
    Buffer_Handle instance_buffers[MAX_FRAMES_IN_FLIGHT];
    uint32_t instance_capacities[MAX_FRAMES_IN_FLIGHT] = {};
    Buffer_Handle indirect_buffers[MAX_FRAMES_IN_FLIGHT];
    Buffer_Handle globals_ubos[MAX_FRAMES_IN_FLIGHT];  // 64-byte projection
    uint32_t instance_count = 0;                       // uploaded by the last flush
    std::vector<Instance> instances;                   // this frame's, emptied by the renderer
    std::vector<Simple_Retired_Buffer> retired_instance_buffers;
    bool initialized = false;
};

using Simple_Rect_Batch = Simple_Batch<Simple_Rect_Instance>;
using Simple_Line_Batch = Simple_Batch<Simple_Line_Instance>;

// What the application holds per kind: the batch, its pipeline (built by
// the renderer with `*_desc_layout` as set 0: the projection at binding 0),
// one descriptor set per frame slot, and whether the path is usable.
struct Simple_Batches {
    Simple_Rect_Batch* simple_rect_batch = nullptr;
    Simple_Line_Batch* simple_line_batch = nullptr;
    Pipeline_Handle simple_rect_pipeline;
    Pipeline_Handle simple_line_pipeline;
    VkDescriptorSetLayout simple_rect_desc_layout = VK_NULL_HANDLE;
    VkDescriptorSetLayout simple_line_desc_layout = VK_NULL_HANDLE;
    VkDescriptorSet simple_rect_desc_set[MAX_FRAMES_IN_FLIGHT] = {};
    VkDescriptorSet simple_line_desc_set[MAX_FRAMES_IN_FLIGHT] = {};
    bool simple_rect_ready = false;
    bool simple_line_ready = false;
    Descriptor_Pool_Handle descriptor_pool_fill;
};

struct Simple_View {
    float ui_scale = 1.0f;
    float pan_x = 0.0f;
    float pan_y = 0.0f;
};

// Column-major projection from logical units (shifted by the pan) to clip
// space, y downwards.
void simple_batch_projection(float extent_width, float extent_height, const Simple_View& view, float out[16]);

// A second call returns true at once. Rectangle failures stop the program;
// line failures return false and leave no batch.
bool simple_rect_batch_create(Simple_Batches& app, Context& ctx);
bool simple_line_batch_create(Simple_Batches& app, Context& ctx);

void simple_rect_batch_add(Simple_Rect_Batch& batch, const Simple_Rect_Instance& instance);
// Lines of width 0 or less are left out.
void simple_line_batch_add(Simple_Line_Batch& batch, const Simple_Line_Instance& instance);

// The start of every frame's render step.
void simple_rect_batch_clear(Simple_Rect_Batch& batch);
void simple_line_batch_clear(Simple_Line_Batch& batch);

// Grows the current frame slot's instance buffer to hold n instances,
// retiring the replaced one.
Error simple_rect_batch_resize(Simple_Rect_Batch& batch, Context& ctx, uint32_t n);
Error simple_line_batch_resize(Simple_Line_Batch& batch, Context& ctx, uint32_t n);

// Uploads this frame's instances, command and projection into the current
// frame slot's buffers and draws, inside the open rendering pass.
Error simple_rect_batch_flush(Simple_Batches& app, VkCommandBuffer cmd, Context& ctx, const Simple_View& view);
Error simple_line_batch_flush(Simple_Batches& app, VkCommandBuffer cmd, Context& ctx, const Simple_View& view);

// Destroys the replaced instance buffers that no frame in flight can still
// read; flushes do it too, and a frame that draws nothing calls it.
void simple_batches_destroy_retired(Simple_Batches& app, Context& ctx);

void simple_rect_batch_destroy(Simple_Batches& app, Context& ctx);
void simple_line_batch_destroy(Simple_Batches& app, Context& ctx);

}  // namespace ovk
