// The development program's frame loop and its per-frame update.
#pragma once

struct VX_Dev_App;

// Runs until `running` is false: waits at most 4 ms for an event (polls
// with -sdl-poll), feeds every event through the recorder into the event
// table, runs the update, recreates the swapchain once a resize has been
// stable for 0.15 s, and draws a frame only when input, a redraw request or
// a resize asked for one. -run-for-frames counts iterations.
void vx_run_app(VX_Dev_App* app);

// The per-frame update: the frame counter, the script lists, due playback
// events, the widgets' upkeep and the program's own update callback.
void vx_app_on_update(VX_Dev_App* app);
