// X11 numeric colour texts. The device-independent spaces go
// through a fixed characterisation: white point, XYZ-to-RGB matrix, gamut
// compression at constant lightness and per-channel intensity tables.
#include "x11_xcms.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// One sample of a channel's response: the 16-bit device value that gives a linear intensity. The
// binary search in xcms_intensity_to_device needs each table in ascending order of intensity.
struct Xcms_Intensity_Row {
    uint16_t value;
    double intensity;
};

#include "x11_intensity_tables.inc"

struct Intensity_Table {
    const Xcms_Intensity_Row* rows;
    size_t count;
};

// Indexed by the channel number passed to xcms_intensity_to_device: 0 red, 1 green, 2 blue.
const Intensity_Table TABLES[3] = {
    {XCMS_red_TABLE, sizeof(XCMS_red_TABLE) / sizeof(XCMS_red_TABLE[0])},
    {XCMS_green_TABLE, sizeof(XCMS_green_TABLE) / sizeof(XCMS_green_TABLE[0])},
    {XCMS_blue_TABLE, sizeof(XCMS_blue_TABLE) / sizeof(XCMS_blue_TABLE[0])},
};

// The white point, scaled so that its Y is 1. The constants below derive from it and must change
// with it: WHITE_U is 4X / (X + 15Y + 3Z), about 3.79866 / 20.16779 = 0.18835, and WHITE_V is 9Y
// over the same sum.
constexpr double WHITE_X = 0.9496644, WHITE_Z = 1.4060403;
constexpr double WHITE_U = 0.18835273895939383, WHITE_V = 0.44625623816017124;
// 9u, 4v and 6u - 16v + 12 for the white point, the fallback chromaticity when uvy_to_xyz would
// divide by zero.
constexpr double WHITE_9U = 1.6951746506345444, WHITE_4V = 1.785024952640685, WHITE_D = 5.990016623193624;
constexpr double EPS = 0.00001;

struct XYZ {
    double x, y, z;
};

// Linear light per channel, before the intensity tables. Values below 0 or above 1 are possible
// here and mean the colour lies outside what the device can show.
struct Linear_RGB {
    double r, g, b;
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts values up to EPS outside the bounds, so a caller may still hold a number slightly below
// lo or above hi after the test passes.
bool in_range(double v, double lo, double hi) { return v >= lo - EPS && v <= hi + EPS; }

// Parses one number that must fill all n characters. The sign is taken off by hand because
// std::from_chars does not accept a leading plus.
bool parse_float(const char* s, size_t n, double* out) {
    if (n == 0) return false;
    size_t i = 0;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        i = 1;
    }
    // Requiring a digit or a point here keeps out "inf", "nan" and a second minus sign, which
    // from_chars would otherwise take.
    if (i >= n || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) return false;
    double v = 0;
    auto r = std::from_chars(s + i, s + n, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != s + n) return false;
    *out = neg ? -v : v;
    return true;
}

}  // namespace

// Folds ASCII capitals in the text but not in the prefix, so the prefix must be given in lower
// case.
bool xcms_has_prefix(const char* text, size_t length, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (length < n) return false;
    for (size_t i = 0; i < n; i++) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a + 32);
        if (a != b) return false;
    }
    return true;
}

// Splits at the first two slashes. A third slash stays in the last piece, where parse_float
// rejects it as trailing text; an empty piece fails as well. On failure v may be partly written,
// so use it only after a true result.
bool xcms_parse_three_floats(const char* s, size_t n, double v[3]) {
    const char* a = static_cast<const char*>(std::memchr(s, '/', n));
    if (!a) return false;
    const char* b = static_cast<const char*>(std::memchr(a + 1, '/', size_t(s + n - a - 1)));
    if (!b) return false;
    return parse_float(s, size_t(a - s), &v[0]) && parse_float(a + 1, size_t(b - a - 1), &v[1]) &&
           parse_float(b + 1, size_t(s + n - b - 1), &v[2]);
}

// Turns a linear intensity into a device value: clamp to the ends of the table, look for an exact
// row, else interpolate between the two neighbouring rows. An exact or clamped hit returns the
// table's value as it stands, without the rounding below.
uint16_t xcms_intensity_to_device(int channel, double intensity) {
    const Intensity_Table& t = TABLES[channel];
    if (intensity <= t.rows[0].intensity) return t.rows[0].value;
    if (intensity >= t.rows[t.count - 1].intensity) return t.rows[t.count - 1].value;
    size_t lo = 0, hi = t.count - 1;
    while (lo <= hi) {
        size_t mid = (lo + hi) / 2;
        if (t.rows[mid].intensity == intensity) return t.rows[mid].value;
        if (t.rows[mid].intensity < intensity)
            lo = mid + 1;
        else {
            // hi is unsigned, so going below 0 would wrap to a huge index.
            if (mid == 0) break;
            hi = mid - 1;
        }
    }
    // rows[lo - 1].intensity < intensity < rows[lo].intensity
    const Xcms_Intensity_Row& a = t.rows[lo - 1];
    const Xcms_Intensity_Row& b = t.rows[lo];
    double v = a.value + (intensity - a.intensity) / (b.intensity - a.intensity) * (double(b.value) - double(a.value));
    // Rounds to a multiple of 257, an 8-bit level repeated in both bytes. An exact half goes down:
    // 385.5 / 257 is 1.5 and gives 257, while 1000 / 257 is about 3.89 and gives 4 * 257 = 1028.
    double q = v / 257.0;
    double lower = std::floor(q);
    double steps = (q - lower) > 0.5 ? lower + 1 : lower;
    double out = steps * 257.0;
    if (out < 0) out = 0;
    if (out > 65535) out = 65535;
    return uint16_t(out);
}

// The rows are scaled to the white point: X 0.9496644, Y 1, Z 1.4060403 comes out as about 1 in
// all three channels.
static Linear_RGB xyz_to_linear(XYZ c) {
    return Linear_RGB{3.48340481253539 * c.x - 1.521763749272852 * c.y - 0.5592313335404978 * c.z,
                      -1.071527513061936 * c.x + 1.965937952043724 * c.y + 0.03673691339553462 * c.z,
                      0.06351179790497788 * c.x - 0.2002050100049648 * c.y + 0.8107094203164822 * c.z};
}

// The upper bound has a little slack so that rounding does not push white out of gamut. Callers
// must therefore still cap the channels at 1.
static bool linear_in_gamut(Linear_RGB c) {
    auto ok = [](double v) { return v >= 0.0 && v <= 1.001; };
    return ok(c.r) && ok(c.g) && ok(c.b);
}

// Goes from u, v to the chromaticity x, y and then scales by the luminance Y. Zero divisors are
// handled apart: d == 0 takes the white point's chromaticity, and y == 0 skips the division by y.
static XYZ uvy_to_xyz(double u, double v, double Y) {
    double d = 6 * u - 16 * v + 12;
    double x, y;
    if (d == 0) {
        x = WHITE_9U / WHITE_D;
        y = WHITE_4V / WHITE_D;
    } else {
        x = 9 * u / d;
        y = 4 * v / d;
    }
    if (y != 0) return XYZ{Y * x / y, Y, Y * (1 - x - y) / y};
    return XYZ{x, Y, 1 - x};
}

// Lightness 0..100 to luminance 0..1. The two pieces meet at 903.29 * 0.008856 = 7.99953624, the
// same break that xcms_ciexyz_to_rgb uses in the other direction.
static double luv_y(double L) { return L < 7.99953624 ? L / 903.29 : std::pow((L + 16) / 116, 3); }

// us and vs are offsets from white that grow with L. With L = 50 and us = 65, u is 1.2 * 65 / 650
// = 0.12 above WHITE_U. L = 0 would divide by zero, so black takes the white chromaticity.
static XYZ luv_to_xyz(double L, double us, double vs) {
    double u = WHITE_U, v = WHITE_V;
    if (L != 0) {
        u = 1.2 * us / (13 * L) + WHITE_U;
        v = 1.2 * vs / (13 * L) + WHITE_V;
    }
    return uvy_to_xyz(u, v, luv_y(L));
}

static double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Colours in gamut pass through with the slack cut off. Others with a valid Y lose chroma until
// they fit, and those with Y out of range are merely clipped. No path fails, so callers check
// their ranges first.
bool xcms_ciexyz_to_rgb(XYZ c, Xcms_RGB16* out) {
    Linear_RGB lin = xyz_to_linear(c);
    if (linear_in_gamut(lin)) {
        lin = Linear_RGB{std::fmin(lin.r, 1.0), std::fmin(lin.g, 1.0), std::fmin(lin.b, 1.0)};
    } else if (in_range(c.y, 0, 1)) {
        double L = c.y < 0.008856 ? 903.29 * c.y : 116 * std::cbrt(c.y) - 16;
        double den = c.x + 15 * c.y + 3 * c.z;
        double u = den == 0 ? WHITE_U : 4 * c.x / den;
        double v = den == 0 ? WHITE_V : 9 * c.y / den;
        // The inverse of luv_to_xyz, with the same factors 13 and 1.2, so a scale of 1 gives back
        // the original colour.
        double us = (u - WHITE_U) * 13 * L / 1.2;
        double vs = (v - WHITE_V) * 13 * L / 1.2;
        // Bisects the chroma scale between 0 (grey) and 1 (the colour asked for). If 0.3 were the
        // largest scale that fits, 0.5 fails, 0.25 fits, 0.375 fails, and so on; 30 halvings
        // narrow the gap to about 1e-9. best starts as the grey of this lightness, which stays if
        // no tried scale fits.
        double lo = 0, hi = 1;
        Linear_RGB best = xyz_to_linear(luv_to_xyz(L, 0, 0));
        for (int i = 0; i < 30; i++) {
            double mid = (lo + hi) / 2;
            Linear_RGB t = xyz_to_linear(luv_to_xyz(L, us * mid, vs * mid));
            if (linear_in_gamut(t)) {
                lo = mid;
                best = t;
            } else {
                hi = mid;
            }
        }
        lin = Linear_RGB{clamp01(best.r), clamp01(best.g), clamp01(best.b)};
    } else {
        // Clipping negatives is enough here, since the table lookup caps values at its top row.
        lin = Linear_RGB{std::fmax(lin.r, 0.0), std::fmax(lin.g, 0.0), std::fmax(lin.b, 0.0)};
    }
    *out = Xcms_RGB16{xcms_intensity_to_device(0, lin.r), xcms_intensity_to_device(1, lin.g), xcms_intensity_to_device(2, lin.b)};
    return true;
}

// Takes 1 to 4 hex digits per channel, reduces them to 8 bits and repeats that byte.
static bool parse_hash(const char* s, size_t n, Xcms_RGB16* out) {
    size_t digits = n - 1;
    if (digits != 3 && digits != 6 && digits != 9 && digits != 12) return false;
    size_t per = digits / 3;
    uint32_t comp[3];
    for (int c = 0; c < 3; c++) {
        uint32_t v = 0;
        for (size_t i = 0; i < per; i++) {
            int d = hex_digit(s[1 + c * per + i]);
            if (d < 0) return false;
            v = v * 16 + uint32_t(d);
        }
        // A single digit becomes the high half of the byte with a zero below it, so "#f00" gives
        // red 0xf0f0, not 0xffff. Longer forms drop their low digits: 0x123 becomes 0x12 and then
        // 0x1212.
        switch (per) {
        case 1: v *= 16; break;
        case 2: break;
        case 3: v /= 16; break;
        default: v /= 256; break;
        }
        comp[c] = v * 257;
    }
    *out = Xcms_RGB16{uint16_t(comp[0]), uint16_t(comp[1]), uint16_t(comp[2])};
    return true;
}

// Each channel has 1 to 4 digits of its own, so the lengths may differ within one text.
static bool parse_rgb(const char* s, size_t n, Xcms_RGB16* out) {
    uint32_t comp[3];
    size_t i = 4;
    for (int c = 0; c < 3; c++) {
        size_t start = i;
        uint32_t v = 0;
        while (i < n && hex_digit(s[i]) >= 0) {
            v = v * 16 + uint32_t(hex_digit(s[i]));
            i++;
            if (i - start > 4) return false;
        }
        size_t len = i - start;
        if (len == 0) return false;
        // Scales by the largest number of that length, unlike the # form: "f" is 15 * 65535 / 15 =
        // 65535, and "80" is 128 * 65535 / 255 = 32896.
        comp[c] = uint32_t(uint64_t(v) * 65535 / ((uint64_t(1) << (4 * len)) - 1));
        if (c < 2) {
            if (i >= n || s[i] != '/') return false;
            i++;
        }
    }
    *out = Xcms_RGB16{uint16_t(comp[0]), uint16_t(comp[1]), uint16_t(comp[2])};
    return true;
}

// Works on a local result and copies it out at the end, so a failure at any stage leaves *out
// black.
bool xcms_parse_color(const char* text, size_t n, Xcms_RGB16* out) {
    *out = Xcms_RGB16{0, 0, 0};
    if (!text || n == 0) return false;
    Xcms_RGB16 result{};
    double v[3];
    bool ok = false;
    if (text[0] == '#') {
        ok = parse_hash(text, n, &result);
    } else if (xcms_has_prefix(text, n, "rgb:")) {
        ok = parse_rgb(text, n, &result);
    } else if (xcms_has_prefix(text, n, "rgbi:")) {
        if (xcms_parse_three_floats(text + 5, n - 5, v)) {
            // Intensities outside 0..1 are clamped rather than refused, so 1.5 counts as 1.
            result = Xcms_RGB16{xcms_intensity_to_device(0, clamp01(v[0])), xcms_intensity_to_device(1, clamp01(v[1])),
                                xcms_intensity_to_device(2, clamp01(v[2]))};
            ok = true;
        }
    } else if (n > 7 && xcms_parse_three_floats(text + 7, n - 7, v)) {
        if (xcms_has_prefix(text, n, "ciexyz:")) {
            ok = in_range(v[1], 0, 1) && xcms_ciexyz_to_rgb(XYZ{v[0], v[1], v[2]}, &result);
        } else if (xcms_has_prefix(text, n, "cieuvy:")) {
            ok = in_range(v[2], 0, 1) && xcms_ciexyz_to_rgb(uvy_to_xyz(v[0], v[1], v[2]), &result);
        } else if (xcms_has_prefix(text, n, "ciexyy:")) {
            if (in_range(v[0], 0, 1) && in_range(v[1], 0, 1) && in_range(v[2], 0, 1)) {
                double x = v[0], y = v[1], Y = v[2];
                // Converts x, y to u, v and back. Since o works out as 36 / den, xp and yp return
                // to x and y apart from rounding: 0.3, 0.3 gives den 6, u 0.2, vv 0.45, o 6 and
                // again 0.3, 0.3. A zero den leaves the colour black.
                double den = 12 * y - 2 * x + 3;
                XYZ c{0, 0, 0};
                if (den != 0) {
                    double u = 4 * x / den, vv = 9 * y / den;
                    double o = 6 * u - 16 * vv + 12;
                    double xp = 0.2829999910302, yp = 0.1257777737912;
                    if (o != 0) {
                        xp = 9 * u / o;
                        yp = 4 * vv / o;
                    }
                    // A zero yp would divide by zero, so a tiny divisor stands in for it.
                    double q = yp == 0 ? 0.00001 : yp;
                    c = XYZ{xp * Y / q, Y, (1 - xp - yp) * Y / q};
                }
                ok = xcms_ciexyz_to_rgb(c, &result);
            }
        } else if (xcms_has_prefix(text, n, "cielab:")) {
            if (in_range(v[0], 0, 100)) {
                double L = v[0], a = v[1], b = v[2];
                double f = (L + 16) / 116;
                XYZ c;
                if (f * f * f >= 0.008856) {
                    // f is the cube root of Y, and a and b shift it for X and Z. With a = b = 0
                    // this is the white point scaled by Y: L = 50 gives f of about 0.569 and Y of
                    // about 0.184.
                    c = XYZ{WHITE_X * std::pow(f + a / 500, 3), f * f * f, WHITE_Z * std::pow(f - b / 200, 3)};
                } else {
                    double t = L / 9.03292;
                    c = XYZ{WHITE_X * (t + a / 3893.5), t, WHITE_Z * (t - b / 1557.4)};
                }
                ok = xcms_ciexyz_to_rgb(c, &result);
            }
        } else if (xcms_has_prefix(text, n, "cieluv:")) {
            if (in_range(v[0], 0, 100) && in_range(luv_y(v[0]), 0, 1))
                ok = xcms_ciexyz_to_rgb(luv_to_xyz(v[0], v[1], v[2]), &result);
        } else if (xcms_has_prefix(text, n, "tekhvc:")) {
            double H = v[0], V = v[1], C = v[2];
            // Chroma has no upper limit; a colour that is too strong is brought into gamut by
            // xcms_ciexyz_to_rgb.
            if (in_range(V, 0, 100) && C >= -EPS) {
                while (H < 0) H += 360;
                while (H > 360) H -= 360;
                // The range test admits values just outside 0..100. They are moved just inside, so
                // the two branches below see exactly 0 and 100.
                if (V < 0) V = 0.00001;
                if (V > 100) V = 99.99999;
                XYZ c;
                // Black and white ignore hue and chroma. For V = 0 this also avoids the division
                // by V further down.
                if (V == 0) {
                    c = uvy_to_xyz(WHITE_U, WHITE_V, 0);
                    ok = xcms_ciexyz_to_rgb(c, &result);
                } else if (V == 100) {
                    c = uvy_to_xyz(WHITE_U, WHITE_V, 1);
                    ok = xcms_ciexyz_to_rgb(c, &result);
                } else {
                    // Hue 0 lies about 5.1 degrees round from the u axis, so the offset is added
                    // before the sine and cosine.
                    double h = H + 5.105096777897538;
                    while (h < 0) h += 360;
                    while (h > 360) h -= 360;
                    double rad = h * M_PI / 180.0;
                    // Hue is the angle and chroma the distance from white, divided by V. At h =
                    // 90, C = 30 and V = 50, vv is 30 / 375.3625, about 0.08, above WHITE_V.
                    double u = C * std::cos(rad) / (7.50725 * V) + WHITE_U;
                    double vv = C * std::sin(rad) / (7.50725 * V) + WHITE_V;
                    double Y = V < 7.99953624 ? V / 903.29 : std::pow((V + 16) / 116, 3);
                    if (in_range(Y, 0, 1)) ok = xcms_ciexyz_to_rgb(uvy_to_xyz(u, vv, Y), &result);
                }
            }
        }
    }
    if (!ok) return false;
    *out = result;
    return true;
}
