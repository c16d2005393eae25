/*
 * Keeps, for each face and behind one mutex, a bit set that filters out repeats and a growing list
 * of glyphs in order of first use, so a reader can resume from the count it was last given.
 */
#include "font_glyph_uses.h"

#include <mutex>

namespace {

struct Face_Uses {
    std::vector<uint64_t> seen;  // a bit per glyph index
    std::vector<int32_t> order;
};

std::mutex g_mutex;
Face_Uses g_faces[FONT_ASSET_COUNT];

}  // namespace

void font_glyphs_used(const Font_Glyph_Use* uses, size_t count) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (size_t i = 0; i < count; ++i) {
        const auto face = static_cast<int64_t>(uses[i].asset);
        const int32_t glyph = uses[i].glyph;
        if (face < 0 || face >= FONT_ASSET_COUNT || glyph < 0) continue;
        Face_Uses& f = g_faces[face];
        const size_t word = static_cast<size_t>(glyph) / 64;
        const uint64_t bit = uint64_t{1} << (glyph % 64);
        // The set grows on demand: glyph 130 is bit 2 of word 2, so it needs three words.
        if (word >= f.seen.size()) f.seen.resize(word + 1, 0);
        if (f.seen[word] & bit) continue;
        f.seen[word] |= bit;
        f.order.push_back(glyph);
    }
}

size_t font_glyphs_used_since(Font_Asset asset, size_t from, std::vector<int32_t>* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto face = static_cast<int64_t>(asset);
    if (face < 0 || face >= FONT_ASSET_COUNT) return 0;
    const std::vector<int32_t>& order = g_faces[face].order;
    // A start at or past the end appends nothing.
    if (from < order.size()) out->insert(out->end(), order.begin() + static_cast<std::ptrdiff_t>(from), order.end());
    return order.size();
}
