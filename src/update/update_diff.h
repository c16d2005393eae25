// Which packages an installation needs from a release.
#pragma once

#include <string>
#include <vector>

#include "update_lock.h"
#include "update_release.h"

struct Diff_Entry {
    std::string name;
    std::string sha256;
    bool optional = false;
};

struct Diff_Set {
    std::vector<Diff_Entry> entries;  // in the order they were added
    std::string release;
};

Diff_Set compute_diff(const Lock_File& lock, const Release_Manifest& manifest);

// Appends missing dependencies level by level: those of the diff and the
// installed packages first, then those of what was appended. A cycle among
// the dependencies reachable from them is refused with Dependency_Cycle and
// nothing appended; *cycle then reads like "a -> b -> a", and for a long
// cycle names the first packages and the count ("a -> b -> ... -> a (900
// packages)").
Update_Error expand_diff_deps(Diff_Set& diff, const Lock_File& lock, const Release_Manifest& manifest,
                              std::string* cycle = nullptr);

std::vector<std::string> diff_entry_names(const Diff_Set& diff);
void diff_set_destroy(Diff_Set& diff);
