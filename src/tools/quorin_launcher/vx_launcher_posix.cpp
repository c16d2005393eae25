#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "child_setup.h"
#include "dist.h"
#include "shown_text.h"
#include "update_bundle_manifest.h"
#include "update_paths.h"
#include "update_refused.h"
#include "update_staging.h"
#include "vx_launcher.h"

namespace {

// The updater's single-instance lock, taken without waiting around the
// apply so a running updater cannot clear or rewrite staging underneath it.
int take_updater_lock(const std::string& data_dir) {
    if (data_dir.empty()) return -1;
    std::string path = dist_path_join(data_dir, ".updater.lock");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "Warning: Cannot open update lock: %s\n", shown_text_marked(path).c_str());
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void release_updater_lock(int fd) {
    if (fd < 0) return;
    flock(fd, LOCK_UN);
    close(fd);
}

// Puts the saved files and lock back and removes the marker. False when a
// restore failed: the marker then stays so the next start tries again, and
// nothing may be applied over the only backup.
bool recover_from_rollback(const Apply_Paths& paths, bool have_lock) {
    // What the apply added goes first: a file it put where a folder was, or
    // a folder where a file was, stands where the saved version goes back.
    bool ok = remove_added_by_apply(paths);
    if (dist_is_dir(paths.rollback_dir)) {
        if (!restore_from_rollback(paths.rollback_dir, paths.rollback_dir, paths.data_dir)) ok = false;
        std::string saved_lock = dist_path_join(paths.rollback_dir, "lock.json");
        if (dist_path_exists(saved_lock) && !restore_file(saved_lock, paths.lock_path, "lock.json")) {
            std::fprintf(stderr, "Error: Failed to restore: %s\n", shown_text_marked(paths.lock_path).c_str());
            ok = false;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "Error: Recovery from rollback failed: %s\n",
                     update_error_name(Update_Error::Rollback_Failed));
        return false;
    }
    unlink(paths.marker_path.c_str());
    // Staging belongs to a running updater while it holds the lock.
    if (have_lock) clear_directory_contents(paths.staging_dir);
    std::fprintf(stderr, "Recovered from interrupted update\n");
    return true;
}

void refuse_staged_release(const Apply_Paths& paths) {
    Bundle_Manifest bundle;
    if (new_bundle_manifest_parse_file(dist_path_join(paths.staging_dir, "bundle_manifest.json"), &bundle) ==
            Update_Error::None &&
        !refused_release_record(refused_release_path(), bundle.lock))
        std::fprintf(stderr, "Warning: Cannot record the refused release\n");
    new_bundle_manifest_destroy(bundle);
    // Nothing of it is kept: without the marker no recovery would clear it.
    clear_directory_contents(paths.staging_dir);
}

}  // namespace

Update_Error init_update_system() {
    Update_Error (*const getters[])(std::string*) = {get_bin_dir,      get_lib_dir,   get_staging_dir,
                                                     get_rollback_dir, get_cache_dir, get_config_dir};
    std::string cache;
    for (auto getter : getters) {
        std::string dir;
        Update_Error e = getter(&dir);
        if (e != Update_Error::None) return e;
        if (!ensure_dir(dir)) return Update_Error::Directory_Create_Failed;
        if (getter == get_cache_dir) cache = dir;
    }
    if (!ensure_dir(dist_path_join(cache, "archives"))) return Update_Error::Directory_Create_Failed;
    return Update_Error::None;
}

void spawn_updater_posix() {
    std::string bin;
    if (get_bin_dir(&bin) != Update_Error::None) return;
    std::string updater = dist_path_join(bin, "quorin_updater");
    if (!dist_path_exists(updater)) return;
    pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "Warning: Failed to fork updater process\n");
        return;
    }
    if (pid > 0) return;
    // The desktop shell ignores SIGCHLD, and an ignored disposition
    // survives exec: the updater starts from a clean slate.
    Child_Setup setup;
    setup.new_session = true;
    if (!child_setup_apply(setup)) _exit(1);
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) _exit(1);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (null_fd > 2) close(null_fd);
    char check[] = "--check";
    char* args[] = {updater.data(), check, nullptr};
    execv(updater.c_str(), args);
    _exit(1);
}

void write_crash_marker() {
    std::string bin;
    if (get_bin_dir(&bin) != Update_Error::None) return;
    std::string path = dist_path_join(bin, ".crash_marker");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char bytes[2] = {'1', '\n'};
    size_t done = 0;
    while (done < 2) {
        ssize_t n = write(fd, bytes + done, 2 - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void exec_quorin_posix(int argc, char** argv) {
    std::string bin;
    std::string program = "quorin_desktop";
    if (get_bin_dir(&bin) == Update_Error::None) program = dist_path_join(bin, "quorin_desktop");
    if (!dist_path_exists(program)) {
        std::fprintf(stderr, "Error: quorin binary not found at: %s\n", shown_text_marked(program).c_str());
        std::fprintf(stderr, "Please ensure quorin is installed in: %s\n", shown_text_marked(program).c_str());
        std::exit(1);
    }
    std::vector<char*> args;
    args.push_back(program.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    child_setup_apply(Child_Setup{});
    execv(program.c_str(), args.data());
    std::fprintf(stderr, "Error: execv failed for: %s\n", shown_text_marked(program).c_str());
    std::fprintf(stderr, "Error: Failed to execute quorin\n");
    std::exit(1);
}

int launcher_main(int argc, char** argv) {
    // Every other argument is the desktop shell's; a request for help is
    // answered here, before anything is applied or started.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h" || a == "-help") {
            std::fputs("Usage: quorin_launcher [desktop options]\n"
                       "Repairs an interrupted update, applies a staged release, starts the\n"
                       "updater in the background (quorin_updater --check) and then becomes\n"
                       "the desktop shell, to which it hands every argument.\n"
                       "See quorin_desktop --help for those options.\n",
                       stdout);
            return 0;
        }
    }
    Update_Error init = init_update_system();
    if (init != Update_Error::None)
        std::fprintf(stderr, "Warning: Failed to initialize update system: %s\n", update_error_name(init));

    Apply_Paths paths;
    paths.data_dir = get_data_dir();
    get_staging_dir(&paths.staging_dir);
    get_rollback_dir(&paths.rollback_dir);
    if (!paths.data_dir.empty()) {
        paths.lock_path = dist_path_join(paths.data_dir, "lock.json");
        paths.marker_path = dist_path_join(paths.data_dir, ".update_in_progress");
    }

    int lock_fd = take_updater_lock(paths.data_dir);
    bool have_lock = lock_fd >= 0;

    bool marker_left = false;
    if (dist_path_exists(paths.marker_path)) {
        std::fprintf(stderr, "Detected interrupted update, restoring from rollback...\n");
        marker_left = !recover_from_rollback(paths, have_lock);
    }

    if (have_lock && !marker_left && !paths.staging_dir.empty() &&
        dist_path_exists(dist_path_join(paths.staging_dir, "bundle_manifest.json"))) {
        Update_Error e = apply_files(paths);
        if (e == Update_Error::None) {
            std::fprintf(stderr, "Applied pending update\n");
        } else {
            std::fprintf(stderr, "Warning: Failed to apply staged bundle: %s\n", update_error_name(e));
            // A bundle that fails its own check fails it at every start:
            // remembered, the updater waits for a new release instead of
            // staging this one again.
            if (e == Update_Error::Bundle_Verify_Failed) refuse_staged_release(paths);
            // A failure after the marker may have replaced some files: put
            // the saved ones back now, so the desktop never starts on a mix.
            if (dist_path_exists(paths.marker_path)) {
                std::fprintf(stderr, "Restoring from rollback after the failed apply...\n");
                recover_from_rollback(paths, have_lock);
            }
        }
    }
    // An inherited lock would keep the launcher's own updater child out.
    release_updater_lock(lock_fd);

    spawn_updater_posix();
    write_crash_marker();
    exec_quorin_posix(argc, argv);
}
