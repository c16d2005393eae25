// Text runs written into a producer's geometry slot: the slot narrowed to a
// run's fonts, the run written there, and the per-font usage advanced so
// the producer's next run lands behind it.
#pragma once

#include <cstdint>
#include <string_view>

#include "geometry_types.h"
#include "text_geometry.h"

// What the runs of one producer have written into each font range of its
// slot so far. The totals equal the font-slot-0 values.
struct Text_Slot_Usage {
    int32_t total_vertices;
    int32_t total_indices;
    uint32_t verts[GEOMETRY_MAX_FONTS];
    uint32_t indices[GEOMETRY_MAX_FONTS];
};

// Maps each run font to a font range of the slot (out_font_map: the range
// index, -1 when unmapped) and gives the slot narrowed to the unused part
// of those ranges. False (and an empty slot) when the slot is not valid, a
// run font with geometry has no range, or the usage lies past a range.
bool text_geometry_counts_by_font(const Geometry_Slot& slot, const Geometry_Decl* decl,
                                  const Text_Geometry_Counts& counts, const Text_Slot_Usage* usage,
                                  Geometry_Slot* narrowed, int64_t out_font_map[GEOMETRY_MAX_FONTS]);

// Writes a run into a narrowed slot at (x, y); returns its advance width.
// Nothing is written (counts 0) when a font's part does not fit its range,
// or would need 16-bit indices past 65535 (logged).
float write_text_to_slot(Geometry_Slot* narrowed, std::string_view text, Font_Asset font, uint32_t color,
                         const VX_App_View* app, float size, float x, float y, float tracking, const Text_Clip& clip,
                         int32_t written_verts[GEOMETRY_MAX_FONTS], int32_t written_indices[GEOMETRY_MAX_FONTS]);

void text_font_totals_add(Text_Slot_Usage* usage, int32_t font_count, const int64_t font_map[GEOMETRY_MAX_FONTS],
                          const int32_t written_verts[GEOMETRY_MAX_FONTS],
                          const int32_t written_indices[GEOMETRY_MAX_FONTS]);
