#include "vx_launcher.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "apply_plan.h"
#include "dist.h"
#include "shown_text.h"
#include "update_bundle_manifest.h"
#include "update_checksum.h"
#include "update_io.h"
#include "update_lock.h"
#include "update_staging.h"
#include "update_tar.h"

Apply_Step_Hook apply_step_hook = nullptr;

namespace {

void step_done(const char* step) {
    if (apply_step_hook) apply_step_hook(step);
}

bool write_file_synced(const std::string& path, const std::string& bytes, mode_t mode, bool exact_mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = update_write_all(fd, bytes.data(), bytes.size());
    if (ok && exact_mode) ok = fchmod(fd, mode) == 0;
    if (ok) ok = fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

bool copy_file(const std::string& src, const std::string& dst) {
    std::string bytes;
    if (!update_read_file(src, &bytes)) return false;
    return write_file_synced(dst, bytes, 0644, false);
}

bool rename_file(const std::string& src, const std::string& dst) { return rename(src.c_str(), dst.c_str()) == 0; }

void remove_dir(const std::string& path) { remove_directory_recursive(path); }

void make_dirs(const std::string& path) {
    if (path.empty() || dist_path_exists(path)) return;
    std::string parent = dist_path_parent(path);
    if (!parent.empty() && parent != path) make_dirs(parent);
    mkdir(path.c_str(), 0755);
}

unsigned launcher_mode_bits(const std::string& m, bool executable) {
    unsigned fallback = executable ? 0755 : 0644;
    if (m.empty()) return fallback;
    size_t start = (m.size() >= 2 && m[0] == '0' && (m[1] == 'o' || m[1] == 'O')) ? 2 : 0;
    if (start == m.size()) return fallback;
    unsigned value = 0;
    for (size_t i = start; i < m.size(); ++i) {
        if (m[i] < '0' || m[i] > '7') return fallback;
        value = (value << 3) | static_cast<unsigned>(m[i] - '0');
        if (value > 07777777) return fallback;
    }
    if (value == 0) return fallback;
    // setuid, setgid and sticky bits never come from a downloaded manifest.
    return value & 0777;
}

bool set_permissions(const std::string& path, const std::string& mode, bool executable) {
    return chmod(path.c_str(), launcher_mode_bits(mode, executable)) == 0;
}

bool restore_file(const std::string& src, const std::string& dst, const std::string& rel) {
    std::string bytes;
    if (!update_read_file(src, &bytes)) return false;
    const bool in_bin = dist_path_clean(rel).rfind("bin/", 0) == 0;
    mode_t mode = in_bin ? 0755 : 0644;
    struct stat st;
    if (stat(dst.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 0777;
    } else if (!in_bin && stat(src.c_str(), &st) == 0) {
        // A file of a folder the apply replaced was saved with its mode.
        mode = st.st_mode & 0777;
    }
    std::string tmp = dst + ".tmp";
    if (!write_file_synced(tmp, bytes, mode, true)) {
        unlink(tmp.c_str());
        return false;
    }
    if (rename(tmp.c_str(), dst.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    update_fsync_parent(dst);
    return true;
}

bool restore_from_rollback(const std::string& dir, const std::string& root, const std::string& data_dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return true;
    std::vector<std::string> names;
    while (struct dirent* ent = readdir(d)) {
        std::string n = ent->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    bool ok = true;
    for (const std::string& name : names) {
        std::string p = dist_path_join(dir, name);
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        std::string rel = p.substr(dist_path_clean(root).size());
        if (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
        std::string target = dist_path_join(data_dir, rel);
        if (S_ISDIR(st.st_mode)) {
            // A saved folder comes back even when empty: the apply may have
            // put a file in place of one.
            make_dirs(target);
            if (!restore_from_rollback(p, root, data_dir)) ok = false;
            continue;
        }
        // The launcher only ever saves regular files here.
        if (!S_ISREG(st.st_mode)) continue;
        if (rel == "lock.json") continue;
        make_dirs(dist_path_parent(target));
        if (!restore_file(p, target, rel)) {
            std::fprintf(stderr, "Error: Failed to restore: %s\n", shown_text_marked(target).c_str());
            ok = false;
        }
    }
    return ok;
}

bool remove_added_by_apply(const Apply_Paths& paths) {
    std::string text;
    if (!update_read_file(paths.marker_path, &text)) return !dist_path_exists(paths.marker_path);
    bool ok = true;
    std::vector<std::string> dirs;
    // A listed path is removed whatever it is now: an apply cut short may
    // have left a folder where its record says file.
    auto remove_listed = [&](const std::string& target) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            dirs.push_back(target);
        } else if (unlink(target.c_str()) != 0) {
            std::fprintf(stderr, "Error: Failed to remove: %s\n", shown_text_marked(target).c_str());
            ok = false;
        }
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\0', at);
        if (end == std::string::npos) break;  // a record cut short was never acted on
        const char kind = text[at];
        std::string rel = text.substr(at + 1, end - at - 1);
        at = end + 1;
        if (kind == marker_added_lock) {
            remove_listed(paths.lock_path);
            continue;
        }
        // The marker lies in the data folder: what it names may not lead out
        // of it. Its names are not held to the bundle's reserved names, which
        // an earlier launcher did not check below them.
        if (!update_relative_path_ok(rel) || dist_path_clean(rel) == ".") continue;
        if (kind == marker_added_dir || kind == marker_added_file) remove_listed(dist_path_join(paths.data_dir, rel));
    }
    // Deepest first (a folder's path is longer than its parent's); a folder
    // that holds something else now is kept.
    std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& dir : dirs) rmdir(dir.c_str());
    return ok;
}

Update_Error apply_files(const Apply_Paths& paths) {
    Bundle_Manifest manifest;
    Update_Error err =
        new_bundle_manifest_parse_file(dist_path_join(paths.staging_dir, "bundle_manifest.json"), &manifest);
    if (err != Update_Error::None) return err;

    struct Release_On_Exit {
        Bundle_Manifest& m;
        ~Release_On_Exit() { new_bundle_manifest_destroy(m); }
    } release_manifest{manifest};

    // Checked before anything is touched: the updater's rule for archive
    // entries (a path may not leave the data folder or replace the update
    // system's own files), and one entry per path, since a second entry
    // would fail after the first had replaced the file (its staged copy is
    // gone by then).
    std::unordered_set<std::string> seen;
    for (const Bundle_File& f : manifest.files) {
        if (!update_bundle_path_ok(f.path)) {
            std::fprintf(stderr, "Error: Unsafe path in bundle: %s\n", shown_text_marked(f.path).c_str());
            return Update_Error::Bundle_Verify_Failed;
        }
        if (!seen.insert(dist_path_clean(f.path)).second) {
            std::fprintf(stderr, "Error: Duplicate path in bundle: %s\n", shown_text_marked(f.path).c_str());
            return Update_Error::Bundle_Verify_Failed;
        }
    }
    // Nor may one path be a folder of another: the staging folder cannot
    // hold both, and the plan below counts on it.
    for (const std::string& clean : seen)
        for (size_t slash = clean.find('/'); slash != std::string::npos; slash = clean.find('/', slash + 1))
            if (seen.count(clean.substr(0, slash))) {
                std::fprintf(stderr, "Error: Bundle path is also a folder of another: %s\n",
                             shown_text_marked(clean.substr(0, slash)).c_str());
                return Update_Error::Bundle_Verify_Failed;
            }

    Apply_Plan plan;
    if (!apply_plan_make(manifest.files, paths, &plan)) return Update_Error::Bundle_Verify_Failed;

    // Backup phase: a restore puts back what was there, and the recovery
    // removes what the marker lists, so a failed or interrupted apply leaves
    // the installation as it found it. What cannot be saved refuses the
    // release (the launcher remembers it) instead of failing at every start.
    Apply_Save saved = apply_plan_save(plan, paths);
    if (saved == Apply_Save::Not_Savable) return Update_Error::Bundle_Verify_Failed;
    if (saved != Apply_Save::Ok) {
        std::fprintf(stderr, "Error: Backup phase failed: %s\n", update_error_name(Update_Error::IO_Error));
        return Update_Error::IO_Error;
    }
    update_fsync_parent(dist_path_join(paths.rollback_dir, "x"));
    step_done("backup");

    // Without the marker an interrupted apply could not be recovered, so no
    // installed file is replaced unless it exists on disk.
    if (!write_file_synced(paths.marker_path, plan.marker, 0644, false)) {
        std::fprintf(stderr, "Error: Cannot create update marker: %s\n", shown_text_marked(paths.marker_path).c_str());
        return Update_Error::IO_Error;
    }
    update_fsync_parent(paths.marker_path);
    step_done("marker");

    for (size_t i = 0; i < manifest.files.size(); ++i) {
        const Bundle_File& f = manifest.files[i];
        std::string staged = dist_path_join(paths.staging_dir, f.path);
        std::string target = dist_path_join(paths.data_dir, f.path);
        std::string bytes;
        // The updater stages regular files only; a link here would be moved
        // into place and then chmod would follow it.
        struct stat st;
        if (lstat(staged.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !update_read_file(staged, &bytes)) {
            std::fprintf(stderr, "Error: Cannot read staged file: %s\n", shown_text_marked(staged).c_str());
            return Update_Error::Bundle_Verify_Failed;
        }
        std::string digest = sha256_to_hex(sha256_of(bytes.data(), bytes.size()));
        if (f.sha256.size() != 64 || f.sha256 != digest) {
            std::fprintf(stderr, "Error: SHA-256 mismatch for: %s\n", shown_text_marked(f.path).c_str());
            return Update_Error::Bundle_Verify_Failed;
        }
        apply_plan_clear_way(plan.files[i], paths);
        make_dirs(dist_path_parent(target));
        if (!rename_file(staged, target)) {
            unlink(target.c_str());
            if (!rename_file(staged, target)) {
                std::fprintf(stderr, "Error: Failed to rename %s -> %s\n", shown_text_marked(staged).c_str(),
                             shown_text_marked(target).c_str());
                return Update_Error::IO_Error;
            }
        }
        if (!set_permissions(target, f.mode, f.executable))
            std::fprintf(stderr, "Warning: chmod failed for: %s\n", shown_text_marked(target).c_str());
        step_done("file");
    }

    err = lock_file_write(paths.lock_path, manifest.lock);
    if (err != Update_Error::None) return err;
    step_done("lock");

    unlink(paths.marker_path.c_str());
    update_fsync_parent(paths.marker_path);
    clear_directory_contents(paths.staging_dir);
    return Update_Error::None;
}
