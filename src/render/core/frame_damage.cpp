// Changed tiles between frames: see the header.
#include "frame_damage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

namespace {

// Tile rectangles, right and bottom edges excluded.
struct Tile_Rect {
    int32_t c0, r0, c1, r1;
};

// Every area drawn separately costs each draw of the frame once more; on the
// software rasteriser that is about what drawing this many tiles of text
// costs. Two areas whose box adds no more tiles than that are drawn as one.
constexpr int64_t AREA_COST_TILES = 16;
// Past this many areas the merging below would take longer than it saves.
constexpr size_t MERGED_AREAS_LIMIT = 64;

bool overlap(const Tile_Rect& a, const Tile_Rect& b) {
    return a.c0 < b.c1 && b.c0 < a.c1 && a.r0 < b.r1 && b.r0 < a.r1;
}

Tile_Rect joined(const Tile_Rect& a, const Tile_Rect& b) {
    return {std::min(a.c0, b.c0), std::min(a.r0, b.r0), std::max(a.c1, b.c1), std::max(a.r1, b.r1)};
}

int64_t tiles_of(const Tile_Rect& t) { return int64_t(t.c1 - t.c0) * (t.r1 - t.r0); }

// Joins every two areas that overlap into their box, until none does.
void join_overlapping(std::vector<Tile_Rect>* areas) {
    std::vector<Tile_Rect>& done = *areas;
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < done.size() && !merged; ++i)
            for (size_t j = i + 1; j < done.size() && !merged; ++j)
                if (overlap(done[i], done[j])) {
                    done[i] = joined(done[i], done[j]);
                    done.erase(done.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
    }
}

// Runs of changed tiles in each row (a one-tile gap is bridged). A run
// continues the area above it when it spans the same columns, or, with
// `loose`, when it lies within a tile of that area's columns.
std::vector<Tile_Rect> row_runs(const Frame_Damage* d, const uint64_t* now, const uint64_t* before, bool loose) {
    std::vector<Tile_Rect> done, open;
    for (int32_t r = 0; r < int32_t(d->rows); ++r) {
        std::vector<Tile_Rect> runs;
        for (int32_t c = 0; c < int32_t(d->columns); ++c) {
            const size_t i = size_t(r) * d->columns + size_t(c);
            if (now[i] == before[i]) continue;
            if (!runs.empty() && c - runs.back().c1 <= 1) runs.back().c1 = c + 1;
            else runs.push_back({c, r, c + 1, r + 1});
        }
        std::vector<Tile_Rect> next;
        for (Tile_Rect& run : runs) {
            bool grown = false;
            for (Tile_Rect& o : open) {
                if (o.r1 != r) continue;
                const bool same = run.c0 == o.c0 && run.c1 == o.c1;
                const bool near = run.c0 <= o.c1 + 1 && o.c0 <= run.c1 + 1;
                if (!(loose ? near : same)) continue;
                o = joined(o, run);
                grown = true;
                break;
            }
            if (!grown) next.push_back(run);
        }
        for (Tile_Rect& o : open) (o.r1 == r + 1 ? next : done).push_back(o);
        open.swap(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

// Joins the two areas whose box adds the fewest tiles, for as long as that
// costs less than drawing them apart or there are more areas than a frame
// draws separately; a box that comes to overlap others takes them in.
void join_cheapest(std::vector<Tile_Rect>* areas) {
    std::vector<Tile_Rect>& a = *areas;
    while (a.size() > 1) {
        size_t bi = 0, bj = 1;
        int64_t best = INT64_MAX;
        for (size_t i = 0; i < a.size(); ++i)
            for (size_t j = i + 1; j < a.size(); ++j) {
                const int64_t added = tiles_of(joined(a[i], a[j])) - tiles_of(a[i]) - tiles_of(a[j]);
                if (added < best) {
                    best = added;
                    bi = i;
                    bj = j;
                }
            }
        if (best > AREA_COST_TILES && a.size() <= DAMAGE_MAX_RECTS) return;
        a[bi] = joined(a[bi], a[bj]);
        a.erase(a.begin() + std::ptrdiff_t(bj));
        join_overlapping(areas);
    }
}

// Rectangles that do not overlap and cover every changed tile, at most
// DAMAGE_MAX_RECTS of them, chosen so that few tiles that did not change
// are drawn. Changes spread over very many places give one box.
std::vector<Tile_Rect> changed_areas(const Frame_Damage* d, const uint64_t* now, const uint64_t* before) {
    std::vector<Tile_Rect> areas = row_runs(d, now, before, false);
    if (areas.size() > MERGED_AREAS_LIMIT) {
        areas = row_runs(d, now, before, true);
        join_overlapping(&areas);
        if (areas.size() > MERGED_AREAS_LIMIT) {
            Tile_Rect box = areas.front();
            for (const Tile_Rect& t : areas) box = joined(box, t);
            return {box};
        }
    }
    join_cheapest(&areas);
    return areas;
}

}  // namespace

Damage_Rect damage_end(Frame_Damage* d) {
    const Damage_Rect whole{0, 0, int32_t(d->width), int32_t(d->height)};
    const bool known = d->previous_valid && d->previous.size() == d->tiles.size() && d->whole == d->previous_whole;
    d->previous.swap(d->tiles);
    d->previous_whole = d->whole;
    d->previous_valid = true;
    d->rects.clear();
    if (!known) {
        d->rects.push_back(whole);
        return whole;
    }
    const std::vector<Tile_Rect> areas = changed_areas(d, d->previous.data(), d->tiles.data());
    if (areas.empty()) return {};
    Tile_Rect box = areas.front();
    for (const Tile_Rect& a : areas) box = joined(box, a);
    auto pixels = [&](const Tile_Rect& t) {
        return Damage_Rect{t.c0 * DAMAGE_TILE_SIZE, t.r0 * DAMAGE_TILE_SIZE, std::min(t.c1 * DAMAGE_TILE_SIZE, whole.x1),
                           std::min(t.r1 * DAMAGE_TILE_SIZE, whole.y1)};
    };
    for (const Tile_Rect& a : areas) d->rects.push_back(pixels(a));
    return pixels(box);
}

void damage_forget(Frame_Damage* d) { d->previous_valid = false; }
