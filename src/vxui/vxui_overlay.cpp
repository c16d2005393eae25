// The immediate overlay's per-frame lists.
#include "vxui_overlay.h"

#include "vxui_state.h"

void overlay_state_init(Overlay_State* s) {
    s->fills.clear();
    s->strokes.clear();
    s->texts.clear();
    s->text_batches.clear();
    s->fill_alloc_index = -1;
}

void overlay_state_destroy(Overlay_State* s) { *s = Overlay_State{}; }

namespace {

// One hook for the whole process, shared by all states; null until a procedure is set.
VXUI_Overlay_Proc g_filter_dropdown_overlay = nullptr;

// Each submit ends here, so a newly queued item marks the state dirty and, when the host has set a
// callback, tells it that the scene changed.
void notify(VXUI_State* state) {
    state->any_dirty = true;
    if (state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
}

}  // namespace

void vxui_overlay_submit_fill(VXUI_State* state, const Overlay_Fill_Item& item) {
    state->overlay_state.fills.push_back(item);
    notify(state);
}

void vxui_overlay_submit_stroke(VXUI_State* state, const Overlay_Stroke_Item& item) {
    state->overlay_state.strokes.push_back(item);
    notify(state);
}

void vxui_overlay_submit_text(VXUI_State* state, const Overlay_Text_Item& item) {
    state->overlay_state.texts.push_back(item);
    notify(state);
}

// Empties the lists without calling notify, so ending a frame does not itself mark the state
// dirty. Items last one frame and must be submitted again to stay visible.
void vxui_overlay_end_frame(VXUI_State* state) {
    Overlay_State& o = state->overlay_state;
    o.fills.clear();
    o.strokes.clear();
    o.texts.clear();
    o.text_batches.clear();
    o.fill_alloc_index = -1;
}

// Replaces the earlier procedure; passing null brings back the fallback branch below.
void vxui_set_filter_dropdown_overlay_proc(VXUI_Overlay_Proc proc) { g_filter_dropdown_overlay = proc; }

void vxui_submit_filter_dropdown_overlay(VXUI_State* state) {
    if (!state) return;
    if (g_filter_dropdown_overlay) g_filter_dropdown_overlay(state);
    else vxui_active_filter_grid(state);
}
