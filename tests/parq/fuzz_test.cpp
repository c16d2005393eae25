// Mutated and truncated copies of the fixture files: reading them must end
// in an error code or a result, never a crash, a hang or an allocation past
// the cap, and must leave nothing allocated. Every other case runs under a
// cap below what the intact file needs, so allocations are refused at every
// stage of reading; the call that met a refusal must fail instead of reading
// on. Intact files under such caps must fail with OUT_OF_MEMORY alone: a
// refusal is no reason to call a sound file broken. The sanitizers watch
// the rest.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "parquet_column.h"
#include "parquet_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool known(Error_Code e) {
    switch (e) {
    case Error_Code::OK:
    case Error_Code::OUT_OF_MEMORY:
    case Error_Code::INVALID_ARGUMENT:
    case Error_Code::IO_ERROR:
    case Error_Code::INVALID_FORMAT:
    case Error_Code::NOT_IMPLEMENTED:
    case Error_Code::DECOMPRESSION_ERROR:
    case Error_Code::UNSUPPORTED_CODEC:
    case Error_Code::UNSUPPORTED_ENCODING:
    case Error_Code::SCHEMA_ERROR:
    case Error_Code::TYPE_MISMATCH:
    case Error_Code::ENCRYPTED:
    case Error_Code::COLUMN_TOO_LARGE: return true;
    }
    return false;
}

// Reads every column of the file; counts the outcomes.
struct Outcomes {
    int ok = 0, failed = 0;
    int refused_calls = 0;  // calls that met at least one refused allocation
    int refused_as_oom = 0;  // ...and said so with OUT_OF_MEMORY
};

// intact: the bytes are a fixture as written, so the only thing that can go
// wrong is memory, and a call that met a refusal must say OUT_OF_MEMORY
// rather than call the file broken. It may also succeed: a buffer that asks
// for room to grow falls back to the exact size when that is refused.
void read_everything(const Bytes& bytes, Arrow_Counting_State* state, Outcomes* out, bool intact = false) {
    // The case lives in memory: thousands of cases need no disk.
    static int memfd = memfd_create("parq_fuzz_case", 0);
    ASSERT_GE(memfd, 0);
    ASSERT_EQ(ftruncate(memfd, 0), 0);
    ASSERT_EQ(pwrite(memfd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    std::string path_text = "/proc/self/fd/" + std::to_string(memfd);
    const char* path = path_text.c_str();
    Arrow_Allocator allocator = arrow_counting_allocator(state);
    Error_Code e;
    int64_t refused = state->refused;
    // True when the call just made met a refusal; it must then have failed.
    auto met_refusal = [&] {
        bool met = state->refused > refused;
        refused = state->refused;
        out->refused_calls += met;
        out->refused_as_oom += met && e == Error_Code::OUT_OF_MEMORY;
        if (met && intact) {
            EXPECT_TRUE(e == Error_Code::OUT_OF_MEMORY || e == Error_Code::OK)
                << "an intact file under a memory cap was reported as error " << int(e);
        }
        return met && !intact;
    };
    Parquet_Reader* r = parquet_reader_open(path, allocator, &e);
    ASSERT_TRUE(known(e));
    if (met_refusal()) {
        ASSERT_TRUE(r == nullptr && e != Error_Code::OK) << "open read on past a refused allocation: error " << int(e);
    }
    if (!r) {
        out->failed++;
        return;
    }
    File_Meta_Data* meta = parquet_reader_parse_metadata(r, &e);
    ASSERT_TRUE(known(e));
    if (met_refusal()) {
        EXPECT_TRUE(meta == nullptr && e != Error_Code::OK) << "metadata read on past a refused allocation: error " << int(e) << (meta ? ", metadata returned" : "");
        parquet_reader_close(r);
        out->failed++;
        return;
    }
    int64_t columns = meta && meta->row_group_count > 0 ? meta->row_groups[0].column_count : 0;
    for (int64_t c = 0; c < columns && c < 64; c++) {
        Arrow_Array* a = nullptr;
        Arrow_Type t;
        e = parquet_column_to_arrow_all_row_groups(r, c, allocator, &a, &t);
        ASSERT_TRUE(known(e)) << int(e);
        ASSERT_EQ(a != nullptr, e == Error_Code::OK);
        if (met_refusal()) {
            EXPECT_TRUE(a == nullptr && e != Error_Code::OK) << "column " << c << " read on past a refused allocation: error " << int(e) << (a ? ", array returned" : "");
        }
        if (a) out->ok++;
        else out->failed++;
        array_free(a, allocator);
    }
    parquet_reader_close(r);
}

// Every fixture, intact, under caps from one byte up to what it needs: each
// refusal must reach the caller as OUT_OF_MEMORY, whatever stage met it.
TEST(ParquetFuzz, IntactFixturesUnderMemoryCapsFailAsOutOfMemory) {
    std::ifstream in(PARQ_FIXTURES "/manifest.json");
    ASSERT_TRUE(in.good()) << "fixtures missing: the build writes them with node";
    nlohmann::json files = nlohmann::json::parse(in);
    std::mt19937 rng(20261218);
    Outcomes out;
    for (const auto& entry : files) {
        Bytes original = read_bytes(PARQ_FIXTURES "/" + std::string(entry["file"]));
        // An encrypted file is refused at open, before anything is allocated.
        if (original.size() >= 4 && std::memcmp(original.data(), "PARE", 4) == 0) continue;
        Arrow_Counting_State intact{};
        Outcomes ignored;
        read_everything(original, &intact, &ignored);
        ASSERT_GT(intact.peak, 0);
        for (int round = 0; round < 40; round++) {
            Arrow_Counting_State state{};
            state.cap = 1 + int64_t(rng() % uint64_t(intact.peak));
            SCOPED_TRACE(std::string(entry["file"]) + " cap " + std::to_string(state.cap));
            read_everything(original, &state, &out, true);
            ASSERT_EQ(state.live, 0);
        }
    }
    // Refusals were met and reported, so the check on each call ran.
    EXPECT_GT(out.refused_as_oom, 0);
    std::printf("intact under caps: %d calls met a refusal, %d failed with OUT_OF_MEMORY, the rest read whole\n",
                out.refused_calls, out.refused_as_oom);
}

TEST(ParquetFuzz, MutatedAndTruncatedFixtures) {
    std::ifstream in(PARQ_FIXTURES "/manifest.json");
    ASSERT_TRUE(in.good()) << "fixtures missing: the build writes them with node";
    nlohmann::json files = nlohmann::json::parse(in);
    std::mt19937 rng(20261217);
    Arrow_Counting_State state{};
    const int64_t wide_cap = 256 << 20;  // no single reading may take more than this
    int64_t refused_under_wide_cap = 0;
    Outcomes out;
    int cases = 0;
    for (const auto& entry : files) {
        Bytes original = read_bytes(PARQ_FIXTURES "/" + std::string(entry["file"]));
        ASSERT_GT(original.size(), 12u);
        const size_t n = original.size();
        // What reading the intact file takes: the tight caps lie below it.
        // An encrypted file is refused at open, before anything is allocated.
        if (original.size() >= 4 && std::memcmp(original.data(), "PARE", 4) == 0) continue;
        Arrow_Counting_State intact{};
        Outcomes ignored;
        read_everything(original, &intact, &ignored);
        ASSERT_GT(intact.peak, 0);
        for (int round = 0; round < 160; round++) {
            Bytes m = original;
            int kind = round % 4;
            if (kind == 0) {
                // Truncation anywhere, footer length kept pointing back.
                m.resize(12 + rng() % (n - 12));
                Bytes tail(original.end() - 8, original.end());
                m.insert(m.end(), tail.begin(), tail.end());
            } else {
                // Byte flips: anywhere, or in the footer where the offsets,
                // counts and sizes live.
                uint32_t footer = uint32_t(original[n - 8]) | uint32_t(original[n - 7]) << 8 |
                                  uint32_t(original[n - 6]) << 16 | uint32_t(original[n - 5]) << 24;
                size_t lo = kind == 1 ? 0 : n - 8 - std::min<size_t>(footer, n - 12);
                int flips = 1 + int(rng() % 6);
                for (int k = 0; k < flips; k++) {
                    size_t at = lo + rng() % (n - 8 - lo);
                    m[at] = kind == 3 ? uint8_t(rng() % 2 ? 0xFF : 0x7F) : uint8_t(m[at] ^ (1u << (rng() % 8)));
                }
            }
            cases++;
            bool tight = round % 2 == 1;
            state.cap = tight ? 1 + int64_t(rng() % uint64_t(intact.peak)) : wide_cap;
            int64_t before = state.refused;
            read_everything(m, &state, &out);
            if (!tight) refused_under_wide_cap += state.refused - before;
            ASSERT_EQ(state.live, 0) << entry["file"] << " round " << round;
        }
    }
    EXPECT_GT(cases, 100);
    EXPECT_GT(out.failed, 0);
    // Requests past the cap were made and refused, so the checks on the
    // calls that met them ran.
    EXPECT_GT(state.refused, 0);
    EXPECT_GT(out.refused_calls, 0);
    std::printf("fuzz: %d cases, %d columns read, %d failed, %lld allocations refused in %d calls "
                "(%d of them failed with OUT_OF_MEMORY; %lld refusals under the wide cap), peak %lld bytes\n",
                cases, out.ok, out.failed, (long long)state.refused, out.refused_calls, out.refused_as_oom,
                (long long)refused_under_wide_cap, (long long)state.peak);
}

}  // namespace
