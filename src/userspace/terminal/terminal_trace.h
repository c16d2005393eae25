// Watching the running program from outside, for tests and benchmarks. Off
// unless the environment names a file:
//   QUORIN_TERMINAL_SCREEN_FILE=PATH  after each pass that took new shell
//       output, PATH holds the terminal's screen as text (the model's cells,
//       as a multiplexer's pane capture prints them), replaced whole.
//   QUORIN_TERMINAL_FRAME_LOG=PATH  a line "frame N PRESENT_NS CHUNKS" for
//       each presented frame, PRESENT_NS the steady clock when it was queued
//       for presentation and CHUNKS how many chunks of shell output it shows
//       at least; a line "key NS" when a key reaches the view.
#pragma once

#include <cstdint>

struct Fast_Terminal;
struct VX_Dev_App;
struct VXUI_Terminal;

void terminal_trace_open();
void terminal_trace_close();

// The reader thread finished a chunk.
void terminal_trace_output_chunk();
void terminal_trace_key();

// Around the frame update's output pacing: the frames presented since the
// last update are logged before it, the screen written after it.
void terminal_trace_before_pacing(const VX_Dev_App* app, const VXUI_Terminal* view);
void terminal_trace_after_pacing(Fast_Terminal* term, bool new_output);
