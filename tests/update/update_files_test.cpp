// The data-folder files: configuration, release manifest, lock file, bundle
// manifest and status file, read leniently and written byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dist.h"
#include "update_bundle_manifest.h"
#include "update_config_json.h"
#include "update_io.h"
#include "update_lock.h"
#include "update_release.h"
#include "update_status.h"
#include "update_test_support.h"

namespace {

// Expected output is compared as raw bytes, so even a changed space or line end in a writer fails
// the test.
std::string golden(const char* name) { return ut_read_file(ut_source_dir() + "/golden/" + name); }

const std::string k_d1(64, '1');
const std::string k_d2(64, '2');

// A member of the wrong type keeps its default: auto_check given as 0 and auto_stage given as the
// string "false" both stay true. A syntax error drops the whole file, so the auto_stage false that
// stands before "oops" has no effect. Comments, bare names, single quotes and trailing commas are
// accepted.
TEST(UpdateConfig, DefaultsAndMembers) {
    struct Case {
        const char* text;  // nullptr: no file
        bool check, stage;
        const char* channel;
        const char* server;  // nullptr: the default
    };
    const Case cases[] = {
        {nullptr, true, true, "dev", nullptr},
        {"", true, true, "dev", nullptr},
        {" \n\t ", true, true, "dev", nullptr},
        {"[]", true, true, "dev", nullptr},
        {"{\"auto_check\": false}", false, true, "dev", nullptr},
        {"{\"auto_check\": 0, \"auto_stage\": \"false\"}", true, true, "dev", nullptr},
        {"{\"channel\": \"\"}", true, true, "dev", nullptr},
        {"{\"auto_stage\": false, \"channel\": \"beta\", \"server\": \"https://h.test\"}", true, false, "beta",
         "https://h.test"},
        {"{\"auto_stage\": false, oops}", true, true, "dev", nullptr},
        {"// hand edited\n{auto_check: false, channel: 'stable',}\n", false, true, "stable", nullptr},
    };
    Ut_Temp_Dir tmp("config");
    for (const Case& c : cases) {
        std::string path = tmp.path + "/update.json";
        // All cases share one path, so the file of the case before must go first; otherwise the
        // null case would read it instead of finding nothing.
        unlink(path.c_str());
        if (c.text) ut_write_file(path, c.text);
        Update_Config cfg = config_json_load(path);
        EXPECT_EQ(cfg.auto_check, c.check) << (c.text ? c.text : "(none)");
        EXPECT_EQ(cfg.auto_stage, c.stage) << (c.text ? c.text : "(none)");
        EXPECT_EQ(cfg.channel, c.channel);
        EXPECT_EQ(cfg.server, c.server ? c.server : update_default_server());
        config_json_destroy(cfg);
    }
    // An empty path loads like a missing file and gives the defaults.
    Update_Config none = config_json_load("");
    EXPECT_EQ(none.channel, "dev");
    // The built-in server is a neutral address that resolves nowhere.
    EXPECT_STREQ(update_default_server(), "https://release.invalid");
}

// The checks run in a fixed order: syntax and package names, then schema_version, then platform. A
// version of 1.9 is cut to 1 and passes, while the string "1" and NaN do not count as 1. The
// parser accepts "other_os", so a platform that does not match this machine has to be caught by
// the caller.
TEST(ReleaseManifest, ParseResults) {
    struct Case {
        const char* text;
        Update_Error want;
    };
    const Case cases[] = {
        {"", Update_Error::Manifest_Parse_Error},
        {"<html>error</html>", Update_Error::Manifest_Parse_Error},
        {"[1]", Update_Error::Manifest_Parse_Error},
        {"{\"platform\": \"linux_x86_64\"}", Update_Error::Manifest_Invalid_Schema},
        {"{\"schema_version\": 2, \"platform\": \"linux_x86_64\"}", Update_Error::Manifest_Invalid_Schema},
        {"{\"schema_version\": \"1\", \"platform\": \"linux_x86_64\"}", Update_Error::Manifest_Invalid_Schema},
        {"{\"schema_version\": NaN, \"platform\": \"linux_x86_64\"}", Update_Error::Manifest_Invalid_Schema},
        {"{\"schema_version\": 1.9, \"platform\": \"linux_x86_64\"}", Update_Error::None},
        {"{\"schema_version\": 1, \"platform\": \"\"}", Update_Error::Manifest_Missing_Platform},
        {"{\"schema_version\": 1, \"platform\": 5}", Update_Error::Manifest_Missing_Platform},
        {"{\"schema_version\": 1, \"platform\": \"other_os\"}", Update_Error::None},
        // Package names reach console lines and files: control characters
        // and broken UTF-8 refuse the manifest.
        {"{\"schema_version\": 1, \"platform\": \"p\", \"core\": {\"a\\u001b[2J\": \"d\"}}",
         Update_Error::Manifest_Parse_Error},
        {"{\"schema_version\": 1, \"platform\": \"p\", \"optional\": {\"\": \"d\"}}", Update_Error::Manifest_Parse_Error},
        {"{\"schema_version\": 1, \"platform\": \"p\", \"core\": {\"\xff\": \"d\"}}", Update_Error::Manifest_Parse_Error},
    };
    for (const Case& c : cases) {
        Release_Manifest m;
        EXPECT_EQ(release_manifest_parse(c.text, &m), c.want) << c.text;
        // A refused manifest leaves the platform empty even when the text held a valid one, as in
        // the schema_version 2 case.
        if (c.want != Update_Error::None) { EXPECT_TRUE(m.platform.empty()); }
    }
}

// Members of the wrong type are skipped one by one and do not refuse the manifest: released_at 7
// stays empty, core loses n, and depends loses x because it is not a list.
TEST(ReleaseManifest, MembersAndTheirTypes) {
    Release_Manifest m;
    ASSERT_EQ(release_manifest_parse(R"({
        schema_version: 1, platform: "linux_x86_64", name: "2026.1", released_at: 7,
        core: {a: "da", n: 3, "caf\u00e9": "dc"}, optional: {o: "do"},
        depends: {a: ["b", 3, "c"], x: "not a list", a: ["o"]},
        macos_bundle_size: 12.9,
    })",
                                     &m),
              Update_Error::None);
    EXPECT_EQ(m.name, "2026.1");
    EXPECT_EQ(m.released_at, "");
    EXPECT_EQ(m.core.size(), 2u);  // the number is skipped
    EXPECT_EQ(m.core["caf\xC3\xA9"], "dc");
    EXPECT_EQ(m.optional["o"], "do");
    // A repeated member name replaces the earlier list.
    ASSERT_EQ(m.depends.size(), 1u);
    // The second list for "a" wins outright; nothing of "b" and "c" from the first is merged in.
    EXPECT_EQ(m.depends["a"], std::vector<std::string>{"o"});
    // Fractions are cut, not rounded: 12.9 becomes 12.
    EXPECT_EQ(m.macos_bundle_size, 12);
    Release_Manifest m2;
    ASSERT_EQ(release_manifest_parse(R"({"schema_version":1,"platform":"p","depends":{"a":["a1",3,"b1"]}})", &m2),
              Update_Error::None);
    // A number inside a dependency list is dropped and the names around it keep their order.
    EXPECT_EQ(m2.depends["a"], (std::vector<std::string>{"a1", "b1"}));
    // The server is joined as given, so its trailing slash shows up as a double slash in the URL.
    EXPECT_EQ(build_channel_url("https://h/", "linux_x86_64", "dev"), "https://h//releases/linux_x86_64/dev.json");
}

// The same Lock_File is passed to each read, which shows that a read replaces the old contents.
// The second file starts with a byte order mark, its version 7.8 becomes 7, and package b is
// skipped because its value is a number.
TEST(LockFile, ReadsLeniently) {
    Ut_Temp_Dir tmp("lock");
    std::string path = tmp.path + "/lock.json";
    Lock_File lock;
    lock_file_read(path, &lock);  // missing
    EXPECT_EQ(lock.schema_version, 0);
    EXPECT_TRUE(lock.packages.empty());
    ut_write_file(path, "\xEF\xBB\xBF{schema_version: 7.8, release: 'r', packages: {a: 'x', b: 3,},}");
    lock_file_read(path, &lock);
    EXPECT_EQ(lock.schema_version, 7);
    EXPECT_EQ(lock.release, "r");
    EXPECT_EQ(lock.packages.size(), 1u);
    ut_write_file(path, "{release: 'r', packages: {a: 'x'}");  // cut short
    // The release stands before the cut and could be read, yet the whole file counts as empty.
    // Values from the earlier read must go too, or a damaged lock file would look like the
    // previous one.
    lock_file_read(path, &lock);
    EXPECT_TRUE(lock.release.empty());
    EXPECT_TRUE(lock.packages.empty());
}

// Packages go in as b, then a, so the golden file also fixes the order in which the writer lists
// them. The quotes in the release name make the read back depend on correct escaping.
TEST(LockFile, WriterMatchesGoldenFilesAndReadsBack) {
    Ut_Temp_Dir tmp("lockw");
    Lock_File lock;
    lock.schema_version = 1;
    lock.release = "2026.1 \"q\"";
    lock.packages["b"] = "bbb";
    lock.packages["a"] = "aaa";
    std::string path = tmp.path + "/sub/lock.json";  // parent made on demand
    ASSERT_EQ(lock_file_write(path, lock), Update_Error::None);
    EXPECT_EQ(ut_read_file(path), golden("lock_two.json"));
    // The text goes to a .tmp file first and is renamed over the target; a successful write leaves
    // no trace of that step.
    EXPECT_FALSE(ut_exists(path + ".tmp"));
    Lock_File back;
    lock_file_read(path, &back);
    EXPECT_EQ(back.release, lock.release);
    EXPECT_EQ(back.packages, lock.packages);
    ASSERT_EQ(lock_file_write(path, Lock_File{}), Update_Error::None);
    EXPECT_EQ(ut_read_file(path), golden("lock_empty.json"));
    // A folder in the way of the rename: the temporary file is removed.
    std::string blocked = tmp.path + "/blocked";
    // Writing a file inside makes "blocked" a folder, and a rename cannot put a file over a
    // folder. The temporary file sits beside it and can still be created, so the rename is the
    // step that fails.
    ut_write_file(blocked + "/inside", "x");
    EXPECT_EQ(lock_file_write(blocked, lock), Update_Error::Atomic_Rename_Failed);
    EXPECT_FALSE(ut_exists(blocked + ".tmp"));
}

// Tab, line feed, carriage return, quote and backslash get a backslash form; valid UTF-8 passes
// through unchanged. Each byte that belongs to no valid sequence becomes its own replacement
// character EF BF BD: the two bytes C0 AF give two of them, and the three bytes of the surrogate
// give three.
TEST(UpdateEscaping, OneRuleForEveryWriter) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"t\tn\nr\r", "\"t\\tn\\nr\\r\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {std::string("c\x01\x1f", 3), std::string("\"c\x01\x1f\"", 5)},  // other controls stay raw
        {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
        {"a\xFFz", "\"a\xEF\xBF\xBDz\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong form
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
        {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // cut sequence
    };
    for (const Case& c : cases) {
        std::string out;
        update_append_quoted(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

// staged_at is a fixed word here, which keeps the output free of the clock and comparable with a
// stored file. The second entry covers a size of zero and a path with a tab that must be escaped.
TEST(BundleManifest, WriterMatchesGoldenFiles) {
    Bundle_Manifest m;
    m.schema_version = 1;
    m.release = "r1";
    m.staged_at = "staged";
    m.files.push_back(Bundle_File{"bin/tool", k_d1, 2, true, "0o755"});
    m.files.push_back(Bundle_File{"share/a\tb.txt", k_d2, 0, false, "0o644"});
    m.lock.schema_version = 1;
    m.lock.release = "r1";
    m.lock.packages["extra"] = k_d2;
    m.lock.packages["core"] = k_d1;
    EXPECT_EQ(bundle_manifest_text(m), golden("bundle_two.json"));
    Bundle_Manifest empty;
    empty.staged_at = "staged";
    EXPECT_EQ(bundle_manifest_text(empty), golden("bundle_empty.json"));

    // What the updater writes, the launcher's reader takes back whole.
    Bundle_Manifest back;
    ASSERT_EQ(new_bundle_manifest_parse(golden("bundle_two.json"), &back), Update_Error::None);
    ASSERT_EQ(back.files.size(), 2u);
    // The escaped tab comes back as a single byte, so the path still names the same file.
    EXPECT_EQ(back.files[1].path, "share/a\tb.txt");
    EXPECT_EQ(back.files[0].mode, "0o755");
    EXPECT_EQ(back.lock.packages, m.lock.packages);
}

// Unlike the release manifest, where a repeated name replaces the earlier value, a repeated name
// here refuses the text at each depth tried: top level, file entry and package list. Wrong types
// are still tolerated and leave the member at its empty value.
TEST(BundleManifest, ReaderTakesMembersByType) {
    struct Case {
        const char* text;
        Update_Error want;
    };
    const Case refused[] = {
        {"", Update_Error::Manifest_Parse_Error},
        {"[]", Update_Error::Manifest_Parse_Error},
        {"{files: [{path: 'a', path: 'b'}]}", Update_Error::Manifest_Parse_Error},
        {"{release: 'a', release: 'a'}", Update_Error::Manifest_Parse_Error},
        {"{lock: {packages: {a: 'x', a: 'y'}}}", Update_Error::Manifest_Parse_Error},
    };
    for (const Case& c : refused) {
        Bundle_Manifest m;
        EXPECT_EQ(new_bundle_manifest_parse(c.text, &m), c.want) << c.text;
    }
    Bundle_Manifest m;
    ASSERT_EQ(new_bundle_manifest_parse("\xEF\xBB\xBF// staged\n{schema_version: '1', release: 'r', "
                                        "files: ['x', {path: 'bin/a', size: 12.9, executable: 1, mode: 7,},],"
                                        "lock: {schema_version: 1.5, packages: {a: 'd', n: 3}}}",
                                        &m),
              Update_Error::None);
    EXPECT_EQ(m.schema_version, 0);
    ASSERT_EQ(m.files.size(), 2u);
    // The string 'x' is not an object but keeps its slot as an entry with an empty path, so code
    // that walks files must expect such entries.
    EXPECT_EQ(m.files[0].path, "");
    EXPECT_EQ(m.files[1].size, 12);
    // The number 1 is not taken for true.
    EXPECT_FALSE(m.files[1].executable);
    EXPECT_EQ(m.files[1].mode, "");
    EXPECT_EQ(m.lock.schema_version, 1);
    EXPECT_EQ(m.lock.packages.size(), 1u);
    Bundle_Manifest none;
    // A file that cannot be opened gives IO_Error, which tells it apart from one that is there but
    // empty, a parse error.
    EXPECT_EQ(new_bundle_manifest_parse_file("/nonexistent/bundle_manifest.json", &none), Update_Error::IO_Error);
}

TEST(StatusFile, WritersMatchGoldenFilesAndReportStaging) {
    Ut_Temp_Dir tmp("status");
    // The status writers take no path and find the data folder through the environment. That
    // folder is remembered once looked up, so the reset is needed for the new value to take
    // effect.
    setenv("XDG_DATA_HOME", tmp.path.c_str(), 1);
    dist_data_dir_reset_for_tests();
    std::string data = tmp.path + "/quorin";
    std::string status_path = data + "/cache/update_status.json";

    Lock_File lock;
    Release_Manifest m;
    m.name = "r1";
    write_update_status(lock, m, false, {});
    EXPECT_EQ(ut_read_file(status_path), golden("status_none.json"));

    // A leftover temporary file is truncated and reused.
    ut_write_file(status_path + ".tmp", std::string(5000, 'x'));
    // The staged flag is not passed in; it follows from this file being there, and a bare "{}" is
    // enough. The error status below reports "staged": true for the same reason.
    ut_write_file(data + "/staging/bundle_manifest.json", "{}");
    lock.release = "r0";
    write_update_status(lock, m, true, {"a", "b"});
    EXPECT_EQ(ut_read_file(status_path), golden("status_two.json"));
    EXPECT_FALSE(ut_exists(status_path + ".tmp"));

    write_error_status(lock, Update_Error::Network_Failed);
    std::string err = ut_read_file(status_path);
    // After a failed check no release is known, so the field is written empty rather than left
    // out.
    EXPECT_NE(err.find("\"available_release\": \"\","), std::string::npos);
    EXPECT_NE(err.find("\"staged\": true,\n  \"check_error\": \"Network_Failed\"\n}\n"), std::string::npos) << err;
    // The failure's time, and the reader that --status uses.
    Last_Check last;
    EXPECT_TRUE(read_last_check(status_path, &last));
    EXPECT_EQ(last.error, "Network_Failed");
    // The time differs on each run, so just its length is compared: 20 characters in this form.
    EXPECT_EQ(last.checked_at.size(), std::string("2026-12-27T12:34:56Z").size()) << last.checked_at;
    EXPECT_NE(err.find("\"checked_at\": \"" + last.checked_at + "\""), std::string::npos);
    // A refusal keeps its cause short, whatever the release holds.
    write_refused_status(lock, m, "package p holds the entry " + std::string(100000, 'x'));
    EXPECT_TRUE(read_last_check(status_path, &last));
    EXPECT_EQ(last.error, "");
    EXPECT_EQ(last.refused.size(), k_status_refusal_bytes);
    EXPECT_EQ(last.refused.substr(0, 30), "release r1: package p holds th");
    EXPECT_EQ(last.refused.substr(last.refused.size() - 4), "x...");
    write_update_status(lock, m, false, {});
    // An ordinary status replaces the refusal, and the reader returns false when there is neither
    // an error nor a refusal to report.
    EXPECT_FALSE(read_last_check(status_path, &last));
    dist_data_dir_reset_for_tests();
}

}  // namespace
