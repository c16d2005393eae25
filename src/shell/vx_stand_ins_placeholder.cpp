// PLACEHOLDER: see vx_stand_ins_placeholder.h.
#include "vx_stand_ins_placeholder.h"

bool vxui_build_fs_tree_parallel(const std::string&, VX_Fs_Tree_Result*, std::string* error) {
    *error = "the filesystem tree is not built yet";
    return false;
}

void vx_app_init_grid_interface(VX_Dev_App*) {}
void vx_app_destroy_grid_interface(VX_Dev_App*) {}

void chart_gpu_destroy(VX_Dev_App*) {}
