// File helpers shared by the update files: whole-file reads, the one string
// escaping rule of the fixed-layout writers, and the write-to-".tmp"-then-
// rename step that keeps readers from ever seeing half a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t k_update_max_write = 1073741824;  // bytes per write call

// Reads the whole file; false when it cannot be opened or read.
bool update_read_file(const std::string& path, std::string* out);

// Writes all bytes to an open descriptor in pieces of at most 1 GiB.
bool update_write_all(int fd, const char* data, size_t size);

// Appends the text quoted and escaped: tab, line feed, carriage return,
// quote and backslash get a backslash; other characters are copied as UTF-8;
// bytes that are not valid UTF-8 become U+FFFD.
void update_append_quoted(std::string& out, std::string_view text);

// The text cut to at most max_bytes, at a character boundary, with "..."
// in place of what was cut (within the limit); unchanged when it fits.
std::string update_shortened(std::string_view text, size_t max_bytes);

enum class Update_Write_Result { Ok, Open_Failed, Write_Failed, Rename_Failed };

// Writes to path + ".tmp" (mode 0644), fsyncs it, renames it over the path
// and fsyncs the folder. A failed rename removes the temporary file; a failed
// write leaves it for the next write to truncate. The parent folder is made
// when missing.
Update_Write_Result update_write_file_atomic(const std::string& path, std::string_view text);

// Makes the folder entry of a rename or a new file durable.
void update_fsync_parent(const std::string& path);
