// The atlases' CPU mirrors start as zeros without the zeros being written:
// a mirror made again (as atlas growth does) must not show the texels of
// the one before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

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

}  // namespace
