// The seven input routers and the hover step.
#include "vxui_input.h"

#include "vxui_cursor.h"
#include "vxui_editing_hooks.h"
#include "vxui_events.h"
#include "vxui_focus.h"
#include "vxui_state.h"

namespace {

void set_flag(VXUI_State* state, VXUI_UIIndex w, Widget_Flag f, bool on) {
    VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, w);
    // An index without a widget is ignored, so callers need not check it first.
    if (!b) return;
    if (on) {
        b->flags |= static_cast<uint8_t>(vxui_bit(f));
    } else {
        b->flags &= static_cast<uint8_t>(~vxui_bit(f));
    }
}

VXUI_MouseEvent mouse_event(VXUI_EventType type, VXUI_UIIndex target, float x, float y) {
    VXUI_MouseEvent e{};
    e.head.type = type;
    e.head.widget = target;
    e.x = x;
    e.y = y;
    return e;
}

bool inside_modal(VXUI_State* state, VXUI_UIIndex modal, VXUI_UIIndex widget) {
    // A negative `modal` means none is open, and then every widget passes.
    return modal < 0 || vxui_widget_is_inside(state, widget, modal);
}

bool contains(const VXUI_Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

const Widget_Overlay_Entry* modal_entry(VXUI_State* state, VXUI_UIIndex modal) {
    for (const Widget_Overlay_Entry& e : state->widget_overlay_state.modal_stack) {
        // The result points into the modal stack itself, so read what is needed from it before the
        // stack changes.
        if (e.widget_index == modal) return &e;
    }
    return nullptr;
}

}  // namespace

void vxui_update_hover(VXUI_State* state, float x, float y) {
    VXUI_UIIndex h = vxui_hit_test(state, x, y);
    // Stored ahead of the early return below, so an inspector switched on while the pointer rests
    // on one widget still learns which it is.
    if (state->introspection.enabled) state->introspection.hover_widget = h;
    if (h == state->hovered_widget) return;
    if (state->hovered_widget >= 0) {
        VXUI_UIIndex old = state->hovered_widget;
        // Going from widget 4 to widget 7, 4 gets MouseLeave while its Hovered flag is still set,
        // and 7 gets MouseEnter before its own is. `hovered_widget` changes last, so it still
        // reads 4 in the handlers of both events.
        VXUI_MouseEvent leave = mouse_event(VXUI_EventType::MouseLeave, old, x, y);
        vxui_dispatch_event(state, &leave.head);
        set_flag(state, old, Widget_Flag::Hovered, false);
    }
    if (h >= 0) {
        VXUI_MouseEvent enter = mouse_event(VXUI_EventType::MouseEnter, h, x, y);
        vxui_dispatch_event(state, &enter.head);
        set_flag(state, h, Widget_Flag::Hovered, true);
    }
    state->hovered_widget = h;
}

void vxui_handle_mouse_move(VXUI_State* state, uint8_t modifiers, float x, float y, float window_x, float window_y) {
    if (!state) return;
    // An open menu owns the pointer: widgets see no motion meanwhile.
    if (vxui_menu_is_open(state) && vxui_editing_hooks().menu_mouse_motion &&
        vxui_editing_hooks().menu_mouse_motion(state, x, y))
        return;
    // Each move starts from the arrow, so a widget that wants another cursor has to ask again
    // while handling the move; vxui_cursor_update then runs after all handlers.
    state->cursor_request = VXUI_Cursor_Type::Arrow;
    vxui_update_hover(state, x, y);
    VXUI_MouseEvent move = mouse_event(VXUI_EventType::MouseMove, state->hovered_widget, x, y);
    move.screen_x = window_x;
    move.screen_y = window_y;
    move.modifiers = modifiers;
    if (state->hovered_widget >= 0) {
        // Each dispatch gets its own copy, because it takes the event by mutable pointer and a
        // change made for the hovered widget must not reach the pressed one.
        VXUI_MouseEvent e = move;
        vxui_dispatch_event(state, &e.head);
    }
    VXUI_UIIndex active = state->active_widget;
    // The pressed widget keeps receiving moves after the pointer has left it, which lets a drag go
    // on outside its bounds. When it is also the hovered widget it has had this move already, and
    // the test keeps it from getting a second.
    if (active >= 0 && active != state->hovered_widget) {
        VXUI_UIIndex modal = vxui_widget_overlay_top_modal(state);
        if (inside_modal(state, modal, active)) {
            VXUI_MouseEvent e = move;
            e.head.widget = active;
            vxui_dispatch_event(state, &e.head);
        }
    }
    vxui_cursor_update(state);
}

void vxui_handle_mouse_down(VXUI_State* state, uint8_t button, uint8_t clicks, uint8_t modifiers, float x, float y,
                            float window_x, float window_y) {
    if (!state) return;
    // Cleared on each press before the menu can consume it, so a mark left by an earlier opening
    // does not outlive that press.
    state->menu_opening_button = 0;
    if (vxui_menu_is_open(state) && vxui_editing_hooks().menu_mouse_down &&
        vxui_editing_hooks().menu_mouse_down(state, button, x, y))
        return;
    state->cursor_request = VXUI_Cursor_Type::Arrow;
    VXUI_UIIndex modal = vxui_widget_overlay_top_modal(state);
    if (modal >= 0) {
        bool inside = false;
        // The tiles are asked first because a descendant of the modal may extend past the modal's
        // rectangle; a press there counts as inside and does not dismiss it. The rectangle test
        // covers the remaining cases, including a state without tiles.
        if (tile_registry_has_tiles(&state->tile_registry)) {
            VXUI_UIIndex r = tile_registry_hit_test(&state->tile_registry, &state->widgets, x, y);
            inside = r >= 0 && vxui_widget_is_inside(state, r, modal);
        }
        if (!inside) inside = contains(vxui_tree_get_widget_base(state, modal)->box_model.computed_rect, x, y);
        if (!inside) {
            const Widget_Overlay_Entry* e = modal_entry(state, modal);
            // The press ends here whether or not the modal is dismissed: focus and `active_widget`
            // stay as they were, and no widget gets a MouseDown.
            if (e && e->dismiss_on_click_outside) vxui_dismiss_modal(state, modal);
            vxui_cursor_update(state);
            return;
        }
    }

    VXUI_UIIndex h = vxui_hit_test(state, x, y);
    if (button == 3 && h >= 0) {
        int64_t n = state->widgets.handles.size();
        VXUI_UIIndex w = h;
        // Climbs from the hit widget to the root, so the nearest ancestor with a menu supplies it.
        // If that menu cannot be shown the search stops there, and the press goes on as an
        // ordinary one.
        for (int64_t steps = 0; w >= 0 && w < n && steps <= n; ++steps) {
            auto it = state->context_menus.find(w);
            if (it != state->context_menus.end()) {
                if (vxui_show_context_menu(state, it->second, x, y)) {
                    // The release of this press belongs to the opening, not
                    // to the menu's first row under the pointer.
                    state->menu_opening_button = button;
                    vxui_cursor_update(state);
                    return;
                }
                break;
            }
            w = state->widgets.handles[w].parent_index;
        }
    }
    if (h < 0) {
        widget_overlay_outside_press(state, -1);
        vxui_cursor_update(state);
        return;
    }
    const VXUI_UIIndex focus_before = state->focus_manager.focused_widget;
    vxui_request_focus(state, h, false);
    // A press on the widget that already has focus, or on one that does not take it, leaves focus
    // unchanged; the overlays are then told of the press directly.
    if (state->focus_manager.focused_widget == focus_before) widget_overlay_outside_press(state, h);
    // Set before the dispatch, so a MouseDown handler already finds its widget active.
    state->active_widget = h;
    set_flag(state, h, Widget_Flag::Active, true);

    VXUI_MouseEvent down = mouse_event(VXUI_EventType::MouseDown, h, x, y);
    down.screen_x = window_x;
    down.screen_y = window_y;
    down.button = button;
    down.modifiers = modifiers;
    down.click_count = clicks;
    VXUI_MouseEvent e = down;
    vxui_dispatch_event(state, &e.head);
    // DoubleClick comes in addition to MouseDown, not in its place. The test is `>= 2`, so a third
    // quick press with `clicks` 3 sends both events again.
    if (clicks >= 2) {
        VXUI_MouseEvent dbl = down;
        dbl.head.type = VXUI_EventType::DoubleClick;
        vxui_dispatch_event(state, &dbl.head);
    }
    vxui_cursor_update(state);
}

void vxui_handle_mouse_up(VXUI_State* state, uint8_t button, uint8_t modifiers, float x, float y, float window_x,
                          float window_y) {
    if (!state) return;
    if (vxui_menu_is_open(state) && vxui_editing_hooks().menu_mouse_up &&
        vxui_editing_hooks().menu_mouse_up(state, button, x, y))
        return;
    state->cursor_request = VXUI_Cursor_Type::Arrow;
    VXUI_UIIndex active = state->active_widget;
    VXUI_UIIndex modal = vxui_widget_overlay_top_modal(state);
    // A modal that opened during the press and does not contain the pressed widget cancels it: the
    // flag and `active_widget` are reset, and neither MouseUp nor Click is sent.
    if (active >= 0 && !inside_modal(state, modal, active)) {
        set_flag(state, active, Widget_Flag::Active, false);
        state->active_widget = -1;
        vxui_cursor_update(state);
        return;
    }
    // No press is on record, for example because it fell outside a modal or on no widget, so the
    // release has no target.
    if (active < 0) {
        vxui_cursor_update(state);
        return;
    }
    set_flag(state, active, Widget_Flag::Active, false);
    // MouseUp goes to the widget that was pressed, wherever the pointer is now. `active_widget`
    // keeps its value until after the Click, though the Active flag is already off.
    VXUI_MouseEvent up = mouse_event(VXUI_EventType::MouseUp, active, x, y);
    up.screen_x = window_x;
    up.screen_y = window_y;
    up.button = button;
    up.modifiers = modifiers;
    vxui_dispatch_event(state, &up.head);

    // Tested again after MouseUp, so the Click decision sees any change its handler made. Pressing
    // widget 5 and releasing over widget 6 gives 5 a MouseUp and nobody a Click; the same holds
    // when 6 is a child or parent of 5.
    VXUI_UIIndex h = vxui_hit_test(state, x, y);
    if (h >= 0 && h == active) {
        VXUI_MouseEvent click = mouse_event(VXUI_EventType::Click, active, x, y);
        click.button = button;
        click.modifiers = modifiers;
        vxui_dispatch_event(state, &click.head);
    }
    state->active_widget = -1;
    vxui_cursor_update(state);
}

void vxui_handle_mouse_wheel(VXUI_State* state, uint8_t modifiers, float wheel_x, float wheel_y) {
    if (!state) return;
    // A wheel event brings no pointer position, so it goes to the widget found by the last hover
    // update.
    VXUI_UIIndex target = state->hovered_widget;
    if (target < 0) return;
    VXUI_UIIndex modal = vxui_widget_overlay_top_modal(state);
    if (!inside_modal(state, modal, target)) return;
    // For this event `x` and `y` carry the wheel amounts, not a position.
    VXUI_MouseEvent e = mouse_event(VXUI_EventType::MouseWheel, target, wheel_x, wheel_y);
    e.modifiers = modifiers;
    vxui_dispatch_event(state, &e.head);
}

namespace {

// Keys and text go to the focused widget; with a modal open only when one of
// the two contains the other.
VXUI_UIIndex keyboard_target(VXUI_State* state) {
    VXUI_UIIndex f = state->focus_manager.focused_widget;
    if (f < 0) return -1;
    VXUI_UIIndex modal = vxui_widget_overlay_top_modal(state);
    if (modal >= 0 && !vxui_widget_is_inside(state, f, modal) && !vxui_widget_is_inside(state, modal, f)) return -1;
    return f;
}

void send_key(VXUI_State* state, VXUI_EventType type, int32_t keycode, int32_t scancode, uint8_t modifiers,
              bool repeat) {
    if (!state) return;
    VXUI_UIIndex target = keyboard_target(state);
    if (target < 0) return;
    VXUI_KeyEvent e{};
    e.head.type = type;
    e.head.widget = target;
    e.keycode = keycode;
    e.scancode = scancode;
    e.modifiers = modifiers;
    e.repeat = repeat;
    vxui_dispatch_event(state, &e.head);
}

}  // namespace

void vxui_handle_key_down(VXUI_State* state, int32_t keycode, int32_t scancode, uint8_t modifiers, bool repeat) {
    // An open menu is offered the key first. Only a true return from the hook ends the routing;
    // otherwise the key goes on to the focused widget.
    if (vxui_menu_is_open(state) && vxui_editing_hooks().menu_key_down &&
        vxui_editing_hooks().menu_key_down(state, keycode))
        return;
    send_key(state, VXUI_EventType::KeyDown, keycode, scancode, modifiers, repeat);
}

void vxui_handle_key_up(VXUI_State* state, int32_t keycode, int32_t scancode, uint8_t modifiers) {
    // Releases are not offered to the menu, so a widget may see KeyUp for a key whose KeyDown the
    // menu took.
    send_key(state, VXUI_EventType::KeyUp, keycode, scancode, modifiers, false);
}

void vxui_handle_text_input(VXUI_State* state, std::string_view text) {
    if (!state) return;
    VXUI_UIIndex target = keyboard_target(state);
    if (target < 0) return;
    VXUI_TextEvent e{};
    e.head.type = VXUI_EventType::TextInput;
    e.head.widget = target;
    e.text = text;
    vxui_dispatch_event(state, &e.head);
}
