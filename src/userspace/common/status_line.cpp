// The status line: see status_line.h.
#include "status_line.h"

#include "grid_text_fit.h"
#include "vxui_label_text.h"
#include "vxui_pool.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <algorithm>

namespace {

// Goes from name to widget index, then through the handle's concrete_object_index to the label in
// the pool. Null when there is no UI or no such Label, so callers must check.
VXUI_Label* label_of(VXUI_State* ui, std::string_view name) {
    if (ui == nullptr) return nullptr;
    const VXUI_UIIndex index = vxui_find_widget_by_name(ui, name, VXUI_WidgetKind::Label);
    if (index < 0) return nullptr;
    const VXUI_Handle* h = vxui_tree_get_handle_ptr(&ui->widgets, index);
    return vxui_pool_get_label_ptr(&ui->widgets.pool, h->concrete_object_index);
}

const VXUI_Rect& rect_of(VXUI_State* ui, VXUI_HandleId handle) {
    return vxui_tree_get_widget_base(ui, handle)->box_model.computed_rect;
}

std::string shown_for(VXUI_State* ui, const Status_Line* line, float room) {
    const VXUI_Label* label = label_of(ui, line->label_name);
    // Before layout the room is 0 or less, and the text then stays whole. Written as a negation,
    // the test also catches NaN.
    if (label == nullptr || !(room > 0)) return line->full;
    std::string scratch;
    // Copied into a string because the fitted text may refer to the local scratch buffer.
    return std::string(grid_fit_text(line->full, label->font, room, &scratch));
}

// Keeps `shown` equal to the Label's text, which status_line_fit relies on to skip needless
// changes.
void show(Status_Line* line, VXUI_State* ui, std::string text) {
    line->shown = std::move(text);
    vxui_label_set_text(ui, line->label_name, line->shown);
}

}  // namespace

float status_line_room(VXUI_State* ui, std::string_view label_name) {
    if (ui == nullptr) return 0;
    const VXUI_UIIndex index = vxui_find_widget_by_name(ui, label_name, VXUI_WidgetKind::Label);
    if (index < 0) return 0;
    const VXUI_Handle* h = vxui_tree_get_handle_ptr(&ui->widgets, index);
    if (h->parent_index < 0) return 0;
    const VXUI_Handle* row = vxui_tree_get_handle_ptr(&ui->widgets, h->parent_index);
    const VXUI_Rect& box = rect_of(ui, h->parent_index);
    const VXUI_Rect& own = rect_of(ui, index);
    if (!(box.w > 0) || row->child_indices.empty()) return 0;
    float spacers = 0, first_x = box.x + box.w, last_right = box.x;
    for (VXUI_HandleId c : row->child_indices) {
        const VXUI_WidgetBase* base = vxui_tree_get_widget_base(ui, c);
        if (base == nullptr || base->box_model.hidden) continue;
        const VXUI_Rect& r = base->box_model.computed_rect;
        first_x = std::min(first_x, r.x);
        last_right = std::max(last_right, r.x + r.w);
        if (vxui_tree_get_handle_ptr(&ui->widgets, c)->kind == VXUI_WidgetKind::Spacer) spacers += r.w;
    }
    // The row's padding, taken as the same on both sides.
    const float padding = std::max(first_x - box.x, 0.0f);
    const float left_over = box.x + box.w - padding - last_right;
    // The sum does not depend on how wide the current text is. Take a row 800 wide with padding 8
    // and a button of 284. A label of 200 leaves a spacer of 300 and nothing over: 200 + 300 + 0 =
    // 500. A label of 600 squeezes the spacer to 0 and pushes the button's right edge to 892, so
    // left_over is -100: 600 + 0 - 100 = 500. The label's padding then comes off either result.
    return own.w + spacers + left_over - theme_get_current()->metrics.label_padding_h;
}

void status_line_set(Status_Line* line, VXUI_State* ui, std::string_view text) {
    line->full.assign(text);
    line->said = true;
    // The status is stored before this check, so one said without a UI still appears at a later
    // fit.
    if (ui == nullptr) return;
    show(line, ui, shown_for(ui, line, status_line_room(ui, line->label_name)));
}

void status_line_fit(Status_Line* line, VXUI_State* ui) {
    if (ui == nullptr) return;
    // Adopts the markup's text as the full status, once only: after a cut the Label holds the
    // shortened text, and reading it back would lose the rest.
    if (!line->said) {
        const VXUI_Label* label = label_of(ui, line->label_name);
        if (label == nullptr) return;
        line->full.assign(label->text);
        line->shown = line->full;
        line->said = true;
    }
    // Cuts from `full`, not from `shown`, so the text grows back when the window widens.
    const std::string shown = shown_for(ui, line, status_line_room(ui, line->label_name));
    if (shown != line->shown) show(line, ui, shown);
}
