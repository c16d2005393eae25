// Snappy against data compressed by libsnappy, gzip with several members,
// and the codec table.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "parquet_decompress.h"
#include "parquet_metadata.h"

#ifdef PARQ_HAVE_LIBSNAPPY
#include <snappy.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

std::string sample(size_t n) {
    std::string s;
    uint32_t x = 12345;
    while (s.size() < n) {
        x = x * 1103515245 + 12345;
        // Runs, repeats at near and far distances, and noise.
        if (x % 7 == 0) s += "abcabcabcabcabcabc";
        else if (x % 5 == 0) s += s.substr(s.size() / 3, 40);
        else s += char('a' + (x >> 16) % 26);
    }
    s.resize(n);
    return s;
}

Error_Code decompress(const Bytes& src, int32_t expected, int32_t codec, std::string* out) {
    Byte_String bytes;
    Error_Code e = decompress_page(src.data(), int64_t(src.size()), expected, codec, arrow_heap_allocator(), &bytes);
    out->assign(reinterpret_cast<const char*>(bytes.data), size_t(bytes.size));
    arrow_free(arrow_heap_allocator(), bytes.data);
    return e;
}

// Column-shaped payloads: little-endian integers whose high bytes repeat at
// the value's own width, and short strings with a common prefix, which
// compress to short literals and short copies at offsets of 4 to 16.
std::string integers(size_t n, int width) {
    std::string s;
    for (uint64_t i = 0; s.size() < n; i++) {
        uint64_t v = i * 2654435761u % 1000003u;
        s.append(reinterpret_cast<const char*>(&v), size_t(width));
    }
    s.resize(n);
    return s;
}

std::string short_strings(size_t n) {
    std::string s;
    for (uint32_t i = 0; s.size() < n; i++) {
        std::string v = "name_" + std::to_string(i * 7919 % 1000000);
        uint32_t len = uint32_t(v.size());
        s.append(reinterpret_cast<const char*>(&len), 4);
        s += v;
    }
    s.resize(n);
    return s;
}

#ifdef PARQ_HAVE_LIBSNAPPY
TEST(Snappy, MatchesLibsnappyOutput) {
    struct Payload {
        const char* what;
        std::string (*make)(size_t);
    } payloads[] = {
        {"text", sample},
        {"int32", [](size_t n) { return integers(n, 4); }},
        {"int64", [](size_t n) { return integers(n, 8); }},
        {"strings", short_strings},
    };
    for (const Payload& p : payloads) {
        for (size_t n : {0u, 1u, 15u, 17u, 59u, 61u, 300u, 70000u, 1u << 20}) {
            std::string plain = p.make(n);
            std::string packed;
            snappy::Compress(plain.data(), plain.size(), &packed);
            std::string out;
            Bytes src(packed.begin(), packed.end());
            ASSERT_EQ(decompress(src, int32_t(n), SNAPPY, &out), Error_Code::OK) << p.what << " " << n;
            EXPECT_EQ(out, plain) << p.what << " " << n;
            // The first bytes can be told without inflating the stream when
            // its opening literal holds them.
            uint8_t head[4];
            if (snappy_peek_prefix(src.data(), int64_t(src.size()), head, 4)) {
                ASSERT_GE(n, 4u) << p.what;
                EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 4), plain.substr(0, 4)) << p.what << " " << n;
            }
        }
    }
}
#endif

TEST(Snappy, PeekingAtTheFirstBytes) {
    struct Case {
        const char* what;
        Bytes src;
        const char* first;  // null: cannot be told
    } cases[] = {
        {"literal of five", {5, 0x10, 'a', 'b', 'c', 'd', 'e'}, "abcd"},
        {"extended literal length", {64, 0xF0, 63, 'w', 'x', 'y', 'z'}, "wxyz"},
        {"literal of two, then a copy", {8, 0x04, 'a', 'b', 0x11, 0x02}, nullptr},
        {"extended length cut", {64, 0xF0}, nullptr},
        {"literal longer than the input", {5, 0x10, 'a', 'b'}, nullptr},
        {"opens with a copy", {4, 0x01, 0x01}, nullptr},
        {"only a preamble", {0}, nullptr},
        {"unterminated preamble", {0x80, 0x80}, nullptr},
    };
    for (const Case& c : cases) {
        uint8_t head[4] = {};
        bool ok = snappy_peek_prefix(c.src.data(), int64_t(c.src.size()), head, 4);
        EXPECT_EQ(ok, c.first != nullptr) << c.what;
        if (ok && c.first) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 4), c.first) << c.what;
        }
    }
}

TEST(Snappy, HandMadeElementsAndErrors) {
    std::string out;
    // Preamble 11; literal "a"; copy-1 of length 10 at offset 1 repeats it.
    Bytes repeat = {11, 0x00, 'a', 0x19, 0x01};
    ASSERT_EQ(decompress(repeat, 11, SNAPPY, &out), Error_Code::OK);
    EXPECT_EQ(out, std::string(11, 'a'));
    // A shorter preamble than expected is fine; the result is what came out.
    Bytes shorter = {2, 0x04, 'x', 'y'};
    ASSERT_EQ(decompress(shorter, 10, SNAPPY, &out), Error_Code::OK);
    EXPECT_EQ(out, "xy");
    // Only a preamble: empty output.
    ASSERT_EQ(decompress({0}, 0, SNAPPY, &out), Error_Code::OK);
    EXPECT_EQ(out, "");
    struct Case {
        const char* what;
        Bytes src;
        int32_t expected;
    } bad[] = {
        {"empty input", {}, 4},
        {"preamble above the expected size", {20, 0x00, 'a'}, 10},
        {"copy with offset 0", {4, 0x00, 'a', 0x01, 0x00}, 4},
        {"copy reaching before the output", {8, 0x00, 'a', 0x01, 0x05}, 8},
        {"copy past the capacity", {5, 0x00, 'a', 0x19, 0x01}, 5},
        {"literal past the input", {5, 0x10, 'a'}, 5},
        {"extended literal length cut", {5, 0xF0, 0x01}, 5},
        {"copy-2 offset cut", {5, 0x00, 'a', 0x02, 0x01}, 5},
        {"copy-4 offset cut", {5, 0x00, 'a', 0x03, 0x01, 0x00}, 5},
        {"unterminated preamble", {0x80, 0x80}, 5},
        {"negative expected size", {1, 0x00, 'a'}, -1},
    };
    for (const Case& c : bad) EXPECT_EQ(decompress(c.src, c.expected, SNAPPY, &out), Error_Code::INVALID_FORMAT) << c.what;
}

Bytes gzip_member(const std::string& text) {
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&zs, uLong(text.size())) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = uInt(text.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST(Gzip, MembersJoinAndFailuresAreErrors) {
    std::string a = sample(5000), b = sample(777);
    Bytes two = gzip_member(a);
    Bytes second = gzip_member(b);
    two.insert(two.end(), second.begin(), second.end());
    std::string out;
    ASSERT_EQ(decompress(two, int32_t(a.size() + b.size()), GZIP, &out), Error_Code::OK);
    EXPECT_EQ(out, a + b);

    // Stray bytes before the magic are skipped; the magic too far in is not found.
    Bytes stray = {1, 2, 3};
    Bytes one = gzip_member(a);
    stray.insert(stray.end(), one.begin(), one.end());
    ASSERT_EQ(decompress(stray, int32_t(a.size()), GZIP, &out), Error_Code::OK);
    EXPECT_EQ(out, a);
    Bytes far(10, 0);
    far.insert(far.end(), one.begin(), one.end());
    EXPECT_EQ(decompress(far, int32_t(a.size()), GZIP, &out), Error_Code::INVALID_FORMAT);

    // A damaged second member no longer passes as a short success.
    Bytes damaged = two;
    damaged[one.size() + 12] ^= 0x55;
    EXPECT_EQ(decompress(damaged, int32_t(a.size() + b.size()), GZIP, &out), Error_Code::DECOMPRESSION_ERROR);
    // Nor does output shorter or longer than the page says.
    EXPECT_EQ(decompress(one, int32_t(a.size() + 1), GZIP, &out), Error_Code::DECOMPRESSION_ERROR);
    EXPECT_EQ(decompress(one, int32_t(a.size() - 1), GZIP, &out), Error_Code::DECOMPRESSION_ERROR);
    ASSERT_EQ(decompress(one, 0, GZIP, &out), Error_Code::OK);
    EXPECT_EQ(out, "");
    EXPECT_EQ(decompress({0x1F}, 5, GZIP, &out), Error_Code::INVALID_FORMAT);
}

TEST(Codecs, TableOfCodecs) {
    std::string out;
    Bytes raw = {'a', 'b', 'c'};
    ASSERT_EQ(decompress(raw, 99, UNCOMPRESSED, &out), Error_Code::OK);
    EXPECT_EQ(out, "abc");
    for (int32_t codec : {int32_t(LZO), int32_t(BROTLI), int32_t(LZ4), int32_t(ZSTD), int32_t(LZ4_RAW), 8, -1}) {
        EXPECT_EQ(decompress(raw, 3, codec, &out), Error_Code::NOT_IMPLEMENTED) << codec;
        EXPECT_EQ(out, "");
    }
    // Sizes past the page ceiling are refused before any allocation.
    EXPECT_EQ(decompress(raw, INT32_MAX, SNAPPY, &out), Error_Code::INVALID_FORMAT);
}

}  // namespace
