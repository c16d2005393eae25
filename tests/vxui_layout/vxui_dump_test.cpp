// The vxui_dump tool against its recorded outputs in data/: a layout dump
// and scripted input sequences. A new case is a new file pair there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string env(const char* name) {
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string data_path(const std::string& file) { return env("VX_SOURCE_DIR") + "/tests/vxui_layout/data/" + file; }

struct Tool_Run {
    int status;
    std::string out;
};

Tool_Run run(const std::string& args) {
    // Joining stderr to the pipe lets the tests match error messages, and it also makes stray
    // diagnostics break a recorded output.
    std::string cmd = env("VX_BUILD_DIR") + "/bin/vxui_dump " + args + " 2>&1";
    Tool_Run r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    // pclose gives a wait status, not an exit code. A process that did not exit normally yields
    // -1, the same as one that could not be started.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string read(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// In args an @ marks a file in the data directory; expected is a bare name there.
struct Golden {
    const char* args;
    const char* expected;
};

class Dump_Golden : public ::testing::TestWithParam<Golden> {};

TEST_P(Dump_Golden, MatchesTheRecordedOutput) {
    std::string args = GetParam().args;
    // Each pass replaces one @name, up to the next space or the end, with its full path. The
    // search restarts at the front, so the path put in must not contain an @ itself, or the loop
    // would take it for another name.
    for (size_t at; (at = args.find("@")) != std::string::npos;) {
        size_t end = args.find(' ', at);
        std::string file = args.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        args.replace(at, file.size() + 1, data_path(file));
    }
    Tool_Run r = run(args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.out;
    EXPECT_EQ(r.out, read(data_path(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(Vxui_Dump, Dump_Golden,
                         ::testing::Values(Golden{"--layout 400x300 @row.tree", "row_400x300.expected"},
                                           Golden{"--events @press_release.events @row.tree", "press_release.expected"},
                                           Golden{"--events @modal_dismiss.events @row.tree", "modal_dismiss.expected"}));

TEST(Vxui_Dump, MalformedInputIsReportedWithItsLine) {
    std::string bad = ::testing::TempDir() + "bad.tree";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool runs.
    std::ofstream(bad) << "Window main\n  Widgetish x\n";
    Tool_Run r = run(bad);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("line 2: unknown widget kind 'Widgetish'"), std::string::npos) << r.out;

    std::string script = ::testing::TempDir() + "bad.events";
    std::ofstream(script) << "move 1 1\njump 3\n";
    // The tree is a good one, so only the script's second line can cause the failure.
    r = run("--events " + script + " " + data_path("row.tree"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("line 2: unknown command 'jump'"), std::string::npos) << r.out;
}

TEST(Vxui_Dump, HelpDescribesBothFormats) {
    Tool_Run r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--layout WxH"), std::string::npos);
    EXPECT_NE(r.out.find("Event script"), std::string::npos);
}

}  // namespace
