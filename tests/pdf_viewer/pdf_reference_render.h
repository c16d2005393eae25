// The engine's own rendering of a page, made straight through its API (its
// own rasterising device on a white RGB pixmap), as the reference the
// viewer's page drawing is compared with. Independent of the viewer's
// engine boundary: it opens the file in a context of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Page `index` of the file drawn at exactly width x height pixels (the page
// box stretched to them), rows of red, green, blue bytes. False when the
// engine could not open or draw it.
bool reference_render_page(const std::string& path, int index, int width, int height, std::vector<uint8_t>* rgb);
