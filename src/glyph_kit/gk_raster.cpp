// Reference rasteriser over built quads, reading texels as the shaders do.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gk_coverage.h"
#include "gk_font.h"
#include "gk_half.h"
#include "glyph_kit_reference.h"

namespace {

struct Point {
    float x, y;
};

// Texel access for one shape: band run and curve fetch.
struct Shape_Source {
    // A texel is either a band header (curve count, offset of its list) or a list entry (column
    // and row of a curve's first texel).
    const uint16_t* bands;  // 2 u16 per texel
    int64_t band_texels;
    int32_t band_width;
    const uint16_t* curves;  // 4 u16 per texel
    int64_t curve_texels;
    int32_t curve_width;
    bool split_halves;  // fill texels: high and low halves, 3 per curve
};

bool fetch_curve(const Shape_Source& s, uint16_t cx, uint16_t cy, Point out[3]) {
    const int64_t at = int64_t{cy} * s.curve_width + cx;
    const int64_t need = s.split_halves ? 3 : 2;
    // A column past the row's end would alias a texel of the next row. The curve's remaining
    // texels may run on into the next row, but not past the texture.
    if (cx >= s.curve_width || at + need > s.curve_texels) return false;
    const uint16_t* t = s.curves + at * 4;
    float v[6];
    for (int k = 0; k < 6; ++k) v[k] = gk::half_to_float(t[k]);
    // The six high halves come first and the six low ones follow, filling the three texels; each
    // sum restores precision a single half lacks.
    if (s.split_halves)
        for (int k = 0; k < 6; ++k) v[k] += gk::half_to_float(t[6 + k]);
    for (int k = 0; k < 3; ++k) out[k] = {v[k * 2], v[k * 2 + 1]};
    return true;
}

// Coverage at shape-space sample (u, v) with ppe pixels per shape unit.
float shape_coverage(const Shape_Source& s, int64_t band_start, int32_t h_max, int32_t v_max, const float banding[4],
                     float u, float v, float ppe_x, float ppe_y) {
    // Clamping comes before the cast, so samples outside the shape use the nearest edge band: with
    // max 7, 9.4 gives 7 and -0.3 gives 0.
    auto band = [](float t, int32_t max) {
        return static_cast<int32_t>(std::clamp(std::isnan(t) ? 0.0f : std::floor(t), 0.0f, float(max)));
    };
    const int32_t hb = band(v * banding[1] + banding[3], h_max);
    const int32_t vb = band(u * banding[0] + banding[2], v_max);
    gk::Ray_Sum sums[2];
    // The h_max + 1 horizontal headers precede the vertical ones: with h_max 3, vertical band 2 is
    // header 6.
    const int32_t headers[2] = {hb, h_max + 1 + vb};
    for (int dir = 0; dir < 2; ++dir) {
        const int64_t header = band_start + headers[dir];
        if (header < 0 || header >= s.band_texels) return 0.0f;
        const uint16_t count = s.bands[header * 2], offset = s.bands[header * 2 + 1];
        for (uint16_t k = 0; k < count; ++k) {
            // List offsets count from the shape's band_start, not from the header that holds them.
            const int64_t entry = band_start + offset + k;
            if (entry >= s.band_texels) break;
            Point p[3];
            if (!fetch_curve(s, s.bands[entry * 2], s.bands[entry * 2 + 1], p)) continue;
            float x[3], y[3];
            // Moves the sample to the origin and scales to pixels, so the ray sums work in pixel
            // units.
            for (int i = 0; i < 3; ++i) x[i] = (p[i].x - u) * ppe_x, y[i] = (p[i].y - v) * ppe_y;
            // The second pass swaps x and y, so the same ray_add also serves the vertical ray.
            if (dir == 0)
                gk::ray_add(x[0], y[0], x[1], y[1], x[2], y[2], &sums[0]);
            else
                gk::ray_add(y[0], x[0], y[1], x[1], y[2], x[2], &sums[1]);
        }
    }
    return gk::coverage_combine(sums[0], sums[1]);
}

// Rasterises one quad (corners 0..3, an axis-aligned box): every pixel of
// the box grown by one pixel on the sides whose normal says so.
void raster_quad(const Slug_Vertex4U* q, const Shape_Source& s, Slug_Coverage_Image* image) {
    // Position z and w hold the corner's outward normal: x 10 with normal -1 starts the box at 9.
    // Corner 0 must be the minimum corner and corner 2 the maximum, or no pixel passes the tests
    // below.
    const float x0 = q[0].position.x + std::min(q[0].position.z, 0.0f);
    const float y0 = q[0].position.y + std::min(q[0].position.w, 0.0f);
    const float x1 = q[2].position.x + std::max(q[2].position.z, 0.0f);
    const float y1 = q[2].position.y + std::max(q[2].position.w, 0.0f);
    const float du_dx = q[0].jacobian.x, dv_dy = q[0].jacobian.w;
    const bool text = !s.split_halves;
    // Fills keep their gradient in the jacobian: their shape space is px.
    const float jx = text ? du_dx : 1.0f, jy = text ? dv_dy : 1.0f;
    const float banding[4] = {q[0].banding.x, q[0].banding.y, q[0].banding.z, q[0].banding.w};
    // Written as a negated test so that NaN is rejected too. Below 2^24 a float holds every
    // integer exactly, so the band start survives its trip through a vertex.
    if (!(q[0].texcoord.z >= 0 && q[0].texcoord.z < 16777216.0f && q[0].texcoord.w >= 0 && q[0].texcoord.w < 65536.0f))
        return;
    const int64_t band_start = static_cast<int64_t>(q[0].texcoord.z);
    const int32_t packed = static_cast<int32_t>(q[0].texcoord.w);
    // The low byte is the last horizontal band and the high byte the last vertical one: 775
    // (0x0307) gives h_max 7 and v_max 3.
    const int32_t h_max = packed & 0xFF, v_max = packed >> 8;
    // Clamped as floats first: a conversion of an out-of-range float is undefined.
    auto to_pixel = [](float v, int32_t limit) {
        return static_cast<int32_t>(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, static_cast<float>(limit)));
    };
    // The pixel range is rounded outwards and cut to the image, which keeps the writes below in
    // bounds; px1 and py1 are exclusive.
    const int32_t px0 = to_pixel(std::floor(x0), image->width);
    const int32_t py0 = to_pixel(std::floor(y0), image->height);
    const int32_t px1 = to_pixel(std::ceil(x1), image->width);
    const int32_t py1 = to_pixel(std::ceil(y1), image->height);
    for (int32_t py = py0; py < py1; ++py) {
        for (int32_t px = px0; px < px1; ++px) {
            const float cx = px + 0.5f, cy = py + 0.5f;
            // The pixel centre decides: with x0 at 9.6, pixel 9 is visited but its centre 9.5 is
            // skipped.
            if (cx < x0 || cx > x1 || cy < y0 || cy > y1) continue;
            // Measured from the corner before growing, so pixels in the grown margin sample just
            // outside the quad's own texture range.
            const float u = q[0].texcoord.x + (cx - q[0].position.x) * jx;
            const float v = q[0].texcoord.y + (cy - q[0].position.y) * jy;
            const float c = shape_coverage(s, band_start, h_max, v_max, banding, u, v, 1.0f / jx, 1.0f / jy);
            if (c < 1.0f / 255.0f) continue;
            uint8_t& dst = image->pixels[static_cast<size_t>(py) * image->width + px];
            const float under = dst / 255.0f;
            // Blends over what is already there, so overlapping quads never darken a pixel:
            // coverage 0.5 over 51 (0.2) gives 0.6, stored as 153.
            dst = static_cast<uint8_t>(std::lround(std::min(1.0f, c + under * (1.0f - c)) * 255.0f));
        }
    }
}

}  // namespace

extern "C" {

// Counts the geometry, builds it into temporary buffers and rasterises each font's quads against
// that font's own textures. The image is not cleared first, so the caller decides what lies
// underneath.
bool slug_reference_render_text(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                                const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                                Slug_Point2D pen, Slug_Coverage_Image* image) {
    if (!image || !image->pixels || font_count < 1 || font_count > 16) return false;
    int32_t vertices[16] = {}, triangles[16] = {};
    slug_count_text_geometry(font_count, descs, map, layout, text, text_byte_count, vertices, triangles, nullptr, 0);
    std::vector<std::vector<Slug_Vertex4U>> vbufs(font_count);
    std::vector<std::vector<uint32_t>> ibufs(font_count);
    std::vector<Slug_Geometry_Buffer> buffers(font_count);
    for (int32_t f = 0; f < font_count; ++f) {
        // The extra element keeps data() non-null for a font that draws nothing. The buffers point
        // into these vectors, which must not be resized before the build.
        vbufs[f].resize(vertices[f] + 1);
        ibufs[f].resize(triangles[f] * 3 + 1);
        buffers[f] = {vbufs[f].data(), ibufs[f].data(), 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index32};
    }
    slug_build_text(font_count, descs, map, layout, text, text_byte_count, pen, buffers.data(), nullptr, nullptr,
                    nullptr, 0);
    for (int32_t f = 0; f < font_count; ++f) {
        const auto* header = gk::font_header(descs[f].font_header);
        const Slug_File_Header* file = slug_file_header_of(header);
        const Shape_Source source{gk::font_band_texels(header),
                                  int64_t{file->band_texture_size_x} * file->band_texture_size_y,
                                  file->band_texture_size_x,
                                  gk::font_curve_texels(header),
                                  int64_t{file->curve_texture_size_x} * file->curve_texture_size_y,
                                  file->curve_texture_size_x,
                                  false};
        // Reads the vertices directly, four to a quad; the built indices are not used.
        for (int32_t q = 0; q + 4 <= vertices[f]; q += 4) raster_quad(&vbufs[f][q], source, image);
    }
    return true;
}

// Draws a single quad whose curves are stored as split halves. A height of zero or less leaves no
// texels, so every fetch fails its bounds check and nothing is drawn.
void slug_reference_render_fill(const Slug_Vertex4U* quad, const Slug_Texel16* curve_texels, int32_t curve_width,
                                int32_t curve_height, const Slug_Band_Texel* band_texels, int32_t band_width,
                                int32_t band_height, Slug_Coverage_Image* image) {
    if (!quad || !curve_texels || !band_texels || !image || !image->pixels || curve_width <= 0 || band_width <= 0)
        return;
    const Shape_Source source{reinterpret_cast<const uint16_t*>(band_texels),
                              int64_t{band_width} * band_height,
                              band_width,
                              reinterpret_cast<const uint16_t*>(curve_texels),
                              int64_t{curve_width} * curve_height,
                              curve_width,
                              true};
    raster_quad(quad, source, image);
}

}  // extern "C"
