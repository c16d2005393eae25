// Window input of the open filter dropdown: the widget tree's event
// translation hands it key presses, text and pointer presses and releases
// before any widget sees them, and the render pass asks it for its overlay.
#include "grid_filter.h"

#include "vxui_overlay.h"
#include "vxui_sdl_names.h"
#include "vxui_sdl_translate.h"
#include "vxui_state.h"

namespace {

// Printable keys map to None because their characters arrive separately through on_text. Both
// Enter keys give the same value, so the dropdown need not tell them apart.
UI_Filter_Key filter_key(int32_t keycode) {
    switch (keycode) {
        case SDLK_UP: return UI_Filter_Key::Up;
        case SDLK_DOWN: return UI_Filter_Key::Down;
        case SDLK_LEFT: return UI_Filter_Key::Left;
        case SDLK_RIGHT: return UI_Filter_Key::Right;
        case SDLK_BACKSPACE: return UI_Filter_Key::Backspace;
        case SDLK_TAB: return UI_Filter_Key::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return UI_Filter_Key::Enter;
        case SDLK_ESCAPE: return UI_Filter_Key::Escape;
        case SDLK_DELETE: return UI_Filter_Key::Delete;
        default: return UI_Filter_Key::None;
    }
}

// Returns false when no dropdown is active or the key has no mapping, and otherwise whatever the
// dropdown's key handler reports. The active grid is looked up afresh on each event, so nothing
// here holds a pointer to a filter state between events.
bool on_key_down(VXUI_State* state, const SDL_Event* e) {
    const VXUI_Active_Filter active = vxui_active_filter_grid(state);
    if (!active.filter_state) return false;
    const UI_Filter_Key key = filter_key(vx_sdl_keycode(*e));
    if (key == UI_Filter_Key::None) return false;
    const bool shift = (e->key.keysym.mod & (KMOD_LSHIFT | KMOD_RSHIFT)) != 0;
    return ui_filter_dropdown_handle_key(state, active.grid, active.filter_state, key, shift);
}

void on_text(VXUI_State* state, const char* text) {
    const VXUI_Active_Filter active = vxui_active_filter_grid(state);
    if (!active.filter_state || !text) return;
    // The text is read up to its terminator or 32 bytes, whichever comes first, so an unterminated
    // buffer of that size is not overrun.
    ui_filter_dropdown_handle_text(state, active.filter_state, std::string_view(text, strnlen(text, 32)));
}

void on_mouse_down(VXUI_State* state, const SDL_Event*, float x, float y) {
    const VXUI_Active_Filter active = vxui_active_filter_grid(state);
    if (active.filter_state) ui_filter_dropdown_handle_press(state, active.filter_state, x, y);
}

// The release carries the grid as well as the filter state because it can land on Apply, which
// needs the grid. A press only closes the dropdown or marks it as pressed.
void on_mouse_up(VXUI_State* state, const SDL_Event*, float x, float y) {
    const VXUI_Active_Filter active = vxui_active_filter_grid(state);
    if (active.filter_state) ui_filter_dropdown_handle_click(state, active.grid, active.filter_state, x, y);
}

}  // namespace

// Fills one table with the four input handlers and registers it together with the overlay
// procedure. Until this has run, the handlers above have no caller.
void grid_filter_install_hooks() {
    VXUI_Filter_Dropdown_Input input;
    input.key_down = on_key_down;
    input.text_input = on_text;
    input.mouse_down = on_mouse_down;
    input.mouse_up = on_mouse_up;
    vxui_set_filter_dropdown_input(input);
    vxui_set_filter_dropdown_overlay_proc(grid_filter_submit_overlay);
}
