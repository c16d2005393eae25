// Fill, stroke and simple instance batches over the store's producers.
#include "batch_builder.h"

#include "atlas.h"
#include "trace_batch_events.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

Batch_Projection batch_projection(const Batch_View& v) {
    const float lw = v.extent_width / v.ui_scale;
    const float lh = v.extent_height / v.ui_scale;
    return {2.0f / lw, 2.0f / lh, 2.0f * v.pan_x / lw - 1.0f, 2.0f * v.pan_y / lh - 1.0f};
}

void batch_widget_transform(const Batch_Projection& p, float x, float y, float m0[4], float m1[4], float m2[4],
                            float m3[4]) {
    m0[0] = p.sx, m0[1] = 0, m0[2] = 0, m0[3] = p.sx * x + p.tx;
    m1[0] = 0, m1[1] = p.sy, m1[2] = 0, m1[3] = p.sy * y + p.ty;
    m2[0] = 0, m2[1] = 0, m2[2] = 1, m2[3] = 0;
    m3[0] = 0, m3[1] = 0, m3[2] = 0, m3[3] = 1;
}

uint8_t widget_effective_render_layer(VXUI_State* state, int64_t widget) {
    uint8_t layer = 0;
    const int64_t count = state->widgets.handles.size();
    int64_t current = widget;
    while (current >= 0 && current < count) {
        const VXUI_Handle& h = state->widgets.handles[current];
        const VXUI_WidgetBase* base = vxui_dispatch_pool_get(&state->widgets.pool, h.kind, h.concrete_object_index);
        layer = std::max(layer, static_cast<uint8_t>(base->render_layer));
        if (h.parent_index == current) break;
        current = h.parent_index;
    }
    return layer;
}

namespace {

enum class Builder { Fill, Simple_Rect, Simple_Line, Stroke };

// The widget record of a producer that takes part in `builder`'s batch, or
// null.
VXUI_WidgetBase* take_part(VXUI_State* state, const Producer_Entry& p, Builder builder) {
    if (p.producer_type == Producer_Type::Overlay_Fill || p.producer_type == Producer_Type::Overlay_Text) {
        return nullptr;
    }
    if (!p.slot.valid) return nullptr;
    uint32_t count = 0;
    switch (builder) {
        case Builder::Fill: count = p.snapshot.decl.fill_indices; break;
        case Builder::Simple_Rect: count = p.slot.simple_rect_count; break;
        case Builder::Simple_Line: count = p.slot.simple_line_count; break;
        case Builder::Stroke: count = p.snapshot.decl.stroke_indices; break;
    }
    if (count == 0) return nullptr;
    if (p.widget_index < 0 || p.widget_index >= state->widgets.handles.size()) return nullptr;
    const VXUI_Handle& h = state->widgets.handles[p.widget_index];
    if (h.kind == VXUI_WidgetKind::Menu || h.kind == VXUI_WidgetKind::MenuItem) return nullptr;
    if (widget_effective_render_layer(state, p.widget_index) != 0) return nullptr;  // the modal phase draws it
    return vxui_dispatch_pool_get(&state->widgets.pool, h.kind, h.concrete_object_index);
}

Fill_Instance make_instance(const Batch_Projection& p, const VXUI_Rect& r, uint32_t curve_slot, float depth) {
    Fill_Instance f{};
    batch_widget_transform(p, r.x, r.y, f.m0, f.m1, f.m2, f.m3);
    f.curve_slot = curve_slot;
    f.band_slot = 0;
    f.z_depth = depth;
    f._pad = 0;
    return f;
}

}  // namespace

void pool_build_fill_batch(Geometry_Batches* b, const Batch_Projection& proj, VXUI_State* state) {
    b->fill_instances_scratch.clear();
    b->fill_commands_scratch.clear();
    if (b->last_fill_count) {
        b->fill_instances_scratch.reserve(b->last_fill_count);
        b->fill_commands_scratch.reserve(b->last_fill_count);
    }
    for (const Producer_Entry& p : state->geometry_store.producers) {
        const VXUI_WidgetBase* base = take_part(state, p, Builder::Fill);
        if (!base) continue;
        b->fill_instances_scratch.push_back(make_instance(proj, base->box_model.computed_rect, 0, Z_DEPTH_FILL));
        b->fill_commands_scratch.push_back({p.snapshot.decl.fill_indices, 1, p.slot.fill_i_offset,
                                            static_cast<int32_t>(p.slot.fill_v_offset),
                                            static_cast<uint32_t>(b->fill_instances_scratch.size() - 1)});
        if (trace_geometry_active()) {
            const Draw_Indexed_Indirect_Command& c = b->fill_commands_scratch.back();
            trace_geometry_producer_item(state, p, "fill", c.firstIndex, c.indexCount, c.vertexOffset,
                                         c.firstInstance, 0, 0);
        }
    }
    b->last_fill_count = static_cast<uint32_t>(b->fill_instances_scratch.size());
}

void simple_rect_batch_add(std::vector<Simple_Rect_Instance>* batch, const Geometry_Slot& slot, float x, float y,
                           float depth) {
    if (!batch || !slot.valid || slot.simple_rect_count == 0 || slot.simple_rect_instances.empty()) return;
    for (const Simple_Rect_Instance& r : slot.simple_rect_instances) {
        Simple_Rect_Instance placed = r;
        placed.x += x;
        placed.y += y;
        placed.z_depth = depth;
        placed._pad = 0;
        batch->push_back(placed);
    }
}

void simple_line_batch_add(std::vector<Simple_Line_Instance>* batch, const Geometry_Slot& slot, float x, float y,
                           float depth) {
    if (!batch || !slot.valid || slot.simple_line_count == 0 || slot.simple_line_instances.empty()) return;
    for (const Simple_Line_Instance& l : slot.simple_line_instances) {
        if (l.width <= 0) continue;
        Simple_Line_Instance placed = l;
        placed.p0[0] += x;
        placed.p0[1] += y;
        placed.p1[0] += x;
        placed.p1[1] += y;
        placed.z_depth = depth;
        placed._pad = 0;
        batch->push_back(placed);
    }
}

void pool_build_simple_rect_batch(Geometry_Batches* b, VXUI_State* state) {
    if (!b->simple_rect_ready) return;
    b->simple_rect_batch.clear();
    if (state->geometry_store.total_simple_rect) b->simple_rect_batch.reserve(state->geometry_store.total_simple_rect);
    for (const Producer_Entry& p : state->geometry_store.producers) {
        const VXUI_WidgetBase* base = take_part(state, p, Builder::Simple_Rect);
        if (!base) continue;
        const VXUI_Rect& r = base->box_model.computed_rect;
        simple_rect_batch_add(&b->simple_rect_batch, p.slot, r.x, r.y, Z_DEPTH_SIMPLE);
    }
}

void pool_build_simple_line_batch(Geometry_Batches* b, VXUI_State* state) {
    if (!b->simple_line_ready) return;
    b->simple_line_batch.clear();
    if (state->geometry_store.total_simple_line) b->simple_line_batch.reserve(state->geometry_store.total_simple_line);
    for (const Producer_Entry& p : state->geometry_store.producers) {
        const VXUI_WidgetBase* base = take_part(state, p, Builder::Simple_Line);
        if (!base) continue;
        const VXUI_Rect& r = base->box_model.computed_rect;
        simple_line_batch_add(&b->simple_line_batch, p.slot, r.x, r.y, Z_DEPTH_SIMPLE);
    }
}

uint32_t pool_build_stroke_batch(Geometry_Batches* b, const Batch_Projection& proj, VXUI_State* state) {
    b->stroke_instances_scratch.clear();
    b->stroke_commands_scratch.clear();
    if (b->last_stroke_count) {
        b->stroke_instances_scratch.reserve(b->last_stroke_count);
        b->stroke_commands_scratch.reserve(b->last_stroke_count);
    }
    for (const Producer_Entry& p : state->geometry_store.producers) {
        const VXUI_WidgetBase* base = take_part(state, p, Builder::Stroke);
        if (!base) continue;
        uint32_t curve_slot = 0;
        if (p.slot.stroke_region && p.slot.stroke_region->texture_index != UINT32_MAX) {
            curve_slot = p.slot.stroke_region->texture_index;
        }
        b->stroke_instances_scratch.push_back(
            make_instance(proj, base->box_model.computed_rect, curve_slot, Z_DEPTH_STROKE));
        b->stroke_commands_scratch.push_back({p.snapshot.decl.stroke_indices, 1, p.slot.stroke_i_offset,
                                              static_cast<int32_t>(p.slot.stroke_v_offset),
                                              static_cast<uint32_t>(b->stroke_instances_scratch.size() - 1)});
        if (trace_geometry_active()) {
            const Draw_Indexed_Indirect_Command& c = b->stroke_commands_scratch.back();
            trace_geometry_producer_item(state, p, "stroke", c.firstIndex, c.indexCount, c.vertexOffset,
                                         c.firstInstance, curve_slot, 0);
            trace_geometry_producer_stroke_vertices(state, p);
        }
    }
    b->last_stroke_count = static_cast<uint32_t>(b->stroke_instances_scratch.size());
    return b->last_stroke_count;
}

uint32_t pool_build_geometry_batches(Geometry_Batches* b, const Batch_View& view, VXUI_State* state) {
    const Batch_Projection proj = batch_projection(view);
    pool_build_fill_batch(b, proj, state);
    pool_build_simple_rect_batch(b, state);
    pool_build_simple_line_batch(b, state);
    return pool_build_stroke_batch(b, proj, state);
}
