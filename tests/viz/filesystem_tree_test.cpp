// The parallel filesystem tree against an independent walk (nftw without
// following links) over a generated folder with the awkward shapes: a deep
// chain, a folder over one stat batch, hidden entries, links to folders and
// nowhere, empty folders, names with newlines and bytes that are not UTF-8.
#include "deep_tree.h"
#include "filesystem_tree.h"
#include "unprivileged.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Generated_Tree {
    fs::path root;
    Generated_Tree() {
        root = fs::temp_directory_path() / ("fs_tree_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::path deep = root / "chain";
        for (int i = 0; i < 300; ++i) deep /= "d";
        fs::create_directories(deep);
        std::ofstream(deep / "leaf") << "leaf";
        fs::create_directories(root / "many");
        for (int i = 0; i < 4100; ++i) std::ofstream(root / "many" / ("f" + std::to_string(i))) << std::string(size_t(i % 7), 'x');
        fs::create_directories(root / ".hidden" / ".inner");
        std::ofstream(root / ".hidden" / ".inner" / ".dot") << std::string(33, 'h');
        fs::create_directories(root / "empty");
        fs::create_directories(root / "new\nline dir");
        std::ofstream(root / "new\nline dir" / "new\nline") << "nl";
        std::ofstream(root / std::string("bad\xff\xfe")) << std::string(11, 'b');
        fs::create_directory_symlink(root / "many", root / "link_to_many");
        fs::create_symlink(root / "nowhere", root / "dangling");
        // A fifo is neither file nor folder: it counts with its own size.
        ::mkfifo((root / "pipe").c_str(), 0600);
    }
    ~Generated_Tree() { fs::remove_all(root); }
};

struct Reference {
    int64_t folders = 0;
    int64_t total = 0;  // every entry's own size, the root included
};
Reference g_ref;
int count_entry(const char*, const struct stat* st, int, struct FTW*) {
    if (S_ISDIR(st->st_mode)) ++g_ref.folders;
    g_ref.total += st->st_size;
    return 0;
}
Reference reference_walk(const fs::path& root) {
    g_ref = {};
    nftw(root.c_str(), count_entry, 64, FTW_PHYS);
    return g_ref;
}

// Every node's size is its own subtree's: it equals its children's sums
// plus what its own files added, so no node may be below a child.
void expect_parents_cover_children(const FS_Tree& t) {
    for (size_t k = 1; k < t.tree.nodes.size(); ++k) {
        const int64_t p = t.tree.nodes[k].parent;
        ASSERT_GE(p, 0);
        ASSERT_LT(size_t(p), k) << "a child is added after its parent";
        EXPECT_GE(t.sizes[size_t(p)], t.sizes[k]);
        EXPECT_EQ(t.tree.nodes[k].depth, t.tree.nodes[size_t(p)].depth + 1);
    }
}

class FsTreeParallel : public ::testing::Test {
protected:
    void TearDown() override {
        fs_tree_set_worker_count(8);
        fs_tree_set_ignore_entry_types(false);
    }
    Generated_Tree gen;
};

TEST_F(FsTreeParallel, NodeCountAndRootSizeMatchAnIndependentWalk) {
    const Reference want = reference_walk(gen.root);
    struct Case {
        const char* label;
        int workers;
        bool no_entry_types;
    };
    for (const Case c : {Case{"eight workers", 8, false}, Case{"one worker", 1, false},
                         Case{"no worker could start", 0, false}, Case{"no entry types", 8, true}}) {
        SCOPED_TRACE(c.label);
        fs_tree_set_worker_count(c.workers);
        fs_tree_set_ignore_entry_types(c.no_entry_types);
        FS_Tree t;
        int error = -1;
        ASSERT_TRUE(vxui_build_fs_tree_parallel(gen.root.c_str(), &t, &error));
        EXPECT_EQ(error, 0);
        EXPECT_EQ(int64_t(t.tree.nodes.size()), want.folders);
        EXPECT_EQ(t.sizes[0], want.total);
        EXPECT_EQ(t.unreadable_folders, 0);
        expect_parents_cover_children(t);
        int64_t deepest = 0;
        for (const Jagged_Node& n : t.tree.nodes) deepest = std::max(deepest, n.depth);
        EXPECT_EQ(deepest, 301);  // "chain" and 300 folders below it
    }
}

TEST_F(FsTreeParallel, NamesKeepTheirBytesAndSiblingsReadInNameOrder) {
    FS_Tree t;
    int error = 0;
    ASSERT_TRUE(vxui_build_fs_tree_parallel(gen.root.c_str(), &t, &error));
    std::vector<std::string> top;
    for (int64_t c = t.tree.nodes[0].first_child; c >= 0; c = t.tree.nodes[size_t(c)].next_sibling)
        top.push_back(t.names[size_t(c)]);
    // Links to folders are entries of their folder, not nodes.
    EXPECT_EQ(top, (std::vector<std::string>{".hidden", "chain", "empty", "many", "new\nline dir"}));
    std::map<std::string, int64_t> size_of;
    for (size_t k = 0; k < t.names.size(); ++k) size_of[t.names[k]] = t.sizes[k];
    struct stat st {};
    ASSERT_EQ(lstat((gen.root / "empty").c_str(), &st), 0);
    EXPECT_EQ(size_of["empty"], st.st_size) << "an empty folder holds its own size";
    ASSERT_EQ(lstat((gen.root / ".hidden" / ".inner").c_str(), &st), 0);
    EXPECT_EQ(size_of[".inner"], st.st_size + 33);
}

TEST_F(FsTreeParallel, RootThatIsAFileOrMissing) {
    FS_Tree t;
    int error = 0;
    const fs::path file = gen.root / std::string("bad\xff\xfe");
    ASSERT_TRUE(vxui_build_fs_tree_parallel(file.c_str(), &t, &error));
    ASSERT_EQ(t.tree.nodes.size(), 1u);
    EXPECT_EQ(t.types[0], FS_Node_Type::File);
    EXPECT_EQ(t.sizes[0], 11);
    EXPECT_EQ(t.names[0], std::string("bad\xff\xfe"));

    EXPECT_FALSE(vxui_build_fs_tree_parallel((gen.root / "missing").c_str(), &t, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(t.tree.nodes.empty() && t.sizes.empty() && t.names.empty());

    ASSERT_TRUE(vxui_build_fs_tree_parallel((gen.root.string() + "///").c_str(), &t, &error));
    EXPECT_EQ(t.names[0], gen.root.filename().string());
}

// Run as a user whom permissions stop (the suite may run as root, which
// reads every folder): the walk and the reference walk see "locked" but not
// below it.
TEST_F(FsTreeParallel, UnreadableFoldersAreCountedAndKeepTheirOwnSize) {
    const fs::path locked = gen.root / "locked";
    fs::create_directories(locked / "inside");
    ::chmod(locked.c_str(), 0);
    const std::string failed = run_unprivileged([&]() -> std::string {
        const Reference want = reference_walk(gen.root);
        FS_Tree t;
        int error = 0;
        if (!vxui_build_fs_tree_parallel(gen.root.c_str(), &t, &error))
            return "the walk failed with error " + std::to_string(error);
        std::string said;
        if (t.unreadable_folders != 1) said += "unreadable folders " + std::to_string(t.unreadable_folders) + ", not 1; ";
        if (int64_t(t.tree.nodes.size()) != want.folders)
            said += std::to_string(t.tree.nodes.size()) + " folders, not " + std::to_string(want.folders) + "; ";
        if (t.sizes.empty() || t.sizes[0] != want.total)
            said += "root size " + std::to_string(t.sizes.empty() ? -1 : t.sizes[0]) + ", not " +
                    std::to_string(want.total) + "; ";
        return said;
    });
    ::chmod(locked.c_str(), 0700);
    EXPECT_EQ(failed, "");
}

// What a shell command prints, as a number.
int64_t command_number(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    long long v = -1;
    if (std::fscanf(p, "%lld", &v) != 1) v = -1;
    ::pclose(p);
    return int64_t(v);
}

// 500 folders of 255-byte names, far past what one path can name, each with
// a few files: the walk reaches the bottom and agrees with find and du.
TEST(FsTreeDeep, FolderCountAndSizeEqualFindAndDu) {
    const std::string root = (fs::temp_directory_path() / ("fs_tree_deep_" + std::to_string(::getpid()))).string();
    Deep_Tree_Shape shape;
    shape.files_per_level = 3;
    ASSERT_TRUE(deep_tree_make_fresh(root, shape));
    const int64_t find_folders = command_number("find '" + root + "' -type d -printf x | wc -c");
    const int64_t du_bytes = command_number("du -s --apparent-size -B1 '" + root + "'");
    ASSERT_EQ(find_folders, 501);
    ASSERT_GT(du_bytes, 0);
    for (const bool no_entry_types : {false, true}) {
        SCOPED_TRACE(no_entry_types ? "no entry types" : "entry types");
        fs_tree_set_ignore_entry_types(no_entry_types);
        FS_Tree t;
        int error = -1;
        ASSERT_TRUE(vxui_build_fs_tree_parallel(root.c_str(), &t, &error));
        EXPECT_EQ(int64_t(t.tree.nodes.size()), find_folders);
        EXPECT_EQ(t.sizes[0], du_bytes);
        EXPECT_EQ(t.unreadable_folders, 0);
        int64_t deepest = 0;
        for (const Jagged_Node& n : t.tree.nodes) deepest = std::max(deepest, n.depth);
        EXPECT_EQ(deepest, 500);
    }
    fs_tree_set_ignore_entry_types(false);
    deep_tree_remove(root);
}

}  // namespace
