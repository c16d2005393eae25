#include "font_glyph_uploads.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "font_glyph_uses.h"
#include "font_source.h"
#include "log.h"
#include "texture.h"
#include "vx_app.h"

namespace {

// Glyphs written so far, by the face's curve texture (handles are never
// reused with the same generation).
std::unordered_map<uint64_t, size_t> g_written;

uint64_t key_of(const Font_Texture_Data* record) {
    return (static_cast<uint64_t>(record->curve_texture_handle.index) << 32) | record->curve_texture_handle.gen;
}

// Sorted runs with overlapping or touching ones joined: neighbouring glyphs
// lie side by side in the textures.
std::vector<Slug_Texel_Run> joined(std::vector<Slug_Texel_Run> runs) {
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Slug_Texel_Run> out;
    for (const Slug_Texel_Run& r : runs) {
        if (r.count == 0) continue;
        if (!out.empty() && uint64_t(r.first) <= uint64_t(out.back().first) + out.back().count) {
            const uint64_t end = std::max<uint64_t>(uint64_t(out.back().first) + out.back().count,
                                                    uint64_t(r.first) + r.count);
            out.back().count = static_cast<uint32_t>(end - out.back().first);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

// Reads the runs from the face's checked file and writes them into one
// texture; false (logged) when a read or the write fails.
bool write_runs(VX_App* app, Font_Asset asset, Font_Texture_Handle handle, const std::vector<Slug_Texel_Run>& runs,
                uint64_t file_offset, uint32_t texel_bytes) {
    if (runs.empty()) return true;
    ovk::Texture* texture = ovk::get_texture(app->app.ctx.handle_pools, {handle.index, handle.gen});
    if (!texture) return false;
    uint64_t total = 0;
    for (const Slug_Texel_Run& r : runs) total += uint64_t(r.count) * texel_bytes;
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    std::vector<ovk::Texture_Span> spans;
    uint64_t at = 0;
    for (const Slug_Texel_Run& r : runs) {
        const uint64_t size = uint64_t(r.count) * texel_bytes;
        if (!font_read_checked(asset, file_offset + uint64_t(r.first) * texel_bytes, size, bytes.data() + at))
            return false;
        spans.push_back({r.first, r.count, bytes.data() + at});
        at += size;
    }
    const ovk::Error e = ovk::upload_texture_spans(app->app.ctx, *texture, spans);
    if (e != ovk::Error::Ok) VX_LOG_ERROR("glyph texels of %s not written (%d)", font_asset_name(asset), int(e));
    return e == ovk::Error::Ok;
}

}  // namespace

void font_glyph_uploads_flush(VX_App* app) {
    if (!app || !app->font_textures) return;
    std::vector<int32_t> glyphs;
    for (const auto& [asset, record] : *app->font_textures) {
        if (!record || record->curve_texture_handle.gen == 0 || record->band_texture_handle.gen == 0) continue;
        size_t& written = g_written[key_of(record)];
        glyphs.clear();
        const size_t used = font_glyphs_used_since(asset, written, &glyphs);
        if (glyphs.empty()) continue;
        std::vector<Slug_Texel_Run> curve_runs, band_runs;
        for (int32_t g : glyphs) {
            Slug_Texel_Run c, b;
            if (!font_glyph_texel_runs(asset, g, &c, &b)) {
                VX_LOG_ERROR("font %s: no texel runs for glyph %d", font_asset_name(asset), g);
                continue;
            }
            curve_runs.push_back(c);
            band_runs.push_back(b);
        }
        const Slug_File_Header* file = record->font_file;
        write_runs(app, asset, record->curve_texture_handle, joined(std::move(curve_runs)),
                   static_cast<uint64_t>(file->curve_texture_offset), 8);
        write_runs(app, asset, record->band_texture_handle, joined(std::move(band_runs)),
                   static_cast<uint64_t>(file->band_texture_offset), 4);
        // A failure is logged once; trying again each frame would not mend
        // a file that changed on disk.
        written = used;
    }
}

void font_glyph_uploads_forget(const Font_Texture_Data* record) {
    if (record) g_written.erase(key_of(record));
}
