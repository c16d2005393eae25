// PLACEHOLDER: see vxui_sdl_translate_placeholder.h.
#include "vxui_sdl_translate_placeholder.h"

#include "vxui_input.h"
#include "vxui_sdl_names.h"
#include "vxui_state.h"

// Each SDL mask here covers the left and the right key, so either one sets the same output bit.
// Left Shift with right Ctrl gives 1 | 2 = 3; adding Caps Lock gives 19.
uint8_t vxui_modifiers_from_sdl(uint32_t m) {
    uint8_t out = 0;
    if (m & SDL_KMOD_SHIFT) out |= 1;
    if (m & SDL_KMOD_CTRL) out |= 2;
    if (m & SDL_KMOD_ALT) out |= 4;
    if (m & SDL_KMOD_GUI) out |= 8;
    if (m & SDL_KMOD_CAPS) out |= 16;
    if (m & SDL_KMOD_NUM) out |= 32;
    return out;
}

namespace {

// Rewrites x and y in place. Without a transform they keep their window values, so layout and
// window coordinates are then equal.
void to_layout(VXUI_State* state, float* x, float* y) {
    if (state->coord_transform) state->coord_transform(state->coord_transform_userdata, x, y);
}

}  // namespace

// The event must not be null: only the state is checked. Modifiers are sampled once, before the
// switch, so every router gets the keyboard state at the time of this call.
void vxui_process_sdl_event(VXUI_State* state, const SDL_Event* e) {
    if (!state) return;
    const uint8_t mods = vxui_modifiers_from_sdl(static_cast<uint32_t>(SDL_GetModState()));
    switch (e->type) {
        case SDL_EVENT_MOUSE_MOTION: {
            // The window position is kept apart because to_layout overwrites x and y, and the
            // router takes both pairs.
            float wx = static_cast<float>(e->motion.x), wy = static_cast<float>(e->motion.y);
            float x = wx, y = wy;
            to_layout(state, &x, &y);
            vxui_handle_mouse_move(state, mods, x, y, wx, wy);
            break;
        }
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP: {
            float wx = static_cast<float>(e->button.x), wy = static_cast<float>(e->button.y);
            float x = wx, y = wy;
            to_layout(state, &x, &y);
            if (e->type == SDL_EVENT_MOUSE_BUTTON_DOWN) {
                // Only a press carries the click count.
                vxui_handle_mouse_down(state, e->button.button, e->button.clicks, mods, x, y, wx, wy);
            } else {
                vxui_handle_mouse_up(state, e->button.button, mods, x, y, wx, wy);
            }
            break;
        }
        case SDL_EVENT_MOUSE_WHEEL: vxui_handle_mouse_wheel(state, mods, vx_sdl_wheel_x(*e), vx_sdl_wheel_y(*e)); break;
        case SDL_EVENT_KEY_DOWN:
            vxui_handle_key_down(state, vx_sdl_keycode(*e), vx_sdl_scancode(*e), mods, e->key.repeat != 0);
            break;
        case SDL_EVENT_KEY_UP: vxui_handle_key_up(state, vx_sdl_keycode(*e), vx_sdl_scancode(*e), mods); break;
        case SDL_EVENT_TEXT_INPUT: vxui_handle_text_input(state, e->text.text); break;
        default: break;
    }
}
