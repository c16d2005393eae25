/*
 * Places a producer's text runs one behind another in the font ranges of its slot. For each run,
 * text_geometry_counts_by_font finds the ranges and cuts off their used part, write_text_to_slot
 * fills what remains, and text_font_totals_add books the written counts under the same font map.
 * The narrowed slot is indexed by the run's fonts, while the usage is indexed by the slot's
 * ranges; the font map links the two.
 */
#include "text_slot.h"

#include "render_fatal.h"

namespace {

int64_t find_font(const Font_Asset* fonts, int32_t count, Font_Asset font) {
    for (int32_t k = 0; k < count && k < GEOMETRY_MAX_FONTS; ++k)
        if (fonts[k] == font) return k;
    return -1;
}

}  // namespace

bool text_geometry_counts_by_font(const Geometry_Slot& slot, const Geometry_Decl* decl,
                                  const Text_Geometry_Counts& counts, const Text_Slot_Usage* usage,
                                  Geometry_Slot* narrowed, int64_t out_font_map[GEOMETRY_MAX_FONTS]) {
    *narrowed = Geometry_Slot{};
    // The outputs are cleared before the slot is read, so narrowed must not point at the slot
    // itself.
    for (int i = 0; i < GEOMETRY_MAX_FONTS; ++i) out_font_map[i] = -1;
    if (!slot.valid) return false;
    const int32_t n = counts.font_count < GEOMETRY_MAX_FONTS ? counts.font_count : GEOMETRY_MAX_FONTS;
    for (int32_t i = 0; i < n; ++i) {
        // The slot's own font list decides first, then the declaration's; with neither, run font i
        // takes range i.
        int64_t k = i;
        if (slot.text_font_count > 0) k = find_font(slot.text_fonts, slot.text_font_count, counts.fonts[i]);
        else if (decl && decl->text_font_count > 0) k = find_font(decl->text_fonts, decl->text_font_count, counts.fonts[i]);
        out_font_map[i] = k;
        // A font without a range is tolerated while it has no geometry; it stays at -1 and is
        // skipped below.
        if (k < 0 && (counts.verts[i] != 0 || counts.indices[i] != 0)) {
            for (int j = 0; j < GEOMETRY_MAX_FONTS; ++j) out_font_map[j] = -1;
            return false;
        }
    }
    // Filled aside, so a failure at a later font leaves narrowed empty instead of half built.
    Geometry_Slot out{};
    for (int32_t i = 0; i < n; ++i) {
        const int64_t k = out_font_map[i];
        if (k < 0) continue;
        std::span<Slug_Vertex4U> verts = slot.text_verts[k];
        std::span<uint16_t> indices = slot.text_indices[k];
        uint32_t e = 0, d = 0;
        if (usage) {
            e = usage->verts[k];
            d = usage->indices[k];
            // Usage equal to the size passes and gives an empty rest: with 400 vertices, 400 used
            // is accepted and 401 fails.
            if (e > verts.size() || d > indices.size()) {
                for (int j = 0; j < GEOMETRY_MAX_FONTS; ++j) out_font_map[j] = -1;
                return false;
            }
        }
        // If run font 0 maps to range 2 with 40 vertices used, text_verts[0] starts at vertex 40
        // of range 2, and the offset keeps that 40 for the writer.
        out.text_verts[i] = verts.subspan(e);
        out.text_indices[i] = indices.subspan(d);
        out.text_v_offsets[i] = e;
        out.text_i_offsets[i] = d;
    }
    out.valid = true;
    *narrowed = out;
    return true;
}

float write_text_to_slot(Geometry_Slot* narrowed, std::string_view text, Font_Asset font, uint32_t color,
                         const VX_App_View* app, float size, float x, float y, float tracking, const Text_Clip& clip,
                         int32_t written_verts[GEOMETRY_MAX_FONTS], int32_t written_indices[GEOMETRY_MAX_FONTS]) {
    for (int i = 0; i < GEOMETRY_MAX_FONTS; ++i) written_verts[i] = written_indices[i] = 0;
    if (text.empty() || !narrowed || !narrowed->valid) return 0.0f;
    Text_Build_Setup setup = text_build_setup(text, font, color, app, size, tracking, clip);
    if (!setup.ok) return 0.0f;
    // Fonts without a range of their own point into the first font's range:
    // the kit writes nothing for a font it counts no geometry for.
    int32_t placeholder = -1;
    for (int32_t i = 0; i < setup.font_count && placeholder < 0; ++i)
        if (!narrowed->text_verts[i].empty() && !narrowed->text_indices[i].empty()) placeholder = i;
    if (placeholder < 0) return 0.0f;
    Text_Run_Target targets[GEOMETRY_MAX_FONTS] = {};
    for (int32_t i = 0; i < setup.font_count; ++i) {
        const bool own = !narrowed->text_verts[i].empty() && !narrowed->text_indices[i].empty();
        const int32_t r = own ? i : placeholder;
        // A borrowed range is passed with capacity 0, so only its pointers are lent, not its room.
        targets[i] = {narrowed->text_verts[r].data(), own ? uint32_t(narrowed->text_verts[r].size()) : 0,
                      narrowed->text_indices[r].data(), own ? uint32_t(narrowed->text_indices[r].size()) : 0,
                      narrowed->text_v_offsets[i]};
    }
    int32_t wv[16], wi[16];
    const float width = text_write_run(&setup, targets, x, y, wv, wi);
    for (int32_t i = 0; i < setup.font_count; ++i) {
        // Such a font keeps the zero counts set at the top.
        if (narrowed->text_verts[i].empty()) continue;
        written_verts[i] = wv[i];
        written_indices[i] = wi[i];
    }
    return width;
}

void text_font_totals_add(Text_Slot_Usage* usage, int32_t font_count, const int64_t font_map[GEOMETRY_MAX_FONTS],
                          const int32_t written_verts[GEOMETRY_MAX_FONTS],
                          const int32_t written_indices[GEOMETRY_MAX_FONTS]) {
    for (int32_t i = 0; i < font_count && i < GEOMETRY_MAX_FONTS; ++i) {
        const int64_t k = font_map[i];
        if (k == -1) continue;
        render_bounds_check(k, GEOMETRY_MAX_FONTS);
        // With 100 vertices booked in range 1, a run writing 24 there makes it 124, where the next
        // narrowing starts.
        usage->verts[k] += static_cast<uint32_t>(written_verts[i]);
        usage->indices[k] += static_cast<uint32_t>(written_indices[i]);
    }
    usage->total_vertices = static_cast<int32_t>(usage->verts[0]);
    usage->total_indices = static_cast<int32_t>(usage->indices[0]);
}
