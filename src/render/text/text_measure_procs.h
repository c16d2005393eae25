// Measuring procedures handed to other components: the inspector's
// immediate-mode UI and the Markdown layout.
#pragma once

#include <cstdint>
#include <string_view>

#include "font_registry.h"

// Width of a text in the body face at the theme's body size, truncated;
// 0 without a running application (its font map not in use) or for an empty
// text. The immediate-mode UI's font argument is not used.
int32_t inspector_text_width(const void* font, std::string_view text);

// The faces of the Markdown layout's style numbers 1..11, and the face of
// any other number.
struct Markdown_Font_Table {
    Font_Asset styles[11];
    Font_Asset default_face;
};

// The Markdown layout publishes its font table and font map before it
// measures; nil table: every style takes the body face.
void markdown_measure_publish(const Markdown_Font_Table* table, Font_Texture_Map* map);

// What was published last (nil table: none; nil map: the map in use), for
// the Markdown line breaker, which needs the same faces as the measurer.
const Markdown_Font_Table* markdown_measure_published_table();
Font_Texture_Map* markdown_measure_published_map();

// Stores the width in out_width and returns the height.
float markdown_measure_text(std::string_view text, int32_t style, float size, float tracking, float* out_width);
