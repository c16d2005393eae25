// PLACEHOLDER: see vx_stand_ins_placeholder.h.
#include "vx_stand_ins_placeholder.h"


void vx_app_init_grid_interface(VX_Dev_App*) {}
void vx_app_destroy_grid_interface(VX_Dev_App*) {}

void chart_gpu_destroy(VX_Dev_App*) {}
