// Cells, packed colours, interned cell styles and the combining-character
// pool of the terminal screen.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fast_alloc.h"

// Bits 0-23 value, 24-27 kind (0 default, 1 base colour, 2 palette, 3 RGB),
// bit 28 marks the default foreground.
using Packed_Color = uint32_t;

constexpr Packed_Color PACKED_DEFAULT_FG = 0x10000000u;
constexpr Packed_Color PACKED_DEFAULT_BG = 0u;

inline uint32_t packed_color_kind(Packed_Color c) { return (c >> 24) & 0xF; }
inline Packed_Color packed_color_base(uint32_t n) { return 0x01000000u | (n & 0xF); }
inline Packed_Color packed_color_indexed(uint32_t n) { return 0x02000000u | (n & 0xFF); }
inline Packed_Color packed_color_rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0x03000000u | ((b & 0xFF) << 16) | ((g & 0xFF) << 8) | (r & 0xFF);
}

using Cell_Attrs = uint8_t;
enum : uint8_t {
    Attr_Bold = 0x01,
    Attr_Italic = 0x02,
    Attr_Underline = 0x04,
    Attr_Double_Underline = 0x08,
    Attr_Blink = 0x10,
    Attr_Inverse = 0x20,
    Attr_Strikethrough = 0x40,
    Attr_Dim = 0x80,
};

// Attributes past the first byte, kept in the cell's spare byte.
enum : uint8_t {
    Ext_Invisible = 0x01,
};

struct Fast_Cell {
    uint32_t codepoint;  // 0 = empty
    uint16_t combining;  // index into the combining pool, 0 = none
    Packed_Color fg;
    Packed_Color bg;
    Cell_Attrs attrs;
    uint8_t width;  // 1, 2 for the left half of a wide character, 0 for its right half
    uint8_t ext_attrs = 0;
    // Index into the screen's underline colours; 0 = the text's own colour.
    uint8_t underline = 0;
};

constexpr Fast_Cell FAST_BLANK_CELL = {0, 0, PACKED_DEFAULT_FG, PACKED_DEFAULT_BG, 0, 1};

inline bool fast_cell_equal(const Fast_Cell& a, const Fast_Cell& b) {
    return a.codepoint == b.codepoint && a.combining == b.combining && a.fg == b.fg && a.bg == b.bg &&
           a.attrs == b.attrs && a.width == b.width && a.ext_attrs == b.ext_attrs && a.underline == b.underline;
}

struct Fast_Cell_Compact {
    uint32_t codepoint;
    uint16_t combining;
    uint16_t style_id;
    uint8_t width;
};

struct Cell_Style {
    Packed_Color fg;
    Packed_Color bg;
    Cell_Attrs attrs;
    uint8_t _pad;
    uint8_t ext_attrs = 0;
    uint8_t underline = 0;
};

inline bool operator==(const Cell_Style& a, const Cell_Style& b) {
    return a.fg == b.fg && a.bg == b.bg && a.attrs == b.attrs && a._pad == b._pad && a.ext_attrs == b.ext_attrs &&
           a.underline == b.underline;
}

struct Cell_Style_Hash {
    size_t operator()(const Cell_Style& s) const {
        uint64_t h = (uint64_t(s.fg) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(s.bg) << 1) ^ (uint64_t(s.attrs) << 40) ^
                     (uint64_t(s.ext_attrs) << 48) ^ (uint64_t(s.underline) << 56);
        h ^= h >> 29;
        return size_t(h * 0xBF58476D1CE4E5B9ull);
    }
};

constexpr uint16_t CELL_STYLE_INVALID = 0xFFFF;

inline constexpr int CELL_STYLE_MEMO_SIZE = 256;

struct Cell_Style_Palette {
    std::vector<Cell_Style> entries;
    std::unordered_map<Cell_Style, uint16_t, Cell_Style_Hash> lookup;
    // Ids of recently interned styles by a cheap hash of the style, checked
    // against `entries` before use: the few styles of coloured output come
    // back line after line, and a map lookup per style change was a tenth
    // of the time of parsing a flood of it.
    uint16_t memo[CELL_STYLE_MEMO_SIZE] = {};
    Fast_Allocator allocator;
    bool overflow_warned;
};

void cell_style_palette_init(Cell_Style_Palette* palette, Fast_Allocator allocator);
uint16_t cell_style_palette_intern(Cell_Style_Palette* palette, Packed_Color fg, Packed_Color bg, Cell_Attrs attrs,
                                   uint8_t ext_attrs = 0, uint8_t underline = 0);
void cell_style_palette_reset(Cell_Style_Palette* palette);
void cell_style_palette_destroy(Cell_Style_Palette* palette);

// A cell keeps at most this many combining marks; later ones are dropped.
constexpr size_t COMBINING_MAX = 5;

struct Combining_Entry {
    uint32_t codepoints[COMBINING_MAX];
    uint8_t count;
    uint8_t ref_count;
};

struct Combining_Pool {
    std::vector<Combining_Entry> entries;
    std::vector<uint16_t> free_list;
    Fast_Allocator allocator;
};

void combining_pool_init(Combining_Pool* pool, Fast_Allocator allocator);
// A new entry for the first COMBINING_MAX of the code points (0: none given,
// or the pool is full).
uint16_t combining_pool_alloc(Combining_Pool* pool, const uint32_t* codepoints, size_t count);
// The entry's code points; empty for index 0, an unused entry or an index out of range.
std::vector<uint32_t> combining_pool_get(const Combining_Pool* pool, uint16_t index);
void combining_pool_unref(Combining_Pool* pool, uint16_t index);
// Another cell now holds the entry (a copy, not a move).
void combining_pool_ref(Combining_Pool* pool, uint16_t index);
// Whether any entry is held at all; while none is, cells about to be dropped
// need not be looked at.
inline bool combining_pool_in_use(const Combining_Pool* pool) {
    return pool && pool->entries.size() > pool->free_list.size() + 1;
}
void combining_pool_destroy(Combining_Pool* pool);

struct Fast_RGB8 {
    uint8_t r, g, b;
};

Fast_RGB8 packed_color_to_rgb(Packed_Color color);
// The 16 base colours as 8-bit components; shared with the parser's palette.
extern const Fast_RGB8 FAST_BASE_COLORS[16];
