// The smallest program on the program frame, end to end under the Xvfb
// harness: its capture, its exit statuses and its clean shut-down.
#include "test_png.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string data(const char* name) {
    return std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/userspace_frame/data/" + name;
}

// Synchronization validation stays off, as for the other program tests:
// the layer's own allocations would be reported as leaks.
// `folder`, when given, is the working folder of the run.
std::string run(const std::string& arguments, int* status, const std::string& folder = "") {
    const std::string command = (folder.empty() ? std::string() : "cd '" + folder + "' && ") +
                                "env -u VK_LAYER_ENABLES timeout 300 " + std::string(FRAME_MINIMAL_PATH) + " " +
                                arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
    const int s = ::pclose(pipe);
    *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

struct Rgb {
    int r, g, b;
};

Rgb at(const Test_Png& png, int x, int y) {
    const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
    return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

TEST(UserspaceFrame, CapturesTheBuiltInMarkupAndShutsDownClean) {
    std::filesystem::remove_all("captures");
    int status = -1;
    const std::string out = run("-screenshot mini", &status);
    // The sanitizer's leak check turns any leak into a failing status.
    ASSERT_EQ(status, 0) << out;
    EXPECT_FALSE(contains(out, "LeakSanitizer")) << out;
    EXPECT_FALSE(contains(out, "Destroying leaked")) << out;
    EXPECT_TRUE(contains(out, "post-init calls: 1, update calls: some")) << out;

    const Test_Png png = test_png_load("captures/frame-mini.png", 4);
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);
    EXPECT_TRUE(near(at(png, 639, 399), {0x20, 0x30, 0x40}, 1));
    // The 200 x 100 swatch at the top left, inside the window's padding.
    EXPECT_TRUE(near(at(png, 100, 60), {0xc8, 0x32, 0x14}, 2));
    EXPECT_TRUE(near(at(png, 300, 60), {0x20, 0x30, 0x40}, 1));
    // The label's white ink under the swatch.
    int ink = 0;
    for (int y = 118; y < 150; ++y)
        for (int x = 0; x < 320; ++x) ink += near(at(png, x, y), {255, 255, 255}, 12) ? 1 : 0;
    EXPECT_GT(ink, 100);
}

TEST(UserspaceFrame, ExitStatuses) {
    struct Case {
        std::string args;
        int status;
        const char* output;  // a line the run must print, or nullptr
    };
    const Case cases[] = {
        // Option values are never taken for the document: the built-in
        // markup runs to the frame limit.
        {"-run-for-frames 3 -theme nord -font-scheme light -trace-geometry", 0, "update calls: some"},
        {"-theme-variant dense -run-for-frames 2", 0, "post-init calls: 1"},
        // A script that cannot be read is said, the run goes on and fails.
        {"-scheme-script none.scm -run-for-frames 2", 1,
         "frame_minimal: cannot read the script none.scm: No such file or directory\n"},
        {"/nonexistent/x.vxui -run-for-frames 2", 1, "Error: Failed to load VXUI file: /nonexistent/x.vxui\n"},
        {data("broken.vxui") + " -run-for-frames 2", 1, "Error: Failed to load VXUI file: "},
        // A capture that cannot be written is not a success.
        {"-screenshot ../escape", 1, "Screenshot capture failed"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = run(c.args, &status);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        if (c.output) {
            EXPECT_TRUE(contains(out, c.output)) << c.args << "\n" << out;
        }
        EXPECT_FALSE(contains(out, "LeakSanitizer")) << c.args << "\n" << out;
    }
    EXPECT_FALSE(std::filesystem::exists("escape.png"));
}

// A program that ends its work in an update (pushing a quit) after asking
// for a redraw still gets that frame drawn before the window closes.
TEST(UserspaceFrame, AQuitPushedDuringTheUpdateEndsTheLoopAfterThatPassDraws) {
    std::filesystem::remove_all("captures");
    int status = -1;
    const std::string out = run("-quit-in-update 5", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(contains(out, "update calls: some")) << out;
    const Test_Png png = test_png_load("captures/frame-quit-pass.png", 4);
    ASSERT_EQ(png.width, 640) << out;
    EXPECT_TRUE(near(at(png, 100, 60), {0xc8, 0x32, 0x14}, 2));
}

// An idle window sleeps until something is due instead of running a pass
// every few milliseconds: over 2 idle seconds the loop runs a few passes a
// second; the timer that ends the run still wakes it.
TEST(UserspaceFrame, AnIdleWindowSleepsUntilSomethingIsDue) {
    int status = -1;
    const std::string out = run("-idle-seconds 2", &status);
    ASSERT_EQ(status, 0) << out;
    const size_t at_line = out.find("passes while idle: ");
    ASSERT_NE(at_line, std::string::npos) << out;
    const long passes = std::strtol(out.c_str() + at_line + 19, nullptr, 10);
    EXPECT_GE(passes, 1) << out;
    // A 4 ms wait throughout would run about 500.
    EXPECT_LE(passes, 150) << out;
}

// A frame that a timer asks for in an idle window (a monitor's refresh)
// starts no stretch of short waits: over 2 idle seconds with a frame every
// half second the loop runs a few passes a second, where a stretch after
// each frame would add some 60 passes per frame.
TEST(UserspaceFrame, AnIdleWindowDrawingForATimerKeepsSleeping) {
    int status = -1;
    const std::string out = run("-idle-seconds 2 -idle-redraw 0.5", &status);
    ASSERT_EQ(status, 0) << out;
    const size_t passes_at = out.find("passes while idle: ");
    const size_t frames_at = out.find("frames while idle: ");
    ASSERT_NE(passes_at, std::string::npos) << out;
    ASSERT_NE(frames_at, std::string::npos) << out;
    const long passes = std::strtol(out.c_str() + passes_at + 19, nullptr, 10);
    const long frames = std::strtol(out.c_str() + frames_at + 19, nullptr, 10);
    EXPECT_GE(frames, 3) << out;
    EXPECT_LE(passes, 150) << out;
}

// A program whose work all asks for its passes sleeps from the end of the
// short waits after start-up until its timer: in the last 1.5 idle seconds
// the loop wakes only when the run's end is due (that pass quits and is not
// counted; the run ending at all shows the timer still wakes it), where the
// idle bound would wake it some 15 times. A window that has just opened is
// no user activity: its shown, exposed and entered events, and the motion
// reported for a pointer resting where the window appeared, ask for frames
// but start no stretch of short waits, so such a program sleeps from its
// first frames on (a stretch after them would add some 60 passes).
TEST(UserspaceFrame, AProgramWhoseWorkAsksForItsPassesSleepsUntilDue) {
    struct Case {
        const char* args;
        const char* figure;
        long at_least, at_most;
    };
    const Case cases[] = {
        {"-idle-seconds 2 -passes-when-due", "passes after half a second: ", 0, 2},
        {"-idle-seconds 2", "passes after half a second: ", 8, 40},
        {"-idle-seconds 2 -passes-when-due", "passes while idle: ", 0, 15},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = run(c.args, &status);
        ASSERT_EQ(status, 0) << c.args << "\n" << out;
        const size_t at = out.find(c.figure);
        ASSERT_NE(at, std::string::npos) << out;
        const long passes = std::strtol(out.c_str() + at + std::strlen(c.figure), nullptr, 10);
        EXPECT_GE(passes, c.at_least) << c.args << "\n" << out;
        EXPECT_LE(passes, c.at_most) << c.args << "\n" << out;
    }
}

// The common options the frame reads do what they say in every frame
// program: a script given with -scheme-script runs, -trace-geometry writes
// its trace.
TEST(UserspaceFrame, ScriptAndTraceOptionsTakeEffect) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::absolute("frame_options_run");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path script = dir / "mark.scm";
    const fs::path mark = dir / "script-ran.txt";
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "(let ([p (open-output-file \"%s\" 'replace)]) (display \"ran\" p) (close-port p))\n",
                     mark.c_str());
        std::fclose(f);
    }
    const fs::path trace = "captures/geometry-options.jsonl";
    fs::remove(trace);
    int status = -1;
    const std::string out =
        run("-scheme-script " + script.string() + " -trace-geometry options -run-for-frames 4", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(fs::exists(mark)) << "the script never ran\n" << out;
    ASSERT_TRUE(fs::exists(trace)) << "no geometry trace was written\n" << out;
    EXPECT_GT(fs::file_size(trace), 0u);
    EXPECT_FALSE(contains(out, "LeakSanitizer")) << out;
    fs::remove_all(dir);
}

// Every device program keeps its pipeline cache in the working folder.
// Whatever lies there under the cache's name, or under the name of the old
// temporary file, neither stops start-up nor gets written through.
TEST(UserspaceFrame, APlantedPipelineCacheNeitherBlocksNorRedirectsTheWrite) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::absolute("planted_cache_run");
    fs::remove_all(dir);
    fs::create_directories(dir);
    int status = -1;
    std::string out = run("-run-for-frames 2", &status, dir.string());
    ASSERT_EQ(status, 0) << out;
    std::string cache;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("pipeline_cache_", 0) == 0) cache = e.path().filename().string();
    ASSERT_FALSE(cache.empty()) << "a first run leaves its cache";
    const fs::path victim = dir / "victim";
    {
        std::FILE* f = std::fopen(victim.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("the user's own file\n", f);
        std::fclose(f);
    }
    struct Case {
        const char* what;
        void (*plant)(const fs::path& at);
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / cache);
        fs::remove(dir / (cache + ".tmp"));
        c.plant(dir / cache);
        fs::create_symlink(victim, dir / (cache + ".tmp"));
        out = run("-run-for-frames 2", &status, dir.string());
        EXPECT_EQ(status, 0) << out;
        EXPECT_TRUE(contains(out, "Ignoring pipeline cache file")) << out;
        std::FILE* f = std::fopen(victim.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char text[64] = {};
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        EXPECT_EQ(std::string(text, n), "the user's own file\n");
    }
    fs::remove_all(dir);
}

}  // namespace
