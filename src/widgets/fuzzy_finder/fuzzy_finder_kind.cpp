// The FuzzyFinder kind row: sizes, listeners, hit test, properties,
// description, init and destroy, and the input box's geometry (a ">"
// prompt and the query; no caret).
#include "editing_common.h"
#include "editing_rows.h"
#include "fuzzy_finder.h"
#include "vxui_text_fit.h"
#include "ff_grid_model.h"
#include "vxui_grid_defaults.h"
#include "vxui_kinds.h"
#include "vxui_text_measure.h"

#include <algorithm>
#include <cmath>

using namespace editing;

namespace {

using PV = VXUI_Property_Variant;

// Gives a reference into the pool, so changes made through it reach the stored widget. The index
// has to be valid; describe checks it beforehand.
VXUI_FuzzyFinder& record(VXUI_WidgetPool* pool, VXUI_UIIndex index) { return kind_record(pool->fuzzy_finders, index); }

// The width takes the room on offer while the height stays at what intrinsic_size reports.
VXUI_Size_Policies size_policy() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Fixed}; }

// Asks for 400 wide and the state's input height, or 32 when that is unset or not positive.
VXUI_Intrinsic_Size intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    const VXUI_FuzzyFinder& f = record(pool, index);
    int16_t h = 32;
    // The height is cut to a whole number and clamped to what an int16_t holds: 40.7 gives 40, 0.4
    // gives 1 and 100000 gives 32767.
    if (f.widget_state && f.widget_state->input_height > 0)
        h = int16_t(std::clamp(std::trunc(f.widget_state->input_height), 1.0f, 32767.0f));
    return {400, h};
}

// Stores the handle and state in the finder before adding the listeners, because they need both to
// request focus and to show or close the dropdown. The userdata given here is what those listeners
// read as the state.
void register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (!base) return;
    make_focusable(base);
    base->handle_id = handle;
    auto* f = reinterpret_cast<VXUI_FuzzyFinder*>(base);
    f->widget_index = handle;
    f->state_ref = state;
    add_listeners(base, userdata,
                  {{VXUI_EventType::FocusGained, fuzzy_finder_on_focus_gained},
                   {VXUI_EventType::FocusLost, fuzzy_finder_on_focus_lost},
                   {VXUI_EventType::MouseDown, fuzzy_finder_on_mouse_down},
                   {VXUI_EventType::TextInput, fuzzy_finder_on_text_input},
                   {VXUI_EventType::KeyDown, fuzzy_finder_on_key_down}});
}

// Only the input box at the top of the rectangle takes hits, even if layout gave the widget more
// height. At y 10 with height 100 and an input of 32, hits run from 10 up to but not including 42.
bool hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    const VXUI_FuzzyFinder& f = record(pool, index);
    const VXUI_Rect r = f.parent.box_model.computed_rect;
    const float input = fuzzy_finder_input_height(&f);
    // A NaN height would make the comparison below false for all points, so the input height
    // stands in for it.
    const float h = std::isnan(r.h) ? input : std::min(r.h, input);
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + h;
}

// Markup numbers arrive as floats; whole parts are taken.
bool as_int(const VXUI_PropertyValue* v, int64_t* out) {
    if (v->variant == PV::I32) {
        *out = v->i32;
        return true;
    }
    // Cuts toward zero, so 7.9 gives 7 and -7.9 gives -7. NaN, infinities and magnitudes from
    // 2147483648 up are refused, and out is then left untouched.
    if (v->variant == PV::F32 && std::isfinite(v->f32) && std::abs(v->f32) < 2147483648.0f) {
        *out = int64_t(v->f32);
        return true;
    }
    return false;
}

// Accepts camel-case and snake-case spellings. False means an unknown name, a value of the wrong
// type or a setting that can't be applied yet; the widget is unchanged in those cases.
bool set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name, const VXUI_PropertyValue* v) {
    if (!v) return false;
    VXUI_FuzzyFinder& f = record(pool, index);
    const auto is = [&](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    int64_t n = 0;
    if (is({"baseDir", "base_dir"})) {
        if (v->variant != PV::String) return false;
        fuzzy_finder_set_base_dir(&f, v->string);
    } else if (is({"pathFilterRegex", "path_filter_regex"})) {
        if (v->variant != PV::String) return false;
        f.path_filter_regex.assign(v->string);
        // The pattern is used while the index is built, so an existing index is rebuilt by setting
        // the same folder again. Without one, the pattern waits for the next
        // fuzzy_finder_set_base_dir.
        if (f.finder && !f.base_dir.empty()) fuzzy_finder_set_base_dir(&f, std::string(f.base_dir));
    } else if (is({"includeFiles", "include_files"})) {
        if (v->variant != PV::Bool) return false;
        fuzzy_finder_set_include_files(&f, v->boolean);
    } else if (is({"includeDirectories", "include_directories"})) {
        if (v->variant != PV::Bool) return false;
        fuzzy_finder_set_include_directories(&f, v->boolean);
    } else if (is({"dropdown", "dropdownEnabled", "dropdown_enabled"})) {
        if (v->variant != PV::Bool) return false;
        fuzzy_finder_set_dropdown_enabled(&f, v->boolean);
    } else if (is({"dropdownMaxRows", "dropdown_max_rows"})) {
        if (!as_int(v, &n)) return false;
        // At least one row is kept: -5, 0 and 1 all give 1, while 2 and above are taken as they
        // are.
        f.dropdown_max_rows = n < 2 ? 1 : n;
        if (f.dropdown_open && f.state_ref) fuzzy_finder_show_dropdown(f.state_ref, &f);
    } else if (is({"maxResults", "max_results"})) {
        // This limit is held in the index's own spec, not in the widget, so it is refused while
        // there is no index.
        if (!as_int(v, &n) || !f.finder) return false;
        f.finder->spec.max_results = n;
    } else if (is({"maxDepth", "max_depth"})) {
        if (!as_int(v, &n)) return false;
        fuzzy_finder_set_max_depth(&f, n);
    } else if (is({"maxFiles", "max_files"})) {
        if (!as_int(v, &n)) return false;
        fuzzy_finder_set_max_files(&f, n);
    } else if (name == "font") {
        if (v->variant != PV::Font) return false;
        f.font = v->font;
    } else {
        return false;
    }
    return true;
}

std::string describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    // Tested before record is called, so a stale or negative index still yields a printable
    // description.
    if (index < 0 || index >= pool->fuzzy_finders.size()) return "FuzzyFinder{nil}";
    const VXUI_FuzzyFinder& f = record(pool, index);
    const std::string q = f.widget_state ? f.widget_state->query_buf : std::string();
    // Both counts stay 0 when there is no result model; otherwise they are the matches of the
    // current query and the rows it chose from.
    long shown = 0, total = 0;
    if (f.grid_ctx && f.grid_ctx->zsc) {
        shown = long(f.grid_ctx->zsc->selected_count);
        total = long(f.grid_ctx->row_count);
    }
    return kind_format("FuzzyFinder{q=\"%s\", results=%ld/%ld, dir=\"%s\"}", q.c_str(), shown, total,
                       f.base_dir.c_str());
}

// Sets the defaults but builds no index: that waits for fuzzy_finder_set_base_dir, which also
// creates the widget state.
bool init(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    VXUI_FuzzyFinder& f = record(pool, index);
    f.parent.kind = VXUI_WidgetKind::FuzzyFinder;
    f.include_files = true;
    f.max_depth = 0;
    f.max_files = fuzzy_finder::kDefaultMaxFiles;
    // -1 marks that no result grid is linked yet, since 0 could be a real index.
    f.result_grid_index = -1;
    f.dropdown_enabled = true;
    f.dropdown_open = false;
    f.dropdown_max_rows = 8;
    f.parent.box_model.constraints.min_height = 32;
    f.parent.box_model.constraints.max_height = 32;
    return true;
}

// The cleanup also takes the finder's callbacks and model out of the result grid, which may
// outlive it.
void destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) { fuzzy_finder_cleanup(&record(pool, index)); }

// Shared by the drawing below and fuzzy_finder_outline_width, so code outside this file gets the
// same line width. A theme width that isn't positive falls back to the light stroke.
float outline_width(const VXUI_Theme& t) {
    return positive_or(t.textinput.base.border_width, t.metrics.stroke_width_light);
}

// Runs once to declare the shapes and again to write them into the slot. Both passes must make the
// same calls in the same order, so a branch may depend only on things that hold still between
// them. Coordinates are local to the widget; bounds supplies just width and height.
Geometry_Decl build_geometry(VXUI_FuzzyFinder& f, const VXUI_Theme* theme, Geometry_Slot* slot,
                             Widget_Geometry_Context* ctx, VXUI_Rect bounds, uint32_t mode) {
    // Without a folder the input box is still drawn, empty: a finder that
    // vanished would leave its window looking blank.
    Geometry_Decl decl;
    const Kind_Draw d{&decl, slot, ctx, mode};
    const VXUI_Theme& t = kind_theme(theme);
    const VXUI_Widget_Style& s = t.textinput.base;
    const VXUI_Theme_Metrics& m = t.metrics;
    const float w = bounds.w, h = std::min(bounds.h, fuzzy_finder_input_height(&f));
    // Each colour falls back to the palette when the text input style leaves it invisible, or the
    // other way round for this base layer.
    VXUI_Color base_fill = visible(t.palette.bg_subtle) ? t.palette.bg_subtle : s.bg_color;
    VXUI_Color top_fill = visible(s.bg_color) ? s.bg_color : t.palette.bg;
    // A background set on the widget itself replaces both layers, so no theme colour shows through
    // it.
    if (kind_bg_explicit(f.parent)) base_fill = top_fill = f.parent.bg_color;
    const VXUI_Color border = visible(s.border_color) ? s.border_color : t.palette.border;
    const VXUI_Color prompt = visible(t.textinput.cursor_color) ? t.textinput.cursor_color : t.palette.accent;
    const VXUI_Color text = first_visible(f.parent.fg_color, s.fg_color, t.palette.fg);
    const float line = outline_width(t);
    const float radius = positive_or(s.border_radius, m.radius_small);
    const VXUI_Font_Type font = f.font;
    const float size = vxui_font_size_for(font);
    const float baseline = vxui_text_baseline(ctx, font, size, h, true);

    // Two fills cover the same rectangle: where the top colour is translucent, the base one shows
    // through.
    kind_fill(d, base_fill, 0, 0, w, h, radius);
    kind_fill(d, top_fill, 0, 0, w, h, radius);
    if (line > 0 && visible(border)) kind_stroke(d, border, 0, 0, w, h, line, radius);
    const float pad = std::max(8.0f, m.text_input_padding_h);
    vxui_shape_text(d.decl, d.slot, d.ctx, d.mode, text_run(">", font, pad, baseline, prompt));
    const std::string_view q = f.widget_state ? std::string_view(f.widget_state->query_buf) : std::string_view();
    // The query starts after the prompt and a gap of at least 12. With padding 8, a prompt 9 wide
    // and a cursor gap of 5, that is 8 + 9 + 15 = 32.
    const float x = pad + vxui_text_width(">", font) + std::max(12.0f, 3 * m.text_cursor_gap);
    // A non-empty query also proves that widget_state is set, which the selection test relies on.
    if (!q.empty()) {
        // Ctrl+A's selection: the query on the theme's selection colour.
        if (f.widget_state->all_selected) {
            const VXUI_Color sel = visible(t.textinput.selection_color) ? t.textinput.selection_color : t.palette.accent;
            // Drawn before the text so the letters lie on top, with alpha capped at 90 to keep the
            // colour light. The box reaches 2 past the text on each side and from 3 above the font
            // size to 5 below the baseline.
            kind_fill(d, VXUI_Color{sel.red, sel.green, sel.blue, uint8_t(std::min<int>(sel.alpha, 90))}, x - 2,
                      baseline - size - 3, vxui_text_width(q, font) + 4, size + 8, 2);
        }
        vxui_shape_text(d.decl, d.slot, d.ctx, d.mode, text_run(q, font, x, baseline, text));
    } else if (!f.folder_note.empty()) {
        const VXUI_Color note = visible(t.textinput.placeholder_color) ? t.textinput.placeholder_color : t.palette.fg_muted;
        // Declared outside the call so that a shortened note stored in it lives until the text has
        // been shaped.
        std::string cut;
        vxui_shape_text(d.decl, d.slot, d.ctx, d.mode,
                        text_run(vxui_fit_text(f.folder_note, font, size, w - x - pad, &cut), font, x, baseline, note));
    }
    return decl;
}

// The declaring pass has no slot to write to; its result is kept with the bounds for the later
// write.
Geometry_Snapshot declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme* theme,
                          Widget_Geometry_Context* ctx) {
    return kind_snapshot(bounds, build_geometry(record(pool, index), theme, nullptr, ctx, bounds, VXUI_MODE_DECLARE));
}

void write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
           Widget_Geometry_Context* ctx) {
    if (!slot || !slot->valid || !snapshot) return;
    // Uses the bounds saved at declaration, so both passes compute the same layout. The null theme
    // is left for kind_theme to resolve.
    build_geometry(record(pool, index), nullptr, slot, ctx, snapshot->bounds, VXUI_MODE_WRITE);
}

Widget_Type_Entry fuzzy_finder_row() {
    Widget_Type_Entry row{};
    row.kind = VXUI_WidgetKind::FuzzyFinder;
    // The offset tells the registry where the finders' pool sits inside the widget pool, so it
    // must name the same member that record uses.
    row.info = editing_row_info<VXUI_FuzzyFinder>(offsetof(VXUI_WidgetPool, fuzzy_finders), "FuzzyFinder", false);
    row.info.get_size_policy = size_policy;
    row.info.get_intrinsic_size = intrinsic_size;
    row.info.register_handlers = register_handlers;
    row.info.hit_test = hit_test;
    row.info.set_property = set_property;
    row.info.describe = describe;
    row.info.init = init;
    row.info.destroy = destroy;
    row.protocol = {declare, write};
    return row;
}

}  // namespace

// The one source of the input height for drawing and hit testing, so the clickable area matches
// the visible box. Unset gives 32, and small positive values are raised to 1.
float fuzzy_finder_input_height(const VXUI_FuzzyFinder* f) {
    if (!f || !f->widget_state || f->widget_state->input_height <= 0) return 32;
    return std::max(1.0f, f->widget_state->input_height);
}

float fuzzy_finder_outline_width() { return outline_width(*theme_get_current()); }

void fuzzy_finder_register_widget_kinds() { widget_registry_set_kind(fuzzy_finder_row()); }
