// The draw phase: see the header.
//
// Sections: pool buffers, atlas uploads, text batch, passes.
#include "draw_phase.h"

#include "buffer.h"
#include "descriptor.h"
#include "draw_passes.h"
#include "font_textures.h"
#include "geometry_batches.h"
#include "geometry_upload.h"
#include "image_batch.h"
#include "log.h"
#include "render_fatal.h"
#include "shape_writers.h"
#include "swapchain.h"
#include "texture.h"
#include "trace_events.h"
#include "vx_app.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace ovk;

namespace {

// The one report of the draw phase. draw_phase_build clears it and fills in the counts and
// uploads, and draw_phase_record then overwrites the pass results. If a frame is built but not
// recorded, the values from the build remain.
Draw_Pass_Report g_report;

// ---- Pool buffers ------------------------------------------------------------------

struct Pool_Buffer {
    Buffer_Handle* gpu;
    const char* name;
    uint64_t element;
    uint64_t length;
    void (*mark_full)(Geometry_Store*);
};

// Marks the used part for a complete upload; an empty array is left alone, as it has nothing to
// send.
template <class T>
void mark_full(Geometry_Buffer<T>* b) {
    if (b->used != 0) geometry_buffer_mark_full_dirty(b);
}

// A failure is logged and returned instead of ending the program, so the caller decides how to go
// on.
bool create_pool_buffer(VX_App* a, Buffer_Handle* out, uint64_t bytes, bool vertex, const char* name) {
    Buffer_Desc d;
    d.usage = vertex ? Buffer_Usage_Vertex : Buffer_Usage_Index;
    d.storage = Storage_Type::Host_Visible;
    d.size = bytes;
    d.debug_name = name;
    const Error e = create_buffer(a->app.ctx, d, out);
    if (e != Error::Ok) VX_LOG_ERROR("Failed to create %s: %s", name, error_name(e));
    return e == Error::Ok;
}

// The six GPU buffers exist and are at least as large as their CPU arrays;
// a grown array gets a new buffer (the old one retires three frames later)
// and is uploaded whole.
void ensure_pool_buffers(VX_App* a, Geometry_Store* s) {
    struct Entry {
        Buffer_Handle* gpu;
        const char* name;
        bool vertex;
        uint64_t bytes;
        bool grown_or_new = false;
    };
    // A vertex takes 68 bytes and an index 2, so 1000 vertices need 68000 bytes. The minimum of
    // one element keeps the size above zero, which Vulkan requires of a buffer. The order of the
    // entries matters: the marking below goes by position.
    Entry list[6] = {
        {&a->pool_fill_vbo, "pool_fill_vbo", true, 68ull * std::max<size_t>(s->fill_vertices.data.size(), 1)},
        {&a->pool_fill_ibo, "pool_fill_ibo", false, 2ull * std::max<size_t>(s->fill_indices.data.size(), 1)},
        {&a->pool_stroke_vbo, "pool_stroke_vbo", true, 68ull * std::max<size_t>(s->stroke_vertices.data.size(), 1)},
        {&a->pool_stroke_ibo, "pool_stroke_ibo", false, 2ull * std::max<size_t>(s->stroke_indices.data.size(), 1)},
        {&a->pool_text_vbo, "pool_text_vbo", true, 68ull * std::max<size_t>(s->text_vertices.data.size(), 1)},
        {&a->pool_text_ibo, "pool_text_ibo", false, 2ull * std::max<size_t>(s->text_indices.data.size(), 1)},
    };
    Context& ctx = a->app.ctx;
    for (Entry& e : list) {
        // On the first run there is no old buffer to compare with or to retire, so each entry is
        // simply created.
        if (!a->pool_gpu_ready) {
            e.grown_or_new = create_pool_buffer(a, e.gpu, e.bytes, e.vertex, e.name);
            continue;
        }
        Buffer* b = get_buffer(ctx.handle_pools, *e.gpu);
        // A buffer that is large enough is kept, even when its array has shrunk; sizes here go up,
        // not down.
        if (b == nullptr || b->desc.size >= e.bytes) continue;
        Buffer_Handle fresh;
        if (!create_pool_buffer(a, &fresh, e.bytes, e.vertex, e.name)) continue;
        // Earlier frames may still be reading the old buffer on the GPU, so it is queued rather
        // than destroyed here. One replaced at frame 100 becomes due at 100 + DRAW_FRAME_SLOTS.
        pool_destroy_queue_push(&a->pool_destroy_queue, *e.gpu, ctx.total_frames + DRAW_FRAME_SLOTS);
        *e.gpu = fresh;
        e.grown_or_new = true;
    }
    // A new buffer holds none of the earlier data, so uploading just the recent changes would
    // leave the rest undefined. The marks must be set before geometry_store_upload_dirty runs.
    if (list[0].grown_or_new) mark_full(&s->fill_vertices);
    if (list[1].grown_or_new) mark_full(&s->fill_indices);
    if (list[2].grown_or_new) mark_full(&s->stroke_vertices);
    if (list[3].grown_or_new) mark_full(&s->stroke_indices);
    if (list[4].grown_or_new) mark_full(&s->text_vertices);
    if (list[5].grown_or_new) mark_full(&s->text_indices);
    a->pool_gpu_ready = true;
}

// ---- Atlas uploads ----------------------------------------------------------------

uint64_t upload_limit(Context& ctx) {
    // The most bytes one upload may take. The mapped ReBAR buffer is preferred to the staging
    // ring; with neither, the zero makes upload_texture_chunked refuse every texture.
    if (ctx.rebar_upload.buffer != VK_NULL_HANDLE && ctx.rebar_upload.mapped_ptr) return ctx.rebar_upload.size;
    if (ctx.staging_ring.buffer != VK_NULL_HANDLE) return ctx.staging_ring.size;
    return 0;
}

bool atlas_needs_upload(const Atlas* atlas) {
    return atlas && (atlas->never_uploaded || atlas->full_dirty || !atlas->dirty_regions.empty());
}

// The trace's record of one atlas upload, with why it went as it did: in
// chunks (the staging space was too small), whole because the texture had
// never been written, or both.
void trace_atlas_upload(const char* name, bool full, size_t regions, uint64_t bytes, int64_t chunks, bool forced) {
    // The two causes are joined by an underscore. Three chunks and a forced upload give
    // "chunked_full_staging_limit_3_chunks_force_full_layout_undefined"; an ordinary upload leaves
    // the reason empty.
    std::string reason;
    if (chunks > 0) reason = "chunked_full_staging_limit_" + std::to_string(chunks) + "_chunks";
    if (forced) reason += reason.empty() ? "force_full_layout_undefined" : "_force_full_layout_undefined";
    trace_geometry_emit_atlas_upload(name, full, regions, bytes, reason);
}

// Sends an atlas's dirty texels (all of them when forced); false when its
// texture is missing (its marks stay for a later frame).
bool upload_atlas(VX_App* a, Atlas* atlas, Texture_Handle handle, const void* cpu, uint32_t bytes_per_texel,
                  bool force_full, const char* name) {
    Context& ctx = a->app.ctx;
    Texture* t = get_texture(ctx.handle_pools, handle);
    if (t == nullptr || atlas == nullptr || cpu == nullptr) return false;
    // Any one of the three reasons sends the whole atlas and makes the list of dirty regions
    // irrelevant.
    const bool full = force_full || atlas->never_uploaded || atlas->full_dirty;
    uint64_t bytes = 0;
    int64_t chunks = 0;
    if (full) {
        // The factors are widened before they are multiplied: 16384 x 16384 texels of 16 bytes are
        // 2^32 bytes, which would wrap to 0 in 32 bits.
        bytes = uint64_t(atlas->width) * uint64_t(atlas->height) * bytes_per_texel;
        // An atlas that fits the upload space goes in one call, otherwise in bands. The number of
        // bands is kept for the trace, and zero bands means failure, which is fatal here.
        if (upload_limit(ctx) >= bytes) {
            upload_texture_data(ctx, *t, cpu, 1);
        } else if ((chunks = upload_texture_chunked(a, t, cpu, atlas->width, atlas->height, bytes_per_texel)) == 0) {
            render_panic("%s chunked upload failed", name);
        }
    } else if (!atlas->dirty_regions.empty()) {
        std::vector<Texture_Region> regions;
        regions.reserve(atlas->dirty_regions.size());
        // Regions keep their atlas coordinates and `cpu` stays the start of the whole atlas, so
        // the rectangles are not packed first. The byte sum is for the trace.
        for (const Atlas_Dirty_Region& r : atlas->dirty_regions) {
            regions.push_back({r.x, r.y, r.width, r.height});
            bytes += uint64_t(r.width) * uint64_t(r.height) * bytes_per_texel;
        }
        upload_texture_regions(ctx, *t, cpu, regions);
    } else {
        // A clean atlas ends here, which lets upload_atlases call this function without testing
        // each atlas first.
        return false;
    }
    // The trace reads the number of dirty regions, so it has to run before the marks are cleared.
    if (trace_geometry_active()) trace_atlas_upload(name, full, atlas->dirty_regions.size(), bytes, chunks, force_full);
    atlas_clear_upload_marks(atlas);
    return true;
}

void upload_atlases(VX_App* a) {
    Texture* stroke_tex = get_texture(a->app.ctx.handle_pools, a->stroke_curve_texture);
    // An image still in the undefined layout has no contents to keep. The stroke atlas is then
    // sent whole, even if its own marks say that it is clean.
    const bool stroke_undefined = stroke_tex && stroke_tex->vk_image_layout == VK_IMAGE_LAYOUT_UNDEFINED;
    const bool any = atlas_needs_upload(a->fill_curve_atlas) || atlas_needs_upload(a->fill_band_atlas) ||
                     atlas_needs_upload(a->stroke_curve_atlas) || (stroke_undefined && a->stroke_curve_atlas);
    // Leaving before the wait spares a frame with clean atlases from stalling on the other frames.
    // The report's uploaded_atlas then stays false, as draw_phase_build reset it.
    if (!any) return;
    // The atlas textures are shared by the frames in flight.
    if (a->render_device.wait_other_frames) a->render_device.wait_other_frames(a->render_device.app);
    bool sent = false;
    if (atlas_needs_upload(a->fill_curve_atlas) || atlas_needs_upload(a->fill_band_atlas)) {
        // `|=` does not short-circuit as `||` would: each atlas gets its upload, whatever the one
        // before returned. The numbers 8, 4 and 16 in these calls are the atlases' bytes per
        // texel.
        sent |= upload_atlas(a, a->fill_curve_atlas, a->fill_curve_textures[0], a->fill_curve_cpu.data(), 8, false,
                             "fill_curve");
        sent |= upload_atlas(a, a->fill_band_atlas, a->fill_band_textures[0], a->fill_band_cpu.data(), 4, false,
                             "fill_band");
    }
    // This call stands outside the test for the fill atlases because the stroke atlas may be the
    // only one with work; if it is clean, the call returns false.
    sent |= upload_atlas(a, a->stroke_curve_atlas, a->stroke_curve_texture, a->stroke_curve_cpu.data(), 16,
                         stroke_undefined, "stroke_curve");
    g_report.uploaded_atlas = sent;
}

}  // namespace

// Splits the texture into bands of full width, each small enough for one upload, and returns how
// many were sent. Zero stands for bad arguments or a failure.
int64_t upload_texture_chunked(VX_App* a, void* texture, const void* texels, int32_t width, int32_t height,
                               uint32_t bytes_per_texel) {
    if (a == nullptr || texels == nullptr || texture == nullptr || width <= 0 || height <= 0) return 0;
    // bytes_per_texel must not be zero, since the row size is used as a divisor below.
    const uint64_t row = uint64_t(width) * bytes_per_texel;
    const uint64_t limit = upload_limit(a->app.ctx);
    // A band is at least one whole row, so a row larger than the upload space cannot be sent at
    // all.
    if (row > limit) return 0;
    // As an example, a width of 1024 at 16 bytes gives rows of 16384 bytes. A limit of 1048576
    // bytes then allows 64 rows a band, and a height of 1000 takes 16 bands, the last of 40 rows.
    const int32_t rows = int32_t(std::max<uint64_t>(limit / row, 1));
    int64_t bands = 0;
    for (int32_t y = 0; y < height; y += rows) {
        const Texture_Region r{0, y, width, std::min(rows, height - y)};
        // A failed band turns the whole result into 0, although earlier bands may have been sent:
        // a positive count means that every row went out.
        if (upload_texture_regions(a->app.ctx, *static_cast<Texture*>(texture), texels, std::span(&r, 1)) != Error::Ok)
            return 0;
        ++bands;
    }
    return bands;
}

// ---- Text batch -----------------------------------------------------------------

bool font_descriptor_map_init(VX_App* a) {
    // The two maps are each other's inverse, face to slot and slot to face, so they are cleared
    // and filled together.
    a->font_index_map.clear();
    a->font_index_to_asset.clear();
    // The faces the scheme's roles use, each once, in the order of the
    // roles; the section role shares a face with the others.
    const Font_Role& r = font_roles();
    const Font_Asset roles[] = {r.h1,        r.h2,         r.h3,        r.h4,         r.h5,
                                r.h6,        r.body,       r.body_italic, r.body_bold, r.code,
                                r.code_bold, r.code_italic, r.code_light, r.code_fallback, r.extra,
                                r.fallback_1, r.fallback_2};
    for (Font_Asset asset : roles) {
        // A face that already has a slot is passed over, which keeps the slots dense. Roles with
        // faces A, A, B give A slot 0 and B slot 1.
        if (a->font_index_map.count(asset)) continue;
        const uint32_t slot = uint32_t(a->font_index_map.size());
        // When the image slots run out, the remaining faces get none, so the order of the roles
        // decides which faces are kept.
        if (slot >= TEXT_MAX_FONT_IMAGES) break;
        a->font_index_map[asset] = slot;
        a->font_index_to_asset[slot] = asset;
    }
    return !a->font_index_map.empty();
}

// A Terminal's text is its list of instanced draws: one command per draw,
// one instance per glyph placed at the widget's corner plus the instance's
// position and tinted with its colour (the meshes are white).
static void terminal_text_batch_add(VX_App* a, const Batch_Projection& proj, const VXUI_Terminal& t, VXUI_Rect r) {
    const size_t n = t.terminal_text_instances.size();
    for (const Terminal_Text_Draw& draw : t.terminal_text_draws) {
        if (draw.index_count == 0 || draw.instance_count == 0) continue;
        // A draw whose range reaches past the instance list is dropped whole, so the loop below
        // cannot read outside the list. The sum is made in size_t, so that on 64-bit targets it
        // cannot wrap in 32 bits.
        if (size_t(draw.instance_offset) + draw.instance_count > n) continue;
        const uint32_t font_slot = font_draw_slot(a, draw.font);
        // The command refers to its instances by their place in the shared list, so this must be
        // taken before the first one is added.
        const uint32_t first = uint32_t(a->text_instances_scratch.size());
        for (uint32_t k = 0; k < draw.instance_count; ++k) {
            const Terminal_Text_Instance& g = t.terminal_text_instances[draw.instance_offset + k];
            Text_Instance ti{};
            batch_widget_transform(proj, r.x + g.x, r.y + g.y, ti.m0, ti.m1, ti.m2, ti.m3);
            ti.curve_index = ti.band_index = font_slot;
            ti.z_depth = Z_DEPTH_TEXT;
            color_u32_to_linear_rgba(vxui_color_pack(g.color), ti.color);
            a->text_instances_scratch.push_back(ti);
        }
        a->text_commands_scratch.push_back(
            {draw.index_count, draw.instance_count, draw.first_index, int32_t(draw.vertex_offset), first});
    }
}

// Collects the text of the widgets in the Normal layer. An ordinary widget adds one instance and
// one command for each font it uses, while a Terminal adds its own instanced draws. Both go into
// the same two lists, which the text pass uploads together.
void pool_build_text_batch(VX_App* a, VXUI_State* state) {
    a->text_instances_scratch.clear();
    a->text_commands_scratch.clear();
    // The last frame's count is the guess for this one. It also serves for the commands, because
    // each command has at least one instance.
    if (a->last_text_count) {
        a->text_instances_scratch.reserve(a->last_text_count);
        a->text_commands_scratch.reserve(a->last_text_count);
    }
    const Batch_Projection proj = app_batch_projection(a);
    const int64_t handles = state->widgets.handles.size();
    for (const Producer_Entry& p : state->geometry_store.producers) {
        // Overlay producers are drawn by the modal phase and would appear twice if they were also
        // added here.
        if (p.producer_type == Producer_Type::Overlay_Fill || p.producer_type == Producer_Type::Overlay_Text) continue;
        const Geometry_Decl& d = p.snapshot.decl;
        // Without a valid slot the offsets into the pool buffers cannot be used, and without fonts
        // there is no text.
        if (!p.slot.valid || d.text_font_count < 1) continue;
        // The index is checked before it is used, so a producer whose widget is not in the handle
        // list is passed over.
        if (p.widget_index < 0 || p.widget_index >= handles) continue;
        const VXUI_Handle& h = state->widgets.handles[p.widget_index];
        if (h.kind == VXUI_WidgetKind::Menu || h.kind == VXUI_WidgetKind::MenuItem) continue;
        // Widgets on other layers are left to the modal phase, which is recorded after the main
        // passes and so lies on top.
        if (widget_effective_render_layer(state, p.widget_index) != 0) continue;
        VXUI_WidgetBase* base = vxui_dispatch_pool_get(&state->widgets.pool, h.kind, h.concrete_object_index);
        if (base == nullptr) continue;
        const VXUI_Rect r = base->box_model.computed_rect;
        if (h.kind == VXUI_WidgetKind::Terminal) {
            // Remembers where this Terminal's commands begin, so that the trace reports these and
            // not those of earlier widgets.
            const size_t first = a->text_commands_scratch.size();
            terminal_text_batch_add(a, proj, *reinterpret_cast<const VXUI_Terminal*>(base), r);
            if (trace_geometry_active())
                for (size_t k = first; k < a->text_commands_scratch.size(); ++k) {
                    const Draw_Indexed_Indirect_Command& c = a->text_commands_scratch[k];
                    trace_geometry_producer_item(state, p, "text", c.firstIndex, c.indexCount, c.vertexOffset,
                                                 c.firstInstance, 0,
                                                 a->text_instances_scratch[c.firstInstance].curve_index);
                }
        } else {
        // The count is clamped before it serves as the bound for the per-font arrays.
        const int32_t fonts = std::min(d.text_font_count, int32_t(GEOMETRY_MAX_FONTS));
        for (int32_t j = 0; j < fonts; ++j) {
            // A font without indices adds neither an instance nor a command, so the two stay
            // paired.
            if (d.text_indices[j] == 0) continue;
            Text_Instance t{};
            // The widget's corner enters through the instance's transform, separately from the
            // vertices in the pool.
            batch_widget_transform(proj, r.x, r.y, t.m0, t.m1, t.m2, t.m3);
            t.curve_index = t.band_index = font_draw_slot(a, d.text_fonts[j]);
            t.z_depth = Z_DEPTH_TEXT;
            // White leaves the text as it is: its colour already went into the mesh when
            // geometry_emit_text wrote it.
            t.color[0] = t.color[1] = t.color[2] = t.color[3] = 1.0f;
            a->text_instances_scratch.push_back(t);
            // The instance must be added first, because the command's firstInstance is the index
            // of the last element, size() - 1. Fifth in the list, for example, means index 4.
            a->text_commands_scratch.push_back({d.text_indices[j], 1, p.slot.text_i_offsets[j],
                                                int32_t(p.slot.text_v_offsets[j]),
                                                uint32_t(a->text_instances_scratch.size() - 1)});
            if (trace_geometry_active()) {
                const Draw_Indexed_Indirect_Command& c = a->text_commands_scratch.back();
                trace_geometry_producer_item(state, p, "text", c.firstIndex, c.indexCount, c.vertexOffset,
                                             c.firstInstance, 0, t.curve_index);
            }
        }
        }
        // The scene gets one entry per widget, however many fonts or commands the widget needed.
        if (a->scene) {
            Draw_Call call{};
            call.call_type = Draw_Call_Type::Text;
            call.widget_id = std::string(h.name);
            call.widget_type = std::string(vxui_widget_type_name(h.kind));
            call.x = r.x;
            call.y = r.y;
            call.w = r.w;
            call.h = r.h;
            a->scene->draw_list.push_back(call);
        }
    }
    a->last_text_count = uint32_t(a->text_instances_scratch.size());
}

// ---- Passes -----------------------------------------------------------------------

std::string_view draw_skip_name(Draw_Skip skip) {
    switch (skip) {
    case Draw_Skip::None: return "";
    case Draw_Skip::Count_Zero: return "count_zero";
    case Draw_Skip::Pipeline_Invalid: return "pipeline_invalid";
    case Draw_Skip::Set0_Prepare_Failed: return "set0_prepare_failed";
    case Draw_Skip::Set0_Not_Ready: return "set0_not_ready";
    case Draw_Skip::No_Active_Set: return "no_active_set";
    }
    // Reached for a value outside the enumeration; with no default case in the switch, a compiler
    // can still warn when a new reason has no name.
    return "";
}

// This refers to the single report, not a copy, so its contents change with the next build or
// record.
const Draw_Pass_Report& draw_phase_last_report() { return g_report; }

// Prepares everything the passes read, before rendering begins: buffers, uploads, then the lists
// of instances and commands. draw_phase_record relies on these lists and counts, so it must follow
// a build for the same frame.
void draw_phase_build(VX_App* a, VXUI_State* state) {
    if (state == nullptr) return;
    g_report = {};
    Context& ctx = a->app.ctx;
    Geometry_Store* store = &state->geometry_store;

    // Must come before the upload: it may replace buffers and mark their arrays for a full upload.
    ensure_pool_buffers(a, store);
    for (Buffer_Handle h : pool_destroy_queue_collect_ready(&a->pool_destroy_queue, ctx.total_frames))
        destroy_buffer_handle(ctx, h);
    // The handles are gathered after ensure_pool_buffers, which may just have changed them;
    // earlier copies could name retired buffers.
    const Geometry_Store_Gpu gpu{a->pool_fill_vbo, a->pool_fill_ibo, a->pool_stroke_vbo,
                                 a->pool_stroke_ibo, a->pool_text_vbo, a->pool_text_ibo};
    g_report.uploaded_geometry = geometry_store_upload_dirty(&a->render_device, gpu, store);
    upload_atlases(a);

    // Batches: fills, strokes, simple rectangles and lines of the Normal layer.
    pool_build_geometry_batches(a, state);
    // The ready flag and the pointer are both tested before the batch is read. If either is
    // missing the count is 0, and draw_phase_record then skips that flush.
    const bool rects = a->simple.simple_rect_ready && a->simple.simple_rect_batch;
    const bool lines = a->simple.simple_line_ready && a->simple.simple_line_batch;
    a->last_simple_rect_count = rects ? uint32_t(a->simple.simple_rect_batch->instances.size()) : 0;
    a->last_simple_line_count = lines ? uint32_t(a->simple.simple_line_batch->instances.size()) : 0;
    g_report.fill_commands = uint32_t(a->fill_commands_scratch.size());
    g_report.stroke_commands = uint32_t(a->stroke_commands_scratch.size());
    // What the passes report when they have nothing to draw, also for a
    // frame whose passes are not recorded because nothing changed.
    const bool shapes = !a->fill_commands_scratch.empty() || !a->stroke_commands_scratch.empty() ||
                        a->last_simple_rect_count != 0 || a->last_simple_line_count != 0;
    // These results are set only if some other kind of shape is present. In a frame with no
    // shapes, fill and stroke keep the defaults from the reset above, matching draw_phase_record,
    // which then runs neither pass.
    if (shapes && a->fill_commands_scratch.empty()) g_report.fill = Draw_Skip::Count_Zero;
    if (shapes && a->stroke_commands_scratch.empty()) g_report.stroke = Draw_Skip::Count_Zero;

    // The scene's draw list holds this frame's text and image draws; kept
    // across frames it would grow by them in every frame.
    if (a->scene) a->scene->draw_list.clear();
    // Adds to the draw list, so it must follow the clear above.
    pool_build_text_batch(a, state);
    g_report.text_commands = uint32_t(a->text_commands_scratch.size());
    if (a->text_commands_scratch.empty()) g_report.text = Draw_Skip::Count_Zero;

    pool_build_image_batch(a, state);
    g_report.image_commands = uint32_t(a->image_commands_scratch.size());

    modal_phase_build(a, state);
}

// The order of recording is the order of painting: simple rectangles, fills, simple lines,
// strokes, text, images and last the modal phase. Moving a pass changes what covers what.
void draw_phase_record(VX_App* a, VXUI_State* state, VkCommandBuffer cmd) {
    if (state == nullptr) return;
    Context& ctx = a->app.ctx;
    // A scale that is zero, negative or NaN is replaced by 1, so the simple shapes do not
    // collapse.
    const Simple_View simple_view{a->ui_scale > 0 ? a->ui_scale : 1.0f, a->pan_x, a->pan_y};
    const bool shapes = !a->fill_commands_scratch.empty() || !a->stroke_commands_scratch.empty() ||
                        a->last_simple_rect_count != 0 || a->last_simple_line_count != 0;
    if (shapes) {
        if (a->last_simple_rect_count) simple_rect_batch_flush(a->simple, cmd, ctx, simple_view);
        const Draw_Pass fill{"fill", a->fill_indirect_pipeline, a->fill_descriptor_set, a->fill_descriptor_set_ready,
                             a->descriptor_pool_fill, &a->fill_batch_mgr, &a->fill_set1, &BATCH_CONFIG_FILL,
                             a->pool_fill_vbo, a->pool_fill_ibo, a->fill_instances_scratch.data(),
                             uint32_t(a->fill_instances_scratch.size()), &a->fill_commands_scratch};
        g_report.fill = draw_pass_run(a, cmd, fill);
        if (a->last_simple_line_count) simple_line_batch_flush(a->simple, cmd, ctx, simple_view);
        // With no strokes the set is not made, and true is harmless because draw_pass_run returns
        // before it looks at the flag. This line must stay ahead of the pass below, which copies
        // the handle that the call may just have created.
        const bool stroke_set0 = a->stroke_commands_scratch.empty() || draw_prepare_stroke_set0(a);
        const Draw_Pass stroke{"stroke", a->stroke_indirect_pipeline, a->stroke_descriptor_set, stroke_set0,
                               a->descriptor_pool_stroke, &a->stroke_batch_mgr, &a->stroke_set1, &BATCH_CONFIG_STROKE,
                               a->pool_stroke_vbo, a->pool_stroke_ibo, a->stroke_instances_scratch.data(),
                               uint32_t(a->stroke_instances_scratch.size()), &a->stroke_commands_scratch};
        g_report.stroke = draw_pass_run(a, cmd, stroke);
    }

    Draw_Skip text_skip = Draw_Skip::None;
    // The set is prepared inside the condition: the first branch means that preparing it failed,
    // the second that it reported success but the ready flag is still off. An invalid pipeline
    // matches neither and is left for draw_pass_run to report.
    if (!a->text_commands_scratch.empty() && a->text_indirect_pipeline.gen != 0 && !a->text_set0_ready &&
        !init_eager_text_descriptor_set(a)) {
        text_skip = Draw_Skip::Set0_Prepare_Failed;
    } else if (!a->text_commands_scratch.empty() && a->text_indirect_pipeline.gen != 0 && !a->text_set0_ready) {
        text_skip = Draw_Skip::Set0_Not_Ready;
    }
    // draw_pass_run is not called on this path, so the report, the redraw flag and the trace are
    // handled here as skipped() would do it. The final true says that the pipeline is valid, which
    // both branches above have tested.
    if (text_skip != Draw_Skip::None) {
        g_report.text = text_skip;
        a->frame_pass_skipped = true;
        if (trace_geometry_active())
            trace_geometry_emit_draw_skip("text", draw_skip_name(text_skip), g_report.text_commands, true);
    } else {
        const Draw_Pass text{"text", a->text_indirect_pipeline, a->text_set0, a->text_set0_ready,
                             a->descriptor_pool_text, &a->text_batch_mgr, &a->text_set1, &BATCH_CONFIG_TEXT,
                             a->pool_text_vbo, a->pool_text_ibo, a->text_instances_scratch.data(),
                             uint32_t(a->text_instances_scratch.size()), &a->text_commands_scratch};
        g_report.text = draw_pass_run(a, cmd, text);
    }

    draw_image_pass(a, cmd);

    modal_phase_record(a, cmd);
}

// Destroys at once what normal frames would retire later, so the GPU must be finished with these
// resources. Handles and flags are reset along the way, so a second call does not free the same
// buffers or sets again.
void draw_phase_destroy_resources(VX_App* a) {
    Context& ctx = a->app.ctx;
    for (Buffer_Handle* h : {&a->pool_fill_vbo, &a->pool_fill_ibo, &a->pool_stroke_vbo, &a->pool_stroke_ibo,
                             &a->pool_text_vbo, &a->pool_text_ibo}) {
        if (h->gen != 0) destroy_buffer_handle(ctx, *h);
        *h = {};
    }
    // With the largest possible frame number every queued buffer counts as due, including those
    // still waiting for their frame.
    for (Buffer_Handle h : pool_destroy_queue_collect_ready(&a->pool_destroy_queue, UINT64_MAX))
        destroy_buffer_handle(ctx, h);
    // If drawing resumes, ensure_pool_buffers sees this and creates all six buffers anew.
    a->pool_gpu_ready = false;
    for (uint32_t i = 0; i < DRAW_FRAME_SLOTS; ++i) {
        // Only slots marked ready own a set that has to be freed.
        if (a->image_set0_ready[i]) free_descriptor_set_handle(ctx.handle_pools, a->image_set0[i]);
        a->image_set0[i] = {};
        a->image_set0_ready[i] = false;
    }
    const Render_Device* d = &a->render_device;
    // The batch managers' buffers are released through the device, so this is left out if the
    // device was not set up. Each manager is given the config that matches its kind.
    if (d->app) {
        destroy_batch_manager(&a->fill_batch_mgr, d, BATCH_CONFIG_FILL);
        destroy_batch_manager(&a->stroke_batch_mgr, d, BATCH_CONFIG_STROKE);
        destroy_batch_manager(&a->text_batch_mgr, d, BATCH_CONFIG_TEXT);
        destroy_batch_manager(&a->image_batch_mgr, d, BATCH_CONFIG_IMAGE);
        // The modal phase has four batch managers of its own, apart from those of the main passes.
        Draw_Phase& m = a->modal_phase;
        destroy_batch_manager(&m.fill_batch_mgr, d, BATCH_CONFIG_FILL);
        destroy_batch_manager(&m.stroke_batch_mgr, d, BATCH_CONFIG_STROKE);
        destroy_batch_manager(&m.text_batch_mgr, d, BATCH_CONFIG_TEXT);
        destroy_batch_manager(&m.image_batch_mgr, d, BATCH_CONFIG_IMAGE);
    }
}
