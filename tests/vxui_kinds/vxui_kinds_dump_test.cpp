// vxui_dump --shapes against a recorded output: one of each simple kind laid
// out in a window, with the shapes each one writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string run(const std::string& args, int* status) {
    std::string cmd = env("VX_BUILD_DIR") + "/bin/vxui_dump " + args + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(VxuiDumpShapes, EveryVisibleWidgetListsTheShapesItWrites) {
    const std::string data = env("VX_SOURCE_DIR") + "/tests/vxui_kinds/data/";
    int status = -1;
    std::string out = run("--shapes 300x320 " + data + "controls.tree", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, read(data + "controls_300x320.shapes"));
    EXPECT_EQ(out.find("! declared"), std::string::npos);
    EXPECT_EQ(out.find("hidden_one"), std::string::npos);
}

// Texts are printed quoted and escaped: a NUL byte neither cuts the line
// nor loses the closing quote, and quotes inside stay distinguishable.
TEST(VxuiDumpShapes, TextWithNulQuoteAndBackslashIsEscaped) {
    std::ofstream("nul_text.vxui") << "widget main: Window { widget l: Label { text: \"a\\0b\\\"c\\\\d\\te\" } }\n";
    int status = -1;
    std::string out = run("--shapes 300x100 nul_text.vxui", &status);
    EXPECT_EQ(status, 0) << out;
    const size_t at = out.find(" text ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    const std::string quoted = "\"a\\x00b\\\"c\\\\d\\te\"";
    ASSERT_GE(line.size(), quoted.size()) << line;
    EXPECT_EQ(line.substr(line.size() - quoted.size()), quoted) << line;
    EXPECT_EQ(out.find('\0'), std::string::npos);
}

TEST(VxuiDumpShapes, BadSizeIsRefused) {
    int status = -1;
    std::string out = run("--shapes 300 x.tree", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("bad size"), std::string::npos);
}
