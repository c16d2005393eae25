// SDL3 spellings of the event types and event fields the widget tree reads,
// over the SDL2 records that the platform layer provides.
#pragma once

#include "sdl3.h"

#ifndef SDL_EVENT_MOUSE_MOTION
#define SDL_EVENT_MOUSE_MOTION SDL_MOUSEMOTION
#endif
#ifndef SDL_EVENT_MOUSE_BUTTON_DOWN
#define SDL_EVENT_MOUSE_BUTTON_DOWN SDL_MOUSEBUTTONDOWN
#endif
#ifndef SDL_EVENT_MOUSE_BUTTON_UP
#define SDL_EVENT_MOUSE_BUTTON_UP SDL_MOUSEBUTTONUP
#endif
#ifndef SDL_EVENT_MOUSE_WHEEL
#define SDL_EVENT_MOUSE_WHEEL SDL_MOUSEWHEEL
#endif
#ifndef SDL_EVENT_KEY_DOWN
#define SDL_EVENT_KEY_DOWN SDL_KEYDOWN
#endif
#ifndef SDL_EVENT_KEY_UP
#define SDL_EVENT_KEY_UP SDL_KEYUP
#endif
#ifndef SDL_EVENT_TEXT_INPUT
#define SDL_EVENT_TEXT_INPUT SDL_TEXTINPUT
#endif
#ifndef SDL_EVENT_FINGER_MOTION
#define SDL_EVENT_FINGER_MOTION SDL_FINGERMOTION
#endif

// SDL3 gives the wheel amounts and pointer positions as floats.
inline float vx_sdl_wheel_x(const SDL_Event& e) { return e.wheel.preciseX; }
inline float vx_sdl_wheel_y(const SDL_Event& e) { return e.wheel.preciseY; }
inline int64_t vx_sdl_finger_id(const SDL_Event& e) { return static_cast<int64_t>(e.tfinger.fingerId); }
inline int32_t vx_sdl_keycode(const SDL_Event& e) { return e.key.keysym.sym; }
inline int32_t vx_sdl_scancode(const SDL_Event& e) { return e.key.keysym.scancode; }
