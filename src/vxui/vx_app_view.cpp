// The process-wide running application: see vx_app_view.h.
#include "vx_app_view.h"

namespace {
VX_App_View* g_current_app = nullptr;
}

VX_App_View* vx_app_current() { return g_current_app; }
void vx_app_set_current(VX_App_View* app) { g_current_app = app; }
