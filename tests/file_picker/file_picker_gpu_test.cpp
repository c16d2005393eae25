// The file picker of both document viewers on screen: typing into the
// directory finder opens its result list over the file finder below it.
// The list is read from the capture by the theme's known colours: it must
// hide what lies under it, the file finder's box included, behind an
// outline of its own.
#include "running_window.h"
#include "test_png.h"
#include "vxui_theme.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb pixel(const Test_Png& png, int x, int y) {
    const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
    return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string text(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// The list's outline as the capture shows it: the two columns of the
// picker's corner that hold the outline's colour over the same long run of
// rows (its left and right sides), or nothing.
struct Outline {
    int left = -1, right = -1, top = 0, bottom = 0;  // rows [top, bottom)
    bool found() const { return left >= 0 && right > left; }
};

Outline find_outline(const Test_Png& png, Rgb colour) {
    const int w = std::min(png.width, 560), h = std::min(png.height, 600);
    Outline o;
    struct Run {
        int top = 0, bottom = 0;
    };
    std::vector<Run> best(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        int start = -1;
        for (int y = 0; y <= h; ++y) {
            const bool on = y < h && near(pixel(png, x, y), colour);
            if (on && start < 0) start = y;
            if (!on && start >= 0) {
                if (y - start > best[size_t(x)].bottom - best[size_t(x)].top) best[size_t(x)] = {start, y};
                start = -1;
            }
        }
    }
    // Four rows of results are well over 100 units high.
    for (int x = 0; x < w && o.left < 0; ++x) {
        if (best[size_t(x)].bottom - best[size_t(x)].top < 100) continue;
        for (int x2 = w - 1; x2 > x + 100; --x2) {
            if (std::abs(best[size_t(x2)].top - best[size_t(x)].top) <= 1 &&
                std::abs(best[size_t(x2)].bottom - best[size_t(x)].bottom) <= 1) {
                o = {x, x2, best[size_t(x)].top, best[size_t(x)].bottom};
                break;
            }
        }
    }
    return o;
}

class FilePickerOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("file_picker_gpu_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        // Four folders match "a", one does not.
        for (const char* d : {"alpha", "beta", "gamma", "games", "docs"}) {
            fs::create_directories(dir / "home" / d);
            std::ofstream(dir / "home" / d / "notes.md") << "# notes\n";
        }
        previous = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    fs::path dir, previous;
};

}  // namespace

// With the directory list open over the file finder, every row of the list
// shows the list's own outline at both sides and its own colours inside,
// and beside the outline nothing of the file finder's box below shows.
TEST_F(FilePickerOnScreen, TheOpenDirectoryListCoversTheFileFinderBehindItsOwnOutline) {
    struct Case {
        const char* name;
        const char* program;
    };
    const VXUI_Theme& theme = *theme_get_current();
    const VXUI_Color border = theme.grid.base.border_color.alpha ? theme.grid.base.border_color : theme.palette.border;
    const Rgb outline{border.red, border.green, border.blue};
    for (const Case c : {Case{"Markdown viewer", QUORIN_MARKDOWN_PATH}, Case{"PDF viewer", PDF_VIEWER_PATH}}) {
        SCOPED_TRACE(c.name);
        Running_Window program(c.program, "", "HOME='" + (dir / "home").string() + "'");
        ASSERT_TRUE(program.ok()) << program.log();
        ASSERT_TRUE(program.resize(1280, 760));
        // The list is placed when it opens: the window is drawn at its new
        // size first, with the top bar's buttons at its right end (the area
        // the window gained shows nothing before that).
        const Rgb page = {theme.palette.bg.red, theme.palette.bg.green, theme.palette.bg.blue};
        const auto drawn_at_new_size = [&](const Test_Png& p) {
            if (p.width != 1280) return false;
            for (int y = 10; y < 60; ++y)
                for (int x = 1210; x < 1270; ++x)
                    if (!near(pixel(p, x, y), page, 20) && !near(pixel(p, x, y), Rgb{0, 0, 0}, 20)) return true;
            return false;
        };
        const Test_Png resized = program.capture_settled((dir / "resized.png").string(), drawn_at_new_size);
        ASSERT_TRUE(drawn_at_new_size(resized)) << program.log();
        // The directory finder has the keyboard from the start.
        ASSERT_TRUE(program.pointer(900, 500));
        ASSERT_TRUE(program.xdotool("type --delay 60 a"));
        const Test_Png png = program.capture_settled((dir / "list.png").string(), [&](const Test_Png& p) {
            return p.width == 1280 && find_outline(p, outline).found();
        });
        const Outline o = find_outline(png, outline);
        ASSERT_TRUE(o.found()) << "the open list has no outline of its own\n" << program.log();
        std::printf("%s: list outline at x %d and %d, rows %d to %d\n", c.name, o.left, o.right, o.top, o.bottom);
        // Outside the outline, the window's background the whole way down;
        // inside it, the row's own colour up to where the text begins.
        const Rgb out_left = pixel(png, o.left - 1, o.top), out_right = pixel(png, o.right + 1, o.top);
        int stray = 0;
        for (int y = o.top; y < o.bottom; ++y) {
            const bool beside =
                near(pixel(png, o.left - 1, y), out_left) && near(pixel(png, o.right + 1, y), out_right);
            const Rgb row_left = pixel(png, o.left + 1, y), row_right = pixel(png, o.right - 1, y);
            bool inside = true;
            for (int k = 2; k <= 8; ++k)
                inside = inside && near(pixel(png, o.left + k, y), row_left) &&
                         near(pixel(png, o.right - k, y), row_right);
            if (!beside || !inside) {
                if (++stray <= 5)
                    ADD_FAILURE() << "row " << y << ": beside " << text(pixel(png, o.left - 1, y)) << " / "
                                  << text(pixel(png, o.right + 1, y)) << ", inside " << text(row_left) << " / "
                                  << text(row_right);
            }
        }
        EXPECT_EQ(stray, 0);
    }
}
