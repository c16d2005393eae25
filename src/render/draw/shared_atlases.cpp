// Shared fill and stroke atlases: see the header.
#include "shared_atlases.h"

#include "descriptor.h"
#include "frame_fences.h"
#include "geometry_cache.h"
#include "geometry_collect.h"
#include "log.h"
#include "pipeline.h"
#include "texture.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <algorithm>
#include <cstdio>
#include <new>

using namespace ovk;

namespace {

// The debug name goes into the descriptor as a bare pointer; the callers here pass string
// literals, which outlive the call. On false the caller has no new texture to release.
bool make_texture(Context& ctx, Format format, uint32_t w, uint32_t h, const char* name, Texture_Handle* out) {
    Texture_Desc d;
    d.format = format;
    d.width = w;
    d.height = h;
    d.usage = Texture_Usage_Sampled;
    d.debug_name = name;
    return create_texture(ctx, d, out) == Error::Ok;
}

// Moves a new texture to the shader-read layout by uploading its (zeroed)
// CPU mirror, one waited submission.
void to_shader_read(Context& ctx, Texture_Handle handle, const void* zeros) {
    // A handle that no longer resolves, or a texture already in the shader-read layout, is passed
    // over, so a repeated call costs no upload.
    Texture* t = get_texture(ctx.handle_pools, handle);
    if (t == nullptr || t->vk_image_layout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) return;
    upload_texture_data(ctx, *t, zeros, 1);
}

// A handle with gen 0 stands for no texture. Zeroing the handle afterwards makes a second call do
// nothing, which lets the failure paths and the destroy functions share this helper.
void destroy_texture(Context& ctx, Texture_Handle* t) {
    if (t->gen != 0) destroy_texture_handle(ctx, *t);
    *t = {};
}

}  // namespace

// Each side is clamped on its own, so a non-square request stays non-square. A zero height takes
// the width before clamping, and two zeros give a square of ATLAS_MIN_SIZE. The requests arrive by
// value, so callers may pass the same fields as input and output.
void shared_atlas_size(uint32_t requested_width, uint32_t requested_height, uint32_t* width, uint32_t* height) {
    const uint32_t w = requested_width == 0 ? ATLAS_MIN_SIZE : requested_width;
    *width = std::clamp(w, ATLAS_MIN_SIZE, ATLAS_MAX_SIZE);
    *height = std::clamp(requested_height == 0 ? w : requested_height, ATLAS_MIN_SIZE, ATLAS_MAX_SIZE);
}

// Doubles up to 2048 and then jumps to the limit: within the limits, 1024 gives 2048, while 1025
// would double to 2050 and so gives ATLAS_MAX_SIZE. A width already at the limit comes back
// unchanged, and callers read that equality as "cannot grow".
uint32_t shared_atlas_grown_size(uint32_t width) {
    if (width < ATLAS_MIN_SIZE) return ATLAS_MIN_SIZE;
    if (width >= ATLAS_MAX_SIZE) return width;
    return width * 2 <= 2048 ? width * 2 : ATLAS_MAX_SIZE;
}

// A pending flag alone is not enough, since an atlas at its limit can have one set too. The flags
// are only read here; shared_atlases_grow_pending clears them.
bool shared_atlases_can_grow(const VX_App* a) {
    return (a->fill_atlas_grow_pending && shared_atlas_grown_size(a->fill_atlas_width) != a->fill_atlas_width) ||
           (a->stroke_atlas_grow_pending && shared_atlas_grown_size(a->stroke_atlas_width) != a->stroke_atlas_width);
}

// Overwrites the texture handles and atlas pointers without releasing old ones, so a rebuild must
// call destroy_shared_fill_resources first. That call keeps the width and height fields, which are
// the requested size here and are replaced by the clamped one.
bool vx_app_init_shared_fill_resources(VX_App* a) {
    Context& ctx = a->app.ctx;
    shared_atlas_size(a->fill_atlas_width, a->fill_atlas_height, &a->fill_atlas_width, &a->fill_atlas_height);
    const uint32_t w = a->fill_atlas_width, h = a->fill_atlas_height;
    // The mirrors are sized before the textures exist because to_shader_read uploads from them.
    // The cast makes the product a size_t multiplication rather than a 32-bit one.
    zeroed_vector_reset(&a->fill_curve_cpu, size_t(w) * h);
    zeroed_vector_reset(&a->fill_band_cpu, size_t(w) * h);
    a->fill_atlas_cursor = {0, 0};
    a->fill_atlas_dirty = true;
    if (!make_texture(ctx, Format::RGBA_F16, w, h, "shared_fill_curve_texture", &a->fill_curve_textures[0]))
        return false;
    if (!make_texture(ctx, Format::RG_UI16, w, h, "shared_fill_band_texture", &a->fill_band_textures[0])) {
        // Curve and band textures exist as a pair or not at all. Leaving here also keeps
        // fill_atlas_count from being set to 1.
        destroy_texture(ctx, &a->fill_curve_textures[0]);
        return false;
    }
    to_shader_read(ctx, a->fill_curve_textures[0], a->fill_curve_cpu.data());
    to_shader_read(ctx, a->fill_band_textures[0], a->fill_band_cpu.data());
    a->fill_atlas_count = 1;
    a->fill_curve_atlas = atlas_create(int32_t(w), int32_t(h));
    a->fill_band_atlas = atlas_create(int32_t(w), int32_t(h));
    return true;
}

// Follows the same steps and the same precondition as the fill version, but holds a single texture
// pair instead of an array and keeps curve texels as 32-bit floats, twice the size of the fill's
// 16-bit ones.
bool init_shared_stroke_resources(VX_App* a) {
    Context& ctx = a->app.ctx;
    shared_atlas_size(a->stroke_atlas_width, a->stroke_atlas_height, &a->stroke_atlas_width, &a->stroke_atlas_height);
    const uint32_t w = a->stroke_atlas_width, h = a->stroke_atlas_height;
    zeroed_vector_reset(&a->stroke_curve_cpu, size_t(w) * h);
    zeroed_vector_reset(&a->stroke_band_cpu, size_t(w) * h);
    a->stroke_atlas_cursor = {0, 0};
    a->stroke_atlas_dirty = true;
    if (!make_texture(ctx, Format::RGBA_F32, w, h, "shared_stroke_curve_texture", &a->stroke_curve_texture))
        return false;
    if (!make_texture(ctx, Format::RG_UI16, w, h, "shared_stroke_band_texture", &a->stroke_band_texture)) {
        destroy_texture(ctx, &a->stroke_curve_texture);
        return false;
    }
    to_shader_read(ctx, a->stroke_curve_texture, a->stroke_curve_cpu.data());
    to_shader_read(ctx, a->stroke_band_texture, a->stroke_band_cpu.data());
    a->stroke_curve_atlas = atlas_create(int32_t(w), int32_t(h));
    a->stroke_band_atlas = atlas_create(int32_t(w), int32_t(h));
    return true;
}

bool create_shared_fill_descriptor_set(VX_App* a) {
    // While the ready flag is set the existing set is kept, even if textures have changed. New
    // textures therefore reach the shader only after destroy_shared_fill_resources has cleared the
    // flag.
    if (a->fill_descriptor_set_ready) return true;
    Context& ctx = a->app.ctx;
    // The layout is borrowed from the fill pipeline, so that pipeline must exist before this call.
    Pipeline* p = get_pipeline(ctx.handle_pools, a->fill_indirect_pipeline);
    if (p == nullptr || p->descriptor_set_layouts.empty()) {
        std::fprintf(stderr, "No descriptor set layouts found in fill pipeline\n");
        return false;
    }
    std::vector<VkDescriptorSet> sets;
    const Error e = allocate_descriptor_sets(ctx, a->descriptor_pool_fill, std::span(&p->descriptor_set_layouts[0], 1),
                                             &sets);
    if (e != Error::Ok || sets.empty()) {
        std::fprintf(stderr, "Failed to allocate shared fill descriptor set: %s\n", error_name(e));
        return false;
    }
    a->fill_descriptor_set = allocate_descriptor_set_handle(ctx.handle_pools, sets[0]);
    a->fill_descriptor_set_epoch = a->descriptor_epoch;
    Descriptor_Writer writer;
    // The count is capped at the size of the texture arrays. Atlas i takes array element i in both
    // bindings, curves in 0 and bands in 1, each with its own sampler; slots without a texture are
    // not written.
    const uint32_t n = std::min(a->fill_atlas_count, FRAME_MAX_FILL_ATLASES);
    for (uint32_t i = 0; i < n; ++i) {
        if (a->fill_curve_textures[i].gen != 0)
            write_image_array_element(ctx, writer, sets[0], 0, i, a->fill_curve_textures[i], a->font_samplers[0]);
        if (a->fill_band_textures[i].gen != 0)
            write_image_array_element(ctx, writer, sets[0], 1, i, a->fill_band_textures[i], a->font_samplers[1]);
    }
    descriptor_writer_link_infos(ctx, writer);
    destroy_descriptor_writer(writer);
    a->fill_descriptor_set_ready = true;
    return true;
}

void destroy_shared_fill_resources(VX_App* a) {
    Context& ctx = a->app.ctx;
    // Only the counted textures are visited. After a failed init that followed a destroy the count
    // is still 0, so this loop does nothing.
    const uint32_t n = std::min(a->fill_atlas_count, FRAME_MAX_FILL_ATLASES);
    for (uint32_t i = 0; i < n; ++i) {
        destroy_texture(ctx, &a->fill_curve_textures[i]);
        destroy_texture(ctx, &a->fill_band_textures[i]);
    }
    a->fill_atlas_count = 0;
    a->fill_curve_cpu = {};
    a->fill_band_cpu = {};
    atlas_destroy(a->fill_curve_atlas);
    atlas_destroy(a->fill_band_atlas);
    a->fill_curve_atlas = a->fill_band_atlas = nullptr;
    // The set goes back with its pool; a new one is made for new textures.
    if (a->fill_descriptor_set.gen != 0) free_descriptor_set_handle(ctx.handle_pools, a->fill_descriptor_set);
    a->fill_descriptor_set = {};
    a->fill_descriptor_set_ready = false;
}

void destroy_shared_stroke_resources(VX_App* a) {
    Context& ctx = a->app.ctx;
    destroy_texture(ctx, &a->stroke_curve_texture);
    destroy_texture(ctx, &a->stroke_band_texture);
    a->stroke_curve_cpu = {};
    a->stroke_band_cpu = {};
    atlas_destroy(a->stroke_curve_atlas);
    atlas_destroy(a->stroke_band_atlas);
    a->stroke_curve_atlas = a->stroke_band_atlas = nullptr;
    if (a->stroke_descriptor_set.gen != 0) free_descriptor_set_handle(ctx.handle_pools, a->stroke_descriptor_set);
    a->stroke_descriptor_set = {};
    a->stroke_descriptor_set_ready = false;
}

// Must run while the fill atlases still exist, because the release context carries their pointers.
void geometry_store_release_cached(Geometry_Store* store, VX_App* a) {
    Widget_Geometry_Context gctx;
    gctx.state = a;
    gctx.pool = &a->geometry_pool;
    gctx.curve_atlas = a->fill_curve_atlas;
    gctx.band_atlas = a->fill_band_atlas;
    // These entries are released but stay in their container, whereas the overlay text caches are
    // released first and then removed altogether.
    for (Geometry_Cache_Entry& e : store->cache_entries) geometry_cache_entry_release(store, &e, &gctx);
    geometry_cache_entry_release(store, &store->overlay_fill_cache, &gctx);
    for (Overlay_Text_Cache& c : store->overlay_text_caches) geometry_cache_entry_release(store, &c.entry, &gctx);
    store->overlay_text_caches.clear();
}

// Returns true only if an atlas was rebuilt larger. False does not mean nothing happened: with a
// flag set, the cached geometry has been released even if the size stayed the same.
bool shared_atlases_grow_pending(VX_App* a) {
    if (!a->fill_atlas_grow_pending && !a->stroke_atlas_grow_pending) return false;
    // The textures about to go may still be read by frames in flight, and
    // the regions given back below are written again by this frame.
    vx_wait_all_frame_fences(a->app.ctx, a->frame_recording ? int64_t(a->app.ctx.current_frame) : -1);
    // Every region is given back, even when no atlas can grow any more: the
    // next collection packs the widgets afresh into the space that was lost
    // to fragmentation.
    if (VXUI_State* state = a->vxui_state) geometry_store_release_cached(&state->geometry_store, a);
    bool grown = false;
    if (a->fill_atlas_grow_pending) {
        const uint32_t to = shared_atlas_grown_size(a->fill_atlas_width);
        if (to != a->fill_atlas_width) {
            // Destroy, new size, init is a fixed order: init reads the size fields and overwrites
            // the handles. Both sides take the grown width, so the atlas becomes square.
            destroy_shared_fill_resources(a);
            a->fill_atlas_width = a->fill_atlas_height = to;
            if (vx_app_init_shared_fill_resources(a)) {
                // Without a pipeline there is no layout to allocate from, so the set is left for a
                // later call.
                if (a->fill_indirect_pipeline.gen != 0) create_shared_fill_descriptor_set(a);
                grown = true;
            }
        }
        // Cleared whether the atlas grew, was at its limit or failed to rebuild, so the wait and
        // release are not repeated until growth is requested again.
        a->fill_atlas_grow_pending = false;
    }
    if (a->stroke_atlas_grow_pending) {
        const uint32_t to = shared_atlas_grown_size(a->stroke_atlas_width);
        if (to != a->stroke_atlas_width) {
            destroy_shared_stroke_resources(a);
            a->stroke_atlas_width = a->stroke_atlas_height = to;
            // No descriptor set is made here, unlike for fills; the destroy call has left
            // stroke_descriptor_set_ready false.
            if (init_shared_stroke_resources(a)) grown = true;
        }
        a->stroke_atlas_grow_pending = false;
    }
    return grown;
}

bool init_fill_workspace(VX_App* a) {
    // Repeated calls keep the existing workspace. The non-throwing new turns a failed allocation
    // into a false result.
    if (a->fill_workspace) return true;
    a->fill_workspace = new (std::nothrow) Slug_FillWorkspace;
    return a->fill_workspace != nullptr;
}

void destroy_fill_workspace(VX_App* a) {
    // Deleting null is harmless, so this may run without a workspace, and clearing the pointer
    // lets init_fill_workspace make a new one.
    delete a->fill_workspace;
    a->fill_workspace = nullptr;
    a->fill_temp_vertices = {};
    a->fill_temp_triangles = {};
}
