// Font compiler: reads an outline font with FreeType and writes our .fnt
// file (80-byte file header, font header, glyph/cmap/key tables, then raw
// curve and band textures). Cubic segments become quadratics within 1/2000
// em, lines become degenerate quadratics, and y is flipped to point down.
//
//   font_compiler INPUT_FONT OUTPUT.fnt
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gk_bands.h"
#include "gk_format.h"
#include "gk_half.h"
#include "gk_outline.h"
#include "glyph_kit.h"

namespace {

// Relative to the em, so main multiplies it by the font's units: 0.5 units for a 1000-unit em,
// 1.024 for a 2048-unit one.
constexpr double cubic_tolerance_em = 0.5e-3;

// Collects one glyph's outline. FreeType passes it to the callbacks below as their user pointer.
// Each callback is given only the points that follow the current one, so pen has to hold the end
// of the previous segment.
struct Outline_Sink {
    std::vector<Slug_QuadraticBezier2D> curves;  // font units, y up
    FT_Vector pen{};
    double tolerance = 1.0;  // font units
};

Slug_Point2D point_of(const FT_Vector* v) { return {static_cast<float>(v->x), static_cast<float>(v->y)}; }

// Drops a segment only when all three points coincide. One that returns to its start but has its
// control point elsewhere still encloses area and is kept. Exact comparison is enough for points
// taken straight from integer font units.
void add_quad(Outline_Sink* sink, Slug_Point2D a, Slug_Point2D b, Slug_Point2D c) {
    if (a.x == c.x && a.y == c.y && a.x == b.x && a.y == b.y) return;
    sink->curves.push_back({{a, b, c}});
}

// Only moves the pen. No closing segment is needed here, because FreeType itself ends a contour
// with a line back to its start. Returning anything but 0 from a callback would abort the
// decomposition.
int on_move(const FT_Vector* to, void* user) {
    static_cast<Outline_Sink*>(user)->pen = *to;
    return 0;
}
// The control point is the midpoint, so a line from (0, 0) to (10, 4) gets (5, 2) and the
// quadratic stays straight.
int on_line(const FT_Vector* to, void* user) {
    auto* sink = static_cast<Outline_Sink*>(user);
    const Slug_Point2D a = point_of(&sink->pen), c = point_of(to);
    add_quad(sink, a, {(a.x + c.x) * 0.5f, (a.y + c.y) * 0.5f}, c);
    sink->pen = *to;
    return 0;
}
int on_conic(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* sink = static_cast<Outline_Sink*>(user);
    add_quad(sink, point_of(&sink->pen), point_of(control), point_of(to));
    sink->pen = *to;
    return 0;
}
int on_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* sink = static_cast<Outline_Sink*>(user);
    // Marks where this cubic's pieces begin, so that the sweep below leaves earlier segments
    // alone. Erasing shifts the next piece into place i, which is why i advances only when a piece
    // is kept.
    const size_t before = sink->curves.size();
    gk::cubic_to_quadratics({double(sink->pen.x), double(sink->pen.y)}, {double(c1->x), double(c1->y)},
                            {double(c2->x), double(c2->y)}, {double(to->x), double(to->y)}, sink->tolerance,
                            &sink->curves);
    // A cubic collapsed to a point draws nothing.
    for (size_t i = before; i < sink->curves.size();) {
        const auto& c = sink->curves[i].p;
        if (c[0].x == c[2].x && c[0].y == c[2].y && c[0].x == c[1].x && c[0].y == c[1].y)
            sink->curves.erase(sink->curves.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    sink->pen = *to;
    return 0;
}

// Copies the value's bytes as they lie in memory, so T must be trivially copyable, and byte order
// and struct padding are those of the machine that runs the compiler. The offsets in the font
// header rely on each value taking exactly sizeof(T).
template <typename T>
void append(std::vector<uint8_t>& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

void pad_to(std::vector<uint8_t>& out, size_t alignment) {
    while (out.size() % alignment) out.push_back(0);
}

// Tries three sources in turn: the OS/2 table, whose cap height field exists from version 2 on,
// then the top of the letter H, then 0.7 em. Loading H replaces the glyph held in the face's slot,
// so don't call this while a glyph is being read.
float cap_height_units(FT_Face face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version >= 2 && os2->sCapHeight > 0) return static_cast<float>(os2->sCapHeight);
    const FT_UInt h = FT_Get_Char_Index(face, 'H');
    if (h && FT_Load_Glyph(face, h, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
        FT_BBox box;
        // The control box also covers off-curve points, so it can reach above the drawn outline if
        // H has any there.
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        if (box.yMax > 0) return static_cast<float>(box.yMax);
    }
    return static_cast<float>(face->units_per_EM) * 0.7f;
}

int fail(const char* what, const char* path) {
    std::fprintf(stderr, "font_compiler: %s: %s\n", what, path);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: font_compiler INPUT_FONT OUTPUT.fnt\n");
        return 2;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library)) return fail("cannot start FreeType", argv[1]);
    FT_Face face;
    if (FT_New_Face(library, argv[1], 0, &face)) return fail("cannot open font", argv[1]);
    // The em size is a divisor from here on, so zero has to be refused first.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return fail("not an outline font", argv[1]);
    const double em = face->units_per_EM;

    // One record per FreeType glyph index, in that order. The cmap stores these indices, so a
    // glyph that fails to load or has no curves must still keep its place.
    std::vector<gk::Glyph> glyphs(face->num_glyphs);
    std::vector<uint16_t> curve_texels;  // 4 halves per texel
    std::vector<uint16_t> band_texels;   // 2 u16 per texel
    const FT_Outline_Funcs funcs{on_move, on_line, on_conic, on_cubic, 0, 0};

    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        gk::Glyph& glyph = glyphs[g];
        glyph = {};
        // Minimum above maximum is an empty box. It stays that way for every glyph that leaves the
        // loop early through one of the continues.
        glyph.min_x = glyph.min_y = 1.0f;
        glyph.max_x = glyph.max_y = 0.0f;
        if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
            continue;
        // Set before the outline is looked at, so that a space keeps its width: 512 units in a
        // 2048-unit em give 0.25.
        glyph.advance = static_cast<float>(face->glyph->metrics.horiAdvance / em);
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
        Outline_Sink sink;
        sink.tolerance = cubic_tolerance_em * em;
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink)) continue;
        if (sink.curves.empty()) continue;

        // To em units, y down, rounded to what the texture holds so that the
        // bands and bounds match the curves the shader sees.
        std::vector<Slug_QuadraticBezier2D> curves = sink.curves;
        for (auto& c : curves)
            for (auto& p : c.p) {
                // In a 1000-unit em, 700 becomes 0.7, which a half cannot hold; its neighbours are
                // about 0.69971 and 0.70020.
                p.x = gk::half_to_float(gk::float_to_half(static_cast<float>(p.x / em)));
                p.y = gk::half_to_float(gk::float_to_half(static_cast<float>(-p.y / em)));
            }
        const int32_t count = static_cast<int32_t>(curves.size());
        const Slug_Box2D bounds = gk::curves_bounds(curves.data(), count);
        // About one band per three curves in each direction: 2 curves give 0, raised to 1, and 24
        // give 8 unless the maximum is lower. The glyph record takes its counts from the layout
        // rather than from this request.
        const int32_t band_count = std::clamp(count / 3, 1, gk::max_glyph_bands);
        const gk::Band_Layout layout = gk::bands_layout(bounds, band_count, band_count);

        std::vector<uint16_t> locations(static_cast<size_t>(count) * 2);
        for (int32_t i = 0; i < count; ++i) {
            // Each curve adds eight halves, which is two texels, so curve 5 of the file starts at
            // texel 10. Its location is the column and row of the first texel; with an even
            // texture width, both texels share a row.
            const size_t texel = curve_texels.size() / 4;
            locations[i * 2] = static_cast<uint16_t>(texel % gk::texture_width);
            locations[i * 2 + 1] = static_cast<uint16_t>(texel / gk::texture_width);
            const auto& c = curves[i];
            // The two zeros fill up the second texel, keeping the next curve on a texel boundary.
            const float values[8] = {c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y, 0, 0};
            for (float v : values) curve_texels.push_back(gk::float_to_half(v));
        }
        // Sizing and writing are separate passes over the same curves, layout and flag. Change
        // these arguments in both calls together, since the space reserved below comes from this
        // count.
        const int64_t band_size = gk::bands_texel_count(curves.data(), count, layout, false);
        const size_t band_start = band_texels.size() / 2;
        band_texels.resize((band_start + static_cast<size_t>(band_size)) * 2);
        if (!gk::bands_write(curves.data(), count, layout,
                             reinterpret_cast<const uint16_t(*)[2]>(locations.data()), false,
                             band_texels.data() + band_start * 2))
            return fail("glyph band data too large", argv[1]);

        glyph.min_x = bounds.min.x;
        glyph.min_y = bounds.min.y;
        glyph.max_x = bounds.max.x;
        glyph.max_y = bounds.max.y;
        // A running texel index into the whole band texture, unlike the curve locations, which are
        // split into column and row.
        glyph.band_location = static_cast<uint32_t>(band_start);
        glyph.h_bands = static_cast<uint16_t>(layout.h_bands);
        glyph.v_bands = static_cast<uint16_t>(layout.v_bands);
        glyph.band_scale_x = layout.scale_x;
        glyph.band_scale_y = layout.scale_y;
        glyph.band_offset_x = layout.offset_x;
        glyph.band_offset_y = layout.offset_y;
        glyph.curve_count = static_cast<uint32_t>(count);
    }

    std::vector<gk::Cmap_Entry> cmap;
    // FreeType reports the end of the character map by setting index to 0, which also covers a
    // font with no usable map.
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index))
        cmap.push_back({static_cast<uint32_t>(code), index});
    // Sorting has to come first, because std::unique removes only neighbouring duplicates.
    std::sort(cmap.begin(), cmap.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    cmap.erase(std::unique(cmap.begin(), cmap.end(), [](const auto& a, const auto& b) { return a.code == b.code; }),
               cmap.end());

    // Capitals are centred on a line when MTRC[0] + MTRC[1] is the cap
    // height, so the first two values are the cap height and 0.
    const float cap = static_cast<float>(cap_height_units(face) / em);
    const float ascender = static_cast<float>(face->ascender / em);
    const float descender = static_cast<float>(face->descender / em);
    const float line_height = static_cast<float>(face->height / em);
    const float hite[1] = {cap};
    // The descender is normally negative, so the subtraction gives the full extent and the last
    // value is the gap between lines: 0.8, -0.2 and a line height of 1.2 leave 0.2.
    const float mtrc[5] = {cap, 0.0f, ascender, descender, line_height - (ascender - descender)};

    // Lay out the prefix: file header, font header, tables, key values.
    gk::Font_Header header{};
    header.magic = gk::font_header_magic;
    header.header_size = sizeof(gk::Font_Header);
    header.glyph_count = static_cast<uint32_t>(glyphs.size());
    // Offsets count from the start of the font header, not of the file. Each table begins where
    // the one before it ends, so the order of the append calls below must match this chain.
    header.glyph_offset = sizeof(gk::Font_Header);
    header.cmap_count = static_cast<uint32_t>(cmap.size());
    header.cmap_offset = header.glyph_offset + header.glyph_count * sizeof(gk::Glyph);
    header.key_count = 2;
    header.key_offset = header.cmap_offset + header.cmap_count * sizeof(gk::Cmap_Entry);
    header.units_per_em = static_cast<float>(em);
    header.ascender = ascender;
    header.descender = descender;
    header.line_height = line_height;
    const uint32_t values_offset = header.key_offset + 2 * sizeof(gk::Key_Entry);
    // HITE holds one float, so the five MTRC values start 4 bytes after it.
    const gk::Key_Entry keys[2] = {{Slug_Key_HITE, 1, values_offset, 0}, {Slug_Key_MTRC, 5, values_offset + 4, 0}};

    std::vector<uint8_t> body;
    append(body, header);
    for (const auto& g : glyphs) append(body, g);
    for (const auto& c : cmap) append(body, c);
    for (const auto& k : keys) append(body, k);
    append(body, hite);
    append(body, mtrc);

    // Rounds up to whole rows, with at least one, so a font without any curves still gets a
    // one-row texture.
    auto rows = [](size_t texels) {
        return static_cast<int32_t>(std::max<size_t>(1, (texels + gk::texture_width - 1) / gk::texture_width));
    };
    const size_t curve_count = curve_texels.size() / 4;
    const size_t band_count = band_texels.size() / 2;
    const int32_t curve_rows = rows(curve_count), band_rows = rows(band_count);
    if (curve_rows > gk::max_texture_size || band_rows > gk::max_texture_size)
        return fail("textures exceed 4096 x 4096", argv[1]);
    curve_texels.resize(static_cast<size_t>(curve_rows) * gk::texture_width * 4, 0);
    band_texels.resize(static_cast<size_t>(band_rows) * gk::texture_width * 2, 0);

    // Holds the header's place. The real header is copied in at the end, once both texture offsets
    // are known.
    std::vector<uint8_t> file(sizeof(Slug_File_Header));
    file.insert(file.end(), body.begin(), body.end());
    pad_to(file, 16);
    Slug_File_Header fh{};
    fh.resource_signature = gk::file_signature;
    fh.resource_version = gk::file_version;
    fh.resource_type = 0;
    fh.resource_count = 1;
    fh.curve_texture_type = Slug_Texture_Float16;
    fh.curve_texture_size_x = gk::texture_width;
    fh.curve_texture_size_y = curve_rows;
    // Taken after the padding and before the texels are added, so it is the aligned position in
    // the file where they start.
    fh.curve_texture_offset = static_cast<int32_t>(file.size());
    fh.curve_compressed_data_size = 0;
    const auto* cbytes = reinterpret_cast<const uint8_t*>(curve_texels.data());
    file.insert(file.end(), cbytes, cbytes + curve_texels.size() * 2);
    pad_to(file, 16);
    fh.band_texture_type = Slug_Texture_Uint16;
    fh.band_texture_size_x = gk::texture_width;
    fh.band_texture_size_y = band_rows;
    fh.band_texture_offset = static_cast<int32_t>(file.size());
    const auto* bbytes = reinterpret_cast<const uint8_t*>(band_texels.data());
    file.insert(file.end(), bbytes, bbytes + band_texels.size() * 2);
    std::memcpy(file.data(), &fh, sizeof fh);

    // Checks the finished bytes before anything touches the disk, so a rejected font leaves an
    // existing output file as it was.
    const Slug_File_Status status = slug_validate_font_file(file.data(), file.size());
    if (status != Slug_File_Ok) return fail(slug_file_status_text(status), argv[1]);

    // Writing beside the target and renaming at the end means a failed write never leaves a
    // half-written file under the output name.
    const std::string temp = std::string(argv[2]) + ".tmp";
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) return fail("cannot write", temp.c_str());
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose comes first because buffered data may fail to reach the disk only then, and it must
    // run even after a short write. The rename is tried only if both succeeded.
    if (std::fclose(out) != 0 || !written || std::rename(temp.c_str(), argv[2]) != 0) {
        std::remove(temp.c_str());
        return fail("cannot write", argv[2]);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
