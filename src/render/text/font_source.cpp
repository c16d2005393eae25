/*
 * Lets parts of a font file be read again from disk long after it was checked, while making sure
 * they are still the same bytes. font_source_keep records a file descriptor, a keyed hash of each
 * page and the texel runs of each glyph. font_read_checked tries the cache first, then reads the
 * pages that cover the request and compares their hashes before copying anything out of them. One
 * mutex guards the table and the key.
 */
#include "font_source.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "gk_format.h"
#include "log.h"

namespace {

constexpr uint64_t page_bytes = 4096;

// Owns its descriptor; -1 marks an entry with no file.
struct Source {
    int fd = -1;
    uint64_t size = 0;
    std::vector<uint64_t> page_hashes;
    std::vector<Slug_Texel_Run> runs;  // curve, band per glyph
};

std::mutex g_mutex;
Source g_sources[FONT_ASSET_COUNT];
// Must not change once a page is hashed, or the stored hashes would no longer match.
uint64_t g_key[2];
bool g_keyed = false;

uint64_t rotl(uint64_t v, int b) { return (v << b) | (v >> (64 - b)); }

// SipHash-1-3 under a key drawn once per process: a file written to match
// the checked pages' hashes would have to know the key.
uint64_t page_hash(const uint8_t* data, size_t n) {
    uint64_t v0 = g_key[0] ^ 0x736f6d6570736575ull, v1 = g_key[1] ^ 0x646f72616e646f6dull;
    uint64_t v2 = g_key[0] ^ 0x6c7967656e657261ull, v3 = g_key[1] ^ 0x7465646279746573ull;
    auto round = [&] {
        v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
        v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
        v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
        v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t m;
        std::memcpy(&m, data + i, 8);
        v3 ^= m;
        round();
        v0 ^= m;
    }
    // The last word carries the length modulo 256 in its top byte and up to seven leftover bytes
    // below: for n = 13, five bytes fill bits 0 to 39 and the top byte is 13.
    uint64_t last = static_cast<uint64_t>(n & 0xFF) << 56;
    for (size_t k = 0; i + k < n; ++k) last |= static_cast<uint64_t>(data[i + k]) << (8 * k);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xFF;
    round(), round(), round();
    return v0 ^ v1 ^ v2 ^ v3;
}

bool make_key() {
    if (g_keyed) return true;
    // A failed or short draw leaves g_keyed false, so the next font_source_keep tries again.
    if (getrandom(g_key, sizeof g_key, 0) != static_cast<ssize_t>(sizeof g_key)) return false;
    g_keyed = true;
    return true;
}

void close_source(Source& s) {
    if (s.fd >= 0) close(s.fd);
    s = Source{};
}

Source* source_of(Font_Asset asset) {
    const auto index = static_cast<int64_t>(asset);
    return index >= 0 && index < FONT_ASSET_COUNT ? &g_sources[index] : nullptr;
}

}  // namespace

// Takes over `fd` in every case, closing it when the source is refused. `data` is read during the
// call and not kept.
void font_source_keep(Font_Asset asset, int fd, const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Source* s = source_of(asset);
    if (!s || !make_key()) {
        VX_LOG_ERROR("font source of asset %s not kept", font_asset_name(asset));
        close(fd);
        return;
    }
    close_source(*s);
    s->fd = fd;
    s->size = size;
    // Rounds up: 10000 bytes make three pages, the last hashed over 1808 bytes.
    s->page_hashes.resize((size + page_bytes - 1) / page_bytes);
    for (size_t p = 0; p < s->page_hashes.size(); ++p)
        s->page_hashes[p] = page_hash(data + p * page_bytes, std::min<size_t>(page_bytes, size - p * page_bytes));
    const uint32_t glyph_count =
        reinterpret_cast<const gk::Font_Header*>(data + sizeof(Slug_File_Header))->glyph_count;
    s->runs.resize(static_cast<size_t>(glyph_count) * 2);
    for (uint32_t g = 0; g < glyph_count; ++g)
        slug_glyph_texel_runs(data, static_cast<int32_t>(g), &s->runs[g * 2], &s->runs[g * 2 + 1]);
}

void font_source_clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Source& s : g_sources) close_source(s);
}

bool font_glyph_texel_runs(Font_Asset asset, int32_t glyph, Slug_Texel_Run* curve, Slug_Texel_Run* band) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const Source* s = source_of(asset);
    if (!s || glyph < 0 || static_cast<size_t>(glyph) * 2 >= s->runs.size()) return false;
    *curve = s->runs[static_cast<size_t>(glyph) * 2];
    *band = s->runs[static_cast<size_t>(glyph) * 2 + 1];
    return true;
}

bool font_read_checked(Font_Asset asset, uint64_t offset, uint64_t size, uint8_t* dst) {
    if (size == 0) return true;
    // Tried before the lock is taken, so g_mutex is not held during the call into the cache.
    if (font_cache_copy(asset, offset, size, dst)) return true;
    std::lock_guard<std::mutex> lock(g_mutex);
    const Source* s = source_of(asset);
    // Comparing with the space left after `offset` avoids the overflow that offset + size could
    // have.
    if (!s || s->fd < 0 || offset > s->size || size > s->size - offset) {
        VX_LOG_ERROR("font %s: no checked bytes at %llu (+%llu)", font_asset_name(asset),
                     static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size));
        return false;
    }
    // Offset 4000 with size 200 gives pages 0 and 1, as end_page is 8295 / 4096 = 2.
    const uint64_t first_page = offset / page_bytes, end_page = (offset + size + page_bytes - 1) / page_bytes;
    std::vector<uint8_t> page(page_bytes);
    for (uint64_t p = first_page; p < end_page; ++p) {
        const uint64_t start = p * page_bytes;
        const size_t want = static_cast<size_t>(std::min(page_bytes, s->size - start));
        size_t got = 0;
        // pread may return less than asked; an error or the end of the file leaves `got` short,
        // which the test below catches.
        while (got < want) {
            const ssize_t n = pread(s->fd, page.data() + got, want - got, static_cast<off_t>(start + got));
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // The hash covers a whole page, so the page is read in full even for a few bytes. On
        // failure `dst` may already hold earlier pages, so callers must go by the result.
        if (got != want || page_hash(page.data(), want) != s->page_hashes[p]) {
            VX_LOG_ERROR("font %s changed on disk since it was checked; its texels stay unwritten",
                         font_asset_name(asset));
            return false;
        }
        // Clips the request to this page: in the example page 0 yields 96 bytes, and page 1 yields
        // 104 bytes placed at dst + 96.
        const uint64_t from = std::max(offset, start), to = std::min(offset + size, start + want);
        std::memcpy(dst + (from - offset), page.data() + (from - start), static_cast<size_t>(to - from));
    }
    return true;
}
