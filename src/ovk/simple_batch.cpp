// Simple rectangle and line batches.
#include "simple_batch.h"

#include "geometry_trace.h"

#include "buffer.h"
#include "log.h"
#include "ovk.h"
#include "pipeline.h"
#include "vulkan_utils.h"

#include <algorithm>

namespace ovk {

namespace {

// What differs between the rectangle and line batches, so that one set of templates serves both.
// The created and resized texts are used as printf formats: created must take one %u, resized two,
// the old and the new capacity. With fatal_failures set, a failed create_batch aborts the process
// instead of returning false.
struct Batch_Names {
    const char* kind;  // trace and log name
    const char* vertex;
    const char* index;
    const char* instance;
    const char* indirect;
    const char* globals;
    const char* created;
    const char* resized;
    uint32_t initial_capacity;
    bool fatal_failures;
};

constexpr Batch_Names RECT_NAMES = {"simple_rect", "simple_rect_vertex_buffer", "simple_rect_index_buffer",
                                    "simple_rect_instance_buffer", "simple_rect_indirect_buffer",
                                    "simple_rect_globals_ubo", "Created simple rect batch: capacity %u",
                                    "Resized simple rect instance buffer: %u -> %u", SIMPLE_RECT_INITIAL_CAPACITY,
                                    true};
// Lines are optional: when their creation fails, the caller gets false and the program goes on.
constexpr Batch_Names LINE_NAMES = {"simple_line", "simple_line_vertex_buffer", "simple_line_index_buffer",
                                    "simple_line_instance_buffer", "simple_line_indirect_buffer",
                                    "simple_line_globals_ubo", "Created simple line batch: capacity %u",
                                    "Resized simple line instance buffer: %u -> %u", SIMPLE_LINE_INITIAL_CAPACITY,
                                    false};

// Corners of the unit square as x, y pairs: (0,0), (1,0), (1,1), (0,1). Every instance draws this
// same quad.
constexpr float QUAD[8] = {0, 0, 1, 0, 1, 1, 0, 1};
// Two triangles sharing the diagonal from corner 0 to corner 2. The element type must match the
// VK_INDEX_TYPE_UINT16 in flush_batch, and the count the 6 in its draw command.
constexpr uint16_t QUAD_INDICES[6] = {0, 1, 2, 0, 2, 3};
// Bytes per instance, used both to size the buffers and to copy from the CPU list. It must equal
// the size of both instance structs, or the upload would cut instances off or read past the list.
constexpr uint64_t INSTANCE_SIZE = 48;

// Index of the per-frame buffers and descriptor set for the frame being recorded. Frames in flight
// use different slots, so writing one leaves the others' data alone.
uint32_t frame_slot(const Context& ctx) { return ctx.current_frame % MAX_FRAMES_IN_FLIGHT; }

Error make_buffer(Context& ctx, uint8_t usage, Storage_Type storage, uint64_t size, const void* data,
                  const char* name, Buffer_Handle* out) {
    Buffer_Desc d;
    d.usage = usage;
    d.storage = storage;
    d.size = size;
    d.data = data;
    d.debug_name = name;
    return create_buffer(ctx, d, out);
}

// Also runs on a half-built batch when create_batch fails midway, where the later handles are
// still at their defaults. Retired buffers are destroyed whatever their retire frame, so the GPU
// must be done with the batch by then.
template <typename Instance>
void release_buffers(Simple_Batch<Instance>& b, Context& ctx) {
    for (uint32_t i = 0; i < MAX_FRAMES_IN_FLIGHT; ++i) {
        destroy_buffer_handle(ctx, b.globals_ubos[i]);
        destroy_buffer_handle(ctx, b.indirect_buffers[i]);
        destroy_buffer_handle(ctx, b.instance_buffers[i]);
        b.globals_ubos[i] = {};
        b.indirect_buffers[i] = {};
        b.instance_buffers[i] = {};
    }
    destroy_buffer_handle(ctx, b.index_buffer);
    destroy_buffer_handle(ctx, b.vertex_buffer);
    b.index_buffer = {};
    b.vertex_buffer = {};
    for (const Simple_Retired_Buffer& r : b.retired_instance_buffers) destroy_buffer_handle(ctx, r.handle);
    b.retired_instance_buffers.clear();
}

// Takes the pointer by reference so that the owner's copy becomes null. The ready flag is left as
// it is; flush_batch therefore tests the pointer too.
template <typename Instance>
void destroy_batch(Simple_Batch<Instance>*& batch, Context& ctx) {
    if (batch == nullptr) return;
    release_buffers(*batch, ctx);
    delete batch;
    batch = nullptr;
}

// Flushes all open output streams first, because abort need not do so and the message could be
// lost.
[[noreturn]] void fatal(const char* text) {
    VX_LOG_FATAL("%s", text);
    std::fflush(nullptr);
    std::abort();
}

// Builds the buffers first, then the descriptor sets, and sets ready only when both are done. A
// batch that already exists is a success and is left untouched. Each failure path frees what was
// built before it aborts or returns false.
template <typename Instance>
bool create_batch(Simple_Batch<Instance>*& slot, VkDescriptorSetLayout layout, VkDescriptorSet (&sets)[MAX_FRAMES_IN_FLIGHT],
                  bool& ready, Descriptor_Pool_Handle pool_handle, Context& ctx, const Batch_Names& n) {
    if (slot != nullptr) return true;
    auto* b = new Simple_Batch<Instance>();
    Error e = make_buffer(ctx, Buffer_Usage_Vertex, Storage_Type::Device, sizeof QUAD, QUAD, n.vertex, &b->vertex_buffer);
    if (e == Error::Ok)
        e = make_buffer(ctx, Buffer_Usage_Index, Storage_Type::Device, sizeof QUAD_INDICES, QUAD_INDICES, n.index,
                        &b->index_buffer);
    // The loop condition tests the error as well, so the first failure stops the remaining slots
    // and reaches the cleanup with its own code intact.
    for (uint32_t i = 0; i < MAX_FRAMES_IN_FLIGHT && e == Error::Ok; ++i) {
        e = make_buffer(ctx, Buffer_Usage_Vertex, Storage_Type::Host_Visible, n.initial_capacity * INSTANCE_SIZE,
                        nullptr, n.instance, &b->instance_buffers[i]);
        b->instance_capacities[i] = n.initial_capacity;
        // 20 bytes hold one VkDrawIndexedIndirectCommand, five 32-bit values; the 64 bytes of the
        // uniform buffer below hold the projection's 16 floats.
        if (e == Error::Ok)
            e = make_buffer(ctx, Buffer_Usage_Indirect, Storage_Type::Host_Visible, 20, nullptr, n.indirect,
                            &b->indirect_buffers[i]);
        if (e == Error::Ok)
            e = make_buffer(ctx, Buffer_Usage_Uniform, Storage_Type::Host_Visible, 64, nullptr, n.globals,
                            &b->globals_ubos[i]);
    }
    if (e != Error::Ok) {
        release_buffers(*b, ctx);
        delete b;
        if (n.fatal_failures) {
            char text[128];
            std::snprintf(text, sizeof text, "FATAL: %s batch create: %s", n.kind, error_name(e));
            fatal(text);
        }
        return false;
    }
    b->instances.reserve(n.initial_capacity);
    b->retired_instance_buffers.reserve(4);
    b->initialized = true;
    VX_LOG_INFO(n.created, n.initial_capacity);
    // Stored before the descriptor step so that the failures below can go through destroy_batch,
    // which also resets the owner's pointer.
    slot = b;

    // Without a layout there are no sets to make: the batch still becomes ready, and flush_batch
    // skips the bind because its set is null.
    if (layout != VK_NULL_HANDLE && sets[0] == VK_NULL_HANDLE) {
        bool found = false;
        VkDescriptorPool* pool = get_descriptor_pool(ctx.handle_pools, pool_handle, &found);
        if (!found || pool == nullptr) {
            destroy_batch(slot, ctx);
            if (n.fatal_failures) {
                char text[128];
                std::snprintf(text, sizeof text, "FATAL: Failed to get descriptor pool for %s", n.kind);
                fatal(text);
            }
            return false;
        }
        VkDescriptorSetLayout layouts[MAX_FRAMES_IN_FLIGHT];
        // Vulkan wants one layout per set allocated, so the same layout is repeated for each frame
        // slot.
        std::fill(std::begin(layouts), std::end(layouts), layout);
        auto ai = vk_struct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        ai.descriptorPool = *pool;
        ai.descriptorSetCount = MAX_FRAMES_IN_FLIGHT;
        ai.pSetLayouts = layouts;
        VkResult r = vkAllocateDescriptorSets(ctx.device, &ai, sets);
        if (r != VK_SUCCESS) {
            destroy_batch(slot, ctx);
            // Null entries make the test on sets[0] allocate again at the next attempt, and keep a
            // failed set from being bound.
            std::fill(std::begin(sets), std::end(sets), VkDescriptorSet{VK_NULL_HANDLE});
            if (n.fatal_failures) {
                char text[160];
                std::snprintf(text, sizeof text, "FATAL: Failed to allocate %s descriptor set: %s", n.kind,
                              vk_result_name(r));
                fatal(text);
            }
            return false;
        }
        // The writes point into infos, so both arrays must live until vkUpdateDescriptorSets
        // returns.
        VkDescriptorBufferInfo infos[MAX_FRAMES_IN_FLIGHT];
        VkWriteDescriptorSet writes[MAX_FRAMES_IN_FLIGHT];
        for (uint32_t i = 0; i < MAX_FRAMES_IN_FLIGHT; ++i) {
            // Each slot's set refers to that slot's own uniform buffer, so flush_batch only
            // rewrites the buffer and need not update the set again.
            infos[i] = {get_buffer(ctx.handle_pools, slot->globals_ubos[i])->vk_buffer, 0, 64};
            writes[i] = vk_struct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            writes[i].dstSet = sets[i];
            writes[i].dstBinding = 0;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            writes[i].pBufferInfo = &infos[i];
        }
        vkUpdateDescriptorSets(ctx.device, MAX_FRAMES_IN_FLIGHT, writes, 0, nullptr);
    }
    ready = true;
    return true;
}

// Grows the instance buffer of the current frame slot only; the other slots grow when their own
// turn comes. Capacity at least doubles: from 1000, a need of 1500 gives 2000 and a need of 5000
// gives 5000. The old contents are not carried over, which suits flush_batch, as it uploads the
// whole list afterwards.
template <typename Instance>
Error resize_batch(Simple_Batch<Instance>& b, Context& ctx, uint32_t n, const Batch_Names& names) {
    const uint32_t slot = frame_slot(ctx);
    const uint32_t old_capacity = b.instance_capacities[slot];
    if (old_capacity >= n) return Error::Ok;
    const uint32_t new_capacity = std::max(old_capacity * 2, n);
    Buffer_Handle fresh;
    Error e = make_buffer(ctx, Buffer_Usage_Vertex, Storage_Type::Host_Visible, uint64_t(new_capacity) * INSTANCE_SIZE,
                          nullptr, names.instance, &fresh);
    // The old buffer and capacity are still in place, so the batch stays usable at its former
    // size.
    if (e != Error::Ok) return e;
    // Command buffers already recorded may still read the old buffer, so it is set aside instead
    // of destroyed. With 2 frames in the context and total_frames at 100, it becomes due at 102.
    // The minimum of 1 keeps it past the current frame even when the context has no frames. A
    // generation of 0 marks an empty handle, with nothing to retire.
    if (b.instance_buffers[slot].gen != 0) {
        const uint64_t slots = std::max<uint64_t>(ctx.frames.size(), 1);
        b.retired_instance_buffers.push_back({b.instance_buffers[slot], ctx.total_frames + slots});
    }
    b.instance_buffers[slot] = fresh;
    b.instance_capacities[slot] = new_capacity;
    VX_LOG_DEBUG(names.resized, old_capacity, new_capacity);
    return Error::Ok;
}

template <typename Instance>
void destroy_retired(Simple_Batch<Instance>& b, Context& ctx) {
    auto& retired = b.retired_instance_buffers;
    for (size_t i = 0; i < retired.size();) {
        if (retired[i].retire_frame <= ctx.total_frames) {
            destroy_buffer_handle(ctx, retired[i].handle);
            // The last entry fills the gap, and i stays put so that the moved entry is tested
            // next. The order of the list is not kept.
            retired[i] = retired.back();
            retired.pop_back();
        } else {
            ++i;
        }
    }
}

// Draws the whole batch as one instanced, indirect draw. It grows the slot's buffer if needed,
// uploads instances, draw command and projection, then records the binds and the draw into cmd.
// The CPU list is left full; emptying it is up to the clear functions.
template <typename Instance>
Error flush_batch(Simple_Batch<Instance>* b, bool ready, Pipeline_Handle pipeline_handle,
                  const VkDescriptorSet (&sets)[MAX_FRAMES_IN_FLIGHT], VkCommandBuffer cmd, Context& ctx,
                  const Simple_View& view, const Batch_Names& names) {
    // Having nothing to draw is not an error: the call returns Ok, and the trace names the first
    // reason that applies. The batch can be null under not_ready too, hence the null test on the
    // count.
    const char* skip = nullptr;
    if (!ready) skip = "not_ready";
    else if (b == nullptr) skip = "no_batch";
    else if (pipeline_handle.gen == 0) skip = "pipeline_invalid";
    else if (b->instances.empty()) skip = "count_zero";
    if (skip) {
        if (trace_geometry_active()) {
            Trace_Event ev("draw_skip");
            ev.string("batch", names.kind).string("reason", skip);
            ev.integer("draw_count", b ? static_cast<int64_t>(b->instances.size()) : 0);
            ev.boolean("pipeline_ready", pipeline_handle.gen != 0).finish();
        }
        return Error::Ok;
    }

    destroy_retired(*b, ctx);

    const uint32_t n = static_cast<uint32_t>(b->instances.size());
    // Must come before the upload: it may replace this slot's buffer handle, and only afterwards
    // is there room for n instances.
    Error e = resize_batch(*b, ctx, n, names);
    if (e != Error::Ok) return e;

    const uint32_t slot = frame_slot(ctx);
    b->instance_count = n;
    buffer_sub_data_handle(ctx, b->instance_buffers[slot], 0, uint64_t(n) * INSTANCE_SIZE, b->instances.data());
    // Six indices, n instances, and zero for the first index, vertex offset and first instance.
    const VkDrawIndexedIndirectCommand command{6, n, 0, 0, 0};
    float projection[16];
    simple_batch_projection(static_cast<float>(ctx.swapchain.extent.width),
                            static_cast<float>(ctx.swapchain.extent.height), view, projection);
    if (Buffer* indirect = get_buffer(ctx.handle_pools, b->indirect_buffers[slot]))
        buffer_sub_data(*indirect, ctx, 0, sizeof command, &command);
    if (Buffer* globals = get_buffer(ctx.handle_pools, b->globals_ubos[slot]))
        buffer_sub_data(*globals, ctx, 0, sizeof projection, projection);

    // A nonzero generation does not prove the pipeline still exists. If the lookup fails, the
    // uploads have been made but nothing is recorded, and the result is still Ok.
    Pipeline* pipeline = get_pipeline(ctx.handle_pools, pipeline_handle);
    if (pipeline == nullptr) return Error::Ok;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
    if (sets[slot] != VK_NULL_HANDLE)
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline_layout, 0, 1, &sets[slot], 0,
                                nullptr);
    Buffer* vb = get_buffer(ctx.handle_pools, b->vertex_buffer);
    Buffer* ib = get_buffer(ctx.handle_pools, b->index_buffer);
    Buffer* inst = get_buffer(ctx.handle_pools, b->instance_buffers[slot]);
    Buffer* ind = get_buffer(ctx.handle_pools, b->indirect_buffers[slot]);
    if (n > 0 && vb && ib && inst && ind) {
        // Binding 0 takes the quad corners and binding 1 the instances; the pipeline's vertex
        // input must use the same order.
        VkBuffer buffers[2] = {vb->vk_buffer, inst->vk_buffer};
        VkDeviceSize offsets[2] = {0, 0};
        vkCmdBindVertexBuffers(cmd, 0, 2, buffers, offsets);
        vkCmdBindIndexBuffer(cmd, ib->vk_buffer, 0, VK_INDEX_TYPE_UINT16);
        cmd_draw_indexed_indirect_in_rects(ctx, cmd, ind->vk_buffer, 1);
    }
    if (trace_geometry_active()) {
        Trace_Event ev("draw_call");
        ev.string("batch", names.kind).integer("draw_count", n).boolean("pipeline_ready", true);
        ev.boolean("set0_ready", sets[slot] != VK_NULL_HANDLE);
        ev.boolean("set1_ready", true).finish();
    }
    return Error::Ok;
}

}  // namespace

// flush_batch frees retired buffers too, but not when it skips. This call lets them go in frames
// where a batch has nothing to draw.
void simple_batches_destroy_retired(Simple_Batches& app, Context& ctx) {
    if (app.simple_rect_batch) destroy_retired(*app.simple_rect_batch, ctx);
    if (app.simple_line_batch) destroy_retired(*app.simple_line_batch, ctx);
}

// Column-major matrix from UI units to clip space, with the translation in m[12] and m[13]. For
// 1280 x 800 at scale 2 the view is 640 x 400 units: without pan, x from 0 to 640 maps to -1 to 1,
// and y from 0 to 400 likewise. A pan_x of 64 makes m[12] 128 / 640 - 1 = -0.8, a shift of a tenth
// of the width. Both extents must be nonzero, as they are divided by.
void simple_batch_projection(float extent_width, float extent_height, const Simple_View& view, float m[16]) {
    // A scale of zero or below counts as 1, which also avoids a division by zero.
    const float scale = view.ui_scale > 0 ? view.ui_scale : 1.0f;
    const float vw = extent_width / scale;
    const float vh = extent_height / scale;
    std::fill(m, m + 16, 0.0f);
    m[0] = 2.0f / vw;
    m[5] = 2.0f / vh;
    m[10] = 1.0f;
    m[12] = 2.0f * view.pan_x / vw - 1.0f;
    m[13] = 2.0f * view.pan_y / vh - 1.0f;
    m[15] = 1.0f;
}

bool simple_rect_batch_create(Simple_Batches& app, Context& ctx) {
    return create_batch(app.simple_rect_batch, app.simple_rect_desc_layout, app.simple_rect_desc_set,
                        app.simple_rect_ready, app.descriptor_pool_fill, ctx, RECT_NAMES);
}

bool simple_line_batch_create(Simple_Batches& app, Context& ctx) {
    return create_batch(app.simple_line_batch, app.simple_line_desc_layout, app.simple_line_desc_set,
                        app.simple_line_ready, app.descriptor_pool_fill, ctx, LINE_NAMES);
}

void simple_rect_batch_add(Simple_Rect_Batch& batch, const Simple_Rect_Instance& instance) {
    batch.instances.push_back(instance);
}

// Lines of zero or negative width are dropped here, so they take no instance space and do not
// count towards the draw.
void simple_line_batch_add(Simple_Line_Batch& batch, const Simple_Line_Instance& instance) {
    if (instance.width > 0) batch.instances.push_back(instance);
}

// The vector keeps its capacity, so refilling it to a similar size does not allocate again. GPU
// buffers are not touched.
void simple_rect_batch_clear(Simple_Rect_Batch& batch) {
    batch.instances.clear();
    batch.instance_count = 0;
}

void simple_line_batch_clear(Simple_Line_Batch& batch) {
    batch.instances.clear();
    batch.instance_count = 0;
}

// Makes room ahead of a flush, for the current frame slot only; an n within the present capacity
// changes nothing.
Error simple_rect_batch_resize(Simple_Rect_Batch& batch, Context& ctx, uint32_t n) {
    return resize_batch(batch, ctx, n, RECT_NAMES);
}

Error simple_line_batch_resize(Simple_Line_Batch& batch, Context& ctx, uint32_t n) {
    return resize_batch(batch, ctx, n, LINE_NAMES);
}

Error simple_rect_batch_flush(Simple_Batches& app, VkCommandBuffer cmd, Context& ctx, const Simple_View& view) {
    return flush_batch(app.simple_rect_batch, app.simple_rect_ready, app.simple_rect_pipeline, app.simple_rect_desc_set,
                       cmd, ctx, view, RECT_NAMES);
}

Error simple_line_batch_flush(Simple_Batches& app, VkCommandBuffer cmd, Context& ctx, const Simple_View& view) {
    return flush_batch(app.simple_line_batch, app.simple_line_ready, app.simple_line_pipeline, app.simple_line_desc_set,
                       cmd, ctx, view, LINE_NAMES);
}

void simple_rect_batch_destroy(Simple_Batches& app, Context& ctx) { destroy_batch(app.simple_rect_batch, ctx); }

void simple_line_batch_destroy(Simple_Batches& app, Context& ctx) { destroy_batch(app.simple_line_batch, ctx); }

}  // namespace ovk
