// The shared parts of the per-frame batch builders.
#include "batch_builder.h"

#include "atlas.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

// Turns logical pixel positions into clip space and decides which widgets and simple instances
// enter a batch. batch_projection yields the scale and offset that batch_widget_transform combines
// with a widget's origin. batch_producer_widget filters store entries, using
// widget_effective_render_layer to leave out widgets above layer 0. The two add functions copy a
// slot's instances and place the copies, leaving the slot unchanged.
Batch_Projection batch_projection(float extent_width, float extent_height, float ui_scale, float pan_x, float pan_y) {
    // An extent of 1600 at ui_scale 2 is 800 logical pixels, so without panning x = 0 maps to -1
    // and x = 800 to +1. ui_scale must not be 0.
    const float lw = extent_width / ui_scale;
    const float lh = extent_height / ui_scale;
    return {2.0f / lw, 2.0f / lh, 2.0f * pan_x / lw - 1.0f, 2.0f * pan_y / lh - 1.0f};
}

void batch_widget_transform(const Batch_Projection& p, float x, float y, float m0[4], float m1[4], float m2[4],
                            float m3[4]) {
    m0[0] = p.sx, m0[1] = 0, m0[2] = 0, m0[3] = p.sx * x + p.tx;
    m1[0] = 0, m1[1] = p.sy, m1[2] = 0, m1[3] = p.sy * y + p.ty;
    m2[0] = 0, m2[1] = 0, m2[2] = 1, m2[3] = 0;
    m3[0] = 0, m3[1] = 0, m3[2] = 0, m3[3] = 1;
}

// A child takes at least the layer of its ancestors: a layer 0 widget inside a layer 1 parent
// yields 1. An index out of range yields 0.
uint8_t widget_effective_render_layer(VXUI_State* state, int64_t widget) {
    uint8_t layer = 0;
    const int64_t count = state->widgets.handles.size();
    int64_t current = widget;
    while (current >= 0 && current < count) {
        const VXUI_Handle& h = state->widgets.handles[current];
        const VXUI_WidgetBase* base = vxui_dispatch_pool_get(&state->widgets.pool, h.kind, h.concrete_object_index);
        layer = std::max(layer, static_cast<uint8_t>(base->render_layer));
        // A widget that is its own parent ends the walk; without this test the loop would never
        // leave it.
        if (h.parent_index == current) break;
        current = h.parent_index;
    }
    return layer;
}

VXUI_WidgetBase* batch_producer_widget(VXUI_State* state, const Producer_Entry& p, uint32_t count) {
    if (p.producer_type == Producer_Type::Overlay_Fill || p.producer_type == Producer_Type::Overlay_Text) {
        return nullptr;
    }
    if (!p.slot.valid) return nullptr;
    if (count == 0) return nullptr;
    // This range check must come before the handle is read below; the layer walk comes last
    // because it visits every ancestor.
    if (p.widget_index < 0 || p.widget_index >= state->widgets.handles.size()) return nullptr;
    const VXUI_Handle& h = state->widgets.handles[p.widget_index];
    if (h.kind == VXUI_WidgetKind::Menu || h.kind == VXUI_WidgetKind::MenuItem) return nullptr;
    if (widget_effective_render_layer(state, p.widget_index) != 0) return nullptr;  // the modal phase draws it
    return vxui_dispatch_pool_get(&state->widgets.pool, h.kind, h.concrete_object_index);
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
        // Skipped lines make the batch grow by less than the slot's instance count, so take the
        // number of lines from the batch.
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
