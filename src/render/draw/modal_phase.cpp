// The modal phase: after the main passes, the producers of Modal- and
// Overlay-layer widgets and the overlay producers, drawn with the main
// pipelines, set 0 descriptors and geometry buffers but with lists, buffer
// sets, set 1 descriptors and simple batches of their own.
#include "batch_builder.h"
#include "draw_passes.h"
#include "font_textures.h"
#include "geometry_batches.h"
#include "shape_writers.h"
#include "trace_events.h"
#include "vx_app.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

#include <cstring>

using namespace ovk;

namespace {

// `accepted` starts out false, so returning the record early means that the producer is not drawn.
struct Placement {
    float x = 0, y = 0, depth = 0;
    bool accepted = false;
};

// Where a producer is drawn in the modal phase, if it is: overlay producers
// of `overlay_type` at the origin (their geometry is absolute) and depth
// 0.95; widgets whose effective layer is Modal (0.90) or Overlay (0.95) at
// their own position.
Placement modal_placement(VXUI_State* state, const Producer_Entry& p, Producer_Type overlay_type) {
    // The caller names the overlay producer type it wants: Overlay_Text for text, Overlay_Fill for
    // fills, strokes, simple rectangles and simple lines.
    Placement out;
    if (p.producer_type == overlay_type) {
        out.depth = Z_DEPTH_OVERLAY;
        out.accepted = true;
        return out;
    }
    // An overlay producer of the type not asked for is refused here, before its widget index is
    // used.
    if (p.producer_type == Producer_Type::Overlay_Fill || p.producer_type == Producer_Type::Overlay_Text) return out;
    // The index is checked before the handle array is read, because the effective layer and the
    // handle are both looked up by it.
    if (p.widget_index < 0 || p.widget_index >= state->widgets.handles.size()) return out;
    const uint8_t layer = widget_effective_render_layer(state, p.widget_index);
    // Layer 0 is the ordinary layer, which this phase leaves out.
    if (layer == 0) return out;
    const VXUI_Handle& h = state->widgets.handles[p.widget_index];
    VXUI_WidgetBase* base = vxui_dispatch_pool_get(&state->widgets.pool, h.kind, h.concrete_object_index);
    if (base == nullptr) return out;
    out.x = base->box_model.computed_rect.x;
    out.y = base->box_model.computed_rect.y;
    out.depth = layer == 1 ? Z_DEPTH_MODAL : Z_DEPTH_OVERLAY;
    out.accepted = true;
    return out;
}

// Serves strokes as well as fills, as both use the same instance layout; fills pass 0 for
// `curve_slot`.
Fill_Instance fill_instance(const Batch_Projection& proj, const Placement& at, uint32_t curve_slot) {
    Fill_Instance f{};
    batch_widget_transform(proj, at.x, at.y, f.m0, f.m1, f.m2, f.m3);
    f.curve_slot = curve_slot;
    f.z_depth = at.depth;
    return f;
}

}  // namespace

// Rebuilds the phase's lists from the frame's producers, so it must run after geometry collection
// and before modal_phase_record. One producer can add to several lists, and each kind asks for its
// placement separately because the overlay type differs.
void modal_phase_build(VX_App* a, VXUI_State* state) {
    Draw_Phase& m = a->modal_phase;
    m.fill_instances.clear();
    m.fill_commands.clear();
    m.stroke_instances.clear();
    m.stroke_commands.clear();
    m.text_instances.clear();
    m.text_commands.clear();
    m.image_instances.clear();
    m.image_commands.clear();
    m.fill_count = m.stroke_count = m.text_count = m.image_count = 0;
    const Batch_Projection proj = app_batch_projection(a);
    Simple_Batches& simple = a->modal_simple;
    // Both the ready flag and the batch pointer are required before a batch is cleared or filled.
    const bool rects = simple.simple_rect_ready && simple.simple_rect_batch;
    const bool lines = simple.simple_line_ready && simple.simple_line_batch;
    if (rects) simple_rect_batch_clear(*simple.simple_rect_batch);
    if (lines) simple_line_batch_clear(*simple.simple_line_batch);

    for (const Producer_Entry& p : state->geometry_store.producers) {
        // Without a valid slot the buffer offsets used below do not refer to geometry.
        if (!p.slot.valid) continue;
        const Geometry_Decl& d = p.snapshot.decl;
        if (modal_fill_filter(&p, nullptr)) {
            const Placement at = modal_placement(state, p, Producer_Type::Overlay_Fill);
            if (at.accepted) {
                m.fill_instances.push_back(fill_instance(proj, at, 0));
                // Index count, one instance, first index, vertex offset and first instance. The
                // instance is pushed first, so size minus one is its own position: the third fill
                // gets 2. The indirect command has a signed vertex offset, hence the cast.
                m.fill_commands.push_back({d.fill_indices, 1, p.slot.fill_i_offset, int32_t(p.slot.fill_v_offset),
                                           uint32_t(m.fill_instances.size() - 1)});
            }
        }
        if (d.stroke_indices != 0) {
            const Placement at = modal_placement(state, p, Producer_Type::Overlay_Fill);
            if (at.accepted) {
                uint32_t curve_slot = 0;
                // UINT32_MAX stands for a region without a texture; such a stroke, or one without
                // a region, keeps slot 0.
                if (p.slot.stroke_region && p.slot.stroke_region->texture_index != UINT32_MAX)
                    curve_slot = p.slot.stroke_region->texture_index;
                m.stroke_instances.push_back(fill_instance(proj, at, curve_slot));
                m.stroke_commands.push_back({d.stroke_indices, 1, p.slot.stroke_i_offset,
                                             int32_t(p.slot.stroke_v_offset), uint32_t(m.stroke_instances.size() - 1)});
            }
        }
        if (d.text_font_count > 0) {
            const Placement at = modal_placement(state, p, Producer_Type::Overlay_Text);
            if (at.accepted) {
                // Capped before the per-font arrays are indexed, so a larger count cannot lead
                // past GEOMETRY_MAX_FONTS entries.
                const int32_t fonts = d.text_font_count < GEOMETRY_MAX_FONTS ? d.text_font_count : GEOMETRY_MAX_FONTS;
                for (int32_t j = 0; j < fonts; ++j) {
                    // Fonts without indices get neither an instance nor a command. Index counts of
                    // 120, 0 and 60 give two draws, for j = 0 and j = 2, each with its own
                    // offsets.
                    if (d.text_indices[j] == 0) continue;
                    Text_Instance t{};
                    batch_widget_transform(proj, at.x, at.y, t.m0, t.m1, t.m2, t.m3);
                    t.curve_index = t.band_index = font_draw_slot(a, d.text_fonts[j]);
                    t.z_depth = at.depth;
                    t.color[0] = t.color[1] = t.color[2] = t.color[3] = 1.0f;
                    m.text_instances.push_back(t);
                    m.text_commands.push_back({d.text_indices[j], 1, p.slot.text_i_offsets[j],
                                               int32_t(p.slot.text_v_offsets[j]), uint32_t(m.text_instances.size() - 1)});
                }
            }
        }
        if ((rects && p.slot.simple_rect_count != 0) || (lines && p.slot.simple_line_count != 0)) {
            const Placement at = modal_placement(state, p, Producer_Type::Overlay_Fill);
            // Leaves the whole iteration, which is harmless only as long as this is the last step
            // for a producer; a step added below would be missed.
            if (!at.accepted) continue;
            std::vector<::Simple_Rect_Instance> r;
            std::vector<::Simple_Line_Instance> l;
            // Unlike the instances above, these take the plain position and not the projection;
            // scale and pan are applied with the view handed over at the flush.
            if (rects) simple_rect_batch_add(&r, p.slot, at.x, at.y, at.depth);
            if (lines) simple_line_batch_add(&l, p.slot, at.x, at.y, at.depth);
            for (const ::Simple_Rect_Instance& x : r) {
                ovk::Simple_Rect_Instance out;
                // There are two types of this name, one global and one in `ovk`, and the bytes are
                // copied across. Their layouts have to stay identical: a field changed in one must
                // be changed in the other.
                std::memcpy(&out, &x, sizeof out);
                simple_rect_batch_add(*simple.simple_rect_batch, out);
            }
            for (const ::Simple_Line_Instance& x : l) {
                ovk::Simple_Line_Instance out;
                std::memcpy(&out, &x, sizeof out);
                simple_line_batch_add(*simple.simple_line_batch, out);
            }
        }
    }
}

// Records rectangles, fills, lines, strokes and texts in that order. Each Draw_Pass points into
// the phase's vectors, so these must not change between filling in the pass and running it.
void modal_phase_record(VX_App* a, VkCommandBuffer cmd) {
    Draw_Phase& m = a->modal_phase;
    Context& ctx = a->app.ctx;
    Simple_Batches& simple = a->modal_simple;
    const bool rects = simple.simple_rect_ready && simple.simple_rect_batch;
    const bool lines = simple.simple_line_ready && simple.simple_line_batch;
    const size_t rect_count = rects ? simple.simple_rect_batch->instances.size() : 0;
    const size_t line_count = lines ? simple.simple_line_batch->instances.size() : 0;
    if (m.fill_commands.empty() && m.stroke_commands.empty() && m.text_commands.empty() && rect_count == 0 &&
        line_count == 0)
        return;
    // A scale that is zero or negative is replaced by 1.
    const Simple_View view{a->ui_scale > 0 ? a->ui_scale : 1.0f, a->pan_x, a->pan_y};
    if (rect_count) simple_rect_batch_flush(simple, cmd, ctx, view);
    const Draw_Pass fill{"modal_fill", a->fill_indirect_pipeline, a->fill_descriptor_set, a->fill_descriptor_set_ready,
                         a->descriptor_pool_fill, &m.fill_batch_mgr, &m.fill_set1, &BATCH_CONFIG_FILL,
                         a->pool_fill_vbo, a->pool_fill_ibo, m.fill_instances.data(),
                         uint32_t(m.fill_instances.size()), &m.fill_commands};
    draw_pass_run(a, cmd, fill);
    if (line_count) simple_line_batch_flush(simple, cmd, ctx, view);
    // The shared stroke descriptors are prepared only when there are strokes to draw; with none
    // the set counts as ready. The outcome travels in the pass as its ready flag.
    const bool stroke_set0 = m.stroke_commands.empty() || draw_prepare_stroke_set0(a);
    const Draw_Pass stroke{"modal_stroke", a->stroke_indirect_pipeline, a->stroke_descriptor_set, stroke_set0,
                           a->descriptor_pool_stroke, &m.stroke_batch_mgr, &m.stroke_set1, &BATCH_CONFIG_STROKE,
                           a->pool_stroke_vbo, a->pool_stroke_ibo, m.stroke_instances.data(),
                           uint32_t(m.stroke_instances.size()), &m.stroke_commands};
    draw_pass_run(a, cmd, stroke);
    // Generation 0 means there is no text pipeline; the texts are then left out without marking
    // the frame.
    if (m.text_commands.empty() || a->text_indirect_pipeline.gen == 0) return;
    // The main passes may not have needed the text set yet, so it is made here on demand. A
    // failure marks the frame as having skipped a pass and drops only the texts, as everything
    // before them is already recorded.
    if (!a->text_set0_ready && !init_eager_text_descriptor_set(a)) {
        a->frame_pass_skipped = true;
        if (trace_geometry_active())
            trace_geometry_emit_draw_skip("modal_text", "set0_prepare_failed", uint32_t(m.text_commands.size()), true);
        return;
    }
    const Draw_Pass text{"modal_text", a->text_indirect_pipeline, a->text_set0, a->text_set0_ready,
                         a->descriptor_pool_text, &m.text_batch_mgr, &m.text_set1, &BATCH_CONFIG_TEXT,
                         a->pool_text_vbo, a->pool_text_ibo, m.text_instances.data(),
                         uint32_t(m.text_instances.size()), &m.text_commands};
    draw_pass_run(a, cmd, text);
}
