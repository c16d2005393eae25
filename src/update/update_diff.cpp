#include "update_diff.h"

#include <set>

Diff_Set compute_diff(const Lock_File& lock, const Release_Manifest& manifest) {
    Diff_Set diff;
    diff.release = manifest.name;
    for (const auto& [name, digest] : manifest.core) {
        auto it = lock.packages.find(name);
        if (it != lock.packages.end() && it->second == digest) continue;
        diff.entries.push_back(Diff_Entry{name, digest, false});
    }
    for (const auto& [name, digest] : manifest.optional) {
        auto it = lock.packages.find(name);
        if (it == lock.packages.end() || it->second == digest) continue;
        diff.entries.push_back(Diff_Entry{name, digest, true});
    }
    return diff;
}

void expand_diff_deps(Diff_Set& diff, const Lock_File& lock, const Release_Manifest& manifest) {
    for (;;) {
        std::set<std::string> present;
        std::vector<std::string> queue;
        for (const Diff_Entry& e : diff.entries) {
            present.insert(e.name);
            queue.push_back(e.name);
        }
        for (const auto& [name, digest] : lock.packages) queue.push_back(name);
        bool added = false;
        for (const std::string& n : queue) {
            auto deps = manifest.depends.find(n);
            if (deps == manifest.depends.end()) continue;
            for (const std::string& d : deps->second) {
                if (lock.packages.count(d) || present.count(d)) continue;
                std::string digest;
                if (auto c = manifest.core.find(d); c != manifest.core.end()) {
                    digest = c->second;
                } else if (auto o = manifest.optional.find(d); o != manifest.optional.end()) {
                    digest = o->second;
                }
                if (digest.empty()) continue;
                diff.entries.push_back(Diff_Entry{d, digest, manifest.optional.count(d) > 0});
                present.insert(d);
                added = true;
            }
        }
        if (!added) return;
    }
}

std::vector<std::string> diff_entry_names(const Diff_Set& diff) {
    std::vector<std::string> names;
    for (const Diff_Entry& e : diff.entries) names.push_back(e.name);
    return names;
}

void diff_set_destroy(Diff_Set& diff) { diff = Diff_Set{}; }
