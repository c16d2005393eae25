// The mouse cursor shape: one system cursor per VXUI_Cursor_Type, created on
// first use and kept for the process.
#pragma once

#include "vxui_widget_base.h"

struct VXUI_State;
struct SDL_Cursor;

// How cursors reach the platform; SDL by default. Tests may swap it.
struct VXUI_Cursor_Backend {
    SDL_Cursor* (*create_system_cursor)(VXUI_Cursor_Type type);
    bool (*set_cursor)(SDL_Cursor* cursor);
};

void vxui_cursor_set_backend(const VXUI_Cursor_Backend* backend);  // nullptr restores SDL
// Forgets the cached cursors (they stay owned by the platform).
void vxui_cursor_cache_reset();

// Applies `cursor_request` when it differs from `cursor_applied`; a cursor
// that cannot be created changes nothing and is tried again next time.
void vxui_cursor_update(VXUI_State* state);
