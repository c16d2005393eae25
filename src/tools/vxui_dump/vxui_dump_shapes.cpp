// --shapes: every visible widget's geometry as the recording emitter saw it.
#include "vxui_dump.h"

#include "vxui_recording_emitter.h"
#include "vxui_widget_registry.h"

#include <cstdio>

namespace {

// Touching an edge is not enough: in a viewport 800 wide, x=800 is outside, and so is x=-10 with a
// width of 10. Empty rectangles never overlap.
bool overlaps(VXUI_Rect r, int width, int height) {
    return r.w > 0 && r.h > 0 && r.x < width && r.y < height && r.x + r.w > 0 && r.y + r.h > 0;
}

void print_widget(VXUI_State* state, VXUI_Recording_Emitter* rec, VXUI_HandleId h, int depth, int width,
                  int height) {
    VXUI_Handle* handle = vxui_tree_get_handle_ptr(&state->widgets, h);
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, h);
    // Either marker hides the widget, and returning here leaves out its whole subtree.
    if ((base->flags & vxui_bit(Widget_Flag::Hidden)) || base->box_model.hidden) return;
    const VXUI_Rect r = base->box_model.computed_rect;
    if (overlaps(r, width, height)) {
        // The recorder is shared by the whole walk, so it must be emptied for the shapes and both
        // counts to belong to this widget alone.
        vxui_recording_emitter_clear(rec);
        Geometry_Slot slot;
        slot.valid = true;
        Geometry_Snapshot snap =
            widget_protocol_declare(&state->widgets.pool, handle->kind, handle->concrete_object_index, nullptr, nullptr, r);
        widget_protocol_write(&state->widgets.pool, handle->kind, handle->concrete_object_index, &snap, &slot, nullptr);
        std::printf("%*s[%d] %s '%.*s' @ (%g,%g) %gx%g\n", 2 * depth, "", h, vxui_widget_kind_name(handle->kind),
                    static_cast<int>(base->name.size()), base->name.data(), r.x, r.y, r.w, r.h);
        for (const VXUI_Recorded_Shape& s : rec->written) {
            std::printf("%*s- %s\n", 2 * depth + 2, "", vxui_recorded_shape_format(s).c_str());
        }
        // Compares the number of shapes only, not their contents.
        if (rec->declared.size() != rec->written.size()) {
            std::printf("%*s! declared %zu shapes, wrote %zu\n", 2 * depth + 2, "", rec->declared.size(),
                        rec->written.size());
        }
    }
    // Children are visited even when this widget lies outside the viewport, since their own
    // rectangles may still overlap it.
    for (VXUI_HandleId child : handle->child_indices) print_widget(state, rec, child, depth + 1, width, height);
}

}  // namespace

void dump_print_shapes(VXUI_State* state, int width, int height) {
    VXUI_Recording_Emitter rec;
    vxui_recording_emitter_init(&rec);
    // Makes drawing calls go to the recorder. The previous emitter must be put back before
    // returning, because `rec` is local and its table would otherwise be used after its end.
    const VXUI_Shape_Emitter* previous = vxui_shape_emitter_set(&rec.table);
    for (int64_t i = 0; i < state->widgets.handles.size(); ++i) {
        if (state->widgets.handles[i].parent_index < 0) print_widget(state, &rec, static_cast<VXUI_HandleId>(i), 0, width, height);
    }
    vxui_shape_emitter_set(previous);
}
