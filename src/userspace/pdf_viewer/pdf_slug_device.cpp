// The page drawing device: see the header.
//
// Sections: device record · colour and compositing · path shapes · clip
// stack · the engine's rasteriser · device callbacks · creation.
//
// MuPDF calls these procedures from inside its page run, and any MuPDF call
// made here may jump back to the engine's fz_try. So the callbacks keep no
// C++ objects with destructors on their frames, and the calls that can fail
// on damaged input (colour conversion, the rasteriser's drawing of an image
// or a glyph) are wrapped in their own fz_try, so one bad element skips only
// itself.
#include "pdf_slug_device.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cmath>

namespace {

// ---- Device record -----------------------------------------------------------

constexpr int SLUG_MAX_SAVED_CLIPS = 256;

struct Slug_Saved_Clip {
    Slug_Rect box;  // the clip box before the push
    bool masked;    // the pushed clip is a mask the box does not describe
};

struct Slug_Device {
    fz_device super;
    Pdf_Bitmap bitmap;
    Slug_Rect base_clip;
    Slug_Rect clip;
    Slug_Saved_Clip saved[SLUG_MAX_SAVED_CLIPS];
    int saved_len;
    int saved_overflow;  // pushes beyond the array: popped first, restoring nothing
    // Clips on the stack that are masks (any shape but an upright
    // rectangle); pushes beyond the array count as masks, their shape unknown.
    int masked_clips;
    // Depth of open groups, soft mask definitions and pattern cells: while
    // one is open the engine's rasteriser draws into a layer of its own.
    int layers;
    // The engine's rasteriser over the same pixels (`target` wraps them).
    fz_pixmap* target;
    fz_device* raster;
};

Slug_Device* slug(fz_device* dev) { return reinterpret_cast<Slug_Device*>(dev); }

bool has_pixels(const Slug_Device* d) {
    return d->bitmap.pixels != nullptr && d->bitmap.width > 0 && d->bitmap.height > 0;
}

// The device's own drawing lands straight on the page: only while every
// clip is its rectangle and no layer is open.
bool draws_direct(const Slug_Device* d) { return d->layers == 0 && d->masked_clips == 0; }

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
inline void blend_pixel(uint8_t* p, Slug_Color c, uint32_t a) {
    if (a >= 255) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
        return;
    }
    const uint32_t inv = 255 - a;
    p[0] = uint8_t((c.r * a + p[0] * inv + 127) / 255);
    p[1] = uint8_t((c.g * a + p[1] * inv + 127) / 255);
    p[2] = uint8_t((c.b * a + p[2] * inv + 127) / 255);
    p[3] = uint8_t(a + (p[3] * inv + 127) / 255);
}

// Composites a solid colour over a float rectangle, clipped to the clip box.
// Pixels the rectangle covers in part take that part of the colour, as the
// engine's antialiased fill gives them, so hairline rules keep their weight.
bool fill_rect(Slug_Device* d, fz_rect fr, Slug_Color c) {
    if (!has_pixels(d)) return true;
    const Slug_Rect r = intersect(outer_of(fr), d->clip);
    if (empty(r) || c.a == 0) return true;
    fr = fz_rect{clamp_coord(fr.x0), clamp_coord(fr.y0), clamp_coord(fr.x1), clamp_coord(fr.y1)};
    const float left = slug_span_coverage(fr.x0, fr.x1, r.x0), right = slug_span_coverage(fr.x0, fr.x1, r.x1 - 1);
    const Pdf_Bitmap& bm = d->bitmap;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const float cy = slug_span_coverage(fr.y0, fr.y1, y) * float(c.a);
        uint8_t* row = bm.pixels + int64_t(y) * bm.stride + int64_t(r.x0) * 4;
        for (int32_t x = r.x0; x < r.x1; ++x, row += 4) {
            const float cx = x == r.x0 ? left : x == r.x1 - 1 ? right : 1.0f;
            const uint32_t a = uint32_t(std::lround(cx * cy));
            if (a > 0) blend_pixel(row, c, a);
        }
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

void push_clip(Slug_Device* d, Slug_Rect with, bool masked) {
    if (d->saved_len < SLUG_MAX_SAVED_CLIPS) {
        d->saved[d->saved_len++] = Slug_Saved_Clip{d->clip, masked};
        d->masked_clips += masked;
    } else {
        d->saved_overflow += 1;
        d->masked_clips += 1;
    }
    d->clip = intersect(d->clip, with);
}

// A mask clip leaves the box as it was: what it clips is known only to the
// engine's rasteriser, which draws everything while it is in force.
void push_mask_clip(Slug_Device* d) { push_clip(d, d->clip, true); }

void pop_saved_clip(Slug_Device* d) {
    if (d->saved_overflow > 0) {
        d->saved_overflow -= 1;
        d->masked_clips -= 1;
        return;
    }
    if (d->saved_len == 0) return;
    const Slug_Saved_Clip& s = d->saved[--d->saved_len];
    d->masked_clips -= s.masked;
    d->clip = s.box;
}

// ---- The engine's rasteriser -------------------------------------------------
//
// Drawing calls go to the rasteriser's procedures inside a fz_try of their
// own: a failing element (a damaged image, say) is skipped and the page goes
// on. The calls that open or close a clip or layer go through the engine's
// device calls, which let a failure end the page, because the rasteriser's
// stack would no longer match the page's.

template <class Call>
void raster_draw(fz_context* ctx, Slug_Device* d, Call call) {
    fz_device* r = d->raster;
    if (r == nullptr) return;
    fz_try(ctx) { call(r); }
    fz_catch(ctx) {}
}

// ---- Device callbacks --------------------------------------------------------

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_colorspace* cs,
               const float* color, float alpha, fz_color_params params) {
    Slug_Device* d = slug(dev);
    fz_rect r;
    if (draws_direct(d) && path_device_rect(ctx, path, ctm, &r)) {
        fill_rect(d, r, to_rgb(ctx, cs, color, alpha, params));
        return;
    }
    raster_draw(ctx, d, [&](fz_device* ras) {
        if (ras->fill_path) ras->fill_path(ctx, ras, path, even_odd, ctm, cs, color, alpha, params);
    });
}

void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                 fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
    raster_draw(ctx, slug(dev), [&](fz_device* ras) {
        if (ras->stroke_path) ras->stroke_path(ctx, ras, path, stroke, ctm, cs, color, alpha, params);
    });
}

// Text goes to the rasteriser whatever its size: it keeps the glyphs it has
// rendered (by font, glyph, size and the position's fraction of a pixel)
// across pages and draws glyphs too large to keep from their outlines.
void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
               const float* color, float alpha, fz_color_params params) {
    raster_draw(ctx, slug(dev), [&](fz_device* ras) {
        if (ras->fill_text) ras->fill_text(ctx, ras, text, ctm, cs, color, alpha, params);
    });
}

void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
    raster_draw(ctx, slug(dev), [&](fz_device* ras) {
        if (ras->stroke_text) ras->stroke_text(ctx, ras, text, stroke, ctm, cs, color, alpha, params);
    });
}

void fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                fz_color_params params) {
    raster_draw(ctx, slug(dev), [&](fz_device* ras) {
        if (ras->fill_shade) ras->fill_shade(ctx, ras, shade, ctm, alpha, params);
    });
}

void fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                fz_color_params params) {
    if (image == nullptr || image->colorspace == nullptr) return;
    raster_draw(ctx, slug(dev), [&](fz_device* ras) {
        if (ras->fill_image) ras->fill_image(ctx, ras, image, ctm, alpha, params);
    });
}

void fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                     const float* color, float alpha, fz_color_params params) {
    raster_draw(ctx, slug(dev), [&](fz_device* ras) {
        if (ras->fill_image_mask) ras->fill_image_mask(ctx, ras, image, ctm, cs, color, alpha, params);
    });
}

void clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_rect scissor) {
    Slug_Device* d = slug(dev);
    if (d->raster) fz_clip_path(ctx, d->raster, path, even_odd, ctm, scissor);
    // An upright rectangle clips by its outer pixel rectangle, as the
    // rasteriser clips by it; any other shape is a mask.
    fz_rect r;
    if (path_device_rect(ctx, path, ctm, &r))
        push_clip(d, outer_of(r), false);
    else
        push_mask_clip(d);
}

void clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect scissor) {
    Slug_Device* d = slug(dev);
    if (d->raster) fz_clip_stroke_path(ctx, d->raster, path, stroke, ctm, scissor);
    push_mask_clip(d);
}

void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
    Slug_Device* d = slug(dev);
    if (d->raster) fz_clip_text(ctx, d->raster, text, ctm, scissor);
    push_mask_clip(d);
}

void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect scissor) {
    Slug_Device* d = slug(dev);
    if (d->raster) fz_clip_stroke_text(ctx, d->raster, text, stroke, ctm, scissor);
    push_mask_clip(d);
}

void ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    if (slug(dev)->raster) fz_ignore_text(ctx, slug(dev)->raster, text, ctm);
}

void clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
    Slug_Device* d = slug(dev);
    if (d->raster) fz_clip_image_mask(ctx, d->raster, image, ctm, scissor);
    push_mask_clip(d);
}

void pop_clip(fz_context* ctx, fz_device* dev) {
    Slug_Device* d = slug(dev);
    if (d->raster) fz_pop_clip(ctx, d->raster);
    pop_saved_clip(d);
}

// A soft mask's definition is drawn between begin_mask and end_mask into the
// rasteriser's mask layer; the mask then clips what follows until the
// matching pop.
void begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs, const float* bc,
                fz_color_params params) {
    Slug_Device* d = slug(dev);
    if (d->raster) fz_begin_mask(ctx, d->raster, area, luminosity, cs, bc, params);
    d->layers += 1;
}

void end_mask(fz_context* ctx, fz_device* dev) {
    Slug_Device* d = slug(dev);
    if (d->raster) fz_end_mask(ctx, d->raster);
    if (d->layers > 0) d->layers -= 1;
    push_mask_clip(d);
}

void begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                 int blendmode, float alpha) {
    Slug_Device* d = slug(dev);
    if (d->raster) fz_begin_group(ctx, d->raster, area, cs, isolated, knockout, blendmode, alpha);
    d->layers += 1;
}

void end_group(fz_context* ctx, fz_device* dev) {
    Slug_Device* d = slug(dev);
    if (d->raster) fz_end_group(ctx, d->raster);
    if (d->layers > 0) d->layers -= 1;
}

// A pattern cell is drawn once into a layer and repeated by the rasteriser;
// a cell it kept from before (answer 1) is not run again.
int begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
               int id) {
    Slug_Device* d = slug(dev);
    const int cached = d->raster ? fz_begin_tile_id(ctx, d->raster, area, view, xstep, ystep, ctm, id) : 0;
    d->layers += 1;
    return cached;
}

void end_tile(fz_context* ctx, fz_device* dev) {
    Slug_Device* d = slug(dev);
    if (d->raster) fz_end_tile(ctx, d->raster);
    if (d->layers > 0) d->layers -= 1;
}

void render_flags(fz_context* ctx, fz_device* dev, int set, int clear) {
    if (slug(dev)->raster) fz_render_flags(ctx, slug(dev)->raster, set, clear);
}

void set_default_colorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* spaces) {
    if (slug(dev)->raster) fz_set_default_colorspaces(ctx, slug(dev)->raster, spaces);
}

void close_device(fz_context* ctx, fz_device* dev) {
    if (slug(dev)->raster) fz_close_device(ctx, slug(dev)->raster);
}

void drop_device(fz_context* ctx, fz_device* dev) {
    Slug_Device* d = slug(dev);
    fz_drop_device(ctx, d->raster);
    d->raster = nullptr;
    fz_drop_pixmap(ctx, d->target);
    d->target = nullptr;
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

float slug_span_coverage(float lo, float hi, int32_t p) {
    if (lo > hi) std::swap(lo, hi);
    const float c = std::min(hi, float(p) + 1.0f) - std::max(lo, float(p));
    return c == c ? std::clamp(c, 0.0f, 1.0f) : 0.0f;
}

fz_device* slug_device_new(fz_context* ctx, const Pdf_Bitmap* bitmap) {
    Slug_Device* d = fz_new_derived_device(ctx, Slug_Device);
    d->bitmap = *bitmap;
    d->base_clip = Slug_Rect{0, 0, std::max(0, bitmap->width), std::max(0, bitmap->height)};
    d->clip = d->base_clip;
    d->super.close_device = close_device;
    d->super.drop_device = drop_device;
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
    if (!has_pixels(d)) return &d->super;
    fz_device* volatile dev = &d->super;
    fz_try(ctx) {
        // The rasteriser writes the page's pixels in place; they keep their
        // alpha byte, which stays opaque.
        d->target = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), bitmap->width, bitmap->height, nullptr, 1,
                                            bitmap->stride, bitmap->pixels);
        d->raster = fz_new_draw_device(ctx, fz_identity, d->target);
    }
    fz_catch(ctx) {
        fz_drop_device(ctx, dev);
        fz_rethrow(ctx);
    }
    return dev;
}
