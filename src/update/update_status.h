// cache/update_status.json: the outcome of the last check, for the desktop
// shell.
#pragma once

#include <string>
#include <vector>

#include "update_lock.h"
#include "update_release.h"

struct Update_Status {
    // Empty after a check that got its answer; after a failed check the
    // time of the failure (UTC, "2026-12-27T12:34:56Z") and, in the
    // member "check_error" written only then, the Update_Error's name.
    std::string checked_at;
    std::string check_error;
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
// A failed check: `error` says why (fetch, manifest, download or staging).
void write_error_status(const Lock_File& lock, Update_Error error);
// A release that is available but will not be staged, and why.
void write_refused_status(const Lock_File& lock, const Release_Manifest& manifest, const std::string& why);

// What the status file says of the last check that failed: true with the
// time and the error's name when it records one.
bool read_failed_check(const std::string& path, std::string* checked_at, std::string* error);
