// A line per presented frame, for the benchmarks that count how often an
// idle program draws: with QUORIN_FRAME_LOG=PATH set, every frame program
// appends "frame N MONOTONIC_NS" to PATH once the frame is presented.
#pragma once

#include <cstdint>

// Called once per successful present with the count of presented frames.
void frame_log_presented(uint64_t total_frames);
