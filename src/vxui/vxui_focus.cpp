// Focus requests and Tab movement along the focus chain.
#include "vxui_focus.h"

#include "vxui_events.h"
#include "vxui_fatal.h"
#include "vxui_state.h"

#include <algorithm>

void vxui_focus_manager_init(VXUI_FocusManager* fm) {
    fm->focused_widget = -1;
    fm->focus_chain.clear();
    fm->focus_scope_stack.clear();
    fm->focus_from_keyboard = false;
    fm->chain_tree_version = 0;
}

namespace {

constexpr uint32_t FOCUSED = vxui_bit(Widget_Flag::Focused);
constexpr uint32_t ACCEPTS_FOCUS = vxui_bit(Widget_Flag::Accepts_Focus);

void send_focus_event(VXUI_State* state, VXUI_EventType type, VXUI_UIIndex target, VXUI_UIIndex related) {
    VXUI_FocusEvent event;
    event.head.type = type;
    event.head.widget = target;
    event.related_widget = related;
    vxui_dispatch_event(state, &event.head);
}

}  // namespace

bool vxui_request_focus(VXUI_State* state, VXUI_UIIndex widget, bool from_keyboard) {
    if (!state || widget < 0) return false;
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, widget);
    if (!base || !(base->flags & ACCEPTS_FOCUS)) return false;

    VXUI_FocusManager& fm = state->focus_manager;
    const VXUI_UIIndex old = fm.focused_widget;
    fm.focus_from_keyboard = from_keyboard;
    if (widget == old) return true;

    // Flags change after each dispatch: a FocusLost listener still sees its
    // widget focused, a FocusGained listener not yet.
    if (old >= 0) {
        send_focus_event(state, VXUI_EventType::FocusLost, old, widget);
        if (VXUI_WidgetBase* old_base = vxui_tree_get_widget_base(state, old)) old_base->flags &= ~FOCUSED;
    }
    fm.focused_widget = widget;
    send_focus_event(state, VXUI_EventType::FocusGained, widget, old);
    if (VXUI_WidgetBase* now = vxui_tree_get_widget_base(state, widget)) now->flags |= FOCUSED;
    return true;
}

void collect_focusable(VXUI_State* state, VXUI_UIIndex widget, std::vector<VXUI_UIIndex>* chain) {
    if (widget < 0) return;
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, widget);
    if (!base) return;
    if ((base->flags & ACCEPTS_FOCUS) && base->box_model.tab_index >= 0) chain->push_back(widget);
    // Copied: the walk must not depend on the handle array staying in place.
    const std::vector<VXUI_HandleId> children = vxui_tree_get_handle_ptr(&state->widgets, widget)->child_indices;
    for (VXUI_HandleId child : children) collect_focusable(state, child, chain);
}

void vxui_focus_move(VXUI_State* state, bool forward) {
    if (!state) return;
    VXUI_FocusManager& fm = state->focus_manager;
    // A chain built from an earlier tree would name widgets that have gone or
    // changed; it is rebuilt whenever the tree changed since.
    if (fm.chain_tree_version != state->widgets.version) fm.focus_chain.clear();
    if (fm.focus_chain.empty()) {
        fm.focus_chain.clear();
        if (state->widgets.handles.size() > 0) collect_focusable(state, 0, &fm.focus_chain);
        fm.chain_tree_version = state->widgets.version;
        if (fm.focus_chain.empty()) return;
    }

    const std::vector<VXUI_UIIndex>& chain = fm.focus_chain;
    const auto found = std::find(chain.begin(), chain.end(), fm.focused_widget);
    VXUI_UIIndex target = chain.front();
    if (found != chain.end()) {
        const size_t i = static_cast<size_t>(found - chain.begin());
        if (forward) {
            target = chain[(i + 1) % chain.size()];
        } else {
            target = i == 0 ? chain.back() : chain[i - 1];
        }
    }
    vxui_request_focus(state, target, true);
}
