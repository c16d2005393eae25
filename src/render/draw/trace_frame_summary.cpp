// The frame summary of the geometry trace: the store, the frame geometry
// pool, the draw counts, the atlases and the renderer's GPU objects as they
// stand at the end of a traced frame.
#include "trace_events.h"

#include "atlas.h"
#include "geometry_store.h"
#include "render_fatal.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <algorithm>

using namespace ovk;

namespace {

// Describes one store buffer. The capacity is the element count of `data`, not what the container
// has reserved, and "bytes_total" covers that whole capacity and not just the used part: 1024
// elements of 16 bytes give 16384 whatever `used` says.
template <class T>
void buffer_stats(Trace_Event& ev, std::string_view name, const Geometry_Buffer<T>& b) {
    const int64_t capacity = static_cast<int64_t>(b.data.size());
    ev.begin_object(name)
        .integer("used", b.used)
        .integer("capacity", capacity)
        .integer("peak_used", b.peak_used)
        .integer("grow_count", b.grow_count)
        .integer("dirty_ranges", static_cast<int64_t>(b.dirty.size()))
        .integer("free_ranges", static_cast<int64_t>(b.free.size()))
        .number("fragmentation", b.fragmentation_ratio)
        .boolean("cap_reached", b.cap_reached)
        .integer("bytes_per_elem", static_cast<int64_t>(sizeof(T)))
        .integer("bytes_total", capacity * static_cast<int64_t>(sizeof(T)))
        .end_object();
}

// Writes one atlas under `name`. The object is opened before the null test, so a missing atlas
// still shows up, with "present" false and nothing more. A `bytes_per_texel` of 0 leaves out both
// byte figures.
void atlas_stats(Trace_Event& ev, std::string_view name, const Atlas* atlas, int64_t bytes_per_texel) {
    ev.begin_object(name);
    if (atlas == nullptr) {
        // This early return has to close the object itself; otherwise the fields that follow would
        // land inside it.
        ev.boolean("present", false).end_object();
        return;
    }
    // How far down the shelves reach, as a share of the height.
    int64_t bottom = 0;
    // Taking the maximum over all shelves makes the result independent of their order. The sum is
    // widened first so that it is formed in 64 bits.
    for (const Atlas_Shelf& s : atlas->shelves) bottom = std::max<int64_t>(bottom, int64_t(s.y) + s.height);
    // Shelves at y 0 with height 40 and y 40 with height 24 reach down to 64, which in an atlas
    // 128 high gives 0.5. Gaps inside the shelves do not change the value. A height of 0 yields
    // 0.0 instead of a division by zero.
    const double fragmentation = atlas->height >= 1 ? double(bottom) / double(atlas->height) : 0.0;
    // "full_upload" below is true for either of two reasons, an atlas never uploaded or one marked
    // wholly dirty; the count of dirty regions is reported regardless of it.
    ev.boolean("present", true)
        .integer("width", atlas->width)
        .integer("height", atlas->height)
        .integer("dirty_regions", static_cast<int64_t>(atlas->dirty_regions.size()))
        .boolean("full_upload", atlas->never_uploaded || atlas->full_dirty)
        .number("fragmentation", fragmentation)
        .integer("shelves", static_cast<int64_t>(atlas->shelves.size()))
        .integer("items", static_cast<int64_t>(atlas->item_pool.all_allocated.size()));
    // The 64-bit texel size comes first in the product, so the whole multiplication is done in 64
    // bits: 8 * 128 * 128 is 131072 bytes.
    if (bytes_per_texel > 0)
        ev.integer("bytes_per_pixel", bytes_per_texel)
            .integer("bytes_total", bytes_per_texel * atlas->width * atlas->height);
    ev.end_object();
}

// Templated over the tag so that pipelines, buffers, textures and descriptor sets share one
// helper. Index and generation are both written, since the index alone does not tell an old handle
// from a new one in the same place.
template <class Tag>
void handle(Trace_Event& ev, std::string_view name, ovk::Handle<Tag> h) {
    ev.handle(name, h.index, h.gen);
}

// For raw Vulkan handles, which have no generation. "valid" says only that the handle is not null.
// The value goes out as a signed integer, so one with its top bit set prints as negative.
void vk_handle(Trace_Event& ev, std::string_view name, uint64_t raw) {
    ev.begin_object(name).integer("value", static_cast<int64_t>(raw)).boolean("valid", raw != 0).end_object();
}

// Vulkan's non-dispatchable handles are pointer types on 64-bit targets and may be plain 64-bit
// integers elsewhere; `reinterpret_cast` accepts both, where `static_cast` would refuse the
// pointers.
template <class T>
uint64_t raw(T vk) {
    return reinterpret_cast<uint64_t>(vk);
}

void batch_manager(Trace_Event& ev, std::string_view name, const Batch_Manager& m, uint32_t slot) {
    // `slot` indexes `frame_generations` below, so it is tested first. The range in the message is
    // written out for three frames in flight and has to follow `RENDER_FRAMES_IN_FLIGHT` if that
    // changes.
    if (slot >= RENDER_FRAMES_IN_FLIGHT) render_panic("frame slot %u outside 0-2", slot);
    ev.begin_object(name)
        .integer("pool_hits", static_cast<int64_t>(m.pool_hits))
        .integer("pool_misses", static_cast<int64_t>(m.pool_misses))
        .integer("free_pool", static_cast<int64_t>(m.free_pool.size()))
        .integer("all_sets", static_cast<int64_t>(m.all_sets.size()))
        .integer("frame_generation", static_cast<int64_t>(m.frame_generations[slot]));
    // The key is present either way: an object when a set is active, an explicit null when none
    // is.
    if (const Buffer_Set* s = m.active_set) {
        int64_t in_use = 0;
        // `in_use_by` holds one bit per frame slot, and this counts the set ones: binary 101 means
        // slots 0 and 2 and gives 2. Bits beyond the frames in flight are not looked at.
        for (uint32_t i = 0; i < RENDER_FRAMES_IN_FLIGHT; ++i) in_use += (s->in_use_by >> i) & 1;
        ev.begin_object("active_set")
            .integer("capacity", s->capacity)
            .integer("generation", static_cast<int64_t>(s->generation))
            .integer("in_use_count", in_use);
        handle(ev, "instances", s->instances);
        handle(ev, "indirect_buf", s->indirect_buf);
        handle(ev, "globals_ubo", s->globals_ubo);
        ev.end_object();
    } else {
        ev.null("active_set");
    }
    ev.end_object();
}

// Writes the store's totals, then the fonts that have text, then the six buffers, all inside one
// "store" object.
void store_object(Trace_Event& ev, const Geometry_Store& s) {
    uint64_t text_v = 0, text_i = 0;
    bool any_font = false;
    for (int i = 0; i < GEOMETRY_MAX_FONTS; ++i) {
        text_v += s.total_text_v[i];
        text_i += s.total_text_i[i];
        // Kept apart from the sums so that "text_by_font" is written exactly when at least one
        // font has a nonzero count.
        any_font = any_font || s.total_text_v[i] != 0 || s.total_text_i[i] != 0;
    }
    ev.begin_object("store")
        .integer("producer_count", static_cast<int64_t>(s.producers.size()))
        .integer("total_fill_v", s.total_fill_v)
        .integer("total_fill_i", s.total_fill_i)
        .integer("total_stroke_v", s.total_stroke_v)
        .integer("total_stroke_i", s.total_stroke_i)
        .integer("total_simple_rect", s.total_simple_rect)
        .integer("total_simple_line", s.total_simple_line)
        .integer("total_text_v", static_cast<int64_t>(text_v))
        .integer("total_text_i", static_cast<int64_t>(text_i));
    if (any_font) {
        ev.begin_array("text_by_font");
        for (int i = 0; i < GEOMETRY_MAX_FONTS; ++i) {
            // Fonts without text are left out, so a position in the array says nothing about the
            // font; "font_index" carries it instead.
            if (s.total_text_v[i] == 0 && s.total_text_i[i] == 0) continue;
            ev.begin_object()
                .integer("font_index", i)
                .integer("verts", s.total_text_v[i])
                .integer("indices", s.total_text_i[i])
                .end_object();
        }
        ev.end_array();
    }
    ev.begin_object("buffers");
    buffer_stats(ev, "fill_vertices", s.fill_vertices);
    buffer_stats(ev, "fill_indices", s.fill_indices);
    buffer_stats(ev, "stroke_vertices", s.stroke_vertices);
    buffer_stats(ev, "stroke_indices", s.stroke_indices);
    buffer_stats(ev, "text_vertices", s.text_vertices);
    buffer_stats(ev, "text_indices", s.text_indices);
    // Two objects end here, "buffers" and then the "store" around it.
    ev.end_object().end_object();
}

// Reports just the buffer the pool is currently on, chosen by the pool's own index and not by the
// frame slot that the render state uses.
void pool_object(Trace_Event& ev, const Geometry_Pool& pool) {
    // The index is tested on both sides before it is used, and before "pool" is opened. A bad
    // index stops the program here rather than producing figures from outside the array.
    if (pool.current_index < 0 || pool.current_index >= RENDER_FRAMES_IN_FLIGHT)
        render_panic("geometry pool buffer index %lld outside 0-2", static_cast<long long>(pool.current_index));
    const Frame_Geometry_Buffer& b = pool.buffers[pool.current_index];
    // One nonzero cursor of the eight is enough for "used". The peaks do not count, so a buffer
    // filled earlier but empty now is reported as unused.
    const bool used = b.fill_v_cursor || b.fill_i_cursor || b.stroke_v_cursor || b.stroke_i_cursor ||
                      b.text_v_cursor || b.text_i_cursor || b.simple_rect_cursor || b.simple_line_cursor;
    ev.begin_object("pool")
        .integer("frame", static_cast<int64_t>(pool.current_frame))
        .integer("index", pool.current_index)
        .boolean("used", used);
    // Ties a cursor to its capacity and peak so that the three keys of each kind stay together.
    // The capacity is the size of the backing array in elements.
    auto triple = [&ev](const char* cursor, const char* capacity, const char* peak, uint32_t c, size_t cap,
                        uint32_t p) {
        ev.integer(cursor, c).integer(capacity, static_cast<int64_t>(cap)).integer(peak, p);
    };
    triple("fill_v_cursor", "fill_v_capacity", "fill_v_peak", b.fill_v_cursor, b.fill_vertices.size(), b.fill_v_peak);
    triple("fill_i_cursor", "fill_i_capacity", "fill_i_peak", b.fill_i_cursor, b.fill_indices.size(), b.fill_i_peak);
    triple("stroke_v_cursor", "stroke_v_capacity", "stroke_v_peak", b.stroke_v_cursor, b.stroke_vertices.size(),
           b.stroke_v_peak);
    triple("stroke_i_cursor", "stroke_i_capacity", "stroke_i_peak", b.stroke_i_cursor, b.stroke_indices.size(),
           b.stroke_i_peak);
    triple("text_v_cursor", "text_v_capacity", "text_v_peak", b.text_v_cursor, b.text_vertices.size(), b.text_v_peak);
    triple("text_i_cursor", "text_i_capacity", "text_i_peak", b.text_i_cursor, b.text_indices.size(), b.text_i_peak);
    triple("simple_rect_cursor", "simple_rect_capacity", "simple_rect_peak", b.simple_rect_cursor,
           b.simple_rect_instances.size(), b.simple_rect_peak);
    triple("simple_line_cursor", "simple_line_capacity", "simple_line_peak", b.simple_line_cursor,
           b.simple_line_instances.size(), b.simple_line_peak);
    ev.end_object();
}

// Writes the set 1 of one batch for this frame slot only. The key names are passed in because the
// fields go flat into "descriptor_sets", where four batches would otherwise collide. A null
// `epoch` omits that key, as the image batch does.
void set1(Trace_Event& ev, const char* set, const char* ready, const char* epoch, const Batch_Set1_Slots& s,
          uint32_t slot) {
    vk_handle(ev, set, raw(s.sets[slot]));
    ev.boolean(ready, s.ready[slot]);
    if (epoch) ev.integer(epoch, static_cast<int64_t>(s.epoch[slot]));
}

// Expects `slot` already reduced to the range of the per-frame arrays, since it indexes them
// without a test until `batch_manager` checks it. Both numbers are written: with three slots, a
// current frame of 7 goes with a frame index of 1.
void render_state_object(Trace_Event& ev, const VX_App& a, uint32_t slot) {
    const Context& ctx = a.app.ctx;
    ev.begin_object("render_state").integer("current_frame", ctx.current_frame).integer("frame_index", slot);
    ev.begin_object("staging_ring")
        .integer("size", static_cast<int64_t>(ctx.staging_ring.size))
        .integer("write_offset", static_cast<int64_t>(ctx.staging_ring.write_offset))
        .integer("current_frame", ctx.staging_ring.current_frame)
        .end_object();

    ev.begin_object("pipelines");
    handle(ev, "fill_indirect", a.fill_indirect_pipeline);
    handle(ev, "stroke_indirect", a.stroke_indirect_pipeline);
    handle(ev, "text_indirect", a.text_indirect_pipeline);
    handle(ev, "image_indirect", a.image_indirect_pipeline);
    handle(ev, "simple_rect", a.simple.simple_rect_pipeline);
    handle(ev, "simple_line", a.simple.simple_line_pipeline);
    ev.end_object();

    // The flag and the handles are written independently, so a trace can show handles that exist
    // while the pool is not marked ready.
    ev.begin_object("gpu_buffers").boolean("pool_gpu_ready", a.pool_gpu_ready);
    handle(ev, "pool_fill_vbo", a.pool_fill_vbo);
    handle(ev, "pool_fill_ibo", a.pool_fill_ibo);
    handle(ev, "pool_stroke_vbo", a.pool_stroke_vbo);
    handle(ev, "pool_stroke_ibo", a.pool_stroke_ibo);
    handle(ev, "pool_text_vbo", a.pool_text_vbo);
    handle(ev, "pool_text_ibo", a.pool_text_ibo);
    ev.end_object();

    ev.begin_object("descriptor_sets");
    handle(ev, "fill_set0", a.fill_descriptor_set);
    ev.boolean("fill_set0_ready", a.fill_descriptor_set_ready)
        .integer("fill_set0_epoch", static_cast<int64_t>(a.fill_descriptor_set_epoch));
    set1(ev, "fill_set1", "fill_set1_ready", "fill_set1_epoch", a.fill_set1, slot);
    // The stroke set 0 is written once and never renewed: it has no epoch.
    handle(ev, "stroke_set0", a.stroke_descriptor_set);
    ev.boolean("stroke_set0_ready", a.stroke_descriptor_set_ready).integer("stroke_set0_epoch", 0);
    set1(ev, "stroke_set1", "stroke_set1_ready", "stroke_set1_epoch", a.stroke_set1, slot);
    // Unlike the fill and stroke sets above, the text set 0 gets no epoch key.
    handle(ev, "text_set0", a.text_set0);
    ev.boolean("text_set0_ready", a.text_set0_ready);
    set1(ev, "text_set1", "text_set1_ready", "text_set1_epoch", a.text_set1, slot);
    // The image set 0 exists once per frame slot, as does its ready flag, whereas fill, stroke and
    // text each have a single set 0.
    handle(ev, "image_set0", a.image_set0[slot]);
    ev.boolean("image_set0_ready", a.image_set0_ready[slot]);
    set1(ev, "image_set1", "image_set1_ready", nullptr, a.image_set1, slot);
    // The simple batches keep raw Vulkan sets per slot but one ready flag for all slots, hence the
    // index on the set and none on the flag.
    vk_handle(ev, "simple_rect_set", raw(a.simple.simple_rect_desc_set[slot]));
    ev.boolean("simple_rect_ready", a.simple.simple_rect_ready);
    vk_handle(ev, "simple_line_set", raw(a.simple.simple_line_desc_set[slot]));
    ev.boolean("simple_line_ready", a.simple.simple_line_ready);
    ev.end_object();

    ev.begin_object("textures");
    // Of the fill texture arrays only entry 0 is written; "fill_atlas_count" shows whether there
    // are others.
    handle(ev, "fill_curve_0", a.fill_curve_textures[0]);
    handle(ev, "fill_band_0", a.fill_band_textures[0]);
    ev.integer("fill_atlas_count", a.fill_atlas_count);
    handle(ev, "stroke_curve", a.stroke_curve_texture);
    handle(ev, "stroke_band", a.stroke_band_texture);
    ev.end_object();

    ev.begin_object("batch_managers");
    batch_manager(ev, "fill", a.fill_batch_mgr, slot);
    batch_manager(ev, "stroke", a.stroke_batch_mgr, slot);
    batch_manager(ev, "text", a.text_batch_mgr, slot);
    batch_manager(ev, "image", a.image_batch_mgr, slot);
    ev.end_object();
    ev.end_object();
}

}  // namespace

// Gathers the whole summary into one event. Everything is read through const access, so tracing a
// frame does not alter what it reports. A null application writes no event, since nearly every
// section reads from it.
void trace_geometry_emit_frame_summary(const VX_App* a, const VXUI_State* state) {
    if (a == nullptr) return;
    // The remainder keeps the slot within the per-frame arrays however far the frame counter has
    // run.
    const uint32_t slot = a->app.ctx.current_frame % RENDER_FRAMES_IN_FLIGHT;
    Trace_Event ev("frame_summary");
    ev.number("ui_scale", a->ui_scale)
        .integer("viewport_w", a->app.ctx.swapchain.extent.width)
        .integer("viewport_h", a->app.ctx.swapchain.extent.height);
    if (state) store_object(ev, state->geometry_store);
    // Written even without a UI state, because the pool belongs to the application and not to the
    // store.
    pool_object(ev, a->geometry_pool);

    // The indirect passes draw one command per item; the simple batches one
    // instance per shape.
    ev.begin_object("draw_counts")
        .integer("fill", static_cast<int64_t>(a->fill_commands_scratch.size()))
        .integer("stroke", static_cast<int64_t>(a->stroke_commands_scratch.size()))
        .integer("text", static_cast<int64_t>(a->text_commands_scratch.size()))
        .integer("simple_rect", a->last_simple_rect_count)
        .integer("simple_line", a->last_simple_line_count)
        .integer("draw_items", trace_geometry_draw_items())
        .boolean("draw_items_dropped", trace_geometry_draw_items_dropped())
        .end_object();

    ev.begin_object("simple_batches");
    // Each batch pointer may be null and is tested on its own. With neither batch present,
    // "simple_batches" is an empty object.
    if (a->simple.simple_rect_batch)
        ev.begin_object("simple_rect").integer("instance_count", a->simple.simple_rect_batch->instance_count).end_object();
    if (a->simple.simple_line_batch)
        ev.begin_object("simple_line").integer("instance_count", a->simple.simple_line_batch->instance_count).end_object();
    ev.end_object();

    // Text and strokes are always drawn by this renderer: both "enabled"
    // flags are constant.
    ev.begin_object("flags")
        .boolean("render_text_enabled", true)
        .boolean("render_stroke_enabled", true)
        .boolean("simple_rect_ready", a->simple.simple_rect_ready)
        .boolean("simple_line_ready", a->simple.simple_line_ready)
        .boolean("fill_indirect_ready", a->fill_indirect_pipeline.gen != 0)
        .boolean("stroke_indirect_ready", a->stroke_indirect_pipeline.gen != 0)
        .boolean("stroke_set0_ready", a->stroke_descriptor_set_ready)
        .boolean("text_set0_ready", a->text_set0_ready)
        .end_object();

    ev.begin_object("atlas");
    // The last argument is the texel size of the format: RGBA16F is four components of 2 bytes, so
    // 8; RG16UI is two of 2, so 4; RGBA32F is four of 4, so 16. These must change together with
    // the atlas formats.
    atlas_stats(ev, "fill_curve", a->fill_curve_atlas, 8);
    atlas_stats(ev, "fill_band", a->fill_band_atlas, 4);
    atlas_stats(ev, "stroke_curve", a->stroke_curve_atlas, 16);
    // The 0 suppresses the byte figures for this atlas; its size and shelves are still reported.
    atlas_stats(ev, "stroke_band", a->stroke_band_atlas, 0);
    ev.end_object();

    render_state_object(ev, *a, slot);
    ev.finish();
}
