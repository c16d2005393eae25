// Property lines: each of the six value forms has its setter. A fixed set of
// names is handled here, on the common widget record or on particular kinds;
// most other names go to the kind's own set_property. Explicit layout styling
// is refused: those values come from the theme.
#include "vxui_class_registry.h"
#include "vxui_markdown_source.h"
#include "grid_interface_registry.h"
#include "vxui_parser.h"
#include "vxui_parser_lookups.h"
#include "vxui_editing_hooks.h"
#include "vxui_widget_registry.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// The widget that the property line belongs to, gathered once per setter call. `base` reaches the
// fields shared by all kinds; `kind` and `index` together find the kind's own record in `pool`.
struct Current {
    VXUI_WidgetBase* base;
    VXUI_WidgetPool* pool;
    VXUI_WidgetKind kind;
    VXUI_UIIndex index;
};

// Gives false and leaves *out unset when no widget is current; the setters then drop the property
// without a message.
bool current(VXUI_Parse_Context* ctx, Current* out) {
    VXUI_WidgetBase* base = vxui_parser_current_widget(ctx);
    if (!base) return false;
    *out = {base, &ctx->state->widgets.pool, ctx->current_kind, ctx->current_pool_index};
    return true;
}

// Records that the markup gave this property itself. Bits are only added here, so flags from
// earlier lines of the same widget stay set.
void add_flag(VXUI_WidgetBase* b, Explicit_Property p) {
    b->box_model.explicit_flags |= vxui_bit(p);
}

void set_widget_flag(VXUI_WidgetBase* b, Widget_Flag f, bool on) {
    // Both branches touch just the one bit, so a line such as hidden = false leaves the disabled
    // and focus flags as they were.
    if (on) b->flags |= static_cast<uint8_t>(vxui_bit(f));
    else b->flags &= static_cast<uint8_t>(~vxui_bit(f));
}

void to_kind(const Current& c, std::string_view name, const VXUI_PropertyValue& value) {
    // The value is passed by address and lives in the calling setter, so the pointer is good only
    // during this call.
    vxui_dispatch_set_property(c.pool, c.kind, c.index, name, &value);
}

VXUI_PropertyValue string_value(std::string_view s) {
    VXUI_PropertyValue v{};
    v.variant = VXUI_Property_Variant::String;
    // Only the view is stored: the characters still belong to the caller and must outlive the use
    // of the value.
    v.string = s;
    return v;
}

std::string_view trim(std::string_view s) {
    // Spelled out instead of calling isspace, so the result does not depend on the locale or on
    // the sign of char.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

bool hex_value(char c, int* v) {
    // *v is written only for a hex digit; on false the caller must not read it.
    if (c >= '0' && c <= '9') *v = c - '0';
    else if (c >= 'a' && c <= 'f') *v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') *v = c - 'A' + 10;
    else return false;
    return true;
}

// The four characters after "\u" as a hexadecimal number: a leading sign
// counts as one of them, underscores may stand between digits.
bool parse_u_escape(std::string_view four, int* out) {
    size_t i = 0;
    bool negative = false;
    // Reads four[0] unchecked, so the text must not be empty; decode_escapes passes exactly four
    // characters. "+041" gives 0x41, the letter A, while "-001" gives -1, which append_utf8 then
    // replaces.
    if (four[0] == '+' || four[0] == '-') {
        negative = four[0] == '-';
        i = 1;
    }
    int value = 0, digits = 0;
    for (; i < four.size(); ++i) {
        int d;
        // An underscore is skipped only once a digit has been seen: "0_41" gives 0x41, but "_041"
        // falls through to hex_value and fails.
        if (four[i] == '_' && digits > 0) continue;
        if (!hex_value(four[i], &d)) return false;
        value = value * 16 + d;
        ++digits;
    }
    if (digits == 0) return false;
    *out = negative ? -value : value;
    return true;
}

void append_utf8(std::string& out, int cp) {
    // Negative numbers, surrogates and values past the Unicode range have no valid UTF-8 form, so
    // U+FFFD stands in. Each escape is handled alone: a surrogate pair written as two escapes
    // becomes two replacement characters, not one symbol.
    if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // The lead byte holds the top bits and the next byte the low six: 0xE9 gives 0xC0 | 3 =
        // 0xC3, then 0x80 | 0x29 = 0xA9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // Three bytes with 4, 6 and 6 bits: 0x20AC gives 0xE2, 0x82, 0xAC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Escape sequences replaced, in the document's string storage.
std::string_view decode_escapes(VXUI_Parse_Context* ctx, std::string_view in) {
    // Without a backslash the input view itself is returned, so the result may point at either the
    // caller's text or the arena. Code that keeps it must allow for both lifetimes.
    if (in.find('\\') == std::string_view::npos) return in;
    std::string out;
    // Decoding never lengthens the text: the longest result, three bytes of UTF-8, comes from a
    // six-character escape. The input size is therefore enough.
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        char c = in[i];
        // The second test keeps a backslash at the very end as a plain character and guards the
        // read of in[i + 1].
        if (c != '\\' || i + 1 >= in.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        char e = in[i + 1];
        switch (e) {
        case '"': out.push_back('"'); i += 2; continue;
        case '\\': out.push_back('\\'); i += 2; continue;
        case 'n': out.push_back('\n'); i += 2; continue;
        case 'r': out.push_back('\r'); i += 2; continue;
        case 't': out.push_back('\t'); i += 2; continue;
        // Puts a real NUL inside the text, so later code must go by the length. Path properties
        // are checked for it by refuse_nul.
        case '0': out.push_back('\0'); i += 2; continue;
        case 'u': {
            int cp;
            // The length test comes first so that substr yields four full characters; backslash,
            // "u" and the four make the step of 6.
            if (i + 6 <= in.size() && parse_u_escape(in.substr(i + 2, 4), &cp)) {
                append_utf8(out, cp);
                i += 6;
            } else {
                out.push_back('\\');  // kept; copying goes on after it
                ++i;
            }
            continue;
        }
        default:
            // An unknown escape keeps both characters, so \q stays \q.
            out.push_back('\\');
            out.push_back(e);
            i += 2;
            continue;
        }
    }
    // `out` ends with this function, so its bytes are copied to the arena before a view of them is
    // returned.
    return vxui_string_arena_copy(ctx->string_arena, out);
}

// Paths reach C interfaces, which would read a NUL as the end of a shorter
// path than the one written.
bool refuse_nul(VXUI_Parse_Context* ctx, std::string_view name, std::string_view value, int64_t offset,
                std::string_view what) {
    // The result is true when the value was refused and an error reported; the caller must then
    // leave its field alone.
    if (value.find('\0') == std::string_view::npos) return false;
    std::string message;
    message.append(what).append(" '").append(name).append("' contains a NUL byte");
    vxui_parser_error_at(ctx, offset, message);
    return true;
}

void set_classes(VXUI_WidgetBase* b, std::string_view value) {
    vxui_class_registry_init();
    size_t start = 0;
    // Appends to the list and never clears it, so `class` and `classes` lines on one widget add
    // up, and a repeated name is not filtered out here. `start` may equal the size after a
    // trailing space; substr then gives an empty part, which is skipped.
    while (start <= value.size()) {
        size_t sp = value.find(' ', start);
        std::string_view part = value.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start);
        // Only a space separates names; trimming removes tabs and line breaks at the ends of a
        // part, not inside it.
        part = trim(part);
        if (!part.empty()) {
            uint16_t id = vxui_class_registry_intern(part);
            // The two reserved ids stand for no usable class and must not enter the list.
            if (id != VXUI_CLASS_NONE && id != VXUI_CLASS_INVALID) b->classes.push_back(id);
        }
        if (sp == std::string_view::npos) break;
        start = sp + 1;
    }
}

void set_combobox_items(VXUI_ComboBox* cb, std::string_view value) {
    cb->items.clear();
    size_t start = 0;
    while (true) {
        size_t comma = value.find(',', start);
        std::string_view part =
            trim(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Blank parts take no position: "Red,,Blue" gives two items, with Blue at index 1.
        if (!part.empty()) cb->items.emplace_back(part);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // With no items there is nothing to select, so index and text keep their earlier values.
    if (cb->items.empty()) return;
    auto count = static_cast<int64_t>(cb->items.size());
    // An index already in range wins and the text is made to match it, even if another text was
    // set before.
    if (cb->selected_index >= 0 && cb->selected_index < count) {
        cb->selected_text = cb->items[cb->selected_index];
        return;
    }
    // Otherwise the earlier text picks the item, and the first item serves when none matches. With
    // index -1, text "Blue" and items "Red, Blue" the result is index 1. This works only if the
    // text was set before the items.
    int64_t pick = 0;
    if (!cb->selected_text.empty()) {
        for (int64_t i = 0; i < count; ++i) {
            if (cb->items[i] == cb->selected_text) {
                pick = i;
                break;
            }
        }
    }
    cb->selected_index = pick;
    cb->selected_text = cb->items[pick];
}

bool set_text(const Current& c, std::string_view text) {
    using K = VXUI_WidgetKind;
    VXUI_WidgetPool* p = c.pool;
    // The kinds listed here are those whose `text` this file writes directly; for others nothing
    // is changed and the result is false.
    switch (c.kind) {
    case K::Button: vxui_pool_get_button_ptr(p, c.index)->text = text; return true;
    case K::Label: vxui_pool_get_label_ptr(p, c.index)->text = text; return true;
    case K::Checkbox: vxui_pool_get_checkbox_ptr(p, c.index)->text = text; return true;
    case K::RadioButton: vxui_pool_get_radiobutton_ptr(p, c.index)->text = text; return true;
    case K::ProgressBar: vxui_pool_get_progressbar_ptr(p, c.index)->text = text; return true;
    case K::TextInput: vxui_pool_get_textinput_ptr(p, c.index)->text = text; return true;
    case K::TextArea: vxui_pool_get_textarea_ptr(p, c.index)->text = text; return true;
    case K::MenuItem:
        // Menu items are indexed directly here, so the index is checked before the element is
        // touched.
        vxui_bounds_check(c.index, p->menuitems.size());
        p->menuitems[c.index].text = text;
        return true;
    default: return false;
    }
}

void set_grid_model_name(VXUI_Parse_Context* ctx, const Current& c, std::string_view value) {
    VXUI_Grid* grid = vxui_pool_get_grid_ptr(c.pool, c.index);
    // The name is stored before the lookup and stays on the grid even when no such model is
    // registered; the grid's interface is then left as it was. Creation uses the model parameters
    // as they stand at this moment.
    grid->model_name = ctx_store_string(ctx, value);
    Grid_Registry_Result made = grid_interface_registry_create(grid->model_name, grid->model_params.get());
    if (!made.found) return;
    grid->interface = made.model;
    // A negative height means none was given, so it is worked out, after the interface is in
    // place. A height of zero or more is kept.
    if (grid->hot.header_height < 0) grid_auto_header_height(grid);
}

bool is_forbidden_style(uint8_t id) {
    // Relies on the enum order: every id from padding to the last shadow entry is refused as a
    // number. A new id placed inside that range becomes forbidden too.
    return id >= VXUI_PROP_PADDING && id <= VXUI_PROP_SHADOW_SPREAD;
}

int32_t truncate_to_i32(double v) {
    // Converting a NaN or an out-of-range double to an integer is undefined, so these cases are
    // settled before the cast. In range the fraction is dropped: 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

float vxui_parser_to_float(double value) {
    // A double beyond float's range is turned into infinity by hand, because the plain cast is
    // undefined there. NaN fails both comparisons and goes through the cast as NaN.
    if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

void vxui_cb_set_string_property(VXUI_Parse_Context* ctx, std::string_view name, std::string_view raw,
                                 int64_t offset) {
    Current c;
    if (!current(ctx, &c)) return;
    // Decoded once before the switch, so each case, the NUL check included, works on the final
    // text.
    std::string_view value = decode_escapes(ctx, raw);
    using K = VXUI_WidgetKind;
    switch (vxui_parser_property_id(name)) {
    case VXUI_PROP_TEXT: set_text(c, ctx_store_string(ctx, value)); break;
    case VXUI_PROP_PLACEHOLDER:
        if (c.kind == K::TextInput) vxui_pool_get_textinput_ptr(c.pool, c.index)->placeholder = value;
        else if (c.kind == K::TextArea) vxui_pool_get_textarea_ptr(c.pool, c.index)->placeholder = value;
        break;
    case VXUI_PROP_GROUP_NAME:
        if (c.kind == K::RadioButton) vxui_pool_get_radiobutton_ptr(c.pool, c.index)->group_name = value;
        break;
    case VXUI_PROP_IMAGE_PATH:
    case VXUI_PROP_PATH:
    case VXUI_PROP_SRC:
        // The kind is tested first, so a path on any other kind is ignored and causes no NUL
        // error.
        if (c.kind != K::Image && c.kind != K::JaggedTreeView) break;
        if (refuse_nul(ctx, name, value, offset, "Path property")) break;
        if (c.kind == K::Image) vxui_pool_get_image_ptr(c.pool, c.index)->image_path = value;
        else vxui_pool_get_jaggedtreeview_ptr(c.pool, c.index)->path = value;
        break;
    case VXUI_PROP_SOURCE:
        if (c.kind == K::Markdown) {
            vxui_bounds_check(c.index, c.pool->markdowns.size());
            vxui_markdown_set_source(&c.pool->markdowns[c.index], value);
        }
        break;
    case VXUI_PROP_BG_COLOR:
        c.base->bg_color = vxui_parser_parse_color(value);
        add_flag(c.base, Explicit_Property::Bg_Color);
        break;
    case VXUI_PROP_FG_COLOR:
        c.base->fg_color = vxui_parser_parse_color(value);
        add_flag(c.base, Explicit_Property::Fg_Color);
        break;
    case VXUI_PROP_CLASS:
    case VXUI_PROP_CLASSES: set_classes(c.base, value); break;
    case VXUI_PROP_ANCHOR: c.base->anchor_widget = value; break;
    case VXUI_PROP_MODEL_NAME:
        if (c.kind == K::Grid) set_grid_model_name(ctx, c, value);
        break;
    case VXUI_PROP_ITEMS:
        // Choosing the selected item happens inside this call, so it depends on the selection
        // lines that came before it.
        if (c.kind == K::ComboBox) set_combobox_items(vxui_pool_get_combobox_ptr(c.pool, c.index), value);
        break;
    case VXUI_PROP_SELECTED_TEXT:
        // Sets the text alone; the index is not looked up here. A later `items` line uses this
        // text to find it.
        if (c.kind == K::ComboBox) vxui_pool_get_combobox_ptr(c.pool, c.index)->selected_text = value;
        break;
    case VXUI_PROP_MENU:
        // A string_view need not end in NUL, so the length is passed as the precision, which
        // printf takes as an int.
        std::printf("DEBUG: PackCC setting menu='%.*s' for kind=%s\n", static_cast<int>(value.size()),
                    value.data(), vxui_widget_kind_name(c.kind));
        if (c.kind == K::Button) {
            vxui_pool_get_button_ptr(c.pool, c.index)->menu_name = value;
            std::printf("DEBUG: Set button.menu_name='%.*s'\n", static_cast<int>(value.size()), value.data());
        }
        break;
    // Registered under the widget's handle with no test of its kind, unlike `menu`, which applies
    // to buttons.
    case VXUI_PROP_CONTEXT_MENU: vxui_register_context_menu(ctx->state, ctx->current_handle, value); break;
    default:
        // A kind's own settings (a chart's type, a slider's orientation, a
        // scale mode, a finder's folder) are bare words, numbers, booleans or
        // colours; quoted text is content only and never reaches the kind.
        // The value is lost, so the writer is told. A window's title is
        // written quoted in the programs' own markup and names nothing the
        // program reads; it passes quietly.
        if (name != "title") {
            const VXUI_Source_Position at = vxui_parse_context_position(ctx, offset);
            ctx->notes.push_back("Markup line " + std::to_string(at.line) + ": property '" + std::string(name) +
                                 "' takes no quoted value; it is ignored");
        }
        break;
    }
}

void vxui_cb_set_number_property(VXUI_Parse_Context* ctx, std::string_view name, std::string_view unit,
                                 int64_t offset, double number) {
    Current c;
    if (!current(ctx, &c)) return;
    uint8_t id = vxui_parser_property_id(name);
    // Tested before any field is written and for all kinds alike, so a refused number changes
    // nothing and never reaches the kind's set_property.
    if (is_forbidden_style(id)) {
        std::string message;
        message.append("Explicit style property '")
            .append(name)
            .append("' is forbidden. Use the Theme system for consistent design.");
        vxui_parser_error_at(ctx, offset, message);
        return;
    }
    float v = vxui_parser_to_float(number);
    // The number is stored as written and the flag carries the meaning: 50% gives a width of 50
    // plus Width_Pct, not 0.5. The flag is used for width and height only.
    bool percent = unit == "%";
    VXUI_WidgetBoxModel& box = c.base->box_model;
    using K = VXUI_WidgetKind;
    switch (id) {
    case VXUI_PROP_WIDTH:
        box.constraints.width = v;
        add_flag(c.base, Explicit_Property::Width);
        if (percent) add_flag(c.base, Explicit_Property::Width_Pct);
        break;
    case VXUI_PROP_HEIGHT:
        box.constraints.height = v;
        add_flag(c.base, Explicit_Property::Height);
        if (percent) add_flag(c.base, Explicit_Property::Height_Pct);
        break;
    case VXUI_PROP_MIN_WIDTH: box.constraints.min_width = v; add_flag(c.base, Explicit_Property::Min_Width); break;
    case VXUI_PROP_MIN_HEIGHT: box.constraints.min_height = v; add_flag(c.base, Explicit_Property::Min_Height); break;
    case VXUI_PROP_MAX_WIDTH: box.constraints.max_width = v; add_flag(c.base, Explicit_Property::Max_Width); break;
    case VXUI_PROP_MAX_HEIGHT: box.constraints.max_height = v; add_flag(c.base, Explicit_Property::Max_Height); break;
    case VXUI_PROP_FLEX:
    // Both names write the same field, so the later line wins.
    case VXUI_PROP_FLEX_GROW: box.flex_grow = v; break;
    case VXUI_PROP_FLEX_SHRINK: box.flex_shrink = v; break;
    case VXUI_PROP_FLEX_BASIS: box.flex_basis = v; break;
    case VXUI_PROP_X: box.coord_x = v; break;
    case VXUI_PROP_Y: box.coord_y = v; break;
    // Uses the original double, since a float cannot hold every whole number above 16777216.
    case VXUI_PROP_TAB_INDEX: box.tab_index = truncate_to_i32(number); break;
    case VXUI_PROP_VALUE:
        if (c.kind == K::Slider) {
            vxui_bounds_check(c.index, c.pool->sliders.size());
            c.pool->sliders[c.index].value = v;
        } else if (c.kind == K::ProgressBar) {
            // NaN is tested first because its comparisons are false and would let it through. The
            // rest is held to 0 to 1, so 1.5 becomes 1; the slider's value above is stored without
            // a limit here.
            float clamped = std::isnan(v) ? 0.0f : (v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v));
            vxui_pool_get_progressbar_ptr(c.pool, c.index)->value = clamped;
        }
        break;
    case VXUI_PROP_ROW_HEIGHT:
        if (c.kind == K::FlameGraph) {
            vxui_bounds_check(c.index, c.pool->flamegraphs.size());
            c.pool->flamegraphs[c.index].row_height = v;
        } else if (c.kind == K::Grid) {
            // The grid takes this as its default row height, the flame graph as its single row
            // height.
            vxui_pool_get_grid_ptr(c.pool, c.index)->hot.default_row_height = v;
        }
        break;
    case VXUI_PROP_MIN_VISIBLE_WIDTH:
        if (c.kind == K::FlameGraph) {
            vxui_bounds_check(c.index, c.pool->flamegraphs.size());
            c.pool->flamegraphs[c.index].min_visible_width = v;
        }
        break;
    case VXUI_PROP_MIN_SIZE_PCT:
        if (c.kind == K::Treemap) {
            // A missing treemap record is skipped, so the pointer is not followed when null.
            if (VXUI_Treemap* t = vxui_pool_get_treemap_ptr(c.pool, c.index)) t->min_size_pct = v;
        }
        break;
    default: {
        VXUI_PropertyValue pv{};
        pv.variant = VXUI_Property_Variant::F32;
        pv.f32 = v;
        // The unit is not passed on: a kind receives 50% and 50 as the same number.
        to_kind(c, name, pv);
        break;
    }
    }
}

void vxui_cb_set_bool_property(VXUI_Parse_Context* ctx, std::string_view name, bool value, int64_t) {
    Current c;
    if (!current(ctx, &c)) return;
    using K = VXUI_WidgetKind;
    switch (vxui_parser_property_id(name)) {
    case VXUI_PROP_HIDDEN: set_widget_flag(c.base, Widget_Flag::Hidden, value); break;
    case VXUI_PROP_DISABLED:
    case VXUI_PROP_IS_DISABLED: set_widget_flag(c.base, Widget_Flag::Disabled, value); break;
    case VXUI_PROP_ACCEPTS_FOCUS: set_widget_flag(c.base, Widget_Flag::Accepts_Focus, value); break;
    // Modal and overlay share one field, so the later line decides: overlay = true followed by
    // modal = false ends at Normal.
    case VXUI_PROP_MODAL: c.base->render_layer = value ? VXUI_Render_Layer::Modal : VXUI_Render_Layer::Normal; break;
    case VXUI_PROP_OVERLAY:
        c.base->render_layer = value ? VXUI_Render_Layer::Overlay : VXUI_Render_Layer::Normal;
        break;
    case VXUI_PROP_IS_SELECTED:
        // This and the next two cases act on one kind each; elsewhere the line has no effect and
        // is not passed to set_property.
        if (c.kind == K::RadioButton) vxui_pool_get_radiobutton_ptr(c.pool, c.index)->is_selected = value;
        break;
    case VXUI_PROP_IS_CHECKED:
        if (c.kind == K::Checkbox) vxui_pool_get_checkbox_ptr(c.pool, c.index)->is_checked = value;
        break;
    case VXUI_PROP_IS_ON:
        if (c.kind == K::ToggleSwitch) vxui_pool_get_toggleswitch_ptr(c.pool, c.index)->is_on = value;
        break;
    default: {
        VXUI_PropertyValue pv{};
        pv.variant = VXUI_Property_Variant::Bool;
        pv.boolean = value;
        // Names that have an id but no case above, such as `width`, come here as well when given a
        // boolean.
        to_kind(c, name, pv);
        break;
    }
    }
}

void vxui_cb_set_identifier_property(VXUI_Parse_Context* ctx, std::string_view name, std::string_view value,
                                     int64_t) {
    Current c;
    if (!current(ctx, &c)) return;
    VXUI_WidgetBoxModel& box = c.base->box_model;
    switch (vxui_parser_property_id(name)) {
    case VXUI_PROP_ANCHOR: c.base->anchor_widget = value; break;
    // A menu's name is a bare word as often as a string or a reference.
    case VXUI_PROP_CONTEXT_MENU: vxui_register_context_menu(ctx->state, ctx->current_handle, value); break;
    case VXUI_PROP_MENU:
        if (c.kind == VXUI_WidgetKind::Button) vxui_pool_get_button_ptr(c.pool, c.index)->menu_name = value;
        break;
    case VXUI_PROP_POSITION: {
        using M = VXUI_Position_Mode;
        // "center" and "window_centered" mean the same mode. An unknown word matches no entry and
        // leaves the widget's mode unchanged.
        static const struct {
            std::string_view word;
            M mode;
        } modes[] = {{"flow", M::Flow},     {"above", M::Above}, {"below", M::Below},
                     {"left", M::Left},     {"right", M::Right}, {"center", M::Window_Centered},
                     {"window_centered", M::Window_Centered},    {"coord", M::Coord}};
        for (const auto& m : modes) {
            if (m.word == value) c.base->position_mode = m.mode;
        }
        break;
    }
    case VXUI_PROP_ALIGN_SELF:
        // An unknown word leaves the earlier alignment in place.
        if (value == "start") box.align_self = VXUI_AlignSelf::Start;
        else if (value == "center") box.align_self = VXUI_AlignSelf::Center;
        else if (value == "end") box.align_self = VXUI_AlignSelf::End;
        else if (value == "stretch") box.align_self = VXUI_AlignSelf::Stretch;
        break;
    case VXUI_PROP_FONT: {
        using F = VXUI_Font_Type;
        static const struct {
            std::string_view word;
            F font;
        } fonts[] = {{"h1", F::H1}, {"h2", F::H2}, {"h3", F::H3}, {"h4", F::H4},
                     {"h5", F::H5}, {"h6", F::H6}, {"code", F::Code}};
        VXUI_PropertyValue pv{};
        pv.variant = VXUI_Property_Variant::Font;
        // Body is the starting value, so an unknown word still sends a font to the kind, unlike
        // position and align_self, which then keep what they had.
        pv.font = F::Body;
        for (const auto& f : fonts) {
            if (f.word == value) pv.font = f.font;
        }
        to_kind(c, name, pv);
        break;
    }
    // Bare words skip decode_escapes: a backslash in one would reach the kind unchanged.
    default: to_kind(c, name, string_value(value)); break;
    }
}

void vxui_cb_set_color_property(VXUI_Parse_Context* ctx, std::string_view name, std::string_view value, int64_t) {
    Current c;
    if (!current(ctx, &c)) return;
    // Parsed before the switch because each case needs it. The parser always returns a colour, so
    // an unreadable text still sets black.
    VXUI_Color color = vxui_parser_parse_color(value);
    switch (vxui_parser_property_id(name)) {
    case VXUI_PROP_BG_COLOR:
        c.base->bg_color = color;
        add_flag(c.base, Explicit_Property::Bg_Color);
        break;
    case VXUI_PROP_FG_COLOR:
        c.base->fg_color = color;
        add_flag(c.base, Explicit_Property::Fg_Color);
        break;
    default: {
        VXUI_PropertyValue pv{};
        pv.variant = VXUI_Property_Variant::Color;
        pv.color = color;
        to_kind(c, name, pv);
        break;
    }
    }
}

void vxui_cb_set_reference_property(VXUI_Parse_Context* ctx, std::string_view name, std::string_view target,
                                    int64_t) {
    Current c;
    if (!current(ctx, &c)) return;
    switch (vxui_parser_property_id(name)) {
    case VXUI_PROP_ANCHOR: c.base->anchor_widget = target; break;
    case VXUI_PROP_CONTEXT_MENU: vxui_register_context_menu(ctx->state, ctx->current_handle, target); break;
    case VXUI_PROP_MENU:
        if (c.kind == VXUI_WidgetKind::Button) vxui_pool_get_button_ptr(c.pool, c.index)->menu_name = target;
        break;
    // Sent as a String value, just like a bare word, so the kind cannot tell from the value which
    // form the markup used.
    default: to_kind(c, name, string_value(target)); break;
    }
}
