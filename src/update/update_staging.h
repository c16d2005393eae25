// Extracting cached package archives into the staging folder.
#pragma once

#include <cstdint>
#include <string>

#include "update_diff.h"

// Caps on what one archive may decompress to, and on one file in it.
struct Update_Extract_Limits {
    uint64_t archive_output_max = 2ull << 30;
    uint64_t entry_max = 1ull << 30;
};
void update_set_extract_limits(const Update_Extract_Limits& limits);
Update_Extract_Limits update_extract_limits();

// Extracts every diff entry's cached archive into staging and writes
// staging/bundle_manifest.json last. Nothing is undone on error: the caller
// clears the staging folder.
Update_Error stage_diff_set(const Diff_Set& diff, const std::string& cache_dir, const std::string& staging_dir,
                            const Release_Manifest& manifest, const Lock_File& lock);

// Both ignore errors and never follow symbolic links.
void clear_directory_contents(const std::string& dir);
void remove_directory_recursive(const std::string& dir);
