// PLACEHOLDER for the render-tree pass: lays the tree out, registers every
// drawn widget in the tile registry and runs the geometry collection. The
// render-tree pass replaces this file.
#pragma once

struct VX_App;
struct VXUI_State;

void vxui_render_tree(VX_App* app, VXUI_State* state);

// The widget inspector's window, built while a state's inspector is on;
// nothing until the inspector exists.
void vxui_introspection_render(VX_App* app);
