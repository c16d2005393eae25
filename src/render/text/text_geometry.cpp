/*
 * Turns a run of text into per-font vertex and index counts, finished meshes and caret offsets. A
 * caller can size its buffers with slug_count_text, prepare the run with text_build_setup and hand
 * the result to text_write_run, which counts again, checks the targets and only then builds. These
 * paths share run_fonts for the choice of fonts and run_layout for the layout, so counts, carets
 * and meshes agree for the same input. The linear colour switch is process-wide and is read when a
 * setup is made, so it must be set before that.
 */
#include "text_geometry.h"

#include <cmath>
#include <cstring>

#include "font_glyph_uses.h"
#include "log.h"
#include "text_measure.h"
#include "vx_app_view_record.h"

namespace {

bool g_linear_color_output = false;

// Faces used alone (no map) keep one cache reference for the process, so
// their descriptors stay valid; the cache is emptied at font shutdown.
bool g_alone_held[FONT_ASSET_COUNT];

bool font_alone(Font_Asset font, Slug_Font_Desc* desc) {
    const auto index = static_cast<int64_t>(font);
    if (index < 0 || index >= FONT_ASSET_COUNT) return false;
    Font_Bytes bytes;
    // With a reference already kept, the get is matched by a release at once and the count stays
    // level. Without one, or after the cache was emptied and the flag became stale, the new
    // reference is kept. A failed read clears the flag, so the next call tries again.
    if (font_cache_refcount(font) > 0 && g_alone_held[index]) {
        bytes = font_get_data(font);
        font_release_data(font);
    } else {
        bytes = font_get_data(font);
        g_alone_held[index] = !bytes.empty();
    }
    if (bytes.empty() || reinterpret_cast<uintptr_t>(bytes.data) % 16 != 0) return false;
    *desc = {bytes.data + sizeof(Slug_File_Header), 1.0f, 0.0f};
    return true;
}

Font_Texture_Map* map_of(const VX_App_View* app) { return app ? app->font_textures : nullptr; }

// The fonts of a run: the fallback set with a map, the font alone without.
bool run_fonts(Font_Asset font, Font_Texture_Map* map, Font_Fallback_Set* set) {
    // Zeroed first, so entries past the count are null and the test of descs[0] below is reliable
    // even if the set was not filled.
    std::memset(set, 0, sizeof *set);
    if (map) return font_build_fallback_set(map, font, set) && set->descs[0].font_header;
    Slug_Font_Desc desc;
    if (!font_alone(font, &desc)) return false;
    set->descs[0] = desc;
    set->assets[0] = font;
    set->count = 1;
    return true;
}

void run_layout(Slug_Layout_Data* layout, const void* primary, float size, float tracking, const Text_Clip& clip) {
    slug_set_default_layout_data(layout);
    layout->text_tracking = tracking;
    layout->text_leading = 0.0f;
    layout->layout_flags = Slug_Layout_WrapDisable;
    // The given size is the height of capitals, while the layout wants the em size. With a cap
    // height of 0.7, a size of 14 becomes a font_size of 20.
    layout->font_size = size / get_font_cap_height(primary);
    // A clip whose two ranges are both empty is ignored. The vertical planes are added only when
    // bottom lies below top, so a purely horizontal clip leaves the height unrestricted.
    if (clip.present && (clip.right > clip.left || clip.bottom > clip.top)) {
        layout->layout_flags |= Slug_Layout_ClippingPlanes;
        layout->clip_left = clip.left;
        layout->clip_right = clip.right;
        if (clip.bottom > clip.top) {
            layout->layout_flags |= Slug_Layout_VerticalClip;
            layout->clip_top = clip.top;
            layout->clip_bottom = clip.bottom;
        }
    }
}

// The standard sRGB decoding curve for a channel in 0 to 1: linear near black, a power above. An
// input of 0.5 gives about 0.214.
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

}  // namespace

void text_set_linear_color_output(bool on) { g_linear_color_output = on; }
bool text_linear_color_output() { return g_linear_color_output; }

bool slug_count_text(std::string_view text, Font_Asset font, const VX_App_View* app, const Text_Clip& clip,
                     Text_Geometry_Counts* counts, float size, float tracking) {
    // Cleared before anything can return, so empty text succeeds with zero fonts and a failure
    // leaves no old counts behind.
    std::memset(counts, 0, sizeof *counts);
    if (text.empty()) return true;
    Font_Fallback_Set set;
    if (!run_fonts(font, map_of(app), &set)) return false;
    font_fallback_set_repoint(&set);
    Slug_Layout_Data layout;
    run_layout(&layout, set.descs[0].font_header, size, tracking, clip);
    const std::string copy(text);
    int32_t vertices[16] = {}, triangles[16] = {};
    // The font map is passed only when there are at least two fonts to choose between; a single
    // font needs none.
    slug_count_text_geometry(set.count, set.descs, set.count >= 2 ? &set.font_map : nullptr, &layout, copy.c_str(),
                             static_cast<int32_t>(copy.size()), vertices, triangles, nullptr, 0);
    counts->font_count = set.count;
    for (int32_t i = 0; i < set.count && i < 16; ++i) {
        counts->fonts[i] = set.assets[i];
        // A font that contributes no geometry keeps its zeros but is still listed, so index i
        // means the same font here as in the setup. Triangles become indices threefold: 20
        // triangles need 60.
        if (vertices[i] > 0 && triangles[i] > 0) {
            counts->verts[i] = static_cast<uint32_t>(vertices[i]);
            counts->indices[i] = static_cast<uint32_t>(triangles[i]) * 3;
        }
    }
    return true;
}

Text_Build_Setup text_build_setup(std::string_view text, Font_Asset font, uint32_t color, const VX_App_View* app,
                                  float size, float tracking, const Text_Clip& clip) {
    Text_Build_Setup setup{};
    Font_Texture_Map* map = map_of(app);
    Font_Fallback_Set set;
    bool have = run_fonts(font, map, &set);
    // If the map cannot give a usable set, the run falls back to the single face instead of
    // failing.
    if (!have && map) have = run_fonts(font, nullptr, &set);  // the font alone, as without an application
    if (!have) return setup;
    setup.font_count = set.count;
    std::memcpy(setup.descs, set.descs, sizeof setup.descs);
    std::memcpy(setup.assets, set.assets, sizeof setup.assets);
    // Left null because the setup is returned by value: a pointer into its own storage could refer
    // to the old object after a copy or move. text_build_setup_point_map sets it once the setup is
    // in its final place.
    setup.font_map = nullptr;
    setup.font_map_storage = {1, set.count, nullptr, nullptr};
    setup.font_type_storage[0] = 0;
    // An identity table: index i selects descs[i], which keeps the fallback order of the set.
    for (int i = 0; i < 16; ++i) setup.font_index_storage[i] = static_cast<uint8_t>(i);
    run_layout(&setup.layout, set.descs[0].font_header, size, tracking, clip);
    // Red is in the lowest byte and alpha in the highest, so 0xFF0000FF is opaque red.
    float rgba[4] = {float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                     float((color >> 16) & 0xFF) / 255.0f, float((color >> 24) & 0xFF) / 255.0f};
    // Only the three colour channels are converted; alpha is coverage and stays linear as it is.
    if (g_linear_color_output)
        for (int k = 0; k < 3; ++k) rgba[k] = srgb_to_linear(rgba[k]);
    setup.layout.text_color.color[0] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    setup.text.assign(text);
    setup.text_byte_count = static_cast<int32_t>(text.size());
    setup.ok = true;
    return setup;
}

void text_build_setup_point_map(Text_Build_Setup* setup) {
    // A lone font is laid out without a map, as in slug_count_text. Otherwise the pointers refer
    // into *setup, so this must be called again if the setup is copied or moved.
    if (setup->font_count < 2) {
        setup->font_map = nullptr;
        return;
    }
    setup->font_map_storage.font_type_array = setup->font_type_storage;
    setup->font_map_storage.font_index_table = setup->font_index_storage;
    setup->font_map = &setup->font_map_storage;
}

Caret_Positions slug_collect_caret_positions_for_font(std::string_view text, VXUI_Font_Type type,
                                                      const VX_App_View* app, float size) {
    Caret_Positions out;
    const size_t n = text.size();
    out.positions.assign(n + 1, 0.0f);
    out.total_width = 0.0f;
    if (n == 0) return out;
    const Font_Asset face = font_asset_for_type(type);
    Text_Build_Setup setup = text_build_setup(text, face, 0xFFFFFFFFu, app, size, 0.0f, Text_Clip{});
    if (setup.ok) {
        text_build_setup_point_map(&setup);
        std::vector<int32_t> offsets(n + 1);
        // One query per byte offset, including the end: a text of 3 bytes asks for 0, 1, 2 and 3,
        // and the last answer is the total width.
        for (size_t i = 0; i <= n; ++i) offsets[i] = static_cast<int32_t>(i);
        std::vector<Slug_Text_Position> records(n + 1);
        slug_get_text_positions(setup.font_count, setup.descs, setup.font_map, &setup.layout, setup.text.c_str(),
                                setup.text_byte_count, static_cast<int32_t>(n + 1), offsets.data(), records.data(),
                                0);
        for (size_t i = 0; i <= n; ++i) out.positions[i] = records[i].x;
    } else {
        // Without a setup, each prefix is measured on its own. This takes n measurements of
        // growing length; position 0 keeps the 0 it was assigned above.
        for (size_t i = 1; i <= n; ++i)
            out.positions[i] = measure_text_with_asset(text.substr(0, i), face, map_of(app), size, 0.0f).width;
    }
    out.total_width = out.positions[n];
    return out;
}

float text_write_run(Text_Build_Setup* setup, const Text_Run_Target* targets, float x, float y,
                     int32_t written_verts[16], int32_t written_indices[16]) {
    // Zeroed before the first return, so a caller can use the counts whatever the outcome.
    for (int i = 0; i < 16; ++i) written_verts[i] = written_indices[i] = 0;
    if (!setup || !setup->ok || !targets || setup->text_byte_count <= 0) return 0.0f;
    text_build_setup_point_map(setup);
    const int32_t n = setup->font_count;
    int32_t vertices[16] = {}, triangles[16] = {};
    slug_count_text_geometry(n, setup->descs, setup->font_map, &setup->layout, setup->text.c_str(),
                             setup->text_byte_count, vertices, triangles, nullptr, 0);
    Slug_Geometry_Buffer buffers[16];
    // All fonts are checked before anything is built, so a run that does not fit leaves the
    // targets untouched. Fonts without geometry skip the checks and may have null targets.
    for (int32_t i = 0; i < n; ++i) {
        const Text_Run_Target& t = targets[i];
        buffers[i] = {t.verts, t.indices, 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16};
        if (vertices[i] <= 0 || triangles[i] <= 0) continue;
        if (!t.verts || !t.indices || uint32_t(vertices[i]) > t.vert_capacity ||
            uint32_t(triangles[i]) * 3 > t.index_capacity)
            return 0.0f;
        // 16-bit indices: the run's last vertex must stay below 65536.
        if (uint64_t(t.base) + uint64_t(vertices[i]) > 65536) {
            VX_LOG_WARN("text run skipped: vertex range exceeds u16 indices (base=%u count=%d)", t.base, vertices[i]);
            return 0.0f;
        }
    }
    // The glyphs this run draws, so that their faces' textures hold their
    // texels before a frame draws them.
    struct Noted {
        const Font_Asset* assets;
        std::vector<Font_Glyph_Use> uses;
    } noted{setup->assets, {}};
    noted.uses.reserve(static_cast<size_t>(setup->text_byte_count));
    // The lambda captures nothing, so it can serve as a plain callback; its state comes in through
    // `user`. The font number is turned into the face here, because it only has meaning within
    // this run.
    const Slug_Glyph_Note note = [](void* user, int32_t font, int32_t glyph) {
        auto* n = static_cast<Noted*>(user);
        n->uses.push_back({n->assets[font], glyph});
    };
    Slug_Point2D exit{0, 0};
    slug_build_text_noting(n, setup->descs, setup->font_map, &setup->layout, setup->text.c_str(),
                           setup->text_byte_count, {0, 0}, buffers, nullptr, &exit, note, &noted);
    font_glyphs_used(noted.uses.data(), noted.uses.size());
    for (int32_t i = 0; i < n; ++i) {
        const Text_Run_Target& t = targets[i];
        if (!t.verts) continue;
        // The build moves the buffer pointers past what it wrote, so their distance from the start
        // of the target is the number of vertices and indices written.
        const auto wv = static_cast<int32_t>(static_cast<Slug_Vertex4U*>(buffers[i].vertex_ptr) - t.verts);
        const auto wi = static_cast<int32_t>(static_cast<uint16_t*>(buffers[i].triangle_ptr) - t.indices);
        for (int32_t k = 0; k < wv; ++k) {
            // The run was built at the origin, where the clip's coordinates apply, and is moved to
            // its place only now.
            t.verts[k].position.x += x;
            t.verts[k].position.y += y;
        }
        // The build numbers each font's vertices from 0; with a base of 400, index 3 becomes 403.
        for (int32_t k = 0; k < wi; ++k) t.indices[k] = static_cast<uint16_t>(t.indices[k] + t.base);
        written_verts[i] = wv;
        written_indices[i] = wi;
    }
    return exit.x;
}
