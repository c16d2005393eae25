// Registration of the editing widgets' kind rows and of the hooks through
// which the widget tree reaches this library.
#include "editing_common.h"
#include "editing_rows.h"
#include "editing_widgets.h"
#include "vxui_editing_hooks.h"
#include "vxui_sdl_translate.h"

namespace {

// Every focused text widget's caret, in handle order.
void submit_caret_overlays(VXUI_State* state, VXUI_Text_Debug debug) {
    VXUI_Tree& tree = state->widgets;
    for (int64_t i = 0; i < tree.handles.size(); ++i) {
        const VXUI_Handle& h = tree.handles[i];
        if (h.kind == VXUI_WidgetKind::TextInput) {
            textinput_submit_caret_overlay(state, &kind_record(tree.pool.textinputs, h.concrete_object_index), debug);
        } else if (h.kind == VXUI_WidgetKind::TextArea) {
            textarea_submit_caret_overlay(state, &kind_record(tree.pool.textareas, h.concrete_object_index), debug);
        }
    }
}

void update_text_input_cache(VXUI_TextInput* input, Widget_Geometry_Context*, float size, float offset_x,
                             float baseline) {
    textinput_update_caret_cache(input, size, offset_x, baseline);
}

}  // namespace

void editing_register_widget_kinds() {
    for (Widget_Type_Entry (*row)() : {textarea_row, textinput_row, combobox_row, menu_row, menuitem_row, tabview_row,
                                       radiobutton_row}) {
        widget_registry_set_kind(row());
    }
    VXUI_Editing_Hooks hooks;
    hooks.show_context_menu = menu_show;
    hooks.menu_key_down = menu_handle_key_down;
    hooks.menu_mouse_motion = menu_handle_mouse_motion;
    hooks.menu_mouse_down = menu_handle_mouse_down;
    hooks.menu_mouse_up = menu_handle_mouse_up;
    hooks.textinput_update_layout_cache = update_text_input_cache;
    hooks.submit_caret_overlays = submit_caret_overlays;
    vxui_editing_hooks_set(hooks);
    // Window events reach an open menu through the SDL translation first.
    vxui_set_menu_activate_proc(menu_activate_item);
}
