// PLACEHOLDER: see vxui_overlay_placeholder.h.
#include "vxui_overlay_placeholder.h"

#include "vxui_state.h"

#include <algorithm>

void overlay_state_init(Overlay_State* s) {
    s->fills.clear();
    s->strokes.clear();
    s->texts.clear();
    s->text_batches.clear();
    s->fill_alloc_index = -1;
}

// Assigning a fresh value also lets go of the lists' storage, which the clear calls in
// overlay_state_init keep for reuse.
void overlay_state_destroy(Overlay_State* s) { *s = Overlay_State{}; }

void widget_overlay_state_init(Widget_Overlay_State* s) {
    s->modal_stack.clear();
    s->modal_stack.reserve(4);
}

void widget_overlay_state_destroy(Widget_Overlay_State* s) { *s = Widget_Overlay_State{}; }

void widget_overlay_close_modal(VXUI_State* state, VXUI_UIIndex widget) {
    auto& stack = state->widget_overlay_state.modal_stack;
    // Drops every entry of the widget and keeps the order of the rest; with no match the stack
    // stays as it is.
    stack.erase(std::remove_if(stack.begin(), stack.end(),
                               [widget](const Widget_Overlay_Entry& e) { return e.widget == widget; }),
                stack.end());
}
