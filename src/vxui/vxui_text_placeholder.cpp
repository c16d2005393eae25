// PLACEHOLDER: see vxui_text_placeholder.h.
#include "vxui_text_placeholder.h"

#include "vxui_theme.h"

Font_Asset vxui_font_asset_for_type(VXUI_Font_Type font) {
    switch (font) {
        case VXUI_Font_Type::BodyBold: return Font_Asset::Bold;
        case VXUI_Font_Type::BodyItalic: return Font_Asset::Italic;
        case VXUI_Font_Type::Code:
        case VXUI_Font_Type::CodeBold:
        case VXUI_Font_Type::CodeItalic:
        case VXUI_Font_Type::CodeLight: return Font_Asset::Code;
        default: return Font_Asset::Body;
    }
}

float vxui_get_font_size(VXUI_Font_Type font) {
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    switch (font) {
        case VXUI_Font_Type::H1: return m.font_size_h1;
        case VXUI_Font_Type::H2: return m.font_size_h2;
        case VXUI_Font_Type::H3: return m.font_size_h3;
        case VXUI_Font_Type::H4: return m.font_size_h4;
        case VXUI_Font_Type::H5: return m.font_size_h5;
        case VXUI_Font_Type::H6: return m.font_size_h6;
        case VXUI_Font_Type::Section: return m.font_size_section;
        case VXUI_Font_Type::Code:
        case VXUI_Font_Type::CodeBold:
        case VXUI_Font_Type::CodeItalic:
        case VXUI_Font_Type::CodeLight: return m.font_size_code;
        default: return m.font_size_body;
    }
}

VXUI_Text_Size measure_text_with_asset(std::string_view text, Font_Asset, float font_size, float letter_spacing) {
    int chars = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++chars;  // count UTF-8 sequences, not bytes
    }
    return {chars * (font_size * 0.5f + letter_spacing), text.empty() ? 0.0f : font_size};
}
