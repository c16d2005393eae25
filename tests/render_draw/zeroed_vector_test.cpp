// The atlases' CPU mirrors start as zeros without the zeros being written:
// a mirror made again (as atlas growth does) must not show the texels of
// the one before it, and a new mirror takes no resident memory until it is
// written, even when the heap holds written memory it could reuse.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "glyph_kit.h"
#include "zeroed_vector.h"

namespace {

bool all_zero(const Zeroed_Vector<Slug_Texel32>& v) {
    return std::all_of(v.begin(), v.end(), [](const Slug_Texel32& t) {
        return t.data[0] == 0 && t.data[1] == 0 && t.data[2] == 0 && t.data[3] == 0;
    });
}

TEST(ZeroedVector, ResetGivesZerosWhateverTheArrayHeldBefore) {
    Zeroed_Vector<Slug_Texel32> v;
    for (size_t n : {size_t(1024), size_t(512), size_t(4096), size_t(4096)}) {
        zeroed_vector_reset(&v, n);
        ASSERT_EQ(v.size(), n);
        EXPECT_TRUE(all_zero(v)) << n;
        std::memset(v.data(), 0xff, v.size() * sizeof(Slug_Texel32));
    }
}

// Pages of [p, p + bytes) that are resident.
size_t resident_pages(const void* p, size_t bytes) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(p) / page * page;
    const size_t length = reinterpret_cast<uintptr_t>(p) + bytes - start;
    std::vector<unsigned char> in((length + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(start), length, in.data()) != 0) return SIZE_MAX;
    return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

TEST(ZeroedVector, ANewMirrorIsNotResidentUntilWritten) {
    constexpr size_t bytes = 4 << 20;
    // Freeing a large block raises the allocator's mapping threshold above
    // the mirror's size; a written block of the mirror's size freed then
    // stays in the heap, where calloc would find it and clear it.
    void* large = std::malloc(16 << 20);
    ASSERT_NE(large, nullptr);
    std::free(large);
    void* written = std::malloc(bytes);
    ASSERT_NE(written, nullptr);
    std::memset(written, 0xff, bytes);
    std::free(written);

    Zeroed_Vector<Slug_Texel32> v;
    zeroed_vector_reset(&v, bytes / sizeof(Slug_Texel32));
    const size_t pages = bytes / size_t(::sysconf(_SC_PAGESIZE));
    EXPECT_LE(resident_pages(v.data(), bytes), pages / 16);
    v[v.size() / 2].data[0] = 1;  // a written texel makes its page resident, and only that
    EXPECT_LE(resident_pages(v.data(), bytes), pages / 16 + 1);
    EXPECT_TRUE(std::all_of(v.begin(), v.begin() + 4096, [](const Slug_Texel32& t) { return t.data[0] == 0; }));
}

}  // namespace
