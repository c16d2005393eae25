// Text measuring with a direct-mapped width cache keyed by the text's hash
// and a 16-bit font configuration id.
#pragma once

#include <cstdint>
#include <string_view>

#include "font_registry.h"

struct Text_Size {
    float width;   // advance over the whole fallback set, px
    float height;  // ink height of the primary face, px
};

inline constexpr uint16_t FONT_CONFIG_NONE = 0xFFFF;
inline constexpr int TEXT_WIDTH_CACHE_SLOTS = 4096;

// Size is the cap-height size; a nil map stands for the map in use.
Text_Size measure_text_with_asset(std::string_view text, Font_Asset font, Font_Texture_Map* map, float size,
                                  float tracking);

// A measuring procedure that answers in place of the fonts, for tests that
// run without font files; nil restores the fonts. Its answers are not cached.
using Text_Measure_Procedure = Text_Size (*)(std::string_view text, Font_Asset font, float size, float tracking);
void text_measure_set_procedure(Text_Measure_Procedure procedure);

uint16_t font_config_table_intern(Font_Asset font, float size, float tracking);

// Empties the width cache and the font configuration table (made when
// missing), so that a run started again in the same process measures from
// scratch.
void text_measure_caches_reset();
// Empties the width cache and frees the font configuration table.
void text_measure_caches_destroy();

uint64_t text_hash_fnv1a(std::string_view text);

// Counters for tests and benchmarks: measurements actually laid out.
struct Text_Measure_Stats {
    uint64_t hits;
    uint64_t misses;
};
Text_Measure_Stats text_measure_stats();
