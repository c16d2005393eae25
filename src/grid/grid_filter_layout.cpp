// The open filter dropdown's geometry (computed from its state whenever it
// is needed, never stored), the operator list, hit testing, the actions of
// pointer presses and releases, and the preview count.
#include "grid_filter.h"

#include "arrow_grid_model.h"
#include "expr_eval.h"
#include "sdl3.h"
#include "vxui_state.h"

#include <array>
#include <cstdio>

namespace {

using Op = UI_Filter_Operator;
using Ctl = UI_Filter_Control;

// PANEL_W less PAD on both sides is 264, the width of the condition rows and the preview line. The
// layout writes that 264 and most button offsets as literals, so changing either constant means
// changing those too.
constexpr float PANEL_W = 280, ROW_H = 32, PAD = 8;

// An operator's position in these arrays is also its item index in the picker: the layout makes
// one item per entry and picker_click turns item j into ops[j]. Reordering an array therefore
// reorders the list consistently.
constexpr std::array<Op, 4> BOOL_OPS = {Op::Equals, Op::Not_Equals, Op::Is_Null, Op::Is_Not_Null};
constexpr std::array<Op, 10> NUMBER_OPS = {Op::Equals,       Op::Not_Equals,       Op::Less_Than, Op::Less_Or_Equal,
                                           Op::Greater_Than, Op::Greater_Or_Equal, Op::Between,   Op::In_List,
                                           Op::Is_Null,      Op::Is_Not_Null};
// Text columns have no ordering operators and no Between, but gain the four text matches.
constexpr std::array<Op, 9> STRING_OPS = {Op::Equals,      Op::Not_Equals, Op::In_List,
                                          Op::Contains,    Op::Starts_With, Op::Ends_With,
                                          Op::Matches_Pattern, Op::Is_Null, Op::Is_Not_Null};

}  // namespace

// The span views a constant array with static storage, so callers may keep it. Dates and
// timestamps take the default branch and get the number operators.
std::span<const UI_Filter_Operator> ui_filter_operators_for_type(UI_Filter_Column_Type type) {
    switch (type) {
        case UI_Filter_Column_Type::Bool: return BOOL_OPS;
        case UI_Filter_Column_Type::String: return STRING_OPS;
        default: return NUMBER_OPS;
    }
}

const char* ui_filter_operator_label(UI_Filter_Operator op) {
    switch (op) {
        case Op::Equals: return "equals";
        case Op::Not_Equals: return "not equals";
        case Op::Less_Than: return "less than";
        case Op::Less_Or_Equal: return "at most";
        case Op::Greater_Than: return "greater than";
        case Op::Greater_Or_Equal: return "at least";
        case Op::Between: return "between";
        case Op::In_List: return "in list";
        case Op::Is_Null: return "is null";
        case Op::Is_Not_Null: return "is not null";
        case Op::Contains: return "contains";
        case Op::Starts_With: return "starts with";
        case Op::Ends_With: return "ends with";
        case Op::Matches_Pattern: return "matches pattern";
    }
    // Reached when the value matches none of the cases, for example an operator added to the enum
    // without a label.
    return "unknown";
}

// ---- Layout ------------------------------------------------------------------------------

UI_Filter_Dropdown_Layout ui_filter_dropdown_calculate_layout(const UI_Filter_Dropdown_State* dd) {
    UI_Filter_Dropdown_Layout l;
    // A closed dropdown gives a default layout with no condition rows, so callers need no separate
    // check before using the result.
    if (!dd || !dd->is_open) return l;
    const float ax = dd->anchor_rect.x;
    // The panel hangs from the bottom edge of the anchor, with their left edges aligned.
    const float Y = dd->anchor_rect.y + dd->anchor_rect.h;
    const auto n = int64_t(dd->working_filter.conditions.size());
    const float fn = float(n);
    // The And/Or buttons have a meaning only between two or more conditions. With fewer, their
    // rectangles stay at their defaults and the 32 high strip they need is left out.
    const bool two = n >= 2;
    // With one condition the height is 32 + 112 = 144; with two it is 64 + 112 + 32 = 208. In both
    // cases the bottom buttons end 8 above the panel's lower edge.
    l.panel = {ax, Y, PANEL_W, ROW_H * fn + 112 + (two ? 32.0f : 0.0f)};
    l.condition_rows.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) l.condition_rows.push_back({ax + PAD, Y + PAD + ROW_H * float(i), 264, ROW_H});
    l.add_button = {ax + PAD, Y + PAD + ROW_H * fn, 100, 28};
    if (two) {
        l.combine_and = {ax + PAD, Y + 44 + ROW_H * fn, 50, 28};
        l.combine_or = {ax + 66, Y + 44 + ROW_H * fn, 50, 28};
    }
    // P is the top of the preview line, and the bottom buttons follow 32 below it. With one
    // condition it is Y + 76, with two Y + 140, because the And/Or strip pushes it down.
    const float P = Y + 44 + ROW_H * fn + (two ? 32.0f : 0.0f);
    l.preview_line = {ax + PAD, P, 264, 24};
    l.clear_button = {ax + 46, P + 32, 70, 28};
    l.cancel_button = {ax + 124, P + 32, 70, 28};
    l.apply_button = {ax + 202, P + 32, 70, 28};
    // This has to come after the rows are placed, since the picker is positioned from its
    // condition's row.
    if (dd->operator_picker_open) ui_filter_calculate_operator_picker_layout(dd, &l);
    return l;
}

// Adds the operator list to a layout whose condition rows are already filled in. The list hangs
// below the row it belongs to and may reach past the panel's lower edge, which is why
// ui_filter_dropdown_contains tests it separately.
void ui_filter_calculate_operator_picker_layout(const UI_Filter_Dropdown_State* dd, UI_Filter_Dropdown_Layout* l) {
    if (!dd || !l || !dd->operator_picker_open) return;
    const int64_t c = dd->operator_picker_condition;
    // An index of -1 or one past the rows leaves the layout without a picker.
    if (c < 0 || c >= int64_t(l->condition_rows.size())) return;
    const UI_Filter_Rect row = l->condition_rows[size_t(c)];
    const auto k = ui_filter_operators_for_type(dd->working_filter.column_type).size();
    // The height is 24 per operator plus 4 above and below: 4 * 24 + 8 = 104 for a Bool column,
    // 248 for a number column. The items are inset by 4 on each side, hence 112 wide inside 120.
    l->operator_picker = {row.x + 28, row.y + row.h, 120, 24.0f * float(k) + 8};
    l->operator_picker_items.clear();
    for (size_t j = 0; j < k; ++j) l->operator_picker_items.push_back({row.x + 32, row.y + row.h + 4 + 24.0f * float(j), 112, 24});
}

// Empties the two vectors only; the rectangles keep their values.
void ui_filter_dropdown_layout_destroy(UI_Filter_Dropdown_Layout* l) {
    if (!l) return;
    l->condition_rows = {};
    l->operator_picker_items = {};
}

// Splits one row into its controls. Layout, hit testing and the remove check in the click handler
// must agree on these rectangles, so they are worked out here from the row and the operator alone.
UI_Filter_Row_Parts ui_filter_row_parts(UI_Filter_Rect r, UI_Filter_Operator op) {
    UI_Filter_Row_Parts p;
    // The width left for values once the other controls and gaps are taken out: 264 - 144 = 120,
    // spanning 116 to 236, with the remove button at 240.
    const float V = r.w - 144;
    p.negation = {r.x, r.y + (r.h - 24) / 2, 24, 24};
    p.operator_button = {r.x + 28, r.y + 2, 80, r.h - 4};
    if (op == Op::Between) {
        // Two inputs share the width with a 16 wide label and a gap of 4 on each side of it. For V
        // = 120 each input is 48 wide: the first spans 116 to 164, the label 168 to 184, the
        // second 188 to 236.
        const float half = (V - 24) / 2;
        p.value1 = {r.x + 116, r.y + 2, half, r.h - 4};
        p.to_label = {r.x + 116 + half + 4, r.y + 2, 16, r.h - 4};
        p.value2 = {r.x + 116 + half + 24, r.y + 2, half, r.h - 4};
    } else if (op != Op::Is_Null && op != Op::Is_Not_Null) {
        p.value1 = {r.x + 116, r.y + 2, V, r.h - 4};
    }
    p.remove = {r.x + r.w - 24, r.y + (r.h - 24) / 2, 24, 24};
    return p;
}

// ---- Hit testing ---------------------------------------------------------------------------

UI_Filter_Hit ui_filter_dropdown_hit_test(const UI_Filter_Dropdown_Layout& l, const UI_Filter_Dropdown_State* dd,
                                          float px, float py) {
    // A default hit is returned when nothing is under the point.
    UI_Filter_Hit hit;
    if (!dd) return hit;
    for (size_t i = 0; i < l.condition_rows.size(); ++i) {
        const UI_Filter_Rect row = l.condition_rows[i];
        if (!ui_filter_rect_contains(row, px, py)) continue;
        // The operator decides which value rectangles exist. If the layout has more rows than the
        // state has conditions, Equals stands in so that the lookup stays in range.
        const Op op = i < dd->working_filter.conditions.size() ? dd->working_filter.conditions[i].op : Op::Equals;
        const UI_Filter_Row_Parts p = ui_filter_row_parts(row, op);
        // The row is recorded even when the point is on none of the four controls tested below.
        // The click handler relies on that to find the remove button, which has no test here and
        // comes back as control None with a valid row.
        hit.row = int64_t(i);
        if (ui_filter_rect_contains(p.negation, px, py)) hit.control = Ctl::Negation_Toggle;
        else if (ui_filter_rect_contains(p.operator_button, px, py)) hit.control = Ctl::Operator_Dropdown;
        else if (ui_filter_rect_contains(p.value1, px, py)) hit.control = Ctl::Value_Input;
        else if (ui_filter_rect_contains(p.value2, px, py)) hit.control = Ctl::Value_Input_2;
        // A point inside a row never falls through to the buttons, whatever it hit there.
        return hit;
    }
    const std::pair<const UI_Filter_Rect*, Ctl> buttons[] = {
        {&l.add_button, Ctl::Add_Condition_Button}, {&l.combine_and, Ctl::Combine_Mode_And},
        {&l.combine_or, Ctl::Combine_Mode_Or},      {&l.apply_button, Ctl::Apply_Button},
        {&l.clear_button, Ctl::Clear_Button},       {&l.cancel_button, Ctl::Cancel_Button}};
    for (const auto& [rect, control] : buttons) {
        if (ui_filter_rect_contains(*rect, px, py)) {
            hit.control = control;
            return hit;
        }
    }
    return hit;
}

// The open operator list counts as part of the dropdown even where it hangs outside the panel.
// Without that, a press on its lower items would close the dropdown before the release could
// choose one.
bool ui_filter_dropdown_contains(const UI_Filter_Dropdown_Layout& l, const UI_Filter_Dropdown_State* dd, float px,
                                 float py) {
    if (ui_filter_rect_contains(l.panel, px, py)) return true;
    return dd && dd->operator_picker_open && ui_filter_rect_contains(l.operator_picker, px, py);
}

// ---- Pointer actions --------------------------------------------------------------------------

namespace {

// Resets all three picker fields together, so a closed picker never keeps a row or hover index
// from an earlier opening.
void close_picker(UI_Filter_Dropdown_State* dd) {
    dd->operator_picker_open = false;
    dd->operator_picker_condition = -1;
    dd->operator_picker_hover = -1;
}

void focus_value_input(UI_Filter_Dropdown_State* dd, int64_t row, Ctl control) {
    dd->focused_condition = row;
    dd->focused_control = control;
    std::printf("Filter: focused on %s (condition=%d)\n", control == Ctl::Value_Input_2 ? "Value_Input_2" : "Value_Input",
                int(row));
    // SDL is asked only when its video subsystem is running; otherwise the focus fields above are
    // still set and no SDL text input is started.
    SDL_Window* window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : nullptr;
    std::printf("Filter: starting SDL text input for window %p\n", static_cast<void*>(window));
    std::fflush(stdout);
    // SDL delivers text events only while text input is started, so without this call the focused
    // input could receive keys but no characters.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
}

// Step 1 of a release: the open operator list takes the click; true when
// the click ends there.
bool picker_click(UI_Filter_Dropdown_State* dd, const UI_Filter_Dropdown_Layout& l, float px, float py) {
    if (!dd->operator_picker_open) return false;
    // A release outside the list closes it and returns false, so the same release still acts on
    // whatever control lies beneath. Releasing on the operator button of the open row therefore
    // closes the list and opens it again.
    if (!ui_filter_rect_contains(l.operator_picker, px, py)) {
        close_picker(dd);
        return false;
    }
    const auto ops = ui_filter_operators_for_type(dd->working_filter.column_type);
    // Both bounds are checked because the item rectangles and the operators come from different
    // sources. A release on the list's border matches no item and just closes the list without
    // changing the operator.
    for (size_t j = 0; j < l.operator_picker_items.size() && j < ops.size(); ++j) {
        if (!ui_filter_rect_contains(l.operator_picker_items[j], px, py)) continue;
        ui_filter_dropdown_set_operator(dd, dd->operator_picker_condition, ops[j]);
        break;
    }
    close_picker(dd);
    return true;
}

}  // namespace

// Carries out a pointer release: the open operator list gets it first, then the area outside the
// dropdown, then the panel's controls. The layout is computed once at the top, before any action
// changes the conditions.
void ui_filter_dropdown_handle_click(VXUI_State* ui, VXUI_Grid* grid, VXUI_Grid_Filter_State* fs, float px, float py) {
    if (!fs || !fs->dropdown.is_open) return;
    UI_Filter_Dropdown_State* dd = &fs->dropdown;
    UI_Filter_Dropdown_Layout l = ui_filter_dropdown_calculate_layout(dd);
    // The flag is read and then cleared at once, so each press accounts for one release only,
    // whichever branch handles it.
    const bool own_release = dd->press_seen;
    dd->press_seen = false;
    if (picker_click(dd, l, px, py)) {
        // The list took the release.
    } else if (!ui_filter_dropdown_contains(l, dd, px, py)) {
        // A press inside dragged out closes it; the opening click's release
        // lands on the header cell and leaves it open.
        if (own_release) ui_filter_dropdown_close(dd);
    } else {
        const UI_Filter_Hit hit = ui_filter_dropdown_hit_test(l, dd, px, py);
        switch (hit.control) {
            case Ctl::None:
                // A row hit without a control means the remove button or an empty gap, so the
                // row's parts are worked out again to tell the two apart.
                if (hit.row >= 0) {
                    const Op op = dd->working_filter.conditions[size_t(hit.row)].op;
                    if (ui_filter_rect_contains(ui_filter_row_parts(l.condition_rows[size_t(hit.row)], op).remove, px, py))
                        ui_filter_dropdown_remove_condition(dd, hit.row);
                }
                break;
            case Ctl::Negation_Toggle: ui_filter_dropdown_toggle_negated(dd, hit.row); break;
            // Only opens the list for this row; the operator itself changes on a later release, in
            // picker_click.
            case Ctl::Operator_Dropdown:
                dd->operator_picker_open = true;
                dd->operator_picker_condition = hit.row;
                dd->operator_picker_hover = -1;
                dd->focused_condition = hit.row;
                dd->focused_control = Ctl::Operator_Dropdown;
                break;
            case Ctl::Value_Input:
            case Ctl::Value_Input_2: focus_value_input(dd, hit.row, hit.control); break;
            case Ctl::Add_Condition_Button: ui_filter_dropdown_add_condition(dd); break;
            // Switching between And and Or can change which rows match, so the preview count has
            // to be worked out again.
            case Ctl::Combine_Mode_And:
                dd->working_filter.combine_mode = UI_Filter_Combine_Mode::And;
                dd->preview_stale = true;
                break;
            case Ctl::Combine_Mode_Or:
                dd->working_filter.combine_mode = UI_Filter_Combine_Mode::Or;
                dd->preview_stale = true;
                break;
            case Ctl::Apply_Button: ui_filter_dropdown_apply(ui, grid, fs); break;
            case Ctl::Clear_Button: ui_filter_dropdown_clear_conditions(dd); break;
            case Ctl::Cancel_Button: ui_filter_dropdown_close(dd); break;
            default: break;
        }
    }
    ui_filter_dropdown_layout_destroy(&l);
    // Checked once after all branches, since more than one of them can close the dropdown. Leaving
    // the grid registered would keep sending window input to a closed dropdown.
    if (!dd->is_open) vxui_release_active_filter_grid(ui);
    ui_filter_mark_dirty(ui);
}

// A press acts on no control. Outside the dropdown it closes it, and inside it sets press_seen,
// which the release handler uses to tell its own release from that of the click that opened the
// dropdown.
void ui_filter_dropdown_handle_press(VXUI_State* ui, VXUI_Grid_Filter_State* fs, float px, float py) {
    if (!fs || !fs->dropdown.is_open) return;
    UI_Filter_Dropdown_Layout l = ui_filter_dropdown_calculate_layout(&fs->dropdown);
    if (!ui_filter_dropdown_contains(l, &fs->dropdown, px, py)) ui_filter_dropdown_close(&fs->dropdown);
    else fs->dropdown.press_seen = true;
    ui_filter_dropdown_layout_destroy(&l);
    if (!fs->dropdown.is_open) vxui_release_active_filter_grid(ui);
    ui_filter_mark_dirty(ui);
}

// ---- Preview -------------------------------------------------------------------------------------

void ui_calculate_preview_with_working(VXUI_Grid_Filter_State* fs) {
    // Without an Arrow context there is no table to count, so the preview and its stale flag stay
    // as they are.
    if (!fs || !fs->arrow_ctx) return;
    UI_Filter_Dropdown_State* dd = &fs->dropdown;
    UI_Filter_Preview& pv = dd->preview;
    const Arrow_ZSC_Table* table = fs->arrow_ctx->table;
    if (!table) {
        // A missing table is stored as an error result, and the stale flag is cleared so the same
        // failure is not worked out again until something changes.
        pv = {0, 0, 0.0, int64_t(Expr_Error::Invalid_Argument), false};
        dd->preview_stale = false;
        return;
    }
    // The grid's filters with the one being edited in its column's place.
    std::vector<const UI_Column_Filter*> list;
    // The list holds pointers into the filter state, so it is valid only during this call. The
    // extra slot is for the append below.
    list.reserve(fs->column_filters.size() + 1);
    for (const UI_Column_Filter& f : fs->column_filters) list.push_back(&f);
    const int64_t c = dd->column_idx;
    // Filter i belongs to column i, so the working copy replaces the applied filter by index. An
    // index outside the list, such as the initial -1, adds the working filter at the end instead.
    if (c >= 0 && c < int64_t(list.size())) list[size_t(c)] = &dd->working_filter;
    else list.push_back(&dd->working_filter);
    const int64_t total = table->row_count;
    // With no conditions on any column there is no expression to build, and every row matches. An
    // empty table then reports 0 percent, not 100.
    bool any = false;
    for (const UI_Column_Filter* f : list) any = any || !f->conditions.empty();
    if (!any) {
        pv = {total, total, total >= 1 ? 100.0 : 0.0, int64_t(Expr_Error::OK), false};
    } else {
        Expr* expr = nullptr;
        const Expr_Error err = ui_build_grid_filter(std::span<const UI_Column_Filter* const>(list), table, &expr);
        if (err != Expr_Error::OK) {
            // The filters could not be turned into an expression; the error code is kept in the
            // preview and ui_format_preview shows it as "Error".
            pv = {0, total, 0.0, int64_t(err), false};
        } else {
            // The bitmap evaluation counts the rows whose result is true, as
            // the per-row evaluation would.
            const std::vector<uint64_t> bits = expr_eval(expr, table);
            int64_t matching = 0;
            // Counts the set bits of whole words, so the result is right only if any bits past the
            // last row are zero.
            for (uint64_t w : bits) matching += __builtin_popcountll(w);
            expr_destroy(expr);
            // For example, 3 matching rows of 8 give 37.5. The test on total avoids dividing by
            // zero for an empty table.
            pv = {matching, total, total > 0 ? double(matching) / double(total) * 100.0 : 0.0, int64_t(Expr_Error::OK),
                  false};
        }
    }
    dd->preview_stale = false;
}

// Formats as "12 of 480 (2.5%)". The error test comes first because a failed preview may also hold
// a total of 0, which would otherwise read as "0 of 0".
std::string ui_format_preview(const UI_Filter_Preview& p) {
    if (p.error != int64_t(Expr_Error::OK)) return "Error";
    if (p.total_rows == 0) return "0 of 0";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%lld of %lld (%.1f%%)", static_cast<long long>(p.matching_rows),
                  static_cast<long long>(p.total_rows), p.percentage);
    return buf;
}
