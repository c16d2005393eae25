// PLACEHOLDER for the application shell's project root: only what the
// widget tree needs. The application record is seen through vx_app_view.h;
// events and focus are the widget tree's own (vxui_events.h, vxui_focus.h).
#pragma once

#include "vxui_types.h"

#include <string>
#include <string_view>
#include <vector>

#include "vxui_events.h"
#include "vxui_focus.h"
#include "vx_app_view.h"

struct VXUI_State;

// The project root (VX_ROOT, else empty), looked up once per process.
const std::string& find_project_root();
