/*
 * Interns cell styles as 16-bit ids, keeps combining marks in a reference-counted pool and turns
 * packed colours into RGB. Both tables reserve index 0, for the default style and for "no marks",
 * so their init functions must run before anything is stored. A style goes through the memo, then
 * the map, and is appended only if both miss; its id holds until the palette is reset. A pool
 * entry starts with one reference, and its index is reused once the last one is dropped.
 */
#include "fast_cell.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

// Serves base colours and palette indices 0 to 15 alike. Entries 0 and 7 equal the default
// background and foreground in packed_color_to_rgb.
const Fast_RGB8 FAST_BASE_COLORS[16] = {
    {0, 0, 0},       {205, 49, 49},   {13, 188, 121},  {229, 229, 16},  {36, 114, 200},  {188, 63, 188},
    {17, 168, 205},  {229, 229, 229}, {102, 102, 102}, {241, 76, 76},   {35, 209, 139},  {245, 245, 67},
    {59, 142, 234},  {214, 112, 214}, {41, 184, 219},  {255, 255, 255},
};

// ---- Cell style palette ----------------------------------------------------

void cell_style_palette_init(Cell_Style_Palette* palette, Fast_Allocator allocator) {
    palette->entries.clear();
    palette->lookup.clear();
    // Zeroed slots name id 0, the default style pushed below, so even an unused slot refers to a
    // real entry.
    std::fill(std::begin(palette->memo), std::end(palette->memo), uint16_t(0));
    palette->allocator = allocator;
    palette->overflow_warned = false;
    Cell_Style def = {PACKED_DEFAULT_FG, PACKED_DEFAULT_BG, 0, 0};
    palette->entries.push_back(def);
    palette->lookup.emplace(def, uint16_t(0));
}

uint16_t cell_style_palette_intern(Cell_Style_Palette* palette, Packed_Color fg, Packed_Color bg, Cell_Attrs attrs,
                                   uint8_t ext_attrs, uint8_t underline) {
    if (!palette) return CELL_STYLE_INVALID;
    const uint32_t key = fg * 0x9E3779B1u ^ bg * 0x85EBCA77u ^
                         (uint32_t(attrs) | uint32_t(ext_attrs) << 8 | uint32_t(underline) << 16) * 0xC2B2AE3Du;
    static_assert(CELL_STYLE_MEMO_SIZE == 256, "the memo's index is the key's top eight bits");
    // A reference, so the assignments below refresh the slot. Styles that share a slot just evict
    // each other, at the cost of a map lookup. The default style has key 0x10000000, hence slot
    // 16, where the zeroed memo already gives the right id.
    uint16_t& memo = palette->memo[key >> 24];
    // Field by field against the arguments: a Cell_Style built first would
    // be read back from the stack as words, a stall on every call.
    if (memo < palette->entries.size()) {
        const Cell_Style& e = palette->entries[memo];
        if (e.fg == fg && e.bg == bg && e.attrs == attrs && e._pad == 0 && e.ext_attrs == ext_attrs &&
            e.underline == underline)
            return memo;
    }
    const Cell_Style style = {fg, bg, attrs, 0, ext_attrs, underline};
    auto it = palette->lookup.find(style);
    if (it != palette->lookup.end()) {
        memo = it->second;
        return it->second;
    }
    // The last id given out is 65534, which keeps 0xFFFF free for CELL_STYLE_INVALID. Styles
    // already interned are still found above when the palette is full.
    if (palette->entries.size() > 65534) {
        if (!palette->overflow_warned) {
            std::fprintf(stderr, "[fast_terminal] Cell_Style_Palette overflow (>65534 styles); returning invalid style id\n");
            palette->overflow_warned = true;
        }
        return CELL_STYLE_INVALID;
    }
    uint16_t id = uint16_t(palette->entries.size());
    palette->entries.push_back(style);
    palette->lookup.emplace(style, id);
    memo = id;
    return id;
}

// Apart from 0, ids handed out earlier no longer stand for their styles afterwards; cells that
// keep them must be interned again.
void cell_style_palette_reset(Cell_Style_Palette* palette) {
    if (!palette) return;
    cell_style_palette_init(palette, palette->allocator);
}

void cell_style_palette_destroy(Cell_Style_Palette* palette) {
    if (!palette) return;
    // Swapping with a temporary gives the memory back, where clear() would keep the vector's
    // capacity.
    std::vector<Cell_Style>().swap(palette->entries);
    std::unordered_map<Cell_Style, uint16_t, Cell_Style_Hash>().swap(palette->lookup);
    palette->overflow_warned = false;
}

// ---- Combining pool --------------------------------------------------------

void combining_pool_init(Combining_Pool* pool, Fast_Allocator allocator) {
    pool->entries.clear();
    pool->free_list.clear();
    pool->allocator = allocator;
    // Occupies index 0, so no real entry can get the index that means "none".
    pool->entries.push_back(Combining_Entry{});
}

uint16_t combining_pool_alloc(Combining_Pool* pool, const uint32_t* codepoints, size_t count) {
    if (!pool || count == 0) return 0;
    // Marks past the limit are dropped, not the ones the cell already shows.
    count = std::min(count, COMBINING_MAX);
    Combining_Entry e{};
    for (size_t i = 0; i < count; i++) e.codepoints[i] = codepoints[i];
    e.count = uint8_t(count);
    e.ref_count = 1;
    if (!pool->free_list.empty()) {
        uint16_t index = pool->free_list.back();
        pool->free_list.pop_back();
        pool->entries[index] = e;
        return index;
    }
    // Indices are 16 bits; a pool that is full hands out "no entry" rather
    // than an index that would alias another entry.
    if (pool->entries.size() >= 0xFFFF) return 0;
    // After combining_pool_destroy the placeholder is gone too; without it the first entry would
    // land on index 0.
    if (pool->entries.empty()) pool->entries.push_back(Combining_Entry{});
    pool->entries.push_back(e);
    return uint16_t(pool->entries.size() - 1);
}

// Returns a copy, so the result stays valid when the pool grows or the entry is released.
std::vector<uint32_t> combining_pool_get(const Combining_Pool* pool, uint16_t index) {
    std::vector<uint32_t> out;
    if (!pool || index >= pool->entries.size()) return out;
    const Combining_Entry& e = pool->entries[index];
    for (size_t i = 0; i < e.count && i < COMBINING_MAX; i++) out.push_back(e.codepoints[i]);
    return out;
}

void combining_pool_unref(Combining_Pool* pool, uint16_t index) {
    if (!pool || index == 0 || index >= pool->entries.size()) return;
    Combining_Entry& e = pool->entries[index];
    // A saturated count no longer knows its references; the entry stays.
    if (e.ref_count == 0 || e.ref_count == 0xFF) return;
    e.ref_count--;
    if (e.ref_count == 0) {
        // Clearing the count makes combining_pool_get return nothing for a freed index.
        e = Combining_Entry{};
        pool->free_list.push_back(index);
    }
}

void combining_pool_ref(Combining_Pool* pool, uint16_t index) {
    if (!pool || index == 0 || index >= pool->entries.size()) return;
    Combining_Entry& e = pool->entries[index];
    // A freed entry is not revived, since its index is on the free list. The count sticks at 255,
    // and from then on unref leaves the entry in place.
    if (e.ref_count > 0 && e.ref_count < 0xFF) e.ref_count++;
}

void combining_pool_destroy(Combining_Pool* pool) {
    if (!pool) return;
    std::vector<Combining_Entry>().swap(pool->entries);
    std::vector<uint16_t>().swap(pool->free_list);
}

// ---- Colours ---------------------------------------------------------------

static uint8_t cube_level(uint32_t level) { return level == 0 ? 0 : uint8_t(55 + 40 * level); }

Fast_RGB8 packed_color_to_rgb(Packed_Color color) {
    uint32_t value = color & 0xFFFFFF;
    switch (packed_color_kind(color)) {
    case 0:
        // Both defaults are kind 0, because bit 28 lies outside the kind's four bits; only that
        // bit tells them apart.
        return (color & 0x10000000u) ? Fast_RGB8{229, 229, 229} : Fast_RGB8{0, 0, 0};
    case 1:
        return FAST_BASE_COLORS[value & 0xF];
    case 2: {
        uint32_t v = value & 0xFF;
        if (v < 16) return FAST_BASE_COLORS[v];
        if (v < 232) {
            // A 6x6x6 cube with red as the slowest digit: index 208 gives e = 192, levels 5, 2 and
            // 0, and so {255, 135, 0}.
            uint32_t e = v - 16;
            return Fast_RGB8{cube_level(e / 36), cube_level((e % 36) / 6), cube_level(e % 6)};
        }
        // Runs from 8 at index 232 to 238 at index 255, so it fits in a byte.
        uint8_t g = uint8_t(8 + 10 * (v - 232));
        return Fast_RGB8{g, g, g};
    }
    case 3:
        // Red is the lowest byte, as packed_color_rgb stores it: 0x03030201 is {1, 2, 3}.
        return Fast_RGB8{uint8_t(value & 0xFF), uint8_t((value >> 8) & 0xFF), uint8_t((value >> 16) & 0xFF)};
    default:
        return Fast_RGB8{0, 0, 0};
    }
}
