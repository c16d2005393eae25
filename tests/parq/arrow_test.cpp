/*
 * Checks columnar arrays from allocation to release, single-cell reads through a table, and the
 * joining of several arrays into one. Small builder helpers turn vectors of optionals into arrays
 * with a validity bitmap in buffer 0 and the layout's own buffers after it; the tests read them
 * back through the view functions, often as short text from cell_text. Each test owns a Counted,
 * whose allocator serves the arrays it builds, so those arrays must be freed before the test's
 * scope ends. Arrays put together by hand on the stack stand in for ones that the library did not
 * allocate.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "arrow_array.h"
#include "arrow_concat.h"
#include "arrow_view.h"

namespace {

// The allocator is built from the address of state, so state must be declared first. The
// destructor runs at the end of the test and fails it if any byte is still live.
struct Counted {
    Arrow_Counting_State state{};
    Arrow_Allocator allocator = arrow_counting_allocator(&state);
    ~Counted() { EXPECT_EQ(state.live, 0) << "leaked bytes"; }
};

// Fills buffer 0 with one bit per row, set meaning valid, and recounts null_count from zero. It
// returns void because ASSERT_TRUE needs that; the builders, which return a pointer, use
// EXPECT_TRUE. valid must not hold more entries than the array has rows.
void set_validity(Arrow_Array* a, const std::vector<bool>& valid) {
    // Rounded up to whole bytes: 8 rows take one byte, 9 rows take two.
    ASSERT_TRUE(array_reserve_slot(a, 0, (a->length + 7) / 8));
    a->null_count = 0;
    // Without rows there are no bits to write, so the slot's pointer is not touched.
    if (a->length == 0) return;
    auto* bits = static_cast<uint8_t*>(const_cast<void*>(a->buffers[0]));
    // All rows start as valid and only the nulls are cleared below. Bits past the last row in the
    // final byte stay set.
    std::memset(bits, 0xFF, static_cast<size_t>((a->length + 7) / 8));
    for (size_t i = 0; i < valid.size(); i++)
        if (!valid[i]) arrow_bit_clear(bits, int64_t(i)), a->null_count++;
}

// Builds a two-buffer array of T: validity, then the values side by side. A null row still takes
// up a slot, filled with T{}, so later rows keep their positions: {-1, null} as int8_t gives the
// bytes -1, 0 and a null_count of 1.
template <typename T>
Arrow_Array* make_fixed(Arrow_Allocator al, const std::vector<std::optional<T>>& values) {
    Arrow_Array* a = array_init(int64_t(values.size()), al);
    array_allocate_buffers(a, 2);
    std::vector<bool> valid;
    for (auto& v : values) valid.push_back(v.has_value());
    set_validity(a, valid);
    EXPECT_TRUE(array_reserve_slot(a, 1, int64_t(values.size() * sizeof(T))));
    auto* dst = static_cast<T*>(const_cast<void*>(a->buffers[1]));
    for (size_t i = 0; i < values.size(); i++) dst[i] = values[i].value_or(T{});
    return a;
}

// Builds validity, 32-bit offsets and joined bytes. There is one offset more than rows, and row i
// spans offsets[i] to offsets[i + 1]. A null adds no bytes and repeats the last offset: {"abc",
// null} gives offsets {0, 3, 3} over "abc". An empty string has the same zero-length range and
// differs from a null only in its validity bit.
Arrow_Array* make_strings(Arrow_Allocator al, const std::vector<std::optional<std::string>>& values) {
    Arrow_Array* a = array_init(int64_t(values.size()), al);
    array_allocate_buffers(a, 3);
    std::vector<bool> valid;
    std::string data;
    std::vector<int32_t> offsets{0};
    for (auto& v : values) {
        valid.push_back(v.has_value());
        if (v) data += *v;
        offsets.push_back(int32_t(data.size()));
    }
    set_validity(a, valid);
    EXPECT_TRUE(array_reserve_slot(a, 1, int64_t(offsets.size() * 4)));
    std::memcpy(const_cast<void*>(a->buffers[1]), offsets.data(), offsets.size() * 4);
    EXPECT_TRUE(array_reserve_slot(a, 2, int64_t(data.size())));
    // memcpy needs valid pointers even for a size of zero, so a column without any bytes skips it.
    if (!data.empty()) std::memcpy(const_cast<void*>(a->buffers[2]), data.data(), data.size());
    return a;
}

Arrow_Array* make_bools(Arrow_Allocator al, const std::vector<std::optional<bool>>& values) {
    Arrow_Array* a = array_init(int64_t(values.size()), al);
    array_allocate_buffers(a, 2);
    std::vector<bool> valid;
    for (auto& v : values) valid.push_back(v.has_value());
    set_validity(a, valid);
    EXPECT_TRUE(array_reserve_slot(a, 1, int64_t((values.size() + 7) / 8)));
    auto* bits = static_cast<uint8_t*>(const_cast<void*>(a->buffers[1]));
    // Only true rows write a bit, so false rows read as false only if the reserved slot starts out
    // zeroed.
    for (size_t i = 0; i < values.size(); i++)
        if (values[i].value_or(false)) arrow_bit_set(bits, int64_t(i));
    return a;
}

// A list of int32 lists; nullopt rows are null lists.
Arrow_Array* make_int_lists(Arrow_Allocator al, const std::vector<std::optional<std::vector<int32_t>>>& rows) {
    // The offsets count elements of the single child array, not bytes. Rows {1, 2} and null give
    // offsets {0, 2, 2} and a child of two elements.
    Arrow_Array* a = array_init(int64_t(rows.size()), al);
    array_allocate_buffers(a, 2);
    std::vector<bool> valid;
    std::vector<std::optional<int32_t>> elems;
    std::vector<int32_t> offsets{0};
    for (auto& r : rows) {
        valid.push_back(r.has_value());
        if (r)
            for (int32_t v : *r) elems.push_back(v);
        offsets.push_back(int32_t(elems.size()));
    }
    set_validity(a, valid);
    EXPECT_TRUE(array_reserve_slot(a, 1, int64_t(offsets.size() * 4)));
    std::memcpy(const_cast<void*>(a->buffers[1]), offsets.data(), offsets.size() * 4);
    // The pointer table comes from the same allocator as the arrays, because releasing the list
    // also frees the table and the child.
    a->children = static_cast<Arrow_Array**>(arrow_alloc(al, sizeof(Arrow_Array*)));
    a->children[0] = make_fixed<int32_t>(al, elems);
    a->n_children = 1;
    return a;
}

// The prefix names the kind, so a test fails when a value is right but comes back in the wrong
// width. F32 prints no value; tests that expect one compare v.f32 directly.
std::string cell_text(const Grid_Cell_Value& v) {
    switch (v.kind) {
    case Grid_Cell_Kind::None: return "none";
    case Grid_Cell_Kind::Bool: return v.b ? "true" : "false";
    case Grid_Cell_Kind::I32: return "i32:" + std::to_string(v.i32);
    case Grid_Cell_Kind::I64: return "i64:" + std::to_string(v.i64);
    case Grid_Cell_Kind::U64: return "u64:" + std::to_string(v.u64);
    case Grid_Cell_Kind::F32: return "f32";
    case Grid_Cell_Kind::F64: return "f64:" + std::to_string(v.f64);
    case Grid_Cell_Kind::String: return "s:" + std::string(v.str);
    default: return "other";
    }
}

TEST(ArrowArray, LifecycleFreesEverythingOnce) {
    Counted c;
    Arrow_Array* empty = array_init(0, c.allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->n_buffers, 0);
    array_allocate_buffers(empty, 2);
    EXPECT_TRUE(array_reserve_slot(empty, 0, 0));
    EXPECT_EQ(array_get_buffer(empty, 0).size, 0);
    // Row 0 lies outside an array of length 0 and counts as null.
    EXPECT_TRUE(array_is_null(empty, 0));

    Arrow_Array* list = make_int_lists(c.allocator, {std::vector<int32_t>{1, 2}, std::nullopt});
    Arrow_Array* child = list->children[0];
    array_release(list);
    // array_release frees what the record holds but not the record itself, which stays readable
    // until array_free. A null release marks it as already released, and array_free must still
    // accept it in that state.
    EXPECT_EQ(list->release, nullptr);
    array_release(list);  // a second release frees nothing
    EXPECT_EQ(list->children, nullptr);
    (void)child;
    array_free(list, c.allocator);
    array_free(empty, c.allocator);
}

TEST(ArrowArray, GetBufferRefusesWhatItCannotBound) {
    Counted c;
    Arrow_Array* a = make_fixed<int32_t>(c.allocator, {1, 2});
    // Two int32 values, 4 bytes each.
    EXPECT_EQ(array_get_buffer(a, 1).size, 8);
    EXPECT_EQ(array_get_buffer(a, 2).data, nullptr);   // i == n_buffers
    EXPECT_EQ(array_get_buffer(a, -1).data, nullptr);
    auto* priv = static_cast<Arrow_Array_Private*>(a->private_data);
    // Flipping one bit of the tag makes the array look like one from elsewhere, whose buffer sizes
    // are unknown. The same flip below restores it before the array is freed.
    priv->tag ^= 1;  // not one of ours any more
    EXPECT_EQ(array_get_buffer(a, 1).data, nullptr);
    priv->tag ^= 1;
    array_free(a, c.allocator);

    // A refused allocation leaves the buffer as it was.
    Arrow_Counting_State capped{};
    capped.cap = 1024;
    Arrow_Allocator small = arrow_counting_allocator(&capped);
    Arrow_Array* b = array_init(10, small);
    array_allocate_buffers(b, 2);
    // The record and its buffer table fit under the cap of 1024 bytes, while this request for
    // 1048576 does not.
    EXPECT_FALSE(array_reserve_slot(b, 1, 1 << 20));
    EXPECT_EQ(array_get_buffer(b, 1).data, nullptr);
    array_free(b, small);
    // This state is not inside a Counted, so its balance is checked by hand.
    EXPECT_EQ(capped.live, 0);
}

TEST(ArrowView, TableDispatchByType) {
    Counted c;
    Arrow_Array* cols[] = {
        make_fixed<int8_t>(c.allocator, {int8_t(-1), std::nullopt}),
        make_fixed<uint8_t>(c.allocator, {uint8_t(255), 0}),
        make_fixed<uint32_t>(c.allocator, {4294967295u, 1}),
        make_fixed<uint64_t>(c.allocator, {0x8000000000000000ull, 2}),
        make_strings(c.allocator, {std::string("abc"), std::nullopt}),
        make_bools(c.allocator, {true, false}),
        make_fixed<double>(c.allocator, {2.5, std::nullopt}),
    };
    Arrow_Type types[] = {Arrow_Type::INT8,   Arrow_Type::UINT8,  Arrow_Type::UINT32, Arrow_Type::UINT64,
                          Arrow_Type::STRING, Arrow_Type::BOOL, Arrow_Type::DOUBLE};
    // The fields are the columns and their count, the types and their count, then the numbers of
    // rows and columns.
    Arrow_Table t{cols, 7, types, 7, 2, 7};
    struct Case {
        int64_t row, col;
        const char* want;
    } cases[] = {
        {0, 0, "i32:-1"}, {1, 0, "none"}, {0, 1, "i32:255"}, {0, 2, "i64:4294967295"},
        {0, 3, "u64:9223372036854775808"}, {0, 4, "s:abc"}, {1, 4, "none"}, {0, 5, "true"},
        {1, 5, "false"}, {0, 6, "f64:2.500000"}, {1, 6, "none"}, {-1, 0, "none"}, {2, 0, "none"},
        {0, 7, "none"},
    };
    // Narrow integers widen to I32, so uint8 255 stays positive. The uint32 4294967295 does not
    // fit there and becomes I64, and the uint64 2^63 does not fit I64 and stays U64. Row -1, row 2
    // and column 7 lie outside the table and give none.
    for (const Case& k : cases) EXPECT_EQ(cell_text(arrow_table_get_value(&t, k.row, k.col)), k.want) << k.row << "," << k.col;

    // A column without a type falls back to strings, then 64-bit integers.
    Arrow_Table untyped{cols, 7, types, 3, 2, 7};
    // The type count is 3, so column 4 has no type even though the types array goes on.
    EXPECT_EQ(cell_text(arrow_table_get_value(&untyped, 0, 4)), "s:abc");
    Arrow_Array* nulls[] = {nullptr};
    Arrow_Table holes{nulls, 1, types, 1, 2, 1};
    EXPECT_EQ(cell_text(arrow_table_get_value(&holes, 0, 0)), "none");
    for (Arrow_Array* a : cols) array_free(a, c.allocator);
}

TEST(ArrowView, FixedSizeBinaryCellsAreTheirOwnRow) {
    Counted c;
    using Uuid = std::array<uint8_t, 16>;
    Uuid first{}, last{};
    for (int i = 0; i < 16; i++) first[size_t(i)] = uint8_t(i), last[size_t(i)] = uint8_t(0xA0 + i);
    Arrow_Array* cols[] = {make_fixed<Uuid>(c.allocator, {first, std::nullopt, last}),
                           make_fixed<int64_t>(c.allocator, {int64_t(-2), 5, 7})};
    Arrow_Type types[] = {Arrow_Type::FIXED_SIZE_BINARY, Arrow_Type::FIXED_SIZE_BINARY};
    // Both columns carry the same type, which says nothing of the row width: 16-byte rows must
    // come back as a string, 8-byte rows as an I64.
    Arrow_Table t{cols, 2, types, 2, 3, 2};
    // Row 2 is its own 16 bytes, not bytes 16..23 of the buffer read as an integer.
    Grid_Cell_Value v = arrow_table_get_value(&t, 2, 0);
    ASSERT_EQ(v.kind, Grid_Cell_Kind::String);
    EXPECT_EQ(v.str, std::string_view(reinterpret_cast<const char*>(last.data()), last.size()));
    EXPECT_EQ(cell_text(arrow_table_get_value(&t, 1, 0)), "none");
    EXPECT_EQ(cell_text(arrow_table_get_value(&t, 0, 1)), "i64:-2");
    for (Arrow_Array* a : cols) array_free(a, c.allocator);
}

TEST(ArrowView, HalfFloatsDecodeAndLargeOffsetsReadNothing) {
    Counted c;
    Arrow_Array* half = make_fixed<uint16_t>(
        c.allocator, {uint16_t(0x3C00), uint16_t(0xC000), uint16_t(0x0001), uint16_t(0x7C00), std::nullopt});
    // 64-bit offsets {0, 3} over "abc": read as 32-bit offsets they would
    // give the valid-looking empty string of entries 0 and 0.
    Arrow_Array* large = make_strings(c.allocator, {std::string("abc")});
    // The helper wrote two 32-bit offsets, 8 bytes in all; two 64-bit ones need 16.
    ASSERT_TRUE(array_reserve_slot(large, 1, 16));
    const int64_t offsets[2] = {0, 3};
    std::memcpy(const_cast<void*>(large->buffers[1]), offsets, sizeof offsets);
    Arrow_Array* cols[] = {half, large};
    Arrow_Type types[] = {Arrow_Type::HALF_FLOAT, Arrow_Type::LARGE_STRING};
    Arrow_Table t{cols, 2, types, 2, 5, 2};
    // The cases are a normal number, a negative one, the smallest subnormal half, 2^-24, and
    // infinity. A float holds each of them exactly, so they can be compared for equality.
    const float want[] = {1.0f, -2.0f, std::ldexp(1.0f, -24), INFINITY};
    for (int row = 0; row < 4; row++) {
        Grid_Cell_Value v = arrow_table_get_value(&t, row, 0);
        ASSERT_EQ(v.kind, Grid_Cell_Kind::F32) << row;
        EXPECT_EQ(v.f32, want[row]) << row;
    }
    EXPECT_EQ(cell_text(arrow_table_get_value(&t, 4, 0)), "none");
    EXPECT_EQ(cell_text(arrow_table_get_value(&t, 0, 1)), "none");
    for (Arrow_Array* a : cols) array_free(a, c.allocator);
}

TEST(ArrowView, StringsBoundedAndEmptyValuesValid) {
    Counted c;
    Arrow_Array* empties = make_strings(c.allocator, {std::string(), std::string()});
    // Starts as non-empty, so an empty result proves that the call wrote it.
    std::string_view s = "x";
    EXPECT_TRUE(array_view_get_string(empties, 1, &s));
    EXPECT_TRUE(s.empty());

    Arrow_Array* bad = make_strings(c.allocator, {std::string("ab"), std::string("cd")});
    auto* offsets = static_cast<int32_t*>(const_cast<void*>(bad->buffers[1]));
    // The offsets were {0, 2, 4}; row 1 now claims bytes 2 to 99 of 4.
    offsets[2] = 99;  // past the data
    EXPECT_FALSE(array_view_get_string(bad, 1, &s));
    offsets[2] = 4;
    offsets[1] = 3;
    // Row 0 now runs from 4 to 3. Both ends lie within the data, so only a check of their order
    // can refuse it.
    offsets[0] = 4;  // start above end
    EXPECT_FALSE(array_view_get_string(bad, 0, &s));
    array_free(empties, c.allocator);
    array_free(bad, c.allocator);
}

TEST(ArrowView, FloatBitsKeptAndForeignOffsetHonoured) {
    Counted c;
    float nan = std::nanf("");
    Arrow_Array* f = make_fixed<float>(c.allocator, {nan});
    Arrow_Type ft = Arrow_Type::FLOAT;
    Arrow_Table t{&f, 1, &ft, 1, 1, 1};
    Grid_Cell_Value v = arrow_table_get_value(&t, 0, 0);
    ASSERT_EQ(v.kind, Grid_Cell_Kind::F32);
    EXPECT_TRUE(std::isnan(v.f32));
    array_free(f, c.allocator);

    // Foreign array: rows start at offset 3 of every buffer.
    uint8_t validity[1] = {0b11110111};  // bit 3 clear: row 0 is null
    int32_t values[6] = {10, 11, 12, 13, 14, 15};
    const void* bufs[2] = {validity, values};
    // null_count stays 0 here, so row 0 reads as null only if the bitmap itself is consulted. Row
    // 1 is slot 3 + 1 = 4 and holds 14; row 3 is past the length.
    Arrow_Array foreign{};
    foreign.length = 3;
    foreign.offset = 3;
    foreign.n_buffers = 2;
    foreign.buffers = bufs;
    int32_t out = 0;
    EXPECT_FALSE(array_view_get_i32(&foreign, 0, &out));
    EXPECT_TRUE(array_view_get_i32(&foreign, 1, &out));
    EXPECT_EQ(out, 14);
    EXPECT_FALSE(array_view_get_i32(&foreign, 3, &out));
}

TEST(ArrowView, DictionaryLookups) {
    Counted c;
    Arrow_Array* indices = make_fixed<int32_t>(c.allocator, {1, 0, 2});
    // The index array owns its dictionary from here on.
    indices->dictionary = make_strings(c.allocator, {std::string("zero"), std::string("one")});
    Arrow_Type dt = Arrow_Type::DICTIONARY;
    Arrow_Table t{&indices, 1, &dt, 1, 3, 1};
    EXPECT_EQ(cell_text(arrow_table_get_value(&t, 0, 0)), "s:one");
    EXPECT_EQ(cell_text(arrow_table_get_value(&t, 1, 0)), "s:zero");
    EXPECT_EQ(cell_text(arrow_table_get_value(&t, 2, 0)), "none");  // index == dictionary length
    array_free(indices, c.allocator);  // frees the dictionary record too
}

TEST(ArrowConcat, JoinsEveryLayoutAcrossUnalignedBoundaries) {
    Counted c;
    // Every third row, from i = 1, is null: 2 of 5, 1 of 3 and 3 of 10, so the joined array must
    // count 6. The second part's validity starts at bit 5 of the joined bitmap, so whole bytes
    // cannot simply be copied.
    auto i32 = [&](int n, int base) {
        std::vector<std::optional<int32_t>> v;
        for (int i = 0; i < n; i++) v.push_back(i % 3 == 1 ? std::nullopt : std::optional<int32_t>(base + i));
        return make_fixed<int32_t>(c.allocator, v);
    };
    Arrow_Array* parts[] = {i32(5, 0), i32(3, 100), i32(10, 200)};
    Arrow_Array* joined = nullptr;
    ASSERT_EQ(concatenate_arrays(parts, 3, 18, Arrow_Type::INT32, c.allocator, &joined), Arrow_Concat_Error::OK);
    EXPECT_EQ(joined->length, 18);
    EXPECT_EQ(joined->null_count, parts[0]->null_count + parts[1]->null_count + parts[2]->null_count);
    int64_t row = 0;
    for (Arrow_Array* p : parts) {
        for (int64_t i = 0; i < p->length; i++, row++) {
            int32_t a = 0, b = 0;
            // A null row must fail to read on both sides; row keeps counting across the parts.
            EXPECT_EQ(array_view_get_i32(p, i, &a), array_view_get_i32(joined, row, &b)) << row;
            EXPECT_EQ(a, b);
        }
    }
    array_free(joined, c.allocator);
    for (Arrow_Array* p : parts) array_free(p, c.allocator);

    Arrow_Array* bools[] = {make_bools(c.allocator, {true, std::nullopt, true}),
                            make_bools(c.allocator, {false, true, true, true, false, true})};
    // The second part's values start at bit 3, and its last row falls into the second byte.
    ASSERT_EQ(concatenate_arrays(bools, 2, 9, Arrow_Type::BOOL, c.allocator, &joined), Arrow_Concat_Error::OK);
    std::string got;
    for (int64_t i = 0; i < 9; i++) {
        bool b;
        got += array_view_get_bool(joined, i, &b) ? (b ? '1' : '0') : 'n';
    }
    EXPECT_EQ(got, "1n1011101");
    array_free(joined, c.allocator);
    for (Arrow_Array* p : bools) array_free(p, c.allocator);

    Arrow_Array* strings[] = {make_strings(c.allocator, {std::string("ab"), std::nullopt}),
                              make_strings(c.allocator, {std::string(), std::string("cde")})};
    // Joined offsets are {0, 2, 2, 2, 5}: rows 1 and 2 cover the same empty range, and only
    // validity tells the null from the empty string.
    ASSERT_EQ(concatenate_arrays(strings, 2, 4, Arrow_Type::STRING, c.allocator, &joined), Arrow_Concat_Error::OK);
    std::string_view s;
    EXPECT_TRUE(array_view_get_string(joined, 0, &s));
    EXPECT_EQ(s, "ab");
    EXPECT_FALSE(array_view_get_string(joined, 1, &s));
    EXPECT_TRUE(array_view_get_string(joined, 2, &s));
    EXPECT_EQ(s, "");
    EXPECT_TRUE(array_view_get_string(joined, 3, &s));
    EXPECT_EQ(s, "cde");
    array_free(joined, c.allocator);
    for (Arrow_Array* p : strings) array_free(p, c.allocator);

    Arrow_Array* lists[] = {make_int_lists(c.allocator, {std::vector<int32_t>{1, 2}, std::nullopt}),
                            make_int_lists(c.allocator, {std::vector<int32_t>{}, std::vector<int32_t>{3}})};
    ASSERT_EQ(concatenate_arrays(lists, 2, 4, Arrow_Type::LIST, c.allocator, &joined), Arrow_Concat_Error::OK);
    ASSERT_EQ(joined->n_children, 1);
    const int32_t* off = static_cast<const int32_t*>(joined->buffers[1]);
    // The parts hold {0, 2, 2} and {0, 0, 1}. The second part's offsets move up by the 2 elements
    // before it and its leading entry is dropped, so the 3 becomes child element 2.
    EXPECT_EQ(std::vector<int32_t>(off, off + 5), (std::vector<int32_t>{0, 2, 2, 2, 3}));
    EXPECT_TRUE(array_is_null(joined, 1));
    EXPECT_FALSE(array_is_null(joined, 2));
    int32_t v = 0;
    EXPECT_TRUE(array_view_get_i32(joined->children[0], 2, &v));
    EXPECT_EQ(v, 3);
    array_free(joined, c.allocator);
    for (Arrow_Array* p : lists) array_free(p, c.allocator);

    // Lists without a single element anywhere still join.
    Arrow_Array* empties[] = {make_int_lists(c.allocator, {std::vector<int32_t>{}, std::nullopt}),
                              make_int_lists(c.allocator, {std::vector<int32_t>{}})};
    ASSERT_EQ(concatenate_arrays(empties, 2, 3, Arrow_Type::LIST, c.allocator, &joined), Arrow_Concat_Error::OK);
    EXPECT_EQ(joined->children[0]->length, 0);
    EXPECT_TRUE(array_is_null(joined, 1));
    array_free(joined, c.allocator);
    for (Arrow_Array* p : empties) array_free(p, c.allocator);

    // With a count of 0 no entry of lists may be read, since those arrays are already freed.
    // joined still holds an old pointer, so the null below shows that a refusal also resets the
    // output.
    EXPECT_EQ(concatenate_arrays(lists, 0, 0, Arrow_Type::LIST, c.allocator, &joined), Arrow_Concat_Error::No_Input);
    EXPECT_EQ(joined, nullptr);
}

}  // namespace

namespace {

TEST(ArrowConcat, StringOffsetsNeverWrap) {
    Counted c;
    // Two foreign string arrays whose values total more than 2^31 - 1 bytes:
    // the join is refused before any byte is copied.
    int32_t offsets[2] = {0, 1500000000};
    // One real byte stands behind the claimed 1500000000, so copying any value would read past it.
    // Two such values make 3000000000, above the 2147483647 that a 32-bit offset can hold.
    uint8_t data[1] = {0};
    const void* bufs[3] = {nullptr, offsets, data};
    Arrow_Array a{};
    a.length = 1;
    a.n_buffers = 3;
    a.buffers = bufs;
    Arrow_Array* parts[] = {&a, &a};
    Arrow_Array* joined = nullptr;
    EXPECT_EQ(concatenate_arrays(parts, 2, 2, Arrow_Type::STRING, c.allocator, &joined), Arrow_Concat_Error::Too_Large);
    EXPECT_EQ(joined, nullptr);
    // The parts hold 2 rows, not 3. Their bytes are still too many, so Bad_Input here means that
    // the row total is judged before the size.
    EXPECT_EQ(concatenate_arrays(parts, 2, 3, Arrow_Type::STRING, c.allocator, &joined), Arrow_Concat_Error::Bad_Input);
}

}  // namespace
