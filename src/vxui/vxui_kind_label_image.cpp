// Label (one line of text in a font role) and Image (drawn by the renderer's
// image path; the kind itself declares nothing).
#include "vxui_kind_common.h"
#include "vxui_kinds.h"
#include "vxui_text_measure.h"

#include <algorithm>
#include <locale.h>
#include <wctype.h>

namespace {

// Stores and describes the properties of text and image records, and turns a label into an
// optional background and one clipped line of text. The setters check the variant of a value
// before reading it, a null value counting as a mismatch, and return false for a name or type they
// do not take. Section labels pass through upper_case_copy, which decodes UTF-8, maps each code
// point and encodes it again before the text is shaped. The image functions contribute no shapes:
// one returns an empty declaration and the other writes nothing.
bool is_string(const VXUI_PropertyValue* v) { return v && v->variant == VXUI_Property_Variant::String; }
bool is_font(const VXUI_PropertyValue* v) { return v && v->variant == VXUI_Property_Variant::Font; }
bool is_f32(const VXUI_PropertyValue* v) { return v && v->variant == VXUI_Property_Variant::F32; }

// Splits the code point into groups of six bits behind a lead byte that tells the length: U+00E9
// becomes C3 A9. The range is not checked here; the decoder below yields at most 21 bits, which
// fit the four-byte form.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The C library's Unicode case mapping, from its built-in UTF-8 locale so
// that the program's own locale does not change headings: every script
// with case, one code point for one (a letter whose upper case is two, like
// the sharp s, keeps its form). Without that locale only ASCII is mapped.
uint32_t upper_code_point(uint32_t c) {
    // The locale is created once, on the first call, and kept for the life of the process. A
    // failure is kept as well, so later calls go straight to the ASCII branch.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (utf8 == locale_t(0)) return c >= 'a' && c <= 'z' ? c - 32 : c;
    return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(c), utf8));
}

// Invalid UTF-8 bytes are copied through unchanged.
std::string upper_case_copy(std::string_view text) {
    std::string out;
    // Just an estimate, since an upper-case letter may take more or fewer bytes than the
    // lower-case one.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length: C3 >> 5 is 6, so two bytes. A stray
        // continuation byte or one from F8 up matches no pattern and gets 0.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // it.
        bool ok = len > 0 && i + len <= text.size();
        uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; ok && k < len; ++k) {
            auto cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 29 hex
            // = E9 hex.
            cp = (cp << 6) | (cb & 0x3F);
        }
        // Just one byte is skipped, so decoding picks up again at the very next one: in C3 41 the
        // first byte is copied and the 41 is still read as a letter.
        if (!ok) {
            out += text[i];
            ++i;
            continue;
        }
        append_utf8(out, upper_code_point(cp));
        i += len;
    }
    return out;
}

}  // namespace

// ---- Label --------------------------------------------------------------------

bool label_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                        const VXUI_PropertyValue* value) {
    VXUI_Label& label = kind_record(pool->labels, index);
    if (name == "text" && is_string(value)) {
        label.text = value->string;
        return true;
    }
    if (name == "font" && is_font(value)) {
        label.font = value->font;
        return true;
    }
    // A known name with a value of the wrong type ends here too, leaving the record as it was.
    return false;
}

// The length is passed with the text, so the format does not depend on a terminating NUL.
std::string label_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_Label& label = kind_record(pool->labels, index);
    return kind_format("Label[text='%.*s', font=%s]", static_cast<int>(label.text.size()), label.text.data(),
                       kind_font_type_name(label.font));
}

// The background is added first, so the text lies over it, and no background is drawn unless the
// widget has a visible one.
Geometry_Decl label_build_geometry(VXUI_WidgetPool* pool, VXUI_UIIndex index, const VXUI_Theme* theme,
                                   Geometry_Slot* slot, Widget_Geometry_Context* ctx, VXUI_Rect bounds,
                                   uint32_t mode) {
    const VXUI_Label& label = kind_record(pool->labels, index);
    const VXUI_WidgetBase& base = label.parent;
    const VXUI_Theme& t = kind_theme(theme);
    Geometry_Decl decl;
    const Kind_Draw d{&decl, slot, ctx, mode};
    const float w = bounds.w, h = bounds.h;
    if (visible(base.bg_color)) kind_fill(d, base.bg_color, 0, 0, w, h, 0);

    const VXUI_Font_Type font = label.font;
    // These three fonts take the theme's subtle colour, and the widget's own fg_color is not
    // consulted for them.
    const bool subtle = font == VXUI_Font_Type::H6 || font == VXUI_Font_Type::Caption ||
                        font == VXUI_Font_Type::Section;
    VXUI_Color color = subtle ? t.palette.fg_subtle : first_visible(base.fg_color, VXUI_Color{0, 0, 0, 255});
    color = halve_if(color, kind_has_flag(base, Widget_Flag::Disabled));

    const bool section = font == VXUI_Font_Type::Section;
    // Declared outside the block below so that the characters given to run.text still exist when
    // the run is shaped.
    std::string upper;
    VXUI_Text_Run run;
    run.text = label.text;
    if (section) {
        upper = upper_case_copy(label.text);
        run.text = upper;
        run.letter_spacing = 0.25f;
    }
    run.font = font;
    run.font_size = vxui_font_size_for(font);
    run.x = 0;
    run.baseline = vxui_text_baseline(ctx, font, run.font_size, h, true);
    run.color = vxui_color_pack(color);
    // Limits the text to the range from 0 to w, so a long label is cut at its right edge.
    run.clip = {0, w, 0, 0, true};
    vxui_shape_text(d.decl, d.slot, d.ctx, d.mode, run);
    return decl;
}

// ---- Image --------------------------------------------------------------------

bool image_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                        const VXUI_PropertyValue* value) {
    VXUI_Image& image = kind_record(pool->images, index);
    if (name == "image_path" || name == "src" || name == "path") {
        // A NUL inside the path would make the file layer open a shorter path
        // than the one the markup shows.
        if (!is_string(value) || value->string.find('\0') != std::string_view::npos) return false;
        // Only the path changes here; is_loaded and the image size keep their values.
        image.image_path = value->string;
        return true;
    }
    if (name == "scale_mode") {
        if (!is_string(value)) return false;
        const std::string_view s = value->string;
        if (s == "fit") image.scale_mode = ImageScaleMode::Fit;
        else if (s == "fill") image.scale_mode = ImageScaleMode::Fill;
        else if (s == "stretch") image.scale_mode = ImageScaleMode::Stretch;
        else if (s == "center") image.scale_mode = ImageScaleMode::Center;
        else if (s == "tile") image.scale_mode = ImageScaleMode::Tile;
        // An unknown word keeps the current mode and still counts as handled, whereas a value that
        // is not a string is refused above.
        return true;
    }
    if (name == "opacity" && is_f32(value)) {
        // Values outside 0..1 are pulled to the nearer end, so 1.5 is stored as 1.
        image.opacity = std::clamp(value->f32, 0.0f, 1.0f);
        return true;
    }
    return false;
}

// The casts match the arguments to the format: a precision must be an int and %lld needs a long
// long, whatever the types of the fields.
std::string image_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_Image& image = kind_record(pool->images, index);
    return kind_format("Image[path='%.*s', loaded=%s, size=%lldx%lld]", static_cast<int>(image.image_path.size()),
                       image.image_path.data(), kind_bool_name(image.is_loaded),
                       static_cast<long long>(image.image_width), static_cast<long long>(image.image_height));
}

// The snapshot depends on the bounds alone; the record is looked up, but nothing in it is used.
Geometry_Snapshot image_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme*,
                                Widget_Geometry_Context*) {
    kind_record(pool->images, index);
    return kind_snapshot(bounds, Geometry_Decl{});
}

// Looks up the record and leaves the slot and the context untouched.
void image_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot*, Geometry_Slot*,
                 Widget_Geometry_Context*) {
    kind_record(pool->images, index);
}
