// The programs started as a user starts them, under the test's Xvfb: each
// failure of a run that ends by itself ends with a non-zero status and a
// line on standard error naming the file or value and the reason; an
// unknown option value is named with the valid ones and start-up goes on;
// --help prints the program's options and opens no window.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string bin(const char* name) { return std::string(std::getenv("VX_BUILD_DIR")) + "/bin/" + name; }

struct Run_Result {
    int status = -1;
    std::string out, err;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The validation layer's own allocations would read as leaks of ours, as
// in the other program tests; the shell is fixed so that the terminal's
// rows do not depend on the user's.
Run_Result run(const std::string& program, const std::string& arguments, const std::string& env = "") {
    const std::string command = "env -u VK_LAYER_ENABLES " + env + " SHELL=/bin/sh timeout 240 " +
                                bin(program.c_str()) + " " + arguments + " >run.out 2>run.err";
    Run_Result r;
    const int s = std::system(command.c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    r.out = read_file("run.out");
    r.err = read_file("run.err");
    return r;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Case {
    const char* program;
    std::string arguments;
    int status;
    std::vector<std::string> on_stderr;  // lines (or their beginnings) the run must print there
};

void check(const Case& c) {
    const Run_Result r = run(c.program, c.arguments);
    SCOPED_TRACE(std::string(c.program) + " " + c.arguments + "\n--- stdout\n" + r.out + "\n--- stderr\n" + r.err);
    EXPECT_EQ(r.status, c.status);
    for (const std::string& line : c.on_stderr) EXPECT_TRUE(contains(r.err, line)) << line;
    EXPECT_FALSE(contains(r.err, "LeakSanitizer"));
    EXPECT_FALSE(contains(r.err, "runtime error"));
}

TEST(CommandLines, FailuresEndNonZeroAndSayWhatFailed) {
    std::filesystem::remove_all("captures");
    std::filesystem::create_directories("folder.parquet");
    std::ofstream("text.parquet") << "not a Parquet file\n";
    const std::string people = std::string(GRID_FIXTURES) + "/people.parquet";
    const Case cases[] = {
        // Files named on vx's command line are read before the window opens.
        {"vx", "--windowed -grid-model /nonexistent.parquet -screenshot a", 1,
         {"vx: cannot read the grid model file /nonexistent.parquet: No such file or directory\n"}},
        {"vx", "--windowed -grid-model folder.parquet -screenshot a", 1,
         {"vx: cannot read the grid model file folder.parquet: is a folder\n"}},
        {"vx", "--windowed -grid-model text.parquet -screenshot a", 1,
         {"vx: cannot read the grid model file text.parquet: "}},
        // A damaged footer says what it lacks.
        {"vx", "--windowed -grid-model " + std::string(PARQ_FIXTURES) + "/damaged_footer_length_1.parquet -screenshot a",
         1, {"/damaged_footer_length_1.parquet: Invalid format or corrupt file: footer lacks FileMetaData.version\n"}},
        // The built-in gallery has no data grid: the file is read but not shown.
        {"vx", "--windowed -grid-model " + people + " -screenshot b", 0,
         {"vx: the markup has no Grid named \"data_grid\"; " + people + " is not shown\n"}},
        // A developer mode that fails ends with 1.
        {"vx", "-bench-fs /nonexistent", 1, {"vx: -bench-fs cannot read /nonexistent: No such file or directory\n"}},
        {"vx", "-bench-fs folder.parquet", 0, {}},
        {"vx", "--windowed -scheme-script /nonexistent.scm -screenshot c", 1,
         {"vx: cannot read the script /nonexistent.scm: No such file or directory\n"}},
        {"frame_minimal", "-scheme-script /nonexistent.scm -screenshot d", 1,
         {"frame_minimal: cannot read the script /nonexistent.scm: No such file or directory\n"}},
        {"quorin_markdown", "/nonexistent.md -screenshot e", 1,
         {"ERROR: Failed to read markdown file: /nonexistent.md (No such file or directory)\n"}},
        {"quorin_pdf_viewer", "/nonexistent.pdf --export-markdown out.md -screenshot f", 1,
         {"quorin_pdf_viewer: cannot open /nonexistent.pdf: ", "; no Markdown is written\n"}},
        // The terminal ends with its shell's status.
        {"quorin_terminal", "--run 'exit 3' --exit-on-pty-exit", 3, {}},
        {"quorin_terminal", "--run 'exit 0' --exit-on-pty-exit", 0, {}},
    };
    for (const Case& c : cases) check(c);
    EXPECT_FALSE(std::filesystem::exists("out.md"));
    // Runs that succeeded took their capture.
    EXPECT_TRUE(std::filesystem::exists("captures/frame-b.png"));
}

TEST(CommandLines, UnknownOptionValuesAreNamedWithTheValidOnes) {
    std::filesystem::remove_all("captures");
    const std::string bad = "-theme nosuch -theme-variant bogus -font-scheme Heavy";
    auto lines = [](const std::string& program) {
        return std::vector<std::string>{
            program + ": unknown -theme value \"nosuch\", swiss is used; valid values: flexoki-light, gruvbox-dark, "
                      "gruvbox-light, swiss, flexoki, gruvbox\n",
            program + ": unknown -theme-variant value \"bogus\", the variant stays as it was; valid values: regular, "
                      "compact, dense, comfortable, cozy\n",
            program + ": unknown -font-scheme value \"Heavy\", the font set stays as it was; valid values: full, light\n"};
    };
    // Start-up goes on: each run takes its capture and ends with 0.
    for (const Case& c : {Case{"vx", "--windowed " + bad + " -screenshot v", 0, lines("vx")},
                          Case{"vx", "--windowed --theme=nosuch --theme-variant=bogus --font-scheme=Heavy -screenshot w",
                               0, lines("vx")},
                          Case{"quorin_top", bad + " -screenshot t", 0, lines("quorin_top")},
                          Case{"frame_minimal", "--theme=nosuch --theme-variant=bogus --font-scheme=Heavy -screenshot m",
                               0, lines("frame_minimal")}})
        check(c);
    for (const char* name : {"v", "w", "t", "m"})
        EXPECT_TRUE(std::filesystem::exists(std::string("captures/frame-") + name + ".png")) << name;
    // Known values, the aliases and empty values say nothing.
    const Run_Result quiet =
        run("frame_minimal", "-theme gruvbox -theme-variant COZY -font-scheme LIGHT -theme '' -screenshot q");
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_FALSE(contains(quiet.err, "unknown")) << quiet.err;
}

TEST(CommandLines, EveryProgramAnswersHelpWithoutAWindow) {
    struct Help {
        const char* program;
        std::vector<std::string> names;  // on standard output
    };
    const std::string common[] = {"-theme NAME", "-theme-variant NAME", "-font-scheme MODE", "-screenshot NAME",
                                  "-trace-geometry [NAME]", "-run-for-frames N", "--help"};
    const Help helps[] = {
        {"quorin_terminal", {"Usage: quorin_terminal", "--run COMMAND", "--exit-on-pty-exit", "--no-escape-close"}},
        {"quorin_markdown", {"Usage: quorin_markdown", "--scroll PX", "--auto-scroll", "--trace-layout"}},
        {"quorin_pdf_viewer", {"Usage: quorin_pdf_viewer", "--export-markdown [OUT]", "<name>.md beside the PDF"}},
        {"quorin_top", {"Usage: quorin_top", "once a second"}},
        {"quorin_ram_usage", {"Usage: quorin_ram_usage", "every two seconds"}},
        {"quorin_cpu_usage", {"Usage: quorin_cpu_usage", "every two seconds"}},
        {"quorin_desktop", {"Usage: quorin_desktop"}},
    };
    for (const Help& h : helps)
        for (const char* flag : {"--help", "-h"}) {
            // The display is taken away: a program that opened a window
            // instead of answering would fail.
            const Run_Result r = run(h.program, flag, "-u DISPLAY");
            SCOPED_TRACE(std::string(h.program) + " " + flag + "\n" + r.out + r.err);
            EXPECT_EQ(r.status, 0);
            for (const std::string& n : h.names) EXPECT_TRUE(contains(r.out, n)) << n;
            for (const std::string& n : common) EXPECT_TRUE(contains(r.out, n)) << n;
        }
    // The launcher answers itself instead of handing --help to the desktop,
    // and touches nothing of the data folder.
    const std::string data = std::filesystem::absolute("launcher-data").string();
    const Run_Result l = run("quorin_launcher", "--help", "XDG_DATA_HOME=" + data);
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_TRUE(contains(l.out, "Usage: quorin_launcher")) << l.out;
    EXPECT_TRUE(contains(l.out, "quorin_desktop --help")) << l.out;
    EXPECT_FALSE(std::filesystem::exists(data));
}

// Every command line a newcomer got wrong or found noisy, with its status
// and what it prints. The runs that must stop before a window opens have
// no display: one that went on to open a window would fail differently.
TEST(CommandLines, BadValuesEndBeforeAWindowAndHelpIsOneText) {
    struct Line {
        const char* program;
        std::string arguments;
        bool display;  // false: run without one
        int status;
        std::vector<std::string> on_stdout, on_stderr, never_on_stderr;
    };
    const std::string frames = "a whole number of loop iterations, 0 or more (0: no limit)";
    const std::string size = "-size takes WxH, both sides whole numbers from 1 to 16384, not ";
    const std::vector<std::string> no_window = {"start-up failed", "Failed to load", "FATAL"};
    const Line lines[] = {
        {"vx", "--windowed -event-playback nosuch.json", false, 1,
         {}, {"vx: cannot read the event log nosuch.json: No such file or directory\n"}, no_window},
        {"vx", "--windowed -run-for-frames abc", false, 1, {}, {"vx: -run-for-frames takes " + frames + ", not \"abc\"\n"}, no_window},
        {"vx", "--windowed -run-for-frames -5", false, 1, {}, {"vx: -run-for-frames takes " + frames + ", not \"-5\"\n"}, no_window},
        {"vx", "--windowed -present warp", false, 1, {}, {"vx: -present takes immediate, mailbox or fifo, not \"warp\"\n"}, no_window},
        {"vx", "--windowed -size banana", false, 1, {}, {"vx: " + size + "\"banana\"\n"}, no_window},
        {"vx", "--windowed -size 0x0", false, 1, {}, {"vx: " + size + "\"0x0\"\n"}, no_window},
        {"vx", "--windowed -size 20000x20000", false, 1, {}, {"vx: " + size + "\"20000x20000\"\n"}, no_window},
        {"vx", "--windowed -ui-scale abc", false, 1, {}, {"vx: -ui-scale takes a scale factor such as 1.5, not \"abc\"\n"}, no_window},
        {"vx", "--windowed -log-level loud", false, 1, {}, {"vx: -log-level takes error, warn, info or debug, not \"loud\"\n"}, no_window},
        {"vx", "--windowed -gpu quantum", false, 1, {}, {"vx: -gpu takes software, integrated or discrete, not \"quantum\"\n"}, no_window},
        {"vx", "--windowed --bogus-flag", false, 1, {}, {"vx: unknown option --bogus-flag (vx --help lists the options)\n"}, no_window},
        {"vx", "--windowed -screenshot", false, 1, {}, {"vx: -screenshot needs a value: a capture name\n"}, no_window},
        {"vx", "--windowed -theme", false, 1, {}, {"vx: -theme needs a value: a theme name"}, no_window},
        {"vx", "--windowed -grid-model", false, 1, {}, {"vx: -grid-model needs a value: a Parquet file\n"}, no_window},
        {"vx", "--windowed -run-for-frames", false, 1, {}, {"vx: -run-for-frames needs a value: " + frames + "\n"}, no_window},
        // The frame programs read the same device options and their common ones.
        {"frame_minimal", "-screenshot", false, 1, {}, {"frame_minimal: -screenshot needs a value: a capture name\n"}, no_window},
        {"frame_minimal", "-present warp", false, 1, {}, {"frame_minimal: -present takes immediate, mailbox or fifo, not \"warp\"\n"}, no_window},
        {"quorin_pdf_viewer", "-run-for-frames abc", false, 1, {}, {"quorin_pdf_viewer: -run-for-frames takes " + frames + ", not \"abc\"\n"}, no_window},
        // --help answers, on standard output only.
        {"frame_minimal", "--help", false, 0, {"Usage: frame_minimal", "-quit-in-update N", "-run-for-frames N"}, {}, {"Frame", "DEBUG"}},
        {"proc_table", "--help", false, 0, {"Usage: proc_table", "tab-separated"}, {}, {}},
        {"theme_dump", "--help", false, 0, {"Usage: theme_dump NAME [VARIANT]"}, {}, {}},
        {"vx", "--help", false, 0, {"Usage: vx [options]", "ovk/Renderer Flags:", "  -run-for-frames N    Run for N frames then exit",
                                    "Config via env/vx.env:", "Run N iterations of the frame loop"}, {}, {"Renderer Flags", "INFO"}},
        // An optional value never takes an option: "3" is no document.
        {"quorin_pdf_viewer", "-trace-geometry -run-for-frames 3", true, 0, {}, {}, {"cannot open 3"}},
        {"quorin_pdf_viewer", "--export-markdown -run-for-frames 3", true, 0, {}, {}, {"cannot open 3"}},
        // The debug client's lines show at the debug level only.
        {"vx", "--windowed -run-for-frames 2", true, 0, {}, {}, {"DEBUG: debug_client_init", "DEBUG:"}},
        {"vx", "--windowed -run-for-frames 2 -log-level debug", true, 0, {}, {"DEBUG: debug_client_init called with 5 args\n"}, {}},
    };
    std::filesystem::remove_all("captures");
    for (const Line& l : lines) {
        const Run_Result r = run(l.program, l.arguments, l.display ? "" : "-u DISPLAY");
        SCOPED_TRACE(std::string(l.program) + " " + l.arguments + "\n--- stdout\n" + r.out + "\n--- stderr\n" + r.err);
        EXPECT_EQ(r.status, l.status);
        for (const std::string& part : l.on_stdout) EXPECT_TRUE(contains(r.out, part)) << part;
        for (const std::string& part : l.on_stderr) EXPECT_TRUE(contains(r.err, part)) << part;
        for (const std::string& part : l.never_on_stderr) EXPECT_FALSE(contains(r.err, part)) << part;
        EXPECT_FALSE(contains(r.err, "LeakSanitizer"));
        EXPECT_FALSE(contains(r.err, "runtime error"));
    }
    // The viewer's trace took the default name, not the following option.
    EXPECT_TRUE(std::filesystem::exists("captures/geometry-trace.jsonl"));
}

// Two runs with the same frame log leave both runs' lines.
TEST(CommandLines, TheFrameLogCollectsEveryRun) {
    const std::string log = std::filesystem::absolute("frames.log").string();
    std::filesystem::remove(log);
    for (int i = 0; i < 2; ++i) {
        const Run_Result r = run("frame_minimal", "-run-for-frames 2", "QUORIN_FRAME_LOG=" + log);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Each run numbers its presented frames from 1.
    std::istringstream lines(read_file(log));
    int first_frames = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("frame 1 ", 0) == 0) ++first_frames;
    EXPECT_EQ(first_frames, 2) << read_file(log);
}

}  // namespace
