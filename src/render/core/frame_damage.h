// Which part of the window a frame must draw again. Every primitive the
// frame draws is folded, in drawing order, into the tiles its screen box
// touches; a tile whose value differs from the last frame's holds a pixel
// that may have changed. Whatever else decides the pixels (the window's
// size, the clear colour, textures becoming ready) goes into one value for
// the whole window, and a change of it redraws everything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A rectangle of pixels, right and bottom edges excluded; empty when
// x1 <= x0 or y1 <= y0.
struct Damage_Rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline bool damage_rect_empty(const Damage_Rect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

inline constexpr int32_t DAMAGE_TILE_SIZE = 16;
// A frame draws at most this many separate changed areas: every area costs
// each draw of the frame once more.
inline constexpr size_t DAMAGE_MAX_RECTS = 8;

struct Frame_Damage {
    uint32_t width = 0, height = 0;
    uint32_t columns = 0, rows = 0;
    std::vector<uint64_t> tiles;     // this frame's, being folded
    std::vector<uint64_t> previous;  // the last drawn frame's
    uint64_t whole = 0, previous_whole = 0;
    // The changed areas found by the last damage_end: at most
    // DAMAGE_MAX_RECTS rectangles that do not overlap and together cover
    // every changed tile (one, the whole window, when the last frame was
    // unknown; none when nothing changed).
    std::vector<Damage_Rect> rects;
    // Nothing is known of what the window shows (no frame yet, or the last
    // one did not draw all it meant to): the next frame draws everything.
    bool previous_valid = false;
};

// 64-bit hash of `bytes`, continuing from `seed`.
uint64_t damage_hash_bytes(const void* bytes, size_t size, uint64_t seed);
uint64_t damage_hash_mix(uint64_t a, uint64_t b);

// Starts folding a frame of a window `width` x `height` pixels.
void damage_begin(Frame_Damage* d, uint32_t width, uint32_t height);
// A primitive covering at most the box [x0, x1] x [y0, y1] (pixels, any
// order of the corners, not yet clipped to the window); NaN boxes count as
// the whole window.
void damage_add_box(Frame_Damage* d, float x0, float y0, float x1, float y1, uint64_t hash);
// Something that decides pixels anywhere in the window.
void damage_add_whole(Frame_Damage* d, uint64_t hash);
// The part of the window that differs from the last frame: the box of the
// changed tiles, clipped to the window, or the whole window when the last
// frame is unknown; `rects` gets its separate areas. This frame becomes the
// last one.
Damage_Rect damage_end(Frame_Damage* d);
// The window's pixels are no longer what the last frame drew.
void damage_forget(Frame_Damage* d);
