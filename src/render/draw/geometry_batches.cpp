// Fill, stroke and simple instance batches over the store's producers.
#include "geometry_batches.h"

#include "atlas.h"
#include "trace_batch_events.h"
#include "vx_app.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

#include <cstring>

namespace {

// The store's simple instances and the simple pipelines' share one layout.
static_assert(sizeof(::Simple_Rect_Instance) == sizeof(ovk::Simple_Rect_Instance));
// The batch builders copy between the paired types with memcpy, which relies on this. The check
// compares sizes only, so a member moved or retyped in one struct must be changed likewise in the
// other.
static_assert(sizeof(::Simple_Line_Instance) == sizeof(ovk::Simple_Line_Instance));

// Turns a widget's position into the record that places its geometry. Only x and y enter the
// transform, not width and height. The depth is chosen by the caller, one constant per pass.
Fill_Instance make_instance(const Batch_Projection& p, const VXUI_Rect& r, uint32_t curve_slot, float depth) {
    Fill_Instance f{};
    batch_widget_transform(p, r.x, r.y, f.m0, f.m1, f.m2, f.m3);
    f.curve_slot = curve_slot;
    f.band_slot = 0;
    f.z_depth = depth;
    f._pad = 0;
    return f;
}

// The scene's record of a producer's rectangle or outline; the text and
// image batches add theirs.
void add_scene_call(VX_App* a, VXUI_State* state, const Producer_Entry& p, const VXUI_WidgetBase* base,
                    Draw_Call_Type type) {
    // Recording is optional: without a scene the batches are built just the same.
    if (!a->scene) return;
    const VXUI_Handle& h = state->widgets.handles[p.widget_index];
    Draw_Call call{};
    call.call_type = type;
    // The name and type are copied into strings, so the record does not depend on the widget's own
    // storage.
    call.widget_id = std::string(h.name);
    call.widget_type = std::string(vxui_widget_type_name(h.kind));
    // The rectangle is recorded as laid out, before the scale and pan of the batch projection are
    // applied.
    const VXUI_Rect& r = base->box_model.computed_rect;
    call.x = r.x;
    call.y = r.y;
    call.w = r.w;
    call.h = r.h;
    a->scene->draw_list.push_back(std::move(call));
}

}  // namespace

// Gathers the window size, scale and pan for the batches. A scale of zero or less is replaced by
// 1, so that the projection never gets an unusable one.
Batch_Projection app_batch_projection(const VX_App* a) {
    return batch_projection(float(a->app.ctx.swapchain.extent.width), float(a->app.ctx.swapchain.extent.height),
                            a->ui_scale > 0 ? a->ui_scale : 1.0f, a->pan_x, a->pan_y);
}

void pool_build_fill_batch(VX_App* a, const Batch_Projection& proj, VXUI_State* state) {
    // Emptying the vectors keeps their memory, so frames of similar size cause few allocations.
    // Last frame's count serves only as a hint for the reserve; a larger frame still grows them.
    a->fill_instances_scratch.clear();
    a->fill_commands_scratch.clear();
    if (a->last_fill_count) {
        a->fill_instances_scratch.reserve(a->last_fill_count);
        a->fill_commands_scratch.reserve(a->last_fill_count);
    }
    for (const Producer_Entry& p : state->geometry_store.producers) {
        // Null means that the producer adds nothing to this pass. It is skipped before either
        // vector grows, which keeps instances and commands in step.
        const VXUI_WidgetBase* base = batch_producer_widget(state, p, p.snapshot.decl.fill_indices);
        if (!base) continue;
        a->fill_instances_scratch.push_back(make_instance(proj, base->box_model.computed_rect, 0, Z_DEPTH_FILL));
        // The fields are index count, instance count, first index, vertex offset and first
        // instance. The last one ties the command to the record just pushed: the third accepted
        // producer has index 2, however many were skipped before it.
        a->fill_commands_scratch.push_back({p.snapshot.decl.fill_indices, 1, p.slot.fill_i_offset,
                                            static_cast<int32_t>(p.slot.fill_v_offset),
                                            static_cast<uint32_t>(a->fill_instances_scratch.size() - 1)});
        if (trace_geometry_active()) {
            const Draw_Indexed_Indirect_Command& c = a->fill_commands_scratch.back();
            trace_geometry_producer_item(state, p, "fill", c.firstIndex, c.indexCount, c.vertexOffset,
                                         c.firstInstance, 0, 0);
        }
        add_scene_call(a, state, p, base, Draw_Call_Type::Rect);
    }
    a->last_fill_count = static_cast<uint32_t>(a->fill_instances_scratch.size());
}

// True only for a square-cornered rectangle of exactly the clear colour, alpha included, that
// neither overlaps nor touches anything already in the batch. Where something lies beneath, the
// rectangle would cover it and has to be drawn.
bool simple_rect_repaints_clear(const ovk::Simple_Rect_Instance& r, const float clear[4],
                                std::span<const ovk::Simple_Rect_Instance> drawn) {
    // Each candidate is compared with every rectangle drawn so far, so the limit bounds the cost.
    // With more than 64 in the batch the answer is false and the rectangle is simply drawn.
    constexpr size_t MAX_DRAWN_COMPARED = 64;
    if (r.radius > 0 || drawn.size() > MAX_DRAWN_COMPARED) return false;
    for (int i = 0; i < 4; ++i)
        if (r.color[i] != clear[i]) return false;
    // Touching edges count as overlapping: the test stays on the safe side.
    for (const ovk::Simple_Rect_Instance& d : drawn)
        if (r.x <= d.x + d.w && d.x <= r.x + r.w && r.y <= d.y + d.h && d.y <= r.y + r.h) return false;
    return true;
}

void pool_build_simple_rect_batch(VX_App* a, VXUI_State* state) {
    // Returns before the clear, so a batch whose pipeline is not ready stays untouched.
    if (!a->simple.simple_rect_ready || !a->simple.simple_rect_batch) return;
    ovk::Simple_Rect_Batch& batch = *a->simple.simple_rect_batch;
    simple_rect_batch_clear(batch);
    if (state->geometry_store.total_simple_rect) batch.instances.reserve(state->geometry_store.total_simple_rect);
    for (const Producer_Entry& p : state->geometry_store.producers) {
        const VXUI_WidgetBase* base = batch_producer_widget(state, p, p.slot.simple_rect_count);
        if (!base || p.slot.simple_rect_instances.empty()) continue;
        const VXUI_Rect& r = base->box_model.computed_rect;
        for (const ::Simple_Rect_Instance& local : p.slot.simple_rect_instances) {
            ::Simple_Rect_Instance placed = local;
            // Stored rectangles are relative to their widget, and the move is made on a copy so
            // that the store can be reused next frame. A rectangle at (4, 2) in a widget at (100,
            // 50) lands at (104, 52).
            placed.x += r.x;
            placed.y += r.y;
            placed.z_depth = Z_DEPTH_SIMPLE;
            placed._pad = 0;
            ovk::Simple_Rect_Instance out;
            // The store and the renderer have separate types with the same layout, so the bytes
            // are copied as they are.
            std::memcpy(&out, &placed, sizeof out);
            // A background in the clear colour over the cleared window
            // costs the rasteriser its whole area and changes no pixel.
            if (a->frame_clear_known && simple_rect_repaints_clear(out, a->frame_clear_rgba, batch.instances))
                continue;
            // A skipped rectangle never enters the batch, so later ones are not compared with it.
            // That is right, as it leaves the cleared pixels beneath unchanged.
            simple_rect_batch_add(batch, out);
        }
    }
}

void pool_build_simple_line_batch(VX_App* a, VXUI_State* state) {
    if (!a->simple.simple_line_ready || !a->simple.simple_line_batch) return;
    ovk::Simple_Line_Batch& batch = *a->simple.simple_line_batch;
    simple_line_batch_clear(batch);
    if (state->geometry_store.total_simple_line) batch.instances.reserve(state->geometry_store.total_simple_line);
    for (const Producer_Entry& p : state->geometry_store.producers) {
        // Besides the widget test, the instance list itself is checked for being empty, as the
        // count is a separate field.
        const VXUI_WidgetBase* base = batch_producer_widget(state, p, p.slot.simple_line_count);
        if (!base || p.slot.simple_line_instances.empty()) continue;
        const VXUI_Rect& r = base->box_model.computed_rect;
        for (const ::Simple_Line_Instance& local : p.slot.simple_line_instances) {
            ::Simple_Line_Instance placed = local;
            // Both ends move by the same amount, so length and direction stay as stored.
            placed.p0[0] += r.x;
            placed.p0[1] += r.y;
            placed.p1[0] += r.x;
            placed.p1[1] += r.y;
            placed.z_depth = Z_DEPTH_SIMPLE;
            placed._pad = 0;
            ovk::Simple_Line_Instance out;
            std::memcpy(&out, &placed, sizeof out);
            simple_line_batch_add(batch, out);  // drops lines of width 0 or less
        }
    }
}

uint32_t pool_build_stroke_batch(VX_App* a, const Batch_Projection& proj, VXUI_State* state) {
    a->stroke_instances_scratch.clear();
    a->stroke_commands_scratch.clear();
    if (a->last_stroke_count) {
        a->stroke_instances_scratch.reserve(a->last_stroke_count);
        a->stroke_commands_scratch.reserve(a->last_stroke_count);
    }
    for (const Producer_Entry& p : state->geometry_store.producers) {
        const VXUI_WidgetBase* base = batch_producer_widget(state, p, p.snapshot.decl.stroke_indices);
        if (!base) continue;
        // Slot 0 is the fallback when the producer has no stroke region or its region has no
        // texture index yet, marked by UINT32_MAX.
        uint32_t curve_slot = 0;
        if (p.slot.stroke_region && p.slot.stroke_region->texture_index != UINT32_MAX) {
            curve_slot = p.slot.stroke_region->texture_index;
        }
        a->stroke_instances_scratch.push_back(
            make_instance(proj, base->box_model.computed_rect, curve_slot, Z_DEPTH_STROKE));
        // Laid out like the fill command, but with the stroke's own index count and offsets. The
        // instance index counts within the stroke vector, which starts from zero independently of
        // the fills.
        a->stroke_commands_scratch.push_back({p.snapshot.decl.stroke_indices, 1, p.slot.stroke_i_offset,
                                              static_cast<int32_t>(p.slot.stroke_v_offset),
                                              static_cast<uint32_t>(a->stroke_instances_scratch.size() - 1)});
        if (trace_geometry_active()) {
            const Draw_Indexed_Indirect_Command& c = a->stroke_commands_scratch.back();
            trace_geometry_producer_item(state, p, "stroke", c.firstIndex, c.indexCount, c.vertexOffset,
                                         c.firstInstance, curve_slot, 0);
            trace_geometry_producer_stroke_vertices(state, p);
        }
        add_scene_call(a, state, p, base, Draw_Call_Type::Rect_Stroke);
    }
    // Kept both as the next frame's reserve hint and as the result, so it must be set after the
    // loop.
    a->last_stroke_count = static_cast<uint32_t>(a->stroke_instances_scratch.size());
    return a->last_stroke_count;
}

// Builds the four batches from one projection, so fills and strokes of a widget line up. In the
// scene list all fill records come before the stroke records. The result counts strokes only; the
// fill count is left in last_fill_count.
uint32_t pool_build_geometry_batches(VX_App* a, VXUI_State* state) {
    const Batch_Projection proj = app_batch_projection(a);
    pool_build_fill_batch(a, proj, state);
    pool_build_simple_rect_batch(a, state);
    pool_build_simple_line_batch(a, state);
    return pool_build_stroke_batch(a, proj, state);
}
