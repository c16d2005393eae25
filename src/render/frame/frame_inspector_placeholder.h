// PLACEHOLDER for the widget inspector's window, built while a state's
// inspector is on. The inspector replaces this file.
#pragma once

struct VX_App;

// Nothing until the inspector exists.
void vxui_introspection_render(VX_App* app);
