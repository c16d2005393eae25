// Per-frame temporary texts: strings that grid models and cell formatting
// hand out for the current frame (ages, cut commands, formatted numbers that
// did not fit the cell text buffer). They stay valid until the next reset,
// which the grid's per-frame upkeep does at the start of each frame.
#pragma once

#include <string>
#include <string_view>

std::string_view grid_temp_text(std::string text);
// printf-style into a temporary text.
std::string_view grid_temp_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void grid_temp_text_reset();
