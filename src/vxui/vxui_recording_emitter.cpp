/*
 * Supplies the callbacks of a shape emitter that keeps records instead of producing geometry. Each
 * shape callback adds fixed counts to the declaration where its kind has any, fills a
 * VXUI_Recorded_Shape from its arguments and passes it to record, which picks the list by mode.
 * The callbacks find their recorder through the table's userdata, so vxui_recording_emitter_init
 * has to run before the table is used. The lists grow until they are cleared. Equality and
 * one-line formatting work on the finished records alone.
 */
#include "vxui_recording_emitter.h"

#include "vxui_text_measure.h"
#include "font_registry.h"

#include <algorithm>
#include <cstdio>

namespace {

// The userdata is the recorder's own address, set by init. A copied or moved recorder still points
// at the old one until init runs on it again.
VXUI_Recording_Emitter* self(void* userdata) { return static_cast<VXUI_Recording_Emitter*>(userdata); }

// Callers test for declare mode first. A null declaration only skips the counting; the shape
// itself is still recorded.
void add_fill_counts(Geometry_Decl* decl) {
    if (!decl) return;
    decl->fill_verts += 4;
    decl->fill_indices += 6;
    decl->fill_curve_texels += 1;
    decl->fill_band_texels += 1;
    decl->has_fill = true;
}

// Strokes: one quad each, like fills.
void add_stroke_counts(Geometry_Decl* decl) {
    if (!decl) return;
    decl->stroke_verts += 4;
    decl->stroke_indices += 6;
    decl->stroke_texels += 1;
    decl->has_stroke = true;
}

// Text: one quad per character, counted under the run's font asset.
void add_text_counts(Geometry_Decl* decl, const VXUI_Text_Run* run) {
    if (!decl) return;
    uint32_t chars = 0;
    for (unsigned char c : run->text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so code points are
        // counted and not bytes: "é" is C3 A9, counts once and adds 4 vertices and 6 indices.
        if ((c & 0xC0) != 0x80) ++chars;
    }
    // The run becomes a declaration of its own with a single font entry, so that merging it by
    // font is left to geometry_decl_accumulate.
    Geometry_Decl one;
    one.text_font_count = 1;
    one.text_fonts[0] = font_asset_for_type(run->font);
    one.text_verts[0] = 4 * chars;
    one.text_indices[0] = 6 * chars;
    one.has_text = true;
    geometry_decl_accumulate(decl, &one);
}

// Records into the declared list in declare mode and into the written list
// in write mode (only with a valid slot).
void record(VXUI_Recording_Emitter* rec, uint32_t mode, Geometry_Slot* slot, const VXUI_Recorded_Shape& shape) {
    // The two mode bits are tested separately, so a call with both set adds the shape to both
    // lists. In write mode a null or invalid slot drops the shape silently.
    if (mode & VXUI_MODE_DECLARE) rec->declared.push_back(shape);
    if ((mode & VXUI_MODE_WRITE) && slot && slot->valid) rec->written.push_back(shape);
}

void rec_filled_rect(void* ud, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context*, uint32_t mode,
                     uint32_t color, VXUI_Rect rect, float radius) {
    VXUI_Recording_Emitter* rec = self(ud);
    if (mode & VXUI_MODE_DECLARE) {
        // With a null declaration the other branch runs, and add_fill_counts returns without
        // counting.
        if (rec->simple_rects && decl) {
            decl->simple_rect_count += 1;
            decl->has_simple_rect = true;
        } else {
            add_fill_counts(decl);
        }
    }
    VXUI_Recorded_Shape s;
    s.kind = VXUI_Shape_Kind::Filled_Rect;
    s.rect = rect;
    s.color = vxui_color_unpack(color);
    s.radius = radius;
    record(rec, mode, slot, s);
}

void rec_rect_stroke(void* ud, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context*, uint32_t mode,
                     uint32_t color, VXUI_Rect rect, float line_width, float radius) {
    if (mode & VXUI_MODE_DECLARE) add_stroke_counts(decl);
    VXUI_Recorded_Shape s;
    s.kind = VXUI_Shape_Kind::Rect_Stroke;
    s.rect = rect;
    s.color = vxui_color_unpack(color);
    s.radius = radius;
    s.line_width = line_width;
    record(self(ud), mode, slot, s);
}

void rec_gradient(void* ud, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context*, uint32_t mode,
                  VXUI_Gradient_Orientation orientation, uint32_t first, uint32_t second, VXUI_Rect rect,
                  float radius) {
    // Gradients count as ordinary fills even when simple_rects is set; that switch concerns
    // rec_filled_rect alone.
    if (mode & VXUI_MODE_DECLARE) add_fill_counts(decl);
    VXUI_Recorded_Shape s;
    s.kind = orientation == VXUI_Gradient_Orientation::Vertical ? VXUI_Shape_Kind::Gradient_Vertical
                                                                : VXUI_Shape_Kind::Gradient_Horizontal;
    s.rect = rect;
    s.color = vxui_color_unpack(first);
    s.color2 = vxui_color_unpack(second);
    s.radius = radius;
    record(self(ud), mode, slot, s);
}

void rec_circle(void* ud, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context*, uint32_t mode,
                uint32_t color, float cx, float cy, float radius) {
    if (mode & VXUI_MODE_DECLARE) add_fill_counts(decl);
    VXUI_Recorded_Shape s;
    s.kind = VXUI_Shape_Kind::Circle;
    // The square around the circle: centre 10,10 with radius 4 gives 6,6 and 8x8. The stroke's
    // width does not widen it in rec_circle_stroke either.
    s.rect = {cx - radius, cy - radius, 2 * radius, 2 * radius};
    s.color = vxui_color_unpack(color);
    s.radius = radius;
    record(self(ud), mode, slot, s);
}

void rec_circle_stroke(void* ud, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context*, uint32_t mode,
                       uint32_t color, float cx, float cy, float radius, float line_width) {
    if (mode & VXUI_MODE_DECLARE) add_stroke_counts(decl);
    VXUI_Recorded_Shape s;
    s.kind = VXUI_Shape_Kind::Circle_Stroke;
    s.rect = {cx - radius, cy - radius, 2 * radius, 2 * radius};
    s.color = vxui_color_unpack(color);
    s.radius = radius;
    s.line_width = line_width;
    record(self(ud), mode, slot, s);
}

void rec_polyline(void* ud, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context*, uint32_t mode,
                  uint32_t color, const VXUI_Point* points, int count, float line_width) {
    if (mode & VXUI_MODE_DECLARE) add_stroke_counts(decl);
    VXUI_Recorded_Shape s;
    s.kind = VXUI_Shape_Kind::Polyline;
    // The box starts from the first point, before count is looked at, so callers must pass at
    // least one. Points (2,5) and (8,1) give the rectangle 2,1 6x4; the line width is not added.
    float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (int i = 0; i < count; ++i) {
        x0 = std::min(x0, points[i].x);
        y0 = std::min(y0, points[i].y);
        x1 = std::max(x1, points[i].x);
        y1 = std::max(y1, points[i].y);
    }
    s.rect = {x0, y0, x1 - x0, y1 - y0};
    s.color = vxui_color_unpack(color);
    s.line_width = line_width;
    // The points are copied, so the record does not depend on the caller's array after the call.
    s.points.assign(points, points + count);
    record(self(ud), mode, slot, s);
}

float rec_text(void* ud, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context*, uint32_t mode,
               const VXUI_Text_Run* run) {
    if (mode & VXUI_MODE_DECLARE) add_text_counts(decl, run);
    // Measured in every mode, because the width is also the return value the caller gets.
    float width = vxui_measure_text(run->text, run->font, run->font_size, run->letter_spacing).width;
    VXUI_Recorded_Shape s;
    s.kind = VXUI_Shape_Kind::Text;
    s.rect = {run->x, run->baseline, width, 0};
    s.color = vxui_color_unpack(run->color);
    // The record owns its text and stays valid when the run's characters are gone.
    s.text = std::string(run->text);
    s.font = run->font;
    s.font_size = run->font_size;
    s.letter_spacing = run->letter_spacing;
    s.clip = run->clip;
    record(self(ud), mode, slot, s);
    return width;
}

// Images add nothing to the declaration, and the texture handle is not kept, so two records that
// differ only in their texture compare equal.
void rec_image(void* ud, Geometry_Decl*, Geometry_Slot* slot, Widget_Geometry_Context*, uint32_t mode,
               VXUI_Texture_Handle, VXUI_Rect rect, uint32_t tint, float opacity) {
    VXUI_Recorded_Shape s;
    s.kind = VXUI_Shape_Kind::Image;
    s.rect = rect;
    s.color = vxui_color_unpack(tint);
    s.opacity = opacity;
    record(self(ud), mode, slot, s);
}

// Must agree with add_fill_counts: 4 vertices, 6 indices and one texel each for curve and band. It
// does not look at simple_rects.
void rec_count_filled_rect(void*, Widget_Geometry_Context*, VXUI_Rect, float, uint32_t counts[4]) {
    counts[0] = 4;
    counts[1] = 6;
    counts[2] = 1;
    counts[3] = 1;
}

}  // namespace

const char* vxui_shape_kind_name(VXUI_Shape_Kind kind) {
    switch (kind) {
        case VXUI_Shape_Kind::Filled_Rect: return "fill";
        case VXUI_Shape_Kind::Rect_Stroke: return "stroke";
        case VXUI_Shape_Kind::Gradient_Vertical: return "vgradient";
        case VXUI_Shape_Kind::Gradient_Horizontal: return "hgradient";
        case VXUI_Shape_Kind::Circle: return "circle";
        case VXUI_Shape_Kind::Circle_Stroke: return "circle_stroke";
        case VXUI_Shape_Kind::Polyline: return "polyline";
        case VXUI_Shape_Kind::Text: return "text";
        case VXUI_Shape_Kind::Image: return "image";
    }
    // Reached only by a value outside the enum. The switch has no default label, so compilers that
    // check enum switches can report a kind added without a name.
    return "?";
}

// Floats are compared exactly, with no tolerance. Fields a kind does not use are compared too;
// they match because the callbacks leave them at their defaults. The point counts must be compared
// before std::equal, which takes the length from the first list alone and would read past a
// shorter second one.
bool operator==(const VXUI_Recorded_Shape& a, const VXUI_Recorded_Shape& b) {
    return a.kind == b.kind && vxui_same_rect(a.rect, b.rect) && a.color == b.color && a.color2 == b.color2 &&
           a.radius == b.radius && a.line_width == b.line_width && a.text == b.text && a.font == b.font &&
           a.font_size == b.font_size && a.letter_spacing == b.letter_spacing && a.opacity == b.opacity &&
           a.clip.enabled == b.clip.enabled && a.clip.x0 == b.clip.x0 && a.clip.x1 == b.clip.x1 &&
           a.clip.y0 == b.clip.y0 && a.clip.y1 == b.clip.y1 && a.points.size() == b.points.size() &&
           std::equal(a.points.begin(), a.points.end(), b.points.begin(),
                      [](VXUI_Point p, VXUI_Point q) { return p.x == q.x && p.y == q.y; });
}

void vxui_recording_emitter_init(VXUI_Recording_Emitter* rec) {
    // Entries that are not set below keep the table's own defaults. simple_rects is left as the
    // caller set it.
    rec->table = VXUI_Shape_Emitter{};
    rec->table.userdata = rec;
    rec->table.filled_rect = rec_filled_rect;
    rec->table.rect_stroke = rec_rect_stroke;
    rec->table.gradient_rect = rec_gradient;
    rec->table.circle = rec_circle;
    rec->table.circle_stroke = rec_circle_stroke;
    rec->table.polyline = rec_polyline;
    rec->table.text = rec_text;
    rec->table.image = rec_image;
    rec->table.count_filled_rect = rec_count_filled_rect;
    vxui_recording_emitter_clear(rec);
}

void vxui_recording_emitter_clear(VXUI_Recording_Emitter* rec) {
    rec->declared.clear();
    rec->written.clear();
}

std::string vxui_quoted_text(std::string_view s) {
    std::string out = "\"";
    // The bytes are taken as unsigned: as negative chars, those from 0x80 up would pass the c <
    // 0x20 test and UTF-8 text would come out as escapes.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string vxui_recorded_shape_format(const VXUI_Recorded_Shape& s) {
    char buf[256];
    const VXUI_Color c = s.color;
    // This length is used without a clamp: a name of at most 13 characters, four %g and four %d
    // values stay well below 256 bytes.
    int n = std::snprintf(buf, sizeof buf, "%s %g,%g %gx%g rgba(%d,%d,%d,%d)", vxui_shape_kind_name(s.kind), s.rect.x,
                          s.rect.y, s.rect.w, s.rect.h, c.red, c.green, c.blue, c.alpha);
    std::string out(buf, n > 0 ? static_cast<size_t>(n) : 0);
    // snprintf returns the length it wanted to write, not what fitted, so a cut piece is limited
    // to the 255 characters in the buffer. A negative result adds nothing.
    auto append = [&out, &buf](int len) {
        if (len > 0) out.append(buf, static_cast<size_t>(len) < sizeof buf ? len : sizeof buf - 1);
    };
    switch (s.kind) {
        case VXUI_Shape_Kind::Gradient_Vertical:
        case VXUI_Shape_Kind::Gradient_Horizontal:
            append(std::snprintf(buf, sizeof buf, "->rgba(%d,%d,%d,%d)", s.color2.red, s.color2.green, s.color2.blue,
                                 s.color2.alpha));
            break;
        default: break;
    }
    // Zero values are left out to keep lines short: a plain red rectangle with rounded corners
    // reads "fill 0,0 10x20 rgba(255,0,0,255) r=4".
    if (s.radius != 0) append(std::snprintf(buf, sizeof buf, " r=%g", s.radius));
    if (s.line_width != 0) append(std::snprintf(buf, sizeof buf, " line=%g", s.line_width));
    if (s.kind == VXUI_Shape_Kind::Text) {
        append(std::snprintf(buf, sizeof buf, " size=%g", s.font_size));
        if (s.letter_spacing != 0) append(std::snprintf(buf, sizeof buf, " spacing=%g", s.letter_spacing));
        // Only the horizontal clip range is printed, and the font is not, so two records that
        // compare unequal can still give the same line.
        if (s.clip.enabled) append(std::snprintf(buf, sizeof buf, " clip=%g..%g", s.clip.x0, s.clip.x1));
        out += ' ';
        // Added straight to the string and not through buf, so a long text is not cut.
        out += vxui_quoted_text(s.text);
    }
    if (s.kind == VXUI_Shape_Kind::Image) append(std::snprintf(buf, sizeof buf, " opacity=%g", s.opacity));
    return out;
}
