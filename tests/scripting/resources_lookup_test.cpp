// Where the program looks for the resources library, what it does without
// it, and what the library does with images given back.
#include "chez_boot.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

TEST(Resources_Lookup, CandidatesAreTheThreeFoldersThenTheBareName) {
    EXPECT_EQ(resource_library_candidates("/opt/x/bin"),
              (std::vector<std::string>{"/opt/x/bin/libquorin_resources.so", "/opt/x/bin/lib/libquorin_resources.so",
                                        "/opt/x/bin/../lib/libquorin_resources.so", "libquorin_resources.so"}));
    EXPECT_EQ(resource_library_candidates(""), (std::vector<std::string>{"libquorin_resources.so"}));
}

namespace {

std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int raw = pclose(p);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

}  // namespace

// A copy of the program in a folder without the library (and a decoy of
// the right name without the exports) runs the mode's title and the error,
// and ends with status 1: a fuzz run that checked nothing did not pass.
TEST(Resources_Lookup, WithoutTheLibraryTheFuzzModeReportsAndReturns) {
    namespace fs = std::filesystem;
    const char* build = std::getenv("VX_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    std::string templ = (fs::temp_directory_path() / "resources-XXXXXX").string();
    fs::path dir = mkdtemp(templ.data());
    fs::create_directories(dir / "bin");
    fs::copy_file(fs::path(build) / "bin" / "vx", dir / "bin" / "vx");
    fs::create_directories(dir / "lib");
    fs::copy_file("/usr/lib/x86_64-linux-gnu/libz.so.1", dir / "lib" / "libquorin_resources.so",
                  fs::copy_options::overwrite_existing);
    int status = -1;
    std::string out = run("cd / && " + (dir / "bin" / "vx").string() + " -fuzz chez 2>&1", &status);
    fs::remove_all(dir);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("=== Chez Scheme Fuzz Tests ===\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR: Failed to initialize Chez Scheme\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Chez Scheme: Could not load boot files from resource library"), std::string::npos) << out;
    EXPECT_EQ(out.find("Tested"), std::string::npos) << out;
}

TEST(Resources_Lookup, WithTheLibraryTheFuzzModeRunsClean) {
    const char* build = std::getenv("VX_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    int status = -1;
    std::string out = run(std::string(build) + "/bin/vx -fuzz chez 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("  Tested 100 random expressions\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n=== Chez Fuzz Tests Complete ===\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
}

// The run time copies each image once; given back, it is freed, and a later
// hand-out fails instead of pointing at freed bytes. Giving one back leaves
// the other, even one not read yet, to be handed out.
TEST(Resources_Lookup, AnImageGivenBackIsNoLongerHandedOut) {
    const char* build = std::getenv("VX_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    void* lib = dlopen((std::string(build) + "/lib/libquorin_resources.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Get = int32_t (*)(const void**, int32_t*);
    using Release = void (*)();
    const auto get_petite = reinterpret_cast<Get>(dlsym(lib, "quorin_resources_get_petite_boot"));
    const auto get_scheme = reinterpret_cast<Get>(dlsym(lib, "quorin_resources_get_scheme_boot"));
    const auto release_petite = reinterpret_cast<Release>(dlsym(lib, "quorin_resources_release_petite_boot"));
    const auto release_scheme = reinterpret_cast<Release>(dlsym(lib, "quorin_resources_release_scheme_boot"));
    ASSERT_TRUE(get_petite && get_scheme && release_petite && release_scheme);
    const auto handed_out = [](Get get) {
        const void* data = nullptr;
        int32_t size = 0;
        if (get(&data, &size) != 0) return false;
        // A boot image opens with the run time's file header.
        return size > (1 << 16) && std::string(static_cast<const char*>(data) + 4, 4) == "chez";
    };
    EXPECT_TRUE(handed_out(get_petite));
    release_petite();
    EXPECT_FALSE(handed_out(get_petite));
    EXPECT_TRUE(handed_out(get_scheme));
    release_scheme();
    EXPECT_FALSE(handed_out(get_scheme));
    dlclose(lib);
}
