// The application's keys: every key press reaches vx_app_on_key_down before
// any widget. It owns the keys that act on the whole window (zoom, pan, the
// atlas capture request, the inspector, the Escape / Backspace chain) and
// hands every other key to the UI's event translation. While a Terminal
// widget has the focus every key goes to it, and the window's keys are
// reached with Gui in place of Ctrl (Gui+F12 for the inspector).
#pragma once

union SDL_Event;
struct VX_Dev_App;
struct VXUI_State;

// False only when Escape ends the program (`running` is then false).
bool vx_app_on_key_down(VX_Dev_App* app, const SDL_Event* event);

// Flips the state's inspector; on opening, the inspector window is placed
// 200 units left of the mouse.
void vxui_introspection_toggle(VXUI_State* state);

// The view scale limits of the zoom keys and gestures.
inline constexpr float VX_MIN_UI_SCALE = 0.01f;
inline constexpr float VX_MAX_UI_SCALE = 20.0f;
