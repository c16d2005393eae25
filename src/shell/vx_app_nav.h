// The development program's side of the navigation stack: how deep it is,
// going back one screen (Escape, Backspace) and tearing it down at exit.
#pragma once

#include <cstdint>

struct VX_Dev_App;

// Entries on the stack; 0 when the markup had a single window.
int64_t vx_app_nav_depth(VX_Dev_App* app);
// Pops the top screen and shows the one below; nothing with fewer than two.
void vx_app_nav_go_back(VX_Dev_App* app);
// Destroys every screen of the stack and the window templates.
void vx_app_nav_destroy(VX_Dev_App* app);
