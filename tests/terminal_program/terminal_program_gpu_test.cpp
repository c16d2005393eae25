// The terminal program under the Xvfb harness, over /bin/sh: a command
// given with --run ends the program with the shell, keys typed through the
// X server reach the shell, and the shell's output shows in the window.
#include "fast_cell.h"
#include "font_registry.h"
#include "running_terminal.h"
#include "terminal_view.h"
#include "test_png.h"
#include "text_reference.h"
#include "vxui_theme.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

bool type_text(const std::string& text) {
    return std::system(window_command("xdotool type --delay 30 '" + text + "' && xdotool key Return").c_str()) == 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool wait_for_file(const std::string& path, const std::string& content, int seconds = 30) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (read_file(path) == content) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Pixels of the window's capture within the terminal's rows that are much
// darker than the light theme's background: the ink of text.
int ink_pixels(const std::string& png_path, int y0, int y1) {
    const Test_Png png = test_png_load(png_path, 4);
    int count = 0;
    for (int y = y0; y < std::min(y1, png.height); ++y)
        for (int x = 0; x < png.width; ++x) {
            const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
            if (p[0] + p[1] + p[2] < 3 * 120) ++count;
        }
    return count;
}

bool capture_window(const std::string& path) {
    return std::system(window_command("import -window \"$w\" " + path).c_str()) == 0;
}

TEST(TerminalProgram, RunCommandThatExitsTheShellEndsTheProgram) {
    Running_Terminal t("--run exit --exit-on-pty-exit");
    EXPECT_EQ(t.wait_exit(), 0) << t.output;
    EXPECT_NE(t.output.find("Terminal ready."), std::string::npos) << t.output;
    EXPECT_EQ(t.output.find("LeakSanitizer"), std::string::npos) << t.output;
}

TEST(TerminalProgram, TypedTextReachesTheShellAndItsOutputShows) {
    const std::string out_file = std::filesystem::absolute("typed.txt").string();
    std::filesystem::remove(out_file);
    Running_Terminal t("--exit-on-pty-exit");
    ASSERT_TRUE(t.wait_for("Terminal ready.")) << t.output;

    // The shell evaluates what was typed: only it turns $((6*7)) into 42.
    ASSERT_TRUE(type_text("echo typed-$((6*7)) > " + out_file));
    EXPECT_TRUE(wait_for_file(out_file, "typed-42\n")) << read_file(out_file);

    // An empty screen, then one of text: the text's ink appears in the
    // terminal's rows.
    ASSERT_TRUE(type_text("clear"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(capture_window("before.png"));
    ASSERT_TRUE(type_text("printf \"\\n%s\\n%s\\n\" HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(capture_window("after.png"));
    const int before = ink_pixels("before.png", 40, 560);
    const int after = ink_pixels("after.png", 40, 560);
    EXPECT_GT(after, before + 2000) << before << " -> " << after;

    ASSERT_TRUE(type_text("exit"));
    EXPECT_EQ(t.wait_exit(), 0) << t.output;
    EXPECT_EQ(t.output.find("LeakSanitizer"), std::string::npos) << t.output;
}

// From a frame log: for each key, whether the first frame drawn after it
// already shows new shell output (its echo). The log counts a chunk a little
// after the reader parsed it, so a frame can show an echo it does not count
// yet; the echo then counts with a frame after the next key. A key's own
// frame shows as a frame without the echo followed, before the next key, by
// the frame that has it.
struct Key_Frames {
    int keys = 0, shown_by_first_frame = 0;
};

Key_Frames first_frames_after_keys(const std::string& log) {
    Key_Frames k;
    std::istringstream in(log);
    unsigned long long chunks = 0, at_key = 0;
    int frames_since_key = 0;
    bool first_showed = false, later_showed = false;
    auto end_of_key = [&] {
        if (k.keys > 0 && frames_since_key > 0 && (first_showed || !later_showed)) ++k.shown_by_first_frame;
    };
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "key" && frames_since_key > 0) {
            end_of_key();
            at_key = chunks;
            ++k.keys;
            frames_since_key = 0;
            first_showed = later_showed = false;
        } else if (kind == "key" && k.keys == 0) {
            at_key = chunks;
            ++k.keys;
        } else if (kind == "frame") {
            unsigned long long index = 0, ns = 0, shown = 0;
            if (!(words >> index >> ns >> shown)) continue;
            if (k.keys > 0) {
                const bool has_echo = shown > at_key;
                if (frames_since_key == 0) first_showed = has_echo;
                else if (has_echo) later_showed = true;
                ++frames_since_key;
            }
            chunks = std::max(chunks, shown);
        }
    }
    end_of_key();
    return k;
}

// A key passed to the shell draws no frame of its own: the first frame
// after it is the one with the shell's echo. (A status-bar update may
// rarely fall between a key and its echo, hence one key of slack.)
TEST(TerminalProgram, AKeyDrawsNoFrameBeforeItsEcho) {
    const std::string log = std::filesystem::absolute("key_frames.log").string();
    std::filesystem::remove(log);
    ::setenv("QUORIN_TERMINAL_FRAME_LOG", log.c_str(), 1);
    Running_Terminal t("--exit-on-pty-exit");
    ::unsetenv("QUORIN_TERMINAL_FRAME_LOG");
    ASSERT_TRUE(t.wait_for("Terminal ready.")) << t.output;
    ASSERT_TRUE(std::system(window_command("sleep 1").c_str()) == 0);
    const size_t before = read_file(log).size();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(std::system(window_command("xdotool key a").c_str()) == 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const Key_Frames k = first_frames_after_keys(read_file(log).substr(before));
    EXPECT_EQ(k.keys, 5) << read_file(log);
    EXPECT_GE(k.shown_by_first_frame, 4) << read_file(log);

    // The typed "aaaaa" is no command; the program ends with the status
    // its shell ends with.
    ASSERT_TRUE(type_text(" ; exit 0"));
    EXPECT_EQ(t.wait_exit(), 0) << t.output;
}

size_t frames_in(const std::string& log) {
    size_t n = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) n += line.rfind("frame ", 0) == 0;
    return n;
}

// Nothing on screen changes while the shell waits at its prompt, so nothing
// is drawn: the status bar's once-a-second texts do not draw frames of
// their own when they say the same (or only the frame rate moved).
TEST(TerminalProgram, AnIdleTerminalPresentsNoFrames) {
    const std::string log = std::filesystem::absolute("idle_frames.log").string();
    std::filesystem::remove(log);
    ::setenv("QUORIN_TERMINAL_FRAME_LOG", log.c_str(), 1);
    Running_Terminal t("--exit-on-pty-exit");
    ::unsetenv("QUORIN_TERMINAL_FRAME_LOG");
    ASSERT_TRUE(t.wait_for("Terminal ready.")) << t.output;
    // The start-up output's throughput shows and goes back to 0 lines/s.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    const size_t before = frames_in(read_file(log));
    EXPECT_GT(before, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(frames_in(read_file(log)), before) << read_file(log);
    ASSERT_TRUE(type_text("exit"));
    EXPECT_EQ(t.wait_exit(), 0) << t.output;
}

// Same pixels outside the status bar (its frame-rate label changes by
// itself): what zooming, panning or the inspector would change.
bool same_above_status_bar(const std::string& a, const std::string& b) {
    const Test_Png pa = test_png_load(a, 4), pb = test_png_load(b, 4);
    if (pa.width != pb.width || pa.height != pb.height || pa.height < 60) return false;
    const size_t bytes = size_t(pa.width) * size_t(pa.height - 50) * 4;
    return std::equal(pa.pixels.begin(), pa.pixels.begin() + long(bytes), pb.pixels.begin());
}

size_t file_count(const std::string& dir) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         ++it)
        ++n;
    return n;
}

// With the terminal focused, the window's own keys go to the program in
// it (nano saves with Ctrl+S, bash moves by word with Ctrl+arrows) as the
// bytes xterm sends, and the window neither captures, zooms, pans nor
// opens its inspector.
TEST(TerminalProgram, WindowKeysReachTheProgramAndChangeNothingElse) {
    const std::string keys_file = std::filesystem::absolute("window_keys.bin").string();
    const std::string ready_file = keys_file + ".ready";
    std::filesystem::remove(keys_file);
    std::filesystem::remove(ready_file);
    const std::string recorder = std::filesystem::absolute("record_keys.py").string();
    {
        std::ofstream f(recorder);
        f << "#!/usr/bin/python3\n"
             "import os, tty\n"
             "tty.setraw(0)\n"
             "out = open('" << keys_file << "', 'wb', buffering=0)\n"
             "open('" << ready_file << "', 'w').close()\n"
             "while True:\n"
             "    b = os.read(0, 4096)\n"
             "    if not b: break\n"
             "    out.write(b)\n";
    }
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    const size_t captures_before = file_count("captures");
    Running_Terminal t("", recorder);
    ASSERT_TRUE(t.wait_for("Terminal ready.")) << t.output;
    for (int i = 0; i < 300 && !std::filesystem::exists(ready_file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The recorder's start may still be drawing: "before" is the window once
    // two captures in a row agree.
    ASSERT_TRUE(capture_window("keys_before.png"));
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ASSERT_TRUE(capture_window("keys_settled.png"));
        if (same_above_status_bar("keys_before.png", "keys_settled.png")) break;
        std::filesystem::rename("keys_settled.png", "keys_before.png");
    }
    ASSERT_EQ(std::system(window_command("xdotool key --delay 150 ctrl+s ctrl+Left ctrl+Right ctrl+Up ctrl+Down "
                                         "ctrl+equal ctrl+minus F12")
                              .c_str()),
              0);
    const std::string want = "\x13\x1b[1;5D\x1b[1;5C\x1b[1;5A\x1b[1;5B=-\x1b[24~";
    for (int i = 0; i < 100 && read_file(keys_file).size() < want.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(read_file(keys_file), want);
    // A zoom, a pan or the inspector would stay; a frame still on its way on
    // a busy machine would not: read the window back until it is the same
    // as before, for up to half a minute.
    bool same = false;
    for (int i = 0; i < 60 && !same; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(capture_window("keys_after.png"));
        same = same_above_status_bar("keys_before.png", "keys_after.png");
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(file_count("captures"), captures_before);
}

int pixels_of(const Test_Png& png, VXUI_Color c) {
    int n = 0;
    for (size_t i = 0; i + 3 < png.pixels.size(); i += 4)
        n += std::abs(png.pixels[i] - c.red) <= 2 && std::abs(png.pixels[i + 1] - c.green) <= 2 &&
             std::abs(png.pixels[i + 2] - c.blue) <= 2;
    return n;
}

bool near(VXUI_Color a, VXUI_Color b) {
    return std::abs(a.red - b.red) <= 6 && std::abs(a.green - b.green) <= 6 && std::abs(a.blue - b.blue) <= 6;
}

// The sixteen base colours are the theme's from the start, and a palette
// reset (OSC 104, OSC 104;N), which mail readers and chat clients send at
// start or exit, brings back the theme's, not the terminal's built-in ones.
// Each base colour fills three cells; the window is read back until the
// colours show (or a minute passes).
TEST(TerminalProgram, PaletteResetsBringBackTheThemesColours) {
    Running_Terminal t("--exit-on-pty-exit");
    ASSERT_TRUE(t.wait_for("Terminal ready.")) << t.output;
    // After the whole palette is reset, 4 and 5 are made green and 4 alone is
    // reset: 5 stays green.
    ASSERT_TRUE(type_text("clear; for i in 0 1 2 3 4 5 6 7; do printf \"\\033[4${i}m   \\033[10${i}m   \"; done; "
                          "printf \"\\033[0m\\n\\033]4;4;#00ff00;5;#00ff00\\007\\033]104\\007"
                          "\\033]4;4;#00ff00;5;#00ff00\\007\\033]104;4\\007\""));

    VXUI_Color theme[16];
    terminal_theme_base_colors(theme_get_current(), theme);
    const VXUI_Color green = {0, 255, 0, 255};
    int differ = 0;
    for (int i = 0; i < 16; ++i)
        differ += !near(theme[i], {FAST_BASE_COLORS[i].r, FAST_BASE_COLORS[i].g, FAST_BASE_COLORS[i].b, 255});
    ASSERT_GE(differ, 8) << "the theme's base colours must differ from the built-in ones for this test to tell";

    // Every base colour but 5 fills its cells in the theme's colour, 5 in
    // green; no built-in colour the theme replaced is left anywhere.
    std::string missing;
    for (int attempt = 0; attempt < 60; ++attempt) {
        ASSERT_TRUE(capture_window("palette.png"));
        const Test_Png png = test_png_load("palette.png", 4);
        missing.clear();
        for (int i = 0; i < 16; ++i) {
            const VXUI_Color want = i == 5 ? green : theme[i];
            const VXUI_Color builtin = {FAST_BASE_COLORS[i].r, FAST_BASE_COLORS[i].g, FAST_BASE_COLORS[i].b, 255};
            if (pixels_of(png, want) < 150)
                missing += "base " + std::to_string(i) + ": " + std::to_string(pixels_of(png, want)) + " pixels; ";
            bool builtin_is_theirs = false;
            for (const VXUI_Color& c : theme) builtin_is_theirs = builtin_is_theirs || near(c, builtin);
            if (!builtin_is_theirs && pixels_of(png, builtin) > 20)
                missing += "built-in " + std::to_string(i) + " shows in " + std::to_string(pixels_of(png, builtin)) +
                           " pixels; ";
        }
        if (missing.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    EXPECT_EQ(missing, "");
    ASSERT_TRUE(type_text("exit"));
    EXPECT_EQ(t.wait_exit(), 0) << t.output;
}

// After the window is made smaller the status bar's size label reads the
// size the shell sees, not the start-up 80x24.
TEST(TerminalProgram, SizeLabelFollowsAResize) {
    const std::string size_file = std::filesystem::absolute("stty_size.txt").string();
    std::filesystem::remove(size_file);
    Running_Terminal t("--exit-on-pty-exit");
    ASSERT_TRUE(t.wait_for("Terminal ready.")) << t.output;
    ASSERT_EQ(std::system(window_command("xdotool windowsize \"$w\" 760 380").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(type_text("stty size > " + size_file));
    std::string size;
    for (int i = 0; i < 100 && (size = read_file(size_file)).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int rows = 0, cols = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &rows, &cols), 2) << size;
    ASSERT_NE(cols, 80);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(capture_window("resized.png"));
    const Test_Png png = test_png_load("resized.png", 4);
    ASSERT_EQ(png.width, 760);

    font_set_program_path(QUORIN_TERMINAL_PATH);
    font_system_init_registry(Font_Scheme_Mode::Full);
    // 14 px: the code size of the theme the program starts with.
    const Text_Reference now = text_reference(std::to_string(cols) + "x" + std::to_string(rows), VXUI_Font_Type::Code, 14);
    const Text_Reference stale = text_reference("80x24", VXUI_Font_Type::Code, 14);
    // The label is the status bar's last, at the window's bottom right.
    const int x0 = png.width - 130, x1 = png.width - 40, y0 = png.height - 30, y1 = png.height - 4;
    const double match = text_reference_best_overlap(png, now, x0, x1, y0, y1);
    const double mismatch = text_reference_best_overlap(png, stale, x0, x1, y0, y1);
    EXPECT_GT(match, 0.5) << cols << "x" << rows << " stale " << mismatch;
    EXPECT_LT(mismatch, match - 0.2) << cols << "x" << rows;
    std::printf("size label %dx%d: overlap %.3f, with 80x24 %.3f\n", cols, rows, match, mismatch);
    ASSERT_TRUE(type_text("exit"));
    EXPECT_EQ(t.wait_exit(), 0) << t.output;
}

}  // namespace
