// Page rendering through the page drawing device: fit sizes, what is drawn
// (rectangles, curves, text, strokes at their width under the matrix,
// images placed any way), clips, the rectangle rules, and the status line.
#include "image_batch.h"
#include "pdf_fixture.h"
#include "pdf_slug_device.h"
#include "pdf_viewer_state.h"
#include "test_png.h"
#include "vxui_records.h"

#include <cmath>

namespace {

struct Rgb {
    int r, g, b;
};

struct Page_Pixels {
    Render_Frame frame;
    Rgb at(int x, int y) const {
        const uint8_t* p = frame.pixels.data() + (int64_t(y) * frame.width + x) * 4;
        return Rgb{p[0], p[1], p[2]};
    }
    bool is(int x, int y, Rgb c) const {
        const Rgb p = at(x, y);
        return std::abs(p.r - c.r) <= 2 && std::abs(p.g - c.g) <= 2 && std::abs(p.b - c.b) <= 2;
    }
};

const Rgb kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

// Renders page 1 of a one-page document at one pixel per point (a 612 x 792
// viewport on a letter page), so PDF coordinates map to pixel (x, 792 - y).
Page_Pixels render_one(const Pdf_Fixture_Dir& dir, const std::string& content) {
    Page_Pixels out;
    EXPECT_TRUE(make_pdf(dir, "page.pdf", {std::string(kLetterBox) + content}));
    Pdf_Engine_Document* doc = pdf_engine_open(dir.file("page.pdf").c_str());
    EXPECT_NE(doc, nullptr);
    if (doc == nullptr) return out;
    EXPECT_TRUE(pdf_render_page_rgba(doc, 0, 1.0f, 612, 792, &out.frame));
    pdf_engine_close(doc);
    EXPECT_EQ(out.frame.width, 612);
    EXPECT_EQ(out.frame.height, 792);
    return out;
}

}  // namespace

TEST(PdfFit, PixelSizes) {
    struct Case {
        float w, h;
        int64_t vw, vh;
        float zoom;
        int64_t ew, eh;
    };
    const Case cases[] = {
        {612, 792, 800, 600, 1.0f, 464, 600},    // letter fitted by height
        {612, 792, 800, 600, 2.0f, 927, 1200},   // zoom on top of the fit
        {612, 792, 800, 600, 0.0f, 464, 600},    // no zoom counts as 1
        {612, 792, 0, 0, 1.0f, 816, 1056},       // before layout: 96 per inch
        {612, 792, 1, 1, 1.0f, 1, 1},            // a 1 x 1 area
        {792, 612, 800, 10000, 1.0f, 800, 618},  // landscape fitted by width
        // An odd gap beside the page would centre it on half pixels: the
        // side moves to the nearer size that leaves an even gap.
        {612, 792, 1000, 700, 1.0f, 540, 700},        // 540.9 wide, gap 460
        {612, 792, 865, 800, 1.0f, 619, 800},         // 618.2 wide, gap 246
        {595.276f, 841.89f, 865, 800, 1.0f, 565, 800},  // A4: 565.7 wide, gap 300
        {612, 792, 1600, 801, 1.0f, 618, 801},        // 618.95 wide: 618 is nearer than 620
    };
    for (const Case& c : cases) {
        int64_t w = 0, h = 0;
        pdf_fit_pixel_size(c.w, c.h, c.vw, c.vh, c.zoom, &w, &h);
        EXPECT_EQ(w, c.ew) << c.vw << "x" << c.vh << " zoom " << c.zoom;
        EXPECT_EQ(h, c.eh) << c.vw << "x" << c.vh << " zoom " << c.zoom;
    }
}

TEST(PdfFit, FittedPagesLandOnWholePixelsUnscaled) {
    // Across page areas of every parity, the page image's own placement of
    // the fitted bitmap keeps it at its size with a whole-pixel origin: no
    // resampling on screen.
    struct Page {
        const char* name;
        float w, h;
    };
    for (const Page page : {Page{"letter", 612, 792}, Page{"A4", 595.276f, 841.89f}, Page{"landscape", 792, 612}}) {
        for (int64_t aw = 500; aw < 1300; aw += 7) {
            for (int64_t ah = 400; ah < 1100; ah += 13) {
                int64_t w = 0, h = 0;
                pdf_fit_pixel_size(page.w, page.h, aw, ah, 1.0f, &w, &h);
                const VXUI_Rect area{399, 56, float(aw), float(ah)};
                const VXUI_Rect at = image_placement(ImageScaleMode::Fit, area, w, h);
                ASSERT_EQ(at.w, float(w)) << page.name << " in " << aw << "x" << ah;
                ASSERT_EQ(at.h, float(h)) << page.name << " in " << aw << "x" << ah;
                ASSERT_EQ(at.x, std::floor(at.x)) << page.name << " in " << aw << "x" << ah;
                ASSERT_EQ(at.y, std::floor(at.y)) << page.name << " in " << aw << "x" << ah;
            }
        }
    }
}

TEST(PdfRender, RectanglesCurvesAndTextAreDrawn) {
    Pdf_Fixture_Dir dir;
    const Page_Pixels p = render_one(dir,
                                     "1 0 0 rg 100 600 100 100 re f\n"                   // red square
                                     "0 1 0 rg 300 600 m 400 700 l 400 600 l h f\n"      // green triangle
                                     "0 1 0 rg 100 400 m 150 500 200 500 250 400 c f\n"  // green curve
                                     "0 g BT /F1 48 Tf 72 200 Td (HHHH) Tj ET\n");
    EXPECT_TRUE(p.is(150, 792 - 650, kRed));
    EXPECT_TRUE(p.is(99, 792 - 650, kWhite));
    EXPECT_TRUE(p.is(380, 792 - 620, kGreen));  // inside the triangle
    EXPECT_TRUE(p.is(320, 792 - 680, kWhite));  // beside its slanted edge
    EXPECT_TRUE(p.is(175, 792 - 440, kGreen));  // under the curve
    EXPECT_TRUE(p.is(175, 792 - 490, kWhite));  // above it
    // Text is drawn: dark pixels where the glyphs stand, white beside them.
    int dark = 0;
    for (int y = 792 - 240; y < 792 - 200; ++y)
        for (int x = 72; x < 300; ++x) dark += p.at(x, y).r < 64;
    EXPECT_GT(dark, 500);
    // ...and at their place: nothing above the capitals' height.
    for (int y = 792 - 260; y < 792 - 245; ++y)
        for (int x = 60; x < 300; ++x) ASSERT_TRUE(p.is(x, y, kWhite)) << x << "," << y;
    EXPECT_TRUE(p.is(500, 792 - 220, kWhite));
    for (size_t i = 3; i < p.frame.pixels.size(); i += 4) ASSERT_EQ(p.frame.pixels[i], 255);
}

TEST(PdfRender, TextLandsWhereTheEnginesOwnRendererPutsIt) {
    // The engine's command-line renderer at the same resolution is the
    // reference: the glyphs' dark pixels must coincide.
    Pdf_Fixture_Dir dir;
    const Page_Pixels p = render_one(dir,
                                     "0 g BT /F1 36 Tf 72 700 Td (Quick brown fox) Tj ET\n"
                                     "0 0 0.6 rg BT /F1 14 Tf 72 600 Td (jumps over the lazy dog 0123456789) Tj ET\n");
    ASSERT_EQ(std::system(("mutool draw -q -r 72 -o '" + dir.file("ref.png") + "' '" + dir.file("page.pdf") +
                           "' 1 2>/dev/null").c_str()),
              0);
    const Test_Png ref = test_png_load(dir.file("ref.png"), 4);
    ASSERT_EQ(ref.width, 612);
    ASSERT_EQ(ref.height, 792);
    int both = 0, either = 0;
    for (int y = 0; y < 792; ++y) {
        for (int x = 0; x < 612; ++x) {
            const uint8_t* r = ref.pixels.data() + (size_t(y) * 612 + x) * 4;
            const bool ref_dark = r[0] + r[1] + r[2] < 3 * 128;
            const bool our_dark = [&] {
                const Rgb c = p.at(x, y);
                return c.r + c.g + c.b < 3 * 128;
            }();
            both += ref_dark && our_dark;
            either += ref_dark || our_dark;
        }
    }
    ASSERT_GT(either, 1000);
    EXPECT_GE(double(both) / either, 0.9) << both << " of " << either;
}

TEST(PdfRender, StrokeWidthsAreTakenUnderTheMatrix) {
    // A vertical line across the page at one pixel per point: the band of
    // blue pixels it leaves in a row is its width after the page's scale.
    struct Case {
        const char* content;
        int band;
    };
    const Case cases[] = {
        {"0 0 1 RG 2 w 100 100 m 100 700 l S", 2},                    // 2 pt at 1 px/pt
        {"0.1 0 0 0.1 0 0 cm 0 0 1 RG 10 w 1005 1000 m 1005 7000 l S", 1},  // converted PostScript: 1 pt
        {"3 0 0 3 0 0 cm 0 0 1 RG 2 w 40 40 m 40 230 l S", 6},        // 2 pt at 3 px/pt
        {"0 0 1 RG 4 w 100 100 400 600 re S", 4},                      // a rectangle's sides too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        Pdf_Fixture_Dir dir;
        const Page_Pixels p = render_one(dir, std::string(c.content) + "\n");
        const int y = 792 - 400;
        int band = 0;
        for (int x = 60; x < 160; ++x) band += p.at(x, y).r < 128;
        EXPECT_EQ(band, c.band);
    }
}

TEST(PdfRender, RectangleAndCurvedClipsClip) {
    Pdf_Fixture_Dir dir;
    const Page_Pixels p = render_one(dir,
                                     "q 100 600 50 50 re W n 1 0 0 rg 0 0 612 792 re f Q\n"
                                     "q 300 100 m 400 300 500 300 500 100 c W n 0 1 0 rg 300 50 200 300 re f Q\n");
    EXPECT_TRUE(p.is(125, 792 - 625, kRed));
    EXPECT_TRUE(p.is(160, 792 - 625, kWhite));
    EXPECT_TRUE(p.is(125, 792 - 580, kWhite));
    // Inside the curve the green shows; below its chord and above its arc
    // the clip keeps the page white.
    EXPECT_TRUE(p.is(400, 792 - 150, kGreen));
    EXPECT_TRUE(p.is(400, 792 - 75, kWhite));
    EXPECT_TRUE(p.is(310, 792 - 280, kWhite));
}

TEST(PdfRender, ImagesAreDrawnUprightAndMirrored) {
    Pdf_Fixture_Dir dir;
    ASSERT_EQ(std::system(("convert -size 4x4 xc:'#0000ff' '" + dir.file("blue.png") + "'").c_str()), 0);
    const std::string head = "%%Image Im0 " + dir.file("blue.png") + "\n";
    const Page_Pixels p = render_one(dir, head +
                                              "q 100 0 0 100 100 600 cm /Im0 Do Q\n"
                                              "q -100 0 0 100 400 600 cm /Im0 Do Q\n"
                                              "q 100 0 0 -100 450 300 cm /Im0 Do Q\n");
    EXPECT_TRUE(p.is(150, 792 - 650, kBlue));
    EXPECT_TRUE(p.is(350, 792 - 650, kBlue));
    EXPECT_TRUE(p.is(500, 792 - 250, kBlue));
    EXPECT_TRUE(p.is(250, 792 - 650, kWhite));
}

TEST(PdfRender, OuterRectangleAndSpanCoverage) {
    const Slug_Rect r = slug_outer_rect(10.2f, 20.7f, 5.5f, 30.0f);
    EXPECT_EQ(r.x0, 5);
    EXPECT_EQ(r.x1, 11);
    EXPECT_EQ(r.y0, 20);
    EXPECT_EQ(r.y1, 30);
    struct Case {
        float lo, hi;
        int32_t p;
        float coverage;
    };
    const Case cases[] = {
        {10.0f, 20.0f, 12, 1.0f},   // inside
        {10.25f, 20.0f, 10, 0.75f},  // left edge
        {10.0f, 20.5f, 20, 0.5f},    // right edge
        {9.5f, 9.8f, 9, 0.3f},       // a hairline within one pixel
        {20.0f, 10.0f, 15, 1.0f},    // given the other way round
        {10.0f, 20.0f, 25, 0.0f},    // outside
        {__builtin_nanf(""), 20.0f, 15, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(slug_span_coverage(c.lo, c.hi, c.p), c.coverage, 1e-5f) << c.lo << " " << c.hi << " " << c.p;
}
TEST(PdfStatusLine, ShownPageAndEmptyViewer) {
    Viewer_State v;
    EXPECT_EQ(pdf_status_line_text(&v), "Pick a PDF with the fuzzy finder.");
    PDF_Document doc;
    v.document = &doc;
    v.page_count = 10;
    v.current_page = 2;
    v.frame.width = 464;
    v.frame.height = 600;
    EXPECT_EQ(pdf_status_line_text(&v), "Page 3/10 | Zoom 1.00x | Render 464x600");
    v.page_count = 0;
    EXPECT_EQ(pdf_status_line_text(&v), "Pick a PDF with the fuzzy finder.");
}
