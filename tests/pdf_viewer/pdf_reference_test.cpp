// Pages drawn through the viewer's own rendering path beside the engine's
// own rendering of the same page at the same pixel size: the same ink
// (nothing missing, nothing extra, within a pixel), the same colours and a
// small overall difference, on documents made for each thing real pages
// draw.
#include "pdf_fixture.h"
#include "pdf_fixture_pages.h"
#include "pdf_page_compare.h"
#include "pdf_reference_render.h"
#include "pdf_viewer_state.h"

#include <functional>

namespace {

struct Reference_Case {
    const char* name;
    std::function<bool(const Pdf_Fixture_Dir&, const std::string& path)> make;
    int64_t viewport_w, viewport_h;  // the page area the page is fitted into
    bool coloured;                   // the page has colour to match
};

std::function<bool(const Pdf_Fixture_Dir&, const std::string&)> file_of(std::string (*page)()) {
    return [page](const Pdf_Fixture_Dir&, const std::string& path) {
        write_text_file(path, page());
        return true;
    };
}

// A PNG with an alpha channel (a translucent disc and a fully transparent
// surround) placed over a label; the engine's tool embeds it with its alpha
// as a soft mask.
bool png_with_alpha(const Pdf_Fixture_Dir& dir, const std::string& path) {
    const std::string png = dir.file("disc.png");
    const std::string cmd = "convert -size 240x120 xc:none -fill 'rgba(200,30,0,0.75)' -draw 'circle 120,60 120,8' "
                            "-fill 'rgba(0,90,200,1)' -draw 'rectangle 10,90 60,115' '" + png + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    const std::string name = path.substr(path.rfind('/') + 1);
    return make_pdf(dir, name,
                    {std::string(kLetterBox) + "%%Image Im0 " + png + "\n" +
                     "0 g BT /F1 28 Tf 90 560 Td (Label behind the picture) Tj ET\n"
                     "q 432 0 0 216 90 450 cm /Im0 Do Q\n"});
}

}  // namespace

TEST(PdfReference, PagesMatchTheEnginesOwnRendering) {
    const Reference_Case cases[] = {
        {"rules and underscores", file_of(pdf_pages::rules_and_underscores), 1000, 1188, false},
        {"table grid", file_of(pdf_pages::table_grid), 700, 900, true},
        {"curves and arrows", file_of(pdf_pages::curves_and_arrows), 918, 1188, true},
        {"linear gradient", file_of(pdf_pages::linear_gradient), 700, 900, true},
        {"radial gradient", file_of(pdf_pages::radial_gradient), 700, 900, true},
        {"mesh gradient", file_of(pdf_pages::mesh_gradient), 700, 900, true},
        {"tiling pattern", file_of(pdf_pages::tiling_pattern), 918, 1188, true},
        {"png with alpha", png_with_alpha, 700, 900, true},
        {"soft masks", file_of(pdf_pages::soft_masks), 700, 900, true},
        {"30% opacity group", file_of(pdf_pages::opacity_group), 700, 900, true},
        {"images every way", file_of(pdf_pages::images_every_way), 700, 900, true},
        {"outlined text", file_of(pdf_pages::outlined_text), 918, 1188, true},
        {"tenth-point page", file_of(pdf_pages::tenth_point_page), 700, 900, false},
        {"letter page", file_of(pdf_pages::letter_text_page), 1000, 700, false},
        {"chart page", file_of(pdf_pages::chart_page), 865, 800, true},
        // Glyphs of 250 and 400 pixels at one pixel a point, and larger.
        {"poster glyphs at 1 px/pt", file_of(pdf_pages::poster_glyphs), 612, 792, true},
        {"poster glyphs at 1.6 px/pt", file_of(pdf_pages::poster_glyphs), 1000, 1294, true},
    };
    for (const Reference_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pdf_Fixture_Dir dir;
        const std::string path = dir.file("page.pdf");
        ASSERT_TRUE(c.make(dir, path));
        Pdf_Engine_Document* doc = pdf_engine_open(path.c_str());
        ASSERT_NE(doc, nullptr);
        Render_Frame frame;
        ASSERT_TRUE(pdf_render_page_rgba(doc, 0, 1.0f, c.viewport_w, c.viewport_h, &frame));
        pdf_engine_close(doc);
        std::vector<uint8_t> ref;
        ASSERT_TRUE(reference_render_page(path, 0, int(frame.width), int(frame.height), &ref));
        const Page_Compare m = compare_pages(frame.pixels.data(), ref.data(), int(frame.width), int(frame.height));
        // The fixture itself must draw something worth comparing.
        ASSERT_GT(m.ref_ink, 5000) << m;
        if (c.coloured) {
            ASSERT_GT(m.ref_colour, 2000) << m;
        }
        EXPECT_GE(m.ink_found, 0.95) << m;
        EXPECT_GE(m.ink_placed, 0.95) << m;
        EXPECT_GE(m.colour_matched, 0.90) << m;
        EXPECT_LE(m.rms, 0.10) << m;
    }
}
