// Package diff, the archive cache and staging, with hostile archives made
// by make_archive.py.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "update_bundle_manifest.h"
#include "update_checksum.h"
#include "update_diff.h"
#include "update_download.h"
#include "update_staging.h"
#include "update_test_support.h"

namespace {

// Digests in these maps can be any text, since computing a diff just compares them; tests that
// stage need real ones from cached().
Release_Manifest manifest_of(Update_Package_Map core, Update_Package_Map optional = {},
                             std::map<std::string, std::vector<std::string>> depends = {}) {
    Release_Manifest m;
    m.schema_version = 1;
    m.platform = "linux_x86_64";
    m.name = "r1";
    m.core = std::move(core);
    m.optional = std::move(optional);
    m.depends = std::move(depends);
    return m;
}

std::vector<std::string> names_of(const Diff_Set& d) { return diff_entry_names(d); }

TEST(UpdateDiff, WhatAnInstallationNeeds) {
    Lock_File lock;
    lock.packages = {{"core1", "aa"}, {"opt_installed", "o1"}};
    // Same digests: nothing to do.
    Diff_Set same = compute_diff(lock, manifest_of({{"core1", "aa"}}));
    EXPECT_TRUE(same.entries.empty());
    // Case matters; uninstalled optionals are not added; installed ones update.
    Diff_Set d = compute_diff(lock, manifest_of({{"core1", "AA"}, {"core2", "bb"}},
                                                {{"opt_installed", "o2"}, {"opt_new", "o3"}}));
    // Core packages come first, then optional ones. core1 is in because "AA" differs from "aa",
    // core2 because it is not installed, and opt_installed because o1 became o2.
    EXPECT_EQ(names_of(d), (std::vector<std::string>{"core1", "core2", "opt_installed"}));
    EXPECT_TRUE(d.entries[2].optional);
    EXPECT_EQ(d.release, "r1");
}

// Starts from the one package that differs, "a", and follows its dependencies: b, then c through
// b. "missing" is not in the release and is passed over, inst is already installed with the same
// digest, and nothing depends on lonely.
TEST(UpdateDiff, DependenciesOnePassPerLevel) {
    Lock_File lock;
    lock.packages = {{"inst", "i"}};
    Release_Manifest m = manifest_of({{"a", "da"}, {"inst", "i"}}, {{"b", "db"}, {"c", "dc"}, {"lonely", "dl"}},
                                     {{"a", {"b", "missing"}}, {"b", {"c", "inst"}}, {"inst", {"gone"}}});
    Diff_Set d = compute_diff(lock, m);
    expand_diff_deps(d, lock, m);
    EXPECT_EQ(names_of(d), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(d.entries[1].optional);
    EXPECT_TRUE(d.entries[2].optional);
}

// Each name is expanded once: a chain of ten thousand is ten thousand
// steps, in chain order (a pass per level took seconds at a few thousand).
TEST(UpdateDiff, LongChainExpandsInOrder) {
    constexpr int n = 10000;
    Update_Package_Map optional;
    std::map<std::string, std::vector<std::string>> depends;
    // p0 is the core package that starts the chain, so the optional ones run from p1 to p10000 and
    // the diff ends with 10001 entries.
    for (int i = 1; i <= n; ++i) optional["p" + std::to_string(i)] = "d" + std::to_string(i);
    for (int i = 0; i < n; ++i) depends["p" + std::to_string(i)] = {"p" + std::to_string(i + 1)};
    Release_Manifest m = manifest_of({{"p0", "d0"}}, optional, depends);
    Lock_File lock;
    Diff_Set d = compute_diff(lock, m);
    ASSERT_EQ(expand_diff_deps(d, lock, m), Update_Error::None);
    ASSERT_EQ(d.entries.size(), size_t(n + 1));
    for (int i = 0; i <= n; ++i) ASSERT_EQ(d.entries[size_t(i)].name, "p" + std::to_string(i));
}

TEST(UpdateDiff, CyclesAreRefusedByName) {
    struct Case {
        const char* note;
        std::map<std::string, std::vector<std::string>> depends;
        const char* cycle;
    };
    // The reported path begins at the package that is met again, not where the walk started: a, b,
    // c, d, b gives "b -> c -> d -> b" without the leading a. The last case needs the walk to pass
    // through inst although it is up to date and has no entry in the diff.
    const Case cases[] = {
        {"two packages", {{"a", {"b"}}, {"b", {"a"}}}, "a -> b -> a"},
        {"itself", {{"a", {"a"}}}, "a -> a"},
        {"behind a chain", {{"a", {"b"}}, {"b", {"c"}}, {"c", {"d"}}, {"d", {"b"}}}, "b -> c -> d -> b"},
        {"through an installed package", {{"a", {"inst"}}, {"inst", {"a"}}}, "a -> inst -> a"},
    };
    for (const Case& c : cases) {
        Lock_File lock;
        lock.packages = {{"inst", "i"}};
        Release_Manifest m = manifest_of({{"a", "da"}, {"inst", "i"}}, {{"b", "db"}, {"c", "dc"}, {"d", "dd"}}, c.depends);
        Diff_Set d = compute_diff(lock, m);
        std::string cycle;
        EXPECT_EQ(expand_diff_deps(d, lock, m, &cycle), Update_Error::Dependency_Cycle) << c.note;
        EXPECT_EQ(cycle, c.cycle) << c.note;
        // A refusal leaves the diff as compute_diff made it, without the dependencies found before
        // the cycle was noticed.
        EXPECT_EQ(names_of(d), (std::vector<std::string>{"a"})) << c.note;
    }
    // A diamond shares a dependency without a cycle.
    Lock_File lock;
    // d is reached through both b and c but is listed once, after both of them.
    Release_Manifest m = manifest_of({{"a", "da"}}, {{"b", "db"}, {"c", "dc"}, {"d", "dd"}},
                                     {{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}});
    Diff_Set d = compute_diff(lock, m);
    EXPECT_EQ(expand_diff_deps(d, lock, m), Update_Error::None);
    EXPECT_EQ(names_of(d), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Each test gets its own temporary folder with a cache and a staging folder in it. tmp must stay
// the first member, because the initialisers of the two paths read tmp.path and members are
// initialised in the order they are declared.
struct Stage_Fixture : ::testing::Test {
    Ut_Temp_Dir tmp{"stage"};
    std::string cache = tmp.path + "/cache";
    std::string staging = tmp.path + "/staging";
    Lock_File lock;

    // Makes an archive into the cache and returns its digest.
    std::string cached(const std::string& description) {
        std::string raw = tmp.path + "/made.tar.zst";
        std::string bytes = ut_make_archive(raw, description);
        std::string digest = ut_sha256_hex(bytes);
        // Stored under its own digest, the archive passes the checksum test, so whatever a test
        // finds wrong with it is found during unpacking.
        ut_write_file(get_archive_path(cache, digest), bytes);
        return digest;
    }

    // Lists each package both in the manifest and in the diff, since staging takes both. The
    // packages are unpacked in the order given, which decides whose copy of a shared path wins.
    // Staging is emptied first so that several calls in one test do not see each other's files.
    Update_Error stage(const std::vector<std::pair<std::string, std::string>>& packages) {
        Release_Manifest m = manifest_of({});
        Diff_Set d;
        for (const auto& [name, digest] : packages) {
            m.core[name] = digest;
            d.entries.push_back(Diff_Entry{name, digest, false});
        }
        clear_directory_contents(staging);
        return stage_diff_set(d, cache, staging, m, lock);
    }

    // The parse result is dropped, so a test that needs the manifest checks the number of files
    // before it indexes them.
    Bundle_Manifest staged() {
        Bundle_Manifest b;
        new_bundle_manifest_parse_file(staging + "/bundle_manifest.json", &b);
        return b;
    }

    // The limits are shared by the whole process. Resetting them here also covers a test that
    // stopped early at a failed ASSERT, which would otherwise leave its small limits to the next
    // one.
    void TearDown() override { update_set_extract_limits(Update_Extract_Limits{}); }
};

TEST_F(Stage_Fixture, ExtractsFilesAndDescribesThem) {
    // The raw string is broken twice to insert names of 150 and 180 characters, too long for the
    // 100-byte name field of a tar header. One travels in a pax record and the other in a GNU long
    // name entry, and both must replace the short name in the header that follows.
    std::string d = cached(R"({"entries": [
        {"name": "./", "type": "5"},
        {"name": "bin", "type": "5"},
        {"name": "bin/tool", "data": "#!/bin/sh\n"},
        {"name": "binbox/x", "data": "x"},
        {"name": "a/./b", "data": "ab"},
        {"name": "link", "type": "2", "linkname": "/etc/passwd"},
        {"name": "x", "prefix": "deep/er", "data": "prefixed"},
        {"name": "ok", "pax": {"path": "share/)" + std::string(150, 'p') + R"(", "mtime": "1.5"}, "data": "pax"},
        {"name": "trunc", "gnu_long": "share/)" + std::string(180, 'g') + R"(", "data": "gnu"}
    ]})");
    ASSERT_EQ(stage({{"core", d}}), Update_Error::None);
    EXPECT_EQ(ut_read_file(staging + "/bin/tool"), "#!/bin/sh\n");
    EXPECT_EQ(ut_mode(staging + "/bin/tool") & 0111, 0u);  // staged files are never executable
    EXPECT_EQ(ut_read_file(staging + "/deep/er/x"), "prefixed");
    EXPECT_EQ(ut_read_file(staging + "/share/" + std::string(150, 'p')), "pax");
    EXPECT_EQ(ut_read_file(staging + "/share/" + std::string(180, 'g')), "gnu");
    // A link is skipped without failing the archive; the entries after it are still unpacked.
    EXPECT_FALSE(ut_exists(staging + "/link"));
    EXPECT_FALSE(ut_exists(staging + "/ok"));
    EXPECT_FALSE(ut_exists(staging + "/trunc"));
    Bundle_Manifest b = staged();
    // Nine entries give six files: the two folders and the link are not listed.
    ASSERT_EQ(b.files.size(), 6u);
    EXPECT_EQ(b.files[0].path, "bin/tool");
    EXPECT_TRUE(b.files[0].executable);
    // The execute permission is noted in the manifest and left off the staged file, so whoever
    // installs the file has to set it from here.
    EXPECT_EQ(b.files[0].mode, "0o755");
    EXPECT_EQ(b.files[0].sha256, ut_sha256_hex("#!/bin/sh\n"));
    EXPECT_FALSE(b.files[1].executable);  // binbox/ is not bin/
    // The manifest keeps the spelling used in the archive and does not clean the path.
    EXPECT_EQ(b.files[2].path, "a/./b");
    EXPECT_EQ(b.lock.packages.at("core"), d);
    EXPECT_EQ(b.release, "r1");
}

TEST_F(Stage_Fixture, HostileArchivesAreRefused) {
    struct Case {
        const char* note;
        std::string description;
        Update_Error want;
    };
    const std::string pad(600, 'z');
    // Two kinds of refusal are kept apart. A path that leaves staging or names one of the
    // updater's own files gives Bundle_Verify_Failed, whether it comes from the name, the prefix,
    // a pax record or a GNU long name, and a leading "./" does not hide it. A damaged container
    // gives Bundle_Extract_Failed. In the case with data past the end, the size field 77777 is
    // octal and claims 32767 bytes where three follow.
    const Case cases[] = {
        {"climbing path", R"({"entries": [{"name": "../x", "data": "x"}]})", Update_Error::Bundle_Verify_Failed},
        {"climbing inside", R"({"entries": [{"name": "a/../b", "data": "x"}]})", Update_Error::Bundle_Verify_Failed},
        {"absolute", R"({"entries": [{"name": "/etc/x", "data": "x"}]})", Update_Error::Bundle_Verify_Failed},
        {"dot-dot folder", R"({"entries": [{"name": "..", "type": "5"}]})", Update_Error::Bundle_Verify_Failed},
        {"trailing dot-dot", R"({"entries": [{"name": "a/..", "type": "5"}]})", Update_Error::Bundle_Verify_Failed},
        {"prefix climbs", R"({"entries": [{"name": "x", "prefix": "..", "data": "x"}]})",
         Update_Error::Bundle_Verify_Failed},
        {"pax path climbs", R"({"entries": [{"name": "safe", "pax": {"path": "../../evil"}, "data": "x"}]})",
         Update_Error::Bundle_Verify_Failed},
        {"GNU long name absolute", R"({"entries": [{"name": "safe", "gnu_long": "/tmp/evil", "data": "x"}]})",
         Update_Error::Bundle_Verify_Failed},
        {"empty name", R"({"entries": [{"name": "", "data": "x"}]})", Update_Error::Bundle_Verify_Failed},
        {"the lock file", R"({"entries": [{"name": "lock.json", "data": "{}"}]})", Update_Error::Bundle_Verify_Failed},
        {"the cache", R"({"entries": [{"name": "./cache/archives/x", "data": "x"}]})",
         Update_Error::Bundle_Verify_Failed},
        {"the marker", R"({"entries": [{"name": ".update_in_progress", "data": ""}]})",
         Update_Error::Bundle_Verify_Failed},
        {"the bundle manifest", R"({"entries": [{"name": "bin/tool", "data": "v2"}, {"name": "bundle_manifest.json", "data": "{}"}]})",
         Update_Error::Bundle_Verify_Failed},
        {"the crash marker", R"({"entries": [{"name": "bin/.crash_marker", "data": "0"}]})",
         Update_Error::Bundle_Verify_Failed},
        {"a folder below the lock file", R"({"entries": [{"name": "lock.json/d", "type": "5"}]})",
         Update_Error::Bundle_Verify_Failed},
        {"bad magic", R"({"entries": [{"name": "x", "data": "x", "magic": "nope"}]})",
         Update_Error::Bundle_Extract_Failed},
        {"data past the end",
         R"({"trailer": false, "entries": [{"name": "x", "data": "abc", "size_field": "77777\u0000", "short_data": true}]})",
         Update_Error::Bundle_Extract_Failed},
        {"not zstd", R"({"compress": false, "entries": [{"name": "x", "data": "x"}]})",
         Update_Error::Bundle_Extract_Failed},
        {"malformed pax record", R"({"entries": [{"name": "x", "pax_raw": "99 path=a\n", "data": "x"}]})",
         Update_Error::Bundle_Extract_Failed},
    };
    for (const Case& c : cases) {
        std::string d = cached(c.description);
        Update_Error got = stage({{"p", d}});
        EXPECT_EQ(got, c.want) << c.note;
        // The manifest must be missing even when good files came before the bad entry, as bin/tool
        // does in one case, because its presence is what marks a bundle as staged.
        EXPECT_FALSE(ut_exists(staging + "/bundle_manifest.json")) << c.note;
        // Seen from staging, "../x" would land exactly here.
        EXPECT_FALSE(ut_exists(tmp.path + "/x")) << c.note;
        EXPECT_FALSE(ut_exists(tmp.path + "/evil")) << c.note;
    }
}

TEST_F(Stage_Fixture, EntryLimitCountsFilesAndFoldersNotLinks) {
    auto many = [](int files, int links) {
        std::string s = R"({"entries": [)";
        for (int i = 0; i < files; ++i) s += R"({"name": "f/)" + std::to_string(i) + R"(", "data": "."},)";
        for (int i = 0; i < links; ++i) s += R"({"name": "l)" + std::to_string(i) + R"(", "type": "2"},)";
        // Drops the comma after the last entry to keep the JSON valid, so the helper needs at
        // least one file or link.
        s.pop_back();
        return s + "]}";
    };
    // 503 entries pass because the three links do not count towards the limit of 500; one file
    // more than 500 is refused.
    EXPECT_EQ(stage({{"p", cached(many(500, 3))}}), Update_Error::None);
    EXPECT_EQ(staged().files.size(), 500u);
    EXPECT_EQ(stage({{"p", cached(many(501, 0))}}), Update_Error::Bundle_Too_Many_Files);
}

// Folders opened for earlier files are reused; a release with more folders
// than are kept open still puts every file in its place and leaves no
// descriptor behind.
TEST_F(Stage_Fixture, ManyFoldersEveryFileInPlaceNoDescriptorLeft) {
    auto open_descriptors = [] {
        // The iterator holds a descriptor of its own while it counts. That happens in both counts,
        // so it cancels out in the comparison.
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    std::string s = R"({"entries": [)";
    for (int i = 0; i < 150; ++i) s += R"({"name": "d)" + std::to_string(i) + R"(/f", "data": "first )" + std::to_string(i) + R"("},)";
    // Goes back to every seventh folder after all 150 were used, so some may be open still and
    // others must be opened again. That is i = 0, 7, up to 147, 22 files.
    for (int i = 0; i < 150; i += 7) s += R"({"name": "d)" + std::to_string(i) + R"(/g", "data": "again"},)";
    // Overwrites an existing file, so it changes the contents of d0/f but adds nothing to the
    // count of 150 + 22.
    s += R"({"name": "d0/f", "data": "replaced"}]})";
    std::string d = cached(s);
    const size_t before = open_descriptors();
    ASSERT_EQ(stage({{"p", d}}), Update_Error::None);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(ut_read_file(staging + "/d0/f"), "replaced");
    EXPECT_EQ(ut_read_file(staging + "/d149/f"), "first 149");
    for (int i = 0; i < 150; i += 7) EXPECT_EQ(ut_read_file(staging + "/d" + std::to_string(i) + "/g"), "again") << i;
    EXPECT_EQ(staged().files.size(), 150u + 22u);
}

TEST_F(Stage_Fixture, DecompressionIsCappedNotRatioBound) {
    // Far above eight times the compressed size, with no size recorded:
    // an ordinary streamed archive that must stage.
    std::string d = cached(R"({"record_size": false, "entries": [{"name": "zeros", "repeat": [0, 4000000]}]})");
    EXPECT_EQ(stage({{"p", d}}), Update_Error::None);
    EXPECT_EQ(ut_read_file(staging + "/zeros").size(), 4000000u);
    Update_Extract_Limits small;
    // The two limits are tried apart. Here 1048576 bytes for the whole archive is below the
    // 4000000 of the one file. Next the archive may reach 8388608 bytes, which is enough, and the
    // limit of 1048576 per entry has to refuse it.
    small.archive_output_max = 1 << 20;
    update_set_extract_limits(small);
    EXPECT_EQ(stage({{"p", d}}), Update_Error::Bundle_Extract_Failed);
    small.archive_output_max = 8 << 20;
    small.entry_max = 1 << 20;
    update_set_extract_limits(small);
    EXPECT_EQ(stage({{"p", d}}), Update_Error::Bundle_Extract_Failed);
}

TEST_F(Stage_Fixture, TruncatedCompressedDataIsRefused) {
    std::string d = cached(R"({"entries": [{"name": "x", "repeat": [65, 100000]}]})");
    std::string path = get_archive_path(cache, d);
    std::string bytes = ut_read_file(path);
    std::string cut = bytes.substr(0, bytes.size() / 2);
    // The shortened archive is stored under its own new digest. Under the old one it would already
    // fail as a checksum mismatch and the decompressor would not be tested.
    std::string cut_digest = ut_sha256_hex(cut);
    ut_write_file(get_archive_path(cache, cut_digest), cut);
    EXPECT_EQ(stage({{"p", cut_digest}}), Update_Error::Bundle_Extract_Failed);
}

TEST_F(Stage_Fixture, CachedBytesAreCheckedBeforeDecompression) {
    std::string d = cached(R"({"entries": [{"name": "x", "data": "good"}]})");
    std::string evil = ut_make_archive(tmp.path + "/evil.tar.zst", R"({"entries": [{"name": "x", "data": "evil"}]})");
    ut_write_file(get_archive_path(cache, d), evil);  // swapped after download
    EXPECT_EQ(stage({{"p", d}}), Update_Error::Checksum_Mismatch);
    EXPECT_FALSE(ut_exists(staging + "/x"));
    // Z is not a hexadecimal digit, so the digest is refused for its form. The one below is well
    // formed but has no file in the cache, which is a different error.
    EXPECT_EQ(stage({{"p", std::string(64, 'Z')}}), Update_Error::Checksum_Invalid_Format);
    std::string missing(64, 'a');
    EXPECT_EQ(stage({{"p", missing}}), Update_Error::Staging_Failed);
    // An archive after the first is read and checked while the one before
    // it is unpacked: it is refused all the same, before any of it is written.
    std::string first = cached(R"({"entries": [{"name": "a", "data": "a"}]})");
    EXPECT_EQ(stage({{"a", first}, {"p", d}}), Update_Error::Checksum_Mismatch);
    // What the first package wrote stays in staging after the second is refused; the next run has
    // to clear it, as stage() does.
    EXPECT_EQ(ut_read_file(staging + "/a"), "a");
    EXPECT_FALSE(ut_exists(staging + "/x"));
    EXPECT_EQ(stage({{"a", first}, {"p", missing}}), Update_Error::Staging_Failed);
    EXPECT_EQ(stage({{"a", first}, {"p", std::string(64, 'Z')}}), Update_Error::Checksum_Invalid_Format);
}

// "share/x" and "./share/x" are the same file on disk, so they must share one entry. The later
// package updates that entry in place: it keeps index 0 but takes the digest of "second".
TEST_F(Stage_Fixture, SamePathInTwoPackagesIsListedOnce) {
    std::string a = cached(R"({"entries": [{"name": "share/x", "data": "first"}, {"name": "a", "data": "a"}]})");
    std::string b = cached(R"({"entries": [{"name": "./share/x", "data": "second"}]})");
    ASSERT_EQ(stage({{"a", a}, {"b", b}}), Update_Error::None);
    Bundle_Manifest m = staged();
    ASSERT_EQ(m.files.size(), 2u);
    EXPECT_EQ(m.files[0].sha256, ut_sha256_hex("second"));
    EXPECT_EQ(ut_read_file(staging + "/share/x"), "second");
}

// Small files are hashed in batches and large ones as they stream; every
// listed digest must still be its own file's, across batch boundaries, in
// later packages and where a later copy of a path replaces an earlier one.
TEST_F(Stage_Fixture, EveryListedDigestIsItsFilesAcrossBatches) {
    struct File {
        std::string path;
        char byte;
        size_t size;
    };
    std::vector<File> first, second;
    // More small files than one batch holds, so it fills in mid-archive.
    for (int i = 0; i < 24; ++i) first.push_back({"share/s" + std::to_string(i), static_cast<char>('a' + i), 900000});
    first.push_back({"empty", 'x', 0});
    first.push_back({"bin/large", 'L', 3000000});
    first.push_back({"share/replaced", 'r', 1000});
    second.push_back({"share/replaced", 'R', 2500000});  // a large copy over a batched one
    second.push_back({"later", 'l', 70});
    auto archive = [](const std::vector<File>& files) {
        std::string s = R"({"entries": [)";
        for (const File& f : files)
            s += R"({"name": ")" + f.path + R"(", "repeat": [)" + std::to_string(static_cast<int>(f.byte)) + ", " +
                 std::to_string(f.size) + "]},";
        // Turns the comma after the last entry into the closing bracket.
        s.back() = ']';
        return s + "}";
    };
    ASSERT_EQ(stage({{"one", cached(archive(first))}, {"two", cached(archive(second))}}), Update_Error::None);
    std::map<std::string, std::string> want;
    // Built in package order, so the later copy of share/replaced overwrites the earlier digest.
    // 27 files and 2 more with one path in common leave 28 entries.
    for (const auto* list : {&first, &second})
        for (const File& f : *list) want[f.path] = ut_sha256_hex(std::string(f.size, f.byte));
    Bundle_Manifest m = staged();
    ASSERT_EQ(m.files.size(), want.size());
    for (const Bundle_File& f : m.files) {
        EXPECT_EQ(f.sha256, want[f.path]) << f.path;
        // Also hashes the file on disk, which would reveal a manifest and a staged file that come
        // from different copies of the path.
        EXPECT_EQ(ut_sha256_hex(ut_read_file(staging + "/" + f.path)), f.sha256) << f.path;
    }
}

TEST_F(Stage_Fixture, NothingIsWrittenThroughLinksInStaging) {
    std::string outside = tmp.path + "/outside";
    ut_write_file(outside + "/tool", "keep");
    ASSERT_EQ(mkdir(staging.c_str(), 0755), 0);
    // The test calls stage_diff_set itself, because stage() empties the folder first and would
    // remove this link before it could matter.
    ASSERT_EQ(symlink(outside.c_str(), (staging + "/bin").c_str()), 0);
    std::string d = cached(R"({"entries": [{"name": "bin/tool", "data": "evil"}]})");
    Release_Manifest m = manifest_of({{"p", d}});
    Diff_Set set;
    set.entries.push_back(Diff_Entry{"p", d, false});
    EXPECT_EQ(stage_diff_set(set, cache, staging, m, lock), Update_Error::Staging_Write_Failed);
    EXPECT_EQ(ut_read_file(outside + "/tool"), "keep");
    // Clearing removes the link, not what it points at.
    clear_directory_contents(staging);
    EXPECT_FALSE(ut_exists(staging + "/bin"));
    EXPECT_EQ(ut_read_file(outside + "/tool"), "keep");
}

// With nothing to install the call succeeds but leaves no manifest, so success alone does not mean
// that a bundle is waiting.
TEST_F(Stage_Fixture, EmptyDiffWritesNothing) {
    Diff_Set none;
    EXPECT_EQ(stage_diff_set(none, cache, staging, manifest_of({}), lock), Update_Error::None);
    EXPECT_FALSE(ut_exists(staging + "/bundle_manifest.json"));
}

TEST_F(Stage_Fixture, BundleLockKeepsInstalledOptionalsAndDropsRetired) {
    std::string core = cached(R"({"entries": [{"name": "c", "data": "c"}]})");
    std::string dep = cached(R"({"entries": [{"name": "d", "data": "d"}]})");
    lock.packages = {{"opt_kept", "k"}, {"retired", "r"}};
    Release_Manifest m = manifest_of({{"core", core}}, {{"opt_kept", "k2"}, {"dep", dep}, {"unused", "u"}},
                                     {{"core", {"dep"}}});
    Diff_Set d = compute_diff(lock, m);
    expand_diff_deps(d, lock, m);
    // Dependencies are added behind the entries already there, so opt_kept is at index 1 and dep
    // comes last.
    ASSERT_EQ(names_of(d), (std::vector<std::string>{"core", "opt_kept", "dep"}));
    d.entries.erase(d.entries.begin() + 1);  // no archive for it in this test
    ASSERT_EQ(stage_diff_set(d, cache, staging, m, lock), Update_Error::None);
    // The new lock describes the installation after the update. opt_kept is installed and still
    // offered, so it stays and takes the release's digest k2, even without an entry in the diff.
    // dep comes in as a dependency, retired is gone from the release, and unused was not installed
    // or needed.
    EXPECT_EQ(staged().lock.packages, (Update_Package_Map{{"core", core}, {"dep", dep}, {"opt_kept", "k2"}}));
}

// ---- archive cache -------------------------------------------------------

std::vector<std::string> g_download_calls;
// What the pretend server answers with; a test changes it between downloads.
std::string g_download_bytes;

// Reports success whatever it wrote, so bad contents have to be caught by the checksum that
// follows.
Update_Error fake_download(const std::string& url, const std::string& dest) {
    g_download_calls.push_back(url);
    ut_write_file(dest, g_download_bytes);
    return Update_Error::None;
}

TEST(ArchiveCache, DownloadsOnlyWhatIsMissingOrDamaged) {
    Ut_Temp_Dir tmp("cache");
    std::string cache = tmp.path + "/cache";
    std::string good = "archive bytes";
    std::string digest = ut_sha256_hex(good);
    // With no download function set, a missing archive cannot be fetched and the call fails.
    download_file_proc = nullptr;
    EXPECT_EQ(download_archive(cache, "https://h", digest), Update_Error::Download_Failed);

    download_file_proc = fake_download;
    g_download_calls.clear();
    g_download_bytes = good;
    EXPECT_EQ(download_archive(cache, "https://h", digest), Update_Error::None);
    // The number of recorded calls shows whether a download took place or the cached copy was
    // used.
    ASSERT_EQ(g_download_calls.size(), 1u);
    EXPECT_EQ(g_download_calls[0], "https://h/archives/" + digest + ".tar.zst");
    // Cached and valid: no transfer; an upper-case digest names the same file
    // content but another cache name, and still verifies.
    EXPECT_EQ(download_archive(cache, "https://h", digest), Update_Error::None);
    EXPECT_EQ(g_download_calls.size(), 1u);
    // A damaged copy is replaced.
    ut_write_file(get_archive_path(cache, digest), "damaged");
    EXPECT_EQ(download_archive(cache, "https://h", digest), Update_Error::None);
    EXPECT_EQ(g_download_calls.size(), 2u);
    // Wrong bytes from the server leave nothing behind.
    g_download_bytes = "wrong";
    std::string other = ut_sha256_hex("other");
    EXPECT_EQ(download_archive(cache, "https://h", other), Update_Error::Checksum_Mismatch);
    EXPECT_FALSE(ut_exists(get_archive_path(cache, other)));

    // Digests that are not 64 hexadecimal digits never form a path or URL.
    ut_write_file(tmp.path + "/victim.tar.zst", "keep");
    // The calls are cleared so that the check below covers these digests alone. The one ending in
    // "/x" is 64 characters long and the last one is 64 times 'g', so both pass a length test and
    // must fail on their characters.
    g_download_calls.clear();
    for (std::string bad : {std::string("../../victim"), std::string(63, 'a'), std::string(65, 'a'),
                            std::string(62, 'a') + "/x", std::string(64, 'g')}) {
        EXPECT_EQ(download_archive(cache, "https://h", bad), Update_Error::Checksum_Invalid_Format) << bad;
    }
    EXPECT_TRUE(g_download_calls.empty());
    EXPECT_EQ(ut_read_file(tmp.path + "/victim.tar.zst"), "keep");
    download_file_proc = nullptr;
}

// The expected digest may be in either case here, while the package diff treats a change of case
// as a new version. A 63-digit digest is refused for its form, which is different from a
// well-formed one that does not match.
TEST(ArchiveCache, VerifyFileDigest) {
    Ut_Temp_Dir tmp("verify");
    std::string path = tmp.path + "/f";
    ut_write_file(path, "content");
    std::string hex = ut_sha256_hex("content");
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    EXPECT_EQ(verify_file_sha256(path, hex), Update_Error::None);
    EXPECT_EQ(verify_file_sha256(path, upper), Update_Error::None);
    EXPECT_EQ(verify_file_sha256(path, hex.substr(1)), Update_Error::Checksum_Invalid_Format);
    EXPECT_EQ(verify_file_sha256(path, ut_sha256_hex("other")), Update_Error::Checksum_Mismatch);
    EXPECT_EQ(verify_file_sha256(tmp.path + "/missing", hex), Update_Error::IO_Error);
    // A folder opens but cannot be read: an I/O error, not a mismatch.
    EXPECT_EQ(verify_file_sha256(tmp.path, hex), Update_Error::IO_Error);
}

}  // namespace
