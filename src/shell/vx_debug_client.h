// The debug shared-memory client: an outside debugging tool creates a 1 MiB
// region with a header, starts vx with "--debug-shm PATH", and vx maps the
// region, checks the header and writes its clock base and state into it.
// Progress goes to standard error as "DEBUG:" lines, whether or not the
// option is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr size_t DEBUG_SHM_SIZE = 1u << 20;
// "VXDB" from the most significant byte down: the region reads "BDXV".
inline constexpr uint32_t DEBUG_SHM_MAGIC = 0x56584442u;
inline constexpr uint32_t DEBUG_SHM_VERSION = 1;
// The client's fields end here; a shorter file is refused.
inline constexpr size_t DEBUG_SHM_MIN_FILE = 264;

enum class Debug_Client_State : uint32_t { Running = 1 };

// Byte offsets of the header fields.
inline constexpr size_t DEBUG_SHM_OFFSET_FREQUENCY = 8;
inline constexpr size_t DEBUG_SHM_OFFSET_START = 64;
inline constexpr size_t DEBUG_SHM_OFFSET_STATE = 260;

// The region, mapped read-write and checked, or nullptr. A path beginning
// "/vx_debug_" names a POSIX shared-memory object; anything else a file,
// which must be a regular file of at least DEBUG_SHM_MIN_FILE bytes.
uint8_t* debug_shm_open(const std::string& path);

// `args` excludes the program name.
void debug_client_init(const std::vector<std::string>& args);
bool debug_client_active();
uint8_t* debug_client_region();
// Forgets the region (the mapping stays until the process ends).
void debug_client_shutdown();
