// PLACEHOLDER: see vx_stand_ins_placeholder.h.
#include "vx_stand_ins_placeholder.h"

bool vxui_build_fs_tree_parallel(const std::string&, VX_Fs_Tree_Result*, std::string* error) {
    *error = "the filesystem tree is not built yet";
    return false;
}

void vxui_event_recorder_init(VX_Dev_App*, const std::string&) {}
bool vxui_event_player_init(VX_Dev_App*, const std::string&) { return false; }
bool vxui_event_player_feed(VX_Dev_App*) { return true; }
void vxui_event_recording_save_and_free(VX_Dev_App*) {}

void chart_gpu_destroy(VX_Dev_App*) {}
