// The development program's frame loop and its per-frame update.
#pragma once

struct VX_Dev_App;

// Runs until `running` is false: waits for an event (polls with
// -sdl-poll), feeds every event through the recorder into the event table,
// runs the update, recreates the swapchain once a resize has been stable
// for 0.15 s, and draws a frame only when input, a redraw request or a
// resize asked for one. -run-for-frames counts iterations. The wait is
// 4 ms while passes are counted (a frame limit, playback, scripts) and for
// a moment after input or a frame; an idle window sleeps until the earliest
// pass asked for (loop_wake.h), at most 0.1 s.
// What a quit does to the pass it arrives in.
enum class Loop_Quit {
    // The development program: the loop ends when the quit is handled, or
    // right after the update that pushed it.
    Ends_At_Once,
    // The program frame: the pass still runs the update and draws when a
    // redraw was requested or a resize is due; a quit pushed during the
    // update ends the loop after that pass.
    Finishes_Pass,
};

void vx_run_app(VX_Dev_App* app, Loop_Quit quit = Loop_Quit::Ends_At_Once);

// The per-frame update: the frame counter, the script lists, due playback
// events, the widgets' upkeep and the program's own update callback.
void vx_app_on_update(VX_Dev_App* app);
