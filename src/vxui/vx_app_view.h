// The process-wide running application, seen through the part of its
// record the widget tree uses (VX_App_View).
#pragma once

#include "vx_app_view_record.h"

// The process-wide running application while a frame loop runs; nullptr
// until a program registers one (and after it unregisters).
VX_App_View* vx_app_current();
void vx_app_set_current(VX_App_View* app);
