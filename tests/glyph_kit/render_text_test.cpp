// Fonts folder, file cache, registry and roles, metrics, the width cache
// and the text run procedures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "font_registry.h"
#include "font_source.h"
#include "log.h"
#include "text_geometry.h"
#include "text_measure.h"
#include "vx_app_view_record.h"

namespace {

// Follows the font system from files on disk to finished vertices: finding the fonts folder,
// caching and checking bytes, choosing faces, measuring text and writing runs. Measuring calls
// take the fixture's texture map directly, and text run calls reach the same map through the
// application view. Much of the state lies outside the fixture, such as the program path,
// environment variables, log sink and colour switch, so setup and teardown reset it between tests.
// The last test uses up a table that the others rely on, which ties it to its place.
std::string build_dir() { return std::getenv("VX_BUILD_DIR"); }

std::vector<std::string> g_lines;
// Copies the line, so the logger's buffer need not outlive the call. The fixture does not empty
// g_lines, so a test clears it before counting lines.
void capture(Log_Level, std::string_view line, void*) { g_lines.emplace_back(line); }

// Each test starts from an empty font system using the built fonts.
class RenderText : public ::testing::Test {
protected:
    void SetUp() override {
        font_system_destroy(nullptr);
        app.font_textures = &map;
        font_set_program_path((build_dir() + "/bin/vx").c_str());
        // A test that stops at a failed ASSERT does not reach its own unsetenv, and its temporary
        // folder would then be searched by the next test.
        unsetenv("XDG_DATA_HOME");
        // The text run test turns this on and leaves it on; without the reset here, later colours
        // would come out linear.
        text_set_linear_color_output(false);
    }
    void TearDown() override {
        // Removed here as well as in the tests, because a failed ASSERT can leave the capturing
        // sink installed.
        log_set_sink(nullptr, nullptr);
        font_system_destroy(&map);
    }
    Font_Texture_Map map;
    VX_App_View app;  // the text procedures' application, holding the map above
};

std::string make_temp_dir() {
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable array; the
    // returned string is built before the array goes away.
    char pattern[] = "/tmp/render_text_XXXXXX";
    return mkdtemp(pattern);
}

// Gives the first code point from U+2500 to U+257F for which Inter has glyph 0, its missing glyph,
// and JetBrains Mono has a real one, or 0 if there is none. It uses a map of its own, so the
// fixture's map gains no records from the search.
uint32_t box_char_missing_from_inter() {
    Slug_Font_Desc inter, mono;
    Font_Texture_Map map;
    font_get_desc(&map, Font_Asset::Inter_Regular, &inter);
    font_get_desc(&map, Font_Asset::JetBrainsMono_Regular, &mono);
    uint32_t found = 0;
    for (uint32_t c = 0x2500; c <= 0x257F && !found; ++c)
        if (slug_get_glyph_index(inter.font_header, c) == 0 && slug_get_glyph_index(mono.font_header, c) != 0)
            found = c;
    // The map holds plain pointers, so its records must be destroyed by hand before it goes out of
    // scope.
    for (auto& [asset, record] : map) font_texture_record_destroy(record);
    return found;
}

}  // namespace

TEST_F(RenderText, FontsFolderRules) {
    const std::string root = make_temp_dir();
    // mkdir makes one level at a time, so parents come first. No bin folder or program file is
    // created: the rule works from the path's text and needs only the fonts folder to exist.
    mkdir((root + "/opt").c_str(), 0700);
    mkdir((root + "/opt/resources").c_str(), 0700);
    mkdir((root + "/opt/resources/fonts").c_str(), 0700);
    setenv("XDG_DATA_HOME", "/xdg", 1);
    struct Case {
        std::string program;
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        {root + "/opt/bin/vx", "/xdg", "/home/u", root + "/opt/resources/fonts"},  // existing folder wins
        {root + "/none/bin/vx", "/xdg", "/home/u", "/xdg/quorin/resources/fonts"},
        {"vx", "/xdg", "/home/u", "/xdg/quorin/resources/fonts"},
        {"vx", "", "/home/u", "/home/u/.local/share/quorin/resources/fonts"},
        {"vx", nullptr, nullptr, ""},
    };
    const char* saved_home = std::getenv("HOME");
    // setenv may invalidate the pointer from getenv, so the value is copied before the loop
    // changes HOME. Afterwards the pointer only tells whether HOME was set.
    const std::string home_copy = saved_home ? saved_home : "";
    // For root/opt/bin/vx the folder beside bin is tried, root/opt/resources/fonts. Under
    // root/none it does not exist, so XDG_DATA_HOME decides, then HOME. An empty XDG_DATA_HOME
    // counts as unset, and with neither variable the result is an empty string.
    for (const Case& c : cases) {
        font_set_program_path(c.program.c_str());
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(get_fonts_dir(), c.expected) << c.program;
    }
    // No else is needed: the last case has already unset HOME.
    if (saved_home) setenv("HOME", home_copy.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    std::system(("rm -rf '" + root + "'").c_str());
}

TEST_F(RenderText, CacheReadsOnceAndFreesAfterTheLastRelease) {
    const Font_Bytes a = font_get_data(Font_Asset::RobotoMono_Regular);
    ASSERT_FALSE(a.empty());
    // The tests further down that hand over their own copies allocate them with this same 16-byte
    // alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data) % 16, 0u);
    const Font_Bytes b = font_get_data(Font_Asset::RobotoMono_Regular);
    // The same address shows that the second request was served from the cache. It still counts as
    // a holder, so two releases are needed.
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(font_cache_refcount(Font_Asset::RobotoMono_Regular), 2);
    font_release_data(Font_Asset::RobotoMono_Regular);
    EXPECT_EQ(font_cache_refcount(Font_Asset::RobotoMono_Regular), 1);
    font_release_data(Font_Asset::RobotoMono_Regular);
    EXPECT_EQ(font_cache_refcount(Font_Asset::RobotoMono_Regular), 0);
    font_release_data(Font_Asset::RobotoMono_Regular);  // an empty entry just stays empty
    EXPECT_EQ(font_cache_refcount(Font_Asset::RobotoMono_Regular), 0);
}

TEST_F(RenderText, BadFontFilesAreRefusedNamingTheFileAndMeasuringStops) {
    const std::string root = make_temp_dir();
    const std::string dir = root + "/quorin/resources/fonts";
    std::system(("mkdir -p '" + dir + "'").c_str());
    // A truncated copy, a FIFO and a Float32 file.
    std::ifstream in(build_dir() + "/resources/fonts/Inter-Regular.fnt", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(dir + "/Inter-Regular.fnt", std::ios::binary).write(bytes.data(), 4000);
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here;
    // the loader has to refuse it without waiting, or the test would hang.
    mkfifo((dir + "/Inter-Bold.fnt").c_str(), 0600);
    uint32_t float32 = Slug_Texture_Float32;
    // The word at byte 32 holds the texture type. Changing it alone gives a file of full length
    // that must be refused for its type, not for its size.
    std::memcpy(bytes.data() + 32, &float32, 4);
    std::ofstream(dir + "/Inter-Medium.fnt", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    // A bare program name has no folder beside it to offer, so the lookup goes on to XDG_DATA_HOME
    // and finds the files written above.
    font_set_program_path("vx");
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    log_set_sink(capture, nullptr);
    for (Font_Asset asset : {Font_Asset::Inter_Regular, Font_Asset::Inter_Bold, Font_Asset::Inter_Medium}) {
        g_lines.clear();
        EXPECT_TRUE(font_get_data(asset).empty());
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_NE(g_lines[0].find(dir + "/" + font_asset_file_name(asset)), std::string::npos) << g_lines[0];
    }
    // EXPECT_DEATH matches what its child process writes to stderr, so the capturing sink is taken
    // out first. The abort happens in that child, and this test carries on.
    log_set_sink(nullptr, nullptr);
    EXPECT_DEATH(measure_text_with_asset("x", Font_Asset::Inter_Regular, nullptr, 12.0f, 0.0f),
                 "measure_text_with_asset: font asset Inter_Regular not loaded");
    // Counting a run in a refused face declares nothing.
    Text_Geometry_Counts counts;
    EXPECT_FALSE(slug_count_text("x", Font_Asset::Inter_Regular, &app, Text_Clip{}, &counts, 12.0f, 0.0f));
    unsetenv("XDG_DATA_HOME");
    std::system(("rm -rf '" + root + "'").c_str());
}

// A face's texels stay readable after its bytes left the cache, equal to
// the checked file; a page of the file changed on disk since is refused,
// the pages beside it still read.
TEST_F(RenderText, CheckedBytesOutliveTheCacheAndAChangedFileIsRefused) {
    const std::string root = make_temp_dir();
    const std::string dir = root + "/quorin/resources/fonts";
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::ifstream in(build_dir() + "/resources/fonts/Inter-Regular.fnt", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string path = dir + "/Inter-Regular.fnt";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    font_set_program_path("vx");
    setenv("XDG_DATA_HOME", root.c_str(), 1);

    const Font_Asset face = Font_Asset::Inter_Regular;
    ASSERT_FALSE(font_get_data(face).empty());
    Slug_File_Header h;
    // Copied out rather than cast, since a byte vector holds no header object to refer to.
    std::memcpy(&h, bytes.data(), sizeof h);
    // The glyph lookup takes the font header, 80 bytes into the file, whereas the texel run lookup
    // below takes the file from its start.
    const int32_t glyph = slug_get_glyph_index(bytes.data() + 80, 'g');
    Slug_Texel_Run curve, band, kept_curve, kept_band;
    ASSERT_TRUE(slug_glyph_texel_runs(bytes.data(), glyph, &curve, &band));
    font_release_data(face);
    // The count must be 0 before the runs are asked for again; with a holder left, the answer
    // could come from the cached bytes and prove nothing.
    ASSERT_EQ(font_cache_refcount(face), 0);
    ASSERT_TRUE(font_glyph_texel_runs(face, glyph, &kept_curve, &kept_band)) << "the runs outlive the cache";
    EXPECT_EQ(kept_curve.first, curve.first);
    EXPECT_EQ(kept_curve.count, curve.count);
    EXPECT_EQ(kept_band.first, band.first);
    EXPECT_EQ(kept_band.count, band.count);

    // Reads that straddle pages, from the file again.
    const uint64_t at = uint64_t(h.curve_texture_offset) + uint64_t(curve.first) * 8, size = 9000;
    // 9000 bytes are two pages of 4096 and 808 more, so the read touches at least three pages
    // wherever it starts. The start is the glyph's first curve texel, at 8 bytes each.
    std::vector<uint8_t> read(size);
    ASSERT_TRUE(font_read_checked(face, at, size, read.data()));
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + std::ptrdiff_t(at)));
    // Four of the eight bytes still lie in the file, yet the read is refused as a whole rather
    // than shortened.
    EXPECT_FALSE(font_read_checked(face, bytes.size() - 4, 8, read.data())) << "past the file's end";

    // One byte changed on disk, in the page after the read's first.
    const uint64_t changed = (at / 4096 + 1) * 4096 + 100;
    {
        // Opening for both input and output keeps the file's contents, where output alone would
        // truncate it. The block closes the stream, so the byte is written before the next read.
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        // If the read starts at 10000, in page 2, this is 3 * 4096 + 100 = 12388, well inside the
        // 9000 bytes read.
        out.seekp(std::streamoff(changed));
        // XOR with a nonzero value gives a different byte whatever the old one was.
        const char other = char(bytes[changed] ^ 0x5A);
        out.write(&other, 1);
    }
    log_set_sink(capture, nullptr);
    g_lines.clear();
    // The read fails although its first page still matches, and it logs one line in total, not one
    // for each page.
    EXPECT_FALSE(font_read_checked(face, at, size, read.data()));
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_NE(g_lines[0].find("changed on disk"), std::string::npos) << g_lines[0];
    log_set_sink(nullptr, nullptr);
    // With the changed byte at 12388 this is 12288 - 64 = 12224, so the 64 bytes end exactly where
    // the changed page begins.
    const uint64_t before = changed / 4096 * 4096 - 64;
    ASSERT_TRUE(font_read_checked(face, before, 64, read.data())) << "the page before is as checked";
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 64, bytes.begin() + std::ptrdiff_t(before)));
    // While the cache holds the file its bytes are those it checked.
    ASSERT_FALSE(font_get_data(face).empty());
    ASSERT_TRUE(font_read_checked(face, changed, 1, read.data()));
    EXPECT_EQ(read[0], uint8_t(bytes[changed] ^ 0x5A)) << "a new read checks the file as it is now";
    font_release_data(face);
    unsetenv("XDG_DATA_HOME");
    std::system(("rm -rf '" + root + "'").c_str());
}

TEST_F(RenderText, SchemesFillTheRolesAndFallbackSets) {
    // The first call settles the scheme: the roles below are still those of Light after Full has
    // been asked for.
    font_system_init_registry(Font_Scheme_Mode::Light);
    font_system_init_registry(Font_Scheme_Mode::Full);  // once per process: no change
    EXPECT_EQ(font_asset_for_type(VXUI_Font_Type::H1), Font_Asset::RobotoMono_Regular);
    EXPECT_EQ(font_asset_for_type(VXUI_Font_Type::CodeBold), Font_Asset::RobotoMono_Regular);
    Font_Fallback_Set set;
    ASSERT_TRUE(font_build_fallback_set(&map, Font_Asset::RobotoMono_Regular, &set));
    // The primary face and two general fallbacks. Dropping the code fallback keeps the same face
    // from being searched once more.
    EXPECT_EQ(set.count, 3) << "the code fallback equals the primary face";
    for (int i = 0; i < set.count; ++i) EXPECT_EQ(set.assets[i], Font_Asset::RobotoMono_Regular);
    Font_Asset found;
    ASSERT_TRUE(font_registry_lookup_family("JetBrains Mono Italic", &found));
    EXPECT_EQ(found, Font_Asset::JetBrainsMono_Italic);

    // Destroying the font system lifts the choice of scheme, so Full now takes effect. The program
    // path is given again afterwards, in the same order as in setup.
    font_system_destroy(&map);
    font_set_program_path((build_dir() + "/bin/vx").c_str());
    font_system_init_registry(Font_Scheme_Mode::Full);
    struct Case {
        VXUI_Font_Type type;
        Font_Asset face;
    } cases[] = {{VXUI_Font_Type::Body, Font_Asset::Inter_Variable},
                 {VXUI_Font_Type::Caption, Font_Asset::Inter_Variable},
                 {static_cast<VXUI_Font_Type>(99), Font_Asset::Inter_Variable},
                 {VXUI_Font_Type::H2, Font_Asset::Inter_Medium},
                 {VXUI_Font_Type::BodyItalic, Font_Asset::Inter_Italic_Variable},
                 {VXUI_Font_Type::CodeLight, Font_Asset::JetBrainsMono_Light}};
    // An unknown type such as 99 falls back to the face of Body, while vxui_get_font_size stops
    // the process on a type it does not handle.
    for (const Case& c : cases) EXPECT_EQ(font_asset_for_type(c.type), c.face);
    ASSERT_TRUE(font_build_fallback_set(&map, Font_Asset::JetBrainsMono_Bold, &set));
    // Bold differs from the code fallback, so that face takes slot 1 between the primary and the
    // two general fallbacks: 1 + 1 + 2 = 4.
    ASSERT_EQ(set.count, 4);
    EXPECT_EQ(set.assets[1], Font_Asset::JetBrainsMono_Regular);
    EXPECT_EQ(set.font_map.font_source_count, 4);
    EXPECT_EQ(set.font_map.font_index_table[3], 3);
    ASSERT_TRUE(font_build_fallback_set(&map, Font_Asset::Inter_Variable, &set));
    EXPECT_EQ(set.count, 3) << "both general fallbacks, even when they are the same face";
}

TEST_F(RenderText, SizesAndMetrics) {
    EXPECT_EQ(vxui_get_font_size(VXUI_Font_Type::Caption), vxui_get_font_size(VXUI_Font_Type::H6));
    EXPECT_GT(vxui_get_font_size(VXUI_Font_Type::Body), 0.0f);
    EXPECT_DEATH(vxui_get_font_size(static_cast<VXUI_Font_Type>(15)), "unhandled font_type 15");
    Slug_Font_Desc desc;
    ASSERT_TRUE(font_get_desc(&map, Font_Asset::Inter_Regular, &desc));
    const float cap = get_font_cap_height(desc.font_header);
    EXPECT_GT(cap, 0.0f);
    // Capitals of a 20 px line are centred: the offset is half the size.
    EXPECT_FLOAT_EQ(font_baseline_center_offset(&map, Font_Asset::Inter_Regular, 20.0f), 10.0f);
    EXPECT_DEATH(get_font_cap_height(nullptr), "nil font_header");
    // The record keeps only the part of the file before the textures.
    Font_Texture_Data* record = map[Font_Asset::Inter_Regular];
    EXPECT_EQ(record->font_data_size, size_t(record->font_file->curve_texture_offset));
}

TEST_F(RenderText, WidthCacheHitsMissesAndEvictions) {
    font_system_init_registry(Font_Scheme_Mode::Full);
    // The counter is not reset here, so the checks compare differences from a starting value
    // instead of totals.
    auto misses = [] { return text_measure_stats().misses; };
    const uint64_t m0 = misses();
    const Text_Size a = measure_text_with_asset("Hello", Font_Asset::Inter_Regular, &map, 14.0f, 0.0f);
    const Text_Size b = measure_text_with_asset("Hello", Font_Asset::Inter_Regular, &map, 14.0f, 0.0f);
    EXPECT_EQ(misses() - m0, 1u) << "the same string twice measures once";
    EXPECT_EQ(a.width, b.width);
    const Text_Size tracked = measure_text_with_asset("Hello", Font_Asset::Inter_Regular, &map, 14.0f, 0.1f);
    EXPECT_EQ(misses() - m0, 2u) << "another tracking is another configuration";
    // Tracking is a fraction of the em, and the em is the size divided by the cap height. With a
    // cap height of 0.7, size 14 gives an em of 20, and five characters add 5 * 0.1 * 20 = 10.
    EXPECT_NEAR(tracked.width - a.width, 5 * 0.1f * 14.0f / get_font_cap_height(map[Font_Asset::Inter_Regular]->font_header), 1e-3);
    // -0.0 and 0.0 are one configuration.
    measure_text_with_asset("Hello", Font_Asset::Inter_Regular, &map, 14.0f, -0.0f);
    EXPECT_EQ(misses() - m0, 2u);
    const Text_Size empty = measure_text_with_asset("", Font_Asset::Inter_Regular, &map, 14.0f, 0.0f);
    measure_text_with_asset("", Font_Asset::Inter_Regular, &map, 14.0f, 0.0f);
    EXPECT_EQ(empty.width, 0.0f);
    EXPECT_EQ(empty.height, 0.0f);
    EXPECT_EQ(misses() - m0, 3u) << "an empty string is cached too";

    // Two strings in the same slot evict each other.
    const uint16_t id = font_config_table_intern(Font_Asset::Inter_Regular, 14.0f, 0.0f);
    // Repeats the cache's own slot choice, the low 12 bits of the mixed hash, which gives 4096
    // slots. It must stay in step with the cache, or the two strings found below would not
    // collide.
    auto slot = [&](const std::string& s) {
        return (text_hash_fnv1a(s) ^ (uint64_t(id) * 0x9E3779B97F4A7C15ull)) & 0xFFF;
    };
    std::string first = "k0", second;
    // Starts at k1, since k0 is the first string itself, and stops at the first name that lands in
    // its slot.
    for (int i = 1; second.empty(); ++i)
        if (slot("k" + std::to_string(i)) == slot(first)) second = "k" + std::to_string(i);
    const uint64_t m1 = misses();
    for (int round = 0; round < 3; ++round) {
        measure_text_with_asset(first, Font_Asset::Inter_Regular, &map, 14.0f, 0.0f);
        measure_text_with_asset(second, Font_Asset::Inter_Regular, &map, 14.0f, 0.0f);
    }
    // Three rounds of two strings that push each other out miss six times; in separate slots only
    // the first round would miss, giving 2.
    EXPECT_EQ(misses() - m1, 6u);
}

TEST_F(RenderText, FallbackWidthWithPrimaryHeight) {
    font_system_init_registry(Font_Scheme_Mode::Full);
    const uint32_t box = box_char_missing_from_inter();
    ASSERT_NE(box, 0u);
    std::string s;
    // Encodes the code point as three bytes of UTF-8, which suits the whole range searched: U+2500
    // becomes E2 94 80.
    s += char(0xE0 | (box >> 12));
    s += char(0x80 | ((box >> 6) & 0x3F));
    s += char(0x80 | (box & 0x3F));
    const float size = 14.0f;
    const Text_Size in_inter = measure_text_with_asset(s, Font_Asset::Inter_Variable, &map, size, 0.0f);
    Slug_Font_Desc inter, mono;
    ASSERT_TRUE(font_get_desc(&map, Font_Asset::Inter_Variable, &inter));
    ASSERT_TRUE(font_get_desc(&map, Font_Asset::JetBrainsMono_Regular, &mono));
    Slug_Layout_Data layout;
    slug_set_default_layout_data(&layout);
    layout.font_size = size / get_font_cap_height(inter.font_header);  // the primary's em size
    // The fallback face is measured alone but with the primary's em size. Dividing by the cap
    // height of mono itself would scale the character differently from the text around it.
    const float mono_width =
        slug_measure_text(1, &mono, nullptr, &layout, s.c_str(), int32_t(s.size()), 0, nullptr, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(in_inter.width, mono_width);
    // The height comes from the primary face alone, where the character is
    // its missing glyph, like any other character it lacks.
    const Text_Size other_missing =
        measure_text_with_asset("\xF4\x8F\xBF\xBD", Font_Asset::Inter_Variable, &map, size, 0.0f);
    // The second string is U+10FFFD, a private use character, so both heights are those of the
    // primary's missing glyph.
    EXPECT_FLOAT_EQ(in_inter.height, other_missing.height);
    const Text_Size in_mono = measure_text_with_asset(s, Font_Asset::JetBrainsMono_Regular, &map, size, 0.0f);
    EXPECT_NE(in_inter.height, in_mono.height);
    const Text_Size caps = measure_text_with_asset("HH", Font_Asset::Inter_Variable, &map, size, 0.0f);
    EXPECT_NEAR(caps.height, size, 0.05f) << "sizes are cap heights";
}

TEST_F(RenderText, TextRunsCountPerFontAndSetUpTheirLayout) {
    font_system_init_registry(Font_Scheme_Mode::Full);
    Text_Geometry_Counts counts;
    ASSERT_TRUE(slug_count_text("abc", Font_Asset::Inter_Variable, &app, Text_Clip{}, &counts, 14.0f, 0.0f));
    EXPECT_EQ(counts.font_count, 3);
    // A glyph is a quad of 4 vertices and 6 indices, so three letters need 12 and 18. The fallback
    // fonts are listed too, with counts of zero.
    EXPECT_EQ(counts.verts[0], 12u);
    EXPECT_EQ(counts.indices[0], 18u);
    EXPECT_EQ(counts.verts[1] + counts.verts[2] + counts.indices[1] + counts.indices[2], 0u);
    ASSERT_TRUE(slug_count_text("", Font_Asset::Inter_Variable, &app, Text_Clip{}, &counts, 14.0f, 0.0f));
    // An empty run still succeeds; it merely lists no fonts, so the caller has nothing to reserve.
    EXPECT_EQ(counts.font_count, 0);
    // Without an application, or before the application has a map, the
    // font is used alone.
    const VX_App_View no_map;
    // The cast gives both entries one type, without which the list's element type could not be
    // deduced.
    for (const VX_App_View* alone : {static_cast<const VX_App_View*>(nullptr), &no_map}) {
        ASSERT_TRUE(slug_count_text("ab", Font_Asset::Inter_Bold, alone, Text_Clip{}, &counts, 14.0f, 0.0f));
        EXPECT_EQ(counts.font_count, 1);
        EXPECT_EQ(counts.fonts[0], Font_Asset::Inter_Bold);
        EXPECT_EQ(counts.verts[0], 8u);
    }

    // A clip with right <= left but bottom > top clips vertically only.
    const Text_Clip vertical{5.0f, 5.0f, -20.0f, 3.0f, true};
    text_set_linear_color_output(true);
    Text_Build_Setup setup =
        text_build_setup("hi", Font_Asset::Inter_Variable, 0x80FF8000u, &app, 14.0f, 0.0f, vertical);
    ASSERT_TRUE(setup.ok);
    EXPECT_EQ(setup.layout.layout_flags,
              Slug_Layout_WrapDisable | Slug_Layout_ClippingPlanes | Slug_Layout_VerticalClip);
    EXPECT_EQ(setup.layout.clip_left, 5.0f);
    EXPECT_EQ(setup.layout.clip_bottom, 3.0f);
    EXPECT_EQ(setup.font_map, nullptr);
    // The colour is packed with red in the lowest byte, so green is 0x80 and blue 0xFF. With
    // linear output on, green 128 / 255 = 0.502 becomes 0.2159, while alpha is not converted and
    // stays 0.502.
    EXPECT_NEAR(setup.layout.text_color.color[0].green, 0.2159f, 1e-4f);
    EXPECT_FLOAT_EQ(setup.layout.text_color.color[0].blue, 1.0f);
    EXPECT_NEAR(setup.layout.text_color.color[0].alpha, 128.0f / 255.0f, 1e-6f);
    // The index table lies inside the setup, so the map is pointed at it only once the setup rests
    // in the caller's variable. A pointer set earlier could refer to the object it was returned
    // from.
    text_build_setup_point_map(&setup);
    EXPECT_EQ(setup.font_map->font_index_table, setup.font_index_storage);
}

TEST_F(RenderText, CaretPositionsOfARun) {
    font_system_init_registry(Font_Scheme_Mode::Full);
    const float size = vxui_get_font_size(VXUI_Font_Type::Body);
    const Caret_Positions ab = slug_collect_caret_positions_for_font("ab", VXUI_Font_Type::Body, &app, size);
    // Two letters have three caret places: before, between and after. An empty run keeps one, at
    // its start.
    ASSERT_EQ(ab.positions.size(), 3u);
    EXPECT_EQ(ab.positions[0], 0.0f);
    EXPECT_LT(ab.positions[0], ab.positions[1]);
    EXPECT_LT(ab.positions[1], ab.positions[2]);
    EXPECT_FLOAT_EQ(ab.total_width, measure_text_with_asset("ab", Font_Asset::Inter_Variable, &map, size, 0.0f).width);
    const Caret_Positions none = slug_collect_caret_positions_for_font("", VXUI_Font_Type::Code, &app, size);
    EXPECT_EQ(none.positions.size(), 1u);
    EXPECT_EQ(none.total_width, 0.0f);
}

TEST_F(RenderText, RunsWriteIntoCallerRangesMovedAndRebased) {
    font_system_init_registry(Font_Scheme_Mode::Full);
    std::vector<Slug_Vertex4U> verts(64);
    std::vector<uint16_t> indices(96);
    // One entry per font slot. Only the first gets room; the others stay zeroed, which is enough
    // because the fallbacks have no glyphs in these runs.
    Text_Run_Target targets[16] = {};
    int32_t wv[16], wi[16];
    Text_Build_Setup first = text_build_setup("ab", Font_Asset::Inter_Variable, 0xFFFFFFFFu, &app, 14.0f, 0.0f, {});
    targets[0] = {verts.data(), 64, indices.data(), 96, 0};
    const float width = text_write_run(&first, targets, 10.0f, 20.0f, wv, wi);
    ASSERT_EQ(wv[0], 8);
    ASSERT_EQ(wi[0], 12);
    EXPECT_EQ(wv[1] + wv[2], 0) << "fonts without glyphs write nothing";
    EXPECT_FLOAT_EQ(width, measure_text_with_asset("ab", Font_Asset::Inter_Variable, &map, 14.0f, 0.0f).width);
    EXPECT_GE(verts[0].position.x, 10.0f);
    EXPECT_LT(verts[0].position.y, 20.0f) << "moved to its baseline";
    // A second run behind the first: its indices count from the first's vertices.
    Text_Build_Setup second = text_build_setup("c", Font_Asset::Inter_Variable, 0xFFFFFFFFu, &app, 14.0f, 0.0f, {});
    // The first run used 8 vertices and 12 indices, so 64 - 8 = 56 and 96 - 12 = 84 remain, and
    // the base is 8.
    targets[0] = {verts.data() + 8, 56, indices.data() + 12, 84, 8};
    text_write_run(&second, targets, 0.0f, 0.0f, wv, wi);
    // Entries 12 to 17 are the six indices of "c", and they refer to its vertices 8 to 11.
    EXPECT_EQ(indices[12], 8);
    EXPECT_EQ(indices[17], 11);
    // The last index must fit 16 bits: 65532 + 4 fits, 65533 + 4 is skipped with a warning.
    log_set_sink(capture, nullptr);
    g_lines.clear();
    Text_Build_Setup one = text_build_setup("x", Font_Asset::Inter_Variable, 0xFFFFFFFFu, &app, 14.0f, 0.0f, {});
    targets[0] = {verts.data(), 64, indices.data(), 96, 65532};
    text_write_run(&one, targets, 0.0f, 0.0f, wv, wi);
    EXPECT_EQ(wv[0], 4);
    // From base 65532 the corners are 65532 to 65535, the largest 16-bit value. From 65533 the
    // last would be 65536, which wraps to 0 and would point at another glyph's vertex.
    EXPECT_EQ(indices[2], 65534);
    targets[0].base = 65533;
    text_write_run(&one, targets, 0.0f, 0.0f, wv, wi);
    EXPECT_EQ(wv[0], 0);
    EXPECT_EQ(g_lines.size(), 1u);
    // Too little room writes nothing.
    targets[0] = {verts.data(), 3, indices.data(), 96, 0};
    // One quad needs 4 vertices and only 3 fit. The returned width is 0 too, so a caller does not
    // advance past text that was not written.
    EXPECT_EQ(text_write_run(&one, targets, 0.0f, 0.0f, wv, wi), 0.0f);
    EXPECT_EQ(wv[0], 0);
}

TEST_F(RenderText, PreloadedFloat32FontsAreRefusedAtRecordCreation) {
    Font_Bytes bytes = font_get_data(Font_Asset::RobotoMono_Regular);
    ASSERT_FALSE(bytes.empty());
    // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes are rounded up
    // to 112. Its memory goes back through free, hence the deleter.
    std::unique_ptr<uint8_t, decltype(&std::free)> copy(
        static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size + 15) / 16 * 16)), &std::free);
    std::memcpy(copy.get(), bytes.data, bytes.size);
    // The copy has to come first: this drops the last hold on the cached bytes, and only the size
    // is used from here on.
    font_release_data(Font_Asset::RobotoMono_Regular);
    const uint32_t float32 = Slug_Texture_Float32;
    std::memcpy(copy.get() + 32, &float32, 4);
    EXPECT_DEATH(font_texture_record_create(&map, Font_Asset::RobotoMono_Regular, {copy.get(), bytes.size}),
                 "unsupported texture type");
}

// Bytes the cache read were checked whole as they were read; a record made
// from them is not checked again, while bytes from anywhere else are.
TEST_F(RenderText, RecordsFromCachedBytesSkipTheSecondCheck) {
    const uint64_t at_start = font_file_check_count();
    Font_Bytes bytes = font_get_data(Font_Asset::RobotoMono_Regular);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(font_file_check_count(), at_start + 1);
    ASSERT_TRUE(font_texture_record_create(&map, Font_Asset::RobotoMono_Regular, bytes));
    EXPECT_EQ(font_file_check_count(), at_start + 1);

    std::unique_ptr<uint8_t, decltype(&std::free)> copy(
        static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size + 15) / 16 * 16)), &std::free);
    // Same contents at another address. The check is skipped for the cache's own bytes, not for
    // bytes that merely look alike, so the count rises by one.
    std::memcpy(copy.get(), bytes.data, bytes.size);
    Font_Texture_Map other;
    ASSERT_TRUE(font_texture_record_create(&other, Font_Asset::RobotoMono_Regular, {copy.get(), bytes.size}));
    EXPECT_EQ(font_file_check_count(), at_start + 2);
    // Teardown knows only the fixture's map, so the records in this local one are destroyed here.
    for (auto& [asset, record] : other) font_texture_record_destroy(record);
    font_release_data(Font_Asset::RobotoMono_Regular);
}

// Fills the process-wide configuration table; keep it last.
TEST_F(RenderText, ConfigurationTableOverflowIsReportedOnceAndStaysCorrect) {
    font_system_init_registry(Font_Scheme_Mode::Full);
    const Text_Size before = measure_text_with_asset("abc", Font_Asset::Inter_Regular, &map, 14.0f, 0.0f);
    testing::internal::CaptureStderr();
    // The sizes 1 to 65536 are whole numbers a float holds exactly, so they are 65536 distinct
    // configurations, more than the 16-bit ids can name beside FONT_CONFIG_NONE. The call after
    // the loop adds one more, which must not be reported again.
    for (int i = 0; i < 65536; ++i) font_config_table_intern(Font_Asset::Inter_Bold, 1.0f + float(i), 0.0f);
    font_config_table_intern(Font_Asset::Inter_Bold, -5.0f, 0.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = err.find("Font_Config_Table overflow"); at != std::string::npos;
         at = err.find("Font_Config_Table overflow", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(font_config_table_intern(Font_Asset::Inter_Medium, 3.0f, 0.0f), FONT_CONFIG_NONE);
    const uint64_t m = text_measure_stats().misses;
    const Text_Size a = measure_text_with_asset("abc", Font_Asset::Inter_Medium, &map, 14.0f, 0.0f);
    measure_text_with_asset("abc", Font_Asset::Inter_Medium, &map, 14.0f, 0.0f);
    // Inter Medium at 14 first appears when the table is full, so it gets no id and the second
    // call measures again.
    EXPECT_EQ(text_measure_stats().misses - m, 2u) << "uncached";
    // A rough check that measuring without the cache still gives a real width and not zero; the
    // faces differ, so the widths need not be equal.
    EXPECT_GT(a.width, before.width * 0.9f);
}
