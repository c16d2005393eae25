// PLACEHOLDER: see vx_stand_ins_placeholder.h.
#include "vx_stand_ins_placeholder.h"

bool vxui_build_fs_tree_parallel(const std::string&, VX_Fs_Tree_Result*, std::string* error) {
    *error = "the filesystem tree is not built yet";
    return false;
}

void chart_gpu_destroy(VX_Dev_App*) {}
