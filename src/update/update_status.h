// cache/update_status.json: the outcome of the last check, for the desktop
// shell.
#pragma once

#include <string>
#include <vector>

#include "update_lock.h"
#include "update_release.h"

struct Update_Status {
    // Empty after a check that got its answer; after a failed or refused
    // check the time of it (UTC, "2026-12-27T12:34:56Z") and, in the member
    // "check_error" written only after a failure, the Update_Error's name.
    std::string checked_at;
    std::string check_error;
    std::string current_release;
    std::string available_release;
    bool update_available = false;
    std::vector<std::string> packages_changed;
    bool staged = false;
    // Why the release was refused, naming it ("release r2: ..."): a package
    // entry that is the update system's own file, a dependency cycle, a
    // release the launcher would not apply. Written only when set, and at
    // most k_status_refusal_bytes long, so the file stays one the desktop
    // shell reads whatever the release holds.
    std::string refused;
};

inline constexpr size_t k_status_refusal_bytes = 1024;

std::string status_file_text(const Update_Status& status);
void status_file_write(const std::string& path, const Update_Status& status);

void write_update_status(const Lock_File& lock, const Release_Manifest& manifest, bool update_available,
                         const std::vector<std::string>& changed);
// A failed check: `error` says why (fetch, manifest, download or staging).
void write_error_status(const Lock_File& lock, Update_Error error);
// A release that will not be staged, and why. It is not the release
// available: a bundle an earlier check staged is what the desktop offers.
void write_refused_status(const Lock_File& lock, const Release_Manifest& manifest, const std::string& why);

// What the status file says of the last check when it failed or refused a
// release.
struct Last_Check {
    std::string checked_at;
    std::string error;    // the Update_Error's name after a failure
    std::string refused;  // why, after a refusal
};
// True when the status file records a failed or a refused check.
bool read_last_check(const std::string& path, Last_Check* out);
