// The frame's primitives, as the passes will draw them, folded into the
// damage tiles: every triangle of a single-instance command, every instance
// of an instanced one, every simple rectangle, line and picture, in the
// order of the passes, each with the bytes that decide its pixels (vertex
// records, instance records, atlas texels, texture identity).
#pragma once

struct Frame_Damage;
struct VX_App;
struct VXUI_State;

// After draw_phase_build; `d` has been begun for the swapchain's size.
void damage_collect_frame(VX_App* app, VXUI_State* state, Frame_Damage* d);
// What decides pixels everywhere: projection, clear colour, which pipelines
// and font textures are ready.
void damage_collect_window_state(VX_App* app, const float clear_rgba[4], Frame_Damage* d);
