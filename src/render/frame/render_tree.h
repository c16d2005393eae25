// The render-tree pass: brings one UI state up to date for a frame. It lays
// the tree out, rebuilds the hit-test tiles and z-orders, refreshes the
// per-widget render copies, grows the shared atlases on request, runs the
// geometry collection (which declares and writes only changed widgets),
// gives every newly ready widget its handlers, then empties the overlay and
// every dirty flag. It records no GPU commands; the draw phase draws from
// the geometry store afterwards.
//
// The frame procedure calls it when the scene is dirty; the markup loaders
// and navigation call it right after they change the state on screen.
#pragma once

#include <cstdint>

struct VX_App;
struct VXUI_State;

// Both arguments are required (a missing one stops the program).
void vxui_render_tree(VX_App* app, VXUI_State* state);

// The per-widget step of the pass: a Ready, visible widget that has not yet
// had its kind's handlers registered gets them now, once. Out-of-range
// indices are ignored.
void vxui_render_widget(VX_App* app, VXUI_State* state, int32_t index);

// The pass's two copies of the widget records, exposed for their tests.
void vxui_populate_render_data(VXUI_State* state);
void render_arrays_sync(VXUI_State* state);
