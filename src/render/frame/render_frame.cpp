// The frame procedure.
#include "render_frame.h"

#include "capture_report.h"

#include "trace_events.h"

#include "buffer.h"
#include "flags.h"
#include "font_glyph_uploads.h"
#include "font_textures.h"
#include "damage_collect.h"
#include "draw_phase.h"
#include "frame_damage.h"
#include "kept_image.h"
#include "frame_inspector.h"
#include "frame_log.h"
#include "render_tree.h"
#include "shape_writers.h"
#include "log.h"
#include "texture.h"
#include "vulkan_utils.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

using namespace ovk;

namespace {

constexpr uint64_t MIB = 1024 * 1024;
constexpr uint64_t FRAME_GEOMETRY_MAX = 256 * MIB;

void color_barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to,
                   VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
                   VkAccessFlags dst_access) {
    auto b = vk_struct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.oldLayout = from;
    b.newLayout = to;
    b.srcAccessMask = src_access;
    b.dstAccessMask = dst_access;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// The multisampled colour target of a swapchain image, when multisampling
// is on. Targets are made for one swapchain size; one that does not fit the
// current swapchain (or has a single sample) would be an invalid attachment,
// so the frame then draws single-sampled.
struct Msaa_Target {
    Texture* texture = nullptr;
    VkImageView view = VK_NULL_HANDLE;
};

Msaa_Target msaa_target(VX_App* fa, uint32_t image_index, VkExtent2D extent) {
    if (fa->msaa_sample_count == 0) return {};
    if (image_index >= fa->msaa_images.size() || image_index >= fa->msaa_image_views.size()) return {};
    Texture* t = get_texture(fa->app.ctx.handle_pools, fa->msaa_images[image_index]);
    const VkImageView view = fa->msaa_image_views[image_index];
    if (t == nullptr || view == VK_NULL_HANDLE) return {};
    if (t->vk_extent.width != extent.width || t->vk_extent.height != extent.height ||
        t->vk_samples == VK_SAMPLE_COUNT_1_BIT) {
        VX_TRACE("render", "MSAA target %u does not fit the swapchain; drawing single-sampled", image_index);
        return {};
    }
    return {t, view};
}

// One barrier from the layout recorded for the depth texture: the previous
// frame's depth writes finish before this frame clears it.
Texture* prepare_depth(VX_App* fa, VkCommandBuffer cmd) {
    App& app = fa->app;
    if (!app.depth_texture_ready) return nullptr;
    Texture* depth = get_texture(app.ctx.handle_pools, app.depth_texture);
    if (depth == nullptr) return nullptr;
    const VkImageLayout target = depth_attachment_layout(app.ctx);
    auto b = vk_struct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.oldLayout = depth->vk_image_layout;
    b.newLayout = target;
    b.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = depth->vk_image;
    b.subresourceRange = {texture_aspect(depth->vk_image_format), 0, 1, 0, 1};
    const VkPipelineStageFlags tests =
        VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    vkCmdPipelineBarrier(cmd, tests, tests, 0, 0, nullptr, 0, nullptr, 1, &b);
    depth->vk_image_layout = target;
    return depth;
}

// The geometry written this frame reaches the device before the submit.
void flush_frame_geometry(VX_App* fa) {
    if (fa->frame_geometry_offset == 0) return;
    Buffer* b = get_buffer(fa->app.ctx.handle_pools, fa->frame_geometry_buffer);
    if (b == nullptr || b->mapped_ptr == nullptr) return;
    buffer_flush_written(fa->app.ctx, *b, 0, fa->frame_geometry_offset);
}

void destroy_retired_geometry_buffers(VX_App* fa, bool all) {
    auto& list = fa->retired_geometry_buffers;
    for (size_t i = 0; i < list.size();) {
        if (all || list[i].retire_frame <= fa->app.ctx.total_frames) {
            destroy_buffer_handle(fa->app.ctx, list[i].handle);
            list[i] = list.back();
            list.pop_back();
        } else {
            ++i;
        }
    }
}

void take_screenshot(VX_App* fa) {
    std::string path;
    std::string error;
    int code = CAPTURE_FAILED;
    Capture_Record record;
    if (!capture_name_is_safe(fa->screenshot_suffix)) {
        error = "Refused screenshot name (NUL or '..' path component)";
    } else {
        path = screenshot_path(fa->screenshot_suffix);
        error = capture_framebuffer_to_path(fa->app.ctx, fa->screenshot_readback, path, &record, &code);
    }
    const int32_t cap_idx = code == CAPTURE_OK ? record.capture_index : 0;
    std::fprintf(stderr, "%s\n", capture_report_line(capture_report_gather(fa, code, cap_idx)).c_str());
    if (code == CAPTURE_OK) {
        std::fprintf(stderr, "Screenshot saved to %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "Screenshot capture failed: %s\n", error.c_str());
        VX_LOG_ERROR("Screenshot capture failed: %s", error.c_str());
        fa->screenshot_failed = true;
    }
    std::fflush(stderr);
    fa->screenshot_captured = true;
    if (!fa->screenshot_continue) fa->app.running = false;
}

// Every layer of every atlas texture, named by the request's time stamp.
void dump_atlases(VX_App* fa) {
    Context& ctx = fa->app.ctx;
    ::mkdir("captures", 0755);
    if (ctx.device) vkDeviceWaitIdle(ctx.device);
    const std::string ts = std::to_string(fa->debug_capture_ts_ms);
    auto dump = [&](Texture_Handle texture, const std::string& name) {
        if (texture.gen != 0) capture_texture_layer_to_png(ctx, texture, "captures/" + name);
    };
    const uint32_t count = std::min(fa->fill_atlas_count, FRAME_MAX_FILL_ATLASES);
    for (uint32_t i = 0; i < count; ++i) {
        dump(fa->fill_curve_textures[i], "fill-curve-" + std::to_string(i) + "-" + ts);
        dump(fa->fill_band_textures[i], "fill-band-" + std::to_string(i) + "-" + ts);
    }
    dump(fa->stroke_curve_texture, "stroke-curve-" + ts);
    dump(fa->stroke_band_texture, "stroke-band-" + ts);
}

bool screenshot_pending(const VX_App* fa) {
    return fa->screenshot_requested && !fa->screenshot_captured && !fa->headless;
}

}  // namespace

bool producer_has_simple_rects(const Producer_Entry& p) {
    return p.slot.valid && p.slot.simple_rect_count != 0 && !p.slot.simple_rect_instances.empty();
}

bool producer_has_simple_lines(const Producer_Entry& p) {
    return p.slot.valid && p.slot.simple_line_count != 0 && !p.slot.simple_line_instances.empty();
}

void vx_app_mark_scene_dirty(void* user) {
    auto* fa = static_cast<VX_App*>(user);
    if (fa == nullptr) return;
    fa->scene_dirty = true;
    fa->render_requested = true;
}

void frame_geometry_buffer_grow(VX_App* fa) {
    const uint64_t size = fa->frame_geometry_size;
    if (fa->frame_geometry_peak <= static_cast<uint32_t>(size * 0.8)) return;
    if (size * 2 > FRAME_GEOMETRY_MAX) return;
    Buffer_Desc desc;
    desc.usage = Buffer_Usage_Index | Buffer_Usage_Vertex;
    desc.storage = Storage_Type::Host_Visible;
    desc.size = size * 2;
    desc.debug_name = "frame_geometry_buffer";
    Buffer_Handle fresh;
    Error e = create_buffer(fa->app.ctx, desc, &fresh);
    if (e != Error::Ok) {
        // The old buffer and its size stay: writers keep a valid target.
        VX_LOG_ERROR("Failed to create new frame geometry buffer: %s", error_name(e));
        return;
    }
    if (!frame_geometry_buffer_adopt(fa, fresh, size * 2)) return;
    std::fprintf(stderr, "frame_geometry_buffer: grew %" PRIu64 " MB -> %" PRIu64 " MB\n", size / MIB,
                 size * 2 / MIB);
}

bool frame_geometry_buffer_adopt(VX_App* fa, Buffer_Handle fresh, uint64_t size) {
    Buffer* b = get_buffer(fa->app.ctx.handle_pools, fresh);
    if (b == nullptr || b->mapped_ptr == nullptr) {
        VX_LOG_ERROR("The frame geometry buffer has no host mapping");
        destroy_buffer_handle(fa->app.ctx, fresh);
        return false;
    }
    if (fa->frame_geometry_buffer.gen != 0) {
        const uint64_t slots = std::max<uint64_t>(fa->app.ctx.frames.size(), 1);
        fa->retired_geometry_buffers.push_back({fa->frame_geometry_buffer, fa->app.ctx.total_frames + slots});
    }
    fa->frame_geometry_buffer = fresh;
    fa->frame_geometry_size = static_cast<uint32_t>(size);
    fa->frame_geometry_ptr = b->mapped_ptr;
    return true;
}

void frame_clear_color(VX_App* fa, float out[4]) {
    out[0] = 0.2f;
    out[1] = 0.3f;
    out[2] = 0.4f;
    out[3] = 1.0f;
    VXUI_State* state = fa->vxui_state;
    if (state == nullptr || state->widgets.handles.size() < 1) return;
    if (state->widgets.handles[0].kind != VXUI_WidgetKind::Window) return;
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, 0);
    if (base == nullptr) return;
    const VXUI_Color c = base->bg_color;
    const uint32_t packed = uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16 | uint32_t(c.alpha) << 24;
    color_u32_to_linear_rgba(packed, out);
}

namespace {

// The frame counter and the -run-for-frames limit.
// Start-up frees most of what it allocates (the driver's shader compilation,
// font files, texel staging), but the allocator keeps the freed pages in its
// free lists. They go back to the system once after the first frame and once
// more when the first frames in flight are done, which is when the driver has
// finished compiling what the first frames drew.
void return_start_up_memory(uint64_t presented) {
    if (presented == 1 || presented == RENDER_FRAMES_IN_FLIGHT + 1) malloc_trim(0);
}

void count_frame(App& app) {
    const int64_t presented = static_cast<int64_t>(app.ctx.total_frames);
    if (app.frame_count < presented) app.frame_count = presented;
    else app.frame_count += 1;
    if (should_exit_after_frames(app.frame_count)) {
        if (!renderer_flags.quiet)
            VX_LOG_INFO("Exiting after %" PRId64 " frames as requested", renderer_flags.run_for_frames);
        app.running = false;
    }
}

}  // namespace

namespace {

// Where a frame draws: into the kept picture, over the part that changed,
// when the swapchain image can be copied into and no multisampled target is
// in use; otherwise straight into the swapchain image, whole (a
// multisampled frame to be captured resolves into the kept picture).
struct Frame_Target {
    bool kept = false;
    Damage_Rect area;
    // The separate changed areas inside `area`, when there are several: only
    // they are cleared and drawn.
    std::vector<VkRect2D> parts;
    // No kept picture can be had: the swapchain image cannot be copied
    // into, or the picture could not be made.
    bool kept_unavailable = false;
};

// Captures read the kept picture; the swapchain image is a copy source only
// where there is none (see the swapchain's usage).
bool swapchain_readable(const Context& ctx) { return (ctx.swapchain.usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0; }

VkRect2D vk_rect(const Damage_Rect& r) {
    return {{r.x0, r.y0}, {uint32_t(r.x1 - r.x0), uint32_t(r.y1 - r.y0)}};
}

Frame_Target frame_target(VX_App* fa, const Msaa_Target& msaa, bool draws, const float clear_rgba[4]) {
    Context& ctx = fa->app.ctx;
    const VkExtent2D extent = ctx.swapchain.extent;
    Frame_Target t;
    t.area = {0, 0, int32_t(extent.width), int32_t(extent.height)};
    const bool copyable = (ctx.swapchain.usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT) != 0;
    // The window's first frame is drawn whole, so it needs no kept picture:
    // it goes straight into the swapchain image, and the picture is made for
    // the frames after it. A window drawn once and never again keeps no
    // second window-sized image, and its first frame does not wait for the
    // driver to set the copyable image up. A first frame that is to be
    // captured takes the picture at once when the swapchain image cannot be
    // copied from.
    bool capture_wanted = false;
    if (!swapchain_readable(ctx)) {
        std::lock_guard lock(fa->mcp_mutex);
        capture_wanted = screenshot_pending(fa);
    }
    const bool first_without_kept = !fa->kept_image_wanted && !capture_wanted;
    fa->kept_image_wanted = true;
    const bool skip_kept = first_without_kept || (msaa.texture && !capture_wanted);
    if (!skip_kept) t.kept_unavailable = !copyable || !kept_image_fit(ctx, &fa->kept_image);
    if (skip_kept || t.kept_unavailable) {
        damage_forget(&fa->frame_damage);
        return t;
    }
    t.kept = true;
    if (msaa.texture) {
        // A multisampled frame to be captured resolves into the kept picture
        // (drawn whole, keeping no damage) instead of the swapchain image,
        // which cannot be read.
        damage_forget(&fa->frame_damage);
        return t;
    }
    Frame_Damage* d = &fa->frame_damage;
    damage_begin(d, extent.width, extent.height);
    damage_collect_window_state(fa, clear_rgba, d);
    if (draws) damage_collect_frame(fa, fa->vxui_state, d);
    const Damage_Rect changed = damage_end(d);
    // A picture that no frame has drawn yet, or a frame that draws through
    // the render callback (whose primitives are not known), is drawn whole.
    if (fa->kept_image.layout == VK_IMAGE_LAYOUT_UNDEFINED || fa->on_render_callback) return t;
    t.area = changed;
    if (d->rects.size() > 1)
        for (const Damage_Rect& r : d->rects) t.parts.push_back(vk_rect(r));
    return t;
}

// The whole kept picture into the swapchain image, which is then in the
// colour-attachment layout the capture and the present barrier expect.
void present_kept_image(VX_App* fa, VkCommandBuffer cmd, VkImage image, VkExtent2D extent) {
    Kept_Image& kept = fa->kept_image;
    color_barrier(cmd, kept.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                  VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    kept.layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    VkImageCopy region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.extent = {extent.width, extent.height, 1};
    vkCmdCopyImage(cmd, kept.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                   1, &region);
    color_barrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
}

}  // namespace

void render_frame(VX_App* fa) {
    if (!fa->initialized) return;
    App& app = fa->app;
    Context& ctx = app.ctx;

    // A recreation that failed earlier left no swapchain to draw into: try
    // again (the device layer spaces the attempts out), and draw once it
    // exists. The pass still counts towards the frame limit, so a run whose
    // swapchain cannot be made still ends.
    if (!swapchain_ready(ctx)) {
        if (handle_swapchain_recreation(app) != Error::Ok) {
            count_frame(app);
            return;
        }
    }

    destroy_retired_geometry_buffers(fa, false);
    frame_geometry_buffer_grow(fa);
    fa->frame_geometry_peak = 0;
    fa->frame_geometry_offset = 0;
    fa->fill_atlas_cursor = {0, 0};
    fa->fill_atlas_dirty = false;
    fa->stroke_atlas_cursor = {0, 0};
    fa->stroke_atlas_dirty = false;
    geometry_pool_rotate(&fa->geometry_pool);

    if (ctx.persistent_staging) persistent_staging_begin_frame(ctx, *ctx.persistent_staging);

    Frame_Begin begun;
    Error e = begin_frame(app, &begun);
    if (e != Error::Ok) {
        VX_LOG_ERROR("Failed to begin frame: %s", error_name(e));
        return;
    }
    if (begun.skipped) return;
    // With a trace file open every drawn frame is traced, its summary last.
    trace_geometry_frame_begin(ctx.total_frames);

    VkCommandBuffer cmd = begun.command_buffer;
    fa->current_cmd = cmd;
    fa->frame_recording = true;
    fa->last_swapchain_image_index = begun.image_index;
    fa->last_swapchain_image_valid = true;
    const VkImage image = ctx.swapchain.images[begun.image_index];
    const VkExtent2D extent = ctx.swapchain.extent;
    fa->swapchain_width = extent.width;
    fa->swapchain_height = extent.height;

    VXUI_State* state = fa->vxui_state;
    // The CPU side of the frame comes first: the damage is read from the
    // batches it builds, and decides the area the rendering covers.
    // The inspector's window goes into this frame's overlay, which the
    // render step below collects; it is rebuilt (and drawn) every frame.
    if (state && state->introspection.enabled) {
        vxui_introspection_render(fa);
        fa->scene_dirty = true;
    }
    if (state && (fa->scene_dirty || fa->last_rendered_frame == 0)) {
        // The render step records no GPU commands.
        fa->current_cmd = VK_NULL_HANDLE;
        scene_manager_clear(fa->scene, frame_scene_atlases(fa));
        if (fa->simple.simple_rect_batch) simple_rect_batch_clear(*fa->simple.simple_rect_batch);
        if (fa->simple.simple_line_batch) simple_line_batch_clear(*fa->simple.simple_line_batch);
        vxui_render_tree(fa, state);
        fa->current_cmd = cmd;
    }
    float clear_rgba[4];
    frame_clear_color(fa, clear_rgba);
    const bool draws = fa->scene && state;
    if (draws) {
        std::copy(clear_rgba, clear_rgba + 4, fa->frame_clear_rgba);
        fa->frame_clear_known = true;
        draw_phase_build(fa, state);
        fa->frame_clear_known = false;
        // While the start faces are held their texels come from memory.
        font_glyph_uploads_flush(fa);
        // The first frame's text has been measured and its faces uploaded.
        font_release_start_faces(fa);
    }

    const Msaa_Target msaa = msaa_target(fa, begun.image_index, extent);
    const Frame_Target target = frame_target(fa, msaa, draws, clear_rgba);
    const Damage_Rect& area = target.area;
    fa->frame_pass_skipped = false;

    // The acquire semaphore is waited at colour output, so the layout changes
    // are ordered after it by using the same stage.
    if (msaa.texture) {
        color_barrier(cmd, msaa.texture->vk_image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                      VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                      VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
        msaa.texture->vk_image_layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    }
    if (target.kept) {
        // The last frame's copy out of the kept picture ends before this
        // frame draws into it; its pixels stay.
        color_barrier(cmd, fa->kept_image.image, fa->kept_image.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                      VK_PIPELINE_STAGE_TRANSFER_BIT, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                      VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
        color_barrier(cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT,
                      VK_ACCESS_TRANSFER_WRITE_BIT);
    } else {
        color_barrier(cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                      VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                      VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    }

    if (!damage_rect_empty(area)) {
        Texture* depth = prepare_depth(fa, cmd);
        // Every attachment of a pass has one sample count: the single-sampled
        // depth buffer cannot join a multisampled colour target.
        if (depth && msaa.texture && depth->vk_samples != msaa.texture->vk_samples) depth = nullptr;

        const VkImageView swapchain_view = ctx.swapchain.image_views[begun.image_index];
        auto color = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        color.imageView = msaa.texture ? msaa.view : target.kept ? fa->kept_image.view : swapchain_view;
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // The clear covers the render area only: the rest of the kept
        // picture stays as the last frame left it. Separate changed areas
        // are cleared one by one below, keeping what lies between them.
        color.loadOp = target.parts.empty() ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        if (msaa.texture && swapchain_view != VK_NULL_HANDLE) {
            color.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
            color.resolveImageView = target.kept ? fa->kept_image.view : swapchain_view;
            color.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        }
        std::copy(clear_rgba, clear_rgba + 4, color.clearValue.color.float32);
        auto depth_attachment = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        if (depth) {
            depth_attachment.imageView = depth->image_view;
            depth_attachment.imageLayout = depth->vk_image_layout;
            depth_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            depth_attachment.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            depth_attachment.clearValue.depthStencil = {1.0f, 0};
        }
        const VkRect2D scissor = vk_rect(area);
        auto rendering = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
        rendering.renderArea = scissor;
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &color;
        rendering.pDepthAttachment = depth ? &depth_attachment : nullptr;
        vkCmdBeginRendering(cmd, &rendering);
        const VkViewport viewport{0, 0, float(extent.width), float(extent.height), 0.0f, 1.0f};
        vkCmdSetViewport(cmd, 0, 1, &viewport);
        vkCmdSetScissor(cmd, 0, 1, &scissor);
        if (!target.parts.empty()) {
            VkClearAttachment clear{};
            clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            clear.colorAttachment = 0;
            std::copy(clear_rgba, clear_rgba + 4, clear.clearValue.color.float32);
            std::vector<VkClearRect> rects;
            for (const VkRect2D& r : target.parts) rects.push_back({r, 0, 1});
            vkCmdClearAttachments(cmd, 1, &clear, uint32_t(rects.size()), rects.data());
            ctx.draw_rects = target.parts;
        }
        if (draws) draw_phase_record(fa, state, cmd);
        if (fa->on_render_callback) {
            VX_Render_Context rc;
            rc.cmd = cmd;
            rc.viewport_width = float(extent.width);
            rc.viewport_height = float(extent.height);
            rc.ctx = &ctx;
            fa->on_render_callback(fa, rc);
        }
        ctx.draw_rects.clear();
        vkCmdEndRendering(cmd);
    } else {
        simple_batches_destroy_retired(fa->simple, ctx);
        simple_batches_destroy_retired(fa->modal_simple, ctx);
    }
    if (fa->scene) {
        fa->scene_dirty = false;
        flush_frame_geometry(fa);
        fa->frame_geometry_peak = std::max(fa->frame_geometry_peak, fa->frame_geometry_offset);
    }
    if (target.kept) {
        present_kept_image(fa, cmd, image, extent);
        // A pass that could not draw leaves the picture short of the
        // frame's primitives.
        if (fa->frame_pass_skipped) damage_forget(&fa->frame_damage);
    }

    bool capture_recorded = false;
    bool capture_deferred = false;
    {
        std::lock_guard lock(fa->mcp_mutex);
        if (screenshot_pending(fa)) {
            fa->screenshot_readback.recorded = false;
            if (target.kept || swapchain_readable(ctx)) {
                Error ce = capture_record_copy(ctx, cmd, begun.image_index,
                                               target.kept ? fa->kept_image.image : VK_NULL_HANDLE,
                                               &fa->screenshot_readback);
                if (ce != Error::Ok) VX_LOG_ERROR("Failed to record the frame capture: %s", error_name(ce));
                capture_recorded = ce == Error::Ok;
            } else if (!target.kept_unavailable) {
                // Asked for after this frame chose where to draw: the next
                // frame draws into the kept picture and is captured.
                capture_deferred = true;
                fa->render_requested = true;
            }
        }
    }
    color_barrier(cmd, image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                  VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                  VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);

    // Last chance for glyphs of text built after the draw phase: this
    // frame may draw them.
    font_glyph_uploads_flush(fa);
    if (ctx.async_transfer) async_transfer_submit(ctx, *ctx.async_transfer);
    Timeline_Signal staging_signal;
    if (ctx.persistent_staging) staging_signal = persistent_staging_end_frame(*ctx.persistent_staging);

    bool submitted = false;
    e = end_frame(app, begun.image_index, staging_signal.semaphore, staging_signal.value, &submitted);
    if (submitted && ctx.persistent_staging) persistent_staging_frame_submitted(*ctx.persistent_staging);
    if (e == Error::Ok) {
        fa->last_drawn_area = damage_rect_empty(area) ? Damage_Rect{} : area;
        frame_log_presented(ctx.total_frames, fa->last_drawn_area);
    }
    if (e != Error::Ok && e != Error::Swapchain_Out_Of_Date) VX_LOG_ERROR("Failed to end frame: %s", error_name(e));
    fa->current_cmd = VK_NULL_HANDLE;
    fa->frame_recording = false;

    {
        std::lock_guard lock(fa->mcp_mutex);
        if (screenshot_pending(fa) && !capture_deferred) {
            if (!capture_recorded || !submitted) fa->screenshot_readback.recorded = false;
            take_screenshot(fa);
        }
        if (fa->debug_capture_requested && !fa->headless) {
            dump_atlases(fa);
            fa->debug_capture_requested = false;
        }
    }
    fa->scene_dirty = fa->rebuild_next_frame;
    fa->rebuild_next_frame = false;

    count_frame(app);
    return_start_up_memory(ctx.total_frames);
    const uint32_t slot = ctx.current_frame % RENDER_FRAMES_IN_FLIGHT;
    buffer_set_reclaim(&fa->fill_batch_mgr, slot, BATCH_CONFIG_FILL);
    buffer_set_reclaim(&fa->text_batch_mgr, slot, BATCH_CONFIG_TEXT);
    buffer_set_reclaim(&fa->stroke_batch_mgr, slot, BATCH_CONFIG_STROKE);
    buffer_set_reclaim(&fa->image_batch_mgr, slot, BATCH_CONFIG_IMAGE);
    buffer_set_reclaim(&fa->modal_phase.fill_batch_mgr, slot, BATCH_CONFIG_FILL);
    buffer_set_reclaim(&fa->modal_phase.stroke_batch_mgr, slot, BATCH_CONFIG_STROKE);
    buffer_set_reclaim(&fa->modal_phase.text_batch_mgr, slot, BATCH_CONFIG_TEXT);
    geometry_pool_update_peaks(&fa->geometry_pool);
    if (ctx.async_transfer && ctx.async_transfer->timeline_sem) async_transfer_poll(ctx, *ctx.async_transfer);
    fa->last_rendered_frame = static_cast<uint32_t>(ctx.total_frames);
    if (trace_geometry_active()) trace_geometry_emit_frame_summary(fa, state);
    trace_geometry_frame_end();
}

void render_frame_destroy(VX_App* fa) {
    Context& ctx = fa->app.ctx;
    if (ctx.device) vkDeviceWaitIdle(ctx.device);
    capture_readback_destroy(ctx, &fa->screenshot_readback);
    kept_image_destroy(ctx, &fa->kept_image);
    destroy_retired_geometry_buffers(fa, true);
    destroy_buffer_handle(ctx, fa->frame_geometry_buffer);
    fa->frame_geometry_buffer = {};
    fa->frame_geometry_ptr = nullptr;
}
