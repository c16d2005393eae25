// Cell text buffer limits, the raw-value formatter and the plain text of a
// cell content.
#include "vxui_grid_cell_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

// Turns grid cell data into text and compares the result with exact strings. The makers build a
// cell whose kind agrees with the one field they fill, and the formatter test pairs such cells
// with a column type and a format in a table. The content test does the same with one content
// object per row. The buffer test moves the used count by hand to reach the edge quickly, and
// checks both where the returned view points and how far the count advanced.
Grid_Cell_Value make_i64(int64_t v) {
    Grid_Cell_Value c{};
    c.kind = Grid_Cell_Kind::I64;
    c.i64 = v;
    return c;
}
Grid_Cell_Value make_f64(double v) {
    Grid_Cell_Value c{};
    c.kind = Grid_Cell_Kind::F64;
    c.f64 = v;
    return c;
}
// The texts passed in here are string literals, so they outlive the cells that carry them.
Grid_Cell_Value make_str(std::string_view v) {
    Grid_Cell_Value c{};
    c.kind = Grid_Cell_Kind::String;
    c.str = v;
    return c;
}

// Looks only at where the view starts, which tells text stored in the buffer from text kept
// elsewhere.
bool inside(const Cell_Text_Buffer& b, std::string_view s) {
    return s.data() >= b.data && s.data() < b.data + CELL_TEXT_BUFFER_SIZE;
}

}  // namespace

TEST(Cell_Text_Buffer, CopyAndPrintfStopAtTheLastByte) {
    auto buf = std::make_unique<Cell_Text_Buffer>();
    cell_text_buf_clear(buf.get());
    // Six bytes stay free: seven characters would end at 65537 and are refused, while six end
    // exactly at 65536, as a copy needs no terminator.
    buf->used = 65530;
    std::string seven = "1234567";
    std::string_view got = cell_text_buf_copy(buf.get(), seven);
    EXPECT_EQ(got.data(), seven.data());  // did not fit: the caller's own string
    EXPECT_EQ(buf->used, 65530);
    got = cell_text_buf_copy(buf.get(), "123456");
    EXPECT_TRUE(inside(*buf, got));
    EXPECT_EQ(buf->used, 65536);

    // Exactly as many free bytes as the text: the terminator would cut it,
    // so the text goes to temporary memory; one byte more keeps it.
    buf->used = 65536 - 5;
    got = cell_text_buf_printf(buf.get(), "%d", 12345);
    EXPECT_EQ(got, "12345");
    EXPECT_FALSE(inside(*buf, got));
    EXPECT_EQ(buf->used, 65536 - 5);
    // Five characters and the terminator fill the six free bytes, yet the count grows by five
    // only, to 65535, so the terminator is not counted as used.
    buf->used = 65536 - 6;
    got = cell_text_buf_printf(buf.get(), "%d", 12345);
    EXPECT_EQ(got, "12345");
    EXPECT_TRUE(inside(*buf, got));
    EXPECT_EQ(buf->used, 65535);

    // A null buffer is allowed: both calls still return the complete text.
    EXPECT_EQ(cell_text_buf_concat(nullptr, "<", "x", ">"), "<x>");
    EXPECT_EQ(cell_text_buf_printf(nullptr, "%s-%d", "a", 1), "a-1");
}

TEST(Grid_Format, ValuesUnderEachFormat) {
    using K = Grid_Format_Kind;
    using T = Grid_Column_Type;
    // The column type is separate from the value's own kind, so a row can ask for a conversion,
    // such as a double shown in an Int64 column.
    struct Case {
        Grid_Cell_Value value;
        T type;
        K kind;
        int64_t precision;
        std::string expected;
    };
    Grid_Cell_Value none{};
    Grid_Cell_Value f32{};
    f32.kind = Grid_Cell_Kind::F32;
    f32.f32 = 3e9f;  // beyond i32: saturates
    // Precision -1 selects the default: one decimal for scaled bytes and percentages, two for a
    // Float64 number. Doubles shown as Int64 drop their fraction toward zero, clamp at the limit
    // and turn NaN into 0. Bool tests for non-zero, so -0.0 is false and NaN true, and a string is
    // true when it has characters, even "no".
    const Case cases[] = {
        {make_i64(1023), T::Int64, K::Bytes, -1, "1023 B"},
        {make_i64(1024), T::Int64, K::Bytes, -1, "1.0 KB"},
        {make_i64(-5), T::Int64, K::Bytes, -1, "0 B"},
        {make_i64(int64_t(1) << 40), T::Int64, K::Bytes, -1, "1.0 TB"},
        {make_i64(3 << 20), T::Int64, K::Bytes, 2, "3.00 MB"},
        {make_f64(1.5), T::Float64, K::Number, -1, "1.50"},
        {make_f64(3.9), T::Int64, K::Number, -1, "3"},
        {make_f64(-3.9), T::Int64, K::Default, -1, "-3"},
        {make_f64(1e300), T::Int64, K::Number, -1, "9223372036854775807"},
        {make_f64(NAN), T::Int64, K::Number, -1, "0"},
        {f32, T::Int32, K::Number, -1, "2147483647"},
        {make_f64(12.345), T::Float64, K::Percentage, -1, "12.3%"},
        {make_f64(-0.0), T::Float64, K::Bool, -1, "false"},
        {make_f64(NAN), T::Float64, K::Bool, -1, "true"},
        {make_str("no"), T::String, K::Bool, -1, "true"},
        {make_str(""), T::String, K::Text, -1, ""},
        {make_f64(7.8), T::String, K::Text, -1, "7"},
        {make_i64(19000), T::Date32, K::Default, -1, "19000"},
        {make_str("abc"), T::Int64, K::Number, -1, ""},
        {make_i64(1), T(99), K::Default, -1, ""},
    };
    for (const Case& c : cases) {
        Grid_Value_Format f;
        f.kind = c.kind;
        f.precision = c.precision;
        EXPECT_EQ(grid_format_cell_value(&c.value, c.type, &f, nullptr), c.expected)
            << int(c.kind) << " -> " << c.expected;
    }
    // One format serves all the checks below, so each setting stays in force for the later ones.
    // The affixes wrap "<5>" and "<yes>" but neither the null text nor the custom text.
    Grid_Value_Format f;
    f.prefix = "<";
    f.suffix = ">";
    EXPECT_EQ(grid_format_cell_value(&none, T::Int64, &f, nullptr), "");  // no value: no affixes
    f.null_text = "null";
    EXPECT_EQ(grid_format_cell_value(&none, T::Int64, &f, nullptr), "null");
    const Grid_Cell_Value five = make_i64(5), two = make_i64(2);
    EXPECT_EQ(grid_format_cell_value(&five, T::Int64, &f, nullptr), "<5>");
    f.kind = K::Custom;
    f.custom_text = "%s%n";  // a text, never a format
    EXPECT_EQ(grid_format_cell_value(&five, T::Int64, &f, nullptr), "%s%n");
    f.kind = K::Bool;
    f.true_text = "yes";
    EXPECT_EQ(grid_format_cell_value(&two, T::Bool, &f, nullptr), "<yes>");
}

TEST(Grid_Format, PlainTextOfContents) {
    std::string_view options[] = {"a", "b"};
    struct Case {
        Cell_Content content;
        std::string expected;
    };
    auto text = [](std::string_view t) {
        Text_Content c;
        c.text = t;
        return c;
    };
    // The icon is filled in to show that it stays out of the plain text.
    auto tree = [](std::string_view t) {
        Tree_Content c;
        c.icon = "icon";
        c.text = t;
        return c;
    };
    auto number = [](double v, Number_Format f) {
        Number_Content c;
        c.value = v;
        c.format = f;
        return c;
    };
    auto progress = [](float v, bool show) {
        Progress_Content c;
        c.value = v;
        c.show_text = show;
        return c;
    };
    // Percent here scales by 100 (0.123 gives 12.3%), unlike the Percentage format of raw values,
    // which prints 12.345 as 12.3%. Progress rounds 42.6 to 43, while Integer cuts -7.9 to -7. The
    // first Boolean flag alone picks the box, and a dropdown index outside 0 to 1 gives empty
    // text.
    const Case cases[] = {
        {text("t"), "t"},
        {tree("leaf"), "leaf"},
        {number(-2.5, Number_Format::Currency), "-$2.50"},
        {number(0.123, Number_Format::Percent), "12.3%"},
        {number(-7.9, Number_Format::Integer), "-7"},
        {number(0.5, Number_Format(9)), "0.5"},
        {progress(0.426f, true), "43%"},
        {progress(0.426f, false), ""},
        {Boolean_Content{true, false}, "\u2611"},
        {Boolean_Content{false, true}, "\u2610"},
        {Dropdown_Content{1, options, true}, "b"},
        {Dropdown_Content{2, options, true}, ""},
        {Dropdown_Content{-1, options, true}, ""},
        {Sparkline_Content{}, ""},
        {std::monostate{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cell_content_plain_text(&c.content), c.expected) << c.expected;
}
