// staging/bundle_manifest.json: what the updater staged and the lock the
// launcher writes once the files are in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update_lock.h"

struct Bundle_File {
    std::string path;
    std::string sha256;
    int64_t size = 0;
    bool executable = false;
    std::string mode;
};

struct Bundle_Manifest {
    int64_t schema_version = 0;
    std::string release;
    std::string staged_at;
    std::vector<Bundle_File> files;
    Lock_File lock;
    bool macos_bundle_mode = false;
};

// The fixed byte layout.
std::string bundle_manifest_text(const Bundle_Manifest& manifest);

// Writes through ".tmp" and rename: Staging_Write_Failed or
// Atomic_Rename_Failed on failure.
Update_Error write_bundle_manifest(const std::string& path, const Bundle_Manifest& manifest);

// The launcher's reader: a repeated member name anywhere refuses the file.
Update_Error new_bundle_manifest_parse(std::string_view text, Bundle_Manifest* out);
Update_Error new_bundle_manifest_parse_file(const std::string& path, Bundle_Manifest* out);
void new_bundle_manifest_destroy(Bundle_Manifest& manifest);
