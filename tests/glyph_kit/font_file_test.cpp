// Whole-file checks of font files: every corruption is refused with a
// reason, and whatever passes can be laid out and drawn without faults.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <functional>
#include <random>
#include <vector>

#include "font_fixture.h"
#include "gk_format.h"
#include "glyph_kit_reference.h"

namespace {

// Damages fonts held in memory and checks that the validator names the right reason, then that
// files it accepts can be drawn, measured and searched. Font_Image is an editable copy of a file
// whose accessors compute addresses from the offsets stored in the bytes, so a write through them
// changes the file itself, and changing an offset moves what later calls return. Their pointers
// last only until bytes is resized. The remaining tests cover texture extraction, key and glyph
// lookup, and the fnt_render tool's refusal of bad metrics.
struct Font_Image {
    std::vector<uint8_t> bytes;
    Slug_File_Header* file() { return reinterpret_cast<Slug_File_Header*>(bytes.data()); }
    // The font header follows the 80-byte file header. The glyph, key and code map offsets count
    // from here, not from the start of the file.
    gk::Font_Header* header() { return reinterpret_cast<gk::Font_Header*>(bytes.data() + 80); }
    // The index is not checked against glyph_count; callers pass one that is in range.
    gk::Glyph* glyph(uint32_t i) {
        return reinterpret_cast<gk::Glyph*>(bytes.data() + 80 + header()->glyph_offset) + i;
    }
    gk::Key_Entry* key(uint32_t i) {
        return reinterpret_cast<gk::Key_Entry*>(bytes.data() + 80 + header()->key_offset) + i;
    }
    // The values of the first key entry named `name`.
    float* key_values(uint32_t name) {
        for (uint32_t i = 0; i < header()->key_count; ++i)
            if (key(i)->key == name) return reinterpret_cast<float*>(bytes.data() + 80 + key(i)->offset);
        // A missing key fails the test but still yields readable storage, so a caller that writes
        // values 0 to 3 can run on to its end.
        ADD_FAILURE() << "no such key";
        static float none[8];
        return none;
    }
    gk::Key_Entry* key_entry(uint32_t name) {
        for (uint32_t i = 0; i < header()->key_count; ++i)
            if (key(i)->key == name) return key(i);
        // Unlike key_values, a missing name is not reported here; the first entry is returned.
        return key(0);
    }
    gk::Cmap_Entry* cmap(uint32_t i) {
        return reinterpret_cast<gk::Cmap_Entry*>(bytes.data() + 80 + header()->cmap_offset) + i;
    }
    // The band texture offset counts from the start of the file, unlike the table offsets. A texel
    // is two 16-bit values, so texel 3 starts 12 bytes in.
    uint16_t* band_texel(uint64_t index) {
        return reinterpret_cast<uint16_t*>(bytes.data() + file()->band_texture_offset) + index * 2;
    }
    // The first glyph with an outline.
    uint32_t outlined() {
        // A glyph with no horizontal bands has no outline, like a space, so it has no band data
        // for a case to damage.
        for (uint32_t i = 0; i < header()->glyph_count; ++i)
            if (glyph(i)->h_bands > 0) return i;
        return 0;
    }
};

Font_Image load_roboto() {
    Test_Font font;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(load_test_font("RobotoMono-Regular.fnt", &font));
    Font_Image image;
    // Copies the real length, without the padding load_bytes adds to its allocation.
    image.bytes.assign(font.bytes.get(), font.bytes.get() + font.size);
    return image;
}

}  // namespace

TEST(FontFile, CorruptionsAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::function<void(Font_Image&)> corrupt;
        Slug_File_Status expected;
    };
    // Each entry names the one status its damage must produce. Cutting to 100 bytes leaves 20
    // after the file header. A curve offset of 96 leaves 16 bytes for the font header, too few.
    // 4096 rows are expected to pass the size limit and fail on the offset instead, whereas a
    // width of 4097 breaks the limit itself. Swapping two code map entries keeps both glyphs in
    // range and breaks only the order.
    const std::vector<Case> cases = {
        {"truncated to the header", [](Font_Image& f) { f.bytes.resize(100); }, Slug_File_TooSmall},
        {"foreign signature", [](Font_Image& f) { f.file()->resource_signature = 0x12345678; }, Slug_File_BadMagic},
        {"Float32 curves", [](Font_Image& f) { f.file()->curve_texture_type = Slug_Texture_Float32; },
         Slug_File_BadTextureType},
        {"compressed bands", [](Font_Image& f) { f.file()->band_compression_type = 1; }, Slug_File_Compressed},
        {"curve width 4097", [](Font_Image& f) { f.file()->curve_texture_size_x = 4097; }, Slug_File_BadTextureSize},
        {"negative band height", [](Font_Image& f) { f.file()->band_texture_size_y = -1; }, Slug_File_BadTextureSize},
        {"4096 x 4096 curves past the end", [](Font_Image& f) { f.file()->curve_texture_size_y = 4096; },
         Slug_File_BadOffset},
        {"curve offset past the end",
         [](Font_Image& f) { f.file()->curve_texture_offset = int32_t(f.bytes.size() + 8); }, Slug_File_BadOffset},
        {"negative curve offset", [](Font_Image& f) { f.file()->curve_texture_offset = -8; }, Slug_File_BadOffset},
        {"bands inside the prefix", [](Font_Image& f) { f.file()->band_texture_offset = 80; }, Slug_File_BadOffset},
        {"prefix shorter than our header", [](Font_Image& f) { f.file()->curve_texture_offset = 96; },
         Slug_File_BadFontHeader},
        {"font header magic", [](Font_Image& f) { f.header()->magic = 0; }, Slug_File_BadFontHeader},
        {"glyph count overflowing the table",
         [](Font_Image& f) { f.header()->glyph_count = 0xFFFFFFFFu; }, Slug_File_BadTable},
        {"cmap glyph out of range",
         [](Font_Image& f) { f.cmap(3)->glyph = f.header()->glyph_count; }, Slug_File_BadTable},
        {"cmap out of order", [](Font_Image& f) { std::swap(*f.cmap(3), *f.cmap(4)); }, Slug_File_BadTable},
        {"key data beyond the prefix", [](Font_Image& f) { f.key(0)->offset = 0x7FFFFFF0u; }, Slug_File_BadTable},
        {"MTRC with one value", [](Font_Image& f) { f.key(1)->count = 1; }, Slug_File_BadTable},
        // The renderer reads the ascender and descender as MTRC[2] and [3].
        {"MTRC without a descender", [](Font_Image& f) { f.key_entry(Slug_Key_MTRC)->count = 3; },
         Slug_File_BadTable},
        {"ascender below the descender",
         [](Font_Image& f) { std::swap(f.key_values(Slug_Key_MTRC)[2], f.key_values(Slug_Key_MTRC)[3]); },
         Slug_File_BadMetrics},
        {"ascender at the descender",
         [](Font_Image& f) { f.key_values(Slug_Key_MTRC)[2] = f.key_values(Slug_Key_MTRC)[3]; }, Slug_File_BadMetrics},
        {"NaN ascender", [](Font_Image& f) { f.key_values(Slug_Key_MTRC)[2] = NAN; }, Slug_File_BadMetrics},
        {"infinite descender", [](Font_Image& f) { f.key_values(Slug_Key_MTRC)[3] = -INFINITY; },
         Slug_File_BadMetrics},
        {"NaN centring value", [](Font_Image& f) { f.key_values(Slug_Key_MTRC)[1] = NAN; }, Slug_File_BadMetrics},
        {"ascender of a million em", [](Font_Image& f) { f.key_values(Slug_Key_MTRC)[2] = 1e6f; },
         Slug_File_BadMetrics},
        {"17 bands", [](Font_Image& f) { f.glyph(f.outlined())->h_bands = 17; }, Slug_File_BadGlyph},
        {"NaN advance", [](Font_Image& f) { f.glyph(0)->advance = NAN; }, Slug_File_BadGlyph},
        {"huge bounds", [](Font_Image& f) { f.glyph(f.outlined())->max_x = 1e30f; }, Slug_File_BadGlyph},
        {"negative band scale", [](Font_Image& f) { f.glyph(f.outlined())->band_scale_y = -1.0f; },
         Slug_File_BadGlyph},
        {"band data past the texture",
         [](Font_Image& f) { f.glyph(f.outlined())->band_location = 0xFFFFFFF0u; }, Slug_File_BadBand},
        {"band list past the texture",
         [](Font_Image& f) { f.band_texel(f.glyph(f.outlined())->band_location)[1] = 0xFFFF; }, Slug_File_BadBand},
        {"curve reference outside the curve texture",
         [](Font_Image& f) {
             const gk::Glyph* g = f.glyph(f.outlined());
             // The first texel at band_location describes a band; its second value is the distance
             // from band_location to that band's list of curves.
             const uint16_t offset = f.band_texel(g->band_location)[1];
             // The second value of a list entry is a row of the curve texture. Rows run from 0 to
             // the height less one, so the height itself is the first row outside.
             f.band_texel(g->band_location + offset)[1] = uint16_t(f.file()->curve_texture_size_y);
         },
         Slug_File_BadBand},
    };
    for (const Case& c : cases) {
        Font_Image image = load_roboto();
        // Every case starts from a fresh copy shown to be valid, so the status after corrupt() is
        // due to that change alone.
        ASSERT_EQ(slug_validate_font_file(image.bytes.data(), image.bytes.size()), Slug_File_Ok);
        c.corrupt(image);
        EXPECT_EQ(slug_validate_font_file(image.bytes.data(), image.bytes.size()), c.expected) << c.name;
    }
}

// No particular status is expected here: refused files are skipped, and accepted ones must go
// through drawing and measuring without a crash.
TEST(FontFile, RandomCorruptionNeverFaultsLaterUse) {
    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 rng(99);
    const Font_Image original = load_roboto();
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        Font_Image image = original;
        // Everything before the curve texture: both headers and the tables.
        const uint32_t prefix = uint32_t(image.file()->curve_texture_offset);
        const int flips = 1 + int(rng() % 4);
        for (int i = 0; i < flips; ++i) {
            // Mostly the prefix (tables), sometimes the band texels.
            const size_t at = rng() % 3 ? rng() % prefix : image.file()->band_texture_offset +
                                                               rng() % (image.bytes.size() - image.file()->band_texture_offset);
            // The new byte may equal the old one, so a round can leave the file unchanged.
            image.bytes[at] = uint8_t(rng());
        }
        // 16-byte aligned, as every reader requires.
        std::unique_ptr<uint8_t, decltype(&std::free)> aligned(
            static_cast<uint8_t*>(std::aligned_alloc(16, (image.bytes.size() + 15) / 16 * 16)), &std::free);
        std::memcpy(aligned.get(), image.bytes.data(), image.bytes.size());
        // The validator gets the file's real length, not the rounded size of the allocation.
        if (slug_validate_font_file(aligned.get(), image.bytes.size()) != Slug_File_Ok) continue;
        ++accepted;
        const Slug_Font_Desc desc{aligned.get() + 80, 1.0f, 0.0f};
        Slug_Layout_Data layout;
        slug_set_default_layout_data(&layout);
        layout.font_size = 16.0f;
        const char* text = "Roboto 0123 {}!";
        // One byte per pixel for the canvas below. The result is not inspected; what matters is
        // that both calls return.
        std::vector<uint8_t> pixels(200 * 40, 0);
        Slug_Coverage_Image canvas{200, 40, pixels.data()};
        slug_reference_render_text(1, &desc, nullptr, &layout, text, int32_t(std::strlen(text)), {2, 30}, &canvas);
        slug_measure_text(1, &desc, nullptr, &layout, text, int32_t(std::strlen(text)), 0, nullptr, nullptr, nullptr, 0);
    }
    // Without an accepted file the drawing and measuring above would never run and the test would
    // prove nothing.
    EXPECT_GT(accepted, 0) << "some corruptions (of unused bytes) still pass";
}

TEST(FontFile, ExtractionCopiesTheRawTexturesAndRefusesFloat32) {
    Font_Image image = load_roboto();
    const Slug_File_Header* file = image.file();
    // Both buffers are sized in texels, one element each; the cast makes the product a size_t
    // before it can overflow an int.
    std::vector<Slug_Texel16> curves(size_t(file->curve_texture_size_x) * file->curve_texture_size_y);
    std::vector<Slug_Band_Texel> bands(size_t(file->band_texture_size_x) * file->band_texture_size_y);
    ASSERT_TRUE(slug_extract_curve_texture(image.bytes.data(), curves.data()));
    ASSERT_TRUE(slug_extract_band_texture(image.bytes.data(), bands.data()));
    // A curve texel takes 8 bytes and a band texel 4, so the copies must match the file byte for
    // byte over the whole texture.
    EXPECT_EQ(std::memcmp(curves.data(), image.bytes.data() + file->curve_texture_offset, curves.size() * 8), 0);
    EXPECT_EQ(std::memcmp(bands.data(), image.bytes.data() + file->band_texture_offset, bands.size() * 4), 0);
    // Only the type field changes and the texture bytes stay as they were, so the refusal must
    // come from the field.
    image.file()->curve_texture_type = Slug_Texture_Float32;
    EXPECT_FALSE(slug_extract_curve_texture(image.bytes.data(), curves.data()));
}

TEST(FontFile, KeyDataAndGlyphLookup) {
    Test_Font font;
    ASSERT_TRUE(load_test_font("Inter-Regular.fnt", &font));
    const float* hite = GetFontKeyData(font.desc.font_header, Slug_Key_HITE);
    const float* mtrc = GetFontKeyData(font.desc.font_header, Slug_Key_MTRC);
    ASSERT_NE(hite, nullptr);
    ASSERT_NE(mtrc, nullptr);
    EXPECT_GT(hite[0], 0.6f);
    EXPECT_LT(hite[0], 0.8f);
    // Ties two separate keys together: the first two MTRC values must add up to the first HITE
    // value.
    EXPECT_FLOAT_EQ(mtrc[0] + mtrc[1], hite[0]) << "capitals centre exactly";
    // A key the font lacks gives null, so callers can tell it from a key whose values are zero.
    EXPECT_EQ(GetFontKeyData(font.desc.font_header, 0x41424344), nullptr);
    EXPECT_NE(slug_get_glyph_index(font.desc.font_header, 'A'), 0);
    // The last Unicode code point has no entry in the map, and an unmapped code gives glyph 0.
    EXPECT_EQ(slug_get_glyph_index(font.desc.font_header, 0x10FFFF), 0);
    // The prefix rule: the key values lie before the curve texture.
    const auto* file = reinterpret_cast<const Slug_File_Header*>(font.bytes.get());
    // mtrc + 2 points just past the second value, so this distance is where the first two values
    // end in the file.
    EXPECT_LT(reinterpret_cast<const uint8_t*>(mtrc + 2) - font.bytes.get(), file->curve_texture_offset);
}

// Glyph lookup takes shortcuts through dense stretches of the code map; it
// must still find exactly what a plain scan finds, around gaps, before the
// first code, past the last one and in sparse stretches. The fonts differ in
// where their map starts and where it has holes; the rewritten map adds
// gaps of every width near dense runs.
TEST(FontFile, GlyphLookupAgreesWithAScanOfTheMap) {
    auto check_every_code = [](Font_Image& image, const char* name) {
        // The plain scan: one slot for each code below 0x30000, filled from the map. Slots left at
        // 0 are codes the map lacks, for which the lookup must return 0 too.
        std::vector<int32_t> expected(0x30000, 0);
        for (uint32_t i = 0; i < image.header()->cmap_count; ++i)
            if (image.cmap(i)->code < expected.size())
                expected[image.cmap(i)->code] = static_cast<int32_t>(image.cmap(i)->glyph);
        const void* header = image.header();
        int mismatches = 0;
        // Stops after five mismatches, so a broken lookup does not report up to 196608 failures.
        for (uint32_t code = 0; code < expected.size() && mismatches < 5; ++code)
            if (slug_get_glyph_index(header, code) != expected[code]) {
                ++mismatches;
                ADD_FAILURE() << name << ": code " << std::hex << code;
            }
        // These two codes lie beyond the expected table; the second is the largest 32-bit value,
        // where index arithmetic in the lookup could wrap.
        EXPECT_EQ(slug_get_glyph_index(header, 0x10FFFF), 0) << name;
        EXPECT_EQ(slug_get_glyph_index(header, 0xFFFFFFFFu), 0) << name;
    };
    for (const char* name : {"Inter-Regular.fnt", "JetBrainsMono-Regular.fnt", "RobotoMono-Regular.fnt"}) {
        Test_Font font;
        ASSERT_TRUE(load_test_font(name, &font)) << name;
        Font_Image image;
        image.bytes.assign(font.bytes.get(), font.bytes.get() + font.size);
        check_every_code(image, name);
    }
    Font_Image gaps = load_roboto();
    const uint32_t count = gaps.header()->cmap_count;
    // The gap pattern below repeats after 13 runs of 7, or 91 entries, so more than 100 entries go
    // through all of it.
    ASSERT_GT(count, 100u);
    // Runs of 1..7 codes separated by holes of 1..13, starting above zero.
    uint32_t code = 5;
    for (uint32_t i = 0; i < count; ++i) {
        // Only the codes are replaced. Each entry keeps its glyph, so the glyph numbers stay in
        // range.
        gaps.cmap(i)->code = code;
        // Every seventh entry steps by 1 + (i * 5) % 13, the others by 1. Entry 6 has code 11 and
        // steps by 5, so entry 7 gets 16 and codes 12 to 15 are missing. Entry 13 steps by 1,
        // which joins its run to the next. Codes always rise, as the validator demands.
        code += (i % 7 == 6) ? 1 + (i * 5) % 13 : 1;
    }
    ASSERT_EQ(slug_validate_font_file(gaps.bytes.data(), gaps.bytes.size()), Slug_File_Ok);
    check_every_code(gaps, "rewritten map");
}

// The reference renderer sizes its image from the ascender and descender:
// a file whose metrics would give a negative or NaN height is refused with
// its name instead of ending the tool.
TEST(FontFile, RendererRefusesBadMetricsWithTheFileName) {
    struct Case {
        const char* name;
        float ascender, descender;
    };
    // One case for each way the metrics fail: an ascender below the descender, one that is not a
    // number and one that is not finite.
    const Case cases[] = {{"inverted", -0.25f, 1.0f}, {"nan", NAN, -0.25f}, {"infinite", INFINITY, -0.25f}};
    const std::string dir = ::testing::TempDir();
    for (const Case& c : cases) {
        Font_Image image = load_roboto();
        image.key_values(Slug_Key_MTRC)[2] = c.ascender;
        image.key_values(Slug_Key_MTRC)[3] = c.descender;
        const std::string font = dir + "/metrics-" + c.name + ".fnt";
        const std::string png = dir + "/metrics-" + c.name + ".png";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the tool opens it.
        std::ofstream(font, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.bytes.data()), std::streamsize(image.bytes.size()));
        // 2>&1 sends the error text down the pipe along with standard output, so the comparison
        // below sees both.
        const std::string command = "'" + std::string(std::getenv("VX_BUILD_DIR")) + "/bin/fnt_render' '" + font +
                                    "' 32 'Hello' '" + png + "' 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        // pclose waits for the command and returns its wait status, which has to be taken apart
        // with the W macros.
        const int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": " << output;
        // Exactly 1 is the tool's own refusal. Had it been killed by a signal, the shell would
        // report 128 plus the signal number, such as 134 for an abort.
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.name << ": " << output;
        // The whole output is compared, so an extra warning or a missing file name fails as well.
        EXPECT_EQ(output, "fnt_render: " + font + ": " + slug_file_status_text(Slug_File_BadMetrics) + "\n") << c.name;
    }
}
