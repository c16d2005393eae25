// Dirty tracking: per-widget flags that say which derived data must be
// rebuilt in the coming frame, and the two zoom gestures that change the UI
// scale and so invalidate every widget.
#pragma once

union SDL_Event;
struct VXUI_State;
struct VX_App_View;

// Adds Geometry and Text to every widget of the tree.
void vxui_mark_all_dirty(VXUI_State* state);
// Empties every widget's dirty flags; the render step's last act of a frame.
void vxui_clear_all_dirty(VXUI_State* state);

// Entries of the application's per-SDL-event handler table; both answer true.
// Finger motion during a pinch scales the UI by the change of the fingers'
// distance.
bool vxui_zoom_on_finger_motion(VX_App_View* app, const SDL_Event* event);
// Ctrl+wheel zooms by 0.1 per notch and is consumed; any other wheel event
// goes to the UI state.
bool vxui_zoom_on_mouse_wheel(VX_App_View* app, const SDL_Event* event);
