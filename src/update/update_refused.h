// A staged release the launcher would not apply, remembered so the updater
// does not stage the same release again at every check. It is told apart
// from a new release by its name and package digests, the "lock" the
// bundle would have installed.
#pragma once

#include <string>

#include "update_lock.h"

// cache/refused_release.json, or empty when the data folder is unknown.
std::string refused_release_path();

// True when the record names exactly this release and package set.
bool refused_release_matches(const std::string& path, const Lock_File& would_install);

// Records the release; false when it could not be written.
bool refused_release_record(const std::string& path, const Lock_File& would_install);

void refused_release_forget(const std::string& path);
