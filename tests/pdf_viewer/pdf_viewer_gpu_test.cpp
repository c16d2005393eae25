// The viewer program end to end under the Xvfb harness: the held-back
// capture shows the first page (rectangles, curves and text drawn), the
// start-up export writes the document's text, and bad files or a missing
// path value leave the program running to its capture.
#include "pdf_fixture.h"
#include "test_png.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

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
    };
    const Case cases[] = {
        {"-screenshot bad '" + dir.file("bad.pdf") + "'", nullptr},
        {"-screenshot cut '" + dir.file("cut.pdf") + "'", nullptr},
        {"-screenshot missing '" + dir.file("none.pdf") + "' --export-markdown", nullptr},
        {"-screenshot nopath --pdf", "ERROR: --file/--pdf requires a path argument"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = run(c.args, &status);
        EXPECT_EQ(status, 0) << c.args << "\n" << out;
        if (c.output) {
            EXPECT_TRUE(contains(out, c.output)) << out;
        }
        EXPECT_FALSE(contains(out, "LeakSanitizer")) << c.args << "\n" << out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.md")));
    for (const char* name : {"bad", "cut", "missing", "nopath"})
        EXPECT_TRUE(std::filesystem::exists(std::string("captures/frame-") + name + ".png")) << name;
}
