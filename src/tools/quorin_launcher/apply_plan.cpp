#include "apply_plan.h"

#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "dist.h"
#include "shown_text.h"
#include "update_staging.h"

namespace {

void not_savable(const std::string& path) {
    std::fprintf(stderr, "Error: Cannot save %s: not a file or folder\n", shown_text_marked(path).c_str());
}

void add_record(std::string& marker, char kind, const std::string& rel) {
    marker += kind;
    marker += rel;
    marker += '\0';
}

// A regular file, or a link to one, is saved by copying what it holds, as
// before; a link that leads nowhere counts as nothing there, and the new
// file replaces it.
Installed_Kind installed_kind(const std::string& path, bool* savable) {
    *savable = true;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return Installed_Kind::Missing;
    if (S_ISDIR(st.st_mode)) return Installed_Kind::Folder;
    struct stat to;
    if (stat(path.c_str(), &to) != 0) return Installed_Kind::Missing;
    if (S_ISREG(to.st_mode)) return Installed_Kind::File;
    *savable = false;
    return Installed_Kind::Missing;
}

Apply_Save save_file(const std::string& src, const std::string& dst) {
    make_dirs(dist_path_parent(dst));
    return copy_file(src, dst) ? Apply_Save::Ok : Apply_Save::Failed;
}

// A folder the release turns into a file, with everything in it: the
// recovery copies back files and makes the folders again, empty ones too.
Apply_Save save_tree(const std::string& src, const std::string& dst) {
    make_dirs(dst);
    if (!dist_is_dir(dst)) return Apply_Save::Failed;
    DIR* d = opendir(src.c_str());
    if (!d) return Apply_Save::Failed;
    std::vector<std::string> names;
    while (struct dirent* ent = readdir(d)) {
        std::string n = ent->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    for (const std::string& name : names) {
        const std::string from = dist_path_join(src, name);
        const std::string to = dist_path_join(dst, name);
        struct stat st;
        if (lstat(from.c_str(), &st) != 0) return Apply_Save::Failed;
        Apply_Save saved;
        if (S_ISDIR(st.st_mode)) {
            saved = save_tree(from, to);
        } else if (S_ISREG(st.st_mode)) {
            // Nothing stands there at the restore to take the mode from.
            saved = copy_file(from, to) && chmod(to.c_str(), st.st_mode & 0777) == 0 ? Apply_Save::Ok
                                                                                     : Apply_Save::Failed;
        } else {
            not_savable(from);
            saved = Apply_Save::Not_Savable;
        }
        if (saved != Apply_Save::Ok) return saved;
    }
    return Apply_Save::Ok;
}

}  // namespace

bool apply_plan_make(const std::vector<Bundle_File>& files, const Apply_Paths& paths, Apply_Plan* plan) {
    *plan = Apply_Plan{};
    std::unordered_set<std::string> dirs, in_the_way;
    for (const Bundle_File& f : files) {
        Apply_File_Plan p;
        p.clean = dist_path_clean(f.path);
        const std::string target = dist_path_join(paths.data_dir, p.clean);
        bool savable = true;
        p.installed = installed_kind(target, &savable);
        if (!savable) {
            not_savable(target);
            return false;
        }
        if (p.installed != Installed_Kind::File) {
            // Folders shallow first, as make_dirs creates them. Below a file
            // that is in the way nothing exists, so every deeper folder is
            // new as well.
            for (size_t slash = p.clean.find('/'); slash != std::string::npos; slash = p.clean.find('/', slash + 1)) {
                const std::string dir = p.clean.substr(0, slash);
                const std::string installed_dir = dist_path_join(paths.data_dir, dir);
                if (dist_is_dir(installed_dir)) continue;
                struct stat st;
                if (lstat(installed_dir.c_str(), &st) == 0) {
                    // Only a plain file in the way is saved and removed; a
                    // link or anything else there is left alone.
                    if (!S_ISREG(st.st_mode)) {
                        not_savable(installed_dir);
                        return false;
                    }
                    p.file_in_the_way = dir;
                    if (in_the_way.insert(dir).second) plan->files_in_the_way.push_back(dir);
                }
                if (dirs.insert(dir).second) add_record(plan->marker, marker_added_dir, dir);
            }
            add_record(plan->marker, marker_added_file, p.clean);
        }
        plan->files.push_back(std::move(p));
    }
    if (!dist_path_exists(paths.lock_path)) add_record(plan->marker, marker_added_lock, "");
    return true;
}

Apply_Save apply_plan_save(const Apply_Plan& plan, const Apply_Paths& paths) {
    if (dist_is_dir(paths.rollback_dir)) clear_directory_contents(paths.rollback_dir);
    make_dirs(paths.rollback_dir);
    auto saved_at = [&](const std::string& rel) { return dist_path_join(paths.rollback_dir, rel); };
    auto installed_at = [&](const std::string& rel) { return dist_path_join(paths.data_dir, rel); };
    for (const Apply_File_Plan& f : plan.files) {
        Apply_Save saved = Apply_Save::Ok;
        if (f.installed == Installed_Kind::File) saved = save_file(installed_at(f.clean), saved_at(f.clean));
        if (f.installed == Installed_Kind::Folder) saved = save_tree(installed_at(f.clean), saved_at(f.clean));
        if (saved != Apply_Save::Ok) return saved;
    }
    for (const std::string& rel : plan.files_in_the_way)
        if (save_file(installed_at(rel), saved_at(rel)) != Apply_Save::Ok) return Apply_Save::Failed;
    if (dist_path_exists(paths.lock_path) && !copy_file(paths.lock_path, saved_at("lock.json")))
        return Apply_Save::Failed;
    return Apply_Save::Ok;
}

void apply_plan_clear_way(const Apply_File_Plan& file, const Apply_Paths& paths) {
    if (!file.file_in_the_way.empty()) {
        const std::string in_the_way = dist_path_join(paths.data_dir, file.file_in_the_way);
        struct stat st;
        // Once removed for an earlier file of the same folder, a folder
        // stands there.
        if (lstat(in_the_way.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(in_the_way.c_str());
    }
    if (file.installed == Installed_Kind::Folder) remove_dir(dist_path_join(paths.data_dir, file.clean));
}
