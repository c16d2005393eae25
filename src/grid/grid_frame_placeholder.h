// PLACEHOLDER for the grid's frame geometry builder (background, header,
// bands, lines and visible cells). It declares and writes nothing yet; the
// grid drawing work replaces this file.
#pragma once

#include "geometry_store.h"
#include "vxui_grid_record.h"

// mode bit 0: declare (count into the result), bit 1: write into `slot`.
Geometry_Decl grid_frame_build(VXUI_Grid* grid, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
                               Widget_Geometry_Context* ctx, int mode);
