// PLACEHOLDER: see vxui_text_placeholder.h.
#include "vxui_text_placeholder.h"

#include "vxui_theme.h"

Font_Asset vxui_font_asset_for_type(VXUI_Font_Type font) { return font_asset_for_type(font); }

VXUI_Text_Size measure_text_with_asset(std::string_view text, Font_Asset, float font_size, float letter_spacing) {
    int chars = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++chars;  // count UTF-8 sequences, not bytes
    }
    // Spacing also follows the last character: "abc" at size 16 with spacing 1 is 3 * (8 + 1) = 27
    // wide. Empty text has no height either.
    return {chars * (font_size * 0.5f + letter_spacing), text.empty() ? 0.0f : font_size};
}
