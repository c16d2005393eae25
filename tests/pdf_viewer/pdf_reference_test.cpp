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

#include <algorithm>
#include <cstdio>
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

// The engine's command-line tool's drawing of page 1 at exactly width x
// height pixels, as rows of red, green, blue bytes.
bool tool_render_page(const Pdf_Fixture_Dir& dir, const std::string& path, int width, int height,
                      std::vector<uint8_t>* rgb) {
    const std::string out = dir.file("tool.ppm");
    const std::string cmd = "mutool draw -q -c rgb -F pnm -f -w " + std::to_string(width) + " -h " +
                            std::to_string(height) + " -o '" + out + "' '" + path + "' 1 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    const std::string ppm = read_text_file(out);
    int w = 0, h = 0, maxval = 0, header = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &header) != 3 || w != width || h != height ||
        maxval != 255)
        return false;
    const size_t start = size_t(header) + 1, size = size_t(w) * size_t(h) * 3;
    if (ppm.size() < start + size) return false;
    rgb->assign(ppm.begin() + long(start), ppm.begin() + long(start + size));
    return true;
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
        {"hue, saturation, colour and luminosity blends", file_of(pdf_pages::blend_modes), 612, 792, true},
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

// The blend modes that weigh red, green and blue unequally give the colours
// the engine's command-line tool gives, patch by patch, within a few levels:
// on the page, inside a group and inside an isolated DeviceRGB group.
TEST(PdfReference, NonSeparableBlendModesGiveTheToolsColours) {
    Pdf_Fixture_Dir dir;
    const std::string path = dir.file("blend.pdf");
    write_text_file(path, pdf_pages::blend_modes());
    Pdf_Engine_Document* doc = pdf_engine_open(path.c_str());
    ASSERT_NE(doc, nullptr);
    Render_Frame frame;
    ASSERT_TRUE(pdf_render_page_rgba(doc, 0, 1.0f, 612, 792, &frame));
    pdf_engine_close(doc);
    ASSERT_EQ(frame.width, 612);
    ASSERT_EQ(frame.height, 792);
    std::vector<uint8_t> tool;
    ASSERT_TRUE(tool_render_page(dir, path, 612, 792, &tool));
    const char* sections[3] = {"page", "group", "isolated DeviceRGB group"};
    const char* columns[4] = {"green over red", "tan over red", "green over blue", "tan over blue"};
    for (int s = 0; s < 3; ++s)
        for (int m = 0; m < 4; ++m)
            for (int c = 0; c < 4; ++c) {
                const pdf_pages::Blend_Point p = pdf_pages::blend_patch_centre(s, m, c);
                const size_t at = size_t(p.y) * 612 + size_t(p.x);
                const uint8_t* ours = frame.pixels.data() + at * 4;
                const uint8_t* theirs = tool.data() + at * 3;
                int off = 0;
                for (int k = 0; k < 3; ++k) off = std::max(off, std::abs(int(ours[k]) - int(theirs[k])));
                EXPECT_LE(off, 3) << pdf_pages::kBlendModes[m] << ", " << columns[c] << ", " << sections[s]
                                  << ": ours (" << int(ours[0]) << ", " << int(ours[1]) << ", " << int(ours[2])
                                  << "), the tool's (" << int(theirs[0]) << ", " << int(theirs[1]) << ", "
                                  << int(theirs[2]) << ")";
            }
}
