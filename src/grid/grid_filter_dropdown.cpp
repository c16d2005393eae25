// The column filter dropdown's state: opening and closing, the condition
// operations, keyboard focus and keys, text events and Apply.
//
// Sections: open/close, conditions, focus, apply, events.
#include "grid_filter.h"

#include "sdl3.h"
#include "vx_app_view.h"
#include "vxui_state.h"

#include <cstdio>

namespace {

using Ctl = UI_Filter_Control;
using Op = UI_Filter_Operator;

// Keeps a working copy of one column's filter while its dropdown is open and hands that copy to
// the grid when Apply succeeds. Opening clones the filter and makes a pair of text inputs per
// condition; edits change the texts, which are parsed back into the conditions, and mark the
// preview stale. The condition list and the two input lists share one index, so adding, removing
// or clearing a condition must change all three. Apply runs in a fixed order: parse and check,
// commit and close, store in the column's slot, filter the grid, release the active grid.
UI_Filter_Text_Input new_input() { return UI_Filter_Text_Input{}; }

UI_Filter_Text_Input input_showing(std::string text) {
    UI_Filter_Text_Input in;
    // The length is taken before the text is moved away, and it puts the cursor, counted in bytes,
    // at the end.
    in.cursor_pos = int64_t(text.size());
    in.text = std::move(text);
    return in;
}

// In_List counts as needing the first value, because its whole list is typed into that input.
bool needs_value1(Op op) { return op != Op::Is_Null && op != Op::Is_Not_Null; }

int64_t condition_count(const UI_Filter_Dropdown_State* dd) { return int64_t(dd->working_filter.conditions.size()); }

}  // namespace

// ---- Open and close ----------------------------------------------------------------------

void ui_filter_dropdown_open(UI_Filter_Dropdown_State* dd, int64_t column, UI_Filter_Rect anchor,
                             const UI_Column_Filter* filter) {
    if (!dd) return;
    // Closing first destroys the working copy of the earlier opening, so the filter passed in must
    // not be that copy: it is cloned only afterwards.
    if (dd->is_open) ui_filter_dropdown_close(dd);
    dd->is_open = true;
    dd->press_seen = false;
    dd->column_idx = column;
    dd->anchor_rect = anchor;
    dd->working_filter = ui_column_filter_clone(filter);
    // The second clone is separate, so edits to the working filter leave it as it was at opening.
    dd->original_filter = ui_column_filter_clone(filter);
    dd->value1_inputs.clear();
    dd->value2_inputs.clear();
    // The inputs show the values the filter holds, so what Apply would use
    // is what the user sees.
    const UI_Column_Filter& f = dd->working_filter;
    for (const UI_Filter_Condition& c : f.conditions) {
        std::string first;
        if (c.op == Op::In_List) {
            for (size_t i = 0; i < c.values.size(); ++i) {
                // A separator goes before every value but the first, so the values 1, 2 and 3 show
                // as "1,2,3".
                if (i) first += ",";
                first += ui_filter_value_to_text(c.values[i], f.column_type);
            }
        } else if (needs_value1(c.op)) {
            first = ui_filter_value_to_text(c.value1, f.column_type);
        }
        // Both lists get an entry for every condition, even one whose operator reads no text.
        // Skipping one would shift later inputs onto the wrong rows.
        dd->value1_inputs.push_back(input_showing(std::move(first)));
        dd->value2_inputs.push_back(
            input_showing(c.op == Op::Between ? ui_filter_value_to_text(c.value2, f.column_type) : std::string()));
    }
    // A filter without conditions opens with one default row and empty inputs, so there is always
    // a first row for the focus set below.
    if (dd->working_filter.conditions.empty()) {
        dd->working_filter.conditions.push_back(ui_filter_condition_init());
        dd->value1_inputs.push_back(new_input());
        dd->value2_inputs.push_back(new_input());
    }
    dd->focused_condition = 0;
    dd->focused_control = Ctl::Value_Input;
    dd->operator_picker_open = false;
    dd->operator_picker_condition = -1;
    dd->operator_picker_hover = -1;
    // The next overlay submission then computes the preview, provided there is an Arrow context.
    dd->preview_stale = true;
    dd->value_cache = ui_column_value_cache_init(column);
}

void ui_filter_dropdown_close(UI_Filter_Dropdown_State* dd) {
    if (!dd) return;
    dd->is_open = false;
    ui_column_filter_destroy(&dd->working_filter);
    ui_column_filter_destroy(&dd->original_filter);
    ui_column_value_cache_destroy(&dd->value_cache);
    dd->value1_inputs.clear();
    dd->value2_inputs.clear();
    dd->value_search.clear();
    dd->operator_picker_open = false;
    dd->operator_picker_condition = -1;
    dd->operator_picker_hover = -1;
    dd->press_seen = false;
    // The column index is lost here, so a caller that still needs it must read it before closing
    // or committing.
    dd->column_idx = -1;
    // Nothing of a closed dropdown may leak into the next one it opens.
    dd->focused_condition = 0;
    dd->focused_control = Ctl::None;
    dd->preview = UI_Filter_Preview{};
    dd->preview_stale = true;
}

void ui_filter_dropdown_destroy(UI_Filter_Dropdown_State* dd) {
    if (!dd) return;
    ui_filter_dropdown_close(dd);
    dd->value1_inputs = {};
    dd->value2_inputs = {};
    dd->value_search = {};
}

UI_Column_Filter ui_filter_dropdown_commit(UI_Filter_Dropdown_State* dd) {
    if (!dd) return UI_Column_Filter{};
    // The clone must come before the close, which destroys the working filter. The caller owns the
    // result and has to store it or destroy it.
    UI_Column_Filter out = ui_column_filter_clone(&dd->working_filter);
    ui_filter_dropdown_close(dd);
    return out;
}

// ---- Conditions ---------------------------------------------------------------------------

void ui_filter_dropdown_add_condition(UI_Filter_Dropdown_State* dd) {
    if (!dd) return;
    dd->working_filter.conditions.push_back(ui_filter_condition_init());
    // Appending may move the existing inputs, so a pointer obtained earlier from
    // ui_filter_dropdown_focused_input must not be used after this.
    dd->value1_inputs.push_back(new_input());
    dd->value2_inputs.push_back(new_input());
    // Focus goes to the new row's operator: adding a third condition sets index 2.
    dd->focused_condition = condition_count(dd) - 1;
    dd->focused_control = Ctl::Operator_Dropdown;
    dd->preview_stale = true;
}

void ui_filter_dropdown_remove_condition(UI_Filter_Dropdown_State* dd, int64_t index) {
    if (!dd || index < 0 || index >= condition_count(dd)) return;
    auto& conditions = dd->working_filter.conditions;
    // The condition is destroyed while its index still refers to it; after the erase the same
    // index names the next row.
    ui_filter_condition_destroy(&conditions[size_t(index)]);
    conditions.erase(conditions.begin() + index);
    if (index < int64_t(dd->value1_inputs.size())) dd->value1_inputs.erase(dd->value1_inputs.begin() + index);
    if (index < int64_t(dd->value2_inputs.size())) dd->value2_inputs.erase(dd->value2_inputs.begin() + index);
    const int64_t n = condition_count(dd);
    // Keeps a focused row within the list: removing the last of 3 rows while it has focus moves
    // the index from 2 to 1, and removing the only row leaves 0.
    if (dd->focused_condition >= n) dd->focused_condition = n > 0 ? n - 1 : 0;
    dd->preview_stale = true;
}

void ui_filter_dropdown_toggle_negated(UI_Filter_Dropdown_State* dd, int64_t index) {
    if (!dd || index < 0 || index >= condition_count(dd)) return;
    UI_Filter_Condition& c = dd->working_filter.conditions[size_t(index)];
    c.negated = !c.negated;
    dd->preview_stale = true;
}

void ui_filter_dropdown_clear_conditions(UI_Filter_Dropdown_State* dd) {
    if (!dd) return;
    for (UI_Filter_Condition& c : dd->working_filter.conditions) ui_filter_condition_destroy(&c);
    // Unlike opening, clearing adds no default row. The check before Apply accepts an empty list,
    // so applying now leaves the column without conditions.
    dd->working_filter.conditions.clear();
    dd->value1_inputs.clear();
    dd->value2_inputs.clear();
    dd->focused_condition = 0;
    dd->focused_control = Ctl::None;
    dd->preview_stale = true;
}

void ui_filter_dropdown_set_operator(UI_Filter_Dropdown_State* dd, int64_t index, UI_Filter_Operator op) {
    if (!dd || index < 0 || index >= condition_count(dd)) return;
    // The operator is stored before the texts are parsed again, because parsing reads them under
    // the row's current operator.
    dd->working_filter.conditions[size_t(index)].op = op;
    // The same text may read differently under the new operator (a list
    // for In_List); texts that are still empty stay unjudged.
    if (index < int64_t(dd->value1_inputs.size()) && !dd->value1_inputs[size_t(index)].text.empty())
        ui_filter_value_from_text(dd, index, false);
    // The second text has a meaning only for Between, so other operators leave it unparsed.
    if (op == Op::Between && index < int64_t(dd->value2_inputs.size()) &&
        !dd->value2_inputs[size_t(index)].text.empty())
        ui_filter_value_from_text(dd, index, true);
    dd->preview_stale = true;
}

// ---- Focus ----------------------------------------------------------------------------------

void ui_filter_dropdown_focus_next(UI_Filter_Dropdown_State* dd) {
    if (!dd) return;
    const int64_t n = condition_count(dd);
    // Both names are references, so assigning to them moves the focus in the dropdown itself.
    int64_t& c = dd->focused_condition;
    Ctl& f = dd->focused_control;
    if (f == Ctl::None) {
        if (n >= 1) {
            c = 0;
            f = Ctl::Negation_Toggle;
        } else {
            f = Ctl::Add_Condition_Button;
        }
        return;
    }
    // An index below the count means a row has focus, and the count itself means the footer. With
    // 2 rows, the steps go through three controls of row 0, three of row 1 and then reach Add with
    // index 2.
    if (c >= 0 && c < n) {
        if (f == Ctl::Negation_Toggle) {
            f = Ctl::Operator_Dropdown;
        } else if (f == Ctl::Operator_Dropdown) {
            f = Ctl::Value_Input;
        } else if (c + 1 < n) {
            ++c;
            f = Ctl::Negation_Toggle;
        } else {
            // The index must move to the count together with the control, or the footer button
            // would be taken for a part of the last row.
            c = n;
            f = Ctl::Add_Condition_Button;
        }
        return;
    }
    // The footer runs Add, And, Or, Apply, Clear, Cancel and stops there: the focus does not wrap
    // round to the first row.
    switch (f) {
        case Ctl::Add_Condition_Button: f = Ctl::Combine_Mode_And; break;
        case Ctl::Combine_Mode_And: f = Ctl::Combine_Mode_Or; break;
        case Ctl::Combine_Mode_Or: f = Ctl::Apply_Button; break;
        case Ctl::Apply_Button: f = Ctl::Clear_Button; break;
        case Ctl::Clear_Button: f = Ctl::Cancel_Button; break;
        default: break;
    }
}

void ui_filter_dropdown_focus_prev(UI_Filter_Dropdown_State* dd) {
    if (!dd) return;
    const int64_t n = condition_count(dd);
    int64_t& c = dd->focused_condition;
    Ctl& f = dd->focused_control;
    // Going backwards needs a starting point, so without focus nothing happens, whereas focus_next
    // picks the first control.
    if (f == Ctl::None) return;
    if (c >= 0 && c < n) {
        if (f == Ctl::Operator_Dropdown) {
            f = Ctl::Negation_Toggle;
        } else if (f == Ctl::Value_Input) {
            f = Ctl::Operator_Dropdown;
        } else if (c > 0) {
            --c;
            f = Ctl::Value_Input;
        }
        // On the first control of the first row neither the index nor the control has changed, so
        // the focus stays there.
        return;
    }
    switch (f) {
        case Ctl::Combine_Mode_And: f = Ctl::Add_Condition_Button; break;
        case Ctl::Combine_Mode_Or: f = Ctl::Combine_Mode_And; break;
        case Ctl::Apply_Button: f = Ctl::Combine_Mode_Or; break;
        case Ctl::Clear_Button: f = Ctl::Apply_Button; break;
        case Ctl::Cancel_Button: f = Ctl::Clear_Button; break;
        default:
            // Stepping back from Add enters the last row at its value input. With no rows the
            // focus stays where it is.
            if (n > 0) {
                c = n - 1;
                f = Ctl::Value_Input;
            }
            break;
    }
}

UI_Filter_Text_Input* ui_filter_dropdown_focused_input(UI_Filter_Dropdown_State* dd) {
    if (!dd || dd->focused_condition < 0 || dd->focused_condition >= condition_count(dd)) return nullptr;
    std::vector<UI_Filter_Text_Input>* list = nullptr;
    if (dd->focused_control == Ctl::Value_Input) list = &dd->value1_inputs;
    if (dd->focused_control == Ctl::Value_Input_2) list = &dd->value2_inputs;
    if (!list || dd->focused_condition >= int64_t(list->size())) return nullptr;
    // The pointer leads into the input list and is good only until a condition is added, removed
    // or cleared.
    return &(*list)[size_t(dd->focused_condition)];
}

// ---- Checks and Apply ---------------------------------------------------------------------------

bool ui_filter_between_ranges_valid(const UI_Filter_Dropdown_State* dd) {
    if (!dd) return true;
    const UI_Filter_Column_Type type = dd->working_filter.column_type;
    for (const UI_Filter_Condition& c : dd->working_filter.conditions) {
        // An In_List without values would build an expression that is false for every row, so it
        // is refused here.
        if (c.op == Op::In_List && c.values.empty()) return false;
        if (c.op != Op::Between) continue;
        const UI_Filter_Value &a = c.value1, &b = c.value2;
        // Only the value field belonging to the column's type is compared. Equal limits pass: 5 to
        // 5 is accepted, 5 to 4 is refused.
        switch (type) {
            case UI_Filter_Column_Type::Int32:
                if (b.i32_val < a.i32_val) return false;
                break;
            case UI_Filter_Column_Type::Date32:
                if (b.date32_val < a.date32_val) return false;
                break;
            case UI_Filter_Column_Type::Int64:
                if (b.i64_val < a.i64_val) return false;
                break;
            case UI_Filter_Column_Type::Timestamp:
                if (b.timestamp_val < a.timestamp_val) return false;
                break;
            case UI_Filter_Column_Type::Float32:
                if (a.f32_val > b.f32_val) return false;
                break;
            case UI_Filter_Column_Type::Float64:
                if (a.f64_val > b.f64_val) return false;
                break;
            // The remaining column types have no order check, so their limits pass as they are.
            default: break;
        }
    }
    return true;
}

bool ui_filter_dropdown_can_apply(UI_Filter_Dropdown_State* dd) {
    // This is more than a query: on an open dropdown it parses the texts and writes values and
    // validity back into the state.
    if (!dd || !dd->is_open) return false;
    const int64_t n = condition_count(dd);
    for (int64_t i = 0; i < n; ++i) {
        const Op op = dd->working_filter.conditions[size_t(i)].op;
        // Read every needed input under the operator the row has now, so a
        // value typed before an operator change, or never parsed, is judged
        // by its text.
        if (needs_value1(op)) {
            ui_filter_value_from_text(dd, i, false);
            const UI_Filter_Text_Input* in = i < int64_t(dd->value1_inputs.size()) ? &dd->value1_inputs[size_t(i)] : nullptr;
            // Empty text is tested apart from the validity flag, since an input nobody has typed
            // into may not have been judged yet.
            if (!in || in->text.empty() || !in->is_valid) return false;
        }
        if (op == Op::Between) {
            ui_filter_value_from_text(dd, i, true);
            const UI_Filter_Text_Input* in = i < int64_t(dd->value2_inputs.size()) ? &dd->value2_inputs[size_t(i)] : nullptr;
            if (!in || in->text.empty() || !in->is_valid) return false;
        }
    }
    // The limits are compared last because they are the values the loop has just parsed. With no
    // conditions the loop does nothing and the answer is yes.
    return ui_filter_between_ranges_valid(dd);
}

void ui_filter_mark_dirty(VXUI_State* ui) {
    // The app and the UI state are marked independently, so either may be absent and the other
    // still gets redrawn.
    if (VX_App_View* app = vx_app_current()) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
    if (!ui) return;
    ui->any_dirty = true;
    if (ui->mark_scene_dirty) ui->mark_scene_dirty(ui->scene_dirty_userdata);
}

void vxui_release_active_filter_grid(VXUI_State* ui) {
    // A negative index means no grid is active, so a repeated call returns early and does not stop
    // text input a second time.
    if (!ui || ui->active_filter_grid < 0) return;
    ui->active_filter_grid = -1;
    // Text input is process-wide under the SDL stand-in.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
    ui_filter_mark_dirty(ui);
}

bool ui_filter_dropdown_apply(VXUI_State* ui, VXUI_Grid* grid, VXUI_Grid_Filter_State* fs) {
    // A refusal changes no column filter and leaves the dropdown open with its texts, so the user
    // can correct them.
    if (!fs || !ui_filter_dropdown_can_apply(&fs->dropdown)) return false;
    // Read before the commit, which closes the dropdown and resets the index to -1.
    const int64_t column = fs->dropdown.column_idx;
    UI_Column_Filter committed = ui_filter_dropdown_commit(&fs->dropdown);
    if (column >= 0 && column < int64_t(fs->column_filters.size())) {
        // The slot's old filter is destroyed before the committed one is moved over it.
        ui_column_filter_destroy(&fs->column_filters[size_t(column)]);
        fs->column_filters[size_t(column)] = std::move(committed);
    } else {
        // With no slot to take it, the committed filter is still owned here and has to be
        // destroyed.
        ui_column_filter_destroy(&committed);
    }
    // The grid filter is built from the column slots, so the new filter must be stored before this
    // call.
    grid_filter_apply(grid, fs, column);
    vxui_release_active_filter_grid(ui);
    return true;
}

// ---- Events -------------------------------------------------------------------------------------

bool ui_filter_dropdown_handle_key(VXUI_State* ui, VXUI_Grid* grid, VXUI_Grid_Filter_State* fs, UI_Filter_Key key,
                                   bool shift) {
    if (!fs || !fs->dropdown.is_open) return false;
    UI_Filter_Dropdown_State* dd = &fs->dropdown;
    UI_Filter_Text_Input* input = ui_filter_dropdown_focused_input(dd);
    bool handled = true;
    switch (key) {
        // Escape drops the working copy only; the column's stored filter was never touched.
        case UI_Filter_Key::Escape: ui_filter_dropdown_close(dd); break;
        // Enter counts as handled even when Apply refuses, so the key goes no further while the
        // dropdown stays open.
        case UI_Filter_Key::Enter: ui_filter_dropdown_apply(ui, grid, fs); break;
        case UI_Filter_Key::Tab:
            if (shift) ui_filter_dropdown_focus_prev(dd);
            else ui_filter_dropdown_focus_next(dd);
            break;
        case UI_Filter_Key::Down: ui_filter_dropdown_focus_next(dd); break;
        case UI_Filter_Key::Up: ui_filter_dropdown_focus_prev(dd); break;
        case UI_Filter_Key::Left:
        case UI_Filter_Key::Right:
        case UI_Filter_Key::Backspace:
        case UI_Filter_Key::Delete:
            if (input) {
                if (key == UI_Filter_Key::Left) ui_filter_text_input_move_left(input);
                else if (key == UI_Filter_Key::Right) ui_filter_text_input_move_right(input);
                else if (key == UI_Filter_Key::Backspace) ui_filter_text_input_backspace(input);
                else ui_filter_text_input_delete(input);
                // The text is parsed again after each of these keys. The flag picks the second
                // value of a Between row when its input has the focus.
                ui_filter_value_from_text(dd, dd->focused_condition, dd->focused_control == Ctl::Value_Input_2);
                dd->preview_stale = true;
            } else if (key == UI_Filter_Key::Delete) {
                // Delete edits text while an input has focus; anywhere else it removes all
                // conditions.
                ui_filter_dropdown_clear_conditions(dd);
            } else {
                // Without an input these keys mean nothing here, so the caller gets false and
                // nothing is marked for redraw.
                handled = false;
            }
            break;
        default: handled = false; break;
    }
    if (!handled) return false;
    // Covers Escape, which only closes. After a successful Enter the grid has already been
    // released and this call returns early.
    if (!dd->is_open) vxui_release_active_filter_grid(ui);
    ui_filter_mark_dirty(ui);
    return true;
}

namespace {

// The next code point of `s` from byte `i`; an invalid sequence gives
// U+FFFD and consumes one byte.
uint32_t next_code_point(std::string_view s, size_t* i) {
    // The caller must pass an index inside the text, as this byte is read without a check.
    const auto b0 = static_cast<unsigned char>(s[*i]);
    int n = 0;
    // The minimum is the smallest code point that needs the sequence's length, and it serves to
    // reject overlong forms below.
    uint32_t cp = 0, min = 0;
    if (b0 < 0x80) {
        ++*i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        // The lead byte gives the number of bytes that follow and the top bits of the value. For
        // C3 A9, one byte follows and cp starts at 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
        n = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++*i;
        return 0xFFFD;
    }
    // The last byte needed must lie inside the text. A lone C3 at the end needs index 1 of a text
    // of size 1, so it is replaced.
    if (*i + size_t(n) >= s.size()) {
        ++*i;
        return 0xFFFD;
    }
    for (int k = 1; k <= n; ++k) {
        const auto b = static_cast<unsigned char>(s[*i + size_t(k)]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is read again as
            // the start of the next one.
            ++*i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects values that are well formed bit by bit but not valid: C0 80 decodes to 0, below the
    // minimum 0x80, and surrogates and values above 0x10FFFF fail as well.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++*i;
        return 0xFFFD;
    }
    *i += size_t(n) + 1;
    return cp;
}

}  // namespace

void ui_filter_dropdown_handle_text(VXUI_State* ui, VXUI_Grid_Filter_State* fs, std::string_view utf8) {
    if (!fs || !fs->dropdown.is_open || utf8.empty()) return;
    UI_Filter_Dropdown_State* dd = &fs->dropdown;
    UI_Filter_Text_Input* input = ui_filter_dropdown_focused_input(dd);
    // Text is dropped unless a value input has the focus, so typing on a button changes nothing.
    if (!input) return;
    // The loop has no step of its own: every path of next_code_point moves the index on by at
    // least one byte, which ensures that it ends.
    for (size_t i = 0; i < utf8.size();) ui_filter_text_input_insert_char(input, next_code_point(utf8, &i));
    // Parsing waits until the whole text is in, so a pasted "12.5" is judged once and not after
    // each character.
    ui_filter_value_from_text(dd, dd->focused_condition, dd->focused_control == Ctl::Value_Input_2);
    dd->preview_stale = true;
    ui_filter_mark_dirty(ui);
}
