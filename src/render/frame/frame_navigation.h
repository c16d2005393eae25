// Showing the screens of the navigation stack: activation of the top entry,
// the navigation buttons' click handler, and the window-to-UI transform each
// shown state gets.
//
// Every UI state keeps its own geometry store, but all of them draw through
// the application's one set of GPU geometry buffers and shared atlases. So a
// state that leaves the screen gives its cached geometry back, and the state
// that comes on screen is declared, written and uploaded whole.
#pragma once

#include <string_view>

struct VX_App;
struct VXUI_State;

// Window coordinates to UI coordinates: scaled by the pixel density of the
// application's window, divided by its UI scale, less its pan. A null
// `app` leaves the point unchanged.
void vxui_window_to_ui(void* app, float* x, float* y);

// Makes the current stack entry the state on screen: installs the redraw
// hook and the coordinate transform, marks its every widget and geometry
// buffer dirty, runs the render-tree pass once and refreshes hover at the
// mouse position.
void vx_app_nav_activate_top(VX_App* app);

// The click handler of a navigation button (user data: its
// VXUI_Nav_Button_Target): opens the target window on top of the stack and
// wires the new screen's own navigation buttons.
void vx_app_nav_button_clicked(std::string_view button, void* userdata);

// Gives back the geometry `state` caches in the shared buffers and atlases.
void vx_app_release_state_geometry(VX_App* app, VXUI_State* state);

// The stack's release hook (user data: the application): the state's
// geometry and its navigation button targets, before the stack destroys it.
void vx_app_nav_release_state(void* app, VXUI_State* state);
