// Whole characters for the text extraction: see the header. MuPDF may jump
// out of any call made here, so the callbacks keep no C++ objects with
// destructors on their frames.
#include "pdf_text_chars_device.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

// The base device has to stay the first member: MuPDF hands the callbacks a plain fz_device
// pointer, and target_of casts it straight back to this struct. The target is borrowed, and no
// drop callback is installed, so dropping this device leaves the target alive.
struct Chars_Device {
    fz_device super;
    fz_device* target;
};

// Valid only for a device made by text_chars_device_new; the cast checks nothing.
fz_device* target_of(fz_device* dev) { return reinterpret_cast<Chars_Device*>(dev)->target; }

// UTF-16 splits the range in two: D800 to DBFF come first in a pair, DC00 to DFFF second. A pair
// is therefore recognised by one test on each side, while is_half catches either kind.
bool is_high_half(int c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_half(int c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_half(int c) { return c >= 0xD800 && c <= 0xDFFF; }

// Stops at the first half found, so that with_whole_chars copies only text that needs it. Text
// without spans gives false.
bool has_half(const fz_text* text) {
    for (const fz_text_span* span = text->head; span; span = span->next)
        for (int i = 0; i < span->len; ++i)
            if (is_half(span->items[i].ucs)) return true;
    return false;
}

// The same text with its halves made whole; may jump.
fz_text* whole_chars_text(fz_context* ctx, const fz_text* text) {
    // Created before fz_try, so a jump from here leaves nothing to drop. fz_try rests on setjmp;
    // volatile keeps the pointer dependable in the catch block after a jump.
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
                    // Each half carries ten bits. For D83D followed by DE00: 0x10000 + (0x3D <<
                    // 10) + 0x200 = 0x1F600.
                    ucs = 0x10000 + ((ucs - 0xD800) << 10) + (span->items[i + 1].ucs - 0xDC00);
                    // Steps over the low half just joined; otherwise the next turn would see it
                    // alone and add a U+FFFD after the whole character.
                    i += 1;
                } else if (is_half(ucs)) {
                    // Only the character value changes. The item keeps its glyph and position, and
                    // a stray half marked with gid -1 stays marked as belonging to the glyph
                    // before it.
                    ucs = 0xFFFD;
                }
                // The matrix is shared by the whole span, with each glyph's position kept in its
                // item. fz_show_glyph reads the position from e and f, so both are set anew for
                // each item.
                fz_matrix trm = span->trm;
                trm.e = item.x;
                trm.f = item.y;
                // Font, writing mode, bidi level, direction and language are carried over from the
                // source span, so the copy differs from it only in its characters. The last two
                // are stored as plain integers and need conversion to their enum types in C++.
                fz_show_glyph(ctx, out, span->font, trm, item.gid, ucs, span->wmode, span->bidi_level,
                              fz_bidi_direction(span->markup_dir), fz_text_language(span->language));
            }
        }
    }
    fz_catch(ctx) {
        // A jump halfway leaves a partly filled copy that the caller never receives, so it is
        // released here before the error travels on.
        fz_drop_text(ctx, out);
        fz_rethrow(ctx);
    }
    // The caller owns this reference and must drop it.
    return out;
}

// Calls `pass` with the text as it is when it holds no half, else with its
// whole-character copy, which is dropped afterwards whatever happens.
template <class Pass>
void with_whole_chars(fz_context* ctx, const fz_text* text, Pass pass) {
    // Nothing is allocated on this path, so a jump out of pass may go directly to the outer
    // fz_try.
    if (!has_half(text)) {
        pass(text);
        return;
    }
    // Made outside the fz_try below: if the copying jumps, whole_chars_text has already dropped
    // its own partial result.
    fz_text* volatile whole = whole_chars_text(ctx, text);
    // No return may be placed directly in this block, since leaving fz_try that way upsets MuPDF's
    // exception stack. A return inside pass itself is harmless.
    fz_try(ctx) { pass(whole); }
    fz_always(ctx) { fz_drop_text(ctx, whole); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// The matrix passes through untouched because the copied glyphs keep their coordinates. The lambda
// holds references only, so a jump across it skips no destructor.
void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
               const float* color, float alpha, fz_color_params params) {
    with_whole_chars(ctx, text, [&](const fz_text* t) {
        fz_fill_text(ctx, target_of(dev), t, ctm, cs, color, alpha, params);
    });
}

void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
    with_whole_chars(ctx, text, [&](const fz_text* t) {
        fz_stroke_text(ctx, target_of(dev), t, stroke, ctm, cs, color, alpha, params);
    });
}

// The clip opened on the target stays open until pop_clip is forwarded, but a copied text is
// dropped as soon as this call returns. A target that keeps the text needs its own reference.
void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
    with_whole_chars(ctx, text, [&](const fz_text* t) { fz_clip_text(ctx, target_of(dev), t, ctm, scissor); });
}

void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect scissor) {
    with_whole_chars(ctx, text, [&](const fz_text* t) {
        fz_clip_stroke_text(ctx, target_of(dev), t, stroke, ctm, scissor);
    });
}

// Invisible text, such as the recognised words laid over a scanned page, arrives through this
// callback and matters to extraction as much as painted text.
void ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    with_whole_chars(ctx, text, [&](const fz_text* t) { fz_ignore_text(ctx, target_of(dev), t, ctm); });
}

// ---- Everything else passes on unchanged --------------------------------------

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_colorspace* cs,
               const float* color, float alpha, fz_color_params params) {
    // The call goes through the fz_ function, not the target's own function pointer, because that
    // function skips a callback the target has left null. The other forwarders do the same.
    fz_fill_path(ctx, target_of(dev), path, even_odd, ctm, cs, color, alpha, params);
}
void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                 fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
    fz_stroke_path(ctx, target_of(dev), path, stroke, ctm, cs, color, alpha, params);
}
void clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_rect scissor) {
    fz_clip_path(ctx, target_of(dev), path, even_odd, ctm, scissor);
}
void clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect scissor) {
    fz_clip_stroke_path(ctx, target_of(dev), path, stroke, ctm, scissor);
}
void fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                fz_color_params params) {
    fz_fill_shade(ctx, target_of(dev), shade, ctm, alpha, params);
}
void fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                fz_color_params params) {
    fz_fill_image(ctx, target_of(dev), image, ctm, alpha, params);
}
void fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                     const float* color, float alpha, fz_color_params params) {
    fz_fill_image_mask(ctx, target_of(dev), image, ctm, cs, color, alpha, params);
}
void clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
    fz_clip_image_mask(ctx, target_of(dev), image, ctm, scissor);
}
void pop_clip(fz_context* ctx, fz_device* dev) { fz_pop_clip(ctx, target_of(dev)); }
void begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs, const float* bc,
                fz_color_params params) {
    fz_begin_mask(ctx, target_of(dev), area, luminosity, cs, bc, params);
}
void end_mask(fz_context* ctx, fz_device* dev) { fz_end_mask(ctx, target_of(dev)); }
void begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                 int blendmode, float alpha) {
    fz_begin_group(ctx, target_of(dev), area, cs, isolated, knockout, blendmode, alpha);
}
void end_group(fz_context* ctx, fz_device* dev) { fz_end_group(ctx, target_of(dev)); }
// The result must be the target's own: a non-zero value tells the interpreter that the tile is
// already cached and its content need not be run again.
int begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
               int id) {
    return fz_begin_tile_id(ctx, target_of(dev), area, view, xstep, ystep, ctm, id);
}
void end_tile(fz_context* ctx, fz_device* dev) { fz_end_tile(ctx, target_of(dev)); }
void render_flags(fz_context* ctx, fz_device* dev, int set, int clear) {
    fz_render_flags(ctx, target_of(dev), set, clear);
}
void set_default_colorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* spaces) {
    fz_set_default_colorspaces(ctx, target_of(dev), spaces);
}
void begin_layer(fz_context* ctx, fz_device* dev, const char* name) { fz_begin_layer(ctx, target_of(dev), name); }
void end_layer(fz_context* ctx, fz_device* dev) { fz_end_layer(ctx, target_of(dev)); }
// Closing this device also closes the target, so the target must still be alive then and receives
// nothing drawable afterwards. MuPDF clears a device's callbacks once it is closed, which makes a
// second close by the caller a no-op.
void close_device(fz_context* ctx, fz_device* dev) { fz_close_device(ctx, target_of(dev)); }

}  // namespace

fz_device* text_chars_device_new(fz_context* ctx, fz_device* target) {
    // The allocation is zeroed and may jump; at that point there is nothing to release.
    Chars_Device* d = fz_new_derived_device(ctx, Chars_Device);
    d->target = target;
    // A slot left null makes MuPDF skip that call silently, so it never reaches the target. A new
    // forwarding function therefore takes effect only once it is assigned here.
    d->super.close_device = close_device;
    d->super.fill_path = fill_path;
    d->super.stroke_path = stroke_path;
    d->super.clip_path = clip_path;
    d->super.clip_stroke_path = clip_stroke_path;
    d->super.fill_text = fill_text;
    d->super.stroke_text = stroke_text;
    d->super.clip_text = clip_text;
    d->super.clip_stroke_text = clip_stroke_text;
    d->super.ignore_text = ignore_text;
    d->super.fill_shade = fill_shade;
    d->super.fill_image = fill_image;
    d->super.fill_image_mask = fill_image_mask;
    d->super.clip_image_mask = clip_image_mask;
    d->super.pop_clip = pop_clip;
    d->super.begin_mask = begin_mask;
    d->super.end_mask = end_mask;
    d->super.begin_group = begin_group;
    d->super.end_group = end_group;
    d->super.begin_tile = begin_tile;
    d->super.end_tile = end_tile;
    d->super.render_flags = render_flags;
    d->super.set_default_colorspaces = set_default_colorspaces;
    d->super.begin_layer = begin_layer;
    d->super.end_layer = end_layer;
    return &d->super;
}
