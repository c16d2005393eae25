/*
 * Finds the per-user data folder from the environment, keeps it for the process, and offers path
 * helpers. The first get_data_dir() call computes the folder under a mutex and publishes it
 * through an atomic flag, so later calls take no lock. Joining, cleaning and taking a parent work
 * on text alone, while the existence checks and ensure_dir() ask the file system.
 */
#include "dist.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {

std::atomic<bool> g_computed{false};
std::mutex g_mutex;
std::string g_data_dir;

// Unset and empty variables look alike to callers, so an empty one falls through to the next.
std::string env_value(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

// Writes the shared string without locking; get_data_dir() calls it with g_mutex held.
void _compute_data_dir() {
    std::string xdg = env_value("XDG_DATA_HOME");
    if (!xdg.empty()) {
        g_data_dir = xdg;
        g_data_dir += "/quorin";
        return;
    }
    std::string home = env_value("HOME");
    if (!home.empty()) {
        g_data_dir = home;
        g_data_dir += "/.local/share/quorin";
        return;
    }
    std::string profile = env_value("USERPROFILE");
    if (!profile.empty()) {
        g_data_dir = profile;
        g_data_dir += "/.local/share/quorin";
        return;
    }
    g_data_dir.clear();
}

const std::string& get_data_dir() {
    if (!g_computed.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(g_mutex);
        // Another thread may have finished the work while this one waited for the mutex.
        if (!g_computed.load(std::memory_order_relaxed)) {
            _compute_data_dir();
            g_computed.store(true, std::memory_order_release);
        }
    }
    return g_data_dir;
}

// Clears the very string that get_data_dir() hands out by reference, so no other thread may be
// using it.
void dist_data_dir_reset_for_tests() {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_data_dir.clear();
    g_computed.store(false, std::memory_order_release);
}

std::string dist_path_clean(std::string_view path) {
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> parts;
    size_t i = 0;
    // Runs once more at the end to take the element after a final slash. "a/./b//../c" becomes
    // "a/c", and "/../x" becomes "/x".
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view el = path.substr(i, j - i);
        if (el.empty() || el == ".") {
            // skipped
        } else if (el == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(el);  // a relative path keeps leading ".."
            }
        } else {
            parts.push_back(el);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    // "" and "a/.." both become ".".
    if (out.empty()) out.push_back('.');
    return out;
}

// An empty first part makes the result absolute: "" and "x" give "/x".
std::string dist_path_join(std::string_view a, std::string_view b) {
    std::string s(a);
    s += '/';
    s += b;
    return dist_path_clean(s);
}

std::string dist_path_join(std::string_view a, std::string_view b, std::string_view c) {
    std::string s(a);
    s += '/';
    s += b;
    s += '/';
    s += c;
    return dist_path_clean(s);
}

std::string dist_path_parent(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

bool dist_path_exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link exists; dist_is_dir() follows them.
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool dist_is_dir(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ensure_dir(const std::string& path) {
    if (path.empty()) return false;
    if (dist_is_dir(path)) return true;
    std::string parent = dist_path_parent(path);
    // The result can be ignored: if the parent is still missing, mkdir fails too.
    if (!parent.empty() && parent != "/" && parent != path) ensure_dir(parent);
    if (mkdir(path.c_str(), 0755) == 0) return true;
    return dist_is_dir(path);
}
