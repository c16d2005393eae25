// cache/update_status.json: the outcome of the last check, for the desktop
// shell.
#pragma once

#include <string>
#include <vector>

#include "update_lock.h"
#include "update_release.h"

struct Update_Status {
    std::string checked_at;
    std::string current_release;
    std::string available_release;
    bool update_available = false;
    std::vector<std::string> packages_changed;
    bool staged = false;
    // Why the release was not staged when it was refused (a package entry
    // that is the update system's own file, a dependency cycle, a release the
    // launcher would not apply); written only when set.
    std::string refused;
};

std::string status_file_text(const Update_Status& status);
void status_file_write(const std::string& path, const Update_Status& status);

void write_update_status(const Lock_File& lock, const Release_Manifest& manifest, bool update_available,
                         const std::vector<std::string>& changed);
void write_error_status(const Lock_File& lock);
// A release that is available but will not be staged, and why.
void write_refused_status(const Lock_File& lock, const Release_Manifest& manifest, const std::string& why);
