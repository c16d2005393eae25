// Project root discovery over a made-up tree of folders.
#include "vxui_project_root.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ProjectRoot : public ::testing::Test {
protected:
    fs::path base;
    void SetUp() override {
        base = fs::temp_directory_path() / ("vx_root_test_" + std::to_string(::getpid()));
        fs::remove_all(base);
        make_root(base / "outer", "Makefile");
        make_root(base / "outer" / "inner", "CMakeLists.txt");
        fs::create_directories(base / "outer" / "inner" / "src" / "deep" / "er");
        // "bin" is a file here: not a root.
        fs::create_directories(base / "fake" / "src");
        touch(base / "fake" / "Makefile");
        touch(base / "fake" / "bin");
        fs::create_directories(base / "fake" / "sub");
    }
    void TearDown() override { fs::remove_all(base); }
    static void touch(const fs::path& p) { std::ofstream(p).put('x'); }
    static void make_root(const fs::path& dir, const char* build_file) {
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "bin");
        touch(dir / build_file);
    }
};

TEST_F(ProjectRoot, MarkerTest) {
    EXPECT_TRUE(is_project_root((base / "outer").string()));
    EXPECT_TRUE(is_project_root((base / "outer" / "inner").string()));
    EXPECT_FALSE(is_project_root((base / "fake").string()));
    EXPECT_FALSE(is_project_root((base / "outer" / "src").string()));
    EXPECT_FALSE(is_project_root(""));
}

TEST_F(ProjectRoot, SearchOrder) {
    const std::string outer = (base / "outer").string();
    const std::string inner = (base / "outer" / "inner").string();
    const std::string deep = (base / "outer" / "inner" / "src" / "deep" / "er").string();
    // VX_ROOT wins over a nearer root around the working folder.
    EXPECT_EQ(project_root_search(outer.c_str(), deep), outer);
    // A VX_ROOT that is not a root itself is never walked upward.
    EXPECT_EQ(project_root_search((outer + "/src").c_str(), deep), inner);
    // The nearest ancestor wins.
    EXPECT_EQ(project_root_search(nullptr, deep), inner);
    // Outside any project, through the fake one up to the file-system root.
    EXPECT_EQ(project_root_search(nullptr, (base / "fake" / "sub").string()), "");
    EXPECT_EQ(project_root_search("", "/"), "");
}

TEST_F(ProjectRoot, FoundOncePerProcess) {
    const std::string first = find_project_root();
    const fs::path previous = fs::current_path();
    fs::current_path(base / "outer" / "inner");
    EXPECT_EQ(&find_project_root(), &find_project_root());
    EXPECT_EQ(find_project_root(), first);  // the later working folder is not searched
    fs::current_path(previous);
}

}  // namespace
