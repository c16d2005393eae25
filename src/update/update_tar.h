// ustar reading for package archives, with pax and GNU long-name records
// applied to the entry they describe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update_types.h"

constexpr size_t k_update_max_archive_entries = 500;

struct Tar_Entry {
    std::string path;  // as stored (after long-name records)
    int64_t size = 0;
    char type = '0';        // '0' file, '5' folder
    std::string_view data;  // view into the decompressed archive
};

// True when a bundle path may be written below staging and below the data
// folder: not empty, no leading "/", no ".." element, and not one of the
// update system's own files and folders. The updater and the launcher use
// this same rule, so a bundle the updater staged never fails at every start.
bool update_bundle_path_ok(std::string_view path);

// Parses the decompressed archive. Errors: Bundle_Extract_Failed (layout,
// data past the end, an entry over max_entry_size), Bundle_Verify_Failed
// (unsafe path), Bundle_Too_Many_Files (more than 500 files and folders).
Update_Error tar_parse(std::string_view archive, uint64_t max_entry_size, std::vector<Tar_Entry>* out);
