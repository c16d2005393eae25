// Rendering the current page to fit the page area, the upload to the page
// image, and the status line of the shown page.
#include "pdf_viewer_state.h"

#include "image_batch.h"
#include "shape_writers.h"
#include "texture.h"
#include "vx_app.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace {

// Widget error texts live here: the record holds a view of its own entry.
std::unordered_map<const VXUI_Image*, std::string>& load_errors() {
    static std::unordered_map<const VXUI_Image*, std::string> texts;
    return texts;
}

void set_load_error(VXUI_Image* image, std::string text) {
    std::string& slot = load_errors()[image];
    slot = std::move(text);
    image->load_error = slot;
}

void clear_load_error(VXUI_Image* image) {
    load_errors().erase(image);
    image->load_error = {};
}

// A bitmap larger than this is not made: it is far beyond any screen, and a
// zoom or a page box from a damaged file must not ask for gigabytes.
constexpr int64_t PDF_MAX_SIDE = 16384;

void render_failed(Viewer_State* viewer) {
    const uint32_t code = pdf_engine_last_error();
    char message[256];
    std::snprintf(message, sizeof message, "Render failed: %s (code=%u)", pdf_error_text(code), code);
    viewer->last_error = message;
}

}  // namespace

void pdf_fit_pixel_size(float page_w, float page_h, int64_t viewport_w, int64_t viewport_h, float zoom,
                        int64_t* out_w, int64_t* out_h) {
    const float z = zoom > 0.0f ? zoom : 1.0f;
    float scale = 1.3333334f;
    if (viewport_w >= 1 && viewport_h >= 1) {
        const float sx = float(viewport_w) / page_w;
        const float sy = float(viewport_h) / page_h;
        scale = std::isnan(sx) ? sy : std::min(sx, sy);
    }
    const float w = page_w * scale * z + 0.5f;
    const float h = scale * page_h * z + 0.5f;
    auto to_pixels = [](float v) {
        if (!(v >= 1.0f)) return int64_t(1);
        return int64_t(std::min(v, 1.0e9f));
    };
    *out_w = to_pixels(w);
    *out_h = to_pixels(h);
    // The page image shows a bitmap that fits its area unscaled and centred:
    // one side fills the area, and the gap beside the other side is split in
    // two. An odd gap would put the page on half pixels and the sampler
    // would blur every glyph, so that side gives up or takes one pixel,
    // whichever is nearer the exact size.
    if (z == 1.0f && viewport_w >= 1 && viewport_h >= 1) {
        auto even_gap = [](int64_t side, float exact, int64_t area) {
            if (side > area || (area - side) % 2 == 0) return side;
            return exact >= float(side) || side == 1 ? side + 1 : side - 1;
        };
        *out_w = even_gap(*out_w, page_w * scale, viewport_w);
        *out_h = even_gap(*out_h, page_h * scale, viewport_h);
    }
}

bool pdf_render_page_rgba(Pdf_Engine_Document* doc, int64_t index, float zoom, int64_t viewport_w,
                          int64_t viewport_h, Render_Frame* frame) {
    Pdf_Engine_Page* page = pdf_engine_load_page(doc, index);
    if (page == nullptr) return false;
    const float page_w = pdf_engine_page_width(page), page_h = pdf_engine_page_height(page);
    if (!(page_w > 0.0f) || !(page_h > 0.0f)) {
        pdf_engine_close_page(page);
        pdf_engine_set_last_error(PDF_ERR_PAGE);
        return false;
    }
    int64_t w = 0, h = 0;
    pdf_fit_pixel_size(page_w, page_h, viewport_w, viewport_h, zoom, &w, &h);
    if (w > PDF_MAX_SIDE || h > PDF_MAX_SIDE) {
        pdf_engine_close_page(page);
        pdf_engine_set_last_error(PDF_ERR_PAGE);
        return false;
    }
    // Drawn straight into the frame's red-green-blue-alpha bytes on opaque
    // white; the alpha byte is then made opaque whatever the drawing left.
    std::vector<uint8_t> rgba(size_t(w * h * 4), 0xFF);
    const Pdf_Bitmap bitmap{rgba.data(), int32_t(w), int32_t(h), int32_t(w * 4)};
    const bool drawn = pdf_engine_render_page(page, &bitmap, float(w) / page_w, float(h) / page_h);
    pdf_engine_close_page(page);
    if (!drawn) return false;
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    frame->pixels = std::move(rgba);
    frame->width = w;
    frame->height = h;
    frame->stride = w * 4;
    frame->page_width_pt = page_w;
    frame->page_height_pt = page_h;
    return true;
}

bool document_render_page_fit_rgba() {
    Pdf_Viewer_App& app = pdf_app();
    Viewer_State* viewer = app.viewer;
    if (viewer == nullptr) return false;
    if (viewer->document && viewer->document->handle && viewer->page_count > 0) {
        const int64_t index = std::clamp<int64_t>(viewer->current_page, 0, viewer->document->page_count - 1);
        Render_Frame frame;
        if (pdf_render_page_rgba(viewer->document->handle, index, viewer->zoom, viewer->viewport_width,
                                 viewer->viewport_height, &frame)) {
            viewer->frame = std::move(frame);
            viewer->needs_render = false;
            clear_error(viewer);
            if (app.ui == nullptr || app.page_image == nullptr) return false;
            return image_load_from_data_impl(app.page_image, viewer->frame.pixels.data(),
                                             viewer->frame.pixels.size(), viewer->frame.width,
                                             viewer->frame.height);
        }
        render_failed(viewer);
    }
    if (!viewer->last_error.empty()) pdf_set_status(viewer->last_error);
    return false;
}

// ---- Upload -------------------------------------------------------------------------

void image_unload_texture(VXUI_Image* image) {
    if (image == nullptr) return;
    auto* app = static_cast<VX_App*>(pdf_app().ui ? pdf_app().ui->app_state_ptr : nullptr);
    // The texture may still be sampled by a frame in flight.
    if (image->is_loaded && image->texture_id.gen != 0 && app)
        image_textures_release(app, &image->texture_id, 1);
    image->image_width = 0;
    image->image_height = 0;
    image->texture_id = {};
    image->is_loaded = false;
    image->aspect_ratio = 1.0f;
    clear_load_error(image);
    image->image_data = nullptr;
}

bool image_load_from_data_impl(VXUI_Image* image, const uint8_t* pixels, size_t length, int64_t width,
                               int64_t height) {
    VXUI_State* ui = pdf_app().ui;
    auto* app = static_cast<VX_App*>(ui ? ui->app_state_ptr : nullptr);
    if (app == nullptr) {
        pdf_set_status("Internal error: app render state missing");
        return false;
    }
    if (image == nullptr || pixels == nullptr || width < 1 || height < 1) return false;
    image_unload_texture(image);
    const size_t expected = size_t(width) * size_t(height) * 4;
    bool ok = true;
    if (length < expected) {
        char message[128];
        std::snprintf(message, sizeof message, "Data size mismatch: expected %zu bytes, got %zu", expected, length);
        set_load_error(image, message);
        ok = false;
    }
    if (ok) {
        image->image_width = width;
        image->image_height = height;
        image->aspect_ratio = float(width) / float(height);
        ovk::Texture_Desc d;
        // Page pixels hold sRGB values like picture files do; while the
        // output is linear the sampler must decode them.
        d.format = linear_color_output() ? ovk::Format::RGBA_SRGB8 : ovk::Format::RGBA_UN8;
        d.width = uint32_t(width);
        d.height = uint32_t(height);
        d.usage = ovk::Texture_Usage_Sampled;
        d.data = pixels;
        d.debug_name = "VXUI_Image";
        ovk::Texture_Handle t;
        const ovk::Error e = ovk::create_texture(app->app.ctx, d, &t);
        if (e != ovk::Error::Ok) {
            set_load_error(image, std::string("Failed to create texture: ") + ovk::error_name(e));
            ok = false;
        } else {
            image->texture_id = t;
        }
    }
    if (!ok) {
        image->is_loaded = false;
        pdf_set_status("Failed to upload rendered PDF page to image widget");
        return false;
    }
    image->is_loaded = true;
    clear_load_error(image);
    image->parent.dirty_flags |= uint8_t(vxui_bit(Dirty_Flag::Geometry));
    app->scene_dirty = true;
    app->render_requested = true;
    app->app.render_requested = true;
    ui->any_dirty = true;
    if (ui->mark_scene_dirty) ui->mark_scene_dirty(ui->scene_dirty_userdata);
    pdf_app().page_ready = true;
    update_status_line();
    return true;
}

// ---- Status line --------------------------------------------------------------------

std::string pdf_status_line_text(const Viewer_State* viewer) {
    if (viewer == nullptr || viewer->document == nullptr || viewer->page_count <= 0)
        return "Pick a PDF with the fuzzy finder.";
    char text[160];
    std::snprintf(text, sizeof text, "Page %lld/%lld | Zoom %.2fx | Render %lldx%lld",
                  static_cast<long long>(viewer->current_page + 1), static_cast<long long>(viewer->page_count),
                  double(viewer->zoom), static_cast<long long>(viewer->frame.width),
                  static_cast<long long>(viewer->frame.height));
    return text;
}

void update_status_line() { pdf_set_status(pdf_status_line_text(pdf_app().viewer)); }
