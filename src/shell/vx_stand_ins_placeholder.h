// PLACEHOLDER for the services other subsystems bring to the development
// program: the chart renderer (visualisation widgets), which answers as for
// something absent until its issue replaces it.
#pragma once

#include <cstdint>
#include <string>

union SDL_Event;
struct VX_Dev_App;

void chart_gpu_destroy(VX_Dev_App* app);
