// The three monitor programs started as a user would, each asked for one
// capture: they end with status 0 and no leak, the process monitor's title
// matches the glyph kit's reference rendering, and the treemaps fill their
// window with rectangles.
#include "font_registry.h"
#include "test_png.h"
#include "text_reference.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace {

std::string run(const std::string& program, const std::string& arguments, int* status) {
    const std::string command =
        "env -u VK_LAYER_ENABLES " + std::string(VX_BIN_DIR) + "/" + program + " " + arguments + " 2>&1";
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

// Two busy processes under different command names ("sh" spinning, "yes"
// writing to /dev/null), so the CPU treemap has at least two groups above
// its 5% cut however idle the machine is.
struct Busy_Children {
    pid_t pids[2] = {-1, -1};
    Busy_Children() {
        for (int i = 0; i < 2; i++) {
            pids[i] = ::fork();
            if (pids[i] != 0) continue;
            const int null_fd = ::open("/dev/null", O_WRONLY);
            if (null_fd >= 0) ::dup2(null_fd, STDOUT_FILENO);
            if (i == 0) ::execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
            else ::execlp("yes", "yes", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Busy_Children() {
        for (pid_t pid : pids) {
            if (pid <= 0) continue;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

TEST(Monitors, ProcessMonitorShowsItsTitleAndEndsClean) {
    std::filesystem::remove_all("captures");
    int status = -1;
    const std::string out = run("quorin_top", "-screenshot top", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_FALSE(contains(out, "LeakSanitizer")) << out;
    EXPECT_TRUE(contains(out, "Built tree with ")) << out;
    const Test_Png png = test_png_load("captures/frame-top.png", 4);
    ASSERT_EQ(png.width, 1280);
    ASSERT_EQ(png.height, 800);

    font_set_program_path((std::string(VX_BIN_DIR) + "/quorin_top").c_str());
    font_system_init_registry(Font_Scheme_Mode::Light);
    // 22 px: the h2 size of the theme the frame starts with.
    const Text_Reference title = text_reference("Process Monitor", VXUI_Font_Type::H2, 22);
    const Text_Reference other = text_reference("Memory Overview", VXUI_Font_Type::H2, 22);
    ASSERT_FALSE(title.coverage.empty());
    // The title sits at the window's top left, inside its padding.
    const double match = text_reference_best_overlap(png, title, 0, 40, 16, 60);
    const double mismatch = text_reference_best_overlap(png, other, 0, 40, 16, 60);
    int ix0 = 9999, ix1 = -1, iy0 = 9999, iy1 = -1, rx0 = 9999, rx1 = -1, ry0 = 9999, ry1 = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            if (test_png_luma(png, x, y) < 128) ix0 = std::min(ix0, x), ix1 = std::max(ix1, x), iy0 = std::min(iy0, y), iy1 = std::max(iy1, y);
    for (int y = 0; y < title.h; ++y)
        for (int x = 0; x < title.w; ++x)
            if (title.coverage[size_t(y) * size_t(title.w) + size_t(x)] >= 128)
                rx0 = std::min(rx0, x), rx1 = std::max(rx1, x), ry0 = std::min(ry0, y), ry1 = std::max(ry1, y);
    EXPECT_GT(match, 0.5) << "mismatch " << mismatch << " ink " << ix0 << "," << iy0 << "-" << ix1 << "," << iy1
                          << " reference " << rx0 << "," << ry0 << "-" << rx1 << "," << ry1;
    EXPECT_LT(mismatch, match - 0.2);
    std::printf("title overlap with the reference %.3f, with another text %.3f\n", match, mismatch);
}

TEST(Monitors, TreemapProgramsFillTheirWindowAndEndClean) {
    for (const char* program : {"quorin_ram_usage", "quorin_cpu_usage"}) {
        std::filesystem::remove_all("captures");
        int status = -1;
        Busy_Children busy;
        const std::string out = run(program, "-screenshot map", &status);
        ASSERT_EQ(status, 0) << program << "\n" << out;
        EXPECT_FALSE(contains(out, "LeakSanitizer")) << out;
        EXPECT_FALSE(contains(out, "Failed")) << out;
        const Test_Png png = test_png_load("captures/frame-map.png", 4);
        ASSERT_EQ(png.width, 800) << program;
        ASSERT_EQ(png.height, 600) << program;
        // The window's own colour shows at its corner; inside, rectangles of
        // other colours cover most of the area.
        const uint8_t* corner = &png.pixels[(size_t(599) * 800 + 799) * 4];
        int64_t covered = 0, total = 0;
        std::map<uint32_t, int64_t> fills;
        for (int y = 40; y < 560; y += 2)
            for (int x = 40; x < 760; x += 2) {
                const uint8_t* p = &png.pixels[(size_t(y) * 800 + x) * 4];
                total++;
                if (std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) > 24) {
                    covered++;
                    fills[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]]++;
                }
            }
        EXPECT_GT(covered, total * 8 / 10) << program;
        EXPECT_GE(fills.size(), 2u) << program;
    }
}

}  // namespace
