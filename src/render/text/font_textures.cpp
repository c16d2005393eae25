/*
 * Creates and frees the device objects that text drawing samples: a curve and a band texture per
 * face, two samplers, and one descriptor set in which a slot number selects the face. A draw asks
 * font_draw_slot for its slot; the first request leads to fill_slot, which fetches the file bytes,
 * makes empty textures from the header's sizes and writes their descriptors. Requests that come
 * before init_eager_text_descriptor_set has allocated the set are only marked in
 * app->text_slot_state and are filled during that allocation. font_system_init has to run before
 * slots are filled, because write_slot binds its samplers.
 */
#include "font_textures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "font_glyph_uploads.h"
#include "log.h"
#include "sampler.h"
#include "texture.h"
#include "vx_app.h"

namespace {

ovk::Texture_Handle to_ovk(Font_Texture_Handle h) { return {h.index, h.gen}; }
Font_Texture_Handle from_ovk(ovk::Texture_Handle h) { return {h.index, h.gen}; }

// A generation of 0 marks an absent texture. Both must be present because write_slot binds them as
// a pair.
bool has_textures(const Font_Texture_Data* record) {
    return record->curve_texture_handle.gen != 0 && record->band_texture_handle.gen != 0;
}

// A texture with nothing written, ready to be bound: its texels arrive
// glyph by glyph (font_glyph_uploads_flush).
bool make_texture(ovk::Context& ctx, ovk::Format format, int32_t w, int32_t h, const char* name,
                  ovk::Texture_Handle* out) {
    ovk::Texture_Desc desc;
    desc.format = format;
    desc.width = static_cast<uint32_t>(w);
    desc.height = static_cast<uint32_t>(h);
    desc.usage = ovk::Texture_Usage_Sampled;
    desc.debug_name = name;
    ovk::Error error = ovk::create_texture(ctx, desc, out);
    if (error == ovk::Error::Ok) {
        // The new image still has to be made ready for sampling, since its descriptor may be
        // written before a single texel has been uploaded. A handle that does not resolve to a
        // texture is treated as a runtime error.
        ovk::Texture* texture = ovk::get_texture(ctx.handle_pools, *out);
        error = texture ? ovk::make_texture_sampled(ctx, *texture) : ovk::Error::Runtime_Error;
        if (error != ovk::Error::Ok) {
            // The image exists but could not be prepared, so it is given back and the handle
            // cleared: a false result never leaves the caller a texture to free.
            ovk::destroy_texture_handle(ctx, *out);
            *out = {};
        }
    }
    if (error != ovk::Error::Ok) VX_LOG_ERROR("%s: create_texture failed (%d)", name, static_cast<int>(error));
    return error == ovk::Error::Ok;
}

}  // namespace

ovk::Error font_create_text_set0_layout(ovk::Context& ctx, VkDescriptorSetLayout* out) {
    VkDescriptorSetLayoutBinding bindings[2] = {};
    // Binding 0 holds the curve textures and binding 1 the band textures, the same numbers
    // write_slot uses. Each is an array with one element per slot, so valid slots run from 0 to
    // 127.
    for (uint32_t b = 0; b < 2; ++b) {
        bindings[b].binding = b;
        bindings[b].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        bindings[b].descriptorCount = TEXT_MAX_FONT_IMAGES;
        bindings[b].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    // Partially bound allows slots to stay unwritten as long as no shader reads them. Update after
    // bind lets fill_slot write a slot once the set is already bound in a command buffer; it also
    // needs the layout flag below and a descriptor pool created with the matching flag.
    const VkDescriptorBindingFlags flags[2] = {
        VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT,
        VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT};
    return ovk::create_descriptor_set_layout_simple(&ctx, bindings,
                                                    VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT, flags,
                                                    out);
}

bool font_system_init(VX_App* app) {
    ovk::Context& ctx = app->app.ctx;
    // The map may exist already, as fill_slot makes one too when it finds none; replacing it would
    // lose its records.
    if (!app->font_textures) app->font_textures = new Font_Texture_Map();
    font_system_use_map(app->font_scheme_mode, app->font_textures, app);
    // The two samplers differ only in filtering.
    const char* names[2] = {"curve_sampler", "band_sampler"};
    for (int i = 0; i < 2; ++i) {
        // A sampler made by an earlier call is kept, so calling this again only retries the
        // missing ones. Index 0 goes with the curve textures and index 1 with the band textures.
        if (app->font_samplers[i].gen != 0) continue;
        ovk::Sampler_Desc desc;
        desc.min_filter = desc.mag_filter = i == 0 ? 1 : 0;
        desc.address_u = desc.address_v = desc.address_w = ovk::Sampler_Address_Mode::Clamp_To_Edge;
        ovk::Sampler_Handle handle{};
        if (ovk::create_sampler(ctx, desc, &handle) == ovk::Error::Ok) app->font_samplers[i] = handle;
        else VX_LOG_ERROR("%s could not be created", names[i]);
    }
    return true;
}

bool font_texture_data_gpu_create(ovk::Context& ctx, Font_Texture_Data* record, Font_Bytes bytes) {
    // The header is read in place through a cast, so the bytes must start on a 16-byte boundary.
    if (bytes.empty() || reinterpret_cast<uintptr_t>(bytes.data) % 16 != 0) return false;
    const auto* header = reinterpret_cast<const Slug_File_Header*>(bytes.data);
    // The file passed its check when it was read: sizes are positive and at
    // most 4096, so the products below fit and the data lies in the file.
    const int32_t cw = header->curve_texture_size_x, ch = header->curve_texture_size_y;
    const int32_t bw = header->band_texture_size_x, bh = header->band_texture_size_y;
    // The texels lie in the file as the device takes them: the glyphs'
    // runs go up from the file's checked bytes without a copy of their own.
    if (header->curve_texture_type == Slug_Texture_Float32 || header->curve_compression_type != 0 ||
        header->band_compression_type != 0)
        return false;
    ovk::Texture_Handle curve_handle{}, band_handle{};
    if (!make_texture(ctx, ovk::Format::RGBA_F16, cw, ch, "slug_curve_texture", &curve_handle)) return false;
    if (!make_texture(ctx, ovk::Format::RG_UI16, bw, bh, "slug_band_texture", &band_handle)) {
        // The record takes both handles or neither: the curve texture is dropped when the band
        // texture fails, and the record is only written after both succeeded.
        ovk::destroy_texture_handle(ctx, curve_handle);
        return false;
    }
    record->curve_texture_handle = from_ovk(curve_handle);
    record->band_texture_handle = from_ovk(band_handle);
    return true;
}

namespace {

// A slot goes from unused to filled directly when the set exists at its first draw, or by way of
// wanted when it does not. Filled means the attempt was made, not that it succeeded.
enum : uint8_t { Slot_Unused = 0, Slot_Wanted = 1, Slot_Filled = 2 };

uint8_t& slot_state(VX_App* app, uint32_t slot) {
    // Sized on first use, with new entries zero and so Slot_Unused. Callers check that the slot is
    // below TEXT_MAX_FONT_IMAGES before they come here.
    if (app->text_slot_state.size() < TEXT_MAX_FONT_IMAGES) app->text_slot_state.resize(TEXT_MAX_FONT_IMAGES);
    return app->text_slot_state[slot];
}

// Writes a face's two textures into its slot of set 0.
void write_slot(VX_App* app, uint32_t slot, const Font_Texture_Data& record) {
    ovk::Context& ctx = app->app.ctx;
    bool found = false;
    VkDescriptorSet* set = ovk::get_descriptor_set(ctx.handle_pools, app->text_set0, &found);
    if (!found || !set) return;
    ovk::Descriptor_Writer writer;
    // The slot is the array element within each binding, so writing one face leaves the others'
    // descriptors as they are.
    ovk::write_image_array_element(ctx, writer, *set, 0, slot, to_ovk(record.curve_texture_handle),
                                   app->font_samplers[0]);
    ovk::write_image_array_element(ctx, writer, *set, 1, slot, to_ovk(record.band_texture_handle),
                                   app->font_samplers[1]);
    ovk::descriptor_writer_link_infos(ctx, writer);
    ovk::destroy_descriptor_writer(writer);
}

// Makes the face's textures when it has none and writes them into its slot;
// a face without a file is tried once.
void fill_slot(VX_App* app, uint32_t slot, Font_Asset asset) {
    // Set before any work, so that a face whose file or textures fail is not tried again on each
    // later draw.
    slot_state(app, slot) = Slot_Filled;
    if (!app->font_textures) app->font_textures = new Font_Texture_Map();
    const Font_Bytes bytes = font_get_data(asset);
    if (bytes.empty()) {
        std::fprintf(stderr, "Failed to get font data for asset: %s\n", font_asset_name(asset));
        return;
    }
    if (font_texture_record_create(app->font_textures, asset, bytes)) {
        Font_Texture_Data* record = (*app->font_textures)[asset];
        // A record that already has its textures is only written into the set; the textures are
        // not made twice.
        if (record && !has_textures(record)) font_texture_data_gpu_create(app->app.ctx, record, bytes);
        if (record && has_textures(record)) write_slot(app, slot, *record);
    }
    // Balances font_get_data above. The bytes are needed here only for the header's sizes and the
    // record, not for the texels.
    font_release_data(asset);
}

}  // namespace

bool init_eager_text_descriptor_set(VX_App* app) {
    ovk::Context& ctx = app->app.ctx;
    if (app->text_set0_ready) return true;
    // Without a layout or mapped faces nothing is allocated and the ready flag stays false, so a
    // later call can still succeed.
    if (app->text_set0_layout == VK_NULL_HANDLE || app->font_index_to_asset.empty()) return false;
    std::vector<VkDescriptorSet> sets;
    const VkDescriptorSetLayout layouts[1] = {app->text_set0_layout};
    if (ovk::allocate_descriptor_sets(ctx, app->descriptor_pool_text, layouts, &sets) != ovk::Error::Ok ||
        sets.empty())
        return false;
    // The handle must be stored before the loop below, because write_slot looks the set up through
    // it.
    app->text_set0 = ovk::allocate_descriptor_set_handle(ctx.handle_pools, sets[0]);
    app->text_set0_ready = true;
    // Only slots that were drawn before the set existed are filled now; the rest wait for
    // font_draw_slot.
    for (const auto& [slot, asset] : app->font_index_to_asset)
        if (slot < TEXT_MAX_FONT_IMAGES && slot_state(app, slot) == Slot_Wanted) fill_slot(app, slot, asset);
    return true;
}

uint32_t font_draw_slot(VX_App* app, Font_Asset asset) {
    const auto it = app->font_index_map.find(asset);
    const uint32_t slot = it == app->font_index_map.end() ? 0 : it->second;
    // The range test comes first because slot_state indexes its array unchecked. For a filled slot
    // this is the whole cost of the call.
    if (slot >= TEXT_MAX_FONT_IMAGES || slot_state(app, slot) == Slot_Filled) return slot;
    if (!app->text_set0_ready) {
        slot_state(app, slot) = Slot_Wanted;
        return slot;
    }
    const auto face = app->font_index_to_asset.find(slot);
    // The slot is looked up again rather than using `asset`: a face without a slot was given 0,
    // and slot 0 must receive the face mapped to it.
    if (face != app->font_index_to_asset.end()) fill_slot(app, slot, face->second);
    else slot_state(app, slot) = Slot_Filled;
    return slot;
}

void font_hold_start_faces(VX_App* app) {
    const Font_Role& r = font_roles();
    for (Font_Asset asset : {r.body, r.fallback_1, r.fallback_2}) {
        const auto& held = app->start_faces_held;
        // One reference per face, even when roles share a face or this is called twice: if body
        // and fallback_1 are the same, it is read and listed once.
        if (std::find(held.begin(), held.end(), asset) != held.end()) continue;
        // Only a successful read is listed, so font_release_start_faces gives back exactly the
        // references taken here.
        if (!font_get_data(asset).empty()) app->start_faces_held.push_back(asset);
    }
}

void font_release_start_faces(VX_App* app) {
    for (Font_Asset asset : app->start_faces_held) font_release_data(asset);
    app->start_faces_held.clear();
}

void font_texture_destroy(VX_App* app, Font_Texture_Data* record) {
    ovk::Context& ctx = app->app.ctx;
    if (!record) return;
    // Pending uploads are keyed by this record, so they are dropped while it and its textures
    // still exist.
    font_glyph_uploads_forget(record);
    if (record->curve_texture_handle.gen != 0) ovk::destroy_texture_handle(ctx, to_ovk(record->curve_texture_handle));
    if (record->band_texture_handle.gen != 0) ovk::destroy_texture_handle(ctx, to_ovk(record->band_texture_handle));
    record->curve_texture_handle = record->band_texture_handle = {};
    font_texture_record_destroy(record);
}

void font_gpu_destroy(VX_App* app) {
    ovk::Context& ctx = app->app.ctx;
    // The held references go back while the font system is still up.
    font_release_start_faces(app);
    if (app->font_textures) {
        for (auto& [asset, record] : *app->font_textures) font_texture_destroy(app, record);
        // The loop has destroyed the records, so their pointers are removed before
        // font_system_destroy sees the map.
        app->font_textures->clear();
    }
    font_system_destroy(app->font_textures);
    delete app->font_textures;
    app->font_textures = nullptr;
    for (ovk::Sampler_Handle& s : app->font_samplers) {
        if (s.gen != 0) ovk::destroy_sampler_handle(ctx, s);
        s = {};
    }
    if (app->text_set0_ready) ovk::free_descriptor_set_handle(ctx.handle_pools, app->text_set0);
    app->text_set0 = {};
    app->text_set0_ready = false;
    // Back to unused, so that slots are filled afresh if a set is allocated again; stale filled
    // marks would leave the new set empty.
    app->text_slot_state.clear();
}
