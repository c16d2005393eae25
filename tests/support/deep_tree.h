// Folder trees deeper than any path can name: each level is made and
// removed relative to its parent's descriptor, never through a full path.
// Shared by the walks' tests and benchmarks.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

struct Deep_Tree_Shape {
    int depth = 500;         // folders in the chain below the root
    int name_bytes = 255;    // length of every folder's name
    int files_per_level = 0; // files in each folder of the chain, of 1..files bytes
    int chains = 1;          // chains side by side under the root
};

// The name of level `level` of chain `chain`: as long as the shape asks,
// unlike its neighbours so a listing shows which is which.
inline std::string deep_tree_name(const Deep_Tree_Shape& shape, int chain, int level) {
    std::string name = "c" + std::to_string(chain) + "_l" + std::to_string(level) + "_";
    name.resize(size_t(shape.name_bytes), 'n');
    return name;
}

// Makes the chains under `root` (which must exist); false when a level
// could not be made (for example when descriptors run out).
inline bool deep_tree_make(const std::string& root, const Deep_Tree_Shape& shape) {
    const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return false;
    bool ok = true;
    for (int chain = 0; chain < shape.chains && ok; ++chain) {
        int dir = ::dup(top);
        for (int level = 0; level < shape.depth && ok && dir >= 0; ++level) {
            const std::string name = deep_tree_name(shape, chain, level);
            for (int f = 0; f < shape.files_per_level && ok; ++f) {
                const std::string file = "f" + std::to_string(f);
                const int fd = ::openat(dir, file.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
                const std::string bytes(size_t(f + 1), 'x');
                ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
                if (fd >= 0) ::close(fd);
            }
            ok = ok && ::mkdirat(dir, name.c_str(), 0755) == 0;
            const int next = ok ? ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            ::close(dir);
            dir = next;
            ok = ok && dir >= 0;
        }
        if (dir >= 0) ::close(dir);
    }
    ::close(top);
    return ok;
}

// Removes `root` and everything below it, however deep: rm walks relative
// to descriptors, as std::filesystem::remove_all does not.
inline void deep_tree_remove(const std::string& root) {
    const std::string command = "rm -rf -- '" + root + "'";
    if (std::system(command.c_str()) != 0) return;
}

// A fresh `root` holding the chains: whatever was there is removed first.
inline bool deep_tree_make_fresh(const std::string& root, const Deep_Tree_Shape& shape) {
    deep_tree_remove(root);
    return ::mkdir(root.c_str(), 0755) == 0 && deep_tree_make(root, shape);
}
