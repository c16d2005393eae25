// PLACEHOLDER: see fs_tree_placeholder.h.
#include "fs_tree_placeholder.h"

#include "jagged_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

int64_t mtime_ns(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// The tree and the four arrays grow together here, so one index addresses a node's links, size,
// type, time and name. Adding to one of them elsewhere would shift the rest.
int64_t add_node(FS_Tree* t, int64_t parent, int64_t depth, int64_t size, FS_Node_Type type, int64_t time,
                 std::string name) {
    const int64_t k = jagged_tree_add_node(&t->tree, parent, depth);
    t->sizes.push_back(size);
    t->types.push_back(type);
    t->mod_times.push_back(time);
    t->names.push_back(std::move(name));
    return k;
}

// Trailing slashes go first, because "/usr/lib/" would otherwise yield an empty name instead of
// "lib". The root "/" is kept whole, and a path without a slash is its own name.
std::string base_name(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") return path;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Children are summed before their parent is stored. A folder holding 10 bytes of files, with
// subfolders totalling 20 and 30, ends at 60. Run it once per tree: a second run would add the
// subfolder totals again.
int64_t accumulate(FS_Tree* t, int64_t node) {
    int64_t s = t->sizes[size_t(node)];
    if (t->types[size_t(node)] == FS_Node_Type::Directory) {
        for (int64_t c = t->tree.nodes[size_t(node)].first_child; c >= 0; c = t->tree.nodes[size_t(c)].next_sibling) {
            s += accumulate(t, c);
        }
        t->sizes[size_t(node)] = s;
    }
    return s;
}

}  // namespace

bool vxui_build_fs_tree_parallel(const char* path, FS_Tree* out, int* error) {
    *out = FS_Tree{};
    struct stat st{};
    // stat follows a link, so asking for a link to a folder walks that folder, unlike links met
    // further down.
    if (stat(path, &st) != 0) {
        if (error) *error = errno;
        return false;
    }
    if (error) *error = 0;
    const bool dir = S_ISDIR(st.st_mode);
    add_node(out, -1, 0, st.st_size, dir ? FS_Node_Type::Directory : FS_Node_Type::File, mtime_ns(st), base_name(path));
    if (!dir) return true;

    struct Item {
        std::string path;
        int64_t node, depth;
    };
    // An item's depth is the one its subfolders get, so node 0 at depth 0 starts with 1.
    std::vector<Item> stack{{path, 0, 1}};
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        const int fd = open(item.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;  // unreadable folders stay without children
        DIR* d = fdopendir(fd);
        if (!d) {
            // After a successful fdopendir the stream owns the descriptor and closedir closes it;
            // here it failed, so the descriptor is still ours.
            close(fd);
            continue;
        }
        std::vector<std::string> folders;
        while (dirent* e = readdir(d)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat es{};
            // A link is measured by its own size and is never a directory here, so links cannot
            // lead the walk into a loop. An entry whose status cannot be read adds nothing.
            if (fstatat(fd, e->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(es.st_mode)) {
                folders.emplace_back(name);
            } else {
                out->sizes[size_t(item.node)] += es.st_size;
            }
        }
        closedir(d);
        std::sort(folders.begin(), folders.end());
        std::vector<Item> children;
        for (std::string& name : folders) {
            std::string child_path = item.path;
            if (child_path.empty() || child_path.back() != '/') child_path += '/';
            child_path += name;
            // The size starts at 0 and collects file sizes when this folder is popped. Siblings
            // are added together before any is entered, so their indexes are consecutive.
            const int64_t k = add_node(out, item.node, item.depth, 0, FS_Node_Type::Directory, 0, std::move(name));
            children.push_back({std::move(child_path), k, item.depth + 1});
        }
        // Pushed in reverse so the walk reads folders in name order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
    }
    accumulate(out, 0);
    return true;
}
