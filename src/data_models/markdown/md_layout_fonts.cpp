/*
 * Holds the pointer to the font cache of the running layout and fills that cache on demand. A
 * scope object makes a cache active and later restores the one before it. Meanwhile the line
 * breaker's sets, the measuring sets and their glyph memos are built at first use and kept for
 * later calls. With no active cache the break set is built into the caller's scratch, and the
 * other look-ups report that they have nothing.
 */
#include "md_layout_fonts.h"

#include "text_measure_procs.h"

namespace {

MD_Layout_Fonts* g_active = nullptr;

}  // namespace

// Scopes may nest but have to end in reverse order. Only the map is refreshed here, not the built
// flags, so each run needs a fresh MD_Layout_Fonts.
MD_Layout_Fonts_Scope::MD_Layout_Fonts_Scope(MD_Layout_Fonts* fonts) : previous(g_active) {
    fonts->map = markdown_measure_published_map();
    g_active = fonts;
}

MD_Layout_Fonts_Scope::~MD_Layout_Fonts_Scope() { g_active = previous; }

MD_Layout_Fonts* md_layout_fonts_active() { return g_active; }

// The result points into the cache or into scratch, so it is valid only as long as the one it came
// from.
const MD_Font_Set* md_layout_break_set(int level, MD_Font_Set* scratch) {
    MD_Layout_Fonts* f = g_active;
    MD_Font_Set* set = scratch;
    if (!f || level < 0 || level > 6) {
        *scratch = md_heading_font_set(markdown_measure_published_map(), level);
    } else {
        if (!f->break_built[level]) {
            f->break_sets[level] = md_heading_font_set(f->map, level);
            f->break_built[level] = true;
        }
        set = &f->break_sets[level];
    }
    // The set's map points into the set itself: repoint it after a copy.
    set->font_map.font_type_array = set->type_array;
    set->font_map.font_index_table = set->index_table;
    return set;
}

namespace {

// The slot keeps ownership; callers borrow the pointer.
Slug_Glyph_Memo* memo_of(std::unique_ptr<Slug_Glyph_Memo, MD_Glyph_Memo_Free>* slot) {
    if (!*slot) slot->reset(slug_glyph_memo_create());
    return slot->get();
}

}  // namespace

Slug_Glyph_Memo* md_layout_break_memo(int level) {
    MD_Layout_Fonts* f = g_active;
    if (!f || level < 0 || level > 6) return nullptr;
    return memo_of(&f->break_memos[level]);
}

// Empty text succeeds with width 0. On false, the width is left untouched.
bool md_layout_fonts_measure(std::string_view text, MD_Text_Style style, float size, float tracking, float* width) {
    MD_Layout_Fonts* f = g_active;
    const int s = static_cast<int>(style);
    if (!f || s < 0 || s >= 12) return false;
    if (f->measure_state[s] == 0) {
        Font_Fallback_Set& set = f->measure_sets[s];
        const bool ok = font_build_fallback_set(f->map, md_font_for_style(style), &set) && set.count > 0 &&
                        set.descs[0].font_header;
        // A failure is remembered too, so a missing face is looked up once per cache and not for
        // every word.
        f->measure_state[s] = ok ? 1 : -1;
        if (ok) f->measure_cap[s] = get_font_cap_height(set.descs[0].font_header);
    }
    if (f->measure_state[s] < 0) return false;
    Font_Fallback_Set& set = f->measure_sets[s];
    font_fallback_set_repoint(&set);
    // The same layout as the general measurer's width: no wrapping, the
    // size given as cap height.
    // Defaults copied from one made once: this runs for every word of
    // every table cell.
    static const Slug_Layout_Data defaults = [] {
        Slug_Layout_Data d;
        slug_set_default_layout_data(&d);
        return d;
    }();
    Slug_Layout_Data layout = defaults;
    layout.text_leading = 0.0f;
    layout.layout_flags = Slug_Layout_WrapDisable;
    // Dividing by the cap height turns the wanted capital height into a font size: 14 with a cap
    // height of 0.7 gives 20.
    layout.font_size = size / f->measure_cap[s];
    layout.text_tracking = tracking;
    *width = text.empty() ? 0.0f
                          : slug_measure_text_memo(memo_of(&f->measure_memos[s]), set.count, set.descs,
                                                   set.count >= 2 ? &set.font_map : nullptr, &layout, text.data(),
                                                   static_cast<int32_t>(text.size()));
    return true;
}
