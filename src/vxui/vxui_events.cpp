// Event dispatch: capture from the root down to the target, then the
// target's own listeners, then bubbling back up.
#include "vxui_events.h"

#include "vxui_fatal.h"
#include "vxui_input.h"
#include "vxui_state.h"

#include <algorithm>

void vxui_event_queue_init(VXUI_EventQueue* queue) { queue->events.clear(); }

void vxui_add_event_listener(VXUI_WidgetBase* widget, VXUI_EventListener listener) {
    widget->event_listeners.push_back(listener);
}

std::vector<VXUI_UIIndex> vxui_get_widget_path(VXUI_State* state, VXUI_UIIndex widget) {
    std::vector<VXUI_UIIndex> path;
    VXUI_UIIndex current = widget;
    while (current >= 0) {
        path.push_back(current);
        current = vxui_tree_get_handle_ptr(&state->widgets, current)->parent_index;
        // A handle that is its own parent would loop forever.
        if (current == path.back()) break;
    }
    return path;
}

namespace {

enum class Phase { Capture, Target_Or_Bubble };

// Runs the matching listeners of one widget. The record is looked up again
// after every handler: a handler may add widgets or listeners, which can move
// the pool arrays and the listener list.
void run_listeners(VXUI_State* state, VXUI_UIIndex widget, VXUI_Event* event, Phase phase) {
    const bool capture = phase == Phase::Capture;
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, widget);
    for (size_t i = 0; base && i < base->event_listeners.size(); ++i) {
        const VXUI_EventListener l = base->event_listeners[i];
        if (l.capture != capture || !l.enabled || l.event_type != event->type || !l.handler) continue;
        if (l.handler(event, base, l.userdata)) {
            event->handled = true;
            if (capture) event->stop_propagation = true;
        }
        base = vxui_tree_get_widget_base(state, widget);
    }
}

}  // namespace

void vxui_dispatch_event(VXUI_State* state, VXUI_Event* event) {
    if (!state || !event || event->widget < 0) return;
    std::vector<VXUI_UIIndex> path = vxui_get_widget_path(state, event->widget);
    std::reverse(path.begin(), path.end());
    const VXUI_UIIndex target = event->widget;

    for (VXUI_UIIndex widget : path) {
        if (event->handled) break;
        run_listeners(state, widget, event, Phase::Capture);
    }
    if (!event->handled) run_listeners(state, target, event, Phase::Target_Or_Bubble);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (*it == target) continue;
        if (event->handled || event->stop_propagation) break;
        run_listeners(state, *it, event, Phase::Target_Or_Bubble);
    }
}

bool vxui_scroll_at_widget(VXUI_State* state, VXUI_UIIndex widget, float dx, float dy) {
    if (!state || widget < 0 || widget >= static_cast<VXUI_UIIndex>(state->widgets.handles.len)) return false;
    if (VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, widget)) {
        const VXUI_Rect r = base->box_model.computed_rect;
        const float cx = r.x + 0.5f * r.w;
        const float cy = r.y + 0.5f * r.h;
        vxui_handle_mouse_move(state, 0, cx, cy, cx, cy);
    }
    vxui_handle_mouse_wheel(state, 0, dx, dy);
    state->any_dirty = true;
    if (state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
    return true;
}
