// The frame procedure: one recorded, submitted and presented frame per
// main-loop iteration.
#pragma once

#include "vx_app.h"

// Records, submits and presents one frame. Failures are logged.
void render_frame(VX_App* app);

// The callback a VX_App installs as mark_scene_dirty of each state it
// shows (with itself as the user data).
void vx_app_mark_scene_dirty(void* app);

// Whether a producer's slot holds simple rectangles (lines) to draw.
bool producer_has_simple_rects(const Producer_Entry& producer);
bool producer_has_simple_lines(const Producer_Entry& producer);

// The start of every frame: when the last frame used more than 80 % of the
// frame geometry buffer and twice the size stays within 256 MiB, a buffer of
// twice the size replaces it. The new buffer is made first; on failure the
// old buffer and size stay. The replaced buffer is destroyed once no frame
// in flight can read it.
void frame_geometry_buffer_grow(VX_App* app);

// Makes `fresh`, a buffer of `size` bytes, the frame geometry buffer; one
// the frame had before is retired like a grown one. The frame writes the
// buffer through its host mapping: a buffer without one is destroyed and
// refused (false, with a message), and the frame's buffer stays as it was.
bool frame_geometry_buffer_adopt(VX_App* app, ovk::Buffer_Handle fresh, uint64_t size);

// The clear colour of a frame: the first widget's background when it is a
// Window, converted like every widget colour, else (0.2, 0.3, 0.4, 1).
void frame_clear_color(VX_App* app, float out[4]);

// Releases what the frame procedure owns (the capture buffer, retired
// buffers, the frame geometry buffer).
void render_frame_destroy(VX_App* app);
