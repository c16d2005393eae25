// What the desktop shell reads of the update files: its own view of the
// per-user data folder and the updater's status file.
#pragma once

#include <cstdint>
#include <string>

// The per-user data folder as the desktop shell finds it: XDG_DATA_HOME/quorin
// when that variable is set and non-empty, else HOME/.local/share/quorin when
// HOME is, else empty. Read from the environment at every call.
std::string desktop_data_dir();

// The status file is a few hundred bytes; a larger one counts as nothing.
inline constexpr uint64_t UPDATE_STATUS_MAX_BYTES = uint64_t(64) << 10;

// Reads the updater's status file. True exactly when it parses as a JSON5
// object whose member "staged" is the boolean true; *release then holds the
// member "available_release" when that is a string, else empty. A missing,
// empty or malformed file, a name that is not a regular file, one larger
// than UPDATE_STATUS_MAX_BYTES, or an empty path, counts as nothing staged
// and empties *release.
bool parse_update_status(const std::string& path, std::string* release);
