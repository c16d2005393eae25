// A line per presented frame, for the benchmarks and tests that count how
// often and how much an idle program draws: with QUORIN_FRAME_LOG=PATH set,
// every frame program appends "frame N MONOTONIC_NS X0 Y0 X1 Y1" to PATH
// once the frame is presented, the last four the rectangle of pixels it
// drew again (all zero when it drew none).
#pragma once

#include "frame_damage.h"

#include <cstdint>

// Called once per successful present with the count of presented frames.
void frame_log_presented(uint64_t total_frames, const Damage_Rect& drawn);
