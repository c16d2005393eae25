// Text renderings of a terminal model for the test tools and tests.
#pragma once

#include <string>
#include <vector>

#include "fast_terminal.h"

// The visible screen the way a multiplexer's pane capture prints it: one line
// per row, empty cells as spaces, right halves of wide characters left out,
// trailing spaces trimmed, UTF-8.
std::string fast_dump_text(Fast_Terminal* term);
// Every cell with cursor and wrap flags; the format is described by
// FAST_DUMP_CELLS_FORMAT.
std::string fast_dump_cells(Fast_Terminal* term);
// One reply per line, lower-case hex byte pairs separated by spaces.
std::string fast_dump_replies(const std::vector<std::vector<uint8_t>>& replies);
void fast_append_utf8(std::string& out, uint32_t cp);

extern const char* const FAST_DUMP_CELLS_FORMAT;
