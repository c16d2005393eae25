// X11 colour texts against known values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "x11_xcms.h"

namespace {

// Parses colour texts with xcms_parse_color and compares its verdict and three 16-bit channels
// with known values. The table tests share one row type and loop over it, with the colour text as
// the failure message. Rejected texts carry zeros as their expected colour. Out-of-gamut input is
// tested apart, by how its channels compare, next to exact values for a grey.
struct Case {
    const char* color_text;
    bool ok;
    Xcms_RGB16 rgb;
};

TEST(Xcms, NumericForms) {
    // In the # form the digits split evenly into three, and each channel keeps its top eight bits,
    // doubled: f becomes 0xF0 and then 0xF0F0, 1234 becomes 0x12 and then 0x1212. In the rgb: form
    // one to four digits are scaled to the full range instead: f gives 0xFFFF, 8 gives 0x8888 and
    // 8000 stays as it is. So #12345 fails for its digit count and rgb:fffff/0/0 for its
    // five-digit part.
    const Case cases[] = {
        {"#f00", true, {0xF0F0, 0, 0}},
        {"#ff0000", true, {0xFFFF, 0, 0}},
        {"#fff000000", true, {0xFFFF, 0, 0}},
        {"#123412341234", true, {0x1212, 0x1212, 0x1212}},
        {"#AbC", true, {0xA0A0, 0xB0B0, 0xC0C0}},
        {"rgb:f/8/0", true, {0xFFFF, 0x8888, 0}},
        {"rgb:ffff/8000/0000", true, {0xFFFF, 0x8000, 0}},
        {"RGB:FF/80/00", true, {0xFFFF, 0x8080, 0}},
        {"rgb:fff/0/1", true, {0xFFFF, 0, 0x1111}},
        {"rgb:ff/80/00 trailing", true, {0xFFFF, 0x8080, 0}},
        {"rgbi:1/1/1", true, {0xFFFF, 0xFFFF, 0xFFFF}},
        {"rgbi:0/0/0", true, {0, 0, 0}},
        {"rgbi:2/0/0", true, {0xFFFF, 0, 0}},
        {"RGBi:1/0/0", true, {0xFFFF, 0, 0}},
        {"#12345", false, {0, 0, 0}},
        {"#1234567", false, {0, 0, 0}},
        {"#ggg", false, {0, 0, 0}},
        {"rgb:ff/80", false, {0, 0, 0}},
        {"rgb://00/00", false, {0, 0, 0}},
        {"rgb:fffff/0/0", false, {0, 0, 0}},
        {"rgb:f/x/0", false, {0, 0, 0}},
        {"rgbi:1/1", false, {0, 0, 0}},
        {"rgbi:1/1/x", false, {0, 0, 0}},
        {"rgbi:nan/0/0", false, {0, 0, 0}},
        {"red", false, {0, 0, 0}},
        {"", false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starts with values no row expects, so a rejected text passes only if the parser itself
        // writes zeros.
        Xcms_RGB16 got{1, 2, 3};
        bool ok = xcms_parse_color(c.color_text, std::strlen(c.color_text), &got);
        EXPECT_EQ(ok, c.ok) << c.color_text;
        EXPECT_EQ(got.r, c.rgb.r) << c.color_text;
        EXPECT_EQ(got.g, c.rgb.g) << c.color_text;
        EXPECT_EQ(got.b, c.rgb.b) << c.color_text;
    }
}

TEST(Xcms, IntensityTableInterpolation) {
    // Values between two table rows are interpolated and rounded to a
    // multiple of 0x0101; exact rows map to their own device value.
    const Case cases[] = {
        {"rgbi:0.000936/0.000832/0.001341", true, {0x0A0A, 0x1414, 0x0F0F}},
        {"rgbi:0.952662/0.96049/0.959715", true, {0xFAFA, 0xFAFA, 0xFAFA}},
        {"rgbi:0.5/0.5/0.5", true, {0xC1C1, 0xBBBB, 0xBBBB}},
    };
    for (const Case& c : cases) {
        Xcms_RGB16 got{};
        ASSERT_TRUE(xcms_parse_color(c.color_text, std::strlen(c.color_text), &got)) << c.color_text;
        // 0x101 is 257, and a 16-bit multiple of it has two equal bytes: 0xC1 times 257 is 0xC1C1.
        EXPECT_EQ(got.r % 0x101, 0) << c.color_text;
        EXPECT_EQ(got.r, c.rgb.r) << c.color_text;
        EXPECT_EQ(got.g, c.rgb.g) << c.color_text;
        EXPECT_EQ(got.b, c.rgb.b) << c.color_text;
    }
}

TEST(Xcms, DeviceIndependentSpaces) {
    // Rejected rows leave a range, such as L* 101 or a chroma of -1, while 0 and 100 are accepted.
    // Black and a rejected text both expect zeros, so only the flag tells them apart.
    const Case cases[] = {
        {"ciexyz:0.9496644/1.0/1.4060403", true, {0xFFFF, 0xFFFF, 0xFFFF}},
        {"CIEXYZ:0/0/0", true, {0, 0, 0}},
        {"ciexyz:0.5/2/0.5", false, {0, 0, 0}},
        {"cieuvy:0.18835273895939383/0.44625623816017124/1", true, {0xFFFF, 0xFFFF, 0xFFFF}},
        {"ciexyy:0.3/0.3/2", false, {0, 0, 0}},
        {"cielab:100/0/0", true, {0xFFFF, 0xFFFF, 0xFFFF}},
        {"cielab:0/0/0", true, {0, 0, 0}},
        {"cielab:101/0/0", false, {0, 0, 0}},
        {"cieluv:100/0/0", true, {0xFFFF, 0xFFFF, 0xFFFF}},
        {"cieluv:0/0/0", true, {0, 0, 0}},
        {"tekhvc:0/100/0", true, {0xFFFF, 0xFFFF, 0xFFFF}},
        {"tekhvc:0/0/0", true, {0, 0, 0}},
        {"tekhvc:0/50/-1", false, {0, 0, 0}},
        {"tekhvc:0/101/0", false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Xcms_RGB16 got{};
        bool ok = xcms_parse_color(c.color_text, std::strlen(c.color_text), &got);
        EXPECT_EQ(ok, c.ok) << c.color_text;
        EXPECT_EQ(got.r, c.rgb.r) << c.color_text;
        EXPECT_EQ(got.g, c.rgb.g) << c.color_text;
        EXPECT_EQ(got.b, c.rgb.b) << c.color_text;
    }
}

// Colours away from black and white, where a wrong conversion constant,
// matrix entry or hue offset shows. The expected values were worked out
// separately from the published conversion formulas and the default tables.
TEST(Xcms, DeviceIndependentSpacesBetweenBlackAndWhite) {
    // The channels differ within each row, so swapped channels show here, which the equal channels
    // of black and white would hide. Hue is an angle: -30 means 330 and 400 means 40.
    const Case cases[] = {
        {"ciexyz:0.2/0.1/0.05", true, {0xBBBB, 0x1313, 0x4848}},
        {"cieuvy:0.2/0.45/0.3", true, {0xABAB, 0x9494, 0x9595}},
        {"ciexyy:0.4/0.35/0.2", true, {0xB3B3, 0x7575, 0x6060}},
        {"ciexyy:0.3/0/0.5", true, {0xFFFF, 0x9292, 0xF9F9}},  // y = 0: the 0.00001 divisor, then compressed
        {"cielab:70/-20/30", true, {0xAAAA, 0xB4B4, 0x7B7B}},
        {"cielab:30/0/-90", true, {0x0909, 0x5555, 0x7575}},
        {"cieluv:60/20/-30", true, {0xB9B9, 0x8282, 0xB2B2}},
        {"cieluv:5/2/2", true, {0x2727, 0x2121, 0x1919}},  // below the linear-segment limit
        {"tekhvc:120/50/30", true, {0x5151, 0x8B8B, 0x5656}},
        {"tekhvc:-30/5/3", true, {0x2E2E, 0x1C1C, 0x2424}},  // hue wrapped into 0..360
        {"tekhvc:400/30/80", true, {0x7A7A, 0x4949, 0x0E0E}},
    };
    for (const Case& c : cases) {
        Xcms_RGB16 got{};
        bool ok = xcms_parse_color(c.color_text, std::strlen(c.color_text), &got);
        EXPECT_EQ(ok, c.ok) << c.color_text;
        EXPECT_EQ(got.r, c.rgb.r) << c.color_text;
        EXPECT_EQ(got.g, c.rgb.g) << c.color_text;
        EXPECT_EQ(got.b, c.rgb.b) << c.color_text;
    }
}

TEST(Xcms, OutOfGamutIsCompressedNotRejected) {
    Xcms_RGB16 got{};
    // The length is passed by hand and must match the text: 15 characters here, 13 for the grey
    // below.
    ASSERT_TRUE(xcms_parse_color("cielab:50/200/0", 15, &got));
    // A strongly red-magenta colour: red dominates and nothing wraps around.
    EXPECT_GT(got.r, got.g);
    EXPECT_GT(got.r, 0x4000);
    // In gamut: L* 50 is linear intensity 0.18419 on every channel, then
    // each channel's own table.
    Xcms_RGB16 grey{};
    ASSERT_TRUE(xcms_parse_color("cielab:50/0/0", 13, &grey));
    // The 0.18419 is (50 + 16) / 116, cubed. The results are again doubled bytes: 33667 is 0x8383,
    // 32125 is 0x7D7D and 32382 is 0x7E7E.
    EXPECT_EQ(grey.r, 33667);
    EXPECT_EQ(grey.g, 32125);
    EXPECT_EQ(grey.b, 32382);
}

}  // namespace
