// PLACEHOLDER: see grid_frame_placeholder.h.
#include "grid_frame_placeholder.h"

// Ignores its arguments and returns an empty declaration in either mode.
Geometry_Decl grid_frame_build(VXUI_Grid*, const Geometry_Snapshot*, Geometry_Slot*, Widget_Geometry_Context*, int) {
    return Geometry_Decl{};
}
