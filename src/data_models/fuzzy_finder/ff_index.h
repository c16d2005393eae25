// The fuzzy finder's path index: relative paths under a base folder,
// collected by one synchronous walk with skip rules, depth and count limits
// and an optional regular-expression filter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzy_finder {

enum class FF_Char_Class : uint8_t { Lower = 0, Upper = 1, Digit = 2, Delimiter = 3, Non_Ascii = 4 };

inline constexpr int64_t kDefaultMaxFiles = 100000;

struct FF_Spec {
    std::string_view base_dir;  // the widget's copy
    int64_t max_results = 100;
    int64_t max_files = kDefaultMaxFiles;
    int64_t max_depth = 0;  // 0 = unlimited
    bool ignore_hidden = true;
    std::vector<std::string> ignore_patterns;
    std::string_view path_filter_regex;  // the widget's copy; empty = no filter
    bool include_files = true;
    bool include_directories = false;
};

// One path of the index as an offset into path_storage: the storage grows
// (and moves) during the walk, so views are only made once it has ended.
struct FF_Path_Span {
    uint32_t offset;
    uint32_t length;
};

struct FF_State {
    std::vector<std::string_view> paths;  // views into path_storage, valid once walk_complete is set
    std::vector<FF_Path_Span> spans;
    std::string path_storage;
    FF_Spec spec;
    bool walk_complete = false;
    // Paths the walk found after max_files was reached: counted, not stored.
    int64_t not_indexed = 0;
};

enum class FF_Create_Result : uint8_t { Ok = 0, Invalid_Filter = 1 };

// Normalises the settings and walks spec.base_dir. An expression that does
// not compile gives Invalid_Filter (logged with its position) and no index.
FF_Create_Result ff_create(const FF_Spec& spec, FF_State** out);
void ff_destroy(FF_State* state);
void store_path(FF_State* state, std::string_view path);

// Test seam: read every entry as DT_UNKNOWN, as on file systems that do not
// report entry types.
void ff_set_ignore_entry_types(bool ignore);

}  // namespace fuzzy_finder
