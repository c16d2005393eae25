/*
 * Checks how the data folder is chosen from environment variables, how paths are joined and split,
 * and how folders are created. The folder is worked out on first use and then kept for the whole
 * process, failure included. A test that changes a variable must therefore call
 * dist_data_dir_reset_for_tests before the next lookup, and the tests share that state. Joining is
 * pure text work, while ensure_dir runs on a real temporary folder.
 */
#include "dist.h"
#include "update_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "update_test_support.h"

namespace {

struct Env_Case {
    const char* xdg;
    const char* home;
    const char* profile;
    const char* bin;  // expected get_bin_dir, empty for none
};

void set_or_unset(const char* name, const char* value) {
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

TEST(UpdatePaths, DataFolderFromTheEnvironment) {
    // XDG_DATA_HOME comes first, then HOME, then USERPROFILE, and an empty value counts as unset.
    // The last two get .local/share added; a trailing slash does not double.
    const Env_Case cases[] = {
        {"/x", "/h", "/u", "/x/quorin/bin"},
        {"/x/", "/h", nullptr, "/x/quorin/bin"},
        {"", "/h", nullptr, "/h/.local/share/quorin/bin"},
        {nullptr, "", "/u", "/u/.local/share/quorin/bin"},
        {nullptr, nullptr, nullptr, ""},
        {"", "", "", ""},
    };
    for (const Env_Case& c : cases) {
        set_or_unset("XDG_DATA_HOME", c.xdg);
        set_or_unset("HOME", c.home);
        set_or_unset("USERPROFILE", c.profile);
        dist_data_dir_reset_for_tests();
        std::string bin;
        Update_Error e = get_bin_dir(&bin);
        EXPECT_EQ(bin, c.bin);
        EXPECT_EQ(e, *c.bin ? Update_Error::None : Update_Error::Path_Too_Long);
        // A missing folder is remembered, not retried.
        std::string lock;
        EXPECT_EQ(get_lock_file_path(&lock), e);
    }
}

TEST(UpdatePaths, ComputedOncePerProcess) {
    setenv("XDG_DATA_HOME", "/first", 1);
    dist_data_dir_reset_for_tests();
    std::string a, b;
    get_staging_dir(&a);
    setenv("XDG_DATA_HOME", "/second", 1);
    get_staging_dir(&b);
    EXPECT_EQ(a, "/first/quorin/staging");
    EXPECT_EQ(b, a);
    dist_data_dir_reset_for_tests();
}

TEST(UpdatePaths, JoinCleansLexically) {
    EXPECT_EQ(dist_path_join("/a//b/", "./c"), "/a/b/c");
    // A ".." in the second part climbs out of the first, so a join alone does not keep a path
    // inside a folder.
    EXPECT_EQ(dist_path_join("/a/b", "../c"), "/a/c");
    EXPECT_EQ(dist_path_join("a", "b/./c/../d"), "a/b/d");
    EXPECT_EQ(dist_path_join("/", ".."), "/");
    EXPECT_EQ(dist_path_parent("/a/b"), "/a");
    EXPECT_EQ(dist_path_parent("/a"), "/");
    EXPECT_EQ(dist_path_parent("a"), "");
}

TEST(UpdatePaths, EnsureDirMakesMissingParents) {
    Ut_Temp_Dir tmp("paths");
    // The mode of a new folder depends on the umask, so it is fixed for the 0755 checks. It
    // belongs to the process and is put back at the end.
    mode_t old = umask(022);
    std::string deep = tmp.path + "/a/b/c";
    EXPECT_TRUE(ensure_dir(deep));
    EXPECT_EQ(ut_mode(tmp.path + "/a/b"), 0755u);
    EXPECT_EQ(ut_mode(deep), 0755u);
    EXPECT_TRUE(ensure_dir(deep));  // already there
    ut_write_file(tmp.path + "/file", "x");
    EXPECT_FALSE(ensure_dir(tmp.path + "/file"));  // a file is in the way
    EXPECT_FALSE(ensure_dir(""));
    umask(old);
}

}  // namespace
