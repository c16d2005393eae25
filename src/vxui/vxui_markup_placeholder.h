// PLACEHOLDER for the services of other subsystems that markup properties
// reach: the grid model registry.
// Their own subsystems replace this file.
#pragma once

#include "vxui_state.h"

#include <string>
#include <string_view>
#include <unordered_map>

using Grid_Model_Params = std::unordered_map<std::string, std::string>;
using Grid_Model_Factory = Grid_Interface* (*)(const Grid_Model_Params* params);

// Makes `name` known to the grid model registry (replacing an earlier
// factory of that name); a null factory removes it.
void grid_interface_registry_register(std::string_view name, Grid_Model_Factory factory);
// A new model of the registered `name`, or nullptr when no such model exists.
Grid_Interface* grid_interface_registry_create(std::string_view name, const Grid_Model_Params* params);
// Fills a grid's header height from its model.
void grid_compute_header_height(VXUI_Grid* grid);

