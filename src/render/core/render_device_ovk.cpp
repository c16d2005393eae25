// Buffers, descriptor set 1 and the frame fences through the device layer.
#include "render_device_ovk.h"

#include "buffer.h"
#include "descriptor.h"
#include "ovk.h"
#include "pipeline.h"

#include <cstdint>
#include <vector>

namespace {

// `create` passes the usage bits on untranslated, so a bit renumbered on either side has to stop
// the build.
static_assert(uint8_t(Render_Buffer_Usage::Index) == ovk::Buffer_Usage_Index &&
              uint8_t(Render_Buffer_Usage::Vertex) == ovk::Buffer_Usage_Vertex &&
              uint8_t(Render_Buffer_Usage::Uniform) == ovk::Buffer_Usage_Uniform &&
              uint8_t(Render_Buffer_Usage::Storage) == ovk::Buffer_Usage_Storage &&
              uint8_t(Render_Buffer_Usage::Indirect) == ovk::Buffer_Usage_Indirect);
// The storage type is likewise cast by value in `create`.
static_assert(uint8_t(Render_Storage_Type::Host_Visible) == uint8_t(ovk::Storage_Type::Host_Visible) &&
              uint8_t(Render_Storage_Type::Memoryless) == uint8_t(ovk::Storage_Type::Memoryless));

// `app` is the context pointer that render_device_for_context stored in the table, so these
// procedures must be called with that table's own `app`.
ovk::Context& context(void* app) { return *static_cast<ovk::Context*>(app); }

ovk::Error create(void* app, const Render_Buffer_Desc& d, ovk::Buffer_Handle* out) {
    ovk::Buffer_Desc desc;
    desc.usage = d.usage;  // the bit values are the device layer's
    desc.storage = static_cast<ovk::Storage_Type>(d.storage);
    desc.size = d.size;
    desc.data = d.data;
    desc.debug_name = d.debug_name;
    return ovk::create_buffer(context(app), desc, out);
}

void destroy(void* app, ovk::Buffer_Handle h) { ovk::destroy_buffer_handle(context(app), h); }

bool exists(void* app, ovk::Buffer_Handle h) { return ovk::get_buffer(context(app).handle_pools, h) != nullptr; }

void write(void* app, ovk::Buffer_Handle h, uint64_t offset, uint64_t size, const void* bytes) {
    ovk::buffer_sub_data_handle(context(app), h, offset, size, bytes);
}

// -1 keeps a handle without a pipeline apart from a pipeline that has zero set layouts.
int set_layouts(void* app, ovk::Pipeline_Handle p) {
    const ovk::Pipeline* pipeline = ovk::get_pipeline(context(app).handle_pools, p);
    return pipeline ? static_cast<int>(pipeline->descriptor_set_layouts.size()) : -1;
}

ovk::Error allocate_set(void* app, ovk::Descriptor_Pool_Handle pool, ovk::Pipeline_Handle p, uint32_t layout_index,
                        VkDescriptorSet* out) {
    const ovk::Pipeline* pipeline = ovk::get_pipeline(context(app).handle_pools, p);
    // Checked before indexing: with two layouts, index 2 is refused with the same error as an
    // unresolved pipeline.
    if (!pipeline || layout_index >= pipeline->descriptor_set_layouts.size()) return ovk::Error::Invalid_Handle;
    const VkDescriptorSetLayout layout = pipeline->descriptor_set_layouts[layout_index];
    std::vector<VkDescriptorSet> sets;
    // The device layer allocates for a list of layouts, so a list of one is passed and the single
    // resulting set is taken from the front.
    const ovk::Error e = ovk::allocate_descriptor_sets(context(app), pool, {&layout, 1}, &sets);
    if (e != ovk::Error::Ok) return e;
    // Guards the read of sets[0]; `out` is written only when a set was really returned.
    if (sets.empty()) return ovk::Error::Runtime_Error;
    *out = sets[0];
    return ovk::Error::Ok;
}

// The writer lives for this one update: the buffer is recorded for binding 1, the infos are
// linked, and the writer is destroyed before returning.
void write_set1(void* app, VkDescriptorSet set, ovk::Buffer_Handle globals) {
    ovk::Context& ctx = context(app);
    ovk::Descriptor_Writer writer;
    ovk::write_buffer(ctx, writer, set, 1, globals, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    ovk::descriptor_writer_link_infos(ctx, writer);
    ovk::destroy_descriptor_writer(writer);
}

// Every frame in flight but the one being recorded: their fences say when
// the GPU is done reading the shared geometry buffers.
void wait_other_frames(void* app) {
    ovk::Context& ctx = context(app);
    std::vector<VkFence> fences;
    for (uint32_t i = 0; i < ctx.frames.size(); ++i) {
        // With three frames and current_frame 1, the fences of frames 0 and 2 are collected. Null
        // fences are left out because vkWaitForFences accepts only valid handles.
        if (i != ctx.current_frame && ctx.frames[i].in_flight_fence != VK_NULL_HANDLE) {
            fences.push_back(ctx.frames[i].in_flight_fence);
        }
    }
    // Vulkan requires a fence count above zero, so with a single frame in flight there is nothing
    // to wait for and the call is skipped.
    if (fences.empty() || ctx.device == VK_NULL_HANDLE) return;
    // VK_TRUE asks for all the fences, not just the first to signal, and UINT64_MAX in effect
    // disables the timeout.
    vkWaitForFences(ctx.device, static_cast<uint32_t>(fences.size()), fences.data(), VK_TRUE, UINT64_MAX);
}

}  // namespace

// Every procedure of the table is set here, so callers that test an entry for null before using it
// find it present. The table keeps the bare pointer and does not own the context.
Render_Device render_device_for_context(ovk::Context* ctx) {
    Render_Device d;
    d.app = ctx;
    d.create_buffer = create;
    d.destroy_buffer_handle = destroy;
    d.get_buffer = exists;
    d.buffer_sub_data_handle = write;
    d.pipeline_set_layout_count = set_layouts;
    d.allocate_descriptor_set = allocate_set;
    d.write_set1_globals = write_set1;
    d.wait_other_frames = wait_other_frames;
    return d;
}
