// Text operations over the built fonts: count against build, fallback,
// caret positions and location, line breaking, clipping and range limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "log.h"

namespace {

// Runs strings through the counting, building, measuring, caret, locating and line-breaking calls
// and checks their results against each other, against hand-worked values or against the same call
// made another way. Font 0 is Inter and font 1 is JetBrains Mono, and the count arrays, buffers
// and font map rows in the tests follow that numbering. The fonts are loaded once for the suite,
// while descriptors, map and layout are set again before each test, so a test may change the
// layout freely. Where geometry is built, the count runs first because it gives the buffer sizes.
class TextOps : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(load_test_font("Inter-Regular.fnt", &inter));
        ASSERT_TRUE(load_test_font("JetBrainsMono-Regular.fnt", &mono));
    }
    void SetUp() override {
        descs[0] = inter.desc;
        descs[1] = mono.desc;
        // One font type with two candidates: table is the row for type 0 and names font 0 first,
        // then font 1 as the fallback. The map points at the fixture's own type and table, so it
        // is valid only as long as the fixture.
        map = {1, 2, &type, table};
        slug_set_default_layout_data(&layout);
        layout.font_size = 20.0f;
        // Wrapping starts disabled. A test that breaks lines by width has to clear this flag
        // first, otherwise the width passed to the breaker has no effect.
        layout.layout_flags = Slug_Layout_WrapDisable;
    }
    static Test_Font inter, mono;
    Slug_Font_Desc descs[2];
    uint32_t type = 0;
    uint8_t table[2] = {0, 1};
    Slug_FontMap map;
    Slug_Layout_Data layout;

    float measure(const std::string& s) {
        return slug_measure_text(2, descs, &map, &layout, s.c_str(), int32_t(s.size()), 0, nullptr, nullptr, nullptr, 0);
    }
    // Asks for a caret at each byte offset, the end included, so n bytes give n + 1 values and
    // xs[i] is the pen position in front of byte i. "é" has two bytes and gives three values, the
    // second equal to the first because offset 1 lies inside the character.
    std::vector<float> carets(const std::string& s) {
        std::vector<int32_t> offsets(s.size() + 1);
        for (size_t i = 0; i <= s.size(); ++i) offsets[i] = int32_t(i);
        std::vector<Slug_Text_Position> records(offsets.size());
        slug_get_text_positions(2, descs, &map, &layout, s.c_str(), int32_t(s.size()), int32_t(offsets.size()),
                                offsets.data(), records.data(), 0);
        std::vector<float> xs;
        for (const auto& r : records) xs.push_back(r.x);
        return xs;
    }
};
Test_Font TextOps::inter, TextOps::mono;

// A box-drawing character Inter lacks and JetBrains Mono has.
uint32_t box_char_missing_from_inter(const void* inter, const void* mono) {
    // Glyph index 0 stands for a missing glyph, so a character qualifies when Inter returns 0 and
    // JetBrains Mono does not. The search starts at 0x2500, which leaves 0 free to mean that none
    // was found; callers assert on that before they build a string from it.
    for (uint32_t c = 0x2500; c <= 0x257F; ++c)
        if (slug_get_glyph_index(inter, c) == 0 && slug_get_glyph_index(mono, c) != 0) return c;
    return 0;
}

// Chooses the sequence length by the size of the code point and puts six bits in each continuation
// byte. 0x2500 takes the three-byte branch: 0xE0 | 2 is E2, 0x80 | 0x14 is 94, and the low six
// bits are zero, which gives 80.
std::string utf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace

TEST_F(TextOps, CountEqualsBuildForRandomStringsWithFallbackAndClips) {
    const uint32_t box = box_char_missing_from_inter(inter.desc.font_header, mono.desc.font_header);
    ASSERT_NE(box, 0u);
    // The mix covers letters, whitespace, two-byte characters, a glyph from the fallback font, a
    // stray byte, a sequence cut off after two bytes and a directive. Joined at random, the cut
    // sequence may be followed by any other piece, so malformed input is met in many surroundings.
    const std::vector<std::string> pieces = {"a", "W", "g", " ", "\t", "\n", "é", "ß", utf8(box), utf8(0x4E2D),
                                             "\xFF", "\xE2\x94", "{#font(0)}", "—", "1", "@"};
    // The seed is fixed and the engine's output is defined by the C++ standard. Plain remainders
    // are used in place of a library distribution, whose results may differ between
    // implementations, so a failing iteration can be repeated anywhere.
    std::mt19937 rng(1234);
    for (int iteration = 0; iteration < 300; ++iteration) {
        std::string text;
        const int n = int(rng() % 40);
        for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
        // Assigns the whole flag word, which also drops the clip flags of an earlier iteration.
        // Directives are on for multiples of 3 and clipping for remainders of 1 modulo 4, so
        // iteration 9 is the first to combine both.
        layout.layout_flags = Slug_Layout_WrapDisable | (iteration % 3 == 0 ? Slug_Layout_FormatDirectives : 0u);
        if (iteration % 4 == 1) {
            layout.layout_flags |= Slug_Layout_ClippingPlanes | Slug_Layout_VerticalClip;
            layout.clip_left = 15.0f, layout.clip_right = 90.0f, layout.clip_top = -10.0f, layout.clip_bottom = 30.0f;
        }
        SCOPED_TRACE("text: " + text);
        // Starting from -1 keeps an entry that the count failed to write from passing as a true
        // zero.
        int32_t vertices[2] = {-1, -1}, triangles[2] = {-1, -1};
        slug_count_text_geometry(2, descs, &map, &layout, text.c_str(), int32_t(text.size()), vertices, triangles,
                                 nullptr, 0);
        // Every buffer gets room plus a guard band that must stay untouched.
        const int guard = 8;
        std::vector<Slug_Vertex4U> vbuf[2];
        std::vector<uint16_t> ibuf[2];
        Slug_Geometry_Buffer buffers[2];
        for (int f = 0; f < 2; ++f) {
            vbuf[f].assign(vertices[f] + guard, Slug_Vertex4U{});
            // The byte pattern fills the whole buffer, guard included, so any write past the
            // counted vertices changes the tail. The index buffer gets the same pattern as 16-bit
            // values.
            std::memset(vbuf[f].data(), 0xAB, vbuf[f].size() * sizeof(Slug_Vertex4U));
            ibuf[f].assign(triangles[f] * 3 + guard, 0xABAB);
            buffers[f] = {vbuf[f].data(), ibuf[f].data(), 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16};
        }
        Slug_Box2D bbox;
        Slug_Point2D exit;
        slug_build_text(2, descs, &map, &layout, text.c_str(), int32_t(text.size()), {0, 0}, buffers, &bbox, &exit,
                        nullptr, 0);
        for (int f = 0; f < 2; ++f) {
            // The build moves vertex_ptr and triangle_ptr forward as it writes, so their distance
            // from the start of the arrays is the number of bytes written. It must match the count
            // exactly: 4 vertices of 68 bytes make 272, and 2 triangles of three 16-bit indices
            // make 12.
            const auto vbytes = static_cast<uint8_t*>(buffers[f].vertex_ptr) - reinterpret_cast<uint8_t*>(vbuf[f].data());
            const auto ibytes = static_cast<uint8_t*>(buffers[f].triangle_ptr) - reinterpret_cast<uint8_t*>(ibuf[f].data());
            EXPECT_EQ(vbytes, vertices[f] * 68) << "font " << f;
            EXPECT_EQ(ibytes, triangles[f] * 3 * 2) << "font " << f;
            // A drawn glyph is a quad of 4 vertices and 2 triangles, clipped or not, so vertices
            // stay at twice the triangles.
            EXPECT_EQ(vertices[f], triangles[f] * 2);
            for (int g = 0; g < guard; ++g) EXPECT_EQ(ibuf[f][triangles[f] * 3 + g], 0xABAB);
            const auto* tail = reinterpret_cast<const uint8_t*>(vbuf[f].data() + vertices[f]);
            for (size_t b = 0; b < guard * sizeof(Slug_Vertex4U); ++b) ASSERT_EQ(tail[b], 0xAB);
            // Indices count from the start of each font's own buffer, so the bound is that font's
            // vertex count and not the sum of both.
            for (int i = 0; i < triangles[f] * 3; ++i) EXPECT_LT(ibuf[f][i], vertices[f]);
        }
        if (vertices[0] + vertices[1] == 0) {
            EXPECT_GT(bbox.min.x, bbox.max.x) << "nothing drawn gives an inverted box";
        }
        if (layout.layout_flags & Slug_Layout_ClippingPlanes) {
            for (int f = 0; f < 2; ++f)
                for (int v = 0; v < vertices[f]; ++v) {
                    // The text is built at origin (0, 0), so the clip values can be compared with
                    // vertex positions directly. At another origin they would have to be shifted
                    // first.
                    EXPECT_GE(vbuf[f][v].position.x, 15.0f);
                    EXPECT_LE(vbuf[f][v].position.x, 90.0f);
                    EXPECT_GE(vbuf[f][v].position.y, -10.0f);
                    EXPECT_LE(vbuf[f][v].position.y, 30.0f);
                }
        }
        layout.clip_left = layout.clip_right = layout.clip_top = layout.clip_bottom = 0.0f;
    }
}

TEST_F(TextOps, BoxDrawingCharacterMissingFromInterComesFromJetBrainsMono) {
    const uint32_t box = box_char_missing_from_inter(inter.desc.font_header, mono.desc.font_header);
    ASSERT_NE(box, 0u);
    const std::string text = "a" + utf8(box) + "b";
    int32_t vertices[2], triangles[2];
    slug_count_text_geometry(2, descs, &map, &layout, text.c_str(), int32_t(text.size()), vertices, triangles,
                             nullptr, 0);
    // "a" and "b" are two quads in Inter, the box character one quad in JetBrains Mono. Geometry
    // is counted under the font that supplies the glyph, not under the primary font of the text.
    EXPECT_EQ(vertices[0], 8);
    EXPECT_EQ(vertices[1], 4);
    EXPECT_EQ(triangles[1], 2);
    // Its advance is JetBrains Mono's, at the same em size.
    const std::string alone = utf8(box);
    const float in_set = measure(alone);
    // Passing one descriptor and no map measures with that font alone, which gives a reference
    // free of any fallback.
    const float mono_alone =
        slug_measure_text(1, &descs[1], nullptr, &layout, alone.c_str(), int32_t(alone.size()), 0, nullptr, nullptr,
                          nullptr, 0);
    EXPECT_FLOAT_EQ(in_set, mono_alone);
    EXPECT_GT(in_set, 0.0f);
    // Without the fallback the primary's missing glyph stands in.
    EXPECT_NE(slug_measure_text(1, &descs[0], nullptr, &layout, alone.c_str(), int32_t(alone.size()), 0, nullptr,
                                nullptr, nullptr, 0),
              mono_alone);
}

TEST_F(TextOps, FontMapRowsAndDirectivesChooseTheFallbackOrder) {
    // Two font types: type 7 prefers JetBrains Mono, type 0 Inter.
    const uint32_t types[2] = {0, 7};
    // The rows lie one after the other, two entries per type in the order of types: type 0 reads
    // {0, 1} and type 7 reads {1, 0}. Both letters after font(7) therefore come from font 1
    // although Inter has them too.
    const uint8_t rows[4] = {0, 1, 1, 0};
    const Slug_FontMap two{2, 2, types, rows};
    const std::string text = "{#font(7)}ab{#font(0)}cd";
    layout.layout_flags |= Slug_Layout_FormatDirectives;
    int32_t vertices[2], triangles[2];
    slug_count_text_geometry(2, descs, &two, &layout, text.c_str(), int32_t(text.size()), vertices, triangles,
                             nullptr, 0);
    EXPECT_EQ(vertices[0], 8);
    EXPECT_EQ(vertices[1], 8);
    // Directives take no advance but keep their bytes in the caret offsets.
    const auto xs = carets(text);
    EXPECT_FLOAT_EQ(xs[0], 0.0f);
    EXPECT_FLOAT_EQ(xs[10], 0.0f);  // in front of "a"
}

// A walk remembers the glyphs of the characters it has met; a font change
// in the middle must not reuse them. The same letters appear on both sides
// of each change, and the rows of a broken line are walked one after the
// other, across a change too.
TEST_F(TextOps, RepeatedLettersFollowEveryFontChange) {
    const uint32_t types[2] = {0, 7};
    const uint8_t rows[4] = {0, 1, 1, 0};
    const Slug_FontMap two{2, 2, types, rows};
    layout.layout_flags |= Slug_Layout_FormatDirectives;
    auto width = [&](const std::string& s) {
        return slug_measure_text(2, descs, &two, &layout, s.c_str(), int32_t(s.size()), 0, nullptr, nullptr,
                                 nullptr, 0);
    };
    const float inter_mm = width("mm"), mono_mm = width("{#font(7)}mm");
    // The later checks tell the fonts apart by the width of "mm" alone, so equal widths would make
    // them pass without proving anything.
    ASSERT_NE(inter_mm, mono_mm);

    const std::string text = "mm{#font(7)}mm{#font(0)}mm";
    int32_t vertices[2], triangles[2];
    slug_count_text_geometry(2, descs, &two, &layout, text.c_str(), int32_t(text.size()), vertices, triangles,
                             nullptr, 0);
    // Four letters in Inter make 16 vertices and the two between the directives make 8 in
    // JetBrains Mono. A glyph reused across a change would move 4 vertices from one count to the
    // other.
    EXPECT_EQ(vertices[0], 16);
    EXPECT_EQ(vertices[1], 8);
    EXPECT_FLOAT_EQ(width(text), width("mm") + width("{#font(7)}mm") + width("mm"));

    // One word per row: each row's span is the word's width in its own font.
    const std::string words = "mm {#font(7)}mm mm {#font(0)}mm";
    // The cast makes the constant unsigned and 32 bits wide before the complement, so just this
    // bit is cleared and the directive flag set above stays on.
    layout.layout_flags &= ~uint32_t{Slug_Layout_WrapDisable};
    const Slug_Break_Char breaks[] = {{' ', 0}};
    const uint32_t trims[] = {' '};
    Slug_LineData lines[8];
    const int32_t got = slug_break_text_lines(2, descs, &two, &layout, words.c_str(), int32_t(words.size()), 0,
                                              inter_mm + 1.0f, 1, breaks, 1, trims, nullptr, 8, lines);
    ASSERT_EQ(got, 4);
    // font(7) stays in force past the end of its row, so the third word, which has no directive in
    // front of it, is still measured in JetBrains Mono. The limit leaves room for one word but not
    // for two.
    const float expected[4] = {inter_mm, mono_mm, mono_mm, inter_mm};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(lines[i].lineSpan, expected[i]) << "row " << i;
}

TEST_F(TextOps, CaretPositionsIncreaseAndEndAtTheMeasuredWidth) {
    const uint32_t box = box_char_missing_from_inter(inter.desc.font_header, mono.desc.font_header);
    const std::vector<std::string> texts = {"ab", "Hello, World", "naïve café", "x" + utf8(box) + "y", " \tz",
                                            utf8(0x1F600) + "!"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto xs = carets(text);
        ASSERT_EQ(xs.size(), text.size() + 1);
        EXPECT_FLOAT_EQ(xs.front(), 0.0f);
        EXPECT_FLOAT_EQ(xs.back(), measure(text));
        // Below any real caret, so the first character passes the strict comparison at position 0.
        float previous = -1.0f;
        for (size_t i = 0; i < text.size(); ++i) {
            // UTF-8 continuation bytes have the top bits 10, which the mask 0xC0 isolates. None of
            // the texts starts with such a byte, so xs[i - 1] exists whenever it is read.
            const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
            if (continuation) {
                EXPECT_FLOAT_EQ(xs[i], xs[i - 1]) << "inside a character: its start";
            } else {
                // The comparison is strict, so each character must have an advance above zero, the
                // leading space and the tab in " \tz" included.
                EXPECT_GT(xs[i], previous);
                previous = xs[i];
            }
        }
        EXPECT_GT(xs.back(), previous);
    }
}

TEST_F(TextOps, LocateFindsTheNearestCaretOnTheFirstLine) {
    const std::string text = "abc\ndef";
    const auto xs = carets(text);
    struct Case {
        float x;
        int32_t offset;
    } cases[] = {{-5.0f, 0}, {xs[1] * 0.4f, 0}, {xs[1] * 0.6f, 1}, {(xs[2] + xs[3]) * 0.5f + 0.01f, 3}, {1000.0f, 3}};
    for (const Case& c : cases) {
        Slug_Location_Data location;
        const int32_t offset = slug_locate_text_position(2, descs, &map, &layout, text.c_str(), int32_t(text.size()),
                                                         c.x, &location, 0);
        EXPECT_EQ(offset, c.offset) << "x = " << c.x;
        EXPECT_EQ(location.text_offset, c.offset);
        EXPECT_FLOAT_EQ(location.position_x, xs[c.offset]);
    }
}

namespace {

// Byte offsets from the start of the text, not lengths: trim is where the row ends without its
// trailing trim characters, and full is where the next row starts.
struct Row {
    int32_t start, trim, full;
};

// Calls the breaker until it reports no more rows and joins the batches into one list. The breaker
// returns ends only, so each start is taken from the full end of the row before it, also across a
// batch boundary.
std::vector<Row> break_all(TextOps*, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                           const Slug_Layout_Data* layout, const std::string& text, float max_width,
                           std::vector<Slug_Break_Char> breaks, std::vector<uint32_t> trims, int capacity = 64,
                           int* calls = nullptr) {
    std::vector<Row> out;
    std::vector<Slug_LineData> rows(capacity);
    Slug_LineData previous{};
    bool have_previous = false;
    int start = 0;
    // The bound ends the loop even if the breaker kept returning rows without moving forward.
    for (int call = 0; call < 100; ++call) {
        const int32_t n = slug_break_text_lines(2, descs, map, layout, text.c_str(), int32_t(text.size()), 0,
                                                max_width, int32_t(breaks.size()), breaks.data(),
                                                int32_t(trims.size()), trims.data(),
                                                have_previous ? &previous : nullptr, capacity, rows.data());
        // Counts the last call too, the one that returns no rows.
        if (calls) *calls = call + 1;
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) {
            out.push_back({start, rows[i].trimTextLength, rows[i].fullTextLength});
            start = rows[i].fullTextLength;
        }
        // The last row is copied out because the next call fills the same array while it reads
        // this record to find where to go on. The first call gets a null pointer instead and
        // starts at the beginning of the text.
        previous = rows[n - 1];
        have_previous = true;
    }
    return out;
}

const std::vector<Slug_Break_Char> k_text_area_breaks = {{'\t', 0}, {' ', 0}, {'-', 0}, {'\n', 1}, {'\r', 3}};
// The hyphen is a break character but not a trim character, so it stays inside the visible part of
// its row, while spaces, tabs and line ends at a row's end fall between trim and full.
const std::vector<uint32_t> k_text_area_trims = {'\t', '\n', '\r', ' '};

}  // namespace

TEST_F(TextOps, LineBreakingGivesByteOffsetsOfTrimAndFullEnds) {
    struct Case {
        std::string text;
        bool wrap;
        float max_width;
        std::vector<Row> rows;
    };
    const float word = measure("word");
    // In "word word  word" the words start at 0, 5 and 11. One and a half word widths hold a
    // single word, and the second row trims at 9 but ends at 11, because both spaces belong to the
    // row they follow. In "well-known" the first row has trim and full at 5, right behind the
    // hyphen.
    const std::vector<Case> cases = {
        {"a\nbb\nccc", false, 0.0f, {{0, 1, 2}, {2, 4, 5}, {5, 8, 8}}},
        {"ab\n", false, 0.0f, {{0, 2, 3}, {3, 3, 3}}},  // a final empty row after a trailing break
        {"", false, 0.0f, {{0, 0, 0}}},
        {"x\r\ny", false, 0.0f, {{0, 1, 3}, {3, 4, 4}}},  // CR LF is one break
        {"word word  word", true, word * 1.5f, {{0, 4, 5}, {5, 9, 11}, {11, 15, 15}}},
        {"well-known", true, std::max(measure("well-"), measure("known")) + 0.5f, {{0, 5, 5}, {5, 10, 10}}},
        {"wordword", true, word * 1.2f, {{0, 4, 4}, {4, 8, 8}}},  // no break point: break anywhere
        {"word word", false, 1.0f, {{0, 9, 9}}},                   // wrap off: hard breaks only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        layout.layout_flags = c.wrap ? 0u : Slug_Layout_WrapDisable;
        const auto rows = break_all(this, descs, &map, &layout, c.text, c.max_width, k_text_area_breaks,
                                    k_text_area_trims);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].start, c.rows[i].start) << "row " << i;
            EXPECT_EQ(rows[i].trim, c.rows[i].trim) << "row " << i;
            EXPECT_EQ(rows[i].full, c.rows[i].full) << "row " << i;
        }
    }
}

// The text holds 64 letters and 63 line feeds, 127 bytes, so the last row starts at 126. With room
// for 64 rows the first call fills the array exactly and cannot show that the text is finished; a
// second call has to. With room for 10 the rows arrive as six full batches and one of four.
TEST_F(TextOps, LineBreakingContinuesAfterAFullBatch) {
    std::string text;
    for (int i = 0; i < 64; ++i) text += (i ? "\nx" : "x");
    int calls = 0;
    const auto rows = break_all(this, descs, &map, &layout, text, 0.0f, {{'\n', 1}}, {' ', '\t'}, 64, &calls);
    EXPECT_EQ(rows.size(), 64u);
    EXPECT_EQ(calls, 2) << "the call after exactly 64 rows returns 0";
    const auto small = break_all(this, descs, &map, &layout, text, 0.0f, {{'\n', 1}}, {' ', '\t'}, 10, &calls);
    EXPECT_EQ(small.size(), 64u);
    EXPECT_EQ(small.back().start, int32_t(text.size()) - 1);
}

// One memo carried through calls whose faces or fallback order change in
// between, as a document's layout would if its fonts were swapped: every
// call must give what the same call without a memo gives. A memo that kept
// its look-ups across such a change would hand out the other face's glyphs
// (Inter's and JetBrains Mono's letters differ in width).
TEST_F(TextOps, AGlyphMemoGivesThePlainResultsAndStartsOverWhenFacesOrOrderChange) {
    const uint32_t types[2] = {0, 7};
    const uint8_t inter_first[4] = {0, 1, 1, 0};
    const uint8_t mono_first[4] = {1, 0, 0, 1};
    struct Case {
        const char* name;
        bool swap_faces;
        const uint8_t* rows;
    };
    // The order matters, since a single memo passes through the cases: faces change, change back,
    // and then the fallback order changes with the faces left alone. Each step leaves the memo
    // with look-ups that are wrong for the next one.
    const Case cases[] = {
        {"inter, mono", false, inter_first},
        {"faces swapped", true, inter_first},
        {"back to the first faces", false, inter_first},
        {"fallback order swapped", false, mono_first},
    };
    const std::string texts[] = {"mm ii WW mm", "mm {#font(7)}Wii mm {#font(0)}iW mim", "{#font(7)}mi-mi\nmi im"};
    const Slug_Break_Char breaks[] = {{' ', 0}, {'-', 0}, {'\n', Slug_Break_Hard}};
    const uint32_t trims[] = {' '};
    layout.layout_flags = Slug_Layout_FormatDirectives;
    Slug_Glyph_Memo* memo = slug_glyph_memo_create();
    for (const Case& c : cases) {
        // The array is rebuilt for each case and may well sit at the same address as before, so a
        // memo that compared just the pointer would miss the swap.
        Slug_Font_Desc faces[2] = {c.swap_faces ? mono.desc : inter.desc, c.swap_faces ? inter.desc : mono.desc};
        const Slug_FontMap two{2, 2, types, c.rows};
        for (const std::string& text : texts) {
            const int32_t n = int32_t(text.size());
            layout.layout_flags |= Slug_Layout_WrapDisable;
            // Compared exactly, not within a tolerance: remembering glyphs must not alter the
            // result by even one rounding step.
            EXPECT_EQ(slug_measure_text_memo(memo, 2, faces, &two, &layout, text.c_str(), n),
                      slug_measure_text(2, faces, &two, &layout, text.c_str(), n, 0, nullptr, nullptr, nullptr, 0))
                << c.name << ": " << text;
            layout.layout_flags &= ~uint32_t{Slug_Layout_WrapDisable};
            for (const float max_width : {30.0f, 60.0f, 1000.0f}) {
                Slug_LineData plain[16], memoized[16];
                const int32_t got = slug_break_text_lines(2, faces, &two, &layout, text.c_str(), n, 0, max_width, 3,
                                                          breaks, 1, trims, nullptr, 16, plain);
                // The row count is asserted first because entries behind the returned count are
                // not filled in and must not be compared.
                ASSERT_EQ(slug_break_text_lines_memo(memo, 2, faces, &two, &layout, text.c_str(), n, max_width, 3,
                                                     breaks, 1, trims, nullptr, 16, memoized),
                          got)
                    << c.name << ": " << text << " at " << max_width;
                for (int32_t i = 0; i < got; ++i) {
                    EXPECT_EQ(memoized[i].trimTextLength, plain[i].trimTextLength) << c.name << ": " << text;
                    EXPECT_EQ(memoized[i].fullTextLength, plain[i].fullTextLength) << c.name << ": " << text;
                    EXPECT_EQ(memoized[i].lineSpan, plain[i].lineSpan) << c.name << ": " << text << " row " << i;
                }
            }
        }
    }
    slug_glyph_memo_destroy(memo);
}

TEST_F(TextOps, SpanOfARowExcludesTrailingWhitespace) {
    layout.layout_flags = 0;
    Slug_LineData rows[4];
    const std::string text = "ab   cd";
    const uint32_t trims[] = {' '};
    const Slug_Break_Char breaks[] = {{' ', 0}};
    // The limit holds "ab", two spaces and "c", so "cd" must go to the second row. The first row
    // takes all three spaces and ends at byte 5, yet its span is that of "ab" alone.
    const int32_t n = slug_break_text_lines(2, descs, &map, &layout, text.c_str(), int32_t(text.size()), 0,
                                            measure("ab  c"), 1, breaks, 1, trims, nullptr, 4, rows);
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(rows[0].lineSpan, measure("ab"));
    EXPECT_EQ(rows[0].fullTextLength, 5);
    EXPECT_TRUE(rows[1].lineFlags & Slug_Line_Last);
}

namespace {
std::vector<std::string> g_log_lines;
// The line arrives as a view, so it is copied into a string that can still be read after the
// logging call has returned.
void capture(Log_Level, std::string_view line, void*) { g_log_lines.emplace_back(line); }
}  // namespace

TEST_F(TextOps, ARangeIsCappedAt65536VerticesWithOneWarningAndBuildAgrees) {
    const std::string text(20000, 'x');
    log_set_sink(capture, nullptr);
    g_log_lines.clear();
    int32_t vertices[2], triangles[2];
    slug_count_text_geometry(2, descs, &map, &layout, text.c_str(), int32_t(text.size()), vertices, triangles,
                             nullptr, 0);
    // 20000 letters would need 80000 vertices. The cap of 65536 is 16384 whole quads, or 32768
    // triangles, and is also the largest number of vertices that 16-bit indices can address.
    EXPECT_EQ(vertices[0], 65536);
    EXPECT_EQ(triangles[0], 32768);
    EXPECT_EQ(g_log_lines.size(), 1u);
    std::vector<Slug_Vertex4U> v(65536);
    std::vector<uint32_t> idx(32768 * 3);
    // The arrays have exactly the capped size, so the build must stop where the count did. The
    // second font gets null pointers because no letter of this text comes from it.
    Slug_Geometry_Buffer buffers[2] = {{v.data(), idx.data(), 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index32},
                                       {nullptr, nullptr, 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16}};
    slug_build_text(2, descs, &map, &layout, text.c_str(), int32_t(text.size()), {0, 0}, buffers, nullptr, nullptr,
                    nullptr, 0);
    log_set_sink(nullptr, nullptr);
    EXPECT_EQ(static_cast<Slug_Vertex4U*>(buffers[0].vertex_ptr) - v.data(), 65536);
    // The last index refers to the last vertex, 65535.
    EXPECT_EQ(idx.back(), 65535u) << "32-bit indices are written whole";
}

TEST_F(TextOps, ExitAndBoxFollowThePen) {
    const std::string text = "Hi ";
    int32_t vertices[2], triangles[2];
    slug_count_text_geometry(2, descs, &map, &layout, text.c_str(), 3, vertices, triangles, nullptr, 0);
    std::vector<Slug_Vertex4U> v(vertices[0]);
    std::vector<uint16_t> idx(triangles[0] * 3);
    Slug_Geometry_Buffer buffers[2] = {{v.data(), idx.data(), 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16},
                                       {nullptr, nullptr, 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16}};
    Slug_Box2D box;
    Slug_Point2D exit;
    slug_build_text(2, descs, &map, &layout, text.c_str(), 3, {0, 0}, buffers, &box, &exit, nullptr, 0);
    // The exit point is the pen after the whole string, so it includes the trailing space. The box
    // covers drawn glyphs only, which is why its right edge stays short of the exit.
    EXPECT_FLOAT_EQ(exit.x, measure(text));
    // The font key is a height in em units, so it is multiplied by the font size to compare with
    // the box.
    const float cap = GetFontKeyData(inter.desc.font_header, Slug_Key_HITE)[0] * layout.font_size;
    EXPECT_NEAR(box.min.y, -cap, 0.5f) << "capitals sit above the baseline, y down";
    EXPECT_NEAR(box.max.y, 0.0f, 0.5f);
    EXPECT_LT(box.max.x, exit.x);
}

TEST_F(TextOps, ClipPlanesAreRelativeToTheRunStart) {
    const std::string text = "Clipped text";
    layout.layout_flags = Slug_Layout_WrapDisable | Slug_Layout_ClippingPlanes | Slug_Layout_VerticalClip;
    layout.clip_left = 10.0f, layout.clip_right = 40.0f, layout.clip_top = -8.0f, layout.clip_bottom = 2.0f;
    int32_t vertices[2], triangles[2];
    slug_count_text_geometry(2, descs, &map, &layout, text.c_str(), int32_t(text.size()), vertices, triangles,
                             nullptr, 0);
    ASSERT_GT(vertices[0], 0);
    std::vector<Slug_Vertex4U> v(vertices[0]);
    std::vector<uint16_t> idx(triangles[0] * 3);
    Slug_Geometry_Buffer buffers[2] = {{v.data(), idx.data(), 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16},
                                       {nullptr, nullptr, 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16}};
    slug_build_text(2, descs, &map, &layout, text.c_str(), int32_t(text.size()), {100, 50}, buffers, nullptr, nullptr,
                    nullptr, 0);
    EXPECT_EQ(static_cast<Slug_Vertex4U*>(buffers[0].vertex_ptr) - v.data(), vertices[0]);
    for (const auto& vertex : v) {
        // The run starts at (100, 50), so left 10 and right 40 become 110 and 140, and top -8 and
        // bottom 2 become 42 and 52.
        EXPECT_GE(vertex.position.x, 110.0f);
        EXPECT_LE(vertex.position.x, 140.0f);
        EXPECT_GE(vertex.position.y, 42.0f);
        EXPECT_LE(vertex.position.y, 52.0f);
    }
    // A trimmed side is not dilated: its normal is zero.
    bool trimmed = false;
    // An exact comparison works because a cut edge is placed on the plane itself. At least one
    // glyph has to cross the left plane for this to hold.
    for (const auto& vertex : v) trimmed |= vertex.position.x == 110.0f && vertex.position.z == 0.0f;
    EXPECT_TRUE(trimmed);
}
