// quorin_updater against a real HTTPS server on 127.0.0.1 with a test
// certificate authority; certificate checking stays on throughout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include "update_desktop_poll.h"
#include "update_test_support.h"

namespace {

// Compared whole with the program's output, both for --help and after an unknown option, so a
// changed word in the updater's help has to be changed here too.
const char* const k_help =
    "quorin_updater - Background update checker for Quorin\n"
    "\n"
    "Usage:\n"
    "  quorin_updater [options]\n"
    "\n"
    "Options:\n"
    "  --check, -c    Run update check (default)\n"
    "  --status, -s   Show current update status\n"
    "  --force, -f    Force check even if auto-check disabled\n"
    "  --verbose, -v  Show detailed output\n"
    "  --help, -h     Show this help\n";

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    // rfind from position 0 can match only at the start of the line, and the comparison adds 0 or
    // 1. On the server's request log this counts the requests whose path begins with the prefix.
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Gives each test its own data folder, server root and running server. Members are built in the
// order they are declared, so tmp has to come before the paths made from it. They are destroyed in
// reverse, which stops the server before its root folder is deleted.
struct Updater_Test : ::testing::Test {
    Ut_Temp_Dir tmp{"updater"};
    std::string xdg = tmp.path + "/xdg";
    std::string data = xdg + "/quorin";
    std::string srv = tmp.path + "/srv";
    Ut_Https_Server server;
    std::map<std::string, std::string> digests;  // package → archive digest

    // The order matters: the routes exist before the server starts, and the config can be written
    // only afterwards because url() needs the port that start() reads. If the assertion fails, the
    // body of the test is not run.
    void SetUp() override {
        ut_write_file(srv + "/routes.json", "{}");
        ASSERT_TRUE(server.start(srv));
        set_config("{server: '" + server.url() + "'}");
    }

    void set_config(const std::string& text) { ut_write_file(data + "/config/update.json", text); }
    // Tests call this while the server is running, to switch a fault on or off between two runs of
    // the updater.
    void set_routes(const std::string& json) { ut_write_file(srv + "/routes.json", json); }

    // The archive is served under its own digest, the way the updater asks for it. Adding the same
    // name again replaces its entry in `digests` but leaves the older archive on the server, so
    // the next publish() offers the new content.
    std::string add_package(const std::string& name, const std::string& description) {
        std::string bytes = ut_make_archive(tmp.path + "/pkg.tar.zst", description);
        std::string d = ut_sha256_hex(bytes);
        ut_write_file(srv + "/archives/" + d + ".tar.zst", bytes);
        digests[name] = d;
        return d;
    }

    // Every name in `core` must have gone through add_package first, since digests[] would
    // otherwise insert an empty digest. {"core", "extra"} becomes "core": {"core": "<digest>",
    // "extra": "<digest>"}, and an empty list becomes "core": {}, a release without packages.
    // Publishing to the same channel replaces the release before it.
    void publish(const std::string& release, const std::vector<std::string>& core,
                 const std::string& channel = "dev") {
        std::string m = "{\"schema_version\": 1, \"platform\": \"linux_x86_64\", \"name\": \"" + release +
                        "\", \"core\": {";
        for (size_t i = 0; i < core.size(); ++i)
            m += (i ? ", \"" : "\"") + core[i] + "\": \"" + digests[core[i]] + "\"";
        m += "}}";
        ut_write_file(srv + "/releases/linux_x86_64/" + channel + ".json", m);
    }

    std::vector<std::string> env(bool with_ca = true) {
        std::vector<std::string> e = {"XDG_DATA_HOME=" + xdg, "QUORIN_UPDATER_TEST_TIMEOUT=20"};
        if (with_ca) e.push_back("QUORIN_UPDATER_TEST_CA=" + ut_ca_dir() + "/ca.pem");
        return e;
    }

    static std::string updater() { return ut_build_dir() + "/tests/update/quorin_updater_test_build"; }

    // The extra variables go last because child_environment lets a later entry replace an earlier
    // one of the same name: passing QUORIN_UPDATER_TEST_TIMEOUT=3 overrides the 20 set by env().
    Ut_Run_Result run(std::vector<std::string> args, std::vector<std::string> extra_env = {}, bool with_ca = true) {
        args.insert(args.begin(), updater());
        std::vector<std::string> e = env(with_ca);
        e.insert(e.end(), extra_env.begin(), extra_env.end());
        return ut_run(args, e);
    }

    // Puts the stub where the launcher looks for the desktop program. ut_write_file creates a
    // plain file, so the execute bits have to be added, and the folder named by STUB_REPORT_DIR
    // must exist before the launch.
    void install_desktop_stub() {
        ut_write_file(data + "/bin/quorin_desktop", ut_read_file(ut_build_dir() + "/tests/update/update_stub_child"));
        chmod((data + "/bin/quorin_desktop").c_str(), 0755);
        mkdir((tmp.path + "/reports").c_str(), 0755);
    }
    Ut_Run_Result launch() {
        return ut_run({ut_build_dir() + "/bin/quorin_launcher"},
                      {"XDG_DATA_HOME=" + xdg, "STUB_REPORT_DIR=" + tmp.path + "/reports"});
    }

    // Reads the file anew on each call, so a copy taken before another run() shows the older
    // state. It is "" if no status was written.
    std::string status_file() { return ut_read_file(data + "/cache/update_status.json"); }
    std::string manifest_path() const { return "/releases/linux_x86_64/dev.json"; }
};

TEST_F(Updater_Test, FirstInstallStagesThenSecondRunDownloadsNothing) {
    std::string core = add_package("core", R"({"entries": [{"name": "bin/tool", "data": "v1"}]})");
    std::string extra = add_package("extra", R"({"entries": [{"name": "lib/x.so", "data": "x1"}]})");
    publish("2026.1", {"core", "extra"});

    Ut_Run_Result r = run({"--verbose"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string p = "[quorin_updater] ";
    EXPECT_TRUE(contains(r.out, p + "Fetching manifest: " + server.url() + manifest_path() + "\n")) << r.out;
    EXPECT_TRUE(contains(r.out, p + "Release: 2026.1 (2 core, 0 optional packages)\n"));
    // The three escaped bytes are the UTF-8 arrow that stands between a package name and the first
    // 12 digits of its digest.
    EXPECT_TRUE(contains(r.out, p + "2 packages to update:\n  core \xE2\x86\x92 " + core.substr(0, 12) + "\n"));
    EXPECT_TRUE(contains(r.out, p + "Downloading extra...\n"));
    EXPECT_TRUE(contains(r.out, p + "Staging update...\n"));
    EXPECT_TRUE(contains(r.out, "[quorin_updater] Update staged, will apply on next launch\n"));
    EXPECT_EQ(ut_read_file(data + "/staging/bin/tool"), "v1");
    EXPECT_TRUE(ut_exists(data + "/staging/bundle_manifest.json"));
    EXPECT_TRUE(ut_exists(data + "/cache/archives/" + core + ".tar.zst"));
    // The first run also prepares the installation's own folders, although nothing has been
    // applied to them yet.
    for (const char* dir : {"bin", "lib", "rollback"}) EXPECT_TRUE(ut_exists(data + "/" + dir)) << dir;
    // No comma follows "staged", so it is the last member: a good check records neither a refusal
    // nor an error after it.
    EXPECT_TRUE(contains(status_file(), "\"packages_changed\": [\"core\", \"extra\"],\n  \"staged\": true\n"));
    EXPECT_EQ(count_prefix(server.requests(), "/archives/"), 2);

    // Nothing installed yet, but both archives are cached: a quiet second
    // run fetches only the manifest and stages again.
    Ut_Run_Result again = run({});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "");
    // The count still stands at 2 after both runs, so the second took its archives from the cache,
    // while the manifest below was fetched once by each run.
    EXPECT_EQ(count_prefix(server.requests(), "/archives/"), 2);
    EXPECT_EQ(count_prefix(server.requests(), manifest_path()), 2);
    EXPECT_TRUE(ut_exists(data + "/staging/bundle_manifest.json"));
}

TEST_F(Updater_Test, ChangedPackageStagesOnlyWhatChanged) {
    std::string core = add_package("core", R"({"entries": [{"name": "bin/tool", "data": "v1"}]})");
    add_package("extra", R"({"entries": [{"name": "lib/x.so", "data": "x2"}]})");
    publish("2026.2", {"core", "extra"});
    // The lock names core with the digest just published and extra with 64 times 'e', a digest of
    // the right form that differs from the published one. Of the two packages only extra has
    // changed.
    ut_write_file(data + "/lock.json", "{schema_version: 1, release: '2026.1', packages: {core: '" + core +
                                           "', extra: '" + std::string(64, 'e') + "'}}");
    Ut_Run_Result r = run({"-v"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "[quorin_updater] 1 packages to update:\n  extra ")) << r.out;
    EXPECT_EQ(count_prefix(server.requests(), "/archives/"), 1);
    EXPECT_EQ(ut_read_file(data + "/staging/lib/x.so"), "x2");
    // core matches the lock, so its files are left out of the bundle; the launcher is expected to
    // keep the installed ones.
    EXPECT_FALSE(ut_exists(data + "/staging/bin/tool"));
    std::string status = status_file();
    EXPECT_TRUE(contains(status, "\"current_release\": \"2026.1\",\n  \"available_release\": \"2026.2\",")) << status;

    // Once installed, the same release is up to date.
    ut_write_file(data + "/lock.json", "{schema_version: 1, release: '2026.2', packages: {core: '" + core +
                                           "', extra: '" + digests["extra"] + "'}}");
    r = run({"-v"});
    EXPECT_TRUE(contains(r.out, "[quorin_updater] Already up to date\n"));
    EXPECT_TRUE(contains(status_file(), "\"update_available\": false,\n  \"packages_changed\": [],"));
}

// The whole cycle: the updater stages, the launcher applies and starts the
// desktop, and the next check finds the installation current.
TEST_F(Updater_Test, StagedReleaseIsAppliedByTheLauncher) {
    std::string core = add_package("core", R"({"entries": [{"name": "bin/tool", "data": "v1"},
                                                           {"name": "share/doc.txt", "data": "doc"}]})");
    publish("2026.1", {"core"});
    ASSERT_EQ(run({}).status, 0);
    std::string stub = ut_read_file(ut_build_dir() + "/tests/update/update_stub_child");
    ut_write_file(data + "/bin/quorin_desktop", stub);
    chmod((data + "/bin/quorin_desktop").c_str(), 0755);
    std::string reports = tmp.path + "/reports";
    mkdir(reports.c_str(), 0755);
    // Arguments given to the launcher have to reach the desktop program unchanged, which the
    // stub's report shows further down.
    Ut_Run_Result l = ut_run({ut_build_dir() + "/bin/quorin_launcher", "--flag", "value"},
                             {"XDG_DATA_HOME=" + xdg, "STUB_REPORT_DIR=" + reports});
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.err, "Applied pending update\n");
    EXPECT_EQ(ut_read_file(data + "/bin/tool"), "v1");
    // Neither entry states a mode in its description, yet the file under bin must come out
    // executable and the document not.
    EXPECT_EQ(ut_mode(data + "/bin/tool"), 0755u);
    EXPECT_EQ(ut_mode(data + "/share/doc.txt"), 0644u);
    // The first 23 characters are exactly the args line with its newline; the rest of the report
    // is not compared.
    EXPECT_EQ(ut_read_file(reports + "/quorin_desktop.txt").substr(0, 23), "args: [--flag] [value]\n");
    // Compared byte for byte, so the member order, the indentation and the final newline of the
    // lock file are all fixed by this test.
    EXPECT_EQ(ut_read_file(data + "/lock.json"), "{\n  \"schema_version\": 1,\n  \"release\": \"2026.1\",\n"
                                                 "  \"packages\": {\n    \"core\": \"" + core + "\"\n  }\n}\n");
    Ut_Run_Result r = run({"-v"});
    EXPECT_TRUE(contains(r.out, "[quorin_updater] Already up to date\n")) << r.out;
    // find() must return the length of the header, which means the block follows the platform line
    // directly with nothing between them.
    EXPECT_EQ(run({"--status"}).out.find("Current release: 2026.1\nPackages installed: 1\nStatus: Up to date\n"),
              std::string("Quorin Update Status\n==================\nPlatform: linux_x86_64\n").size());
}

// Releases that turn a file into a folder and a folder into a file are
// staged once and applied whole; the release after them applies as well.
TEST_F(Updater_Test, FileAndFolderSwapsAreApplied) {
    install_desktop_stub();
    add_package("core", R"({"entries": [{"name": "share/a", "data": "a1"}, {"name": "share/d/x", "data": "x1"}]})");
    publish("r1", {"core"});
    ASSERT_EQ(run({}).err, "");
    ASSERT_EQ(launch().err, "Applied pending update\n");
    // In r1 share/a was a file and share/d a folder holding x. Here share/a has to become a folder
    // and share/d a file, so neither new entry can be written until the old one is out of the way.
    add_package("core", R"({"entries": [{"name": "share/a/b", "data": "b2"}, {"name": "share/d", "data": "d2"}]})");
    publish("r2", {"core"});
    EXPECT_EQ(run({}).err, "");
    EXPECT_EQ(launch().err, "Applied pending update\n");
    EXPECT_EQ(ut_read_file(data + "/share/a/b"), "b2");
    EXPECT_EQ(ut_read_file(data + "/share/d"), "d2");
    EXPECT_TRUE(contains(run({"-v"}).out, "[quorin_updater] Already up to date\n"));
    // The launch used up the bundle, so a check that finds nothing new must not go on claiming
    // that one is staged.
    EXPECT_FALSE(contains(status_file(), "\"staged\": true"));
    // r3 has the same shape as r2 with new content, which shows that the swap left nothing behind
    // to block a later update.
    add_package("core", R"({"entries": [{"name": "share/a/b", "data": "b3"}, {"name": "share/d", "data": "d3"}]})");
    publish("r3", {"core"});
    EXPECT_EQ(run({}).err, "");
    EXPECT_EQ(launch().err, "Applied pending update\n");
    EXPECT_EQ(ut_read_file(data + "/share/d"), "d3");
}

TEST_F(Updater_Test, StatusModePrintsTheBlock) {
    Ut_Run_Result r = run({"--status"});
    EXPECT_EQ(r.status, 0);
    // Without a lock file the "Packages installed" line is left out, and the state counts as up to
    // date because no check has failed and nothing is staged.
    EXPECT_EQ(r.out, "Quorin Update Status\n==================\nPlatform: linux_x86_64\n"
                     "Current release: (no lock file)\nStatus: Up to date\n\n"
                     "  Auto check: true\n  Auto stage: true\n  Channel:    dev\n  Server:     " +
                         server.url() + "\n");
    // The lock uses bare keys and single quotes, which the reader has to accept. Its two packages
    // give the count of 2 below, and the mere presence of a bundle manifest makes the status
    // "staged".
    ut_write_file(data + "/lock.json", "{release: 'r7', packages: {a: 'x', b: 'y'}}");
    ut_write_file(data + "/staging/bundle_manifest.json", "{}");
    // This replaces the whole config, so the server set by SetUp is gone and the block shows the
    // built-in default address.
    set_config("{auto_stage: false, channel: 'beta'}");
    r = run({"-c", "-s"});  // the last mode named wins
    EXPECT_EQ(r.out, "Quorin Update Status\n==================\nPlatform: linux_x86_64\n"
                     "Current release: r7\nPackages installed: 2\n"
                     "Status: Update staged (will apply on next launch)\n\n"
                     "  Auto check: true\n  Auto stage: false\n  Channel:    beta\n"
                     "  Server:     https://release.invalid\n");
    // A failed last check is said beside the bundle an earlier one staged.
    ut_write_file(data + "/cache/update_status.json",
                  "{\"checked_at\": \"2026-01-02T03:04:05Z\", \"staged\": true, \"check_error\": \"Network_Failed\"}");
    r = run({"--status"});
    EXPECT_TRUE(contains(r.out, "Status: Update staged (will apply on next launch)\n"
                                "Last check failed at 2026-01-02T03:04:05Z: Network_Failed\n\n"))
        << r.out;
    // Showing the status must work from local files alone: after three runs the server has not had
    // a single request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Updater_Test, OptionsHelpAndUnknownOptions) {
    // The plain word is ignored, and --bogus after --help is never complained about, so parsing
    // ends at --help.
    Ut_Run_Result help = run({"extra", "--help", "--bogus"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, k_help);
    // An unknown letter, a lone dash, two short options joined and a value attached to an option
    // are all refused. The bad option stands before --help and wins: status 1, the complaint on
    // standard error and the help on standard output.
    for (const char* bad : {"-x", "-", "-fv", "--verbose=1"}) {
        Ut_Run_Result r = run({bad, "--help"});
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(r.err, std::string("Unknown option: ") + bad + "\n");
        EXPECT_EQ(r.out, k_help);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Updater_Test, AutoCheckAndAutoStageSettings) {
    add_package("core", R"({"entries": [{"name": "bin/tool", "data": "v1"}]})");
    publish("r1", {"core"});
    set_config("{server: '" + server.url() + "', auto_check: false, auto_stage: false}");
    // With auto_check off the run ends before any connection, which the empty request log
    // confirms.
    Ut_Run_Result r = run({"-v"});
    EXPECT_EQ(r.out, "[quorin_updater] Auto-check disabled\n");
    EXPECT_TRUE(server.requests().empty());
    // --force overrides auto_check but not auto_stage: the archive is downloaded, and the update
    // is recorded as available but not staged.
    r = run({"-v", "-f"});
    EXPECT_TRUE(contains(r.out, "[quorin_updater] Auto-stage disabled, skipping staging\n")) << r.out;
    EXPECT_EQ(count_prefix(server.requests(), "/archives/"), 1);
    EXPECT_FALSE(ut_exists(data + "/staging/bundle_manifest.json"));
    EXPECT_TRUE(contains(status_file(), "\"update_available\": true,"));
    EXPECT_TRUE(contains(status_file(), "\"staged\": false"));
}

TEST_F(Updater_Test, ServerFaults) {
    std::string core = add_package("core", R"({"entries": [{"name": "bin/tool", "data": "v1"}]})");
    publish("r1", {"core"});
    const std::string archive = "/archives/" + core + ".tar.zst";
    const std::string m = manifest_path();
    // The message has to end in a space, the cause and a newline, because the loop cuts the cause
    // out of it: from the character after the last space, with the newline dropped. "Failed to
    // download core: Checksum_Mismatch\n" yields "Checksum_Mismatch", which is then looked for in
    // the status file.
    struct Case {
        std::string routes;
        std::string message;  // on standard error
    };
    // The first six cases break the request for the manifest, the last four the one for the
    // archive. Each replaces routes.json whole, so a fault from one case does not carry over into
    // the next.
    const std::vector<Case> cases = {
        {"{\"" + m + "\": {\"status\": 404}}", "[quorin_updater] Failed to fetch manifest: Download_Failed\n"},
        {"{\"" + m + "\": {\"status\": 500}}", "[quorin_updater] Failed to fetch manifest: Download_Failed\n"},
        {"{\"" + m + "\": {\"body\": \"<html>oops</html>\"}}",
         "[quorin_updater] Failed to parse manifest: Manifest_Parse_Error\n"},
        {"{\"" + m + "\": {\"truncate\": 10}}", "[quorin_updater] Failed to fetch manifest: Download_Failed\n"},
        // A redirect may not leave https.
        {"{\"" + m + "\": {\"redirect\": \"http://127.0.0.1:" + std::to_string(server.port) + m + "\"}}",
         "[quorin_updater] Failed to fetch manifest: Download_Failed\n"},
        // A redirect loop ends at the redirect limit.
        {"{\"" + m + "\": {\"redirect\": \"" + server.url() + m + "\"}}",
         "[quorin_updater] Failed to fetch manifest: Download_Failed\n"},
        {"{\"" + archive + "\": {\"status\": 404}}", "[quorin_updater] Failed to download core: Download_Failed\n"},
        {"{\"" + archive + "\": {\"wrong_bytes\": true}}",
         "[quorin_updater] Failed to download core: Checksum_Mismatch\n"},
        {"{\"" + archive + "\": {\"truncate\": 20}}", "[quorin_updater] Failed to download core: Download_Failed\n"},
        {"{\"" + archive + "\": {\"stall\": true}}", "[quorin_updater] Failed to download core: Network_Timeout\n"},
    };
    for (const Case& c : cases) {
        set_routes(c.routes);
        // Removes the record of the case before, so what is read below must have been written by
        // this run.
        unlink((data + "/cache/update_status.json").c_str());
        // The short limit lets the stalled download run into its timeout after seconds instead of
        // the usual 20.
        Ut_Run_Result r = run({"-v"}, {"QUORIN_UPDATER_TEST_TIMEOUT=3"});
        EXPECT_EQ(r.status, 1) << c.routes;
        EXPECT_TRUE(contains(r.err, c.message)) << c.routes << "\n" << r.err;
        // A truncated or wrong archive left in the cache could be taken for a finished download by
        // the next run.
        EXPECT_FALSE(ut_exists(data + "/cache/archives/" + core + ".tar.zst")) << c.routes;
        EXPECT_FALSE(ut_exists(data + "/staging/bundle_manifest.json")) << c.routes;
        // Every failed check is recorded with its cause, and --status
        // reports it instead of "Up to date".
        const std::string cause = c.message.substr(c.message.rfind(' ') + 1, c.message.size() - c.message.rfind(' ') - 2);
        const std::string status = status_file();
        // The release stays empty even in the archive cases, where the manifest itself had been
        // read.
        EXPECT_TRUE(contains(status, "\"available_release\": \"\",")) << c.routes << status;
        EXPECT_TRUE(contains(status, "\"check_error\": \"" + cause + "\"")) << c.routes << status;
        const std::string shown = run({"--status"}).out;
        // The time differs on each run, so only its fixed parts are compared: the "20" that begins
        // the year here and the "Z" that ends it in the next check.
        EXPECT_TRUE(contains(shown, "Status: Last check failed at 20")) << c.routes << shown;
        EXPECT_TRUE(contains(shown, "Z: " + cause + "\n")) << c.routes << shown;
        EXPECT_FALSE(contains(shown, "Up to date")) << c.routes << shown;
    }
    // Size caps: a manifest past 16 MiB is not read into memory.
    ut_write_file(srv + "/releases/linux_x86_64/huge.json", std::string((16 << 20) + 1, ' '));
    set_config("{server: '" + server.url() + "', channel: 'huge'}");
    set_routes("{}");
    EXPECT_EQ(run({"-v"}).err, "[quorin_updater] Failed to fetch manifest: Download_Failed\n");
    set_config("{server: '" + server.url() + "'}");

    // Both failures are printed without --verbose too.
    set_routes("{\"" + m + "\": {\"body\": \"[]\"}}");
    // "[]" is well-formed JSON but no object, and has to be reported as a parse error just like
    // the HTML page above.
    EXPECT_EQ(run({}).err, "[quorin_updater] Failed to parse manifest: Manifest_Parse_Error\n");
    set_routes("{\"" + m + "\": {\"status\": 500}}");
    EXPECT_EQ(run({}).err, "[quorin_updater] Failed to fetch manifest: Download_Failed\n");

    // A redirect within https is followed.
    ut_write_file(srv + "/releases/linux_x86_64/moved.json", ut_read_file(srv + m));
    set_routes("{\"" + m + "\": {\"redirect\": \"" + server.url() + "/releases/linux_x86_64/moved.json\"}}");
    // Only the manifest is redirected, so the archive comes from its usual path and the run can go
    // on to staging.
    Ut_Run_Result ok = run({"-v"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(contains(ok.out, "Update staged")) << ok.err;
    // A check that succeeds again clears the recorded failure.
    EXPECT_FALSE(contains(status_file(), "check_error"));
}

// The archive cap holds whether or not the server announces a length.
TEST_F(Updater_Test, ArchiveSizeCapWithAndWithoutALength) {
    std::string core = add_package("core", R"({"entries": [{"name": "bin/tool", "data": "v1"}]})");
    publish("r1", {"core"});
    const std::string archive = "/archives/" + core + ".tar.zst";
    // The first route set leaves the server as it is, so the length is announced; the second makes
    // it send the archive without one, and the cap can then act only on the bytes as they arrive.
    for (const std::string& r : {std::string("{}"), "{\"" + archive + "\": {\"no_length\": true}}"}) {
        set_routes(r);
        // 16 bytes is less than the archive takes, so the download has to be cut off and nothing
        // kept in the cache.
        Ut_Run_Result capped = run({"-v"}, {"QUORIN_UPDATER_TEST_ARCHIVE_MAX=16"});
        EXPECT_TRUE(contains(capped.err, "[quorin_updater] Failed to download core: Download_Failed\n"))
            << r << "\n" << capped.err;
        EXPECT_FALSE(ut_exists(data + "/cache/archives/" + core + ".tar.zst")) << r;
        // The same archive passes without the override, which shows that the cap alone caused the
        // failure.
        Ut_Run_Result ok = run({"-v"});
        EXPECT_TRUE(contains(ok.out, "Update staged")) << r << "\n" << ok.err;
        // Without this the second round would find the archive in the cache and never download it.
        unlink((data + "/cache/archives/" + core + ".tar.zst").c_str());
    }
}

TEST_F(Updater_Test, CertificatesAreChecked) {
    // No packages are needed, since each run below has to fail before it could ask for one.
    publish("r1", {});
    // Without the test authority the server is not trusted.
    Ut_Run_Result r = run({"-v"}, {}, false);
    EXPECT_EQ(r.err, "[quorin_updater] Failed to fetch manifest: Network_Failed\n");
    // A certificate for another name.
    Ut_Https_Server other;
    // The second server gets a folder of its own under the first one's root, so that their routes,
    // port files and request logs stay apart.
    ut_write_file(srv + "/other/routes.json", "{}");
    ASSERT_TRUE(other.start(srv + "/other", "other"));
    set_config("{server: '" + other.url() + "'}");
    // The test authority is passed this time, so the name in the certificate is what makes the
    // connection fail.
    r = run({"-v"});
    EXPECT_EQ(r.err, "[quorin_updater] Failed to fetch manifest: Network_Failed\n");
    // Plain http is refused before any connection, and the run fails.
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.port);
    set_config("{server: '" + plain + "'}");
    r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[quorin_updater] Server " + plain + " refused: only https servers are used\n");
    EXPECT_TRUE(contains(status_file(), "\"check_error\": \"Config_Invalid_Value\""));
    // Neither the client without the authority nor the plain http attempt got as far as a request
    // on the first server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Updater_Test, BadDigestsNeverReachAPathOrUrl) {
    // Written by hand because publish() can only insert digests that add_package computed, and
    // this one has to be a path.
    ut_write_file(srv + "/releases/linux_x86_64/dev.json",
                  "{schema_version: 1, platform: 'linux_x86_64', name: 'r', core: {core: '../../../victim'}}");
    ut_write_file(data + "/victim.tar.zst", "keep");
    Ut_Run_Result r = run({"-v"});
    EXPECT_TRUE(contains(r.err, "[quorin_updater] Failed to download core: Checksum_Invalid_Format\n")) << r.err;
    EXPECT_EQ(ut_read_file(data + "/victim.tar.zst"), "keep");
    // The digest is rejected for its form before a URL is made from it, so no archive request is
    // sent at all.
    EXPECT_EQ(count_prefix(server.requests(), "/archives/"), 0);
}

TEST_F(Updater_Test, HostileArchiveFailsStagingAndClearsIt) {
    // The sound entry comes first, so the refusal also has to leave nothing of it behind. Seen
    // from the staging folder, ../../escape is xdg/escape, the path checked at the end.
    add_package("core", R"({"entries": [{"name": "ok", "data": "1"}, {"name": "../../escape", "data": "x"}]})");
    publish("r1", {"core"});
    // A leftover file stands for an earlier bundle: a failed staging must clear the folder, not
    // leave old and new files mixed in it.
    ut_write_file(data + "/staging/old", "from an earlier run");
    Ut_Run_Result r = run({});
    EXPECT_EQ(r.err, "[quorin_updater] Staging failed: Bundle_Verify_Failed: package core holds the entry "
                     "../../escape, which the installation may not take\n");
    EXPECT_FALSE(ut_exists(data + "/staging/ok"));
    EXPECT_FALSE(ut_exists(data + "/staging/old"));
    EXPECT_FALSE(ut_exists(xdg + "/escape"));
}

// A package entry that is one of the update system's own files is refused
// by name before anything is staged; a release the launcher refused to
// apply is not staged again until the server publishes another.
TEST_F(Updater_Test, ReleasesTheInstallationCannotTakeAreNotOffered) {
    // At or below one of those names: a folder there would keep the launcher
    // from writing the file, and bin as a file would take the programs' folder.
    for (const char* own : {"bundle_manifest.json", "./bundle_manifest.json", "bin/.crash_marker", "lock.json.tmp",
                            "lock.json/x", "lock.json.tmp/x", ".updater.lock/x", ".update_in_progress/x",
                            "bin/.crash_marker/x", "bundle_manifest.json/x", "./lock.json//x", "bin"}) {
        // A harmless entry comes before the refused one, so the checks below also show that
        // nothing of the package was staged. The message repeats the name as the archive spells
        // it, "./" and double slashes included.
        add_package("core", std::string(R"({"entries": [{"name": "bin/tool", "data": "v1"}, {"name": ")") + own +
                                R"(", "data": "{}"}]})");
        // The release is called r1 each time while its archive changes, and each run is expected
        // to examine it afresh instead of skipping it by name.
        publish("r1", {"core"});
        Ut_Run_Result r = run({});
        EXPECT_TRUE(contains(r.err, std::string("[quorin_updater] Staging failed: Bundle_Verify_Failed: package core "
                                                "holds the entry ") + own))
            << r.err;
        EXPECT_FALSE(ut_exists(data + "/staging/bundle_manifest.json")) << own;
        EXPECT_FALSE(ut_exists(data + "/staging/bin/tool")) << own;
        const std::string status = status_file();
        EXPECT_TRUE(contains(status, "\"staged\": false,\n  \"refused\": \"release r1: package core holds the entry " +
                                         std::string(own)))
            << status;
        EXPECT_TRUE(contains(status, "\"checked_at\": \"20")) << status;
        const std::string shown = run({"--status"}).out;
        EXPECT_TRUE(contains(shown, "Z refused release r1: package core holds the entry " + std::string(own) + ", "))
            << shown;
        EXPECT_FALSE(contains(shown, "Up to date")) << shown;
    }

    // A staged file damaged after staging: the launcher refuses the bundle.
    add_package("core", R"({"entries": [{"name": "bin/tool", "data": "v1"}]})");
    publish("r1", {"core"});
    ASSERT_EQ(run({}).err, "");
    // The file no longer matches what the bundle recorded for it, so the launcher has to refuse
    // the whole bundle and leave bin/tool uninstalled.
    ut_write_file(data + "/staging/bin/tool", "damaged");
    install_desktop_stub();
    Ut_Run_Result l = launch();
    EXPECT_TRUE(contains(l.err, "Warning: Failed to apply staged bundle: Bundle_Verify_Failed\n")) << l.err;
    EXPECT_FALSE(ut_exists(data + "/bin/tool"));
    // Two checks in a row, because the first must not use up the launcher's refusal: the second
    // has to skip r1 as well and keep the reason in the status file.
    for (int check = 0; check < 2; ++check) {
        Ut_Run_Result r = run({});
        EXPECT_EQ(r.err, "[quorin_updater] Release r1 was refused by the launcher; waiting for a new one\n");
        EXPECT_FALSE(ut_exists(data + "/staging/bundle_manifest.json"));
        EXPECT_TRUE(contains(status_file(), "\"staged\": false,\n  \"refused\": ")) << status_file();
    }
    // A new release is staged and applied.
    add_package("core", R"({"entries": [{"name": "bin/tool", "data": "v2"}]})");
    publish("r2", {"core"});
    EXPECT_EQ(run({}).err, "");
    // "staged" directly before the closing brace means that the "refused" member has gone with the
    // new release.
    EXPECT_TRUE(contains(status_file(), "\"staged\": true\n}")) << status_file();
    EXPECT_EQ(launch().err, "Applied pending update\n");
    EXPECT_EQ(ut_read_file(data + "/bin/tool"), "v2");
}

// Names from the server reach the terminal marked: C0 and C1 controls and
// stray bytes each show as one "?".
TEST_F(Updater_Test, ControlCharactersInNamesPrintMarked) {
    add_package("core", R"({"entries": [{"name": "bin/tool", "data": "v1"}]})");
    publish("r\xC2\x9B" "2J\x7F\xC2\x85x", {"core"});
    Ut_Run_Result r = run({"-v"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "[quorin_updater] Release: r?2J??x (1 core, 0 optional packages)\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "\xC2\x9B"));
}

// A refused check is told by --status with its time and cause, and what
// the status file says of it stays short: a cycle through 150,000 packages
// leaves a file the desktop shell reads, still offering the bundle an
// earlier check staged.
TEST_F(Updater_Test, RefusedChecksAreReportedShortWithTimeAndCause) {
    // Makes each package depend on the next and the last on the first: for length 3, p0 needs p1,
    // p1 needs p2 and p2 needs p0. Only p0 is listed in core, and its digest has no archive behind
    // it, so the cycle must be found before any download.
    auto publish_cycle = [&](const std::string& release, int length) {
        std::string m = "{\"schema_version\": 1, \"platform\": \"linux_x86_64\", \"name\": \"" + release +
                        "\", \"core\": {\"p0\": \"" + std::string(64, 'a') + "\"}, \"depends\": {";
        for (int i = 0; i < length; ++i)
            m += (i ? ", \"p" : "\"p") + std::to_string(i) + "\": [\"p" + std::to_string((i + 1) % length) + "\"]";
        m += "}}";
        ut_write_file(srv + manifest_path(), m);
    };
    publish_cycle("r2", 3);
    Ut_Run_Result r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[quorin_updater] Dependency cycle in release: p0 -> p1 -> p2 -> p0\n");
    std::string status = status_file();
    EXPECT_TRUE(contains(status, "\"refused\": \"release r2: dependency cycle: p0 -> p1 -> p2 -> p0\"")) << status;
    const std::string shown = run({"--status"}).out;
    EXPECT_TRUE(contains(shown, "\nStatus: Last check at 20")) << shown;
    EXPECT_TRUE(contains(shown, "Z refused release r2: dependency cycle: p0 -> p1 -> p2 -> p0\n\n")) << shown;
    EXPECT_FALSE(contains(shown, "Up to date")) << shown;

    add_package("core", R"({"entries": [{"name": "bin/tool", "data": "v1"}]})");
    publish("r1", {"core"});
    // Stages a sound release between the two refusals, so that the next one has to be reported
    // beside a waiting bundle.
    ASSERT_EQ(run({}).err, "");
    publish_cycle("r3", 150000);
    r = run({});
    EXPECT_EQ(r.status, 1);
    // The chain of 150,000 names would run to far more than these limits, so both the message and
    // the status file have to shorten it.
    EXPECT_LT(r.err.size(), 1024u) << r.err.size();
    status = status_file();
    EXPECT_LT(status.size(), 2048u);
    // The first eight names are kept, then come "...", the name that closes the cycle and the
    // number of packages.
    EXPECT_TRUE(contains(status, "p0 -> p1 -> p2 -> p3 -> p4 -> p5 -> p6 -> p7 -> ... -> p0 (150000 packages)\""))
        << status;
    // Starts with a value the reader would not produce, so finding "" afterwards proves that it
    // was really assigned. The refused check recorded no available release, while the result still
    // has to be true for the staged bundle.
    std::string release = "unread";
    EXPECT_TRUE(parse_update_status(data + "/cache/update_status.json", &release));
    EXPECT_EQ(release, "");
    EXPECT_TRUE(contains(run({"--status"}).out, "Status: Update staged (will apply on next launch)\nLast check at "));
}

TEST_F(Updater_Test, SecondUpdaterSeesTheLock) {
    publish("r1", {});
    // A stalled manifest keeps the first updater waiting inside its request, and so holding the
    // lock, while the others run.
    set_routes("{\"" + manifest_path() + "\": {\"stall\": true}}");
    std::vector<std::string> args = {updater(), "-v"};
    std::vector<std::string> e = env();
    // Replaces the 20 from env() and sets how long the first updater stays in the stalled request;
    // the later runs have to fit into that time.
    e.push_back("QUORIN_UPDATER_TEST_TIMEOUT=15");
    pid_t first = ut_spawn(args, e, tmp.path + "/first.log");
    // The first updater holds the lock once its manifest request arrives.
    bool asked = false;
    // Waits up to 300 times 50 ms, 15 seconds, for the request to show up in the server's log. A
    // fixed sleep could start the second updater too early.
    for (int i = 0; i < 300 && !asked; ++i) {
        asked = count_prefix(server.requests(), manifest_path()) > 0;
        if (!asked) usleep(50000);
    }
    ASSERT_TRUE(asked);
    Ut_Run_Result second = run({"-v"});
    // Finding the lock taken is an ordinary outcome and not an error, so the status is 0.
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "[quorin_updater] Another updater is running\n");
    EXPECT_EQ(run({}).out, "");  // quiet without --verbose
    kill(first, SIGTERM);
    // Reaps the first updater before the fixture removes the folders it works in.
    ut_wait(first);
    // The one request belongs to the first updater: the other two runs gave up at the lock without
    // contacting the server.
    EXPECT_EQ(count_prefix(server.requests(), manifest_path()), 1);
}

TEST_F(Updater_Test, NoDataFolder) {
    // Calls ut_run directly because run() would set XDG_DATA_HOME. With an empty list the child
    // has none of XDG_DATA_HOME, HOME and USERPROFILE, so it can't work out a data folder.
    Ut_Run_Result r = ut_run({updater(), "-v"}, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[quorin_updater] Failed to get lock path\n");
    r = ut_run({updater(), "--status"}, {});
    // Status mode still prints the defaults, but without a data folder the "Current release" line
    // is missing altogether, unlike the "(no lock file)" shown when only the lock is absent.
    EXPECT_EQ(r.out, "Quorin Update Status\n==================\nPlatform: linux_x86_64\nStatus: Up to date\n\n"
                     "  Auto check: true\n  Auto stage: true\n  Channel:    dev\n"
                     "  Server:     https://release.invalid\n");
}

}  // namespace
