// Applying a staged release with a backup, a progress marker and recovery.
#pragma once

#include <string>

#include "update_types.h"

struct Apply_Paths {
    std::string data_dir;
    std::string staging_dir;
    std::string rollback_dir;
    std::string lock_path;
    std::string marker_path;
};

Update_Error apply_files(const Apply_Paths& paths);

// Copies every regular file below dir back to the same place below data_dir
// (rollback/lock.json excepted) and makes every folder below dir there. False when any copy failed; the caller then
// keeps the marker so the next start tries again.
bool restore_from_rollback(const std::string& dir, const std::string& root, const std::string& data_dir);

// Removes what the apply recorded in the marker as new: files that had no
// installed version (or stand where a folder was), folders made for them
// (when empty again) and the lock file when there was none. Runs before the
// restore. False when a listed file could not be removed.
bool remove_added_by_apply(const Apply_Paths& paths);

// Puts a saved copy back through a temporary file and a rename (a running
// program cannot be truncated in place). The restored file gets the mode of
// the file it replaces, or 0755 under bin/ and the saved copy's elsewhere.
bool restore_file(const std::string& src, const std::string& dst, const std::string& rel);

bool copy_file(const std::string& src, const std::string& dst);
bool rename_file(const std::string& src, const std::string& dst);
void remove_dir(const std::string& path);
void make_dirs(const std::string& path);
// The permission bits a manifest mode string gives, limited to 0777.
unsigned launcher_mode_bits(const std::string& mode, bool executable);
bool set_permissions(const std::string& path, const std::string& mode, bool executable);

// Called after each step of apply_files ("backup", "marker", "file",
// "lock"); tests use it to stop an apply part way. Unset in the program.
using Apply_Step_Hook = void (*)(const char* step);
extern Apply_Step_Hook apply_step_hook;

// The launcher's process steps.
Update_Error init_update_system();
void spawn_updater_posix();
void write_crash_marker();
[[noreturn]] void exec_quorin_posix(int argc, char** argv);
int launcher_main(int argc, char** argv);
