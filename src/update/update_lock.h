// lock.json: the installed release and the archive digest of every package.
#pragma once

#include <cstdint>
#include <string>

#include "update_types.h"

struct Lock_File {
    int64_t schema_version = 0;
    std::string release;
    Update_Package_Map packages;
};

// Anything unreadable gives the empty record (nothing installed).
void lock_file_read(const std::string& path, Lock_File* out);
void lock_file_destroy(Lock_File& lock);

// The fixed byte layout (two-space indentation, packages in byte order).
std::string lock_file_text(const Lock_File& lock);

// Writes through ".tmp" and rename: IO_Error when the temporary file cannot be
// created or written, Atomic_Rename_Failed when the rename fails.
Update_Error lock_file_write(const std::string& path, const Lock_File& lock);
