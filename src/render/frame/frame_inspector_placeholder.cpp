// PLACEHOLDER: see frame_inspector_placeholder.h.
#include "frame_inspector_placeholder.h"

void vxui_introspection_render(VX_App*) {}
