// The open filter dropdown as draw commands, and the commands as overlay
// items above every widget (fills, outlines and texts in the current
// theme's colours).
#include "grid_filter.h"

#include "font_registry.h"
#include "vxui_overlay.h"
#include "vxui_state.h"
#include "vxui_text_measure.h"
#include "vxui_theme.h"

#include <algorithm>
#include <deque>

namespace {

using Kind = UI_Filter_Render_Kind;
using Ctl = UI_Filter_Control;
using Op = UI_Filter_Operator;

// Turns an open filter dropdown into a flat list of draw commands, then turns that list into
// overlay fills, strokes and texts. Generation reads only the dropdown state and a layout computed
// from it, and commands are submitted in the order they were pushed. grid_filter_submit_overlay
// runs the whole path: it refreshes a stale preview, computes the layout, generates, draws and
// clears up. Drawn texts are copied into one static store shared by all calls, and each submission
// empties it before anything else.
UI_Filter_Render_Cmd command(Kind kind, UI_Filter_Rect rect, std::string text = {}) {
    UI_Filter_Render_Cmd c;
    c.kind = kind;
    c.rect = rect;
    c.text = std::move(text);
    return c;
}

// Every row has the same set of controls, so the control alone is not enough and the row index
// must match too.
bool has_focus(const UI_Filter_Dropdown_State* dd, int64_t row, Ctl control) {
    return dd->focused_control == control && dd->focused_condition == row;
}

// Footer controls belong to no row, so their focus index is at or past the condition count. With 2
// conditions, index 2 lights a footer button and index 1 does not; with none, index 0 already
// counts as footer.
bool footer_focus(const UI_Filter_Dropdown_State* dd, Ctl control) {
    return dd->focused_control == control &&
           dd->focused_condition >= int64_t(dd->working_filter.conditions.size());
}

void push_input(std::vector<UI_Filter_Render_Cmd>* out, UI_Filter_Rect rect,
                const std::vector<UI_Filter_Text_Input>& inputs, int64_t row, bool focused) {
    UI_Filter_Render_Cmd c = command(Kind::Text_Input, rect);
    // The input lists share their index with the conditions. A row without an input still gets its
    // box, drawn empty, instead of a read past the end.
    if (row < int64_t(inputs.size())) {
        c.text = inputs[size_t(row)].text;
        c.cursor = inputs[size_t(row)].cursor_pos;
    }
    c.focused = focused;
    out->push_back(std::move(c));
}

}  // namespace

std::vector<UI_Filter_Render_Cmd> ui_filter_dropdown_generate_commands(const UI_Filter_Dropdown_State* dd,
                                                                      const UI_Filter_Dropdown_Layout& l) {
    std::vector<UI_Filter_Render_Cmd> out;
    if (!dd || !dd->is_open) return out;
    out.push_back(command(Kind::Panel, l.panel));
    const auto& conditions = dd->working_filter.conditions;
    // Both bounds are checked, so a layout with more or fewer rows than the filter has conditions
    // cannot index past either list.
    for (size_t i = 0; i < l.condition_rows.size() && i < conditions.size(); ++i) {
        const UI_Filter_Condition& cond = conditions[i];
        const auto row = int64_t(i);
        // The operator is passed along because it decides which inputs the row shows.
        const UI_Filter_Row_Parts p = ui_filter_row_parts(l.condition_rows[i], cond.op);
        UI_Filter_Render_Cmd check = command(Kind::Checkbox, p.negation);
        check.selected = cond.negated;
        check.focused = has_focus(dd, row, Ctl::Negation_Toggle);
        out.push_back(std::move(check));
        UI_Filter_Render_Cmd op = command(Kind::Button, p.operator_button, ui_filter_operator_label(cond.op));
        op.focused = has_focus(dd, row, Ctl::Operator_Dropdown);
        out.push_back(std::move(op));
        // The two null tests take no value and so get no input box. In_List uses the first box,
        // holding its values as one comma-separated text.
        if (cond.op != Op::Is_Null && cond.op != Op::Is_Not_Null) {
            push_input(&out, p.value1, dd->value1_inputs, row, has_focus(dd, row, Ctl::Value_Input));
            if (cond.op == Op::Between) {
                UI_Filter_Render_Cmd to = command(Kind::Label, p.to_label, "to");
                to.font_size = 12;
                out.push_back(std::move(to));
                push_input(&out, p.value2, dd->value2_inputs, row, has_focus(dd, row, Ctl::Value_Input_2));
            }
        }
        out.push_back(command(Kind::Remove_Button, p.remove, "x"));
    }
    UI_Filter_Render_Cmd add = command(Kind::Button, l.add_button, "+ Add");
    add.focused = footer_focus(dd, Ctl::Add_Condition_Button);
    out.push_back(std::move(add));
    // The combine mode has no effect on fewer than two conditions, so its buttons appear only from
    // the second one on.
    if (conditions.size() >= 2) {
        const bool is_and = dd->working_filter.combine_mode == UI_Filter_Combine_Mode::And;
        UI_Filter_Render_Cmd a = command(Kind::Button, l.combine_and, "AND");
        a.selected = is_and;
        a.focused = footer_focus(dd, Ctl::Combine_Mode_And);
        out.push_back(std::move(a));
        UI_Filter_Render_Cmd o = command(Kind::Button, l.combine_or, "OR");
        o.selected = !is_and;
        o.focused = footer_focus(dd, Ctl::Combine_Mode_Or);
        out.push_back(std::move(o));
    }
    UI_Filter_Render_Cmd preview = command(Kind::Label, l.preview_line, ui_format_preview(dd->preview));
    preview.font_size = 11;
    out.push_back(std::move(preview));
    // The table points at rectangles inside the caller's layout, which outlives this loop, and
    // pairs each with its label and focus control.
    const std::pair<const UI_Filter_Rect*, std::pair<const char*, Ctl>> footer[] = {
        {&l.apply_button, {"Apply", Ctl::Apply_Button}},
        {&l.cancel_button, {"Cancel", Ctl::Cancel_Button}},
        {&l.clear_button, {"Clear", Ctl::Clear_Button}}};
    for (const auto& [rect, label] : footer) {
        UI_Filter_Render_Cmd b = command(Kind::Button, *rect, label.first);
        b.focused = footer_focus(dd, label.second);
        out.push_back(std::move(b));
    }
    // The picker is pushed last, so its commands follow those of the rows and buttons it may lie
    // over.
    if (dd->operator_picker_open && !l.operator_picker_items.empty()) {
        out.push_back(command(Kind::Panel, l.operator_picker));
        const auto ops = ui_filter_operators_for_type(dd->working_filter.column_type);
        const int64_t c = dd->operator_picker_condition;
        // The picker's condition index is -1 while no picker is open and may be out of range, in
        // which case Equals is marked as current.
        const Op current = c >= 0 && c < int64_t(conditions.size()) ? conditions[size_t(c)].op : Op::Equals;
        // Items and operators are matched by position, so the layout must list them in the order
        // ui_filter_operators_for_type returns.
        for (size_t j = 0; j < l.operator_picker_items.size() && j < ops.size(); ++j) {
            UI_Filter_Render_Cmd item = command(Kind::Button, l.operator_picker_items[j], ui_filter_operator_label(ops[j]));
            item.selected = ops[j] == current;
            item.hovered = int64_t(j) == dd->operator_picker_hover;
            out.push_back(std::move(item));
        }
    }
    return out;
}

void ui_filter_render_cmds_destroy(std::vector<UI_Filter_Render_Cmd>* cmds) {
    if (cmds) *cmds = {};
}

// ---- Drawing ---------------------------------------------------------------------------------

namespace {

// The overlay keeps views of its texts until the frame's geometry is built;
// the command list is gone by then, so the drawn texts live here until the
// next dropdown frame.
std::deque<std::string>& drawn_texts() {
    // A deque never moves its existing elements when one is appended at the end, so views of
    // earlier texts stay valid. A growing vector would move the strings and leave those views
    // dangling.
    static std::deque<std::string> texts;
    return texts;
}

bool visible(VXUI_Color c) { return c.alpha != 0; }

VXUI_Color color_word(uint32_t w) {
    // The word is split from its lowest byte upwards into the colour's four fields: 0x04030201
    // gives 1, 2, 3, 4.
    return VXUI_Color{uint8_t(w & 0xFF), uint8_t((w >> 8) & 0xFF), uint8_t((w >> 16) & 0xFF), uint8_t(w >> 24)};
}

void fill(VXUI_State* ui, UI_Filter_Rect r, VXUI_Color c, float radius) {
    vxui_overlay_submit_fill(ui, Overlay_Fill_Item{r.x, r.y, r.w, r.h, c, radius});
}

void outline(VXUI_State* ui, UI_Filter_Rect r, VXUI_Color c, float radius) {
    vxui_overlay_submit_stroke(ui, Overlay_Stroke_Item{r.x, r.y, r.w, r.h, c, 1.0f, radius});
}

void text(VXUI_State* ui, std::string_view s, float x, float baseline, float size, VXUI_Color c) {
    if (s.empty()) return;
    std::string& kept = drawn_texts().emplace_back(s);
    Overlay_Text_Item t{};
    t.text = kept;
    t.x = x;
    // The y passed to the overlay is the text's baseline, not its top, so callers work out the
    // baseline from their box first.
    t.y = baseline;
    t.font = font_roles().body;
    t.font_size = size;
    t.color = c;
    vxui_overlay_submit_text(ui, t);
}

}  // namespace

void ui_filter_draw_commands(VXUI_State* ui, std::span<const UI_Filter_Render_Cmd> cmds) {
    if (!ui) return;
    const VXUI_Theme& th = *theme_get_current();
    const auto& pal = th.palette;
    const float radius = th.metrics.radius_small;
    for (const UI_Filter_Render_Cmd& c : cmds) {
        const UI_Filter_Rect r = c.rect;
        // Centres 12-unit text in the box, then goes down 9, three quarters of the size, to the
        // baseline. A box at y 100 with height 24 gives 100 + 6 + 9 = 115.
        const float button_baseline = r.y + (r.h - 12) / 2 + 9;
        switch (c.kind) {
            case Kind::Panel: {
                const VXUI_Color own = color_word(c.color);
                // A command colour with zero alpha counts as unset and falls back to the theme's
                // background.
                fill(ui, r, visible(own) ? own : pal.bg, radius);
                outline(ui, r, pal.border, radius);
                break;
            }
            case Kind::Label: {
                // A size of zero means the command set none. The baseline below follows the button
                // formula, scaled: size 11 in a box of height 20 at y 0 gives 4.5 + 8.25 = 12.75.
                const float s = c.font_size > 0 ? c.font_size : 12;
                text(ui, c.text, r.x + 4, r.y + (r.h - s) / 2 + 0.75f * s, s, pal.fg_subtle);
                break;
            }
            case Kind::Glyph: text(ui, c.text, r.x + 4, button_baseline, 12, pal.fg_subtle); break;
            case Kind::Checkbox:
                fill(ui, r, c.selected ? pal.accent : pal.bg, 3);
                outline(ui, r, pal.border, 3);
                if (c.selected) text(ui, "\u2713", r.x + 3, button_baseline, 12, pal.bg);
                break;
            case Kind::Button:
            case Kind::Remove_Button:
                // Selection wins over hover, so the current operator keeps its accent fill under
                // the pointer.
                fill(ui, r, c.selected ? pal.accent : c.hovered ? pal.bg_muted : pal.bg_subtle, radius);
                outline(ui, r, pal.border, radius);
                text(ui, c.text, r.x + 6, button_baseline, 12, c.selected ? pal.bg : pal.fg);
                break;
            case Kind::Text_Input: {
                fill(ui, r, pal.bg, radius);
                outline(ui, r, pal.border, radius);
                text(ui, c.text, r.x + 6, button_baseline, 12, pal.fg);
                if (c.focused) {
                    // Measured at the size the text is drawn, so the caret
                    // sits at the cursor whatever the theme's body size.
                    const size_t n = size_t(std::clamp<int64_t>(c.cursor, 0, int64_t(c.text.size())));
                    // The cursor counts bytes, so the caret's offset is the width of the first n
                    // bytes: for "abc" with cursor 2, the width of "ab". At the start nothing
                    // needs measuring.
                    const float p = n == 0 ? 0.0f
                                           : vxui_measure_text(std::string_view(c.text).substr(0, n), VXUI_Font_Type::Body,
                                                               12, 0)
                                                 .width;
                    // The caret starts at the same inset of 6 as the text and stops 4 short of the
                    // box at top and bottom.
                    fill(ui, {r.x + 6 + p, r.y + 4, 1, r.h - 8}, pal.fg, 0);
                }
                break;
            }
        }
    }
}

void grid_filter_submit_overlay(VXUI_State* ui) {
    // This ends the life of the previous submission's texts, so that frame's geometry must be
    // built by now. It comes before the early return, so a closed dropdown leaves no texts behind.
    drawn_texts().clear();
    const VXUI_Active_Filter active = vxui_active_filter_grid(ui);
    VXUI_Grid_Filter_State* fs = active.filter_state;
    if (!fs || !fs->dropdown.is_open) return;
    // The preview has to be brought up to date before generation copies its text into a command.
    // Without an Arrow context the last preview is shown as it is.
    if (fs->dropdown.preview_stale && fs->arrow_ctx) ui_calculate_preview_with_working(fs);
    UI_Filter_Dropdown_Layout l = ui_filter_dropdown_calculate_layout(&fs->dropdown);
    std::vector<UI_Filter_Render_Cmd> cmds = ui_filter_dropdown_generate_commands(&fs->dropdown, l);
    ui_filter_draw_commands(ui, cmds);
    ui_filter_render_cmds_destroy(&cmds);
    ui_filter_dropdown_layout_destroy(&l);
}
