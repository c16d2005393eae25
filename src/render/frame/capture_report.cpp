/*
 * Takes a snapshot of the application and its UI state after a frame and turns it into one line of
 * text for a screenshot. Gathering and formatting meet only in the plain report record, so the
 * line can be built without the application. Values that cannot be read keep the record's
 * defaults, which makes a null application or a null UI state shorten the gathering instead of
 * failing it.
 */
#include "capture_report.h"

#include "vx_app.h"
#include "vxui_pool.h"
#include "vxui_recording_emitter.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <cinttypes>
#include <cstdio>

namespace {

// The record of the first widget of that name when it is of `kind`.
VXUI_Handle* named_handle(VXUI_State* state, std::string_view name, VXUI_WidgetKind kind) {
    // The kind is checked before the handle is given out because callers use its object index in
    // the pool of that kind. A first match of another kind ends the search, even if a later widget
    // of the same name would fit.
    if (state == nullptr) return nullptr;
    const VXUI_UIIndex index = vxui_find_widget_by_name(state, name);
    if (index < 0 || int64_t(index) >= int64_t(state->widgets.handles.size())) return nullptr;
    VXUI_Handle* handle = vxui_tree_get_handle_ptr(&state->widgets, index);
    return handle->kind == kind ? handle : nullptr;
}

const char* yes_no(bool v) { return v ? "true" : "false"; }

}  // namespace

// The error and capture index are stored before the first return, so they are reported even
// without an application.
Capture_Report capture_report_gather(const VX_App* app, int err, int32_t cap_idx) {
    Capture_Report r;
    r.err = err;
    r.cap_idx = cap_idx;
    if (app == nullptr) return r;
    r.frame = app->event_frame_count;
    r.swap_idx = app->last_swapchain_image_index;
    r.scene_dirty = app->scene_dirty;
    r.last_rendered = app->last_rendered_frame;
    r.images = app->last_image_count;
    r.image_draws = app->image_draw_count;
    VXUI_State* state = app->vxui_state;
    if (state == nullptr) return r;
    r.any_dirty = state->any_dirty;
    if (VXUI_Handle* h = named_handle(state, "status_label", VXUI_WidgetKind::Label))
        r.status = std::string(vxui_pool_get_label_ptr(&state->widgets.pool, h->concrete_object_index)->text);
    if (VXUI_Handle* h = named_handle(state, "page_image", VXUI_WidgetKind::Image)) {
        const VXUI_Image* image = vxui_pool_get_image_ptr(&state->widgets.pool, h->concrete_object_index);
        r.page_image_loaded = image->is_loaded;
        // Generation 0 counts as no texture.
        r.tex_valid = image->texture_id.gen != 0;
        r.image_width = image->image_width;
        r.image_height = image->image_height;
        r.rect = image->parent.box_model.computed_rect;
    }
    return r;
}

std::string capture_report_line(const Capture_Report& r) {
    // The longest possible values still fit: four floats of up to 42 characters each bring the
    // tail to about 410.
    char tail[512];
    std::snprintf(tail, sizeof tail,
                  " scene_dirty=%s any_dirty=%s last_rendered=%" PRIu32 " images=%" PRIu32 " image_draws=%" PRIu32
                  " page_image_loaded=%s tex_valid=%s image_size=%" PRId64 "x%" PRId64
                  " rect=(%.1f,%.1f %.1fx%.1f) err=%d cap_idx=%" PRId32,
                  yes_no(r.scene_dirty), yes_no(r.any_dirty), r.last_rendered, r.images, r.image_draws,
                  yes_no(r.page_image_loaded), yes_no(r.tex_valid), r.image_width, r.image_height, double(r.rect.x),
                  double(r.rect.y), double(r.rect.w), double(r.rect.h), r.err, r.cap_idx);
    char head[96];
    std::snprintf(head, sizeof head, "PDFDBG capture: frame=%" PRId64 " swap_idx=%" PRIu32 " status=", r.frame,
                  r.swap_idx);
    // Quoted whole, so a line break or quote in the status cannot end the field.
    return head + vxui_quoted_text(r.status) + tail;
}
