// The application record's access: see the header.
#include "vx_app.h"

VX_App* vx_app_full_current() { return static_cast<VX_App*>(vx_app_current()); }

uint32_t vx_app_frame_slot(const VX_App* app) { return app->app.ctx.current_frame % DRAW_FRAME_SLOTS; }
