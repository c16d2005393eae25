// One-page test documents, each built around what real documents draw and a
// viewer can get wrong: hairline rules, table grids, curves, gradients,
// patterns, transparency, images placed every way, outlined text, pages
// drawn at a tenth of a point. Each returns the whole file; the benchmark
// uses some of them too.
#pragma once

#include "pdf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace pdf_pages {

constexpr double kPi = 3.14159265358979323846;

inline const char* kHelvetica = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                                "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >> >>";

inline std::string fmt(const char* f, double a, double b = 0, double c = 0, double d = 0, double e = 0,
                       double g = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b, c, d, e, g);
    return buf;
}

// A circle of four Bezier arcs around (cx, cy).
inline std::string circle(double cx, double cy, double r) {
    const double k = 0.5523 * r;
    return fmt("%g %g m ", cx + r, cy) + fmt("%g %g %g %g %g %g c ", cx + r, cy + k, cx + k, cy + r, cx, cy + r) +
           fmt("%g %g %g %g %g %g c ", cx - k, cy + r, cx - r, cy + k, cx - r, cy) +
           fmt("%g %g %g %g %g %g c ", cx - r, cy - k, cx - k, cy - r, cx, cy - r) +
           fmt("%g %g %g %g %g %g c h ", cx + k, cy - r, cx + r, cy - k, cx + r, cy);
}

// Running text lines in 10-point Helvetica from (x, y) down.
inline std::string text_lines(double x, double y, int lines, const char* words) {
    std::string out = fmt("BT /F1 10 Tf 12 TL %g %g Td\n", x, y);
    for (int i = 0; i < lines; ++i) out += std::string("(") + words + ") Tj T*\n";
    return out + "ET\n";
}

// Man-page and manual rules: header and footnote rules, underlines, TeX's
// underscores (thin filled rectangles between words), frames.
inline std::string rules_and_underscores() {
    std::string c;
    c += "0 g BT /F1 12 Tf 72 720 Td (asn1) Tj ET 96.7 718.6 6 0.48 re f BT /F1 12 Tf 103.5 720 Td (array2tree) Tj ET\n";
    c += "BT /F1 12 Tf 72 700 Td (gnutls) Tj ET 106.7 698.6 6 0.48 re f BT /F1 12 Tf 113.5 700 Td (x509) Tj ET\n";
    c += "0.4 w 72 690 m 540 690 l S\n";
    c += "0.8 w 72 80 m 252 80 l S 0.25 w 72 76 m 540 76 l S\n";
    c += "BT /F1 10 Tf 72 640 Td (Underlined words in running text) Tj ET 0.5 w 72 638 m 230 638 l S\n";
    c += text_lines(72, 620, 10, "The rule above, the frame below, and the footnote rule near the foot.");
    c += "1 w 72 360 200 90 re S 0.3 w 300 360 240 90 re S 72 300 468 0.4 re f 300 200 0.4 80 re f\n";
    c += "0 0 0.6 RG 2 w 72 250 m 250 250 l S\n";
    return Pdf_Writer{}.one_page(612, 792, kHelvetica, c);
}

// A table: grey header cells, a grid of half-point lines, text in the cells.
inline std::string table_grid() {
    std::string c = "0.85 g 72 660 468 24 re f 0 g\n";
    for (int row = 0; row <= 12; ++row) c += fmt("0.5 w 72 %g m 540 %g l S\n", 684 - row * 24.0, 684 - row * 24.0);
    for (int col = 0; col <= 6; ++col) c += fmt("0.5 w %g 396 m %g 684 l S\n", 72 + col * 78.0, 72 + col * 78.0);
    for (int row = 0; row < 12; ++row)
        for (int col = 0; col < 6; ++col)
            c += fmt("BT /F1 9 Tf %g %g Td (cell %g.%g) Tj ET\n", 78 + col * 78.0, 668 - row * 24.0, row, col);
    c += "1.5 w 0.6 0 0 RG 72 300 468 60 re S\n";
    return Pdf_Writer{}.one_page(612, 792, kHelvetica, c);
}

// Circles, an ellipse, arrows, a pie chart, a chart line, a tick, dashes,
// caps and joins, and the two fill rules.
inline std::string curves_and_arrows() {
    std::string c;
    c += "1 0 0 rg " + circle(150, 650, 60) + "f\n";
    c += "0 0 1 RG 3 w " + circle(320, 650, 60) + "S\n";
    c += "q 1 0 0 0.5 0 325 cm 0 0.5 0 rg " + circle(470, 650, 60) + "f Q\n";
    // Arrows: a shaft and a filled head.
    c += "0 g 1.5 w 80 520 m 250 520 l S 250 526 m 262 520 l 250 514 l h f\n";
    c += "0.2 0.2 0.8 RG 0.2 0.2 0.8 rg 2 w 300 480 m 420 560 l S 424 563 m 412 563 l 418 552 l h f\n";
    // A pie chart of four wedges.
    const double cx = 150, cy = 380, r = 70;
    const double cuts[] = {0, 0.3, 0.55, 0.8, 1.0};
    const char* colours[] = {"0.9 0.3 0.2 rg", "0.2 0.6 0.9 rg", "0.3 0.8 0.3 rg", "0.9 0.8 0.2 rg"};
    for (int w = 0; w < 4; ++w) {
        c += std::string(colours[w]) + fmt(" %g %g m ", cx, cy);
        for (int s = 0; s <= 24; ++s) {
            const double a = 2 * kPi * (cuts[w] + (cuts[w + 1] - cuts[w]) * s / 24.0);
            c += fmt("%g %g l ", cx + r * std::cos(a), cy + r * std::sin(a));
        }
        c += "h f\n";
    }
    // A chart line with round joins over an axis.
    c += "0 g 0.5 w 280 320 m 540 320 l S 280 320 m 280 450 l S\n";
    c += "0.8 0 0.4 RG 2 w 1 j 1 J 290 330 m 330 400 l 370 360 l 410 430 l 450 390 l 490 440 l 530 350 l S\n";
    // A check-box tick and its box.
    c += "0 g 0.8 w 80 230 16 16 re S 0 0.5 0 RG 2 w 1 J 83 238 m 88 233 l 95 244 l S\n";
    // Dashes and caps, miter and bevel joins.
    c += "0 G 3 w [9 4] 0 d 0 J 120 240 m 300 240 l S [] 0 d\n";
    c += "8 w 0 j 10 M 330 200 m 360 250 l 390 200 l S 2 j 420 200 m 450 250 l 480 200 l S\n";
    // A star filled by the non-zero rule (solid) and the even-odd rule (hollow centre).
    std::string star;
    for (int i = 0; i < 5; ++i) {
        const double a = kPi / 2 + i * 4 * kPi / 5;
        star += fmt(i == 0 ? "%g %g m " : "%g %g l ", 50 * std::cos(a), 50 * std::sin(a));
    }
    c += "q 1 0 0 1 160 100 cm 0.5 0 0.5 rg " + star + "h f Q q 1 0 0 1 300 100 cm 0.5 0 0.5 rg " + star + "h f* Q\n";
    return Pdf_Writer{}.one_page(612, 792, kHelvetica, c);
}

// An axial shading painted by `sh` in a clip, and a title bar filled with a
// shading pattern, with white text on it.
inline std::string linear_gradient() {
    Pdf_Writer w;
    const int fn = w.add("<< /FunctionType 2 /Domain [0 1] /C0 [0.1 0.2 0.7] /C1 [0.9 0.6 0.1] /N 1 >>");
    const int sh = w.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [72 0 540 0] /Function " + w.ref(fn) +
                         " /Extend [true true] >>");
    const int fn2 = w.add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0.3 0.5] /C1 [0.4 0.8 0.9] /N 1 >>");
    const int sh2 = w.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 400 0 600] /Function " + w.ref(fn2) +
                          " >>");
    const int pat = w.add("<< /PatternType 2 /Shading " + w.ref(sh) + " >>");
    const std::string res = std::string(kHelvetica) + " /Shading << /Sh0 " + w.ref(sh2) + " >> /Pattern << /P0 " +
                            w.ref(pat) + " >>";
    std::string c = "/Pattern cs /P0 scn 72 700 468 50 re f\n";
    c += "1 g BT /F2 28 Tf 90 714 Td (White title on a gradient bar) Tj ET\n";
    c += "q 72 400 468 200 re W n /Sh0 sh Q\n";
    c += "q " + circle(306, 250, 90) + "W n /Sh0 sh Q\n";
    return w.one_page(612, 792, res, c);
}

// A radial shading in a circle clip, extended, as charts and slides use.
inline std::string radial_gradient() {
    Pdf_Writer w;
    const int fn = w.add("<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0.6] /C1 [0.7 0 0.1] /N 1 >>");
    const int sh = w.add("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [250 500 10 306 450 180] /Function " +
                         w.ref(fn) + " /Extend [true true] >>");
    const int sh2 = w.add("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 150 0 306 150 100] /Function " +
                          w.ref(fn) + " /Extend [false false] >>");
    const std::string res = "/Shading << /Sh0 " + w.ref(sh) + " /Sh1 " + w.ref(sh2) + " >>";
    std::string c = "q " + circle(306, 450, 200) + "W n /Sh0 sh Q\n/Sh1 sh\n";
    return w.one_page(612, 792, res, c);
}

// A free-form triangle mesh (four triangles in a fan, corner colours).
inline std::string mesh_gradient() {
    Pdf_Writer w;
    // Flag, x, y (8 bits each, decoded onto the page), r, g, b.
    const std::vector<uint8_t> data = {
        0, 20,  20,  255, 0,   0,   0, 235, 20,  0,   255, 0,   0, 128, 128, 255, 255, 255,  // first triangle
        2, 235, 235, 0,   0,   255,                                                       // shares the last edge
        2, 20,  235, 255, 0,   255,                                                       //
        2, 20,  20,  255, 0,   0,                                                         //
    };
    const int sh = w.add_stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                "/BitsPerFlag 8 /Decode [0 612 0 792 0 1 0 1 0 1] /Filter /ASCIIHexDecode",
                                pdf_hex(data));
    return w.one_page(612, 792, "/Shading << /Sh0 " + w.ref(sh) + " >>", "q 36 36 540 720 re W n /Sh0 sh Q\n");
}

// A coloured tiling pattern (a circle and a square per cell) filling a
// rectangle and a circle.
inline std::string tiling_pattern() {
    Pdf_Writer w;
    const int pat = w.add_stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] "
                                 "/XStep 24 /YStep 24 /Resources << >>",
                                 "1 0 0 rg " + circle(8, 8, 6) + "f 0 0 1 rg 14 14 8 8 re f 0 g 0.5 w 0 12 m 24 12 l S");
    std::string c = "/Pattern cs /P0 scn 72 432 468 288 re f\n/Pattern cs /P0 scn " + circle(306, 220, 150) + "f\n";
    return w.one_page(612, 792, "/Pattern << /P0 " + w.ref(pat) + " >>", c);
}

// Raw 8-bit RGB image bytes.
inline std::string rgb_bytes(int iw, int ih, const std::function<void(int, int, uint8_t*)>& pixel) {
    std::string out(size_t(iw) * size_t(ih) * 3, '\0');
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x) pixel(x, y, reinterpret_cast<uint8_t*>(&out[(size_t(y) * iw + x) * 3]));
    return out;
}

// An image with a soft-mask image (a round window of falling alpha) over a
// label, and vector content under a luminosity soft mask.
inline std::string soft_masks() {
    Pdf_Writer w;
    std::string alpha(128 * 128, '\0');
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const double d = std::hypot(x - 63.5, y - 63.5) / 64.0;
            alpha[size_t(y) * 128 + x] = char(uint8_t(std::lround(255 * std::clamp(1.2 - d * 1.2, 0.0, 1.0))));
        }
    const int mask = w.add_stream("/Type /XObject /Subtype /Image /Width 128 /Height 128 /ColorSpace /DeviceGray "
                                  "/BitsPerComponent 8",
                                  alpha);
    const int img = w.add_stream("/Type /XObject /Subtype /Image /Width 128 /Height 128 /ColorSpace /DeviceRGB "
                                 "/BitsPerComponent 8 /SMask " + w.ref(mask),
                                 rgb_bytes(128, 128, [](int x, int y, uint8_t* p) {
                                     p[0] = uint8_t(x * 2);
                                     p[1] = uint8_t(y * 2);
                                     p[2] = 200;
                                 }));
    // The luminosity mask: a white circle on black, so a red square shows
    // only inside the circle.
    const int group = w.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency "
                                   "/CS /DeviceRGB >>",
                                   "0 g 0 0 612 792 re f 1 g " + circle(400, 250, 80) + "f");
    const int gs = w.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " + w.ref(group) + " >> >>");
    const std::string res = std::string(kHelvetica) + " /XObject << /Im0 " + w.ref(img) + " >> /ExtGState << /GS0 " +
                            w.ref(gs) + " >>";
    std::string c = "0 g BT /F1 24 Tf 110 560 Td (Label under the image) Tj ET\n";
    c += "q 300 0 0 300 100 420 cm /Im0 Do Q\n";
    c += "q /GS0 gs 1 0 0 rg 300 150 200 200 re f Q\n";
    c += "0 g BT /F1 12 Tf 300 120 Td (red only inside the circle) Tj ET\n";
    return w.one_page(612, 792, res, c);
}

// A transparency group drawn at 30% opacity over text, and a multiply blend.
inline std::string opacity_group() {
    Pdf_Writer w;
    const int form = w.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency "
                                  "/I true >>",
                                  "1 0 0 rg 100 450 250 200 re f 0 0 1 rg 200 350 250 200 re f");
    const int gs30 = w.add("<< /Type /ExtGState /ca 0.3 /CA 0.3 >>");
    const int mul = w.add("<< /Type /ExtGState /BM /Multiply >>");
    const std::string res = std::string(kHelvetica) + " /XObject << /Fm0 " + w.ref(form) +
                            " >> /ExtGState << /GS0 " + w.ref(gs30) + " /GS1 " + w.ref(mul) + " >>";
    std::string c = "0 g BT /F1 36 Tf 120 500 Td (Text under a faint overlay) Tj ET\n";
    c += "q /GS0 gs /Fm0 Do Q\n";
    c += "1 1 0 rg 100 100 300 150 re f q /GS1 gs 0 1 1 rg " + circle(350, 175, 100) + "f Q\n";
    return w.one_page(612, 792, res, c);
}

// One image placed upright, mirrored, flipped, turned a quarter and turned
// 30 degrees; and a fine checkerboard shrunk to a third, which a filter
// turns grey and point sampling turns into stipple.
inline std::string images_every_way() {
    Pdf_Writer w;
    const int quad = w.add_stream("/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8",
                                  rgb_bytes(32, 32, [](int x, int y, uint8_t* p) {
                                      const bool right = x >= 16, bottom = y >= 16;
                                      p[0] = right ? 230 : 20;
                                      p[1] = bottom ? 200 : 30;
                                      p[2] = right != bottom ? 220 : 40;
                                  }));
    const int checker = w.add_stream("/Type /XObject /Subtype /Image /Width 600 /Height 300 /ColorSpace /DeviceGray "
                                     "/BitsPerComponent 8",
                                     [] {
                                         std::string s(600 * 300, '\0');
                                         for (int y = 0; y < 300; ++y)
                                             for (int x = 0; x < 600; ++x)
                                                 s[size_t(y) * 600 + x] = char((x + y) % 2 ? 255 : 0);
                                         return s;
                                     }());
    const std::string res = "/XObject << /Q " + w.ref(quad) + " /C " + w.ref(checker) + " >>";
    std::string c;
    c += "q 100 0 0 100 50 650 cm /Q Do Q\n";     // upright
    c += "q -100 0 0 100 280 650 cm /Q Do Q\n";   // mirrored
    c += "q 100 0 0 -100 300 750 cm /Q Do Q\n";   // flipped
    c += "q 0 100 -100 0 550 650 cm /Q Do Q\n";   // a quarter turn
    c += "q 86.6 50 -50 86.6 150 450 cm /Q Do Q\n";  // 30 degrees
    c += "q 400 0 0 200 100 100 cm /C Do Q\n";    // shrunk checkerboard
    return w.one_page(612, 792, res, c);
}

// Outlined text (stroke only, fill and stroke) and text used as a clip.
inline std::string outlined_text() {
    std::string c;
    c += "BT /F2 60 Tf 1 Tr 1.2 w 0.8 0 0 RG 60 650 Td (Outlined) Tj ET\n";
    c += "BT /F2 60 Tf 2 Tr 1 w 1 1 0 rg 0 0 0.6 RG 60 550 Td (Filled too) Tj ET\n";
    c += "q BT /F2 72 Tf 7 Tr 60 420 Td (CLIPPED) Tj ET 0 0.6 0 rg 0 380 612 100 re f Q\n";
    c += "0 g BT /F1 12 Tf 0 Tr 60 380 Td (Plain text stays plain) Tj ET\n";
    return Pdf_Writer{}.one_page(612, 792, kHelvetica, c);
}

// Headline letters larger than the engine keeps rendered glyphs for (a
// poster's figure, a title page): a 250-point B and a 400-point R, with
// small text beside them.
inline std::string poster_glyphs() {
    std::string c = "0 g BT /F1 250 Tf 40 480 Td (B) Tj ET\n";
    c += "0.1 0.2 0.6 rg BT /F2 400 Tf 220 90 Td (R) Tj ET\n";
    c += "0 g BT /F1 10 Tf 40 60 Td (Small print under the headline) Tj ET\n";
    return Pdf_Writer{}.one_page(612, 792, kHelvetica, c);
}

// A page as converted PostScript draws it: everything at a tenth of a point,
// one-point boxes round their labels, a dashed frame.
inline std::string tenth_point_page() {
    std::string c = "0.1 0 0 0.1 0 0 cm\n";
    for (int i = 0; i < 5; ++i) {
        const double y = 6400 - i * 1100;
        c += fmt("10 w 720 %g 2200 700 re S 3600 %g 1800 700 re S\n", y, y);
        c += fmt("BT /F1 140 Tf 820 %g Td (Label inside box %g) Tj ET\n", y + 300, i);
        c += fmt("BT /F1 140 Tf 3700 %g Td (Second column %g) Tj ET\n", y + 300, i);
    }
    c += "5 w [40 30] 0 d 600 600 4900 6700 re S [] 0 d\n";
    return Pdf_Writer{}.one_page(612, 792, kHelvetica, c);
}

// A chart page as slides and reports have it: a gradient title bar, a
// radial-shaded panel, pie and line charts, a pattern-filled legend box,
// circles and arrows.
inline std::string chart_page() {
    Pdf_Writer w;
    const int fn = w.add("<< /FunctionType 2 /Domain [0 1] /C0 [0.05 0.2 0.5] /C1 [0.3 0.7 0.9] /N 1 >>");
    const int bar = w.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [36 0 576 0] /Function " + w.ref(fn) +
                          " /Extend [true true] >>");
    const int fn2 = w.add("<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.85 0.9 0.95] /N 1 >>");
    const int panel = w.add("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 400 0 306 400 300] /Function " +
                            w.ref(fn2) + " /Extend [true true] >>");
    const int pat = w.add_stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] "
                                 "/XStep 8 /YStep 8 /Resources << >>",
                                 "0.9 0.5 0.1 rg 0 0 4 4 re f 4 4 4 4 re f");
    const std::string res = std::string(kHelvetica) + " /Shading << /Bar " + w.ref(bar) + " /Panel " +
                            w.ref(panel) + " >> /Pattern << /P0 " + w.ref(pat) + " >>";
    std::string c = "q 36 720 540 48 re W n /Bar sh Q 1 g BT /F2 26 Tf 54 734 Td (Quarterly figures) Tj ET\n";
    c += "q 36 100 540 600 re W n /Panel sh Q\n";
    const double cx = 180, cy = 560, r = 110;
    const double cuts[] = {0, 0.22, 0.47, 0.71, 1.0};
    const char* colours[] = {"0.85 0.3 0.25 rg", "0.25 0.55 0.85 rg", "0.35 0.75 0.35 rg", "0.95 0.75 0.2 rg"};
    for (int wedge = 0; wedge < 4; ++wedge) {
        const double a0 = 2 * kPi * cuts[wedge], a1 = 2 * kPi * cuts[wedge + 1];
        // Each wedge's arc as Bezier pieces of at most a quarter turn.
        c += std::string(colours[wedge]) + fmt(" %g %g m %g %g l ", cx, cy, cx + r * std::cos(a0), cy + r * std::sin(a0));
        const int pieces = int(std::ceil((a1 - a0) / (kPi / 2)));
        for (int i = 0; i < pieces; ++i) {
            const double b0 = a0 + (a1 - a0) * i / pieces, b1 = a0 + (a1 - a0) * (i + 1) / pieces;
            const double k = 4.0 / 3.0 * std::tan((b1 - b0) / 4) * r;
            c += fmt("%g %g %g %g ", cx + r * std::cos(b0) - k * std::sin(b0), cy + r * std::sin(b0) + k * std::cos(b0),
                     cx + r * std::cos(b1) + k * std::sin(b1), cy + r * std::sin(b1) - k * std::cos(b1));
            c += fmt("%g %g c ", cx + r * std::cos(b1), cy + r * std::sin(b1));
        }
        c += "h f\n";
    }
    c += "1 G 2 w " + circle(cx, cy, 40) + "S\n";
    c += "0 g 0.75 w 340 460 m 560 460 l S 340 460 m 340 660 l S\n";
    c += "0.8 0.1 0.3 RG 2.5 w 1 j 1 J 345 480 m 380 560 l 415 520 l 450 610 l 485 570 l 520 640 l 555 600 l S\n";
    c += "0 0.4 0.2 RG 1.5 w [5 3] 0 d 345 500 m 380 510 l 415 540 l 450 530 l 485 590 l 520 600 l 555 620 l S [] 0 d\n";
    for (int i = 0; i < 7; ++i) c += "0.8 0.1 0.3 rg " + circle(345 + 35 * i, i % 2 ? 520 + 10 * i : 560 + 8 * i, 3.5) + "f\n";
    c += "/Pattern cs /P0 scn 60 160 120 60 re f 0 G 0.5 w 60 160 120 60 re S\n";
    c += "0 g 1.5 w 220 190 m 330 190 l S 330 196 m 342 190 l 330 184 l h f\n";
    c += "0 g BT /F1 12 Tf 360 186 Td (Trend continues upward) Tj ET\n";
    for (int i = 0; i < 6; ++i) c += fmt("0.2 0.3 0.6 rg %g 260 24 %g re f\n", 340.0 + i * 36, 40.0 + 25 * i);
    return w.one_page(612, 792, res, c);
}

// A letter page of running text with a header rule, as a manual page is.
inline std::string letter_text_page() {
    std::string c = "0 g BT /F2 14 Tf 72 740 Td (NAME) Tj ET 0.5 w 72 735 m 540 735 l S\n";
    c += text_lines(72, 715, 50, "Running text of a letter page in ten point type, as a manual page sets it out.");
    c += "BT /F1 9 Tf 290 40 Td (- 1 -) Tj ET\n";
    return Pdf_Writer{}.one_page(612, 792, kHelvetica, c);
}

// The four blend modes that mix hue, saturation and luminosity (which treat
// a colour's three channels as red, green and blue, weighted unequally) over
// red and over blue backdrops, from a green and a tan source: on the page,
// inside a group over a backdrop outside it, and inside an isolated group in
// DeviceRGB that holds its own backdrops. Patch (section s, mode m, column c)
// is centred at blend_patch_centre(s, m, c) in points from the top left.
constexpr const char* kBlendModes[4] = {"Hue", "Saturation", "Color", "Luminosity"};

struct Blend_Point {
    double x, y;  // from the top left of the 612 x 792 page
};

inline Blend_Point blend_patch_centre(int section, int mode, int column) {
    return Blend_Point{30.0 + section * 195.0 + column * 45.0 + 20.0, 80.0 + mode * 60.0 + 20.0};
}

inline std::string blend_modes() {
    Pdf_Writer w;
    const char* backdrops[2] = {"1 0 0 rg", "0 0 1 rg"};
    const char* sources[2] = {"0 1 0 rg", "0.8 0.6 0.4 rg"};
    auto square = [](int section, int mode, int column, double inset) {
        const Blend_Point c = blend_patch_centre(section, mode, column);
        const double half = 20.0 - inset;
        return fmt("%g %g %g %g re f\n", c.x - half, 792.0 - c.y - half, 2 * half, 2 * half);
    };
    auto backdrop_squares = [&](int section) {
        std::string out;
        for (int m = 0; m < 4; ++m)
            for (int col = 0; col < 4; ++col) out += std::string(backdrops[col / 2]) + " " + square(section, m, col, 0);
        return out;
    };
    // Each source square is inset from its backdrop so both show.
    auto blended_squares = [&](int section) {
        std::string out;
        for (int m = 0; m < 4; ++m)
            for (int col = 0; col < 4; ++col)
                out += "q /B" + std::to_string(m) + " gs " + sources[col % 2] + " " + square(section, m, col, 6) +
                       "Q\n";
        return out;
    };
    std::string gstates;
    for (int m = 0; m < 4; ++m)
        gstates += " /B" + std::to_string(m) + " " +
                   w.ref(w.add(std::string("<< /Type /ExtGState /BM /") + kBlendModes[m] + " >>"));
    const std::string group_res = "/ExtGState <<" + gstates + " >>";
    const int plain_group = w.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S "
                                         "/Transparency >> /Resources << " + group_res + " >>",
                                         blended_squares(1));
    const int rgb_group = w.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency "
                                       "/CS /DeviceRGB /I true >> /Resources << " + group_res + " >>",
                                       backdrop_squares(2) + blended_squares(2));
    const std::string res = group_res + " /XObject << /G1 " + w.ref(plain_group) + " /G2 " + w.ref(rgb_group) + " >>";
    std::string c = backdrop_squares(0) + blended_squares(0) + backdrop_squares(1) + "/G1 Do\n/G2 Do\n";
    return w.one_page(612, 792, res, c);
}

}  // namespace pdf_pages
