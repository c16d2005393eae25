// The application event table: one procedure per SDL event type that the
// frame loop hands every event to, after the event recorder. Types without
// an entry are ignored.
#pragma once

#include "frame_navigation.h"

#include <cstdint>

union SDL_Event;
struct VX_Dev_App;

// True keeps the program running.
using VX_App_Event_Proc = bool (*)(VX_Dev_App* app, const SDL_Event* event);

// The entry for an event type, or nullptr.
VX_App_Event_Proc vx_app_event_entry(uint32_t sdl_type);

// The recorder's half of every event: before start-up has finished nothing
// is recorded or dispatched (true); afterwards the event is recorded when
// recording is on, then dispatched through the table.
bool vxui_event_recorder_record(VX_Dev_App* app, const SDL_Event* event);

// Window to UI coordinates (`vxui_window_to_ui`) come with the screens of
// the navigation stack: frame_navigation.h.

// Entries that tests reach directly.
bool vx_app_on_ui_event(VX_Dev_App* app, const SDL_Event* event);
bool vx_app_on_finger_down(VX_Dev_App* app, const SDL_Event* event);
bool vx_app_on_finger_up(VX_Dev_App* app, const SDL_Event* event);
