// The end of a device context: every object in a fixed order, the pipeline
// cache saved for the next start, and the report of handles still live.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ovk {

struct Context;

// Waits for the device, destroys everything that exists and reports leaks.
// Never fails; the context must not be used afterwards. The window is the
// caller's.
void destroy_context(Context& ctx);

// Releases every object still live in the handle pools, logging one line per
// object; returns how many there were.
uint32_t destroy_all_remaining_resources(Context& ctx);

// Saves the cache data into a new file beside `path` (created exclusively,
// so a link planted in the working folder is never written through), then
// renames it over `path`, so a crash never leaves a half-written cache.
// Mode 0644 less the umask; a failure is logged.
bool write_file_atomically(const std::string& path, std::span<const uint8_t> data);

}  // namespace ovk
