/*
 * Serves two text-measuring callers through measure_text_with_asset: the inspector, with the body
 * face, and the Markdown layout, with faces picked from a published table. The table and map are
 * held as plain pointers shared by the Markdown functions, so both must outlive the measuring done
 * after a publish.
 */
#include "text_measure_procs.h"

#include "text_measure.h"
#include "vxui_theme.h"

namespace {

const Markdown_Font_Table* g_markdown_fonts = nullptr;
Font_Texture_Map* g_markdown_map = nullptr;

}  // namespace

int32_t inspector_text_width(const void*, std::string_view text) {
    // Leaves before the theme or the body face is looked up.
    if (font_current_map_source() != Font_Map_Source::App_State_Mirror || text.empty()) return 0;
    const float size = theme_get_current()->metrics.font_size_body;
    const Text_Size measured = measure_text_with_asset(text, font_roles().body, font_current_map(), size, 0.0f);
    return static_cast<int32_t>(measured.width);
}

void markdown_measure_publish(const Markdown_Font_Table* table, Font_Texture_Map* map) {
    g_markdown_fonts = table;
    g_markdown_map = map;
}

const Markdown_Font_Table* markdown_measure_published_table() { return g_markdown_fonts; }

Font_Texture_Map* markdown_measure_published_map() { return g_markdown_map ? g_markdown_map : font_current_map(); }

float markdown_measure_text(std::string_view text, int32_t style, float size, float tracking, float* out_width) {
    Font_Asset face = font_roles().body;
    // Style 1 takes styles[0], 11 takes styles[10]; 0 or 12 takes default_face.
    if (g_markdown_fonts)
        face = style >= 1 && style <= 11 ? g_markdown_fonts->styles[style - 1] : g_markdown_fonts->default_face;
    const Text_Size measured = measure_text_with_asset(text, face, g_markdown_map, size, tracking);
    if (out_width) *out_width = measured.width;
    return measured.height;
}
