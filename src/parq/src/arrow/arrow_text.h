// Text forms of the Arrow values that have no number or string of their own
// (intervals, UUIDs, binary), shared by every reader that shows cells, so a
// value reads the same in the dump tool and in the grid.
#pragma once

#include <cstdint>
#include <string>

// A month-day-nanosecond interval (16 bytes: months i32, days i32, nanos
// i64, little-endian) as "Mmo Dd Nns".
void arrow_append_interval(const uint8_t* value, std::string* out);

// 16 bytes as a UUID in its 8-4-4-4-12 form, lower-case hex.
void arrow_append_uuid(const uint8_t* bytes, std::string* out);

// Bytes as "0x" and lower-case hex. With max_bytes >= 0 at most that many
// bytes are shown and a cut value ends in an ellipsis.
void arrow_append_hex(const uint8_t* bytes, int64_t n, int64_t max_bytes, std::string* out);
