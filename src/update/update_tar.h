// ustar reading for package archives, streamed: headers are checked as they
// arrive and file data goes straight to a sink. pax and GNU long-name
// records are applied to the entry they describe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update_types.h"

constexpr size_t k_update_max_archive_entries = 500;

struct Tar_Entry {
    std::string path;  // as stored (after long-name records)
    int64_t size = 0;
    char type = '0';        // '0' file, '5' folder
    std::string_view data;  // tar_parse only: a view into the archive
};

// True when a relative path stays below the folder it is joined to: not
// empty, no leading "/", no ".." element, no NUL.
bool update_relative_path_ok(std::string_view path);

// True when a bundle path may be written below staging and below the data
// folder: a relative path that is neither one of the update system's own
// files and folders nor below one, and, for a file, not the programs' folder
// bin itself. The updater and the launcher use this same rule, so a bundle
// the updater staged never fails at every start.
bool update_bundle_path_ok(std::string_view path, bool folder = false);

// Where accepted entries go. A file's data follows its begin in one or more
// calls, then its end; a folder has a begin only.
struct Tar_Sink {
    Update_Error (*entry_begin)(void* user, const Tar_Entry& entry);
    Update_Error (*entry_data)(void* user, const char* data, size_t size);
    Update_Error (*entry_end)(void* user);
    void* user;
};

struct Tar_Stream {
    enum class State { Header, Extension, File_Data, Skip_Data, Skip_Padding, End };
    State state = State::Header;
    char header[512];
    size_t header_fill = 0;
    char extension_type = 0;
    std::string extension;
    uint64_t remaining = 0;
    uint64_t padding = 0;
    std::optional<std::string> pending_path;
    std::optional<int64_t> pending_size;
    size_t accepted = 0;
    uint64_t max_entry_size = 0;
    std::string refused_path;  // the entry whose path was refused
    Tar_Sink sink{};
};

void tar_stream_init(Tar_Stream* t, uint64_t max_entry_size, Tar_Sink sink);
// Errors: Bundle_Extract_Failed (layout, an entry over the size cap),
// Bundle_Verify_Failed (unsafe path), Bundle_Too_Many_Files (more than 500
// files and folders), or what the sink returned.
Update_Error tar_stream_feed(Tar_Stream* t, const char* data, size_t size);
// At the end of the input: data cut short is Bundle_Extract_Failed.
Update_Error tar_stream_finish(Tar_Stream* t);

// The whole archive at once; entries' data views point into it.
Update_Error tar_parse(std::string_view archive, uint64_t max_entry_size, std::vector<Tar_Entry>* out);
