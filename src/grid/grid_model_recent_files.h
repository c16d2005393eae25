// The "recent_files" grid model: every file below a folder (depth 10, hidden
// names and symbolic-link targets left out), newest first, with its size and
// age, served through the Arrow grid interface so header clicks sort it and
// column filters narrow it. One state per process; an inotify watcher thread
// notes changes of the folder and the main thread rebuilds the rows.
#pragma once

#include "arrow_grid_model.h"
#include "grid_interface.h"
#include "grid_interface_registry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct Recent_File_Entry {
    std::string name;  // the directory entry's name
    std::string path;  // folder and name joined with "/"
    int64_t size;      // bytes, from the entry's own lstat
    int64_t modified;  // nanoseconds since the Unix epoch (saturated)
};

// Table columns: the three shown ones are text as the grid displays them;
// two more, not shown, hold the numbers that "Size" and "Modified" sort by.
enum Recent_Files_Column : int64_t {
    Recent_Files_Name = 0,
    Recent_Files_Size = 1,
    Recent_Files_Modified = 2,
    Recent_Files_Size_Bytes = 3,
    Recent_Files_Modified_Ns = 4,
    Recent_Files_Column_Count = 5,
};
inline constexpr int64_t RECENT_FILES_SHOWN_COLUMNS = 3;

struct Recent_Files_State {
    std::string path;
    int64_t max_files = 0;  // never negative
    Arrow_ZSC_Table* table = nullptr;
    Grid_Interface interface{};  // what the registry hands out: a pointer to this field
    Arrow_Grid_Interface_Context* arrow_ctx = nullptr;  // the interface's userdata
    // Column storage; the table's buffers point into these.
    std::vector<std::string> name_texts, size_texts, modified_texts;
    std::vector<std::string_view> name_views, size_views, modified_views;
    std::vector<int64_t> size_values, modified_values;
    std::vector<Arrow_ZSC_Column> columns;
    std::array<std::string_view, RECENT_FILES_SHOWN_COLUMNS> column_names{};
    // Watcher: -1 marks a descriptor that is not open.
    int inotify_fd = -1;
    int watch_wd = -1;
    int wake_fd = -1;  // written at shut-down to end the thread's wait
    std::thread watch_thread;
    std::atomic<bool> running{false};
    std::mutex mutex;
    bool changed = false;  // guarded by `mutex`
};

// Registry factory of "recent_files": parameters "path" (default ".") and
// "max_files" (default 50, also when the text is not an integer; a negative
// number counts as 0). The first call builds the process-wide state; later
// calls return the same interface whatever they name.
Grid_Interface* recent_files_factory(const Grid_Model_Params* params);

Recent_Files_State* recent_files_create_state(std::string_view path, int64_t max_files);
// Starts the inotify watch on the folder and the watcher thread; without
// inotify the model still lists the folder.
void recent_files_platform_init(Recent_Files_State* state);
void recent_files_watch_thread(Recent_Files_State* state);
// Rescans the folder and rebuilds the table and the interface, keeping the
// user's sort keys.
void recent_files_rebuild(Recent_Files_State* state);
void recent_files_destroy_table(Recent_Files_State* state);
// The interface's `destroy` (userdata: the Arrow context). A released
// interface is left empty, never pointing at freed memory; the next factory
// call rebuilds it.
void recent_files_destroy(void* arrow_ctx);

// Newest first; equal times by path, so a rebuild gives the same order.
bool recent_files_entry_less(const Recent_File_Entry& a, const Recent_File_Entry& b);
std::vector<Recent_File_Entry> grid_find_files_recursive(const std::string& folder);
void collect_files_recursive_impl(const std::string& folder, std::vector<Recent_File_Entry>* out, int depth);

// Cell texts: "1023 B", "1.5 KB", ...; "5 sec ago", "3 min ago", "2 hr ago",
// "4 days ago", else the modification date "YYYY-MM-DD" (UTC).
std::string recent_files_size_text(int64_t size);
std::string recent_files_age_text(int64_t modified_ns, int64_t now_ns);
// The whole text as an integer: optional sign, base prefix 0b, 0o, 0d or
// 0x, digits with underscores. False when it does not parse or overflows.
bool recent_files_parse_integer(std::string_view text, int64_t* out);

// The process-wide state, or nil before the first factory call.
Recent_Files_State* recent_files_state();
// Main thread, once per frame: when the watcher saw a change, rebuilds and
// returns the interface whose rows changed; nil otherwise.
Grid_Interface* recent_files_apply_changes();
// Stops and joins the watcher, closes its descriptors and frees the state.
// Runs at exit once a watcher was started; safe to call more than once.
void recent_files_shutdown();
