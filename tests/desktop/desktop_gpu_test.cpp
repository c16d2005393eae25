// The desktop shell started as the launcher would start it, under Xvfb: its
// window lists the programs (compared with the glyph kit's reference
// rendering of each name), a double-click on a row starts that row's
// program, the banner shows a staged release, and "Restart to update" ends
// the shell only when a launcher is there to follow it.
//
// The shell finds programs beside its own program file first, so each test
// runs a hard link of it in a folder of its own, next to stand-in programs
// that leave a marker.
#include "font_registry.h"
#include "glyph_kit_reference.h"
#include "test_png.h"
#include "text_reference.h"
#include "text_geometry.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::trunc) << text;
    chmod(path.c_str(), mode);
}

bool wait_until(const std::function<bool()>& done, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// An installation of the shell: <root>/bin/quorin_desktop (a hard link to
// the built program), <root>/resources (the built fonts) and a data folder
// <root>/data/quorin.
struct Installation {
    std::string root;
    explicit Installation(const std::string& name) {
        root = fs::absolute("install-" + name).string();
        fs::remove_all(root);
        fs::create_directories(root + "/bin");
        const std::string program = root + "/bin/quorin_desktop";
        if (::link(QUORIN_DESKTOP_PATH, program.c_str()) != 0) fs::copy_file(QUORIN_DESKTOP_PATH, program);
        fs::create_directory_symlink(fs::path(QUORIN_DESKTOP_PATH).parent_path().parent_path() / "resources",
                                     root + "/resources");
    }
    ~Installation() { fs::remove_all(root); }
    std::string data() const { return root + "/data/quorin"; }
    void stage(const std::string& release) const {
        write_file(data() + "/cache/update_status.json",
                   "{\n  \"staged\": true,\n  \"available_release\": \"" + release + "\"\n}\n");
    }
    // A stand-in program that appends "<name> args=<count>" to a marker.
    std::string stand_in(const std::string& path, const std::string& name) const {
        const std::string marker = root + "/" + name + ".started";
        write_file(path, "#!/bin/sh\necho \"" + name + " args=$#\" >> '" + marker + "'\n", 0755);
        return marker;
    }
};

class Running_Shell {
public:
    explicit Running_Shell(const Installation& install, const std::string& arguments = "") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            // Synchronization validation off: its own allocations would be
            // reported as leaks.
            ::unsetenv("VK_LAYER_ENABLES");
            ::setenv("XDG_DATA_HOME", (install.root + "/data").c_str(), 1);
            const std::string command = install.root + "/bin/quorin_desktop " + arguments;
            ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~Running_Shell() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    void drain(int ms) {
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, ms) > 0) {
            char buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) return;
            output.append(buf, size_t(n));
        }
    }
    // The exit status, or -1 while still running after `seconds`.
    int wait_exit(int seconds = 60) {
        for (int i = 0; i < seconds * 20; ++i) {
            drain(0);
            int s = 0;
            if (::waitpid(pid_, &s, WNOHANG) == pid_) {
                exited_ = true;
                drain(200);
                return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    // SDL turns SIGTERM into a quit request: the window closes normally.
    int close_window() {
        ::kill(pid_, SIGTERM);
        return wait_exit();
    }
    std::string output;

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool exited_ = false;
};

std::string window_command(const std::string& action) {
    return "w=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quorin Desktop$' | head -n 1) && "
           "[ -n \"$w\" ] && " + action;
}

bool capture_window(const std::string& path) {
    return std::system(window_command("import -window \"$w\" " + path).c_str()) == 0;
}

// The pointer first leaves for a corner: a move to where it already is
// would send no motion, and the new window would not know it is hovered.
bool click_at(int x, int y, const std::string& clicks) {
    return std::system(window_command("xdotool mousemove --window \"$w\" 5 5 && sleep 0.1 && "
                                      "xdotool mousemove --window \"$w\" " + std::to_string(x) + " " +
                                      std::to_string(y) + " && sleep 0.3 && xdotool click " + clicks)
                           .c_str()) == 0;
}

bool double_click(int x, int y) { return click_at(x, y, "--repeat 2 --delay 80 1"); }
bool click(int x, int y) { return click_at(x, y, "1"); }

int luma(const Test_Png& png, int x, int y) {
    const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
}

// The best overlap (intersection over union) of dark ink in the capture with
// the reference's coverage, over every pen position in the search box.
struct Match {
    double overlap = 0;
    int x = 0, y = 0;  // pen position of the best overlap
};

Match best_match(const Test_Png& png, const Text_Reference& ref, int x0, int x1, int y0, int y1) {
    Match best;
    for (int oy = y0; oy <= y1; ++oy)
        for (int ox = x0; ox <= x1; ++ox) {
            int64_t both = 0, either = 0;
            for (int y = 0; y < ref.h; ++y)
                for (int x = 0; x < ref.w; ++x) {
                    const int px = ox - ref.origin_x + x, py = oy - ref.origin_y + y;
                    if (px < 0 || py < 0 || px >= int(png.width) || py >= int(png.height)) continue;
                    const bool ink = luma(png, px, py) < 128;
                    const bool want = ref.coverage[size_t(y) * size_t(ref.w) + size_t(x)] >= 128;
                    both += ink && want;
                    either += ink || want;
                }
            if (either > 0 && double(both) / double(either) > best.overlap)
                best = {double(both) / double(either), ox, oy};
        }
    return best;
}

double best_overlap(const Test_Png& png, const Text_Reference& ref, int x0, int x1, int y0, int y1) {
    return best_match(png, ref, x0, x1, y0, y1).overlap;
}

// Captures the window until it shows what `ready` looks for: the first
// frames of a freshly mapped window may still be black.
bool capture_when(const std::string& path, const std::function<bool(const Test_Png&)>& ready, int seconds = 60) {
    return wait_until(
        [&] {
            if (!capture_window(path)) return false;
            const Test_Png png = test_png_load(path, 4);
            return png.width > 0 && ready(png);
        },
        seconds);
}

bool drawn(const Test_Png& png) { return luma(png, png.width - 2, png.height - 2) > 128; }

void init_fonts() {
    static bool done = false;
    if (done) return;
    font_set_program_path(QUORIN_DESKTOP_PATH);
    font_system_init_registry(Font_Scheme_Mode::Light);
    done = true;
}

// The theme the frame starts with: grid cells and labels in the body font
// at 16 px, the h3 heading at 18 px (one face for all in the light scheme).
constexpr float k_body_px = 16, k_h3_px = 18;
constexpr int k_row_height = 32;

bool close_with_escape() {
    return std::system(window_command("xdotool mousemove --window \"$w\" 5 5 && xdotool windowfocus \"$w\" && "
                                      "sleep 0.2 && xdotool key Escape")
                           .c_str()) == 0;
}

const char* const k_names[6] = {"CPU Usage", "Markdown", "PDF Viewer", "RAM Usage", "Terminal", "Top"};
const char* const k_files[6] = {"quorin_cpu_usage", "quorin_markdown", "quorin_pdf_viewer",
                                "quorin_ram_usage", "quorin_terminal",  "quorin_top"};

TEST(DesktopShell, ShowsTheProgramGridAndADoubleClickStartsThatRowsProgram) {
    Installation install("grid");
    install.stage("2026.1");
    std::string markers[6];
    for (int i = 0; i < 6; ++i) markers[i] = install.stand_in(install.root + "/bin/" + k_files[i], k_files[i]);
    Running_Shell shell(install);
    init_fonts();
    // The banner comes with the shell's first look at the status file, which
    // on a busy machine can land after the grid's first frames; the rows
    // move down when it appears, so the capture waits for it.
    const Text_Reference ready_banner = text_reference("Update 2026.1 is ready", VXUI_Font_Type::Body, k_body_px);
    ASSERT_TRUE(capture_when("grid.png", [&](const Test_Png& shot) {
        return drawn(shot) && best_overlap(shot, ready_banner, 0, 40, 20, 120) > 0.5;
    })) << shell.output;
    const Test_Png png = test_png_load("grid.png", 4);
    ASSERT_EQ(png.width, 900);
    ASSERT_EQ(png.height, 600);

    const Match header = best_match(png, text_reference("Double-click an app to launch it", VXUI_Font_Type::H3, k_h3_px),
                                    0, 40, 10, 50);
    EXPECT_GT(header.overlap, 0.5);
    const Match banner = best_match(png, text_reference("Update 2026.1 is ready", VXUI_Font_Type::Body, k_body_px),
                                    0, 40, header.y + 10, header.y + 70);
    EXPECT_GT(banner.overlap, 0.5);
    EXPECT_LT(best_overlap(png, text_reference("Update available", VXUI_Font_Type::Body, k_body_px), banner.x - 2,
                           banner.x + 2, banner.y - 2, banner.y + 2),
              banner.overlap - 0.2);

    // The first row is found below the banner; each further row sits one
    // row height lower, in the order of the program table, with its
    // program file in the second column.
    const Match first = best_match(png, text_reference(k_names[0], VXUI_Font_Type::Body, k_body_px), 0, 60,
                                   banner.y + 20, banner.y + 140);
    ASSERT_GT(first.overlap, 0.5);
    const Match first_file = best_match(png, text_reference(k_files[0], VXUI_Font_Type::Body, k_body_px),
                                        first.x + 60, first.x + 300, first.y - 2, first.y + 2);
    ASSERT_GT(first_file.overlap, 0.5);
    for (int i = 0; i < 6; ++i) {
        const int y = first.y + i * k_row_height;
        for (auto [texts, x] : {std::pair{k_names, first.x}, std::pair{k_files, first_file.x}}) {
            const double own = best_overlap(png, text_reference(texts[i], VXUI_Font_Type::Body, k_body_px), x - 2,
                                            x + 2, y - 2, y + 2);
            const double other = best_overlap(png, text_reference(texts[(i + 1) % 6], VXUI_Font_Type::Body, k_body_px),
                                              x - 2, x + 2, y - 2, y + 2);
            EXPECT_GT(own, 0.5) << texts[i];
            std::printf("  %-18s own %.3f, next row's text %.3f\n", texts[i], own, other);
            // The program files share their "quorin_" prefix: a smaller margin.
            EXPECT_LT(other, own - 0.1) << texts[i];
        }
    }
    const Match name_header = best_match(png, text_reference("Name", VXUI_Font_Type::Body, k_body_px), first.x - 4,
                                         first.x + 4, first.y - 50, first.y - 20);
    const Match target_header = best_match(png, text_reference("Target", VXUI_Font_Type::Body, k_body_px),
                                           first_file.x - 4, first_file.x + 4, first.y - 50, first.y - 20);
    EXPECT_GT(name_header.overlap, 0.5);
    EXPECT_GT(target_header.overlap, 0.5);
    std::printf("overlap with the reference: heading %.3f, banner %.3f, first row %.3f / %.3f, headers %.3f / %.3f\n",
                header.overlap, banner.overlap, first.overlap, first_file.overlap, name_header.overlap,
                target_header.overlap);

    // A double-click on "Terminal" starts that row's program, with no
    // arguments, and no other.
    ASSERT_TRUE(double_click(first.x + 30, first.y + 4 * k_row_height - 5));
    EXPECT_TRUE(wait_until([&] { return read_file(markers[4]) == "quorin_terminal args=0\n"; }))
        << read_file(markers[4]) << shell.output;
    for (int i = 0; i < 6; ++i)
        if (i != 4) {
            EXPECT_FALSE(fs::exists(markers[i])) << k_files[i];
        }

    ASSERT_TRUE(close_with_escape());
    EXPECT_EQ(shell.wait_exit(), 0) << shell.output;
    EXPECT_NE(shell.output.find("Launching: " + install.root + "/bin/quorin_terminal\n"), std::string::npos)
        << shell.output;
    EXPECT_EQ(shell.output.find("LeakSanitizer"), std::string::npos) << shell.output;
}

TEST(DesktopShell, BannerStaysHiddenWithoutAStagedRelease) {
    Installation install("no_banner");
    write_file(install.data() + "/cache/update_status.json", "{\"staged\": false, \"available_release\": \"2026.1\"}");
    Running_Shell shell(install);
    ASSERT_TRUE(capture_when("no_banner.png", drawn)) << shell.output;
    init_fonts();
    const Test_Png png = test_png_load("no_banner.png", 4);
    const Match header = best_match(png, text_reference("Double-click an app to launch it", VXUI_Font_Type::H3, k_h3_px),
                                    0, 40, 10, 50);
    EXPECT_GT(header.overlap, 0.5);
    for (const char* text : {"Update available", "Update 2026.1 is ready", "Restart to update"})
        EXPECT_LT(best_overlap(png, text_reference(text, VXUI_Font_Type::Body, k_body_px), 0, 880, header.y + 10,
                               header.y + 60),
                  0.3)
            << text;
    // The grid's header row takes the banner's place.
    EXPECT_GT(best_overlap(png, text_reference("Name", VXUI_Font_Type::Body, k_body_px), 0, 60, header.y + 10,
                           header.y + 60),
              0.5);
    ASSERT_TRUE(close_with_escape());
    EXPECT_EQ(shell.wait_exit(), 0) << shell.output;
}

TEST(DesktopShell, AShellThatCannotOpenItsWindowEndsWithAFailure) {
    const std::string command = "env -u DISPLAY -u VK_LAYER_ENABLES " + std::string(QUORIN_DESKTOP_PATH) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_EQ(out.find("LeakSanitizer"), std::string::npos) << out;
}

// A release name far wider than the window is cut with an ellipsis and its
// control characters shown as "?": the button stays on screen and works.
TEST(DesktopShell, AHugeReleaseNameLeavesTheButtonOnScreen) {
    Installation install("huge_name");
    install.stage("20\\u000726" + std::string(60000, 'W'));
    const std::string marker = install.stand_in(install.data() + "/bin/quorin_launcher", "quorin_launcher");
    Running_Shell shell(install);
    init_fonts();
    Match button;
    ASSERT_TRUE(capture_when("huge_name.png", [&](const Test_Png& png) {
        button = best_match(png, text_reference("Restart to update", VXUI_Font_Type::Body, k_body_px), 0, 900, 40,
                            110);
        return button.overlap > 0.5;
    })) << shell.output;
    const Test_Png png = test_png_load("huge_name.png", 4);
    const Text_Reference ready = text_reference("is ready", VXUI_Font_Type::Body, k_body_px);
    EXPECT_LE(button.x + ready.w, png.width);
    EXPECT_GT(best_overlap(png, text_reference("Update 20?26WWW", VXUI_Font_Type::Body, k_body_px), 0, 40,
                           button.y - 4, button.y + 4),
              0.5);
    EXPECT_GT(best_overlap(png, ready, 100, button.x, button.y - 4, button.y + 4), 0.5);
    ASSERT_TRUE(click(button.x + 60, button.y - 5));
    EXPECT_EQ(shell.wait_exit(), 0) << shell.output;
    EXPECT_TRUE(wait_until([&] { return read_file(marker) == "quorin_launcher args=0\n"; })) << read_file(marker);
}

TEST(DesktopShell, RestartEndsTheShellOnlyWhenTheLauncherIsThere) {
    struct Case {
        const char* what;
        bool launcher;
        int status;
        const char* message;
    } cases[] = {
        {"no launcher", false, 1, "Error: Cannot find quorin_launcher, exiting without restart\n"},
        {"launcher", true, 0, nullptr},
    };
    for (const Case& c : cases) {
        Installation install("restart");
        install.stage("2026.1");
        std::string marker;
        if (c.launcher) marker = install.stand_in(install.data() + "/bin/quorin_launcher", "quorin_launcher");
        Running_Shell shell(install);
        init_fonts();
        Match button;
        ASSERT_TRUE(capture_when("restart.png", [&](const Test_Png& png) {
            button = best_match(png, text_reference("Restart to update", VXUI_Font_Type::Body, k_body_px), 500, 800,
                                40, 110);
            return button.overlap > 0.5;
        })) << c.what << "\n" << shell.output;
        ASSERT_TRUE(click(button.x + 60, button.y - 5)) << c.what;
        EXPECT_EQ(shell.wait_exit(), c.status) << c.what << "\n" << shell.output;
        EXPECT_NE(shell.output.find("Restarting for update...\n"), std::string::npos) << c.what << shell.output;
        if (c.message) {
            EXPECT_NE(shell.output.find(c.message), std::string::npos) << c.what << shell.output;
        }
        if (c.launcher) {
            EXPECT_TRUE(wait_until([&] { return read_file(marker) == "quorin_launcher args=0\n"; }))
                << read_file(marker);
        }
    }
}

}  // namespace
