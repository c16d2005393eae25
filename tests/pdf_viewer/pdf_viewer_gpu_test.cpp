// The viewer program end to end under the Xvfb harness: the held-back
// capture shows the first page (rectangles, curves and text drawn), the
// start-up export writes the document's text, bad files or a missing path
// value leave the program running to its capture with the failure named,
// and the window shows the whole page on whole pixels at every size.
#include "pdf_fixture.h"
#include "test_png.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

std::string run(const std::string& arguments, int* status) {
    const std::string command = "env -u VK_LAYER_ENABLES " + std::string(PDF_VIEWER_PATH) + " " + arguments + " 2>&1";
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

int count_near(const Test_Png& png, int r, int g, int b) {
    int n = 0;
    for (size_t i = 0; i + 3 < png.pixels.size(); i += 4)
        n += std::abs(png.pixels[i] - r) <= 8 && std::abs(png.pixels[i + 1] - g) <= 8 &&
             std::abs(png.pixels[i + 2] - b) <= 8;
    return n;
}

}  // namespace

TEST(PdfViewerProgram, CaptureShowsTheFirstPageAndTheExportIsWritten) {
    Pdf_Fixture_Dir dir;
    ASSERT_TRUE(make_pdf(dir, "doc.pdf",
                         {std::string(kLetterBox) +
                              "1 0 0 rg 72 600 200 100 re f\n0 0 1 RG 4 w 320 600 200 100 re S\n"
                              "0 1 0 rg 100 400 m 150 500 200 500 250 400 c f\n"
                              "0 g BT /F1 24 Tf 72 300 Td (Hello World) Tj ET\n",
                          std::string(kLetterBox) + "BT /F1 24 Tf 72 300 Td (Second) Tj ET\n"}));
    std::filesystem::remove_all("captures");
    int status = -1;
    const std::string out = run("-screenshot pdfv '" + dir.file("doc.pdf") + "' --export-markdown", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_FALSE(contains(out, "LeakSanitizer")) << out;
    EXPECT_EQ(read_text_file(dir.file("doc.md")),
              "# " + dir.file("doc.pdf") + "\n\n## Page 1\n\nHello World\n\n## Page 2\n\nSecond");

    const Test_Png png = test_png_load("captures/frame-pdfv.png", 4);
    ASSERT_EQ(png.width, 1280);
    ASSERT_EQ(png.height, 900);
    // The page fitted into the area is about 1.1 pixels a point: the red
    // 200 x 100 square, the blue frame and the green curve are there.
    EXPECT_GT(count_near(png, 255, 0, 0), 15000);
    EXPECT_GT(count_near(png, 0, 0, 255), 1000);
    EXPECT_GT(count_near(png, 0, 255, 0), 5000);
    // Dark text ink on the white page below the rectangles.
    int page_white = count_near(png, 255, 255, 255), ink = 0;
    for (int y = 500; y < 700; ++y)
        for (int x = 500; x < 1280; ++x) {
            const uint8_t* p = &png.pixels[(size_t(y) * 1280 + x) * 4];
            ink += p[0] < 80 && p[1] < 80 && p[2] < 80;
        }
    EXPECT_GT(page_white, 100000);
    EXPECT_GT(ink, 300);
}

TEST(PdfViewerProgram, BadInputKeepsTheProgramRunning) {
    Pdf_Fixture_Dir dir;
    write_text_file(dir.file("bad.pdf"), "%PDF-1.4 this is not really a PDF\n");
    ASSERT_TRUE(make_pdf(dir, "tiny.pdf", {std::string(kLetterBox)}));
    std::string cut = read_text_file(dir.file("tiny.pdf"));
    write_text_file(dir.file("cut.pdf"), cut.substr(0, cut.size() / 3));
    struct Case {
        std::string args;
        const char* output;
        int status;  // a document that does not open fails a run that ends by itself
    };
    const Case cases[] = {
        {"-screenshot bad '" + dir.file("bad.pdf") + "'", "quorin_pdf_viewer: cannot open ", 1},
        {"-screenshot cut '" + dir.file("cut.pdf") + "'", "quorin_pdf_viewer: cannot open ", 1},
        {"-screenshot missing '" + dir.file("none.pdf") + "' --export-markdown", "; no Markdown is written\n", 1},
        {"-screenshot nopath --pdf", "ERROR: --file/--pdf requires a path argument", 0},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = run(c.args, &status);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        if (c.output) {
            EXPECT_TRUE(contains(out, c.output)) << out;
        }
        EXPECT_FALSE(contains(out, "LeakSanitizer")) << c.args << "\n" << out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.md")));
    for (const char* name : {"bad", "cut", "missing", "nopath"})
        EXPECT_TRUE(std::filesystem::exists(std::string("captures/frame-") + name + ".png")) << name;
}

// The start-up export of a document whose page count overstates its pages
// writes the pages that load, names the page that does not on standard
// error and ends the program with status 1; the window shows page 1 and,
// in its status line, the failure.
TEST(PdfViewerProgram, StartUpExportThatStopsAtAMissingPageFails) {
    Pdf_Fixture_Dir dir;
    ASSERT_TRUE(
        make_overcounted_pdf(dir, "bogus.pdf", std::string(kLetterBox) + "BT /F1 24 Tf 72 300 Td (Hello) Tj ET\n"));
    int status = -1;
    const std::string out = run("-screenshot bogus '" + dir.file("bogus.pdf") + "' --export-markdown", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_TRUE(contains(out, "quorin_pdf_viewer: Markdown export failed: stopped at page 2, which could not be loaded"))
        << out;
    EXPECT_FALSE(contains(out, "LeakSanitizer")) << out;
    EXPECT_EQ(read_text_file(dir.file("bogus.md")), "# " + dir.file("bogus.pdf") + "\n\n## Page 1\n\nHello");
    EXPECT_TRUE(std::filesystem::exists("captures/frame-bogus.png"));
}

namespace {

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string window_command(const std::string& action) {
    return "w=$(timeout 60 xdotool search --sync --onlyvisible --name '^PDF Viewer$' | head -n 1) && [ -n \"$w\" ] && " +
           action;
}

struct Page_Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
    bool found() const { return x1 >= x0 && y1 >= y0; }
};

// The box of the pixels near one colour.
Page_Box colour_box(const Test_Png& png, int r, int g, int b) {
    Page_Box box{png.width, png.height, -1, -1};
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
            if (std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8) {
                box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x), box.y1 = std::max(box.y1, y);
            }
        }
    return box;
}

bool same_pixel(const Test_Png& png, int x0, int y0, int x1, int y1) {
    const uint8_t* a = &png.pixels[(size_t(y0) * png.width + x0) * 4];
    const uint8_t* b = &png.pixels[(size_t(y1) * png.width + x1) * 4];
    return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
}

}  // namespace

TEST(PdfViewerProgram, WindowShowsTheWholePageOnWholePixelsAtEverySize) {
    // A letter page with a blue band along its top edge and a red one along
    // its bottom edge, running text between them.
    Pdf_Fixture_Dir dir;
    std::string page = std::string(kLetterBox) + "0 0 1 rg 0 772 612 20 re f 1 0 0 rg 0 0 612 20 re f 0 g\n";
    for (int line = 0; line < 40; ++line)
        page += "BT /F1 11 Tf 72 " + std::to_string(740 - line * 17) + " Td (Running text of the page, line " +
                std::to_string(line) + ") Tj ET\n";
    ASSERT_TRUE(make_pdf(dir, "letter.pdf", {page}));
    const std::string log = dir.file("viewer.log");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::unsetenv("VK_LAYER_ENABLES");
        ::execl(PDF_VIEWER_PATH, PDF_VIEWER_PATH, dir.file("letter.pdf").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{1280, 900}, Size{1000, 700}, Size{1600, 1050}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        // At the screen's corner, so that no part of the window is off screen.
        ASSERT_TRUE(sh(window_command("xdotool windowmove \"$w\" 0 0 windowsize \"$w\" " + std::to_string(size.w) +
                                      " " + std::to_string(size.h))));
        // The page is shown once the window has its size and both bands are
        // drawn at the page's scale; a slow machine takes a few passes.
        const std::string shot = dir.file("shot.png");
        Test_Png png;
        Page_Box top, bottom;
        bool shown = false;
        for (int attempt = 0; attempt < 60 && !shown; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (!sh(window_command("import -window \"$w\" '" + shot + "' 2>/dev/null"))) continue;
            png = test_png_load(shot, 4);
            if (png.width != size.w || png.height != size.h) continue;
            top = colour_box(png, 0, 0, 255);
            bottom = colour_box(png, 255, 0, 0);
            if (!top.found() || !bottom.found()) continue;
            const double scale = double(bottom.y1 + 1 - top.y0) / 792.0;
            shown = std::abs((bottom.y1 + 1 - bottom.y0) - 20 * scale) <= 1.5 && scale > 0.5;
        }
        ASSERT_TRUE(shown) << "the page's bottom band never showed whole";
        // The whole page is inside the window, with room to spare below.
        EXPECT_GE(top.y0, 40);
        EXPECT_LT(bottom.y1, size.h - 1);
        EXPECT_EQ(top.x0, bottom.x0);
        EXPECT_EQ(top.x1, bottom.x1);
        // On whole pixels: the page's outer edges are sharp, the pixel just
        // outside each is the window's own background, as the one beyond.
        const int mid_x = (bottom.x0 + bottom.x1) / 2, mid_y = (top.y0 + bottom.y1) / 2;
        EXPECT_TRUE(same_pixel(png, mid_x, bottom.y1 + 1, mid_x, bottom.y1 + 2));
        EXPECT_TRUE(same_pixel(png, mid_x, top.y0 - 1, mid_x, top.y0 - 2));
        EXPECT_TRUE(same_pixel(png, bottom.x0 - 1, mid_y, bottom.x0 - 2, mid_y));
        EXPECT_TRUE(same_pixel(png, bottom.x1 + 1, mid_y, bottom.x1 + 2, mid_y));
        EXPECT_TRUE(same_pixel(png, mid_x, bottom.y1, mid_x, bottom.y1 - 1));  // the band itself, row by row
    }
    // Escape closes the program the ordinary way (the sanitizers report at
    // exit); a finder that holds the focus may take the first one.
    int status = -1;
    bool ended = false;
    for (int press = 0; press < 3 && !ended; ++press) {
        sh(window_command("xdotool mousemove --window \"$w\" 5 5 windowfocus --sync \"$w\" key Escape"));
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    const std::string out = read_text_file(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_FALSE(contains(out, "LeakSanitizer")) << out;
    EXPECT_FALSE(contains(out, "runtime error")) << out;
}

namespace {

// The top bar's buttons in a capture: the runs of the first row (of the
// bar's 40) that holds three runs at least 40 pixels long of colours other
// than the window's background, from the left.
struct Button_Run {
    int x0, x1;  // inclusive
};

std::vector<Button_Run> top_bar_buttons(const Test_Png& png, int* row) {
    const uint8_t* corner = &png.pixels[0];
    for (int y = 0; y < 40 && y < png.height; ++y) {
        std::vector<Button_Run> runs;
        int start = -1;
        for (int x = 0; x <= png.width; ++x) {
            bool other = false;
            if (x < png.width) {
                const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
                other = std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) > 6;
            }
            if (other && start < 0) start = x;
            if (!other && start >= 0) {
                if (x - start >= 40) runs.push_back({start, x - 1});
                start = -1;
            }
        }
        if (runs.size() >= 3) {
            *row = y;
            return runs;
        }
    }
    return {};
}

}  // namespace

// A status of 300 characters (the export's deep path) leaves Export
// Markdown, Prev and Next where they were, inside the window, and they
// still work, at 640, 800 and 1280 pixels wide.
TEST(PdfViewerProgram, ALongStatusKeepsTheButtonsInPlaceAndWorking) {
    Pdf_Fixture_Dir dir;
    std::string deep = dir.path;
    while (deep.size() < 300) deep += "/a_rather_long_folder_name";
    std::filesystem::create_directories(deep);
    const std::string pdf = deep + "/doc.pdf";
    ASSERT_TRUE(make_pdf(dir, "doc.pdf",
                         {std::string(kLetterBox) + "1 0 0 rg 72 200 468 400 re f\n",
                          std::string(kLetterBox) + "0 0 1 rg 72 200 468 400 re f\n"}));
    std::filesystem::rename(dir.file("doc.pdf"), pdf);
    const std::string log = dir.file("viewer.log");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::unsetenv("VK_LAYER_ENABLES");
        ::execl(PDF_VIEWER_PATH, PDF_VIEWER_PATH, pdf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    const std::string shot = dir.file("shot.png");
    // Captures until the capture is the same twice in a row and `done`
    // holds, for at most a minute.
    auto settled = [&](auto done) {
        Test_Png previous, png;
        for (int attempt = 0; attempt < 120; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (!sh(window_command("import -window \"$w\" '" + shot + "' 2>/dev/null"))) continue;
            png = test_png_load(shot, 4);
            if (png.width > 0 && png.pixels == previous.pixels && done(png)) return png;
            previous = png;
        }
        return previous;
    };
    auto click = [&](int x, int y) {
        return sh(window_command("xdotool mousemove --window \"$w\" " + std::to_string(x) + " " +
                                 std::to_string(y) + " click 1"));
    };
    auto red = [](const Test_Png& p) { return count_near(p, 255, 0, 0) > 20000; };
    auto blue = [](const Test_Png& p) { return count_near(p, 0, 0, 255) > 20000; };
    for (const int width : {640, 800, 1280}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(sh(window_command("xdotool windowmove \"$w\" 0 0 windowsize \"$w\" " + std::to_string(width) +
                                      " 700")));
        Test_Png png = settled([&](const Test_Png& p) { return p.width == width && red(p); });
        ASSERT_EQ(png.width, width) << read_text_file(log);
        int row = 0;
        const std::vector<Button_Run> before = top_bar_buttons(png, &row);
        ASSERT_GE(before.size(), 3u);
        const Button_Run exp = before[before.size() - 3], next = before.back();
        EXPECT_LT(next.x1, width);
        // Export: the status names the written file by its whole path.
        ASSERT_TRUE(click((exp.x0 + exp.x1) / 2, row + 8));
        png = settled([&](const Test_Png& p) { return std::filesystem::exists(deep + "/doc.md") && red(p); });
        const std::vector<Button_Run> after = top_bar_buttons(png, &row);
        ASSERT_GE(after.size(), 3u);
        for (size_t k = 1; k <= 3; ++k) {
            EXPECT_NEAR(after[after.size() - k].x0, before[before.size() - k].x0, 1) << k;
            EXPECT_NEAR(after[after.size() - k].x1, before[before.size() - k].x1, 1) << k;
        }
        // Next turns to the blue page, Prev back to the red one.
        ASSERT_TRUE(click((next.x0 + next.x1) / 2, row + 8));
        png = settled([&](const Test_Png& p) { return blue(p); });
        EXPECT_TRUE(blue(png)) << "Next works";
        const Button_Run prev = before[before.size() - 2];
        ASSERT_TRUE(click((prev.x0 + prev.x1) / 2, row + 8));
        png = settled([&](const Test_Png& p) { return red(p); });
        EXPECT_TRUE(red(png)) << "Prev works";
        std::filesystem::remove(deep + "/doc.md");
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}
