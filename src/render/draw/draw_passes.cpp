// The shared pass procedure: see the header.
#include "draw_passes.h"

#include "descriptor.h"
#include "swapchain.h"
#include "trace_events.h"
#include "vx_app.h"

using namespace ovk;

namespace {

// Hands the reason back, so that draw_pass_run can note the skip and leave in one statement. An
// empty pass is a normal result and asks for no full redraw.
Draw_Skip skipped(VX_App* a, const Draw_Pass& p, Draw_Skip why) {
    // The frame then lacks what it meant to draw: the next one draws all.
    if (why != Draw_Skip::Count_Zero) a->frame_pass_skipped = true;
    if (p.traced && trace_geometry_active())
        trace_geometry_emit_draw_skip(p.name, draw_skip_name(why), uint32_t(p.commands->size()), p.pipeline.gen != 0);
    return why;
}

}  // namespace

Draw_Skip draw_pass_run(VX_App* a, VkCommandBuffer cmd, const Draw_Pass& p) {
    const uint32_t n = uint32_t(p.commands->size());
    // The empty test comes first: a pass without commands reports Count_Zero even if its pipeline
    // is invalid, and so does not force the next frame to draw all.
    if (n == 0) return skipped(a, p, Draw_Skip::Count_Zero);
    if (p.pipeline.gen == 0) return skipped(a, p, Draw_Skip::Pipeline_Invalid);
    const uint32_t slot = vx_app_frame_slot(a);
    // One capacity serves both the instance and the command buffer, so it is the larger count: 3
    // instances with 5 commands ask for 5.
    const uint32_t capacity = p.instance_count > n ? p.instance_count : n;
    Buffer_Set* set = batch_manager_acquire(p.manager, &a->render_device, slot, capacity, *p.config);
    if (set == nullptr) return skipped(a, p, Draw_Skip::No_Active_Set);
    // This has to follow the acquire, since the slot's set 1 is matched to the acquired set's
    // generation and globals buffer.
    ensure_frame_descriptor_set(&a->render_device, p.pool, p.pipeline, slot, set->generation, set->globals_ubo,
                                p.set1);
    const float viewport[2] = {float(a->app.ctx.swapchain.extent.width), float(a->app.ctx.swapchain.extent.height)};
    const Render_Device& d = a->render_device;
    d.buffer_sub_data_handle(d.app, set->globals_ubo, 0, sizeof viewport, viewport);
    d.buffer_sub_data_handle(d.app, set->instances, 0, uint64_t(p.instance_count) * p.config->instance_size,
                             p.instances);
    d.buffer_sub_data_handle(d.app, set->indirect_buf, 0, uint64_t(n) * sizeof(Draw_Indexed_Indirect_Command),
                             p.commands->data());
    if (p.traced && trace_geometry_active()) {
        trace_geometry_emit_indirect_commands(p.name, *p.commands);
        // The record type is chosen by the address of the config, not its contents: a copy of
        // BATCH_CONFIG_TEXT would be read as Fill_Instance. Stroke passes take the second branch,
        // so their instances must have the Fill_Instance layout.
        if (p.config == &BATCH_CONFIG_TEXT)
            trace_geometry_emit_text_instance_stats(
                p.name, std::span(static_cast<const Text_Instance*>(p.instances), p.instance_count));
        else
            trace_geometry_emit_fill_instance_stats(
                p.name, std::span(static_cast<const Fill_Instance*>(p.instances), p.instance_count));
        trace_geometry_emit_draw_call(p.name, n, p.set0_ready, p.set1->ready[slot]);
    }
    // The draw needs both descriptor sets. If either is not ready, no draw is recorded and the
    // flag makes the next frame draw everything.
    if (p.set0_ready && p.set1->ready[slot])
        cmd_draw_batch_indirect(a->app.ctx, cmd, p.pipeline, p.set0, true, p.set1->sets[slot], true, p.vbo,
                                set->instances, p.ibo, set->indirect_buf, n);
    else
        a->frame_pass_skipped = true;
    return Draw_Skip::None;
}

// Once the set is ready, later calls return at once, so the main stroke pass can ask for it in
// each frame.
bool draw_prepare_stroke_set0(VX_App* a) {
    if (a->stroke_descriptor_set_ready) return true;
    Context& ctx = a->app.ctx;
    Descriptor_Set_Handle handle;
    if (!allocate_descriptor_set_for_pipeline(ctx, a->descriptor_pool_stroke, a->stroke_indirect_pipeline, &handle))
        return false;
    bool found = false;
    VkDescriptorSet* set = get_descriptor_set(ctx.handle_pools, handle, &found);
    if (set == nullptr || !found) return false;
    a->stroke_descriptor_set = handle;
    a->stroke_descriptor_set_ready = true;
    Descriptor_Writer writer;
    write_image_array_element(ctx, writer, *set, 0, 0, a->stroke_curve_texture, a->font_samplers[0]);
    write_image_array_element(ctx, writer, *set, 1, 0, a->stroke_band_texture, a->font_samplers[1]);
    descriptor_writer_link_infos(ctx, writer);
    destroy_descriptor_writer(writer);
    return true;
}
