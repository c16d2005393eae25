// The launcher: applying a staged release, recovering an interrupted apply,
// and starting the updater and the desktop shell (both stubs here).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dist.h"
#include "update_bundle_manifest.h"
#include "update_test_support.h"
#include "vx_launcher.h"

namespace {

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

struct Launcher_Test : ::testing::Test {
    Ut_Temp_Dir tmp{"launcher"};
    std::string xdg = tmp.path + "/xdg";
    std::string data = xdg + "/quorin";
    std::string reports = tmp.path + "/reports";

    void SetUp() override {
        mkdir(reports.c_str(), 0755);
        install_stub("bin/quorin_desktop");
    }

    void install_stub(const std::string& rel) {
        std::string dst = data + "/" + rel;
        ut_write_file(dst, ut_read_file(ut_build_dir() + "/tests/update/update_stub_child"));
        chmod(dst.c_str(), 0755);
    }

    void install(const std::string& rel, const std::string& bytes, mode_t mode) {
        ut_write_file(data + "/" + rel, bytes);
        chmod((data + "/" + rel).c_str(), mode);
    }

    // Stages files the way the updater leaves them: the files below staging
    // and the bundle manifest naming them.
    void stage(const std::vector<std::pair<std::string, std::string>>& files, const std::string& release = "r2",
               std::vector<Bundle_File> extra = {}) {
        Bundle_Manifest m;
        m.schema_version = 1;
        m.release = release;
        m.staged_at = "staged";
        for (const auto& [path, bytes] : files) {
            ut_write_file(data + "/staging/" + path, bytes);
            bool exec = path.rfind("bin/", 0) == 0;
            m.files.push_back(
                Bundle_File{path, ut_sha256_hex(bytes), static_cast<int64_t>(bytes.size()), exec, exec ? "0o755" : "0o644"});
        }
        for (Bundle_File& f : extra) m.files.push_back(f);
        m.lock.schema_version = 1;
        m.lock.release = release;
        m.lock.packages["core"] = std::string(64, 'c');
        ASSERT_EQ(write_bundle_manifest(data + "/staging/bundle_manifest.json", m), Update_Error::None);
    }

    std::vector<std::string> env() { return {"XDG_DATA_HOME=" + xdg, "STUB_REPORT_DIR=" + reports}; }

    Ut_Run_Result launch(std::vector<std::string> args = {}, std::vector<std::string> extra = {}) {
        args.insert(args.begin(), ut_build_dir() + "/bin/quorin_launcher");
        std::vector<std::string> e = env();
        e.insert(e.end(), extra.begin(), extra.end());
        return ut_run(args, e);
    }

    std::string report(const char* program) { return ut_read_file(reports + "/" + program + ".txt"); }

    Apply_Paths paths() const {
        return Apply_Paths{data, data + "/staging", data + "/rollback", data + "/lock.json",
                           data + "/.update_in_progress"};
    }

    // Runs apply_files in a child that ends with status 42 right after the
    // given step (counted from 0); the child's exit status.
    int apply_stopped_after(int step) {
        static int stop_after = 0;
        static int seen = 0;
        stop_after = step;
        seen = 0;
        pid_t pid = fork();
        if (pid == 0) {
            apply_step_hook = [](const char*) {
                if (seen++ == stop_after) _exit(42);
            };
            apply_files(paths());
            _exit(0);
        }
        return ut_wait(pid);
    }

    // The installed state before an update: two files and a lock file.
    void install_release_one() {
        install("bin/tool", "tool v1", 0755);
        install("lib/libx.so", "libx v1", 0644);
        ut_write_file(data + "/lock.json", "{\"schema_version\": 1, \"release\": \"r1\", \"packages\": {}}\n");
    }
    void expect_release_one() {
        EXPECT_EQ(ut_read_file(data + "/bin/tool"), "tool v1");
        EXPECT_EQ(ut_mode(data + "/bin/tool"), 0755u);
        EXPECT_EQ(ut_read_file(data + "/lib/libx.so"), "libx v1");
        EXPECT_TRUE(contains(ut_read_file(data + "/lock.json"), "\"r1\""));
        EXPECT_FALSE(ut_exists(data + "/.update_in_progress"));
    }
};

TEST_F(Launcher_Test, NothingStagedStartsUpdaterAndDesktopWithArguments) {
    install_stub("bin/quorin_updater");
    ut_write_file(data + "/bin/.crash_marker", "stale contents");
    Ut_Run_Result r = launch({"-theme", "gruvbox-dark"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(report("quorin_desktop").substr(0, 30), "args: [-theme] [gruvbox-dark]\n");
    EXPECT_EQ(ut_read_file(data + "/bin/.crash_marker"), "1\n");
    for (const char* dir : {"lib", "staging", "rollback", "config", "cache/archives"})
        EXPECT_TRUE(dist_is_dir(data + "/" + dir)) << dir;
    ASSERT_TRUE(ut_wait_for_file(reports + "/quorin_updater.txt", 30));
    std::string u = report("quorin_updater");
    EXPECT_TRUE(contains(u, "args: [--check]\n")) << u;
    EXPECT_TRUE(contains(u, "session_leader: yes\n"));
    EXPECT_TRUE(contains(u, "stdin_null: yes\n"));
}

TEST_F(Launcher_Test, ChildrenGetDefaultSignalsAndNoInheritedDescriptors) {
    install_stub("bin/quorin_updater");
    // Started the way the desktop shell starts it: SIGCHLD and SIGPIPE
    // ignored, and a stray descriptor open.
    std::string launcher = ut_build_dir() + "/bin/quorin_launcher";
    Ut_Run_Result r = ut_run({"sh", "-c", "trap '' CHLD PIPE; exec 7</dev/null; exec \"$0\"", launcher},
                             env());
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(ut_wait_for_file(reports + "/quorin_updater.txt", 30));
    for (const char* program : {"quorin_desktop", "quorin_updater"}) {
        std::string rep = report(program);
        EXPECT_TRUE(contains(rep, "fds: 0 1 2\n") || contains(rep, "fds: 0 1 2 \n")) << program << "\n" << rep;
        EXPECT_TRUE(contains(rep, "SigIgn:\t0000000000000000")) << program << "\n" << rep;
        EXPECT_TRUE(contains(rep, "SigBlk:\t0000000000000000")) << program << "\n" << rep;
    }
}

TEST_F(Launcher_Test, AppliesAStagedRelease) {
    install_release_one();
    install("share/old.txt", "unrelated", 0600);
    ut_write_file(data + "/rollback/stale/file", "from an older apply");
    stage({{"bin/tool", "tool v2"}, {"lib/libx.so", "libx v2"}, {"bin/new_tool", "new"}});
    Ut_Run_Result r = launch();
    EXPECT_EQ(r.err, "Applied pending update\n");
    EXPECT_EQ(ut_read_file(data + "/bin/tool"), "tool v2");
    EXPECT_EQ(ut_mode(data + "/bin/tool"), 0755u);
    EXPECT_EQ(ut_mode(data + "/bin/new_tool"), 0755u);
    EXPECT_EQ(ut_mode(data + "/lib/libx.so"), 0644u);
    EXPECT_EQ(ut_read_file(data + "/lock.json"),
              "{\n  \"schema_version\": 1,\n  \"release\": \"r2\",\n  \"packages\": {\n    \"core\": \"" +
                  std::string(64, 'c') + "\"\n  }\n}\n");
    // The backup holds exactly this apply's replaced files.
    EXPECT_EQ(ut_read_file(data + "/rollback/bin/tool"), "tool v1");
    EXPECT_TRUE(contains(ut_read_file(data + "/rollback/lock.json"), "\"r1\""));
    EXPECT_FALSE(ut_exists(data + "/rollback/bin/new_tool"));
    EXPECT_FALSE(ut_exists(data + "/rollback/stale"));
    EXPECT_FALSE(ut_exists(data + "/staging/bundle_manifest.json"));
    EXPECT_FALSE(ut_exists(data + "/.update_in_progress"));
    EXPECT_FALSE(ut_exists(data + "/lock.json.tmp"));
    EXPECT_EQ(ut_read_file(data + "/share/old.txt"), "unrelated");
    EXPECT_TRUE(contains(report("quorin_desktop"), "args:\n"));
}

TEST_F(Launcher_Test, EmptyBundleStillWritesTheLock) {
    ut_write_file(data + "/staging/bundle_manifest.json", "{}");
    EXPECT_EQ(launch().err, "Applied pending update\n");
    EXPECT_EQ(ut_read_file(data + "/lock.json"), "{\n  \"schema_version\": 0,\n  \"release\": \"\",\n  \"packages\": {}\n}\n");
}

// An apply stopped after each of its steps: the next start puts the
// original bytes back (or, before the marker exists, applies afresh).
TEST_F(Launcher_Test, InterruptedApplyIsRecoveredAtEveryStep) {
    const char* steps[] = {"backup", "marker", "file", "file", "file", "lock"};
    for (int k = 0; k < 6; ++k) {
        std::filesystem::remove_all(data);
        install_stub("bin/quorin_desktop");
        install_release_one();
        stage({{"bin/tool", "tool v2"}, {"lib/libx.so", "libx v2"}, {"bin/added", "added"}});
        ASSERT_EQ(apply_stopped_after(k), 42) << steps[k];
        Ut_Run_Result r = launch();
        if (k == 0) {
            // Stopped before the marker: nothing was replaced yet.
            EXPECT_EQ(r.err, "Applied pending update\n") << steps[k];
            EXPECT_EQ(ut_read_file(data + "/bin/tool"), "tool v2");
            continue;
        }
        EXPECT_EQ(r.err, "Detected interrupted update, restoring from rollback...\nRecovered from interrupted update\n")
            << "stopped after step " << k;
        expect_release_one();
        EXPECT_FALSE(ut_exists(data + "/staging/bundle_manifest.json"));
        // A file new in the release is removed with the restore.
        EXPECT_FALSE(ut_exists(data + "/bin/added")) << "stopped after step " << k;
    }
}

TEST_F(Launcher_Test, FailedRestoreKeepsTheMarkerAndDoesNotApply) {
    install_release_one();
    stage({{"bin/tool", "tool v2"}});
    ut_write_file(data + "/rollback/lib/libx.so", "libx v0");
    ut_write_file(data + "/.update_in_progress", "");
    // Something the restore cannot replace: a folder where the file goes.
    std::filesystem::remove(data + "/lib/libx.so");
    ut_write_file(data + "/lib/libx.so/blocker", "x");
    Ut_Run_Result r = launch();
    EXPECT_TRUE(contains(r.err, "Error: Failed to restore: " + data + "/lib/libx.so\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "Recovered"));
    EXPECT_TRUE(ut_exists(data + "/.update_in_progress"));
    EXPECT_EQ(ut_read_file(data + "/bin/tool"), "tool v1");  // not applied over a failed recovery
    EXPECT_TRUE(ut_exists(data + "/staging/bundle_manifest.json"));
    EXPECT_TRUE(ut_exists(reports + "/quorin_desktop.txt"));  // the desktop still starts
}

TEST_F(Launcher_Test, MarkerWithoutRollbackFolder) {
    ut_write_file(data + "/.update_in_progress", "");
    stage({{"bin/tool", "tool v2"}});
    std::filesystem::remove_all(data + "/rollback");
    Ut_Run_Result r = launch();
    EXPECT_EQ(r.err, "Detected interrupted update, restoring from rollback...\nRecovered from interrupted update\n");
    EXPECT_FALSE(ut_exists(data + "/.update_in_progress"));
    EXPECT_FALSE(ut_exists(data + "/staging/bundle_manifest.json"));  // not applied at this start
    EXPECT_FALSE(ut_exists(data + "/bin/tool"));
}

// The marker's record of what an apply added is removed whatever the names
// (an earlier launcher let lock.json/x through and made a folder lock.json),
// folders with rmdir, so the recovery ends and the next release applies.
TEST_F(Launcher_Test, RecoveryRemovesEverythingItsRecordLists) {
    struct Case {
        std::string record;
        std::vector<std::string> added;  // files the interrupted apply left
        bool had_lock;
    };
    const Case cases[] = {
        {std::string("dlock.json\0flock.json/x\0l\0", 26), {"lock.json/x"}, false},
        {std::string("dlock.json.tmp\0flock.json.tmp/x\0", 32), {"lock.json.tmp/x"}, true},
        // A file record whose path is a folder now.
        {std::string("dshare/d\0fshare/d/x\0", 20), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.substr(1, c.record.find('\0') - 1));
        std::filesystem::remove_all(data);
        install_stub("bin/quorin_desktop");
        install_release_one();
        if (!c.had_lock) unlink((data + "/lock.json").c_str());
        for (const std::string& rel : c.added) ut_write_file(data + "/" + rel, "left by the apply");
        if (c.added.empty()) mkdir((data + "/share/d/x").c_str(), 0755);
        if (c.had_lock) ut_write_file(data + "/rollback/lock.json", ut_read_file(data + "/lock.json"));
        ut_write_file(data + "/.update_in_progress", c.record);
        Ut_Run_Result r = launch();
        EXPECT_EQ(r.err, "Detected interrupted update, restoring from rollback...\nRecovered from interrupted update\n");
        EXPECT_FALSE(ut_exists(data + "/.update_in_progress"));
        for (const char* gone : {"lock.json.tmp", "share/d"}) EXPECT_FALSE(ut_exists(data + "/" + gone)) << gone;
        EXPECT_EQ(ut_exists(data + "/lock.json"), c.had_lock);
        // The next release applies.
        stage({{"bin/tool", "tool v2"}});
        EXPECT_EQ(launch().err, "Applied pending update\n");
        EXPECT_EQ(ut_read_file(data + "/bin/tool"), "tool v2");
        EXPECT_TRUE(contains(ut_read_file(data + "/lock.json"), "\"r2\""));
    }
}

TEST_F(Launcher_Test, RestoredFilesKeepTheModeOfWhatTheyReplace) {
    // Rollback copies are plain 0644 files; what they restore keeps the
    // replaced file's mode, or 0755 under bin/ when nothing is there.
    ut_write_file(data + "/rollback/bin/gone", "g");
    ut_write_file(data + "/rollback/lib/private", "p0");
    install("lib/private", "p1", 0600);
    ut_write_file(data + "/.update_in_progress", "");
    Ut_Run_Result r = launch();
    EXPECT_TRUE(contains(r.err, "Recovered from interrupted update")) << r.err;
    EXPECT_EQ(ut_read_file(data + "/bin/gone"), "g");
    EXPECT_EQ(ut_mode(data + "/bin/gone"), 0755u);
    EXPECT_EQ(ut_read_file(data + "/lib/private"), "p0");
    EXPECT_EQ(ut_mode(data + "/lib/private"), 0600u);
    EXPECT_FALSE(ut_exists(data + "/lib/private.tmp"));
}

TEST_F(Launcher_Test, UnsafeBundlePathsAreRefusedBeforeBackup) {
    for (const char* bad : {"../escape", "/tmp/abs", "a/../../escape", "lock.json", ".updater.lock",
                            ".update_in_progress", "staging/x", "rollback/x", "cache/archives/x", "config/update.json",
                            "./config/x", "", "lock.json/x", "lock.json.tmp/x", ".updater.lock/x",
                            ".update_in_progress/x", "bin/.crash_marker/x", "bin"}) {
        install_release_one();
        std::string bytes = "evil";
        ut_write_file(data + "/staging/payload", bytes);
        stage({}, "r2", {Bundle_File{bad, ut_sha256_hex(bytes), 4, false, "0o644"}});
        Ut_Run_Result r = launch();
        EXPECT_TRUE(contains(r.err, "Warning: Failed to apply staged bundle: Bundle_Verify_Failed\n")) << bad << r.err;
        EXPECT_FALSE(ut_exists(xdg + "/escape")) << bad;
        EXPECT_FALSE(ut_exists(data + "/.update_in_progress")) << bad;
        expect_release_one();
    }
}

// A path shown in a message carries no control character to the terminal.
TEST_F(Launcher_Test, MessagesMarkControlCharactersInPaths) {
    install_release_one();
    const std::string bad = "../\xC2\x9B" "2J\x1B[0m\x7F";
    stage({}, "r2", {Bundle_File{bad, std::string(64, 'a'), 1, false, "0o644"}});
    Ut_Run_Result r = launch();
    EXPECT_TRUE(contains(r.err, "Error: Unsafe path in bundle: ../?2J?[0m?\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "\xC2\x9B"));
}

TEST_F(Launcher_Test, DigestMismatchIsRolledBackAtTheSameStart) {
    install_release_one();
    std::string bytes = "tool v2";
    std::string upper = ut_sha256_hex(bytes);
    for (char& c : upper) c = static_cast<char>(toupper(c));
    ut_write_file(data + "/staging/bin/tool", bytes);
    stage({}, "r2", {Bundle_File{"bin/tool", upper, 7, true, "0o755"}});
    Ut_Run_Result r = launch();
    EXPECT_EQ(r.err, "Error: SHA-256 mismatch for: bin/tool\nWarning: Failed to apply staged bundle: Bundle_Verify_Failed\n"
                     "Restoring from rollback after the failed apply...\nRecovered from interrupted update\n");
    expect_release_one();
    EXPECT_FALSE(ut_exists(data + "/staging/bundle_manifest.json"));  // the updater stages it afresh
}

// An apply that fails part way, after it has replaced files: the saved
// versions are back before the desktop starts, never a mix of releases.
TEST_F(Launcher_Test, FailedApplyRestoresBeforeTheDesktopStarts) {
    install_release_one();
    ut_write_file(data + "/staging/lib/libx.so", "libx v2");
    stage({{"bin/tool", "tool v2"}}, "r2",
          {Bundle_File{"lib/libx.so", ut_sha256_hex("something else"), 7, false, "0o644"}});
    Ut_Run_Result r = launch({}, {"STUB_SHOW_FILE=" + data + "/bin/tool"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.err, "Error: SHA-256 mismatch for: lib/libx.so\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "Recovered from interrupted update\n")) << r.err;
    EXPECT_TRUE(contains(report("quorin_desktop"), "shown: tool v1\n")) << report("quorin_desktop");
    expect_release_one();
    // A second start has nothing to repair or apply.
    EXPECT_EQ(launch().err, "");
}

// Every file below the data folder with its digest and mode, the folders
// the launcher makes at every start and its crash marker aside.
std::map<std::string, std::string> installed_tree(const std::string& data) {
    std::map<std::string, std::string> tree;
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(data); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), data).string();
        if (rel == "staging" || rel == "rollback" || rel == "cache" || rel == "config") {
            it.disable_recursion_pending();
            continue;
        }
        if (rel == "bin/.crash_marker" || rel == ".updater.lock") continue;
        tree[rel] = it->is_directory() ? "<dir>" : ut_sha256_hex(ut_read_file(it->path().string())) + " mode " +
                                                     std::to_string(ut_mode(it->path().string()));
    }
    return tree;
}

// A checksum that fails on the last file, after files were replaced and
// added and folders made: the installation is byte for byte what it was,
// lock file included, and what the apply added is gone.
TEST_F(Launcher_Test, FailedApplyLeavesTheInstallationAsItWas) {
    for (bool had_lock : {true, false}) {
        std::filesystem::remove_all(data);
        install_stub("bin/quorin_desktop");
        install_release_one();
        install("share/old/keep.txt", "kept", 0600);
        if (!had_lock) unlink((data + "/lock.json").c_str());
        const std::map<std::string, std::string> before = installed_tree(data);
        ut_write_file(data + "/staging/lib/libx.so", "libx v2");
        stage({{"bin/tool", "tool v2"}, {"bin/added", "new"}, {"share/new/deep/doc.txt", "doc"},
               {"share/old/extra.txt", "extra"}},
              "r2", {Bundle_File{"lib/libx.so", ut_sha256_hex("not what was staged"), 7, false, "0o644"}});
        Ut_Run_Result r = launch();
        EXPECT_TRUE(contains(r.err, "Error: SHA-256 mismatch for: lib/libx.so\n")) << r.err;
        EXPECT_TRUE(contains(r.err, "Recovered from interrupted update\n")) << r.err;
        EXPECT_EQ(installed_tree(data), before) << "had a lock file: " << had_lock;
        EXPECT_FALSE(ut_exists(data + "/.update_in_progress"));
    }
}

// A release that turns an installed file into a folder (share/a becomes
// share/a/b) and a folder into a file (share/d, holding files, a deeper
// folder and an empty one, becomes a file) is applied whole; stopped after
// any step, the next start puts back exactly what was there; and a later
// release applies over it.
TEST_F(Launcher_Test, FileAndFolderSwapsApplyWholeAndRecover) {
    auto install_swap_release_one = [&] {
        std::filesystem::remove_all(data);
        install_stub("bin/quorin_desktop");
        install_release_one();
        install("share/a", "a v1", 0644);
        install("share/d/x", "x v1", 0644);
        install("share/d/sub/y", "y v1", 0750);
        mkdir((data + "/share/d/empty").c_str(), 0755);
        stage({{"bin/tool", "tool v2"}, {"share/a/b", "b v2"}, {"share/d", "d v2"}});
    };
    // Steps: backup, marker, three files, lock.
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE("stopped after step " + std::to_string(k));
        install_swap_release_one();
        const std::map<std::string, std::string> before = installed_tree(data);
        ASSERT_EQ(apply_stopped_after(k), 42);
        Ut_Run_Result r = launch();
        EXPECT_EQ(r.err, "Detected interrupted update, restoring from rollback...\nRecovered from interrupted update\n");
        EXPECT_EQ(installed_tree(data), before);
    }

    install_swap_release_one();
    EXPECT_EQ(launch().err, "Applied pending update\n");
    EXPECT_EQ(ut_read_file(data + "/share/a/b"), "b v2");
    EXPECT_EQ(ut_read_file(data + "/share/d"), "d v2");
    EXPECT_EQ(ut_read_file(data + "/bin/tool"), "tool v2");
    EXPECT_EQ(ut_read_file(data + "/rollback/share/a"), "a v1");
    EXPECT_EQ(ut_read_file(data + "/rollback/share/d/sub/y"), "y v1");
    EXPECT_TRUE(contains(ut_read_file(data + "/lock.json"), "\"r2\""));
    // And back again, then a release that changes nothing of the kind.
    stage({{"share/a", "a v3"}, {"share/d/x", "x v3"}}, "r3");
    EXPECT_EQ(launch().err, "Applied pending update\n");
    EXPECT_EQ(ut_read_file(data + "/share/a"), "a v3");
    EXPECT_EQ(ut_read_file(data + "/share/d/x"), "x v3");
    stage({{"bin/tool", "tool v4"}}, "r4");
    EXPECT_EQ(launch().err, "Applied pending update\n");
    EXPECT_EQ(ut_read_file(data + "/bin/tool"), "tool v4");
    EXPECT_TRUE(contains(ut_read_file(data + "/lock.json"), "\"r4\""));
}

// What a swap would remove but cannot save (here a FIFO in the folder that
// becomes a file) refuses the release before anything is touched; it is
// remembered as refused, not tried again at every start.
TEST_F(Launcher_Test, SwapThatCannotBeSavedIsRefusedOnce) {
    install_release_one();
    install("share/d/x", "x v1", 0644);
    ASSERT_EQ(mkfifo((data + "/share/d/pipe").c_str(), 0644), 0);
    stage({{"share/d", "d v2"}});
    Ut_Run_Result r = launch();
    EXPECT_EQ(r.err, "Error: Cannot save " + data + "/share/d/pipe: not a file or folder\n"
                     "Warning: Failed to apply staged bundle: Bundle_Verify_Failed\n");
    expect_release_one();
    EXPECT_EQ(ut_read_file(data + "/share/d/x"), "x v1");
    EXPECT_FALSE(ut_exists(data + "/staging/bundle_manifest.json"));
    EXPECT_TRUE(contains(ut_read_file(data + "/cache/refused_release.json"), "\"release\": \"r2\""));
    EXPECT_EQ(launch().err, "");
}

// A manifest naming one file twice (in any spelling), or a file and a file
// below it, is refused before the backup: the old rollback and the
// installation stay; the refused bundle leaves staging and is remembered,
// so it is not offered again.
TEST_F(Launcher_Test, DuplicatePathIsRefusedBeforeAnythingIsTouched) {
    const std::pair<const char*, const char*> pairs[] = {
        {"bin/tool", "bin/tool"}, {"bin/tool", "./bin/tool"}, {"bin/tool", "bin//tool"}, {"lib/libx.so", "lib/./libx.so"},
        {"bin/tool", "bin/tool/x"}};
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(second);
        std::filesystem::remove_all(data);
        std::filesystem::remove(reports + "/quorin_desktop.txt");
        install_stub("bin/quorin_desktop");
        install_release_one();
        ut_write_file(data + "/rollback/bin/tool", "from the previous apply");
        const std::string bytes = "v2";
        ut_write_file(data + "/staging/" + std::string(first), bytes);
        stage({}, "r2",
              {Bundle_File{first, ut_sha256_hex(bytes), 2, true, "0o755"},
               Bundle_File{second, ut_sha256_hex(bytes), 2, true, "0o755"}});
        Ut_Run_Result r = launch();
        const bool below = std::string_view(second).ends_with("/x");
        EXPECT_EQ(r.err, (below ? std::string("Error: Bundle path is also a folder of another: ") + first
                                : std::string("Error: Duplicate path in bundle: ") + second) +
                             "\nWarning: Failed to apply staged bundle: Bundle_Verify_Failed\n");
        expect_release_one();
        EXPECT_EQ(ut_read_file(data + "/rollback/bin/tool"), "from the previous apply");
        EXPECT_FALSE(ut_exists(data + "/staging/" + std::string(first)));
        EXPECT_FALSE(ut_exists(data + "/staging/bundle_manifest.json"));
        EXPECT_TRUE(contains(ut_read_file(data + "/cache/refused_release.json"), "\"release\": \"r2\""));
        EXPECT_TRUE(ut_exists(reports + "/quorin_desktop.txt"));
    }
}

TEST_F(Launcher_Test, StagedLinkIsNotMovedIntoPlace) {
    install_release_one();
    std::string outside = tmp.path + "/outside";
    ut_write_file(outside, "secret");
    chmod(outside.c_str(), 0600);
    ut_write_file(data + "/staging/bin/keep", "x");
    ASSERT_EQ(symlink(outside.c_str(), (data + "/staging/bin/tool").c_str()), 0);
    stage({}, "r2", {Bundle_File{"bin/tool", ut_sha256_hex("secret"), 6, true, "0o755"}});
    Ut_Run_Result r = launch();
    EXPECT_TRUE(contains(r.err, "Error: Cannot read staged file: " + data + "/staging/bin/tool\n")) << r.err;
    EXPECT_EQ(ut_mode(outside), 0600u);
    expect_release_one();
}

TEST_F(Launcher_Test, MarkerThatCannotBeMadeStopsTheApply) {
    install_release_one();
    stage({{"bin/tool", "tool v2"}});
    Apply_Paths p = paths();
    p.marker_path = data + "/missing-folder/.update_in_progress";
    EXPECT_EQ(apply_files(p), Update_Error::IO_Error);
    EXPECT_EQ(ut_read_file(data + "/bin/tool"), "tool v1");
    EXPECT_TRUE(ut_exists(data + "/staging/bundle_manifest.json"));
}

TEST_F(Launcher_Test, BusyUpdaterLockSkipsApplyButStillRecovers) {
    install_stub("bin/quorin_updater");
    install_release_one();
    stage({{"bin/tool", "tool v2"}});
    std::string lock_path = data + "/.updater.lock";
    int fd = open(lock_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    Ut_Run_Result r = launch();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ut_read_file(data + "/bin/tool"), "tool v1");
    EXPECT_TRUE(ut_exists(data + "/staging/bundle_manifest.json"));

    ut_write_file(data + "/rollback/bin/tool", "tool v0");
    ut_write_file(data + "/.update_in_progress", "");
    r = launch();
    EXPECT_TRUE(contains(r.err, "Recovered from interrupted update")) << r.err;
    EXPECT_EQ(ut_read_file(data + "/bin/tool"), "tool v0");
    EXPECT_TRUE(ut_exists(data + "/staging/bundle_manifest.json"));  // staging belongs to the updater
    flock(fd, LOCK_UN);
    close(fd);

    // Once free, the launcher takes the lock and lets go of it before the
    // desktop starts (no updater this time, so nothing else holds it).
    std::filesystem::remove(data + "/bin/quorin_updater");
    r = launch({}, {"STUB_LOCK_PATH=" + lock_path});
    EXPECT_EQ(r.err, "Applied pending update\n");
    EXPECT_TRUE(contains(report("quorin_desktop"), "lock_free: yes"));
}

TEST_F(Launcher_Test, ModeStrings) {
    struct Case {
        const char* mode;
        bool exec;
        unsigned want;
    };
    const Case cases[] = {
        {"0o755", false, 0755}, {"755", false, 0755}, {"0755", false, 0755}, {"0O644", true, 0644},
        {"", true, 0755},       {"", false, 0644},    {"0o", true, 0755},    {"rwx", false, 0644},
        {"0x1ff", true, 0755},  {"0", false, 0644},   {"07777", false, 0777}, {"4755", true, 0755},
        {"0o8", false, 0644},   {"77777777777777777777", false, 0644},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher_mode_bits(c.mode, c.exec), c.want) << c.mode;
}

TEST_F(Launcher_Test, MissingDesktopEndsWithStatusOne) {
    std::filesystem::remove(data + "/bin/quorin_desktop");
    Ut_Run_Result r = launch();
    EXPECT_EQ(r.status, 1);
    std::string path = data + "/bin/quorin_desktop";
    EXPECT_EQ(r.err, "Error: quorin binary not found at: " + path + "\nPlease ensure quorin is installed in: " + path + "\n");
}

TEST_F(Launcher_Test, NoDataFolderLooksInTheWorkingFolder) {
    std::string launcher = ut_build_dir() + "/bin/quorin_launcher";
    Ut_Run_Result r = ut_run({"sh", "-c", "cd \"$1\" && exec \"$0\"", launcher, tmp.path}, {"STUB_REPORT_DIR=" + reports});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Warning: Failed to initialize update system: Path_Too_Long\n"
                     "Error: quorin binary not found at: quorin_desktop\n"
                     "Please ensure quorin is installed in: quorin_desktop\n");
}

}  // namespace
