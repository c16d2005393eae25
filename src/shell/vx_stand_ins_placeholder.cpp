// PLACEHOLDER: see vx_stand_ins_placeholder.h.
#include "vx_stand_ins_placeholder.h"


void chart_gpu_destroy(VX_Dev_App*) {}
