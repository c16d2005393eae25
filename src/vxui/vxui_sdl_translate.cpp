// SDL event translation: see the header.
//
// Sections: modifiers, menus, per event type.
#include "vxui_sdl_translate.h"

#include "vxui_fatal.h"
#include "vxui_focus.h"
#include "vxui_input.h"
#include "vxui_kinds.h"
#include "vxui_sdl_names.h"
#include "vxui_state.h"

#include <cstring>

namespace {

// Shared by all UI states of the process. While it is null, picking an item just closes the menu.
VXUI_Menu_Activate_Proc g_menu_activate = nullptr;
VXUI_Filter_Dropdown_Input g_filter_input;

// Tab is matched by scancode, the key's position, so the keyboard layout does not matter.
constexpr int32_t SCANCODE_TAB = 43;

}  // namespace

void vxui_set_menu_activate_proc(VXUI_Menu_Activate_Proc proc) { g_menu_activate = proc; }
void vxui_set_filter_dropdown_input(const VXUI_Filter_Dropdown_Input& input) { g_filter_input = input; }

// ---- Modifiers --------------------------------------------------------------------

uint8_t vxui_map_modifiers(uint16_t m) {
    // Left and right keys share one bit: right Shift with Num Lock on gives VXUI_Mod_Shift |
    // VXUI_Mod_Num_Lock.
    uint8_t out = 0;
    if (m & (KMOD_LSHIFT | KMOD_RSHIFT)) out |= VXUI_Mod_Shift;
    if (m & (KMOD_LCTRL | KMOD_RCTRL)) out |= VXUI_Mod_Ctrl;
    if (m & (KMOD_LALT | KMOD_RALT)) out |= VXUI_Mod_Alt;
    if (m & (KMOD_LGUI | KMOD_RGUI)) out |= VXUI_Mod_Gui;
    if (m & KMOD_CAPS) out |= VXUI_Mod_Caps_Lock;
    if (m & KMOD_NUM) out |= VXUI_Mod_Num_Lock;
    return out;
}

namespace {


void tell_app() {
    if (VX_App_View* app = vx_app_current()) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
}

// ---- Menus ------------------------------------------------------------------------

// The open menu, or nullptr: open means `active_menu` set and visible.
VXUI_Menu* open_menu(VXUI_State* state) {
    // A negative index means no menu is open; an index past the pool is a broken state and goes to
    // vxui_assert_fail.
    if (state->active_menu < 0) return nullptr;
    VXUI_Array<VXUI_Menu>& menus = state->widgets.pool.menus;
    if (state->active_menu >= menus.size())
        vxui_assert_fail("menu_get: invalid index - active_menu not properly initialized?");
    VXUI_Menu* menu = &menus[state->active_menu];
    return menu->is_visible ? menu : nullptr;
}

// The menu stays in the pool, only hidden, so the pointer remains usable. active_menu is reset
// before the callback runs, so the callback already sees the menu as closed.
void close_menu(VXUI_State* state, VXUI_Menu* menu) {
    menu->is_visible = false;
    menu->hovered_item = -1;
    menu->parent.flags |= static_cast<uint8_t>(vxui_bit(Widget_Flag::Hidden));
    menu->parent.render_layer = VXUI_Render_Layer::Normal;
    menu->parent.dirty_flags |= static_cast<uint8_t>(vxui_bit(Dirty_Flag::Geometry));
    tell_app();
    state->active_menu = -1;
    if (state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
}

void menu_changed(VXUI_State* state, VXUI_Menu* menu) {
    menu->parent.dirty_flags |= static_cast<uint8_t>(vxui_bit(Dirty_Flag::Geometry));
    tell_app();
    if (state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
}

// All four edges count as inside. The size is measured anew on each call.
bool inside_menu(VXUI_State* state, const VXUI_Menu* menu, float x, float y) {
    const VXUI_Menu_Size size = menu_measure(&state->widgets.pool, menu);
    return x >= menu->anchor_x && x <= menu->anchor_x + size.width && y >= menu->anchor_y &&
           y <= menu->anchor_y + size.height;
}

// The item under a point (the 4-unit top margin counts as item 0), or -1.
int64_t menu_item_at(VXUI_State* state, const VXUI_Menu* menu, float x, float y) {
    // Written as !(h > 0) so that a NaN height is refused as well as zero, before the division.
    if (!inside_menu(state, menu, x, y) || !(menu->item_height > 0)) return -1;
    // With the anchor at 100 and items 20 high, y = 130 gives 26 / 20, item 1. y = 102 gives -0.1,
    // which the cast truncates to 0. Space below the last item gives -1.
    const auto item = static_cast<int64_t>((y - menu->anchor_y - 4) / menu->item_height);
    return item >= 0 && item < static_cast<int64_t>(menu->items.size()) ? item : -1;
}

bool is_separator(VXUI_State* state, const VXUI_Menu* menu, int64_t item) {
    vxui_bounds_check(item, static_cast<int64_t>(menu->items.size()));
    // The menu's list holds indices into the shared item pool, so both the position and the index
    // found there are checked.
    const VXUI_UIIndex pool_index = menu->items[static_cast<size_t>(item)];
    VXUI_Array<VXUI_MenuItem>& items = state->widgets.pool.menuitems;
    vxui_bounds_check(pool_index, items.size());
    return items[pool_index].is_separator;
}

void activate_and_close(VXUI_State* state, VXUI_Menu* menu, int64_t item) {
    if (g_menu_activate) g_menu_activate(state, menu, item);
    // The callback may have closed this menu or opened another; only a menu that is still the open
    // one is closed here.
    if (open_menu(state) == menu) close_menu(state, menu);
}

// The next item that is not a separator in direction `step`, or the current
// one when there is none (no wrap).
int64_t menu_step(VXUI_State* state, const VXUI_Menu* menu, int step) {
    const auto count = static_cast<int64_t>(menu->items.size());
    // With item, separator, item, Down from 0 lands on 2 and Down from 2 stays. With nothing
    // hovered (-1), Down tries item 0 first, while Up changes nothing.
    for (int64_t i = menu->hovered_item + step; i >= 0 && i < count; i += step)
        if (!is_separator(state, menu, i)) return i;
    return menu->hovered_item;
}

// True when the open menu took the key.
bool menu_key_down(VXUI_State* state, VXUI_Menu* menu, int32_t key) {
    switch (key) {
        case SDLK_ESCAPE: close_menu(state, menu); return true;
        case SDLK_DOWN:
        case SDLK_UP: {
            const int64_t next = menu_step(state, menu, key == SDLK_DOWN ? 1 : -1);
            if (next != menu->hovered_item) {
                menu->hovered_item = next;
                menu_changed(state, menu);
            }
            return true;
        }
        case SDLK_RETURN:
        case SDLK_KP_ENTER: {
            const int64_t item = menu->hovered_item;
            if (item >= 0 && item < static_cast<int64_t>(menu->items.size()) && !is_separator(state, menu, item))
                activate_and_close(state, menu, item);
            // Enter is taken even when no item can be picked, so it does not reach the focused
            // widget behind the menu.
            return true;
        }
        default: return false;
    }
}

bool focused_is_terminal(VXUI_State* state) {
    const VXUI_UIIndex focused = state->focus_manager.focused_widget;
    if (focused < 0 || focused >= state->widgets.handles.size()) return false;
    return state->widgets.handles[focused].kind == VXUI_WidgetKind::Terminal;
}

void to_ui(VXUI_State* state, float* x, float* y) {
    if (state->coord_transform) state->coord_transform(state->coord_transform_userdata, x, y);
}

// Buttons from 6 up become 0, the value that also means "none" in menu_opening_button.
uint8_t button_number(uint8_t button) { return button < 6 ? button : 0; }

// SDL's mouse events carry no modifier state, so it is asked for at the time of handling.
uint8_t current_modifiers() { return vxui_map_modifiers(static_cast<uint16_t>(SDL_GetModState())); }

// ---- Per event type -------------------------------------------------------------------

void key_down(VXUI_State* state, const SDL_Event* e) {
    const uint8_t mods = vxui_map_modifiers(e->key.keysym.mod);
    // Order matters: the filter dropdown sees the key first and may decline it, then the open
    // menu, then Tab traversal, and last the focused widget.
    if (vxui_active_filter_grid(state).grid) {
        if (g_filter_input.key_down && g_filter_input.key_down(state, e)) return;
    }
    if (VXUI_Menu* menu = open_menu(state)) {
        if (menu_key_down(state, menu, vx_sdl_keycode(*e))) return;
    }
    // A focused terminal or an open modal gets Tab through the normal key path instead of a focus
    // move. Shift+Tab moves backwards.
    if (vx_sdl_scancode(*e) == SCANCODE_TAB && !focused_is_terminal(state) &&
        vxui_widget_overlay_top_modal(state) < 0) {
        vxui_focus_move(state, (mods & VXUI_Mod_Shift) == 0);
        return;
    }
    vxui_handle_key_down(state, vx_sdl_keycode(*e), vx_sdl_scancode(*e), mods, e->key.repeat != 0);
}

void text_input(VXUI_State* state, const SDL_Event* e) {
    const char* text = e->text.text;
    if (vxui_active_filter_grid(state).grid) {
        // Unlike a key press, text never goes on to the widgets while a filter grid is active,
        // even with no callback set.
        if (g_filter_input.text_input) g_filter_input.text_input(state, text);
        return;
    }
    // strnlen keeps the length within SDL's fixed array even if no terminator is found.
    vxui_handle_text_input(state, std::string_view(text, strnlen(text, sizeof e->text.text)));
}

void mouse_motion(VXUI_State* state, const SDL_Event* e) {
    const auto wx = static_cast<float>(e->motion.x), wy = static_cast<float>(e->motion.y);
    float x = wx, y = wy;
    to_ui(state, &x, &y);
    if (VXUI_Menu* menu = open_menu(state)) {
        const int64_t item = menu_item_at(state, menu, x, y);
        // Leaving the menu sets the hover to -1. Redraws are asked for only on a change, but the
        // open menu takes every motion, so widgets under it see none.
        if (item != menu->hovered_item) {
            menu->hovered_item = item;
            menu_changed(state, menu);
        }
        return;
    }
    vxui_handle_mouse_move(state, current_modifiers(), x, y, wx, wy);
}

void mouse_button(VXUI_State* state, const SDL_Event* e, bool down) {
    const auto wx = static_cast<float>(e->button.x), wy = static_cast<float>(e->button.y);
    float x = wx, y = wy;
    to_ui(state, &x, &y);
    if (vxui_active_filter_grid(state).grid) {
        auto proc = down ? g_filter_input.mouse_down : g_filter_input.mouse_up;
        if (proc) proc(state, e, x, y);
        return;
    }
    const uint8_t mods = current_modifiers();
    const uint8_t button = button_number(e->button.button);
    if (VXUI_Menu* menu = open_menu(state)) {
        // A press outside only closes the menu and is not passed on; a press inside waits for the
        // release, which does the picking.
        if (down) {
            if (!inside_menu(state, menu, x, y)) close_menu(state, menu);
            return;
        }
        // The release of the press that opened a context menu lands on the
        // menu itself: it picks nothing.
        if (state->menu_opening_button != 0 && state->menu_opening_button == button) {
            // Cleared after one use, so the next release of the same button can pick an item.
            state->menu_opening_button = 0;
            return;
        }
        if (inside_menu(state, menu, x, y)) {
            const int64_t item = menu_item_at(state, menu, x, y);
            if (item < 0) return;
            if (is_separator(state, menu, item)) close_menu(state, menu);
            else activate_and_close(state, menu, item);
            return;
        }
    }
    // A release outside an open menu also gets here and goes to the widgets.
    if (down) vxui_handle_mouse_down(state, button, e->button.clicks, mods, x, y, wx, wy);
    else vxui_handle_mouse_up(state, button, mods, x, y, wx, wy);
}

}  // namespace

void vxui_process_sdl_event(VXUI_State* state, const SDL_Event* e) {
    if (!state || !e) return;
    switch (e->type) {
        case SDL_EVENT_KEY_DOWN: key_down(state, e); break;
        case SDL_EVENT_KEY_UP:
            vxui_handle_key_up(state, vx_sdl_keycode(*e), vx_sdl_scancode(*e), vxui_map_modifiers(e->key.keysym.mod));
            break;
        case SDL_EVENT_TEXT_INPUT: text_input(state, e); break;
        case SDL_EVENT_MOUSE_MOTION: mouse_motion(state, e); break;
        case SDL_EVENT_MOUSE_BUTTON_DOWN: mouse_button(state, e, true); break;
        case SDL_EVENT_MOUSE_BUTTON_UP: mouse_button(state, e, false); break;
        case SDL_EVENT_MOUSE_WHEEL:
            vxui_handle_mouse_wheel(state, current_modifiers(), vx_sdl_wheel_x(*e), vx_sdl_wheel_y(*e));
            break;
        default: break;
    }
}
