// Showing and closing modal overlays, and the modal stack.
#include "vxui_events.h"
#include "vxui_focus.h"
#include "vxui_state.h"
#include "vxui_widget_overlays.h"
#include "vxui_widget_registry.h"

#include <algorithm>

namespace {

// Without a current app view only the record's dirty bit is set.
void request_redraw(VXUI_WidgetBase* base) {
    base->dirty_flags |= static_cast<uint8_t>(vxui_bit(Dirty_Flag::Geometry));
    if (VX_App_View* app = vx_app_current()) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
}

void notify_host(VXUI_State* state) {
    state->any_dirty = true;
    if (state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
}

bool valid_handle(VXUI_State* state, VXUI_HandleId h) { return h >= 0 && h < state->widgets.handles.size(); }

// The result points into the passive list, so it must not be used after an entry is added or
// erased. There is at most one record per widget, as a new one is added only when this finds none.
Widget_Overlay_Passive* find_passive(Widget_Overlay_State* s, VXUI_UIIndex widget) {
    for (Widget_Overlay_Passive& p : s->passive)
        if (p.widget_index == widget) return &p;
    return nullptr;
}

// Takes a non-modal overlay out of its parent (keeping the other children
// in their order) into the target, once: showing it again while it is out
// leaves the first record, which knows where it came from.
void move_passive(VXUI_State* state, VXUI_UIIndex widget, Widget_Overlay_Move_Target target, bool attach,
                  Widget_Overlay_Passive* p) {
    if (p->moved) return;
    p->moved = true;
    p->prev_parent = state->widgets.handles[widget].parent_index;
    if (valid_handle(state, p->prev_parent)) {
        std::vector<VXUI_HandleId>& kids = state->widgets.handles[p->prev_parent].child_indices;
        auto it = std::find(kids.begin(), kids.end(), widget);
        if (it != kids.end()) {
            p->removed_from_parent = true;
            // The position lets closing restore the order: taking 7 out of [4, 7, 9] stores 1, and
            // inserting it at 1 later gives [4, 7, 9] again.
            p->child_position = size_t(it - kids.begin());
            kids.erase(it);
        }
    }
    state->widgets.handles[widget].parent_index = target.parent;
    if (attach) p->attached_to_parent = widget_overlay_attach_to_parent(state, widget, target.parent);
    state->layout_cache.dirty = true;
    vxui_tree_mark_changed(&state->widgets);
}

// Undoes move_passive. The widget leaves its temporary parent first, because parent_index still
// names that parent until it is overwritten below.
void restore_passive(VXUI_State* state, VXUI_UIIndex widget, const Widget_Overlay_Passive& p) {
    if (!p.moved) return;
    if (p.attached_to_parent) {
        widget_overlay_detach_from_parent(state, widget, state->widgets.handles[widget].parent_index);
    }
    state->widgets.handles[widget].parent_index = p.prev_parent;
    if (p.removed_from_parent && valid_handle(state, p.prev_parent)) {
        std::vector<VXUI_HandleId>& kids = state->widgets.handles[p.prev_parent].child_indices;
        // Siblings may have gone in the meantime, so the position is capped at the list's end: a
        // stored 5 with two children left inserts at 2.
        kids.insert(kids.begin() + std::ptrdiff_t(std::min(p.child_position, kids.size())), widget);
    }
    state->layout_cache.dirty = true;
    vxui_tree_mark_changed(&state->widgets);
}

bool shown(VXUI_State* state, VXUI_UIIndex widget) {
    if (!valid_handle(state, widget)) return false;
    const VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, widget);
    return base && !(base->flags & vxui_bit(Widget_Flag::Hidden));
}

}  // namespace

void widget_overlay_state_init(Widget_Overlay_State* s) {
    s->modal_stack.clear();
    // Leaves room for four nested modals before the stack has to reallocate.
    s->modal_stack.reserve(4);
}

void widget_overlay_state_destroy(Widget_Overlay_State* s) { *s = Widget_Overlay_State{}; }

// Climbs the parent links, and a widget counts as inside itself. The step limit ends the walk even
// if the links form a loop: with 3 handles it makes at most 4 steps.
bool vxui_widget_is_inside(VXUI_State* state, VXUI_UIIndex widget, VXUI_UIIndex ancestor) {
    int64_t n = state->widgets.handles.size();
    for (int64_t steps = 0; widget >= 0 && widget < n && steps <= n; ++steps) {
        if (widget == ancestor) return true;
        widget = state->widgets.handles[widget].parent_index;
    }
    return false;
}

// Fills the gap with the last child, which is quick but changes the order: removing 4 from [4, 7,
// 9] leaves [9, 7]. Only the parent's list is edited; parent_index is left to the caller. False
// means there was nothing to remove, which callers record so that closing does not add a child
// that was never listed.
bool widget_overlay_detach_from_parent(VXUI_State* state, VXUI_UIIndex widget, VXUI_HandleId parent) {
    if (!valid_handle(state, parent)) return false;
    std::vector<VXUI_HandleId>& kids = state->widgets.handles[parent].child_indices;
    auto it = std::find(kids.begin(), kids.end(), widget);
    if (it == kids.end()) return false;
    *it = kids.back();
    kids.pop_back();
    return true;
}

// Appends without looking for duplicates and, like the detach, leaves parent_index to the caller.
bool widget_overlay_attach_to_parent(VXUI_State* state, VXUI_UIIndex widget, VXUI_HandleId parent) {
    if (!valid_handle(state, parent)) return false;
    state->widgets.handles[parent].child_indices.push_back(widget);
    return true;
}

// The position must be inside the stack. The entry is copied out first because erasing shifts the
// later ones down over it.
Widget_Overlay_Entry widget_overlay_remove_modal_entry(Widget_Overlay_State* s, size_t position) {
    Widget_Overlay_Entry e = s->modal_stack[position];
    s->modal_stack.erase(s->modal_stack.begin() + static_cast<std::ptrdiff_t>(position));
    return e;
}

// Keeps one entry per widget and puts the newest on top: pushing A onto [A, B] gives [B, A].
void widget_overlay_push_modal(VXUI_State* state, const Widget_Overlay_Entry& entry) {
    std::vector<Widget_Overlay_Entry>& stack = state->widget_overlay_state.modal_stack;
    for (size_t i = 0; i < stack.size(); ++i) {
        if (stack[i].widget_index == entry.widget_index) {
            widget_overlay_remove_modal_entry(&state->widget_overlay_state, i);
            break;
        }
    }
    stack.push_back(entry);
}

// Saves what closing must undo, moves the widget if a target is present, unhides it, and then
// registers its tiles and asks for a redraw. Modal overlays go on the stack and may take the
// focus; the others stay off it. Returns false for a negative index, while one past the tree
// panics.
bool widget_overlay_show_modal(VXUI_State* state, VXUI_UIIndex widget, Widget_Overlay_Move_Target target,
                               const Widget_Overlay_Options& options) {
    if (widget < 0) return false;
    VXUI_Handle* handle = vxui_tree_get_handle_ptr(&state->widgets, widget);
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, widget);
    if (!base) return false;
    if (!base->handlers_registered) {
        const Widget_Type_Info* info = widget_type_info(handle->kind);
        if (info->register_handlers) info->register_handlers(state, widget, state);
        // The record is looked up again because a pointer taken before foreign code ran is not
        // relied on.
        base = vxui_tree_get_widget_base(state, widget);
        base->handlers_registered = true;
    }

    // The old parent and focus must be read here, before the move and the focus request below
    // change them.
    Widget_Overlay_Entry entry;
    entry.widget_index = widget;
    entry.prev_parent = state->widgets.handles[widget].parent_index;
    entry.prev_focus = state->focus_manager.focused_widget;
    entry.dismiss_on_click_outside = options.dismiss_on_click_outside;
    entry.restore_focus = options.restore_focus;
    if (!options.modal) {
        Widget_Overlay_State* s = &state->widget_overlay_state;
        Widget_Overlay_Passive* p = find_passive(s, widget);
        // A passive record exists to undo a move or to deliver outside presses. An overlay that
        // needs neither gets none, and closing it just hides it.
        if (!p && (target.present || options.on_outside_press)) {
            s->passive.push_back({});
            p = &s->passive.back();
            p->widget_index = widget;
        }
        if (p) {
            if (target.present) move_passive(state, widget, target, options.attach_to_parent, p);
            p->on_outside_press = options.on_outside_press;
            p->userdata = options.outside_press_userdata;
        }
        base = vxui_tree_get_widget_base(state, widget);
    } else if (target.present) {
        // The result is kept because closing puts the widget back under its old parent only if it
        // was really listed there.
        entry.removed_from_parent = widget_overlay_detach_from_parent(state, widget, entry.prev_parent);
        state->widgets.handles[widget].parent_index = target.parent;
        if (options.attach_to_parent) {
            entry.attached_to_parent = widget_overlay_attach_to_parent(state, widget, target.parent);
        }
        state->layout_cache.dirty = true;
        vxui_tree_mark_changed(&state->widgets);  // the focus chain follows the new parent
    }

    base->render_layer = options.render_layer;
    base->flags &= static_cast<uint8_t>(~vxui_bit(Widget_Flag::Hidden));

    if (options.modal) {
        widget_overlay_push_modal(state, entry);
        // Focus is requested after the widget is unhidden and its entry pushed; the entry already
        // holds the previous focus.
        if (options.take_focus && (base->flags & vxui_bit(Widget_Flag::Accepts_Focus))) {
            vxui_request_focus(state, widget, false);
            base = vxui_tree_get_widget_base(state, widget);
        }
    }

    const VXUI_Rect& r = base->box_model.computed_rect;
    // An empty rectangle, as before a first layout, covers no tiles, so there is nothing to
    // register. Closing makes the same test before it removes them.
    if (r.w > 0 && r.h > 0) {
        tile_registry_register(&state->tile_registry,
                               vxui_widget_handle_make(widget, state->widgets.handles[widget].kind), base->z_order,
                               r.x, r.y, r.w, r.h);
    }
    request_redraw(base);
    notify_host(state);
    return true;
}

// Undoes widget_overlay_show_modal for both sorts of overlay: the passive record or stack entry is
// removed, the old parent restored, and the widget hidden. A widget with no record is simply
// hidden.
void widget_overlay_close_modal(VXUI_State* state, VXUI_UIIndex widget) {
    if (widget < 0) return;
    vxui_tree_get_handle_ptr(&state->widgets, widget);  // an index past the tree stops here
    if (!vxui_tree_get_widget_base(state, widget)) return;

    Widget_Overlay_State* overlays = &state->widget_overlay_state;
    if (Widget_Overlay_Passive* p = find_passive(overlays, widget)) {
        // Erasing the record invalidates the pointer, so the restore works from a copy.
        const Widget_Overlay_Passive shown_as = *p;
        std::erase_if(overlays->passive, [widget](const Widget_Overlay_Passive& e) { return e.widget_index == widget; });
        restore_passive(state, widget, shown_as);
    }
    std::vector<Widget_Overlay_Entry>& stack = state->widget_overlay_state.modal_stack;
    for (size_t i = 0; i < stack.size(); ++i) {
        // widget_overlay_push_modal keeps one entry per widget, so the loop can stop at the first
        // match, before the index is used on the shortened stack.
        if (stack[i].widget_index != widget) continue;
        Widget_Overlay_Entry e = widget_overlay_remove_modal_entry(&state->widget_overlay_state, i);
        if (e.attached_to_parent) {
            // This has to come before the old parent is written back, since parent_index is what
            // names the temporary one.
            widget_overlay_detach_from_parent(state, widget, state->widgets.handles[widget].parent_index);
        }
        state->widgets.handles[widget].parent_index = e.prev_parent;
        // A modal returns at the end of its parent's child list, whereas a passive overlay gets
        // its old position back.
        if (e.removed_from_parent && valid_handle(state, e.prev_parent)) {
            widget_overlay_attach_to_parent(state, widget, e.prev_parent);
        }
        state->layout_cache.dirty = true;
        vxui_tree_mark_changed(&state->widgets);
        // Focus goes back only after the tree has its old shape again. A negative prev_focus means
        // no widget had it.
        if (e.restore_focus && e.prev_focus >= 0) vxui_request_focus(state, e.prev_focus, false);
        break;
    }

    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, widget);
    // A widget that is already hidden skips this block, so closing it twice does not remove its
    // tiles twice.
    if (!(base->flags & vxui_bit(Widget_Flag::Hidden))) {
        const VXUI_Rect r = base->box_model.computed_rect;
        if (r.w > 0 && r.h > 0) {
            tile_registry_remove(&state->tile_registry,
                                 vxui_widget_handle_make(widget, state->widgets.handles[widget].kind), r);
        }
        base->flags |= static_cast<uint8_t>(vxui_bit(Widget_Flag::Hidden));
        request_redraw(base);
    }
    // A hidden widget must not stay the hovered or active one.
    if (state->hovered_widget == widget) state->hovered_widget = -1;
    if (state->active_widget == widget) state->active_widget = -1;
    notify_host(state);
}

// Tells each shown overlay that asked for it about a press outside its subtree. A negative hit, a
// press on no widget, counts as outside all of them.
void widget_overlay_outside_press(VXUI_State* state, VXUI_UIIndex hit) {
    if (!state) return;
    // A procedure closes its overlay, which edits the list: work on a copy.
    const std::vector<Widget_Overlay_Passive> passive = state->widget_overlay_state.passive;
    for (const Widget_Overlay_Passive& p : passive) {
        // Visibility is read from the live state, because an earlier procedure in this loop may
        // have closed an overlay that the copy still lists.
        if (!p.on_outside_press || !shown(state, p.widget_index)) continue;
        if (hit >= 0 && vxui_widget_is_inside(state, hit, p.widget_index)) continue;
        p.on_outside_press(state, p.widget_index, hit, p.userdata);
    }
}

// Drops entries from the top while their widget is hidden or outside the tree, so the call can
// change the stack: with B hidden, [A, B] becomes [A] and A is returned. Hidden entries beneath a
// visible top stay until they surface. Returns -1 when no modal is left.
VXUI_UIIndex vxui_widget_overlay_top_modal(VXUI_State* state) {
    if (!state) return -1;
    std::vector<Widget_Overlay_Entry>& stack = state->widget_overlay_state.modal_stack;
    while (!stack.empty()) {
        VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, stack.back().widget_index);
        if (!base || (base->flags & vxui_bit(Widget_Flag::Hidden))) {
            stack.pop_back();
            continue;
        }
        return stack.back().widget_index;
    }
    return -1;
}
