// Feeding a byte stream to a detached terminal model the way the reader
// thread does, chunk by chunk, keeping each queued reply apart.
#pragma once

#include <cstdint>
#include <vector>

#include "fast_terminal.h"

void fast_replay_feed(Fast_Terminal* term, const uint8_t* bytes, size_t length, std::vector<std::vector<uint8_t>>* replies,
                      size_t chunk = 4096);
