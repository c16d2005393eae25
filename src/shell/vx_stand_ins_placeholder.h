// PLACEHOLDER for the services other subsystems bring to the development
// program: the parallel filesystem tree (editing widgets) and the chart
// renderer (visualisation widgets). Each answers as for something absent;
// their issues replace it.
#pragma once

#include <cstdint>
#include <string>

union SDL_Event;
struct VX_Dev_App;

// The filesystem tree build: node count and root size, or false with a
// message in `error`.
struct VX_Fs_Tree_Result {
    int64_t node_count = 0;
    int64_t root_size = 0;
};
bool vxui_build_fs_tree_parallel(const std::string& path, VX_Fs_Tree_Result* out, std::string* error);

void chart_gpu_destroy(VX_Dev_App* app);
