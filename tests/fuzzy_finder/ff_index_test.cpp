// The fuzzy finder's folder walk over a generated folder: skip rules, depth
// limits, include flags, relative paths and the path filter.
#include "deep_tree.h"
#include "ff_index.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace fuzzy_finder;

// Builds a small folder tree on disk, walks it with ff_create and compares the relative paths
// found with expected lists. The fixture owns the tree for one test and makes specs for it; a
// helper runs the walk, copies the paths, frees the state and sorts the copies. Tests that look at
// the counters call ff_create themselves and pair it with ff_destroy. The switch that ignores
// entry types outlives a walk, so it has to be put back after use. A last test walks a far deeper
// tree.
struct Walk_Folder {
    fs::path root;
    std::string root_str;
    Walk_Folder() {
        // The process id keeps test processes running side by side out of each other's folders;
        // leftovers under the same name are removed first.
        root = fs::temp_directory_path() / ("ff_index_" + std::to_string(::getpid()));
        fs::remove_all(root);
        for (const char* d : {"src/core", "src/node_modules/pkg", "docs", ".hidden/inner", "lib/build", "empty"})
            fs::create_directories(root / d);
        // dist is a plain file here, so the skipped names are shown to cover files as well as
        // folders.
        for (const char* f : {"README.md", "src/main.cpp", "src/core/engine.cpp", "src/node_modules/pkg/index.js",
                              "docs/guide.md", ".hidden/inner/secret.txt", ".dotfile", "lib/build/out.o", "dist",
                              "lib/util.h"})
            std::ofstream(root / f) << "x";
        fs::create_directory_symlink(root / "src", root / "link_to_src");
        root_str = root.string();
    }
    ~Walk_Folder() { fs::remove_all(root); }
};

std::vector<std::string> walk(const FF_Spec& spec) {
    FF_State* st = nullptr;
    // Expect rather than assert, because gtest's assert needs a function returning void; the null
    // check below covers a failed create.
    EXPECT_EQ(ff_create(spec, &st), FF_Create_Result::Ok);
    std::vector<std::string> out;
    if (!st) return out;
    EXPECT_TRUE(st->walk_complete);
    for (std::string_view p : st->paths) out.emplace_back(p);
    ff_destroy(st);
    // A folder's entries come in no fixed order, so the lists are compared sorted.
    std::sort(out.begin(), out.end());
    return out;
}

class FfIndex : public ::testing::Test {
protected:
    void TearDown() override { ff_set_ignore_entry_types(false); }
    // A depth of 0 means no limit, so the defaults ask for the files of the whole tree.
    FF_Spec spec(int64_t depth = 0, bool files = true, bool dirs = false) {
        FF_Spec s;
        s.base_dir = folder.root_str;
        s.max_depth = depth;
        s.include_files = files;
        s.include_directories = dirs;
        return s;
    }
    Walk_Folder folder;
};

TEST_F(FfIndex, SkipRulesDepthAndIncludeFlags) {
    const std::vector<std::string> all_files = {"README.md", "docs/guide.md", "lib/util.h", "link_to_src",
                                                "src/core/engine.cpp", "src/main.cpp"};
    struct Case {
        const char* label;
        int64_t depth;
        bool files, dirs;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"whole tree, files (hidden, ignored names and what is below them skipped; links listed, not followed)", 0,
         true, false, all_files},
        {"both flags off means files", 0, false, false, all_files},
        {"depth 1: the base folder's own entries", 1, true, false, {"README.md", "link_to_src"}},
        {"depth 2", 2, true, false, {"README.md", "docs/guide.md", "lib/util.h", "link_to_src", "src/main.cpp"}},
        {"folders only", 0, false, true, {"docs", "empty", "lib", "src", "src/core"}},
        {"folders only at depth 1", 1, false, true, {"docs", "empty", "lib", "src"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(walk(spec(c.depth, c.files, c.dirs)), c.want);
    }
    // Without entry types every entry is looked up: the same listing.
    ff_set_ignore_entry_types(true);
    EXPECT_EQ(walk(spec()), all_files);
}

TEST_F(FfIndex, RelativePathsDropTheBaseAndOneSeparator) {
    // With the slash already in the base, dropping its length plus one would cut README.md to
    // EADME.md. The root folder, whose whole name is a slash, is the same case.
    const std::string with_slash = folder.root_str + "/";
    FF_Spec s = spec(1);
    s.base_dir = with_slash;
    EXPECT_EQ(walk(s), (std::vector<std::string>{"README.md", "link_to_src"}));
    FF_Spec top = spec(1, false, true);
    top.base_dir = "/";
    // What the root folder holds depends on the machine, so a few entries are enough and only
    // their first character is checked.
    top.max_files = 3;
    for (const std::string& p : walk(top)) EXPECT_NE(p.front(), '/') << p;
}

TEST_F(FfIndex, MaxFilesEndsTheWalkAndCompletesIt) {
    FF_Spec s = spec();
    s.max_files = 2;
    FF_State* st = nullptr;
    ASSERT_EQ(ff_create(s, &st), FF_Create_Result::Ok);
    EXPECT_EQ(st->paths.size(), 2u);
    EXPECT_TRUE(st->walk_complete);
    EXPECT_EQ(st->not_indexed, 4) << "the other four files are counted, with the same skip rules";
    ff_destroy(st);
    // The count follows the filter too; an index under its cap leaves nothing out.
    s.path_filter_regex = "\\.(cpp|md)$";
    // Four files match, two .cpp and two .md. A cap of 1 leaves three out; the later cap of 4 is
    // met exactly and leaves none.
    s.max_files = 1;
    ASSERT_EQ(ff_create(s, &st), FF_Create_Result::Ok);
    EXPECT_EQ(st->paths.size(), 1u);
    EXPECT_EQ(st->not_indexed, 3);
    ff_destroy(st);
    s.max_files = 4;
    ASSERT_EQ(ff_create(s, &st), FF_Create_Result::Ok);
    EXPECT_EQ(st->not_indexed, 0);
    ff_destroy(st);
}

TEST_F(FfIndex, PathFilter) {
    FF_Spec s = spec();
    s.path_filter_regex = "\\.cpp$";
    EXPECT_EQ(walk(s), (std::vector<std::string>{"src/core/engine.cpp", "src/main.cpp"}));

    // A pattern that backtracks exponentially hits the match limit and
    // counts as no match instead of stalling the UI thread.
    FF_Spec slow = spec();
    // Each a can match either branch, so the 40 letters of the file below give at least 2 to the
    // 40th ways to try before the missing b fails them all.
    slow.path_filter_regex = "^(a|a)*(a|a)*(a|a)*(a|a)*(a|a)*(a|a)*(a|a)*(a|a)*(a|a)*(a|a)*b$";
    std::ofstream(folder.root / std::string(40, 'a')) << "x";
    EXPECT_TRUE(walk(slow).empty());

    FF_Spec bad = spec();
    bad.path_filter_regex = "src/(";
    // Starts non-null, so the null checked below must have been written by ff_create.
    FF_State* st = reinterpret_cast<FF_State*>(1);
    EXPECT_EQ(ff_create(bad, &st), FF_Create_Result::Invalid_Filter);
    EXPECT_EQ(st, nullptr);
}

TEST_F(FfIndex, AMissingBaseFolderGivesAnEmptyCompleteIndex) {
    const std::string missing = folder.root_str + "/nope";
    FF_Spec s = spec();
    s.base_dir = missing;
    // walk also expects an Ok result and a complete index, so a missing folder is not an error.
    EXPECT_TRUE(walk(s).empty());
}

// A tree 500 folders deep with 255-byte names: its paths are far longer
// than one path can name, yet every folder and file is listed.
TEST(FfIndexDeep, ListsEveryLevelOfATreeDeeperThanAPath) {
    const std::string root = (fs::temp_directory_path() / ("ff_index_deep_" + std::to_string(::getpid()))).string();
    Deep_Tree_Shape shape;
    shape.files_per_level = 1;
    ASSERT_TRUE(deep_tree_make_fresh(root, shape));
    for (const bool no_entry_types : {false, true}) {
        SCOPED_TRACE(no_entry_types ? "no entry types" : "entry types");
        ff_set_ignore_entry_types(no_entry_types);
        FF_Spec s;
        s.base_dir = root;
        s.include_files = true;
        s.include_directories = true;
        FF_State* st = nullptr;
        ASSERT_EQ(ff_create(s, &st), FF_Create_Result::Ok);
        int64_t folders = 0, files = 0;
        size_t longest = 0;
        for (std::string_view p : st->paths) {
            // For a path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole
            // path is compared.
            const bool file = p.substr(p.rfind('/') + 1) == "f0";
            (file ? files : folders) += 1;
            longest = std::max(longest, p.size());
        }
        EXPECT_EQ(folders, 500);
        EXPECT_EQ(files, 500);
        // The deepest folder: 500 names and the 499 separators between them.
        EXPECT_EQ(longest, size_t(500 * 256 - 1));
        ff_destroy(st);
    }
    // This test has no fixture whose TearDown would put the switch back.
    ff_set_ignore_entry_types(false);
    deep_tree_remove(root);
}

}  // namespace
