// Hashing many buffers side by side must give exactly the one-at-a-time
// digests, whatever mix of lengths shares the lanes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "update_checksum.h"
#include "update_sha256_many.h"

namespace {

// The fixed seed gives the same bytes on each run. The generator runs on from one buffer to the
// next, so buffers of equal length differ and a digest stored in the wrong slot shows up.
std::vector<std::string> buffers_of(const std::vector<size_t>& sizes) {
    std::vector<std::string> out;
    uint64_t seed = 0x243F6A8885A308D3ull;
    for (size_t n : sizes) {
        std::string b(n, '\0');
        for (char& c : b) {
            seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
            c = static_cast<char>(seed);
        }
        out.push_back(std::move(b));
    }
    return out;
}

TEST(Sha256Many, SameDigestsAsOneAtATime) {
    // Lengths around the padding edges (55/56 bytes of tail need one or two
    // padding blocks), empty buffers, fewer jobs than lanes, more jobs than
    // lanes so lanes refill, and one long job that outlasts the others.
    struct Case {
        const char* what;
        std::vector<size_t> sizes;
    };
    // Padding adds one marker byte and an 8-byte length. 55 + 9 = 64 fills one block exactly, 56 +
    // 9 = 65 needs a second; 119 and 120 repeat this one block later.
    std::vector<size_t> padding_edges = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096, 4097};
    std::vector<size_t> refill;
    // Gives scattered lengths below 3000, starting 0, 1919, 838, so lanes finish at different
    // times.
    for (size_t i = 0; i < 41; ++i) refill.push_back((i * 7919) % 3000);
    std::vector<size_t> one_long = {300000, 10, 70, 5000, 64, 0, 99};
    const Case cases[] = {
        {"fewer than the lane threshold", {3, 200}},
        {"padding edges, one per lane", padding_edges},
        {"more jobs than lanes", refill},
        {"one long job among short ones", one_long},
    };
    for (const Case& c : cases) {
        std::vector<std::string> bufs = buffers_of(c.sizes);
        // Jobs point into this vector, so it gets its full size first; growing it later would
        // leave those pointers dangling.
        std::vector<Sha256_Digest> got(bufs.size());
        std::vector<Sha256_Job> jobs;
        // An empty buffer is passed as a null pointer with length 0, which the hasher must accept
        // without reading.
        for (size_t i = 0; i < bufs.size(); ++i)
            jobs.push_back(Sha256_Job{bufs[i].empty() ? nullptr : bufs[i].data(), bufs[i].size(), &got[i]});
        sha256_many(jobs.data(), jobs.size());
        for (size_t i = 0; i < bufs.size(); ++i)
            EXPECT_EQ(sha256_to_hex(got[i]), sha256_to_hex(sha256_of(bufs[i].data(), bufs[i].size())))
                << c.what << ", buffer " << i << " of " << bufs[i].size() << " bytes";
    }
}

// The test above compares two routines that could share a mistake; these fixed digests would catch
// it. The long message has 56 bytes, so its padding spills into a second block. Repeating both
// messages at other positions checks that the result does not depend on the lane.
TEST(Sha256Many, KnownDigests) {
    const std::string abc = "abc", empty, two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    std::vector<Sha256_Digest> got(5);
    std::vector<Sha256_Job> jobs = {{abc.data(), abc.size(), &got[0]},
                                    {empty.data(), 0, &got[1]},
                                    {two_blocks.data(), two_blocks.size(), &got[2]},
                                    {abc.data(), abc.size(), &got[3]},
                                    {two_blocks.data(), two_blocks.size(), &got[4]}};
    sha256_many(jobs.data(), jobs.size());
    const char* k_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const char* k_two = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    EXPECT_EQ(sha256_to_hex(got[0]), k_abc);
    EXPECT_EQ(sha256_to_hex(got[1]), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_to_hex(got[2]), k_two);
    EXPECT_EQ(sha256_to_hex(got[3]), k_abc);
    EXPECT_EQ(sha256_to_hex(got[4]), k_two);
}

}  // namespace
