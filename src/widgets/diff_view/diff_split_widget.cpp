// The DiffSplit kind: old and new side by side, one shared vertical scroll,
// a divider, per-column line numbers, selection on one side, hover tint.
// Columns are at least 200 wide; on a narrower widget the right column is
// cut at the widget edge.
#include "diff_view_internal.h"
#include "vxui_state.h"

#include <cmath>

using namespace diff_view;

namespace {

// The keys the key handler acts on, matched against the event's scancode.
enum Scancode : int32_t {
    Key_Home = 74, Key_Page_Up = 75, Key_End = 77, Key_Page_Down = 78, Key_Right = 79, Key_Left = 80,
    Key_Down = 81, Key_Up = 82,
};

VXUI_State* as_state(void* userdata) { return static_cast<VXUI_State*>(userdata); }
// The cast is valid only while the widget base sits at the very start of the VXUI_DiffSplit
// record.
VXUI_DiffSplit* as_split(VXUI_WidgetBase* w) { return reinterpret_cast<VXUI_DiffSplit*>(w); }

// The kind-table procedures fetch their record here, so a null pool or a stale index out of range
// becomes a null they can test.
VXUI_DiffSplit* record_or_null(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    if (!pool || index < 0 || index >= pool->diffsplits.size()) return nullptr;
    return &pool->diffsplits[index];
}

// A plain cast would round -0.5 to row 0; floor gives -1, so a point above the first row is not
// taken for it.
int64_t floor_row(float value) { return static_cast<int64_t>(std::floor(value)); }

void keep_offsets(VXUI_DiffSplit* d) {
    // Written as a negated comparison so that a NaN offset is reset to 0 as well as a negative
    // one.
    if (!(d->scroll_offset_x_left >= 0)) d->scroll_offset_x_left = 0;
    if (!(d->scroll_offset_x_right >= 0)) d->scroll_offset_x_right = 0;
}

// Sets the half-open row range the geometry pass walks. Without a positive line height the old
// range stays, and vxui_diff_split_geometry_emit draws no rows then.
void update_visible_range(VXUI_DiffSplit* d, float height) {
    if (!(d->line_height > 0)) return;
    const int64_t total = vxui_diff_split_total_rows(*d);
    d->visible_line_start = std::max<int64_t>(floor_row(d->scroll_offset_y / d->line_height), 0);
    // The extra 2 covers a row cut at the top and one cut at the bottom. With line height 20,
    // offset 39 and height 110, the start is 1 and the end 1 + 5 + 2 = 8; the view spans 39 to
    // 149, which touches rows 1 to 7.
    d->visible_line_end = std::min(total, d->visible_line_start + floor_row(height / d->line_height) + 2);
}

// Scrolls by the least amount that shows the row. With line height 20, height 100 and offset 0,
// row 7 lies at 140, so the offset becomes 140 - 100 + 20 = 60 and the row ends at the bottom
// edge. The visible range is not updated here; split_declare derives it from the offset.
void ensure_visible(VXUI_DiffSplit* d, int64_t row, float height) {
    const float h = d->line_height;
    const float y = static_cast<float>(row) * h;
    float s = std::min(y, d->scroll_offset_y);
    if (s + height - h < y) s = y - height + h;
    s = std::max(s, 0.0f);
    const float total = static_cast<float>(vxui_diff_split_total_rows(*d)) * h;
    // Limits the offset to the last full view; the inner maximum holds it at 0 when the rows are
    // shorter than the widget.
    d->scroll_offset_y = std::min(s, std::max(total - height, 0.0f));
    keep_offsets(d);
}

// Callers use this as the upper bound for a row picked on that side.
int64_t side_count(const VXUI_DiffSplit& d, Diff_Side side) {
    const Diff_Line_Index& li = d.model.line_index;
    return side == Diff_Side::Left ? li.left_count : side == Diff_Side::Right ? li.right_count : li.unified_count;
}

// One column's row: background, line number, text, all inside [o, right).
void draw_column_row(const Kind_Draw& draw, const VXUI_DiffSplit& d, const VXUI_Diff_Style& style,
                     const Diff_Line& line, bool left, bool hovered, float o, float right, float y, float size,
                     float H) {
    // With line numbers off the gutter takes no space, so the row's background starts at the
    // column's edge.
    const float g = d.show_line_nums ? d.gutter_width : 0;
    const VXUI_Color bg = line_bg(style, line.type);
    // The tint starts after the gutter, so the line number keeps the widget's own background.
    if (visible(bg)) clipped_fill(draw, bg, o + g, y, d.column_width - g, d.line_height, right, H);
    // Under the text, which stays readable.
    if (hovered) clipped_fill(draw, style.hover_bg, o + g, y, d.column_width - g, d.line_height, right, H);
    const float baseline = row_baseline(y, d.line_height, size);
    float text_x = o + 4;
    if (d.show_line_nums) {
        // Each column shows its own numbering, old on the left and new on the right; a negative
        // number leaves the gutter empty.
        const int64_t n = left ? line.old_line_num : line.new_line_num;
        if (n >= 0)
            clipped_text(draw, Line_Number_Text(n).view(), d.font, size, o + 4, baseline, style.line_number_fg, o,
                         right, H);
        text_x = o + d.gutter_width + 4;
    }
    // Any type other than addition or deletion takes the context colour.
    const VXUI_Color ink = line.type == Diff_Line_Type::Addition   ? style.addition_fg
                           : line.type == Diff_Line_Type::Deletion ? style.deletion_fg
                                                                   : style.context_fg;
    const float narrow = vxui_measure_text("i", d.font, size, 0).width;
    clipped_text(draw, visible_prefix(line.content, text_x, right, narrow), d.font, size, text_x, baseline, ink, o,
                 right, H);
}

}  // namespace

// The 2 is the divider. A width of 802 gives columns of 400; a width of 300 would give 149, so the
// minimum of 200 applies and the right column starts at 202. Drawing and the mouse handlers both
// use this function, which keeps hits in line with what is drawn.
float vxui_diff_split_column_width(float widget_width) { return std::max((widget_width - 2) * 0.5f, 200.0f); }

// Both columns share one vertical scroll, so the longer one sets its length.
int64_t vxui_diff_split_total_rows(const VXUI_DiffSplit& d) {
    return std::max(d.model.line_index.left_count, d.model.line_index.right_count);
}

// Must run before the visible range and the geometry are computed, as both depend on the line
// height and the drawing also reads the gutter width.
void vxui_diff_split_update_metrics(VXUI_DiffSplit* d) {
    const float size = vxui_font_size_for(d->font);
    // A positive line height, such as one set as a property, is kept. Otherwise it is derived from
    // the font: size 15 gives 21.
    if (d->line_height <= 0) d->line_height = size * 1.4f;
    if (d->show_line_nums) fit_gutter(&d->gutter_width, &d->gutter_digits, d->model, d->font, size, 1);
}

// Serves both passes: split_declare calls it without a slot and split_write with one. Both walk
// the same rows through the same conditions, so state that changes between the two calls would
// make them produce different shapes.
Geometry_Decl vxui_diff_split_geometry_emit(VXUI_DiffSplit* d, const VXUI_Theme& theme, float w, float h,
                                            Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode) {
    Geometry_Decl decl;
    const Kind_Draw draw{&decl, slot, ctx, mode};
    const VXUI_Diff_Style& style = theme.diff;
    const float size = vxui_font_size_for(d->font);
    // Stored in the record because draw_column_row reads it from there.
    d->column_width = vxui_diff_split_column_width(w);
    const float cw = d->column_width, right_origin = cw + 2;
    if (visible(d->parent.bg_color)) kind_fill(draw, d->parent.bg_color, 0, 0, w, h, 0);
    clipped_fill(draw, style.gutter_bg, cw, 0, 2, h, w, h);
    const float lh = d->line_height;
    // Without a usable line height only the background and the divider are emitted.
    if (!(lh > 0)) return decl;
    const Diff_Line_Index& li = d->model.line_index;
    const int64_t total = vxui_diff_split_total_rows(*d);
    // The stored range is checked against the current total again, so a range left from a longer
    // diff cannot run past the rows.
    for (int64_t i = std::max<int64_t>(d->visible_line_start, 0); i < d->visible_line_end && i < total; ++i) {
        const float y = static_cast<float>(i) * lh - d->scroll_offset_y;
        // The range may hold spare rows beyond the view; those wholly above or below it are
        // skipped.
        if (y + lh < 0 || y > h) continue;
        const Diff_Line* line = nullptr;
        // The selected row gets no hover tint in either column, since only the row index is
        // compared.
        const bool hovered = i == d->hover_line && i != d->selected_line;
        // A blank row fails diff_model_row_line and draws nothing, so the widget's background
        // shows through in that column.
        if (i < li.left_count && i < static_cast<int64_t>(li.left_map.size()) &&
            diff_model_row_line(d->model, li.left_map[static_cast<size_t>(i)], &line))
            draw_column_row(draw, *d, style, *line, true, hovered && d->hover_side == Diff_Side::Left, 0,
                            std::min(cw, w), y, size, h);
        if (i < li.right_count && i < static_cast<int64_t>(li.right_map.size()) &&
            diff_model_row_line(d->model, li.right_map[static_cast<size_t>(i)], &line))
            draw_column_row(draw, *d, style, *line, false, hovered && d->hover_side == Diff_Side::Right,
                            right_origin, w, y, size, h);
        // The selection covers the whole column, gutter included, and also marks a blank row, as
        // no line is looked up for it.
        if (i == d->selected_line) {
            const float x = d->selected_side == Diff_Side::Left ? 0 : right_origin;
            clipped_fill(draw, style.selection_bg, x, y, cw, lh, w, h);
        }
    }
    return decl;
}

// Returns false without touching the selection when the press hits no row, and true once a row is
// selected.
bool vxui_diff_split_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_DiffSplit* d = as_split(widget);
    const VXUI_MouseEvent* m = mouse_of(event);
    const VXUI_Rect r = d->parent.box_model.computed_rect;
    if (!(d->line_height > 0)) return false;
    // Turns the window position into a row. With the widget at y 100, offset 50 and line height
    // 20, a press at y 135 gives (35 + 50) / 20 = 4.25, so row 4.
    const int64_t row = floor_row((m->y - r.y + d->scroll_offset_y) / d->line_height);
    if (row < 0) return false;
    // The divider counts as part of the left column: at width 802, x 401 is left and x 402 is
    // right.
    const Diff_Side side = m->x - r.x >= vxui_diff_split_column_width(r.w) + 2 ? Diff_Side::Right : Diff_Side::Left;
    if (row >= side_count(*d, side)) return false;
    d->selected_line = row;
    d->selected_side = side;
    // Called after the selection is stored, so the callback sees the new one. The record is used
    // again afterwards, so the callback must leave it in place.
    if (d->on_line_select) d->on_line_select(d, row, side, d->callback_userdata);
    vxui_request_redraw(&d->parent, as_state(userdata));
    return true;
}

bool vxui_diff_split_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_DiffSplit* d = as_split(widget);
    VXUI_State* state = as_state(userdata);
    const VXUI_MouseEvent* m = mouse_of(event);
    const VXUI_Rect r = d->parent.box_model.computed_rect;
    // A negative row stands for no hover.
    int64_t row = d->line_height > 0 ? floor_row((m->y - r.y + d->scroll_offset_y) / d->line_height) : -1;
    // Off the rows the old side is kept, so that leaving them changes only the row.
    Diff_Side side = d->hover_side;
    if (row >= 0) {
        const Diff_Side at =
            m->x - r.x >= vxui_diff_split_column_width(r.w) + 2 ? Diff_Side::Right : Diff_Side::Left;
        if (row < side_count(*d, at)) side = at;
        else row = -1;
    }
    // Movement inside the same cell requests no redraw.
    if (row == d->hover_line && side == d->hover_side) return true;
    d->hover_line = row;
    d->hover_side = side;
    vxui_request_redraw(&d->parent, state);
    return true;
}

// Redraws only if a row was hovered, and returns false either way, so the event is not reported as
// handled.
bool vxui_diff_split_on_mouse_leave(VXUI_Event*, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_DiffSplit* d = as_split(widget);
    if (d->hover_line < 0) return false;
    d->hover_line = -1;
    vxui_request_redraw(&d->parent, as_state(userdata));
    return false;
}

bool vxui_diff_split_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_DiffSplit* d = as_split(widget);
    const VXUI_Rect r = d->parent.box_model.computed_rect;
    const float wheel = mouse_of(event)->y;
    const float rows = static_cast<float>(vxui_diff_split_total_rows(*d));
    // One wheel unit moves three rows, and a positive value scrolls up. With line height 20, a
    // wheel of -1 takes offset 0 to 60; for 50 rows in a height of 400 the offset stops at 1000 -
    // 400 = 600.
    d->scroll_offset_y = std::min(std::max(d->scroll_offset_y - wheel * d->line_height * 3, 0.0f),
                                  std::max(rows * d->line_height - r.h, 0.0f));
    keep_offsets(d);
    update_visible_range(d, r.h);
    vxui_request_redraw(&d->parent, as_state(userdata));
    return true;
}

bool vxui_diff_split_on_key_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_DiffSplit* d = as_split(widget);
    const VXUI_KeyEvent* k = key_of(event);
    const float h = d->parent.box_model.computed_rect.h;
    // Movement is bounded by the rows of the selected side, not by the larger total.
    const int64_t c = side_count(*d, d->selected_side);
    // A page is the number of whole rows that fit; a partly visible row does not count.
    const int64_t page = d->line_height > 0 ? floor_row(h / d->line_height) : 0;
    // Stores the row and scrolls it into view; on_line_select is not called from here.
    auto select = [&](int64_t row) {
        d->selected_line = row;
        ensure_visible(d, row, h);
    };
    switch (k->scancode) {
    case Key_Home: select(0); break;
    case Key_End: select(std::max<int64_t>(c - 1, 0)); break;
    case Key_Page_Up:
        // A negative selection counts as row 0. With a page of 5, row 12 moves to 7 and row 3
        // stops at 0. The count is tested first because c - 1 would be -1 in an empty column.
        if (c > 0) select(std::min(std::max(std::max<int64_t>(d->selected_line, 0) - page, int64_t{0}), c - 1));
        break;
    case Key_Page_Down:
        if (c > 0) select(std::min(std::max<int64_t>(d->selected_line, 0) + page, c - 1));
        break;
    // Changing sides keeps the row index, because the two columns are aligned row by row.
    case Key_Right: d->selected_side = Diff_Side::Right; break;
    case Key_Left: d->selected_side = Diff_Side::Left; break;
    case Key_Down:
        if (c > 0) select(std::min(std::max<int64_t>(d->selected_line, 0) + 1, c - 1));
        break;
    case Key_Up:
        if (c > 0) select(std::min(std::max<int64_t>(d->selected_line - 1, 0), c - 1));
        break;
    // Returns before the redraw request, so other keys are reported as not handled.
    default: return false;
    }
    vxui_request_redraw(&d->parent, as_state(userdata));
    return true;
}

// ---- Kind-table procedures --------------------------------------------------------

namespace {

using PV = VXUI_Property_Variant;

VXUI_Size_Policies split_size_policy() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }
// A fixed preferred size that does not depend on the document.
VXUI_Intrinsic_Size split_intrinsic_size(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_State*) { return {800, 400}; }
// Events are handled by the listeners that split_register_handlers adds, so this entry handles
// none.
bool split_handle_event(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_Event*) { return false; }

// Each listener gets the state as its userdata, which as_state casts back; passing anything else
// here would break every handler.
void split_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void*) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (!base) return;
    // The widget takes focus and a tab stop because it has a key handler.
    kind_set_flag(*base, Widget_Flag::Accepts_Focus, true);
    base->box_model.tab_index = 0;
    using ET = VXUI_EventType;
    vxui_add_event_listener(base, {ET::MouseDown, vxui_diff_split_on_mouse_down, state, false, true});
    vxui_add_event_listener(base, {ET::MouseMove, vxui_diff_split_on_mouse_move, state, false, true});
    vxui_add_event_listener(base, {ET::MouseLeave, vxui_diff_split_on_mouse_leave, state, false, true});
    vxui_add_event_listener(base, {ET::MouseWheel, vxui_diff_split_on_mouse_wheel, state, false, true});
    vxui_add_event_listener(base, {ET::KeyDown, vxui_diff_split_on_key_down, state, false, true});
}

bool split_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    const VXUI_DiffSplit* d = record_or_null(pool, index);
    return d && kind_rect_contains(d->parent, x, y);
}

// A property is applied only when both its name and its value's variant match; nothing is
// converted, and a mismatch returns false with the record unchanged.
bool split_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                        const VXUI_PropertyValue* v) {
    VXUI_DiffSplit* d = record_or_null(pool, index);
    if (!d || !v) return false;
    if (name == "line_height" && v->variant == PV::F32) d->line_height = v->f32;
    else if (name == "show_line_nums" && v->variant == PV::Bool) d->show_line_nums = v->boolean;
    else if (name == "gutter_width" && v->variant == PV::F32) {
        d->gutter_width = v->f32;
        // fit_gutter works on the width and the digit count together, so a new width also resets
        // the count.
        d->gutter_digits = 0;
    } else if (name == "sync_scroll" && v->variant == PV::Bool) d->sync_scroll = v->boolean;
    else if (name == "font" && v->variant == PV::Font) d->font = v->font;
    else return false;
    return true;
}

std::string split_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_DiffSplit* d = record_or_null(pool, index);
    // A missing record and a model without a document give the same text.
    if (!d || !d->model.doc) return "DiffSplit[nil]";
    const Diff_Line_Index& li = d->model.line_index;
    // L and R count display rows, blanks included, while the last two numbers are the document's
    // own line totals, as in "DiffSplit[L:12 R:12 +3/-2]". The casts match %lld whatever type
    // int64_t is on the platform.
    return kind_format("DiffSplit[L:%lld R:%lld +%lld/-%lld]", static_cast<long long>(li.left_count),
                       static_cast<long long>(li.right_count), static_cast<long long>(d->model.doc->additions),
                       static_cast<long long>(d->model.doc->deletions));
}

bool split_init(VXUI_WidgetPool*, VXUI_UIIndex) { return true; }

void split_destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    // Releases the row maps only; the document must be freed by whoever holds it.
    if (VXUI_DiffSplit* d = record_or_null(pool, index)) diff_model_destroy(&d->model);
}

Geometry_Snapshot split_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme* theme,
                                Widget_Geometry_Context* ctx) {
    VXUI_DiffSplit* d = record_or_null(pool, index);
    if (!d) return kind_snapshot(bounds, Geometry_Decl{});
    // The metrics come first because the visible range divides by the line height, and the
    // geometry then needs both.
    vxui_diff_split_update_metrics(d);
    update_visible_range(d, bounds.h);
    return kind_snapshot(bounds, vxui_diff_split_geometry_emit(d, kind_theme(theme), bounds.w, bounds.h, nullptr, ctx,
                                                               VXUI_MODE_DECLARE));
}

// Reuses the size recorded in the snapshot and does not recompute the metrics or the range, so it
// works on the rows split_declare settled on. Without a valid slot or a snapshot it writes
// nothing.
void split_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
                 Widget_Geometry_Context* ctx) {
    VXUI_DiffSplit* d = record_or_null(pool, index);
    if (!d || !slot || !slot->valid || !snapshot) return;
    vxui_diff_split_geometry_emit(d, kind_theme(nullptr), snapshot->bounds.w, snapshot->bounds.h, slot, ctx,
                                  VXUI_MODE_WRITE);
}

constexpr Widget_Type_Info split_info() {
    Widget_Type_Info t{};
    // Offset, size and alignment are taken from the types themselves, so they follow when the pool
    // or the record changes its layout.
    t.pool_offset = static_cast<int>(offsetof(VXUI_WidgetPool, diffsplits));
    t.element_size = static_cast<int>(sizeof(VXUI_DiffSplit));
    t.element_align = static_cast<int>(alignof(VXUI_DiffSplit));
    t.get_size_policy = split_size_policy;
    t.get_intrinsic_size = split_intrinsic_size;
    t.handle_event = split_handle_event;
    t.register_handlers = split_register_handlers;
    t.hit_test = split_hit_test;
    t.set_property = split_set_property;
    t.describe = split_describe;
    t.init = split_init;
    t.destroy = split_destroy;
    t.type_name = "DiffSplit";
    return t;
}

}  // namespace

// Ties the kind to its procedures and to the declare and write pair, which belong together and
// must be changed together.
const Widget_Type_Entry diff_split_widget_type_entry = {VXUI_WidgetKind::DiffSplit, split_info(),
                                                        {split_declare, split_write}};
