// quorin_updater: checks the release server once, downloads what the
// installation lacks into the archive cache and stages it for the launcher;
// with --status it prints what is installed and whether an update waits.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "dist.h"
#include "shown_text.h"
#include "update_checksum.h"
#include "update_config_json.h"
#include "update_diff.h"
#include "update_download.h"
#include "update_io.h"
#include "update_lock.h"
#include "update_paths.h"
#include "update_refused.h"
#include "update_release.h"
#include "update_staging.h"
#include "update_status.h"
#include "updater_curl.h"

namespace {

// Runs one update pass or prints the installation's state, as the command line chooses. A check
// takes a file lock in the data directory, loads the configuration and the lock file, fetches and
// parses the channel's manifest, and hands both to the diff step, which downloads the packages in
// the diff and, if configured, stages them. The two modes meet only through files on disk: a
// status run reads back what checks left there. Parsed structures are freed by explicit destroy
// calls, so the longer functions leave through one-pass do/while blocks that end at the cleanup.
const char* const k_help_lines[] = {
    "quorin_updater - Background update checker for Quorin",
    "",
    "Usage:",
    "  quorin_updater [options]",
    "",
    "Options:",
    "  --check, -c    Run update check (default)",
    "  --status, -s   Show current update status",
    "  --force, -f    Force check even if auto-check disabled",
    "  --verbose, -v  Show detailed output",
    "  --help, -h     Show this help",
};

void print_help() {
    for (const char* line : k_help_lines) std::printf("%s\n", line);
}

const char* bool_text(bool b) { return b ? "true" : "false"; }

// A descriptor of -1 means the lock is not held. There is no destructor, so each path after a
// successful take has to reach updater_lock_release.
struct Updater_Lock {
    int fd = -1;
};

bool updater_lock_take(const std::string& data_dir, Updater_Lock* lock) {
    ensure_dir(data_dir);
    std::string path = dist_path_join(data_dir, ".updater.lock");
    // Only the lock on this file matters, not its contents, so a file left by an earlier run is no
    // obstacle. O_CLOEXEC matters because flock belongs to the open file description: a copy
    // inherited by another program could keep the lock held after this process ends.
    lock->fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (lock->fd < 0) return false;
    // LOCK_NB makes a second updater give up at once instead of queueing behind the first. The
    // kernel drops the lock when its holder dies, so a crash leaves no stale lock.
    if (flock(lock->fd, LOCK_EX | LOCK_NB) != 0) {
        close(lock->fd);
        lock->fd = -1;
        return false;
    }
    return true;
}

void updater_lock_release(Updater_Lock* lock) {
    if (lock->fd < 0) return;
    flock(lock->fd, LOCK_UN);
    close(lock->fd);
    lock->fd = -1;
}

// Gives an empty string when there is no configuration directory. Callers pass the result straight
// to config_json_load, which therefore has to cope with an empty path.
std::string config_path() {
    std::string dir;
    if (get_config_dir(&dir) != Update_Error::None) return "";
    return dist_path_join(dir, "update.json");
}

// Judges by the presence of the bundle manifest alone, without reading it. An unknown staging
// directory counts as nothing staged.
bool staged_bundle_exists() {
    std::string staging;
    if (get_staging_dir(&staging) != Update_Error::None) return false;
    return dist_path_exists(dist_path_join(staging, "bundle_manifest.json"));
}

void run_status() {
    std::printf("Quorin Update Status\n");
    std::printf("==================\n");
    std::printf("Platform: %s\n", k_update_platform);
    std::string lock_path;
    if (get_lock_file_path(&lock_path) == Update_Error::None) {
        Lock_File lock;
        lock_file_read(lock_path, &lock);
        if (lock.release.empty()) {
            std::printf("Current release: (no lock file)\n");
        } else {
            std::printf("Current release: %s\n", shown_text_marked(lock.release).c_str());
            std::printf("Packages installed: %d\n", static_cast<int>(lock.packages.size()));
        }
        lock_file_destroy(lock);
    }
    // A failed or refused last check is never called up to date: it says
    // when and why, beside a bundle an earlier check staged.
    std::string cache;
    Last_Check last;
    // The branches below print a refusal whenever told is true and the error is empty, so they
    // rely on read_last_check returning true only for a check that failed or was refused.
    const bool told = get_cache_dir(&cache) == Update_Error::None &&
                      read_last_check(dist_path_join(cache, "update_status.json"), &last);
    const bool staged = staged_bundle_exists();
    // Exactly one line starts with "Status:". With a staged bundle that line is printed first and
    // a failure follows as "Last check failed at ..."; without one the failure line carries the
    // prefix itself.
    const char* lead = staged ? "Last" : "Status: Last";
    if (staged) std::printf("Status: Update staged (will apply on next launch)\n");
    if (told && !last.error.empty())
        std::printf("%s check failed at %s: %s\n", lead, shown_text_marked(last.checked_at).c_str(),
                    shown_text_marked(last.error).c_str());
    else if (told)
        std::printf("%s check at %s refused %s\n", lead, shown_text_marked(last.checked_at).c_str(),
                    shown_text_marked(last.refused).c_str());
    else if (!staged)
        std::printf("Status: Up to date\n");
    Update_Config config = config_json_load(config_path());
    std::printf("\n");
    std::printf("  Auto check: %s\n", bool_text(config.auto_check));
    std::printf("  Auto stage: %s\n", bool_text(config.auto_stage));
    std::printf("  Channel:    %s\n", shown_text_marked(config.channel).c_str());
    std::printf("  Server:     %s\n", shown_text_marked(config.server).c_str());
    config_json_destroy(config);
}

// False when the check failed after the manifest was accepted; the
// failure is printed and recorded in the status file.
bool check_and_stage(const Update_Config& config, const Lock_File& lock, const Release_Manifest& manifest,
                     bool verbose) {
    Diff_Set diff = compute_diff(lock, manifest);
    std::string cycle;
    // This happens before the block below, so the path has to record the refusal and destroy the
    // diff on its own. Nothing has been downloaded or staged yet.
    if (expand_diff_deps(diff, lock, manifest, &cycle) != Update_Error::None) {
        std::fprintf(stderr, "[quorin_updater] Dependency cycle in release: %s\n", shown_text_marked(cycle).c_str());
        write_refused_status(lock, manifest, "dependency cycle: " + cycle);
        diff_set_destroy(diff);
        return false;
    }
    const std::string refused_path = refused_release_path();
    Update_Error failure = Update_Error::None;
    // A refusal is recorded as such in the status file, not as a failed check.
    bool refused = false;
    // The body runs once, and break is its common exit, so the diff is destroyed on each path.
    // Setting failure before a break makes the function return false; leaving it at None counts as
    // success.
    do {
        if (diff.entries.empty()) {
            if (verbose) std::printf("[quorin_updater] Already up to date\n");
            write_update_status(lock, manifest, false, {});
            break;
        }
        // The same release would fail the launcher's check again: it waits
        // for the server to publish a new one.
        if (refused_release_matches(refused_path, staged_lock(diff, manifest, lock))) {
            std::fprintf(stderr, "[quorin_updater] Release %s was refused by the launcher; waiting for a new one\n",
                         shown_text_marked(manifest.name).c_str());
            write_refused_status(lock, manifest, "the launcher refused this release");
            // failure stays None here, so the process exits with 0 although the status file
            // records a refusal.
            break;
        }
        if (verbose) {
            std::printf("[quorin_updater] %d packages to update:\n", static_cast<int>(diff.entries.size()));
            for (const Diff_Entry& e : diff.entries)
                std::printf("  %s \xE2\x86\x92 %s\n", e.name.c_str(), shown_text_marked(e.sha256.substr(0, 12)).c_str());
        }
        std::string cache;
        if (get_cache_dir(&cache) != Update_Error::None) {
            std::fprintf(stderr, "[quorin_updater] Failed to get cache dir\n");
            failure = Update_Error::Path_Too_Long;
            break;
        }
        // A break inside the for loop leaves only that loop; this flag carries the outcome out so
        // that the surrounding block can be left as well.
        bool downloaded = true;
        for (const Diff_Entry& e : diff.entries) {
            if (verbose) {
                std::printf("[quorin_updater] Downloading %s...\n", e.name.c_str());
                // Standard output is fully buffered when it goes to a pipe or file, so without the
                // flush this line could appear only after the download it announces.
                std::fflush(stdout);
            }
            // The archive is requested by its hash; the package name serves only for messages.
            Update_Error err = download_archive(cache, config.server, e.sha256);
            if (err != Update_Error::None) {
                std::fprintf(stderr, "[quorin_updater] Failed to download %s: %s\n", e.name.c_str(),
                             update_error_name(err));
                failure = err;
                downloaded = false;
                break;
            }
        }
        // Staging is touched only after each download has succeeded, so a failed one leaves a
        // bundle staged by an earlier check in place.
        if (!downloaded) break;
        if (config.auto_stage) {
            std::string staging;
            if (get_staging_dir(&staging) != Update_Error::None) {
                std::fprintf(stderr, "[quorin_updater] Failed to get staging dir\n");
                failure = Update_Error::Staging_Dir_Not_Found;
                break;
            }
            // Starts from an empty directory, so that files of an earlier bundle cannot mix with
            // this one.
            clear_directory_contents(staging);
            if (verbose) std::printf("[quorin_updater] Staging update...\n");
            Stage_Refusal refusal;
            Update_Error err = stage_diff_set(diff, cache, staging, manifest, lock, &refusal);
            if (err != Update_Error::None) {
                // Clears what a failed attempt wrote. A leftover bundle_manifest.json would make
                // staged_bundle_exists report an update that is not complete.
                clear_directory_contents(staging);
                failure = err;
                // An empty path means an ordinary staging failure, which is recorded after the
                // block. A filled one names the offending archive entry and is recorded here as a
                // refusal; both make the function return false.
                if (refusal.path.empty()) {
                    std::fprintf(stderr, "[quorin_updater] Staging failed: %s\n", update_error_name(err));
                    break;
                }
                // A pax record may make the path a megabyte long.
                std::string why = "package " + refusal.package + " holds the entry " +
                                  update_shortened(refusal.path, 256) + ", which the installation may not take";
                std::fprintf(stderr, "[quorin_updater] Staging failed: %s: %s\n", update_error_name(err),
                             shown_text_marked(why).c_str());
                write_refused_status(lock, manifest, why);
                refused = true;
                break;
            }
            // The refusal check above has shown that this release is not the refused one, so once
            // it is staged the old record no longer applies.
            refused_release_forget(refused_path);
            write_update_status(lock, manifest, true, diff_entry_names(diff));
            if (verbose) std::printf("[quorin_updater] Update staged, will apply on next launch\n");
        } else {
            // The archives stay in the cache, and the status still names the packages as a waiting
            // update.
            if (verbose) std::printf("[quorin_updater] Auto-stage disabled, skipping staging\n");
            write_update_status(lock, manifest, true, diff_entry_names(diff));
        }
    } while (false);
    diff_set_destroy(diff);
    if (failure == Update_Error::None) return true;
    // A refusal has already been written with its reason; writing the plain error as well would
    // replace that explanation.
    if (!refused) write_error_status(lock, failure);
    return false;
}

// The manifest carries no signature and rests on the verified connection:
// a server that is not https is refused before anything is fetched.
bool server_is_https(const std::string& server) {
    static constexpr std::string_view scheme = "https://";
    if (server.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(server[i])) != scheme[i]) return false;
    return true;
}

void make_data_folders() {
    Update_Error (*const getters[])(std::string*) = {get_bin_dir,      get_lib_dir,   get_staging_dir,
                                                     get_rollback_dir, get_cache_dir, get_config_dir};
    std::string cache;
    // Stops at the first directory that cannot be named or created and reports nothing; the steps
    // that need a path ask for it again and handle the failure there. Reaching the end means the
    // cache path was set, so the archives folder is made inside an existing parent.
    for (auto getter : getters) {
        std::string dir;
        if (getter(&dir) != Update_Error::None || !ensure_dir(dir)) return;
        if (getter == get_cache_dir) cache = dir;
    }
    ensure_dir(dist_path_join(cache, "archives"));
}

// False when the check failed: every failure is printed on standard
// error, and one that reached the server is recorded in the status file.
bool run_check(bool force, bool verbose) {
    // Has to come before any transfer. Each return after it must be paired with
    // curl_global_cleanup.
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        std::fprintf(stderr, "[quorin_updater] Failed to initialize HTTP\n");
        return false;
    }
    download_file_proc = curl_download_file;
    make_data_folders();
    const std::string& data_dir = get_data_dir();
    if (data_dir.empty()) {
        std::fprintf(stderr, "[quorin_updater] Failed to get lock path\n");
        curl_global_cleanup();
        return false;
    }
    Updater_Lock instance;
    // Finding the lock taken is a success, since the other process is doing the work. The
    // configuration is not loaded yet, so only libcurl needs cleaning up.
    if (!updater_lock_take(data_dir, &instance)) {
        if (verbose) std::printf("[quorin_updater] Another updater is running\n");
        curl_global_cleanup();
        return true;
    }
    Update_Config config = config_json_load(config_path());
    bool ok = false;
    do {
        // force overrides auto_check alone; auto_stage still decides whether the downloads are
        // staged. A check that is switched off is not a failure, hence ok is set.
        if (!config.auto_check && !force) {
            if (verbose) std::printf("[quorin_updater] Auto-check disabled\n");
            ok = true;
            break;
        }
        std::string lock_path;
        if (get_lock_file_path(&lock_path) != Update_Error::None) {
            std::fprintf(stderr, "[quorin_updater] Failed to get lock file path\n");
            break;
        }
        // Once this has been read, each way out of the block must destroy it first, which is why
        // the breaks below do so and the one above does not.
        Lock_File lock;
        lock_file_read(lock_path, &lock);
        if (!server_is_https(config.server)) {
            std::fprintf(stderr, "[quorin_updater] Server %s refused: only https servers are used\n",
                         shown_text_marked(config.server).c_str());
            write_error_status(lock, Update_Error::Config_Invalid_Value);
            lock_file_destroy(lock);
            break;
        }
        std::string url = build_channel_url(config.server, k_update_platform, config.channel);
        if (verbose) {
            std::printf("[quorin_updater] Fetching manifest: %s\n", shown_text_marked(url).c_str());
            std::fflush(stdout);
        }
        std::string body;
        Update_Error err = curl_fetch_url(url, &body);
        if (err != Update_Error::None) {
            std::fprintf(stderr, "[quorin_updater] Failed to fetch manifest: %s\n", update_error_name(err));
            write_error_status(lock, err);
            lock_file_destroy(lock);
            break;
        }
        Release_Manifest manifest;
        err = release_manifest_parse(body, &manifest);
        if (err != Update_Error::None) {
            std::fprintf(stderr, "[quorin_updater] Failed to parse manifest: %s\n", update_error_name(err));
            write_error_status(lock, err);
            lock_file_destroy(lock);
            break;
        }
        if (verbose)
            std::printf("[quorin_updater] Release: %s (%d core, %d optional packages)\n",
                        shown_text_marked(manifest.name).c_str(), static_cast<int>(manifest.core.size()),
                        static_cast<int>(manifest.optional.size()));
        // The callee only borrows the configuration, lock and manifest by const reference, so they
        // are destroyed here after it returns.
        ok = check_and_stage(config, lock, manifest, verbose);
        release_manifest_destroy(manifest);
        lock_file_destroy(lock);
    } while (false);
    config_json_destroy(config);
    // Released only after all work on the cache and staging directories is done, so another
    // updater cannot start in the middle of it.
    updater_lock_release(&instance);
    curl_global_cleanup();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // libcurl is told not to touch signals, so a peer that resets the
    // connection mid-write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The last of --check and --status wins: "-s -c" runs a check and "-c -s" shows the status.
    bool status_mode = false, force = false, verbose = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--check" || a == "-c") {
            status_mode = false;
        } else if (a == "--status" || a == "-s") {
            status_mode = true;
        } else if (a == "--force" || a == "-f") {
            force = true;
        } else if (a == "--verbose" || a == "-v") {
            verbose = true;
        } else if (a == "--help" || a == "-h") {
            // Ends parsing at once, so later arguments are not examined: "-h --bogus" still exits
            // with 0.
            print_help();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "Unknown option: %s\n", argv[i]);
            print_help();
            return 1;
        }
    }
    if (status_mode) {
        // Takes no updater lock and needs no libcurl, so it can run beside a check. force and
        // verbose have no effect on it.
        run_status();
        return 0;
    }
    return run_check(force, verbose) ? 0 : 1;
}
