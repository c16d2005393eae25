// The page drawing device: see the header.
//
// Sections: colour and compositing · path shapes · clip stack · device
// callbacks · creation.
//
// MuPDF calls these procedures from inside its page run, and any MuPDF call
// made here may jump back to the engine's fz_try. So the callbacks keep no
// C++ objects with destructors on their frames, and the calls that can fail
// on damaged input (colour conversion, image decoding, glyph rendering) are
// wrapped in their own fz_try, so one bad image or glyph skips only itself.
#include "pdf_slug_device.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cmath>

namespace {

constexpr int SLUG_MAX_SAVED_CLIPS = 256;

struct Slug_Device {
    fz_device super;
    Pdf_Bitmap bitmap;
    Slug_Rect base_clip;
    Slug_Rect clip;
    Slug_Rect saved[SLUG_MAX_SAVED_CLIPS];
    int saved_len;
    int saved_overflow;  // pushes beyond the array: popped first, restoring nothing
    int suppress;        // depth of mask definitions and tiles, whose content is not page content
};

Slug_Device* slug(fz_device* dev) { return reinterpret_cast<Slug_Device*>(dev); }

bool has_pixels(const Slug_Device* d) {
    return d->bitmap.pixels != nullptr && d->bitmap.width > 0 && d->bitmap.height > 0;
}

Slug_Rect intersect(Slug_Rect a, Slug_Rect b) {
    Slug_Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    if (r.x1 < r.x0) r.x1 = r.x0;
    if (r.y1 < r.y0) r.y1 = r.y0;
    return r;
}

bool empty(Slug_Rect r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

// Float device coordinates can be huge or not numbers on damaged pages;
// they are held to a range the integer rectangle can carry.
float clamp_coord(float v) {
    if (!(v == v)) return 0.0f;
    return std::clamp(v, -1.0e8f, 1.0e8f);
}

Slug_Rect outer_of(fz_rect r) { return slug_outer_rect(r.x0, r.y0, r.x1, r.y1); }

// ---- Colour and compositing --------------------------------------------------

struct Slug_Color {
    uint8_t r, g, b;
    uint8_t a;  // 0 = nothing to draw
};

// The jumping calls sit in helpers of their own, so no local of a caller
// lives across a long jump.
bool convert_to_rgb(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params params, float* rgb) {
    fz_try(ctx) {
        if (cs) fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, params);
    }
    fz_catch(ctx) { return false; }
    return true;
}

fz_pixmap* render_glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix* trm, const fz_irect* scissor) {
    fz_pixmap* volatile g = nullptr;
    fz_try(ctx) { g = fz_render_glyph_pixmap(ctx, font, gid, trm, scissor, 8); }
    fz_catch(ctx) { return nullptr; }
    return g;
}

Slug_Color to_rgb(fz_context* ctx, fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
    Slug_Color out{0, 0, 0, 0};
    float rgb[3] = {0, 0, 0};
    if (!convert_to_rgb(ctx, cs, color, params, rgb)) return out;
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v == v ? v : 0.0f, 0.0f, 1.0f) * 255.0f)); };
    out.r = byte(rgb[0]);
    out.g = byte(rgb[1]);
    out.b = byte(rgb[2]);
    out.a = byte(alpha);
    return out;
}

// Puts one colour with coverage `a` (0-255) over the pixel at p.
inline void blend_pixel(const Pdf_Bitmap& bm, uint8_t* p, Slug_Color c, uint32_t a) {
    const int ri = bm.rgb_order ? 0 : 2, bi = bm.rgb_order ? 2 : 0;
    if (a >= 255) {
        p[ri] = c.r;
        p[1] = c.g;
        p[bi] = c.b;
        p[3] = 255;
        return;
    }
    const uint32_t inv = 255 - a;
    p[ri] = uint8_t((c.r * a + p[ri] * inv + 127) / 255);
    p[1] = uint8_t((c.g * a + p[1] * inv + 127) / 255);
    p[bi] = uint8_t((c.b * a + p[bi] * inv + 127) / 255);
    p[3] = uint8_t(a + (p[3] * inv + 127) / 255);
}

// Composites a solid colour over the rectangle, clipped to the clip box.
bool fill_rect(Slug_Device* d, Slug_Rect r, Slug_Color c) {
    if (!has_pixels(d)) return true;
    r = intersect(r, d->clip);
    if (empty(r) || c.a == 0) return true;
    const Pdf_Bitmap& bm = d->bitmap;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        uint8_t* row = bm.pixels + int64_t(y) * bm.stride + int64_t(r.x0) * 4;
        for (int32_t x = r.x0; x < r.x1; ++x, row += 4) blend_pixel(bm, row, c, c.a);
    }
    return true;
}

// ---- Path shapes -------------------------------------------------------------

// What a walk over a path found: up to five corner points of one subpath
// made of straight lines, or a reason it cannot be a rectangle.
struct Shape_Walk {
    fz_point pts[5];
    int count;
    int subpaths;
    bool curved;
    bool too_many;
};

void walk_point(Shape_Walk* w, float x, float y) {
    if (w->count >= 5) {
        w->too_many = true;
        return;
    }
    w->pts[w->count++] = fz_point{x, y};
}

void walk_moveto(fz_context*, void* arg, float x, float y) {
    auto* w = static_cast<Shape_Walk*>(arg);
    w->subpaths += 1;
    walk_point(w, x, y);
}
void walk_lineto(fz_context*, void* arg, float x, float y) { walk_point(static_cast<Shape_Walk*>(arg), x, y); }
void walk_curveto(fz_context*, void* arg, float, float, float, float, float, float) {
    static_cast<Shape_Walk*>(arg)->curved = true;
}
void walk_closepath(fz_context*, void*) {}
void walk_quadto(fz_context*, void* arg, float, float, float, float) { static_cast<Shape_Walk*>(arg)->curved = true; }
void walk_curvetov(fz_context*, void* arg, float, float, float, float) {
    static_cast<Shape_Walk*>(arg)->curved = true;
}
void walk_curvetoy(fz_context*, void* arg, float, float, float, float) {
    static_cast<Shape_Walk*>(arg)->curved = true;
}
void walk_rectto(fz_context*, void* arg, float x0, float y0, float x1, float y1) {
    auto* w = static_cast<Shape_Walk*>(arg);
    w->subpaths += 1;
    walk_point(w, x0, y0);
    walk_point(w, x1, y0);
    walk_point(w, x1, y1);
    walk_point(w, x0, y1);
}

const fz_path_walker shape_walker = {walk_moveto,  walk_lineto,   walk_curveto,  walk_closepath,
                                     walk_quadto,  walk_curvetov, walk_curvetoy, walk_rectto};

bool near(float a, float b) { return std::fabs(a - b) < 0.01f; }

// The device rectangle of a path that is one axis-aligned rectangle after
// the transform; false for curves, several subpaths or any other shape.
bool path_device_rect(fz_context* ctx, const fz_path* path, fz_matrix ctm, fz_rect* out) {
    Shape_Walk w{};
    bool ok = true;
    fz_try(ctx) { fz_walk_path(ctx, path, &shape_walker, &w); }
    fz_catch(ctx) { ok = false; }
    if (!ok || w.curved || w.too_many || w.subpaths != 1) return false;
    int n = w.count;
    if (n == 5 && near(w.pts[4].x, w.pts[0].x) && near(w.pts[4].y, w.pts[0].y)) n = 4;
    if (n != 4) return false;
    fz_point p[4];
    for (int i = 0; i < 4; ++i) p[i] = fz_transform_point(w.pts[i], ctm);
    const bool h_first = near(p[0].y, p[1].y) && near(p[1].x, p[2].x) && near(p[2].y, p[3].y) && near(p[3].x, p[0].x);
    const bool v_first = near(p[0].x, p[1].x) && near(p[1].y, p[2].y) && near(p[2].x, p[3].x) && near(p[3].y, p[0].y);
    if (!h_first && !v_first) return false;
    *out = fz_rect{std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
                   std::max(p[0].y, p[2].y)};
    return true;
}

// ---- Clip stack --------------------------------------------------------------

void push_clip(Slug_Device* d, Slug_Rect with) {
    if (d->saved_len < SLUG_MAX_SAVED_CLIPS)
        d->saved[d->saved_len++] = d->clip;
    else
        d->saved_overflow += 1;
    d->clip = intersect(d->clip, with);
}

void push_clip_unchanged(Slug_Device* d) { push_clip(d, d->clip); }

void pop_clip(fz_context*, fz_device* dev) {
    Slug_Device* d = slug(dev);
    if (d->saved_overflow > 0) {
        d->saved_overflow -= 1;
        return;
    }
    if (d->saved_len == 0) return;
    d->clip = d->saved[--d->saved_len];
}

// ---- Device callbacks --------------------------------------------------------

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_colorspace* cs,
               const float* color, float alpha, fz_color_params params) {
    Slug_Device* d = slug(dev);
    if (d->suppress > 0) return;
    fz_rect r;
    if (!path_device_rect(ctx, path, ctm, &r)) return;
    const Slug_Rect box = outer_of(r);
    if (empty(box)) return;
    const Slug_Color c = to_rgb(ctx, cs, color, alpha, params);
    if (c.a == 0) return;
    fill_rect(d, box, c);
}

void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                 fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
    Slug_Device* d = slug(dev);
    if (d->suppress > 0 || stroke == nullptr) return;
    fz_rect r;
    if (!path_device_rect(ctx, path, ctm, &r)) return;
    const Slug_Rect b = outer_of(r);
    if (empty(b)) return;
    const Slug_Color c = to_rgb(ctx, cs, color, alpha, params);
    if (c.a == 0) return;
    // The band width is the line width taken as device pixels, as the
    // viewer has always drawn rules and boxes.
    const int32_t w = slug_stroke_band_width(stroke->linewidth);
    fill_rect(d, Slug_Rect{b.x0, b.y0, b.x1, b.y0 + w}, c);
    fill_rect(d, Slug_Rect{b.x0, b.y1 - w, b.x1, b.y1}, c);
    fill_rect(d, Slug_Rect{b.x0, b.y0, b.x0 + w, b.y1}, c);
    fill_rect(d, Slug_Rect{b.x1 - w, b.y0, b.x1, b.y1}, c);
}

void clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_rect) {
    Slug_Device* d = slug(dev);
    fz_rect r;
    // A clip that is not a rectangle leaves the clip as it was; the push
    // still happens, because the engine pops every clip it set.
    if (!path_device_rect(ctx, path, ctm, &r)) {
        push_clip_unchanged(d);
        return;
    }
    push_clip(d, outer_of(r));
}

// Clips by a box computed by the engine (stroked paths, text, image masks):
// the shape inside the box is not used.
template <class Bound>
void clip_by_bounds(fz_context* ctx, Slug_Device* d, Bound bound) {
    fz_rect r = fz_empty_rect;
    bool ok = true;
    fz_try(ctx) { r = bound(); }
    fz_catch(ctx) { ok = false; }
    if (!ok) {
        push_clip_unchanged(d);
        return;
    }
    push_clip(d, outer_of(r));
}

void clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect) {
    clip_by_bounds(ctx, slug(dev), [&] { return fz_bound_path(ctx, path, stroke, ctm); });
}

void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
    clip_by_bounds(ctx, slug(dev), [&] { return fz_bound_text(ctx, text, nullptr, ctm); });
}

void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect) {
    clip_by_bounds(ctx, slug(dev), [&] { return fz_bound_text(ctx, text, stroke, ctm); });
}

void clip_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, fz_rect) {
    push_clip(slug(dev), outer_of(fz_transform_rect(fz_unit_rect, ctm)));
}

// Composites one rendered glyph (an alpha-only pixmap placed relative to the
// pixel at ox, oy) in the colour.
bool composite_glyph(Slug_Device* d, const fz_pixmap* g, int32_t ox, int32_t oy, Slug_Color c) {
    if (g == nullptr || g->n != 1 || g->w <= 0 || g->h <= 0) return false;
    const int32_t gx = g->x + ox, gy = g->y + oy;
    const Slug_Rect area = intersect(Slug_Rect{gx, gy, gx + g->w, gy + g->h}, d->clip);
    if (empty(area)) return false;
    const Pdf_Bitmap& bm = d->bitmap;
    for (int32_t y = area.y0; y < area.y1; ++y) {
        const uint8_t* src = g->samples + int64_t(y - gy) * g->stride + (area.x0 - gx);
        uint8_t* dst = bm.pixels + int64_t(y) * bm.stride + int64_t(area.x0) * 4;
        for (int32_t x = area.x0; x < area.x1; ++x, ++src, dst += 4) {
            if (*src == 0) continue;
            blend_pixel(bm, dst, c, (uint32_t(*src) * c.a + 127) / 255);
        }
    }
    return true;
}

// The text hook: the glyphs of one span at their origins, rasterised by the
// engine and composited through the clip box. True when anything was drawn.
bool slug_text_hook(fz_context* ctx, Slug_Device* d, fz_font* font, const Slug_Glyph* glyphs, int count,
                    fz_matrix trm_base, fz_matrix ctm, Slug_Color c) {
    bool drew = false;
    const fz_irect scissor{d->clip.x0, d->clip.y0, d->clip.x1, d->clip.y1};
    for (int i = 0; i < count; ++i) {
        fz_matrix tm = trm_base;
        tm.e = glyphs[i].origin_x;
        tm.f = glyphs[i].origin_y;
        fz_matrix trm = fz_concat(tm, ctm);
        fz_pixmap* g = render_glyph(ctx, font, int(glyphs[i].glyph_index), &trm, &scissor);
        if (g == nullptr) continue;
        // The engine moved the origin to the pixel grid (keeping the
        // fraction in the glyph's shape); the glyph sits at that pixel.
        const int32_t ox = int32_t(std::floor(clamp_coord(trm.e))), oy = int32_t(std::floor(clamp_coord(trm.f)));
        drew = composite_glyph(d, g, ox, oy, c) || drew;
        fz_drop_pixmap(ctx, g);
    }
    return drew;
}

constexpr int SLUG_GLYPH_BATCH = 64;

void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
               const float* color, float alpha, fz_color_params params) {
    Slug_Device* d = slug(dev);
    if (d->suppress > 0 || !has_pixels(d) || empty(d->clip)) return;
    const Slug_Color c = to_rgb(ctx, cs, color, alpha, params);
    if (c.a == 0) return;
    Slug_Glyph batch[SLUG_GLYPH_BATCH];
    for (const fz_text_span* span = text->head; span; span = span->next) {
        if (span->font == nullptr) continue;
        int n = 0;
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& it = span->items[i];
            if (it.gid < 0) continue;
            batch[n++] = Slug_Glyph{uint32_t(it.gid), uint32_t(it.ucs), it.x, it.y};
            if (n == SLUG_GLYPH_BATCH) {
                slug_text_hook(ctx, d, span->font, batch, n, span->trm, ctm, c);
                n = 0;
            }
        }
        if (n > 0) slug_text_hook(ctx, d, span->font, batch, n, span->trm, ctm, c);
    }
}

// Samples an image (colour, or alpha only for masks) through its transform
// onto the bitmap. Mirrored placements are not drawn.
void draw_image(fz_context* ctx, Slug_Device* d, fz_image* image, fz_matrix ctm, float alpha, bool as_mask,
                Slug_Color mask_color, fz_color_params params) {
    if (d->suppress > 0 || !has_pixels(d) || empty(d->clip) || alpha <= 0.0f) return;
    const float det = ctm.a * ctm.d - ctm.b * ctm.c;
    if (!(det > 0.0f)) return;
    Slug_Rect area = intersect(outer_of(fz_transform_rect(fz_unit_rect, ctm)), d->clip);
    if (empty(area)) return;
    fz_pixmap* volatile pix = nullptr;
    fz_try(ctx) {
        fz_matrix m = ctm;
        int w = 0, h = 0;
        pix = fz_get_pixmap_from_image(ctx, image, nullptr, &m, &w, &h);
        if (!as_mask && pix->n - pix->alpha != 3) {
            fz_pixmap* rgb = fz_convert_pixmap(ctx, pix, fz_device_rgb(ctx), nullptr, nullptr, params, 1);
            fz_drop_pixmap(ctx, pix);
            pix = rgb;
        }
    }
    fz_catch(ctx) {
        fz_drop_pixmap(ctx, pix);
        return;
    }
    const int pw = pix->w, ph = pix->h, n = pix->n;
    if (pw <= 0 || ph <= 0 || (as_mask && n < 1) || (!as_mask && n < 3)) {
        fz_drop_pixmap(ctx, pix);
        return;
    }
    const fz_matrix inv = fz_invert_matrix(ctm);
    const uint32_t global_a = uint32_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
    const Pdf_Bitmap& bm = d->bitmap;
    for (int32_t y = area.y0; y < area.y1; ++y) {
        uint8_t* dst = bm.pixels + int64_t(y) * bm.stride + int64_t(area.x0) * 4;
        for (int32_t x = area.x0; x < area.x1; ++x, dst += 4) {
            const fz_point u = fz_transform_point_xy(float(x) + 0.5f, float(y) + 0.5f, inv);
            if (!(u.x >= 0.0f && u.x < 1.0f && u.y >= 0.0f && u.y < 1.0f)) continue;
            const int sx = std::min(pw - 1, int(u.x * float(pw)));
            const int sy = std::min(ph - 1, int(u.y * float(ph)));
            const uint8_t* s = pix->samples + int64_t(sy) * pix->stride + int64_t(sx) * n;
            if (as_mask) {
                blend_pixel(bm, dst, mask_color, (uint32_t(s[0]) * mask_color.a + 127) / 255);
            } else {
                const uint32_t a = pix->alpha ? (uint32_t(s[n - 1]) * global_a + 127) / 255 : global_a;
                if (a == 0) continue;
                // Samples with alpha are premultiplied; undo it for the blend.
                Slug_Color c{s[0], s[1], s[2], 255};
                if (pix->alpha && s[n - 1] > 0 && s[n - 1] < 255) {
                    const uint32_t sa = s[n - 1];
                    c.r = uint8_t(std::min<uint32_t>(255, s[0] * 255u / sa));
                    c.g = uint8_t(std::min<uint32_t>(255, s[1] * 255u / sa));
                    c.b = uint8_t(std::min<uint32_t>(255, s[2] * 255u / sa));
                }
                blend_pixel(bm, dst, c, a);
            }
        }
    }
    fz_drop_pixmap(ctx, pix);
}

void fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                fz_color_params params) {
    draw_image(ctx, slug(dev), image, ctm, alpha, false, Slug_Color{}, params);
}

void fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                     const float* color, float alpha, fz_color_params params) {
    const Slug_Color c = to_rgb(ctx, cs, color, alpha, params);
    if (c.a == 0) return;
    draw_image(ctx, slug(dev), image, ctm, 1.0f, true, c, params);
}

// A soft mask's definition is drawn between begin_mask and end_mask; it is
// not page content. The mask then clips what follows to its area until the
// matching pop.
void begin_mask(fz_context*, fz_device* dev, fz_rect area, int, fz_colorspace*, const float*, fz_color_params) {
    Slug_Device* d = slug(dev);
    push_clip(d, outer_of(area));
    d->suppress += 1;
}

void end_mask(fz_context*, fz_device* dev) {
    Slug_Device* d = slug(dev);
    if (d->suppress > 0) d->suppress -= 1;
}

// Tiled patterns are not drawn: their cell would land once at the pattern's
// origin rather than repeated.
int begin_tile(fz_context*, fz_device* dev, fz_rect, fz_rect, float, float, fz_matrix, int) {
    slug(dev)->suppress += 1;
    return 0;
}

void end_tile(fz_context*, fz_device* dev) {
    Slug_Device* d = slug(dev);
    if (d->suppress > 0) d->suppress -= 1;
}

}  // namespace

// ---- Creation ----------------------------------------------------------------

Slug_Rect slug_outer_rect(float x0, float y0, float x1, float y1) {
    // Ordered first, so the result covers the whole float rectangle whichever
    // way round its corners came.
    x0 = clamp_coord(x0), y0 = clamp_coord(y0), x1 = clamp_coord(x1), y1 = clamp_coord(y1);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return Slug_Rect{int32_t(std::floor(x0)), int32_t(std::floor(y0)), int32_t(std::ceil(x1)), int32_t(std::ceil(y1))};
}

int32_t slug_stroke_band_width(float line_width) {
    const float w = std::fabs(line_width == line_width ? line_width : 0.0f);
    return std::max<int32_t>(1, int32_t(std::ceil(std::min(w, 1.0e6f))));
}

fz_device* slug_device_new(fz_context* ctx, const Pdf_Bitmap* bitmap) {
    Slug_Device* d = fz_new_derived_device(ctx, Slug_Device);
    d->bitmap = *bitmap;
    d->base_clip = Slug_Rect{0, 0, std::max(0, bitmap->width), std::max(0, bitmap->height)};
    d->clip = d->base_clip;
    d->super.fill_path = fill_path;
    d->super.stroke_path = stroke_path;
    d->super.clip_path = clip_path;
    d->super.clip_stroke_path = clip_stroke_path;
    d->super.fill_text = fill_text;
    d->super.clip_text = clip_text;
    d->super.clip_stroke_text = clip_stroke_text;
    d->super.fill_image = fill_image;
    d->super.fill_image_mask = fill_image_mask;
    d->super.clip_image_mask = clip_image_mask;
    d->super.pop_clip = pop_clip;
    d->super.begin_mask = begin_mask;
    d->super.end_mask = end_mask;
    d->super.begin_tile = begin_tile;
    d->super.end_tile = end_tile;
    return &d->super;
}
