// The Diff kind: metrics, visible range, geometry and the kind-table row.
// Input and navigation are in diff_widget_input.cpp.
#include "diff_view_internal.h"

#include <cmath>

using namespace diff_view;

namespace {

// vxui_diff_total_rows makes the same choice between unified and left rows. The two must agree,
// because a row number counted there is used as an index into the map returned here.
const std::vector<Diff_Line_Location>& row_map(const VXUI_Diff& d) {
    return d.unified_view ? d.model.line_index.unified_map : d.model.line_index.left_map;
}

// Null for a missing pool or an index outside it, which the kind-table procedures below turn into
// an early return.
VXUI_Diff* record_or_null(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    if (!pool || index < 0 || index >= pool->diffs.size()) return nullptr;
    return &pool->diffs[index];
}

}  // namespace

bool vxui_diff_folding_active(VXUI_Diff* d) {
    // The flag alone is not enough: without a model in the fold state there are no mappings to
    // consult, and display rows then equal map rows.
    if (!d->folding_enabled || !d->fold_state.model) return false;
    // The record moves when its pool grows; the state must follow its model.
    d->fold_state.model = &d->model;
    return true;
}

int64_t vxui_diff_total_rows(const VXUI_Diff& d) {
    // The const record cannot have its model pointer refreshed here as vxui_diff_folding_active
    // does. The pointer is only compared with null, never followed, so an address left over from a
    // pool move does no harm.
    if (d.folding_enabled && d.fold_state.model) return d.fold_state.visual_count;
    return d.unified_view ? d.model.line_index.unified_count : d.model.line_index.left_count;
}

void vxui_diff_update_metrics(VXUI_Diff* d) {
    const float size = vxui_font_size_for(d->font);
    // Zero or less counts as unset, so a positive value from markup is kept. A font size of 10
    // gives a height of 14.
    if (d->line_height <= 0) d->line_height = size * 1.4f;
    // Two numbers sit side by side, old and new. This runs on each declare pass, so a document
    // whose largest line number needs more digits gets a wider gutter: 123456 needs six instead of
    // the minimum five.
    if (d->show_line_nums) fit_gutter(&d->gutter_width, &d->gutter_digits, d->model, d->font, size, 2);
    if (d->marker_width <= 0) d->marker_width = vxui_measure_text("+", d->font, size, 0).width + 12;
}

void vxui_diff_update_visible_range(VXUI_Diff* d, float height) {
    if (!(d->line_height > 0)) return;
    const int64_t total = vxui_diff_total_rows(*d);
    // The two extra rows cover the ones partly cut at the top and bottom. With a line height of
    // 20, a viewport of 110 and an offset of 30, the range is 1 to 8 (end excluded): row 1 starts
    // at -10 and row 6 at 90 is the last to show. If the offset lies past the content, the end
    // falls below the start and the drawing loop does nothing.
    d->visible_line_start = std::max<int64_t>(static_cast<int64_t>(std::floor(d->scroll_offset_y / d->line_height)), 0);
    d->visible_line_end =
        std::min(total, d->visible_line_start + static_cast<int64_t>(std::floor(height / d->line_height)) + 2);
}

void vxui_diff_ensure_visible(VXUI_Diff* d, int64_t row, float height) {
    const float h = d->line_height;
    const float y = static_cast<float>(row) * h;
    // The minimum scrolls up to a row above the view, and the next test scrolls down to a row
    // whose bottom is below it. With a line height of 20, a height of 100 and an offset of 0, row
    // 9 starts at 180, so the offset becomes 100 and the row ends exactly at the lower edge.
    float s = std::min(y, d->scroll_offset_y);
    if (s + height - h < y) s = y - height + h;
    s = std::max(s, 0.0f);
    const float total = static_cast<float>(vxui_diff_total_rows(*d)) * h;
    // The inner maximum gives 0 when the content is shorter than the viewport, so such a widget
    // stays at the top.
    d->scroll_offset_y = std::min(s, std::max(total - height, 0.0f));
    // Written as a negated comparison so that NaN is reset as well as negative values.
    if (!(d->scroll_offset_x >= 0)) d->scroll_offset_x = 0;
}

// The declare pass counts what the write pass later puts into the slot, so both must take the same
// path through here. A branch that depended on anything changing between the two would make the
// count wrong.
Geometry_Decl vxui_diff_geometry_emit(VXUI_Diff* d, const VXUI_Theme& theme, float w, float h, Geometry_Slot* slot,
                                      Widget_Geometry_Context* ctx, uint32_t mode) {
    Geometry_Decl decl;
    const Kind_Draw draw{&decl, slot, ctx, mode};
    const VXUI_Diff_Style& style = theme.diff;
    // Rows end at W and the minimap takes the strip from W to w. That is why row drawing is
    // clipped at W and minimap drawing at w.
    const float W = d->show_minimap ? w - d->minimap_width : w;
    const float H = h;
    const float lh = d->line_height;
    const float size = vxui_font_size_for(d->font);
    const VXUI_Color plain = first_visible(d->parent.fg_color, theme.palette.fg);
    const bool folding = vxui_diff_folding_active(d);
    const int64_t total = vxui_diff_total_rows(*d);

    if (visible(d->parent.bg_color)) kind_fill(draw, d->parent.bg_color, 0, 0, W, H, 0);
    // Returning here also keeps a total of zero away from the minimap scale, which divides by it.
    // The message is centred on the full width, as no minimap is drawn in this case.
    if (total == 0) {
        static constexpr std::string_view empty = "No changes to display";
        const float tw = vxui_measure_text(empty, d->font, size, 0).width;
        clipped_text(draw, empty, d->font, size, (w - tw) * 0.5f, H * 0.5f - size * 0.5f, style.context_fg, 0, w, H);
        return decl;
    }
    if (!(lh > 0)) return decl;

    const std::vector<Diff_Line_Location>& map = row_map(*d);
    // G is where the line text and the change tint begin, F where the marker column begins. With a
    // gutter of 80 and a marker width of 20, F is 80, the sign is drawn at 92 and the text at 100.
    const float G = d->show_line_nums ? d->gutter_width + d->marker_width : d->marker_width;
    const float F = d->show_line_nums ? d->gutter_width : 0;
    // Measured once per pass and used to cut long lines before they are shaped.
    const float narrow = vxui_measure_text("i", d->font, size, 0).width;
    for (int64_t i = std::max<int64_t>(d->visible_line_start, 0); i < d->visible_line_end && i < total; ++i) {
        const float y = static_cast<float>(i) * lh - d->scroll_offset_y;
        if (y + lh < 0 || y > H) continue;
        int64_t actual = i;
        if (folding) actual = diff_fold_visual_to_actual(&d->fold_state, i);
        if (folding && actual < 0) {
            // Placeholders are stored as negative numbers, shifted by one because 0 is a valid
            // row: -1 stands for region 0 and -3 for region 2.
            const int64_t k = -actual - 1;
            if (k >= static_cast<int64_t>(d->fold_state.regions.size())) continue;
            const Fold_Region& region = d->fold_state.regions[static_cast<size_t>(k)];
            clipped_fill(draw, with_alpha(style.gutter_bg, 100), G, y + 2, W - G - 4, lh - 4, W, H, 3);
            // The fixed words and a 64-bit count together stay below 96 bytes, so n is not the
            // length of a truncated text. A negative n from a failed format becomes an empty text.
            char text[96];
            const int n = std::snprintf(text, sizeof text, "\u22EF %lld hidden lines (click to expand) \u22EF",
                                        static_cast<long long>(region.end_line - region.start_line));
            clipped_text(draw, std::string_view(text, static_cast<size_t>(std::max(n, 0))), d->font, size, G + 8,
                         row_baseline(y, lh, size), style.line_number_fg, 0, W, H);
            continue;
        }
        // A row that cannot be resolved is skipped and leaves a gap; the rows after it keep their
        // place, because y depends on i alone.
        const Diff_Line* line = nullptr;
        if (actual < 0 || actual >= static_cast<int64_t>(map.size()) ||
            !diff_model_row_line(d->model, map[static_cast<size_t>(actual)], &line))
            continue;
        const VXUI_Color bg = line_bg(style, line->type);
        if (visible(bg)) clipped_fill(draw, bg, G, y, W - G, lh, W, H);
        // The row under the pointer is tinted under its text, which stays
        // readable.
        if (i == d->hover_line && i != d->selected_line) clipped_fill(draw, style.hover_bg, 0, y, W, lh, W, H);
        // Unlike the change tint, which starts at G, this covers the gutter too. The hover test
        // above leaves out the selected row, so the two tints do not add up.
        if (i == d->selected_line) clipped_fill(draw, style.selection_bg, 0, y, W, lh, W, H);
        const float baseline = row_baseline(y, lh, size);
        if (d->show_line_nums) {
            // A number of zero or less means the line does not exist on that side, and its half of
            // the gutter stays blank.
            if (line->old_line_num > 0)
                clipped_text(draw, Line_Number_Text(line->old_line_num).view(), d->font, size, 0, baseline,
                             style.line_number_fg, 0, W, H);
            // A computed gutter is two number widths plus 8, so this offset leaves 8 between the
            // columns. For numbers 36 wide the gutter is 80: the old number ends at 36 and the new
            // one starts at 44.
            if (line->new_line_num > 0)
                clipped_text(draw, Line_Number_Text(line->new_line_num).view(), d->font, size,
                             d->gutter_width * 0.5f + 4, baseline, style.line_number_fg, 0, W, H);
        }
        const bool added = line->type == Diff_Line_Type::Addition, deleted = line->type == Diff_Line_Type::Deletion;
        const VXUI_Color ink = added ? style.addition_fg : deleted ? style.deletion_fg : plain;
        // The 12 matches the padding in the computed marker width, so the sign ends where the line
        // text starts.
        clipped_text(draw, added ? "+" : deleted ? "-" : " ", d->font, size, F + 12, baseline, ink, 0, W, H);
        const float text_x = F + d->marker_width;
        clipped_text(draw, visible_prefix(line->content, text_x, W, narrow), d->font, size, text_x, baseline, ink, 0,
                     W, H);
    }

    if (d->show_minimap) {
        // Marks past the bottom edge are cut off rather than squeezed, so a
        // click keeps landing on the row its mark shows.
        const float s = std::max(H / static_cast<float>(total), 1.0f);
        const float mw = d->minimap_width;
        clipped_fill(draw, with_alpha(style.gutter_bg, 30), W, 0, mw, H, w, H);
        // The limit of 800 bounds the geometry of a long diff, and the map's size bounds the index
        // j.
        const int64_t marks = std::min<int64_t>(std::min<int64_t>(total, 800), static_cast<int64_t>(map.size()));
        for (int64_t j = 0; j < marks && static_cast<float>(j) * s < H; ++j) {
            const Diff_Line* line = nullptr;
            if (!diff_model_row_line(d->model, map[static_cast<size_t>(j)], &line)) continue;
            const VXUI_Color c = line->type == Diff_Line_Type::Addition   ? with_alpha(style.addition_fg, 150)
                                 : line->type == Diff_Line_Type::Deletion ? with_alpha(style.deletion_fg, 150)
                                                                          : with_alpha(style.context_fg, 40);
            // One unit of each mark is left as a gap when there is room: 100 rows in a height of
            // 300 give a step of 3 and marks 2 high. At the minimum step of 1 the marks touch.
            clipped_fill(draw, c, W + 2, static_cast<float>(j) * s, mw - 4, std::max(s - 1, 1.0f), w, H);
        }
        // The shown range is drawn over the marks with the same step, but at least 4 high so that
        // it stays noticeable in a long diff.
        const float rows = static_cast<float>(d->visible_line_end - d->visible_line_start);
        clipped_fill(draw, with_alpha(style.hover_bg, 60), W, static_cast<float>(d->visible_line_start) * s, mw,
                     std::max(rows * s, 4.0f), w, H);
    }
    return decl;
}

// ---- Kind-table procedures --------------------------------------------------------

namespace {

using PV = VXUI_Property_Variant;

VXUI_Size_Policies diff_size_policy() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }

// The size does not depend on the document, since the widget scrolls its rows itself.
VXUI_Intrinsic_Size diff_intrinsic_size(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_State*) { return {400, 300}; }

// Input arrives through the listeners added in diff_register_handlers, so nothing is handled here.
bool diff_handle_event(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_Event*) { return false; }

// The UI state goes along as user data, and the listeners cast it back to request redraws.
void diff_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void*) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (!base) return;
    kind_set_flag(*base, Widget_Flag::Accepts_Focus, true);
    base->box_model.tab_index = 0;
    using ET = VXUI_EventType;
    vxui_add_event_listener(base, {ET::MouseDown, vxui_diff_on_mouse_down, state, false, true});
    vxui_add_event_listener(base, {ET::MouseMove, vxui_diff_on_mouse_move, state, false, true});
    vxui_add_event_listener(base, {ET::MouseLeave, vxui_diff_on_mouse_leave, state, false, true});
    vxui_add_event_listener(base, {ET::MouseWheel, vxui_diff_on_mouse_wheel, state, false, true});
    vxui_add_event_listener(base, {ET::KeyDown, vxui_diff_on_key_down, state, false, true});
}

bool diff_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    const VXUI_Diff* d = record_or_null(pool, index);
    return d && kind_rect_contains(d->parent, x, y);
}

// A known name with a value of the wrong variant falls through the whole chain and is reported as
// not set.
bool diff_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                       const VXUI_PropertyValue* v) {
    VXUI_Diff* d = record_or_null(pool, index);
    if (!d || !v) return false;
    if (name == "line_height" && v->variant == PV::F32) d->line_height = v->f32;
    else if (name == "gutter_width" && v->variant == PV::F32) {
        d->gutter_width = v->f32;
        // Zero digits marks the width as set by hand, which makes fit_gutter leave it alone while
        // it is positive.
        d->gutter_digits = 0;
    } else if (name == "show_line_nums" && v->variant == PV::Bool) d->show_line_nums = v->boolean;
    else if (name == "unified_view" && v->variant == PV::Bool) d->unified_view = v->boolean;
    else if (name == "font" && v->variant == PV::Font) d->font = v->font;
    else return false;
    return true;
}

std::string diff_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_Diff* d = record_or_null(pool, index);
    if (!d || !d->model.doc) return "Diff[nil]";
    return kind_format("Diff[%lld lines, +%lld/-%lld]", static_cast<long long>(d->model.line_index.unified_count),
                       static_cast<long long>(d->model.doc->additions), static_cast<long long>(d->model.doc->deletions));
}

bool diff_init(VXUI_WidgetPool*, VXUI_UIIndex) { return true; }

void diff_destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    VXUI_Diff* d = record_or_null(pool, index);
    if (!d) return;
    diff_model_destroy(&d->model);
    diff_fold_destroy(&d->fold_state);
    // The results are released before the assignment below overwrites the struct that holds them.
    diff_search_results_destroy(&d->search_state.results);
    d->search_state = Diff_Search_State{};
}

Geometry_Snapshot diff_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme* theme,
                               Widget_Geometry_Context* ctx) {
    VXUI_Diff* d = record_or_null(pool, index);
    if (!d) return kind_snapshot(bounds, Geometry_Decl{});
    // The order matters: the range needs the line height set here, and the emission loops over
    // that range.
    vxui_diff_update_metrics(d);
    vxui_diff_update_visible_range(d, bounds.h);
    return kind_snapshot(bounds, vxui_diff_geometry_emit(d, kind_theme(theme), bounds.w, bounds.h, nullptr, ctx,
                                                         VXUI_MODE_DECLARE));
}

void diff_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
                Widget_Geometry_Context* ctx) {
    VXUI_Diff* d = record_or_null(pool, index);
    if (!d || !slot || !slot->valid || !snapshot) return;
    // Size comes from the snapshot and the visible range is not recomputed, so the rows written
    // are those counted by the declare pass.
    vxui_diff_geometry_emit(d, kind_theme(nullptr), snapshot->bounds.w, snapshot->bounds.h, slot, ctx,
                            VXUI_MODE_WRITE);
}

constexpr Widget_Type_Info diff_info() {
    Widget_Type_Info t{};
    t.pool_offset = static_cast<int>(offsetof(VXUI_WidgetPool, diffs));
    t.element_size = static_cast<int>(sizeof(VXUI_Diff));
    t.element_align = static_cast<int>(alignof(VXUI_Diff));
    // The widget base lies at the start of the record; the listeners rely on this when they cast a
    // base pointer to VXUI_Diff.
    t.base_offset = 0;
    t.get_size_policy = diff_size_policy;
    t.get_intrinsic_size = diff_intrinsic_size;
    t.handle_event = diff_handle_event;
    t.register_handlers = diff_register_handlers;
    t.hit_test = diff_hit_test;
    t.set_property = diff_set_property;
    t.describe = diff_describe;
    t.init = diff_init;
    t.destroy = diff_destroy;
    t.type_name = "Diff";
    t.is_container = false;
    return t;
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to its file.
const Widget_Type_Entry diff_widget_type_entry = {VXUI_WidgetKind::Diff, diff_info(), {diff_declare, diff_write}};
