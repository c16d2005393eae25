// Worked vectors of the value encodings: hybrid levels, ULEB128, delta,
// byte stream split, dictionary pages and INT96 timestamps.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "parquet_decode.h"
#include "parquet_levels.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each run opens with a varint header. With its low bit set, the rest counts bit-packed groups of
// eight; otherwise it is the length of a run whose value takes the width rounded up to whole
// bytes. So 0x03 is one group, and 0xB5 read from the low bit up gives 1, 0, 1, 0, 1, 1, 0, 1;
// 0xC8 0x01 is 200, a run of 100.
TEST(HybridDecoding, WorkedVectors) {
    struct Case {
        const char* what;
        Bytes data;
        int64_t want;
        int width;
        std::vector<int32_t> expect;
    } cases[] = {
        {"one bit-packed group", {0x03, 0xB5}, 8, 1, {1, 0, 1, 0, 1, 1, 0, 1}},
        {"RLE run of four", {0x08, 0x05}, 4, 3, {5, 5, 5, 5}},
        {"RLE run longer than wanted", {0xC8, 0x01, 0x07}, 10, 3, std::vector<int32_t>(10, 7)},
        {"width 0 reads nothing", {}, 5, 0, {0, 0, 0, 0, 0}},
        {"bit-packed run cut short keeps earlier values", {0x04, 0x02, 0x03, 0xFF}, 10, 2, {2, 2}},
        {"width 12 packed", {0x03, 0x01, 0x20, 0x00, 0xFF, 0x0F, 0, 0, 0, 0, 0, 0, 0}, 3, 12, {1, 2, 4095}},
        {"RLE value masked to width", {0x02, 0xFF}, 1, 3, {7}},
        {"width above 32 decodes nothing", {0x02, 1, 0, 0, 0, 0}, 1, 33, {}},
        {"header varint past the input", {0x80, 0x80}, 1, 1, {}},
        {"RLE then bit-packed", {0x04, 0x01, 0x03, 0x06}, 6, 1, {1, 1, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> out(size_t(c.want) + 1, -1);
        int64_t got = decode_rle_bit_packed_hybrid(c.data.data(), int64_t(c.data.size()), c.want, c.width, out.data());
        out.resize(size_t(got));
        EXPECT_EQ(out, c.expect) << c.what;
    }
}

// Telling that levels are all one value must agree with decoding them.
TEST(HybridDecoding, SingleRunOfOneValue) {
    // The answer is true for one RLE run that covers all n levels with the value, masked to the
    // width: 0x08 0x03 at width 1 is four times 3 & 1 = 1. At width 9 the value takes two bytes,
    // low first, so 0x01 0x01 is 257.
    struct Case {
        const char* what;
        Bytes data;
        int64_t n;
        int width;
        int32_t value;
        bool single;
    } cases[] = {
        {"run of four ones", {0x08, 0x01}, 4, 1, 1, true},
        {"run longer than wanted", {0xC8, 0x01, 0x07}, 10, 3, 7, true},
        {"run shorter than wanted", {0x08, 0x01}, 5, 1, 1, false},
        {"run of another value", {0x08, 0x00}, 4, 1, 1, false},
        {"value masked to the width", {0x08, 0x03}, 4, 1, 1, true},
        {"bit-packed group of ones", {0x03, 0xFF}, 8, 1, 1, false},
        {"two-byte value", {0x08, 0x01, 0x01}, 4, 9, 257, true},
        {"value cut", {0x08, 0x01}, 4, 9, 1, false},
        {"header varint past the input", {0x80, 0x80}, 1, 1, 1, false},
        {"width 0", {0x08, 0x00}, 4, 0, 0, false},
        {"nothing wanted", {0x08, 0x01}, 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(levels_single_run(c.data.data(), int64_t(c.data.size()), c.n, c.width, c.value), c.single) << c.what;
        // A false answer does not say that the levels differ: 0x03 0xFF decodes to eight ones and
        // is still answered false. So just the true answers are held against the decoder.
        if (!c.single || c.n <= 0) continue;
        std::vector<int32_t> out(size_t(c.n), -1);
        ASSERT_EQ(decode_rle_bit_packed_hybrid(c.data.data(), int64_t(c.data.size()), c.n, c.width, out.data()), c.n);
        EXPECT_EQ(out, std::vector<int32_t>(size_t(c.n), c.value)) << c.what;
    }
}

TEST(HybridDecoding, LevelBlocks) {
    int32_t out[8];
    int64_t decoded, consumed;
    // Prefix 2, then an RLE run of 4 ones at width 1.
    Bytes ok = {2, 0, 0, 0, 0x08, 0x01, 0xEE};
    EXPECT_TRUE(decode_levels(ok.data(), int64_t(ok.size()), 4, 1, out, 8, &decoded, &consumed));
    EXPECT_EQ(decoded, 4);
    // Four bytes of length prefix plus the two of the run; the trailing 0xEE lies past the block
    // and is not counted.
    EXPECT_EQ(consumed, 6);
    // A prefix of 5 with only 4 bytes after it.
    Bytes short_block = {5, 0, 0, 0, 0x08, 0x01, 0, 0};
    EXPECT_FALSE(decode_levels(short_block.data(), int64_t(short_block.size()), 4, 1, out, 8, &decoded, &consumed));
    // Fewer than four bytes, an output too small, and too few levels.
    EXPECT_FALSE(decode_levels(ok.data(), 3, 4, 1, out, 8, &decoded, &consumed));
    EXPECT_FALSE(decode_levels(ok.data(), int64_t(ok.size()), 4, 1, out, 3, &decoded, &consumed));
    // The run holds four levels, so a fifth is missing. That is a failure here, whereas the hybrid
    // decoder itself returns the smaller count.
    EXPECT_FALSE(decode_levels(ok.data(), int64_t(ok.size()), 5, 1, out, 8, &decoded, &consumed));
    // Nothing wanted reads nothing, even from no input.
    EXPECT_TRUE(decode_levels(nullptr, 0, 0, 1, out, 8, &decoded, &consumed));
    EXPECT_TRUE(decode_levels(nullptr, 0, 3, 0, out, 8, &decoded, &consumed));
    // At width 0 each level is 0 and takes no bits, so three levels count as decoded without even
    // a length prefix.
    EXPECT_EQ(decoded, 3);
    EXPECT_EQ(consumed, 0);
}

// Each byte gives seven bits, lowest first, and its high bit says that another follows: 0xE5 0x8E
// 0x26 is 101 + (14 << 7) + (38 << 14) = 624485. Ten bytes are the most that 64 bits need, so a
// tenth byte asking for more fails. A used count of 0 means failure.
TEST(Uleb128, WorkedVectors) {
    struct Case {
        Bytes data;
        uint64_t value;
        int used;
    } cases[] = {
        {{0xE5, 0x8E, 0x26}, 624485, 3},
        {{0x80}, 0, 0},
        {{}, 0, 0},
        {{0x7F, 0xFF}, 127, 1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, ~0ull, 10},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81}, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from 99 shows that a failed read sets the value to 0 rather than leaving it as
        // it was.
        uint64_t v = 99;
        EXPECT_EQ(read_uleb128(c.data.data(), int64_t(c.data.size()), &v), c.used);
        EXPECT_EQ(v, c.value);
    }
}

// The header holds the block size, miniblocks per block, value count and zigzag first value. Each
// block then has a zigzag minimum delta, one width byte per miniblock and the packed deltas, each
// stored less the minimum.
TEST(DeltaBinaryPacked, WorkedVectors) {
    int64_t decoded, consumed;
    // Block 128, 4 miniblocks, 1 value, first value zigzag 2 = 1.
    Bytes one = {0x80, 0x01, 0x04, 0x01, 0x02};
    int32_t v32[200] = {};
    ASSERT_EQ(decode_delta_binary_packed(one.data(), 5, 1, INT32, v32, &decoded, &consumed), Error_Code::OK);
    EXPECT_EQ(decoded, 1);
    EXPECT_EQ(consumed, 5);
    EXPECT_EQ(v32[0], 1);

    // Block size 100 with 3 miniblocks does not divide.
    Bytes bad = {0x64, 0x03, 0x01, 0x02};
    EXPECT_EQ(decode_delta_binary_packed(bad.data(), 4, 1, INT32, v32, &decoded, &consumed), Error_Code::INVALID_FORMAT);

    // Miniblock width 0: every value adds the minimum delta (zigzag 6 = 3).
    Bytes flat = {0x80, 0x01, 0x04, 0x05, 0x14, 0x06, 0, 0, 0, 0};
    // 0x14 is zigzag for 10, the first value. With all four widths 0 no packed bytes follow, so
    // the input may end right after them, and 3 is added four times.
    ASSERT_EQ(decode_delta_binary_packed(flat.data(), int64_t(flat.size()), 5, INT32, v32, &decoded, &consumed),
              Error_Code::OK);
    EXPECT_EQ(std::vector<int32_t>(v32, v32 + 5), (std::vector<int32_t>{10, 13, 16, 19, 22}));

    // INT64 deltas of 40 bits are exact; fewer wanted stops early.
    Bytes wide = {0x80, 0x01, 0x01, 0x03, 0x00, 0x00, 40};
    uint64_t d0 = (1ull << 39) + 5, d1 = 7;
    // A miniblock is stored whole: 128 deltas of 40 bits are 640 bytes, though three values use
    // just two deltas.
    Bytes packed(size_t(40 * 128 / 8), 0);
    // Bits are packed from the low end and the second delta starts at bit 40, so d1 = 7 lands in
    // the low three bits of byte 5. d0 uses bit 39, so losing high bits would change it.
    for (int b = 0; b < 40; b++) {
        if ((d0 >> b) & 1) packed[size_t(b / 8)] |= uint8_t(1 << (b % 8));
        if ((d1 >> b) & 1) packed[size_t((40 + b) / 8)] |= uint8_t(1 << ((40 + b) % 8));
    }
    wide.insert(wide.end(), packed.begin(), packed.end());
    int64_t v64[3] = {};
    ASSERT_EQ(decode_delta_binary_packed(wide.data(), int64_t(wide.size()), 3, INT64, v64, &decoded, &consumed),
              Error_Code::OK);
    EXPECT_EQ(decoded, 3);
    EXPECT_EQ(v64[1], int64_t(d0));
    EXPECT_EQ(v64[2], int64_t(d0 + d1));
    ASSERT_EQ(decode_delta_binary_packed(wide.data(), int64_t(wide.size()), 2, INT64, v64, &decoded, &consumed),
              Error_Code::OK);
    EXPECT_EQ(decoded, 2);

    // A miniblock width above 64 is malformed.
    Bytes huge = {0x80, 0x01, 0x01, 0x03, 0x00, 0x00, 65};
    EXPECT_EQ(decode_delta_binary_packed(huge.data(), int64_t(huge.size()), 3, INT64, v64, &decoded, &consumed),
              Error_Code::INVALID_FORMAT);
}

// Bytes of equal rank are stored together: byte k of value i is at k * n + i. With n = 2 the first
// value takes positions 0, 2, 4 and 6, which hold 00 00 00 40 and make 0x40000000 in little-endian
// order.
TEST(ByteStreamSplit, WorkedVectors) {
    Bytes two = {0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x40, 0x04};
    uint32_t f[2];
    ASSERT_TRUE(decode_byte_stream_split_32(two.data(), 8, 2, f, 2));
    EXPECT_EQ(f[0], 0x40000000u);
    EXPECT_EQ(f[1], 0x04030201u);
    EXPECT_FALSE(decode_byte_stream_split_32(two.data(), 7, 2, f, 2));
    EXPECT_FALSE(decode_byte_stream_split_32(two.data(), 8, 2, f, 1));
    uint64_t d[1];
    Bytes one = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(decode_byte_stream_split_64(one.data(), 8, 1, d, 1));
    EXPECT_EQ(d[0], 0x0807060504030201ull);
    EXPECT_TRUE(decode_byte_stream_split_64(nullptr, 0, 0, d, 0));
}

// The page borrows the vector's storage, so data must outlive it and must not be resized while the
// page is in use.
Page dictionary_page(int32_t n, Bytes& data) {
    Page page{};
    page.header.type = DICTIONARY_PAGE;
    page.header.has_dictionary_page_header = true;
    page.header.dictionary_page_header.num_values = n;
    page.header.uncompressed_page_size = int32_t(data.size());
    page.header.compressed_page_size = int32_t(data.size());
    page.data = Page_Data{data.data(), int64_t(data.size()), arrow_heap_allocator()};
    return page;
}

TEST(DictionaryPages, DecodeByTypeAndRefuseShortData) {
    Arrow_Allocator heap = arrow_heap_allocator();
    Dictionary d;
    Bytes ints = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    Page p = dictionary_page(3, ints);
    ASSERT_EQ(dictionary_decode_page(&p, INT32, UNCOMPRESSED, heap, 0, &d), Error_Code::OK);
    EXPECT_EQ(d.num_values, 3);
    EXPECT_EQ(d.int32_values[2], -1);
    dictionary_free(&d);
    p.data.size = 11;
    EXPECT_EQ(dictionary_decode_page(&p, INT32, UNCOMPRESSED, heap, 0, &d), Error_Code::INVALID_FORMAT);
    EXPECT_EQ(d.int32_values, nullptr);

    // The third entry has three of the four bytes of its length. Asked for three entries the
    // decode fails, while for two it stops after "hi" and the empty string and accepts the bytes
    // left over.
    Bytes strings = {2, 0, 0, 0, 'h', 'i', 0, 0, 0, 0, 5, 0, 0};
    p = dictionary_page(3, strings);
    EXPECT_EQ(dictionary_decode_page(&p, BYTE_ARRAY, UNCOMPRESSED, heap, 0, &d), Error_Code::INVALID_FORMAT);
    p = dictionary_page(2, strings);
    ASSERT_EQ(dictionary_decode_page(&p, BYTE_ARRAY, UNCOMPRESSED, heap, 0, &d), Error_Code::OK);
    EXPECT_EQ(d.byte_array_values[0].size, 2);
    EXPECT_EQ(d.byte_array_values[1].size, 0);
    dictionary_free(&d);
    // A huge count cannot be honest for a short page: refused before any
    // allocation of that size.
    p = dictionary_page(INT32_MAX, strings);
    EXPECT_EQ(dictionary_decode_page(&p, BYTE_ARRAY, UNCOMPRESSED, heap, 0, &d), Error_Code::INVALID_FORMAT);

    // The page still has the count refused above, yet the answers here are about the type, so the
    // type is judged before the count.
    EXPECT_EQ(dictionary_decode_page(&p, FIXED_LEN_BYTE_ARRAY, UNCOMPRESSED, heap, 0, &d),
              Error_Code::INVALID_ARGUMENT);
    EXPECT_EQ(dictionary_decode_page(&p, BOOLEAN, UNCOMPRESSED, heap, 0, &d), Error_Code::NOT_IMPLEMENTED);
    p = dictionary_page(-1, strings);
    EXPECT_EQ(dictionary_decode_page(&p, INT32, UNCOMPRESSED, heap, 0, &d), Error_Code::INVALID_FORMAT);
    Page data_page{};
    EXPECT_EQ(dictionary_decode_page(&data_page, INT32, UNCOMPRESSED, heap, 0, &d), Error_Code::INVALID_FORMAT);
}

// The value is eight bytes of nanoseconds within the day, then four of Julian day number, where
// 2440588 is 1970-01-01.
TEST(Int96, JulianDaysToNanoseconds) {
    auto value = [](int64_t nanos, int32_t day) {
        uint8_t v[12];
        std::memcpy(v, &nanos, 8);
        std::memcpy(v + 8, &day, 4);
        return int96_to_nanos(v);
    };
    EXPECT_EQ(value(0, 2440588), 0);
    EXPECT_EQ(value(5, 2440588), 5);
    EXPECT_EQ(value(1, 2440589), 86400000000001);
    EXPECT_EQ(value(7, 2440587), -86400000000000 + 7);

    // At and past the ends of 64-bit nanoseconds (2262-04-11 23:47:16.854775807
    // and 1677-09-21 00:12:43.145224192): the ends hold, and times beyond them
    // stop there instead of wrapping into another date.
    struct Edge {
        int64_t nanos;
        int32_t day;
        int64_t want;
    };
    // Day 2547339 is 106751 days after the epoch, the last that fits. Day 2333836 is -106752 days,
    // whose product with 86400000000000 is already below INT64_MIN; adding 763145224192 brings it
    // back to exactly INT64_MIN. So the product must not be clamped before the nanoseconds are
    // added.
    const Edge edges[] = {
        {85636854775807, 2547339, INT64_MAX},
        {85636854775806, 2547339, INT64_MAX - 1},
        {85636854775808, 2547339, INT64_MAX},
        {0, 2547340, INT64_MAX},
        {0, 5373484, INT64_MAX},           // 9999-12-31
        {0, INT32_MAX, INT64_MAX},
        {763145224192, 2333836, INT64_MIN},
        {763145224193, 2333836, INT64_MIN + 1},
        {763145224191, 2333836, INT64_MIN},
        {0, 2333835, INT64_MIN},
        {0, 1721426, INT64_MIN},           // 0001-01-01
        {0, 0, INT64_MIN},
        {INT64_MAX, INT32_MIN, INT64_MIN},
    };
    for (const Edge& e : edges) EXPECT_EQ(value(e.nanos, e.day), e.want) << e.nanos << " ns of day " << e.day;

    Bytes two(24, 0);
    int64_t n = 3;
    int32_t day = 2440589;
    // Entries are 12 bytes apart, so the second starts at an offset that is no multiple of 8;
    // memcpy needs no alignment. The first entry keeps zero nanoseconds and gets just its day.
    std::memcpy(two.data() + 12, &n, 8);
    std::memcpy(two.data() + 20, &day, 4);
    day = 2440588;
    std::memcpy(two.data() + 8, &day, 4);
    Page p = dictionary_page(2, two);
    Dictionary d;
    ASSERT_EQ(dictionary_decode_page(&p, INT96, UNCOMPRESSED, arrow_heap_allocator(), 0, &d), Error_Code::OK);
    EXPECT_EQ(d.int96_values[0], 0);
    EXPECT_EQ(d.int96_values[1], 86400000000003);
    dictionary_free(&d);
}

}  // namespace
