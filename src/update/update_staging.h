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

// The archive entry whose path made staging fail with Bundle_Verify_Failed.
struct Stage_Refusal {
    std::string package;
    std::string path;
};

// Extracts every diff entry's cached archive into staging and writes
// staging/bundle_manifest.json last. Nothing is undone on error: the caller
// clears the staging folder. An entry refused for its path is named in
// *refusal when given.
Update_Error stage_diff_set(const Diff_Set& diff, const std::string& cache_dir, const std::string& staging_dir,
                            const Release_Manifest& manifest, const Lock_File& lock,
                            Stage_Refusal* refusal = nullptr);

// The lock file the staged bundle installs: every core package, the
// installed optionals the release still lists, and the optionals the diff
// adds.
Lock_File staged_lock(const Diff_Set& diff, const Release_Manifest& manifest, const Lock_File& lock);

// Both ignore errors and never follow symbolic links.
void clear_directory_contents(const std::string& dir);
void remove_directory_recursive(const std::string& dir);
