// The engine's own rendering of a page: see the header. Only C calls and
// plain values inside the fz_try bodies (the engine reports errors by long
// jumps).
#include "pdf_reference_render.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <cstring>

namespace {

// Opens a PDF with MuPDF in a fresh context, draws one page at the requested size and copies it
// out as packed RGB rows. The entry function owns the context and sizes the buffer first, because
// draw writes straight into it; draw releases whatever it opened. Engine messages are swallowed
// here, so the returned bool alone tells of failure.
void quiet(void*, const char*) {}

bool draw(fz_context* ctx, const char* path, int index, int width, int height, uint8_t* out) {
    // Volatile keeps these values defined after a long jump, and starting from null lets the
    // cleanup run whichever step failed.
    fz_document* volatile doc = nullptr;
    fz_page* volatile page = nullptr;
    fz_pixmap* volatile pix = nullptr;
    fz_device* volatile dev = nullptr;
    volatile bool ok = true;
    fz_try(ctx) {
        doc = fz_open_document(ctx, path);
        page = fz_load_page(ctx, doc, index);
        const fz_rect b = fz_bound_page(ctx, page);
        // Moves the page box's corner to the origin before scaling; a 612-point width drawn at
        // 1224 pixels gives a factor of 2.
        const fz_matrix ctm = fz_concat(fz_translate(-b.x0, -b.y0),
                                        fz_scale(float(width) / (b.x1 - b.x0), float(height) / (b.y1 - b.y0)));
        pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), width, height, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page(ctx, page, dev, ctm, nullptr);
        fz_close_device(ctx, dev);
        for (int y = 0; y < height; ++y)
            std::memcpy(out + size_t(y) * size_t(width) * 3, pix->samples + size_t(y) * size_t(pix->stride),
                        size_t(width) * 3);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

}  // namespace

bool reference_render_page(const std::string& path, int index, int width, int height, std::vector<uint8_t>* rgb) {
    if (width < 1 || height < 1) return false;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (ctx == nullptr) return false;
    fz_set_warning_callback(ctx, quiet, nullptr);
    fz_set_error_callback(ctx, quiet, nullptr);
    fz_register_document_handlers(ctx);
    rgb->assign(size_t(width) * size_t(height) * 3, 255);
    const bool ok = draw(ctx, path.c_str(), index, width, height, rgb->data());
    fz_drop_context(ctx);
    return ok;
}
