// PLACEHOLDER: see vxui_events_placeholder.h.
#include "vxui_events_placeholder.h"

#include "vxui_state.h"

#include <algorithm>
#include <vector>

// Delivers events to widget listeners along the parent chain and moves the keyboard focus,
// announcing a move through that same dispatch. A dispatch collects the path from target to root,
// then runs capture listeners downwards, the target's own, and the ancestors' upwards, stopping
// between widgets once the event is handled. Focus changes go through the state's focus manager
// and the widgets' Focused flag.
void vxui_add_event_listener(VXUI_WidgetBase* widget, VXUI_EventListener listener) {
    widget->event_listeners.push_back(listener);
}

namespace {

// Listeners may add listeners or widgets while they run, so the list and the
// record are looked up again for every call.
bool run_listeners(VXUI_State* state, VXUI_UIIndex widget, VXUI_Event* event, bool capture) {
    // One listener returning true does not stop the rest on this widget; callers test the outcome
    // only between widgets.
    bool any = false;
    for (size_t i = 0;; ++i) {
        VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, widget);
        if (!base || i >= base->event_listeners.size()) break;
        // Copied, since a handler that adds listeners can reallocate the list.
        VXUI_EventListener l = base->event_listeners[i];
        if (l.capture != capture || !l.enabled || !l.handler || l.event_type != event->type) continue;
        if (l.handler(event, base, l.userdata)) any = true;
    }
    return any;
}

}  // namespace

void vxui_dispatch_event(VXUI_State* state, VXUI_Event* event) {
    if (event->widget < 0) return;
    std::vector<VXUI_UIIndex> path;
    for (VXUI_UIIndex i = event->widget; i >= 0; i = vxui_tree_get_handle_ptr(&state->widgets, i)->parent_index) {
        path.push_back(i);
        if (path.size() > static_cast<size_t>(state->widgets.handles.size())) break;  // a cycle
    }
    std::reverse(path.begin(), path.end());
    for (VXUI_UIIndex w : path) {
        if (event->handled) break;
        if (run_listeners(state, w, event, true)) {
            event->handled = true;
            event->stop_propagation = true;
        }
    }
    if (!event->handled && run_listeners(state, event->widget, event, false)) event->handled = true;
    // Starts at the target's parent: a path of 3 visits 1, then 0; a lone root visits nothing.
    for (size_t i = path.size() - 1; i-- > 0;) {
        if (event->handled || event->stop_propagation) break;
        if (run_listeners(state, path[i], event, false)) event->handled = true;
    }
}

bool vxui_focus_request(VXUI_State* state, VXUI_UIIndex widget, bool from_keyboard) {
    if (widget < 0) return false;
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, widget);
    if (!base || !(base->flags & vxui_bit(Widget_Flag::Accepts_Focus))) return false;
    VXUI_FocusManager& fm = state->focus_manager;
    VXUI_UIIndex old = fm.focused_widget;
    // Set before the early return, so asking again for the focused widget still updates it.
    fm.focus_from_keyboard = from_keyboard;
    if (widget == old) return true;
    if (old >= 0) {
        VXUI_FocusEvent lost{};
        lost.head.type = VXUI_EventType::FocusLost;
        lost.head.widget = old;
        lost.related_widget = widget;
        vxui_dispatch_event(state, &lost.head);
        // Looked up after the dispatch, as listeners may move records; they still see the old
        // widget flagged Focused.
        if (VXUI_WidgetBase* ob = vxui_tree_get_widget_base(state, old)) {
            ob->flags &= static_cast<uint8_t>(~vxui_bit(Widget_Flag::Focused));
        }
    }
    // FocusGained listeners already find the new index here, but the widget's flag is set only
    // after they ran.
    fm.focused_widget = widget;
    VXUI_FocusEvent gained{};
    gained.head.type = VXUI_EventType::FocusGained;
    gained.head.widget = widget;
    gained.related_widget = old;
    vxui_dispatch_event(state, &gained.head);
    if (VXUI_WidgetBase* nb = vxui_tree_get_widget_base(state, widget)) {
        nb->flags |= static_cast<uint8_t>(vxui_bit(Widget_Flag::Focused));
    }
    return true;
}
