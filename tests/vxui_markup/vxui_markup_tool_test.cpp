// vxui_dump over markup files: the golden tree of a document that uses every
// construct, and one file per error case with the exact lines on standard
// error. Adding a case means adding errors/<name>.vxui and <name>.stderr.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An unset variable becomes an empty string, since building a std::string from a null pointer is
// undefined. Paths built on it then turn relative to the working directory.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Binary mode keeps each byte, so comparisons with the expected files are exact. A file that can't
// be opened reads as an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Dump_Run {
    int status;
    std::string out, err;
};

// The shell sends both streams to fixed names in the working directory, and the next run
// overwrites them, so they are read into the result before returning. The single quotes let paths
// contain spaces.
Dump_Run run_dump(const fs::path& input) {
    fs::path tool = fs::path(env("VX_BUILD_DIR")) / "bin" / "vxui_dump";
    std::string cmd = "'" + tool.string() + "' '" + input.string() + "' >dump.out 2>dump.err";
    int rc = std::system(cmd.c_str());
    // The value from std::system is a wait status, not an exit code, so it has to be decoded. The
    // -1 for an abnormal end matches none of the statuses the tests expect.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp("dump.out"), slurp("dump.err")};
}

fs::path here() {
    return fs::path(env("VX_SOURCE_DIR")) / "tests" / "vxui_markup";
}

}  // namespace

TEST(VxuiDumpTool, EveryConstructMatchesGoldenTree) {
    Dump_Run r = run_dump(here() / "every_construct.vxui");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, slurp(here() / "every_construct.expected"));
}

TEST(VxuiDumpTool, PropertyLinesAreIndentedAndNeverLookLikeTreeLines) {
    Dump_Run r = run_dump(here() / "every_construct.vxui");
    std::istringstream lines(r.out);
    std::string line;
    bool in_properties = false;
    while (std::getline(lines, line)) {
        size_t text = line.find_first_not_of(' ');
        // A blank line has no first non-space character and stops the test here, before line[text]
        // is read.
        ASSERT_NE(text, std::string::npos);
        // The flag is never reset: after the first line that doesn't start with a bracket, a later
        // tree line fails the checks below.
        if (line[text] != '[') in_properties = true;
        if (in_properties) {
            EXPECT_GT(text, 0u) << line;
            EXPECT_NE(line[text], '[') << line;
        }
    }
    // Without this, a dump with no property lines would pass with nothing checked.
    EXPECT_TRUE(in_properties);
}

TEST(VxuiDumpTool, EachErrorCasePrintsItsLinesAndNothingElse) {
    std::vector<fs::path> cases;
    for (const auto& e : fs::directory_iterator(here() / "errors")) {
        if (e.path().extension() == ".vxui") cases.push_back(e.path());
    }
    // Directory iteration order is unspecified; sorting makes failures appear in the same order on
    // each run.
    std::sort(cases.begin(), cases.end());
    // A lower bound, so that a nearly empty directory can't pass by running few cases. New cases
    // don't require changing it.
    ASSERT_GE(cases.size(), 15u);
    for (const fs::path& input : cases) {
        SCOPED_TRACE(input.filename().string());
        Dump_Run r = run_dump(input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        fs::path expected = input;
        expected.replace_extension(".stderr");
        EXPECT_EQ(r.err, slurp(expected));
    }
}

// A document of bad escapes: the first 100 errors are printed with their
// places, then one line counts the rest, whatever the number.
TEST(VxuiDumpTool, ManyErrorsPrintTheFirstHundredAndACount) {
    struct Case {
        int escapes;
        const char* tail;  // the line after the 100th error, "" for none
    };
    // The cases sit on both sides of the limit: 100 errors need no count line, 101 leave 1 over,
    // and 200000 leave 199900.
    const Case cases[] = {{100, ""}, {101, "... and 1 more errors\n"}, {200000, "... and 199900 more errors\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escapes);
        std::string text = "widget l: Label { text: \"";
        for (int i = 0; i < c.escapes; ++i) text += "\\q";
        text += "\" }\n";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool opens it.
        std::ofstream("bad_escapes.vxui", std::ios::binary) << text;
        Dump_Run r = run_dump("bad_escapes.vxui");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The string's first byte is column 26; each escape takes two.
        std::string expected;
        // The first escape is reported at column 26 and the hundredth, with i = 99, at 26 + 198 =
        // 224. Escapes past that add no line of their own.
        for (int i = 0; i < std::min(c.escapes, 100); ++i)
            expected += "Parse error at 1:" + std::to_string(26 + 2 * i) + ": invalid escape sequence\n";
        EXPECT_EQ(r.err, expected + c.tail);
    }
}

TEST(VxuiDumpTool, MissingFileFailsWithAMessage) {
    Dump_Run r = run_dump("no-such-file.vxui");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Only the file name is required in the message, so its wording may change freely.
    EXPECT_NE(r.err.find("no-such-file.vxui"), std::string::npos);
}

TEST(VxuiDumpTool, SeveralWindowsAreDumpedInDocumentOrderWithTheirOwnNames) {
    std::ofstream("two_windows.vxui") << "widget editor: Window { widget ok: Button {} }\n"
                                         "widget main: Window { widget ok: Button {} }\n";
    Dump_Run r = run_dump("two_windows.vxui");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    size_t editor = r.out.find("[0] Window 'editor'");
    size_t main = r.out.find("[0] Window 'main'");
    ASSERT_NE(editor, std::string::npos);
    ASSERT_NE(main, std::string::npos);
    EXPECT_LT(editor, main);
    // Both windows hold a button named ok, so the search starts at the second window; otherwise
    // the first one's button would satisfy it.
    EXPECT_NE(r.out.find("  [1] Button 'ok'", main), std::string::npos);
}

TEST(VxuiDumpTool, DocumentWithoutWindowIsDumpedAsOne) {
    std::ofstream("no_window.vxui") << "widget p: Panel { widget l: Label { text: \"hi\" } }\n";
    Dump_Run r = run_dump("no_window.vxui");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Positions and sizes are zero because no layout was asked for.
    EXPECT_EQ(r.out.rfind("[0] Panel 'p' @ (0,0) 0x0\n  [1] Label 'l' @ (0,0) 0x0\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("  Label l "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("text=\"hi\""), std::string::npos) << r.out;
}

// A markup file in the layout mode: the tab buttons' sizes set when the
// TabView closes take effect in the layout.
TEST(VxuiDumpTool, MarkupFileCanBeLaidOut) {
    std::ofstream("tabs.vxui") << "widget main: Window {\n"
                                  "  widget tabs: TabView {\n"
                                  "    widget a: Button { text: \"A\" }\n"
                                  "    widget body_a: Label { text: \"x\" }\n"
                                  "    widget b: Button { text: \"B\" }\n"
                                  "  }\n"
                                  "}\n";
    fs::path tool = fs::path(env("VX_BUILD_DIR")) / "bin" / "vxui_dump";
    std::string cmd = "'" + tool.string() + "' --layout 800x600 tabs.vxui >dump.out 2>dump.err";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    std::string out = slurp("dump.out");
    EXPECT_NE(out.find("[0] Window 'main' @ (0,0) 800x600"), std::string::npos) << out;
    EXPECT_NE(out.find("Button 'a' @ "), std::string::npos) << out;
    for (const char* button : {"Button 'a' @ ", "Button 'b' @ "}) {
        size_t at = out.find(button);
        ASSERT_NE(at, std::string::npos) << out;
        std::string line = out.substr(at, out.find('\n', at) - at);
        // The size is the last space-separated word of the line, so the button's position, which
        // isn't checked, can change without failing this.
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), "200x40") << line;
    }
}
