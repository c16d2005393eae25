// A solid 24-bit BMP in memory, for tests that need a picture file the
// image loader decodes.
#pragma once

#include "test_png.h"
#include "vxui_types.h"

#include <string>

inline std::string test_bmp_solid(int w, int h, VXUI_Color c) { return test_bmp_solid_bytes(w, h, c.red, c.green, c.blue); }
