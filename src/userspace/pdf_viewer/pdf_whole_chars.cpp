// Whole characters for the text extraction: see the header. MuPDF may jump
// out of any call made here, so the callbacks keep no C++ objects with
// destructors on their frames.
#include "pdf_whole_chars.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

// The text procedures of the device before they were replaced, which the
// replacements pass the whole-character text on to. The same for every
// text-extraction device (they are the engine's own procedures), so one
// record serves them all.
struct Text_Passes {
    decltype(fz_device::fill_text) fill_text;
    decltype(fz_device::stroke_text) stroke_text;
    decltype(fz_device::clip_text) clip_text;
    decltype(fz_device::clip_stroke_text) clip_stroke_text;
    decltype(fz_device::ignore_text) ignore_text;
};

Text_Passes g_passes{};

bool is_high_half(int c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_half(int c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_half(int c) { return c >= 0xD800 && c <= 0xDFFF; }

bool has_half(const fz_text* text) {
    for (const fz_text_span* span = text->head; span; span = span->next)
        for (int i = 0; i < span->len; ++i)
            if (is_half(span->items[i].ucs)) return true;
    return false;
}

// The same text with its halves made whole; may jump.
fz_text* whole_chars_text(fz_context* ctx, const fz_text* text) {
    fz_text* volatile out = fz_new_text(ctx);
    fz_try(ctx) {
        for (const fz_text_span* span = text->head; span; span = span->next) {
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item& item = span->items[i];
                int ucs = item.ucs;
                // The low half counts only when the engine marks it as more
                // of the same glyph's text (no glyph of its own).
                if (is_high_half(ucs) && i + 1 < span->len && span->items[i + 1].gid == -1 &&
                    is_low_half(span->items[i + 1].ucs)) {
                    ucs = 0x10000 + ((ucs - 0xD800) << 10) + (span->items[i + 1].ucs - 0xDC00);
                    i += 1;
                } else if (is_half(ucs)) {
                    ucs = 0xFFFD;
                }
                fz_matrix trm = span->trm;
                trm.e = item.x;
                trm.f = item.y;
                fz_show_glyph(ctx, out, span->font, trm, item.gid, ucs, span->wmode, span->bidi_level,
                              fz_bidi_direction(span->markup_dir), fz_text_language(span->language));
            }
        }
    }
    fz_catch(ctx) {
        fz_drop_text(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

// Calls `pass` with the text as it is when it holds no half, else with its
// whole-character copy, which is dropped afterwards whatever happens.
template <class Pass>
void with_whole_chars(fz_context* ctx, const fz_text* text, Pass pass) {
    if (!has_half(text)) {
        pass(text);
        return;
    }
    fz_text* volatile whole = whole_chars_text(ctx, text);
    fz_try(ctx) { pass(whole); }
    fz_always(ctx) { fz_drop_text(ctx, whole); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
               const float* color, float alpha, fz_color_params params) {
    if (g_passes.fill_text == nullptr) return;
    with_whole_chars(ctx, text, [&](const fz_text* t) {
        g_passes.fill_text(ctx, dev, t, ctm, cs, color, alpha, params);
    });
}

void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
    if (g_passes.stroke_text == nullptr) return;
    with_whole_chars(ctx, text, [&](const fz_text* t) {
        g_passes.stroke_text(ctx, dev, t, stroke, ctm, cs, color, alpha, params);
    });
}

void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
    if (g_passes.clip_text == nullptr) return;
    with_whole_chars(ctx, text, [&](const fz_text* t) { g_passes.clip_text(ctx, dev, t, ctm, scissor); });
}

void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect scissor) {
    if (g_passes.clip_stroke_text == nullptr) return;
    with_whole_chars(ctx, text, [&](const fz_text* t) {
        g_passes.clip_stroke_text(ctx, dev, t, stroke, ctm, scissor);
    });
}

void ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    if (g_passes.ignore_text == nullptr) return;
    with_whole_chars(ctx, text, [&](const fz_text* t) { g_passes.ignore_text(ctx, dev, t, ctm); });
}

}  // namespace

void text_chars_make_whole(fz_device* dev) {
    if (dev == nullptr || dev->fill_text == fill_text) return;
    g_passes = Text_Passes{dev->fill_text, dev->stroke_text, dev->clip_text, dev->clip_stroke_text, dev->ignore_text};
    dev->fill_text = fill_text;
    dev->stroke_text = stroke_text;
    dev->clip_text = clip_text;
    dev->clip_stroke_text = clip_stroke_text;
    dev->ignore_text = ignore_text;
}
