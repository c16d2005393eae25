// PLACEHOLDER for the services other subsystems bring to the development
// program: the grid demo interface (grid) and the chart renderer (visualisation
// widgets). Each answers as for something absent; their issues replace it.
#pragma once

#include <cstdint>
#include <string>

union SDL_Event;
struct VX_Dev_App;


void vx_app_init_grid_interface(VX_Dev_App* app);
void vx_app_destroy_grid_interface(VX_Dev_App* app);

void chart_gpu_destroy(VX_Dev_App* app);
