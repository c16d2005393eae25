#include "update_diff.h"

#include "update_io.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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

namespace {

// The first cycle reachable from roots in the "depends" graph, as the names
// along it with the first repeated at the end; empty when there is none.
// Each name is entered once, so a long chain costs its length, not its square.
std::vector<std::string> find_dependency_cycle(const std::vector<std::string>& roots,
                                               const Release_Manifest& manifest) {
    enum class Mark : uint8_t { Open, Done };
    std::unordered_map<std::string_view, Mark> marks;
    struct Frame {
        std::string_view name;
        const std::vector<std::string>* deps;
        size_t next;
    };
    std::vector<Frame> stack;
    auto deps_of = [&](std::string_view name) -> const std::vector<std::string>* {
        auto it = manifest.depends.find(std::string(name));
        return it == manifest.depends.end() ? nullptr : &it->second;
    };
    for (const std::string& root : roots) {
        if (marks.count(root)) continue;
        marks.emplace(root, Mark::Open);
        stack.push_back(Frame{root, deps_of(root), 0});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (!top.deps || top.next == top.deps->size()) {
                marks[top.name] = Mark::Done;
                stack.pop_back();
                continue;
            }
            std::string_view d = (*top.deps)[top.next++];
            auto seen = marks.find(d);
            if (seen == marks.end()) {
                marks.emplace(d, Mark::Open);
                stack.push_back(Frame{d, deps_of(d), 0});
            } else if (seen->second == Mark::Open) {
                std::vector<std::string> cycle;
                size_t i = stack.size();
                while (i > 0 && stack[i - 1].name != d) --i;
                for (size_t k = i - 1; k < stack.size(); ++k) cycle.emplace_back(stack[k].name);
                cycle.emplace_back(d);
                return cycle;
            }
        }
    }
    return {};
}

// A cycle may run through every package of a release: its text names the
// first few, each cut short, and the count, so that it stays a line.
std::string dependency_cycle_text(const std::vector<std::string>& cycle) {
    constexpr size_t k_names_shown = 8;
    constexpr size_t k_name_bytes = 64;
    const size_t packages = cycle.size() - 1;  // the first comes again at the end
    std::string text;
    for (size_t i = 0; i < cycle.size(); ++i) {
        if (packages > k_names_shown + 2 && i == k_names_shown) {
            text += " -> ...";
            i = cycle.size() - 1;
        }
        if (i) text += " -> ";
        text += update_shortened(cycle[i], k_name_bytes);
    }
    if (packages > k_names_shown + 2) text += " (" + std::to_string(packages) + " packages)";
    return text;
}

}  // namespace

Update_Error expand_diff_deps(Diff_Set& diff, const Lock_File& lock, const Release_Manifest& manifest,
                              std::string* cycle_text) {
    // The diff's names, then the installed ones; entries appended while
    // walking join the end, so each level's dependencies are appended after
    // the whole level before it, and every name is looked at once.
    std::vector<std::string> queue;
    queue.reserve(diff.entries.size() + lock.packages.size());
    for (const Diff_Entry& e : diff.entries) queue.push_back(e.name);
    for (const auto& [name, digest] : lock.packages) queue.push_back(name);

    std::vector<std::string> cycle = find_dependency_cycle(queue, manifest);
    if (!cycle.empty()) {
        if (cycle_text) *cycle_text = dependency_cycle_text(cycle);
        return Update_Error::Dependency_Cycle;
    }

    std::unordered_set<std::string> present;
    for (const Diff_Entry& e : diff.entries) present.insert(e.name);
    for (size_t qi = 0; qi < queue.size(); ++qi) {
        // By index: the queue grows while it is walked.
        auto deps = manifest.depends.find(queue[qi]);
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
            queue.push_back(d);
        }
    }
    return Update_Error::None;
}

std::vector<std::string> diff_entry_names(const Diff_Set& diff) {
    std::vector<std::string> names;
    for (const Diff_Entry& e : diff.entries) names.push_back(e.name);
    return names;
}

void diff_set_destroy(Diff_Set& diff) { diff = Diff_Set{}; }
