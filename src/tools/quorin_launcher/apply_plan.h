// How the files of a staged bundle meet the installation, worked out before
// anything is touched: what the backup saves, what the apply adds (the
// marker's records, which the recovery removes), and which installed file
// or folder stands where a new file or folder goes.
#pragma once

#include <string>
#include <vector>

#include "update_bundle_manifest.h"
#include "vx_launcher.h"

// Records of the marker file, each a kind byte, a relative path and a NUL.
constexpr char marker_added_file = 'f';
constexpr char marker_added_dir = 'd';
constexpr char marker_added_lock = 'l';  // no path: there was no lock file

enum class Installed_Kind { Missing, File, Folder };

struct Apply_File_Plan {
    std::string clean;  // the bundle path, cleaned
    // What is installed at the path now: a folder there is saved whole and
    // removed before the new file takes its place.
    Installed_Kind installed = Installed_Kind::Missing;
    // A folder of the path that is an installed file now (the release turns
    // it into a folder): saved and removed first. Empty when there is none.
    std::string file_in_the_way;
};

struct Apply_Plan {
    std::vector<Apply_File_Plan> files;  // in manifest order
    std::vector<std::string> files_in_the_way;  // each once
    std::string marker;
};

// False, with the path on standard error, when something the apply would
// replace is neither a regular file nor a folder (it could not be saved).
bool apply_plan_make(const std::vector<Bundle_File>& files, const Apply_Paths& paths, Apply_Plan* plan);

enum class Apply_Save { Ok, Failed, Not_Savable };

// Copies into the emptied rollback folder what the plan replaces, each at
// its own relative path, and the lock file. Not_Savable names the entry on
// standard error.
Apply_Save apply_plan_save(const Apply_Plan& plan, const Apply_Paths& paths);

// Makes way for one planned file just before it is moved into place: the
// file that stands where its folder goes, or the folder where it goes.
void apply_plan_clear_way(const Apply_File_Plan& file, const Apply_Paths& paths);
