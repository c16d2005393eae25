// Font files: whole-file validation, glyph lookup, key data and texture
// extraction.
#include "gk_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Copies the value out with memcpy, so the offset may be unaligned. There is no bounds check here:
// the caller must already have shown that the bytes lie inside the buffer.
template <typename T>
T read_at(const uint8_t* base, uint64_t offset) {
    T value;
    std::memcpy(&value, base + offset, sizeof(T));
    return value;
}

// Testing offset against limit first keeps limit - offset from wrapping. With limit 100, offset 96
// and one 4-byte element, 4 <= 4 passes; offset 104 fails before the subtraction. A count of 0
// passes even at offset == limit.
bool range_inside(uint64_t offset, uint64_t count, uint64_t element, uint64_t limit) {
    // Every operand is below 2^32, so the products cannot overflow 64 bits.
    return offset <= limit && count * element <= limit - offset;
}

// Glyph metrics and band transforms stay far below where products with
// pixel sizes could overflow a float or an integer conversion.
constexpr float max_glyph_value = 65536.0f;

// The finite test is needed beside the magnitude test, since a NaN compares false with any limit
// and would pass it.
bool finite_all(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]) || std::fabs(values[i]) > max_glyph_value) return false;
    return true;
}

// Font metrics are in em units: real faces stay within a few em, and sizes
// times these values become image heights and baseline positions.
constexpr float max_metric_em = 16.0f;

// MTRC: [0] + [1] centre capitals, [2] ascender, [3] descender (y up).
bool metrics_sane(const float mtrc[4]) {
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(mtrc[i]) || std::fabs(mtrc[i]) > max_metric_em) return false;
    // The comparison is strict, so ascender minus descender is positive for whoever derives a
    // height from it.
    return mtrc[2] > mtrc[3];
}

// Dimensions of a texture and, where texels are to be read, its bytes; data stays null while just
// the sizes are being checked. The sizes are 64 bits wide so that products with them do not wrap.
struct Texture_View {
    const uint8_t* data;
    uint64_t width;
    uint64_t height;
    uint64_t texels() const { return width * height; }
};

// Follows the path a reader takes from a glyph record: band headers, then curve lists, then curve
// texels. Each range is proven before it is read. The caller must already have checked that both
// textures lie inside the file, because only texel indices are tested here.
Slug_File_Status validate_glyph(const gk::Glyph& glyph, const Texture_View& curves, const Texture_View& bands) {
    const float values[] = {glyph.advance,      glyph.min_x,        glyph.min_y,         glyph.max_x,
                            glyph.max_y,        glyph.band_scale_x, glyph.band_scale_y, glyph.band_offset_x,
                            glyph.band_offset_y};
    // finite_all runs first, so a NaN scale cannot slip through the comparisons with zero.
    if (!finite_all(values, 9) || glyph.band_scale_x < 0 || glyph.band_scale_y < 0) return Slug_File_BadGlyph;
    // Both band counts are zero or neither is, which lets the next test, and
    // slug_glyph_texel_runs, look at h_bands alone to recognise a glyph without an outline.
    if ((glyph.h_bands == 0) != (glyph.v_bands == 0)) return Slug_File_BadGlyph;
    if (glyph.h_bands == 0) return Slug_File_Ok;
    if (glyph.h_bands > gk::max_glyph_bands || glyph.v_bands > gk::max_glyph_bands) return Slug_File_BadGlyph;
    const uint64_t start = glyph.band_location;
    const uint64_t headers = static_cast<uint64_t>(glyph.h_bands) + glyph.v_bands;
    if (!range_inside(start, headers, 1, bands.texels())) return Slug_File_BadBand;
    for (uint64_t h = 0; h < headers; ++h) {
        // A band texel is two u16 values, 4 bytes: the curve count comes first, then the list
        // offset, counted from the glyph's band location.
        const uint16_t count = read_at<uint16_t>(bands.data, (start + h) * 4);
        const uint16_t offset = read_at<uint16_t>(bands.data, (start + h) * 4 + 2);
        // The list must fit before its entries are read below. An empty list may point exactly at
        // the end of the texture.
        if (!range_inside(start + offset, count, 1, bands.texels())) return Slug_File_BadBand;
        for (uint64_t k = 0; k < count; ++k) {
            const uint64_t entry = (start + offset + k) * 4;
            const uint64_t cx = read_at<uint16_t>(bands.data, entry);
            const uint64_t cy = read_at<uint16_t>(bands.data, entry + 2);
            // The column needs its own test: in a 4096 x 2 texture, (5000, 0) has a linear index
            // inside the texture but names no texel. The linear test after it covers the second
            // texel: in a 4096 x 1 texture, x = 4095 gives 4095 + 2 = 4097 > 4096 and fails, while
            // on an earlier row the pair may wrap to the next row.
            if (cx >= curves.width || cy >= curves.height) return Slug_File_BadBand;
            // A curve takes two consecutive linear texels.
            if (cy * curves.width + cx + 2 > curves.texels()) return Slug_File_BadBand;
        }
    }
    return Slug_File_Ok;
}

}  // namespace

extern "C" {

// The switch has no default, so a value outside the listed ones reaches the final return. The
// strings are literals: callers must not free them.
const char* slug_file_status_text(Slug_File_Status status) {
    switch (status) {
        case Slug_File_Ok: return "ok";
        case Slug_File_TooSmall: return "file too small for its headers";
        case Slug_File_BadMagic: return "not a font file of ours (signature)";
        case Slug_File_BadVersion: return "unsupported font file version";
        case Slug_File_BadTextureType: return "unsupported texture type";
        case Slug_File_Compressed: return "compressed texture data is not supported";
        case Slug_File_BadTextureSize: return "texture size out of range";
        case Slug_File_BadOffset: return "texture data outside the file";
        case Slug_File_BadFontHeader: return "bad font header";
        case Slug_File_BadTable: return "table outside the font header data";
        case Slug_File_BadGlyph: return "bad glyph record";
        case Slug_File_BadBand: return "band data refers outside a texture";
        case Slug_File_BadMetrics: return "font metrics (MTRC) out of range";
    }
    return "unknown error";
}

// The checks are ordered so that each one proves what the next one reads: sizes, file header,
// texture ranges, font header, tables, then glyphs. The lookup and extraction functions below lean
// on these results and do not repeat them, so a new field they read needs its check here.
Slug_File_Status slug_validate_font_file(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Covers both headers at once, so the two fixed-size reads at the start of the file and after
    // the file header stay inside the data.
    if (!bytes || size < sizeof(Slug_File_Header) + sizeof(gk::Font_Header)) return Slug_File_TooSmall;
    const auto file = read_at<Slug_File_Header>(bytes, 0);
    if (file.resource_signature != gk::file_signature) return Slug_File_BadMagic;
    if (file.resource_version != gk::file_version) return Slug_File_BadVersion;
    if (file.curve_texture_type != Slug_Texture_Float16 || file.band_texture_type != Slug_Texture_Uint16)
        return Slug_File_BadTextureType;
    if (file.curve_compression_type != 0 || file.band_compression_type != 0) return Slug_File_Compressed;
    // Sizes below 1 are refused before the casts to unsigned, where a negative one would turn into
    // a huge width.
    const int32_t dims[] = {file.curve_texture_size_x, file.curve_texture_size_y, file.band_texture_size_x,
                            file.band_texture_size_y};
    for (int32_t d : dims)
        if (d < 1 || d > gk::max_texture_size) return Slug_File_BadTextureSize;

    const uint64_t length = size;
    // These two views carry dimensions alone. The views with data pointers are made further down,
    // once both ranges are known to lie inside the file.
    const Texture_View curves{nullptr, static_cast<uint64_t>(file.curve_texture_size_x),
                              static_cast<uint64_t>(file.curve_texture_size_y)};
    const Texture_View band_dims{nullptr, static_cast<uint64_t>(file.band_texture_size_x),
                                 static_cast<uint64_t>(file.band_texture_size_y)};
    if (file.curve_texture_offset < 1 || file.band_texture_offset < 1) return Slug_File_BadOffset;
    const uint64_t prefix = static_cast<uint64_t>(file.curve_texture_offset);
    const uint64_t band_offset = static_cast<uint64_t>(file.band_texture_offset);
    // Offsets in steps of 8 keep the texels aligned for the u16 pointers that font_curve_texels
    // and font_band_texels return, provided the buffer itself is aligned.
    if (prefix % 8 != 0 || band_offset % 8 != 0) return Slug_File_BadOffset;
    if (!range_inside(prefix, curves.texels(), 8, length)) return Slug_File_BadOffset;
    // Band data may not start before the curve texture, so it cannot overlap the prefix that holds
    // the header tables.
    if (band_offset < prefix || !range_inside(band_offset, band_dims.texels(), 4, length))
        return Slug_File_BadOffset;
    if (prefix < sizeof(Slug_File_Header) + sizeof(gk::Font_Header)) return Slug_File_BadFontHeader;

    // Everything the kit reads through the header lies inside the prefix.
    const uint8_t* header_bytes = bytes + sizeof(Slug_File_Header);
    // Table offsets count from the font header, so the limit does too: a curve texture at byte
    // 4096 leaves 4096 - 80 = 4016 bytes for the font header and its tables.
    const uint64_t header_limit = prefix - sizeof(Slug_File_Header);
    const auto header = read_at<gk::Font_Header>(header_bytes, 0);
    // A header_size larger than the struct is accepted as long as it fits the prefix. At least one
    // glyph is required because font_glyph answers an index out of range with glyph 0.
    if (header.magic != gk::font_header_magic || header.header_size < sizeof(gk::Font_Header) ||
        header.header_size > header_limit || header.glyph_count < 1)
        return Slug_File_BadFontHeader;
    const float metrics[] = {header.units_per_em, header.ascender, header.descender, header.line_height};
    if (!finite_all(metrics, 4)) return Slug_File_BadFontHeader;
    // The lookup functions read these tables in place through struct pointers, hence the 4-byte
    // alignment; this function copies records out instead.
    if (header.glyph_offset % 4 || header.cmap_offset % 4 || header.key_offset % 4) return Slug_File_BadTable;
    if (!range_inside(header.glyph_offset, header.glyph_count, sizeof(gk::Glyph), header_limit) ||
        !range_inside(header.cmap_offset, header.cmap_count, sizeof(gk::Cmap_Entry), header_limit) ||
        !range_inside(header.key_offset, header.key_count, sizeof(gk::Key_Entry), header_limit))
        return Slug_File_BadTable;
    uint32_t previous_code = 0;
    for (uint32_t i = 0; i < header.cmap_count; ++i) {
        // The index is widened before it is multiplied by the 8-byte record size, so a large table
        // cannot wrap the offset.
        const auto entry = read_at<gk::Cmap_Entry>(header_bytes, header.cmap_offset + uint64_t{i} * 8);
        if (entry.glyph >= header.glyph_count) return Slug_File_BadTable;
        // The i > 0 test lets the first entry hold code 0, which equals the starting
        // previous_code. Equal codes are refused too: the distance bounds in slug_get_glyph_index
        // need strictly rising codes.
        if (i > 0 && entry.code <= previous_code) return Slug_File_BadTable;  // lookup is a binary search
        previous_code = entry.code;
    }
    for (uint32_t i = 0; i < header.key_count; ++i) {
        const auto key = read_at<gk::Key_Entry>(header_bytes, header.key_offset + uint64_t{i} * 16);
        // Key values are f32, so the offset must be a multiple of 4 and count is scaled by 4
        // bytes. GetFontKeyData returns a pointer straight into this range.
        if (key.offset % 4 || !range_inside(key.offset, key.count, 4, header_limit)) return Slug_File_BadTable;
        // Readers take MTRC[0] to MTRC[3] without asking for the count.
        if (key.key == Slug_Key_MTRC) {
            if (key.count < 4) return Slug_File_BadTable;
            float mtrc[4];
            std::memcpy(mtrc, header_bytes + key.offset, sizeof mtrc);
            // Each MTRC entry of the table is tested, so duplicates cannot hide bad values behind
            // a good first entry.
            if (!metrics_sane(mtrc)) return Slug_File_BadMetrics;
        }
    }
    // From here on the texels may be read, since both textures were shown to lie inside the file.
    const Texture_View curve_view{bytes + prefix, curves.width, curves.height};
    const Texture_View band_view{bytes + band_offset, band_dims.width, band_dims.height};
    for (uint32_t i = 0; i < header.glyph_count; ++i) {
        const auto glyph = read_at<gk::Glyph>(header_bytes, header.glyph_offset + uint64_t{i} * sizeof(gk::Glyph));
        const Slug_File_Status status = validate_glyph(glyph, curve_view, band_view);
        if (status != Slug_File_Ok) return status;
    }
    return Slug_File_Ok;
}

// Steps back over the file header, so the font header must sit directly behind it in the same
// buffer; a font header copied out on its own will not do.
const Slug_File_Header* slug_file_header_of(const void* font_header) {
    return reinterpret_cast<const Slug_File_Header*>(static_cast<const uint8_t*>(font_header) -
                                                     sizeof(Slug_File_Header));
}

// Returns 0 for a null font, an empty map or a code the font lacks. layout_next takes 0 as a miss
// and moves on to the next font, so an entry that maps to glyph 0 counts as absent as well.
int32_t slug_get_glyph_index(const void* font_header, uint32_t code) {
    if (!font_header) return 0;
    const gk::Font_Header* header = gk::font_header(font_header);
    const auto* cmap = reinterpret_cast<const gk::Cmap_Entry*>(static_cast<const uint8_t*>(font_header) +
                                                               header->cmap_offset);
    const uint32_t count = header->cmap_count;
    if (count == 0) return 0;
    // Codes are strictly increasing (checked at load): entry i holds a code
    // at least first + i, and an entry d codes away from `code` is at least
    // d places away from its entry. Probing from the top of the possible
    // range and then at the lowest place those distances allow lands on the
    // entry within one or two probes wherever the map is dense (ASCII and
    // most of Latin in every face); a binary search takes what is left.
    const uint32_t first = cmap[0].code;
    // Besides the early answer, this keeps code - first below from wrapping around.
    if (code < first) return 0;
    uint32_t low = 0;  // the entry, if any, lies in [low, high)
    // With first 32 and code 65 the entry sits at index 33 at most, so high becomes 34; a map of
    // 20 entries caps it at 20.
    uint32_t high = code - first < count ? code - first + 1 : count;
    for (int probe = 0; probe < 4 && low < high; ++probe) {
        const uint32_t j = probe % 2 == 0 ? high - 1 : low;
        const uint32_t at = cmap[j].code;
        if (at == code) return static_cast<int32_t>(cmap[j].glyph);
        // Codes rise by at least 1 per entry, so an entry d codes lower is at most d places lower.
        // If entry 50 holds 90 and 87 is wanted, the search need not go below index 47. The test
        // against j keeps that subtraction from wrapping.
        if (at > code) {
            high = j;
            if (at - code <= j && j - (at - code) > low) low = j - (at - code);
        } else {
            low = j + 1;
            // The same bound upwards: if entry 10 holds 40 and 43 is wanted, the entry is at index
            // 13 or before, so high becomes 14. The sum is 64 bits wide because the code distance
            // can be close to 2^32.
            const uint64_t limit = uint64_t{j} + (code - at) + 1;
            if (limit < high) high = static_cast<uint32_t>(limit);
        }
    }
    // Finds the first entry in the remaining range whose code is not below the wanted one. If the
    // probes emptied the range, the loop does not run.
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (cmap[mid].code < code)
            low = mid + 1;
        else
            high = mid;
    }
    // low may equal count when the codes are all smaller, so it is tested before the read; the
    // entry found may also hold a larger code.
    if (low < count && cmap[low].code == code) return static_cast<int32_t>(cmap[low].glyph);
    return 0;
}

// Returns the values of the first entry with this key that has any, or null. The pointer aims into
// the font's own memory and lives no longer than it. The number of values is not reported, so the
// caller must know it from the key.
const float* GetFontKeyData(const void* font_header, uint32_t key) {
    if (!font_header) return nullptr;
    const gk::Font_Header* header = gk::font_header(font_header);
    const auto* base = static_cast<const uint8_t*>(font_header);
    const auto* keys = reinterpret_cast<const gk::Key_Entry*>(base + header->key_offset);
    for (uint32_t i = 0; i < header->key_count; ++i)
        if (keys[i].key == key && keys[i].count > 0) return reinterpret_cast<const float*>(base + keys[i].offset);
    return nullptr;
}

// Needs the whole file, not just the prefix, and room in dst for width x height texels of 8 bytes.
bool slug_extract_curve_texture(const void* font_file, Slug_Texel16* dst) {
    const auto* file = static_cast<const Slug_File_Header*>(font_file);
    if (!file || !dst || file->curve_texture_type == Slug_Texture_Float32 || file->curve_compression_type != 0)
        return false;
    // The cast makes the product size_t; at 4096 x 4096 texels the copy is 134217728 bytes.
    const size_t texels = static_cast<size_t>(file->curve_texture_size_x) * file->curve_texture_size_y;
    std::memcpy(dst, static_cast<const uint8_t*>(font_file) + file->curve_texture_offset, texels * 8);
    return true;
}

// As for the curves, font_file must be the whole file; here a texel is 4 bytes.
bool slug_extract_band_texture(const void* font_file, Slug_Band_Texel* dst) {
    const auto* file = static_cast<const Slug_File_Header*>(font_file);
    if (!file || !dst || file->band_compression_type != 0) return false;
    const size_t texels = static_cast<size_t>(file->band_texture_size_x) * file->band_texture_size_y;
    std::memcpy(dst, static_cast<const uint8_t*>(font_file) + file->band_texture_offset, texels * 4);
    return true;
}

// Finds the linear texel ranges a glyph needs from both textures by walking its band lists, so the
// whole file must be in memory and validated. Both outputs must be non-null and are cleared first.
// A glyph without an outline gives true with two empty runs.
bool slug_glyph_texel_runs(const void* font_file, int32_t glyph_index, Slug_Texel_Run* curve_run,
                           Slug_Texel_Run* band_run) {
    *curve_run = *band_run = {0, 0};
    if (!font_file) return false;
    const auto* file = static_cast<const Slug_File_Header*>(font_file);
    const auto* bytes = static_cast<const uint8_t*>(font_file);
    const gk::Font_Header* header = gk::font_header(bytes + sizeof(Slug_File_Header));
    // An index out of range is refused here, before font_glyph could replace it with glyph 0.
    if (glyph_index < 0 || static_cast<uint32_t>(glyph_index) >= header->glyph_count) return false;
    const gk::Glyph& glyph = *gk::font_glyph(header, glyph_index);
    if (glyph.h_bands == 0) return true;
    const uint8_t* bands = bytes + file->band_texture_offset;
    const uint64_t curve_width = static_cast<uint64_t>(file->curve_texture_size_x);
    const uint64_t start = glyph.band_location;
    const uint64_t headers = static_cast<uint64_t>(glyph.h_bands) + glyph.v_bands;
    // The extreme starting values mean that no curve has been seen yet; the first list entry
    // replaces both.
    uint64_t band_end = start + headers, curve_lo = UINT64_MAX, curve_hi = 0;
    for (uint64_t h = 0; h < headers; ++h) {
        const uint16_t count = read_at<uint16_t>(bands, (start + h) * 4);
        const uint16_t offset = read_at<uint16_t>(bands, (start + h) * 4 + 2);
        // The maximum is needed because lists may come in any order or share texels. With start
        // 1000, 8 headers and one list of 3 entries at offset 8, the end is 1011 and the run 11
        // texels long.
        band_end = std::max(band_end, start + offset + count);
        for (uint64_t k = 0; k < count; ++k) {
            const uint64_t entry = (start + offset + k) * 4;
            // In a texture 4096 wide, entry (10, 2) is linear texel 8202; its curve also takes
            // 8203, so curve_hi becomes 8204.
            const uint64_t texel = read_at<uint16_t>(bands, entry + 2) * curve_width + read_at<uint16_t>(bands, entry);
            curve_lo = std::min(curve_lo, texel);
            curve_hi = std::max(curve_hi, texel + 2);
        }
    }
    *band_run = {static_cast<uint32_t>(start), static_cast<uint32_t>(band_end - start)};
    // The run goes from the lowest to the highest texel used, including gaps that belong to no
    // curve of this glyph. If the lists are empty, the run stays (0, 0).
    if (curve_hi > curve_lo) *curve_run = {static_cast<uint32_t>(curve_lo), static_cast<uint32_t>(curve_hi - curve_lo)};
    return true;
}

}  // extern "C"

namespace gk {

// Usable where the texels follow the header in memory; a copy cut off after the prefix has none. A
// curve texel is four u16, so texel i starts at element 4 * i.
const uint16_t* font_curve_texels(const Font_Header* header) {
    const Slug_File_Header* file = slug_file_header_of(header);
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(file) + file->curve_texture_offset);
}

// The same condition holds as for the curve texels, but a band texel is two u16, so texel i starts
// at element 2 * i.
const uint16_t* font_band_texels(const Font_Header* header) {
    const Slug_File_Header* file = slug_file_header_of(header);
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(file) + file->band_texture_offset);
}

}  // namespace gk
