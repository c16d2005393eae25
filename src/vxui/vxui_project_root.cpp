// Project root discovery: see the header.
#include "vxui_project_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace {

std::string join(const std::string& dir, const char* name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// stat follows symbolic links, so a link counts when its target exists and a dangling one does
// not.
bool entry_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The path without its last element; the root's parent is the root.
std::string parent_of(const std::string& dir) {
    size_t end = dir.size();
    while (end > 1 && dir[end - 1] == '/') --end;
    // The search starts at the last character before any trailing slashes: "/a/b/" finds the slash
    // at 2 and gives "/a". A relative "a" has no slash and gives an empty path, which ends the
    // upward walk.
    const size_t slash = dir.rfind('/', end - 1);
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return dir.substr(0, slash);
}

std::string working_folder() {
    // Given a null buffer and size 0, getcwd allocates the buffer itself, so it is copied and then
    // released with free.
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return {};
    std::string out(cwd);
    std::free(cwd);
    return out;
}

}  // namespace

bool is_project_root(const std::string& dir) {
    if (dir.empty()) return false;
    const bool build_file = entry_exists(join(dir, "Makefile")) || entry_exists(join(dir, "CMakeLists.txt"));
    return build_file && is_directory(join(dir, "src")) && is_directory(join(dir, "bin"));
}

std::string project_root_search(const char* vx_root, const std::string& cwd) {
    if (vx_root != nullptr && is_project_root(vx_root)) return vx_root;
    std::string dir = cwd;
    while (!dir.empty()) {
        if (is_project_root(dir)) return dir;
        std::string parent = parent_of(dir);
        // "/" is its own parent, so without the equality test the loop would never leave it.
        if (parent.empty() || parent == dir) break;
        dir = std::move(parent);
    }
    return {};
}

const std::string& find_project_root() {
    static std::once_flag once;
    static std::string root;
    // VX_ROOT and the working folder are read here once; changing either later has no effect on
    // the answer.
    std::call_once(once, [] { root = project_root_search(std::getenv("VX_ROOT"), working_folder()); });
    return root;
}
