// Changed tiles between frames: see the header.
#include "frame_damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint64_t TILE_SEED = 0x6a09e667f3bcc908ull;
// Shaders grow quads by a pixel for antialiasing; boxes are widened by more
// than that so that a primitive's softened edge stays inside its tiles.
constexpr float BOX_MARGIN = 2.0f;

uint64_t mix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

int32_t tile_floor(float v, uint32_t limit) {
    const float t = std::floor(v / float(DAMAGE_TILE_SIZE));
    if (!(t > 0)) return 0;
    if (t >= float(limit)) return int32_t(limit) - 1;
    return int32_t(t);
}

}  // namespace

uint64_t damage_hash_mix(uint64_t a, uint64_t b) { return mix64(a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6))); }

uint64_t damage_hash_bytes(const void* bytes, size_t size, uint64_t seed) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    uint64_t h = seed ^ (size * 0x9e3779b97f4a7c15ull);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ mix64(w)) * 0x9fb21c651e98df25ull;
    }
    if (i < size) {
        uint64_t w = 0;
        std::memcpy(&w, p + i, size - i);
        h = (h ^ mix64(w ^ 0xff)) * 0x9fb21c651e98df25ull;
    }
    return mix64(h);
}

void damage_begin(Frame_Damage* d, uint32_t width, uint32_t height) {
    if (width != d->width || height != d->height) {
        d->width = width;
        d->height = height;
        d->columns = (width + DAMAGE_TILE_SIZE - 1) / DAMAGE_TILE_SIZE;
        d->rows = (height + DAMAGE_TILE_SIZE - 1) / DAMAGE_TILE_SIZE;
        d->previous_valid = false;
        d->previous.clear();
    }
    d->tiles.assign(size_t(d->columns) * d->rows, TILE_SEED);
    d->whole = TILE_SEED;
}

void damage_add_whole(Frame_Damage* d, uint64_t hash) { d->whole = damage_hash_mix(d->whole, hash); }

void damage_add_box(Frame_Damage* d, float x0, float y0, float x1, float y1, uint64_t hash) {
    if (d->columns == 0 || d->rows == 0) return;
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
        damage_add_whole(d, hash);
        return;
    }
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    x0 -= BOX_MARGIN;
    y0 -= BOX_MARGIN;
    x1 += BOX_MARGIN;
    y1 += BOX_MARGIN;
    if (x1 < 0 || y1 < 0 || x0 >= float(d->width) || y0 >= float(d->height)) return;
    const int32_t c0 = tile_floor(x0, d->columns), c1 = tile_floor(x1, d->columns);
    const int32_t r0 = tile_floor(y0, d->rows), r1 = tile_floor(y1, d->rows);
    for (int32_t r = r0; r <= r1; ++r) {
        uint64_t* row = d->tiles.data() + size_t(r) * d->columns;
        for (int32_t c = c0; c <= c1; ++c) row[c] = damage_hash_mix(row[c], hash);
    }
}

Damage_Rect damage_end(Frame_Damage* d) {
    const Damage_Rect whole{0, 0, int32_t(d->width), int32_t(d->height)};
    const bool known = d->previous_valid && d->previous.size() == d->tiles.size() && d->whole == d->previous_whole;
    d->previous.swap(d->tiles);
    d->previous_whole = d->whole;
    d->previous_valid = true;
    if (!known) return whole;
    int32_t c0 = int32_t(d->columns), c1 = -1, r0 = int32_t(d->rows), r1 = -1;
    for (uint32_t r = 0; r < d->rows; ++r) {
        const uint64_t* now = d->previous.data() + size_t(r) * d->columns;
        const uint64_t* before = d->tiles.data() + size_t(r) * d->columns;
        for (uint32_t c = 0; c < d->columns; ++c) {
            if (now[c] == before[c]) continue;
            c0 = std::min(c0, int32_t(c));
            c1 = std::max(c1, int32_t(c));
            r0 = std::min(r0, int32_t(r));
            r1 = std::max(r1, int32_t(r));
        }
    }
    if (c1 < 0) return {};
    return {c0 * DAMAGE_TILE_SIZE, r0 * DAMAGE_TILE_SIZE, std::min((c1 + 1) * DAMAGE_TILE_SIZE, whole.x1),
            std::min((r1 + 1) * DAMAGE_TILE_SIZE, whole.y1)};
}

void damage_forget(Frame_Damage* d) { d->previous_valid = false; }
