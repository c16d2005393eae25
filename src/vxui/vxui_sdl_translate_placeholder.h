// PLACEHOLDER for the application shell's SDL event translation: the least
// that feeds SDL pointer, wheel, key and text events to the input routers.
// The shell's own translation replaces this file.
#pragma once

#include <cstdint>

union SDL_Event;
struct VXUI_State;

// The SDL modifier state as the modifier byte (Shift 1, Ctrl 2, Alt 4,
// Gui 8, Caps Lock 16, Num Lock 32).
uint8_t vxui_modifiers_from_sdl(uint32_t sdl_mod);

// Applies the state's coordinate transform to pointer positions and calls
// the matching router; other event types are ignored.
void vxui_process_sdl_event(VXUI_State* state, const SDL_Event* event);
